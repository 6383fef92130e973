/*
 * Holds the address checks and the deployment lookup to exact results, error sentences included.
 * The address tests are tables of input and outcome, with hosts that merely resemble a local one
 * among them. The deployment test moves one file and one environment variable through their
 * combinations and checks both the value and its named source. As the file's path and the
 * environment belong to the whole process, that test has to put the path back when it ends.
 */
#include "adresa/adresa.hpp"

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testy/prostredi.hpp"

namespace {

// An empty vysledek in a refused row means that the refusal alone is checked; in an accepted row
// it is the expected text itself.
struct PripadZabezpec {
  std::string vstup;
  std::string vysledek;  // the normalised address, or the error's text
  bool prijata;
};

// A variable that once let plain http reach other computers is set here: it opens nothing.
TEST(Zabezpec, Tabulka) {
  testy::Promenna stara("VORLANEX_NEZABEZPECENE", "1");
  const PripadZabezpec pripady[] = {
      {"", "", true},
      {"   ", "   ", true},
      {"signal.example.net:8443", "https://signal.example.net:8443", true},
      {"HTTPS://Signal.Example.net/", "HTTPS://Signal.Example.net/", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", true},
      {"http://127.45.0.9", "http://127.45.0.9", true},
      {"http://localhost.:9000", "http://localhost.:9000", true},
      {"http://LocalHost", "http://LocalHost", true},
      {"http://sluzba.localhost:81", "http://sluzba.localhost:81", true},
      {"http://[::1]:8080/x", "http://[::1]:8080/x", true},
      {"localhost:8080", "https://localhost:8080", true},
      {"http://signal.example.net",
       "adresa \"http://signal.example.net\" je nezabezpečená (http://) — po téhle lince chodí tokeny; použij "
       "https:// (http:// jen na tento počítač)",
       false},
      {"http://localhost.evil.example", "", false},
      {"http://10.0.0.1", "", false},
      {"http://[::ffff:10.0.0.1]", "", false},
      {"ftp://soubory.example.net",
       "adresa \"ftp://soubory.example.net\" má schéma \"ftp\"; podporuje se https:// (a "
       "http:// na localhost)",
       false},
      {"WS://127.0.0.1", "adresa \"WS://127.0.0.1\" má schéma \"ws\"; podporuje se https:// (a http:// na localhost)",
       false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.vstup);
    auto r = adresa::Zabezpec(p.vstup);
    // Must stop the test on a mismatch, since the lines below read the value or the error
    // according to prijata.
    ASSERT_EQ(r.has_value(), p.prijata) << (r ? *r : r.error().text());
    if (p.prijata) {
      EXPECT_EQ(*r, p.vysledek);
    } else if (!p.vysledek.empty()) {
      EXPECT_EQ(r.error().text(), p.vysledek);
    }
  }
}

TEST(Zabezpec, NeprectenaAdresaNeseVstupSPredponouIPricinu) {
  auto r = adresa::Zabezpec("host:port");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("adresa \"https://host:port\" se nedá přečíst: ")) << r.error().text();
  EXPECT_NE(r.error().pricina(), nullptr);
}

TEST(JeMistni, Tabulka) {
  const std::pair<const char*, bool> pripady[] = {
      {"localhost", true},       {"LOCALHOST.", true}, {"a.b.localhost", true}, {"127.0.0.1", true},
      {"127.255.255.254", true}, {"::1", true},        {"localhost..", false},  {"mylocalhost", false},
      {"128.0.0.1", false},      {"0.0.0.0", false},   {"::", false},           {"10.1.2.3", false},
      {"example.net", false},    {"", false},
  };
  for (const auto& [host, mistni] : pripady) EXPECT_EQ(adresa::JeMistni(host), mistni) << host;
}

TEST(MusiBytZabezpecena, OdmitnutaAdresaUkonciProcesSKodem2) {
  EXPECT_EQ(adresa::MusiBytZabezpecena("portal.example.net", "adresa portálu"), "https://portal.example.net");
  // The call runs in a child process, so its exit does not end the tests. The expected text is a
  // regular expression matched against standard error, hence the escaped brackets.
  EXPECT_EXIT(adresa::MusiBytZabezpecena("http://portal.example.net", "adresa portálu"), testing::ExitedWithCode(2),
              "✗ adresa portálu: adresa \"http://portal.example.net\" je nezabezpečená \\(http://\\)");
}

}  // namespace

// The deployment's address: the environment first (the service's unit fills it), else the file as
// systemd reads it, each named as its source; the portal is that address without "/seznameni".
TEST(Nasazeni, ZProstrediNeboZeSouboru) {
  testy::DocasnaSlozka d;
  const std::string soubor = d / "vorlanex";
  adresa::NastavSouborNasazeni(soubor);
  // Restores the system's path even when an assertion leaves the test early. Declared after d, it
  // is destroyed first, so the path never points into a removed folder.
  struct Vrat {
    ~Vrat() { adresa::NastavSouborNasazeni({}); }
  } vrat;
  // Without this a value set on the machine running the tests would win over the file.
  testy::Promenna prostredi("VORLANEX_SLUZBA", std::nullopt);
  const auto nasazeni = [] { return adresa::HodnotaNasazeniSeZdrojem(adresa::PromennaNasazeni); };
  EXPECT_EQ(nasazeni().text, "");  // no file
  // In turn: a plain line; comments, spaces and quotes; two assignments, the last without a
  // newline; and a file where the name appears only commented out or as the start of a longer one.
  const struct {
    const char* obsah;
    const char* adresa;
  } pripady[] = {
      {"VORLANEX_SLUZBA=https://podpora.firma.test/seznameni\n", "https://podpora.firma.test/seznameni"},
      {"# komentář\n; jiný\n  VORLANEX_SLUZBA = \"https://a.test/seznameni\"  \nJINE=x\n", "https://a.test/seznameni"},
      {"VORLANEX_SLUZBA='https://a.test/x'\nVORLANEX_SLUZBA=https://b.test/seznameni", "https://b.test/seznameni"},
      {"#VORLANEX_SLUZBA=https://a.test/seznameni\nVORLANEX_SLUZBAX=https://c.test\n", ""},
  };
  for (const auto& p : pripady) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // nasazeni reads it; opening it also empties the previous row's file.
    std::ofstream(soubor) << p.obsah;
    EXPECT_EQ(nasazeni().text, p.adresa) << p.obsah;
    // With no value there must be no source either, although the file exists.
    EXPECT_EQ(nasazeni().zdroj, *p.adresa ? "VORLANEX_SLUZBA v " + soubor : "") << p.obsah;
  }
  {
    // The file left by the last row does not name the variable, so this value can come only from
    // the environment.
    testy::Promenna nastaveno("VORLANEX_SLUZBA", "https://z.test/seznameni");
    EXPECT_EQ(nasazeni().text, "https://z.test/seznameni");
    EXPECT_EQ(nasazeni().zdroj, "VORLANEX_SLUZBA z prostředí");
  }
  // Under the unit the file's line comes through the environment too: the file is its source.
  testy::Promenna zeSouboru("VORLANEX_SLUZBA", "https://b.test/seznameni");
  std::ofstream(soubor) << "VORLANEX_SLUZBA=https://b.test/seznameni\n";
  EXPECT_EQ(nasazeni().zdroj, "VORLANEX_SLUZBA v " + soubor);

  // Both the final slash and the suffix go, while an address with another path below stays whole.
  EXPECT_EQ(adresa::PortalSluzby("https://podpora.firma.test/seznameni/"), "https://podpora.firma.test");
  EXPECT_EQ(adresa::PortalSluzby("https://podpora.firma.test/jinde"), "https://podpora.firma.test/jinde");
}
