// The extra-rights question and the list of technicians with access, against the real service
// handler and the test portal.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/pristup.hpp"
#include "aplikace/zakaznik/trvaly.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "aplikace/zakaznik/zakaznik_zkousky_test.hpp"
#include "zaklad/json.hpp"

namespace aplikace {
namespace {

namespace z = okno::zpravy;

// Runs the extra-rights question and the access list from a paired machine, and checks the
// messages sent to the window, the requests reaching the portal and the log. The fixture pairs the
// machine before each test and prepares an answer for storing rights. Tests then put the request
// straight into a.zakaznik, save the customer's choice with UlozVolbu and call the handlers in the
// order a user would reach them. Stored rights are read back from the log, where the newest entry
// counts. The sentence about the last connection is tested at the end without the fixture.
struct KdoMaPristup : zkousky::Zakaznik {
  void SetUp() override {
    Zakaznik::SetUp();
    sparovano();
    portal.json("POST /api/stroj/nastaveni/uloz", R"({"prava":[]})");
  }
  // What the machine's rights were stored as last.
  std::string ulozeno() {
    // Searched from the end, because one test stores several times. The text after the prefix
    // keeps its line break, which is why the expected strings end in \n; with no such entry the
    // result is empty.
    const auto r = log.radky();
    for (auto i = r.rbegin(); i != r.rend(); ++i) {
      if (i->starts_with("přístup: uloženo — ")) return i->substr(std::string("přístup: uloženo — ").size());
    }
    return "";
  }
};

TEST_F(KdoMaPristup, ZadostProtiUlozeneVolbe) {
  struct Pripad {
    const char* nazev;
    // Without a value no choice is saved at all, which differs from a saved choice that grants
    // nothing: the former takes the request whole, the latter leads to a question.
    std::optional<portal::Prava> volba;
    portal::Prava zadost;
    bool ptat;
    std::string ulozeno;     // without a question
    bool necitelna = false;  // the service cannot say the saved choice
  };
  const Pripad pripady[] = {
      {"technik chce méně",
       portal::Prava{{"smi_soubory", true}, {"smi_restart", true}},
       {{"smi_soubory", true}},
       false,
       "map[smi_restart:false smi_soubory:true]\n"},
      {"nic uloženo",
       std::nullopt,
       {{"smi_soubory", true}, {"smi_restart", false}},
       false,
       "map[smi_restart:false smi_soubory:true]\n"},
      {"technik chce víc",
       portal::Prava{{"smi_soubory", true}},
       {{"smi_soubory", true}, {"smi_nahravat", true}},
       true,
       ""},
      // Nothing is taken on trust: every requested right is asked about.
      {"volba nečitelná", std::nullopt, {{"smi_soubory", true}, {"smi_nahravat", true}}, true, "", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    // Clears the choice left by the previous case, so that the cases without one really start with
    // none.
    std::filesystem::remove(portal::CestaKPristupu(obsluha.Slozka));
    if (p.volba) { ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, *p.volba)); }
    // Set on every pass, so that the refusal cannot carry over into a case whose choice should be
    // readable.
    odmitnout = p.necitelna ? "volba-nacti" : "";
    // Emptying the recorded messages makes the count below belong to this case alone, and leaves
    // only the last case's question for the checks after the loop.
    okno.okno->vymaz();
    a.zakaznik->zadostTechnika = {true, p.zadost};
    a.zakaznik->kdoZadal = "Jana";
    // The portal's count keeps growing across cases, so only the difference from this value tells
    // what the call stored.
    const auto pred = naPortalu("POST", "/api/stroj/nastaveni/uloz");
    porovnejSeZadosti(a);
    EXPECT_EQ(a.zakaznik->ptameSeNaVic, p.ptat);
    EXPECT_EQ(jen<z::ZadostNavic>().size(), p.ptat ? 1u : 0u);
    // Asking stores nothing before the answer.
    EXPECT_EQ(naPortalu("POST", "/api/stroj/nastaveni/uloz") - pred, p.ptat ? 0u : 1u);
    if (!p.ptat) { EXPECT_EQ(ulozeno(), p.ulozeno); }
  }
  // This is the question from the unreadable choice, where both requested rights count as extra.
  // Its rows follow the order of the keys, smi_nahravat before smi_soubory.
  const auto otazka = jen<z::ZadostNavic>().at(0);
  EXPECT_EQ(otazka.nadpis, "Jana");
  ASSERT_EQ(otazka.prava.size(), 2u);
  EXPECT_EQ(otazka.prava[0].Nazev, "Nahrávání");
  EXPECT_EQ(otazka.prava[1].Nazev, "Přenos souborů");
  EXPECT_TRUE(vLogu("přístup: technik žádá o víc: [smi_nahravat] — ptám se"));
  EXPECT_TRUE(vLogu("přístup: technik žádá o víc: [smi_nahravat smi_soubory] — ptám se"));
}

TEST_F(KdoMaPristup, OdpovedNaZadostNavic) {
  a.zakaznik->zadostTechnika = {true, {{"smi_soubory", true}, {"smi_nahravat", true}}};
  for (bool ano : {false, true}) {
    SCOPED_TRACE(ano);
    // Saved anew in each round, so that both answers start from the same choice; agreeing widens
    // what is saved.
    ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {{"smi_soubory", true}}));
    porovnejSeZadosti(a);
    ASSERT_TRUE(a.zakaznik->ptameSeNaVic);
    odpovedNaZadostNavic(a, ano);
    EXPECT_FALSE(a.zakaznik->ptameSeNaVic);
    EXPECT_EQ(ulozeno(),
              ano ? "map[smi_nahravat:true smi_soubory:true]\n" : "map[smi_nahravat:false smi_soubory:true]\n");
    // Refusing leaves the saved choice as it was, although the stored rights also name the refused
    // key, as false.
    EXPECT_EQ(ulozenaVolba().Prava, ano ? (portal::Prava{{"smi_soubory", true}, {"smi_nahravat", true}})
                                        : (portal::Prava{{"smi_soubory", true}}));
  }
  EXPECT_EQ(jen<z::UkazHlavni>().size(), 2u);
}

// The question holds eight named rows: a right the catalogue lists without a name, and the rights
// past the eighth, are not shown and so not granted.
TEST_F(KdoMaPristup, NavicJenCoSeVejdeNaObrazovku) {
  // This key sorts before r0, so it would take the first of the eight rows if nameless rights were
  // counted.
  std::string katalog = R"({"prava":[{"klic":"a_bez_nazvu","nazev":"","popis":"","uplatnuje_se":true})";
  portal::Prava zadost{{"a_bez_nazvu", true}};
  for (char c = '0'; c <= '9'; ++c) {
    // Doubled braces are fmt's escape for literal ones, leaving two placeholders for the digit.
    katalog += fmt::format(R"(,{{"klic":"r{}","nazev":"Právo {}","popis":"","uplatnuje_se":true}})", c, c);
    zadost[std::string("r") + c] = true;
  }
  portal.json("GET /api/pristup/katalog", katalog + "]}");
  // A filled choice with no rights makes every requested key an extra one. With no choice saved,
  // the request would be stored without a question.
  ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {}));
  a.zakaznik->zadostTechnika = {true, zadost};
  porovnejSeZadosti(a);
  const auto otazky = jen<z::ZadostNavic>();
  ASSERT_EQ(otazky.size(), 1u);
  std::vector<std::string> radky;
  for (const auto& p : otazky[0].prava) radky.push_back(p.Nazev);
  EXPECT_EQ(radky, (std::vector<std::string>{"Právo 0", "Právo 1", "Právo 2", "Právo 3", "Právo 4", "Právo 5",
                                             "Právo 6", "Právo 7"}));
  odpovedNaZadostNavic(a, true);
  // Agreeing grants r0 to r7, the rows that were shown. The nameless right, r8 and r9 were
  // requested too but are stored as false.
  EXPECT_EQ(
      ulozeno(),
      "map[a_bez_nazvu:false r0:true r1:true r2:true r3:true r4:true r5:true r6:true r7:true r8:false r9:false]\n");
}

// Without the catalogue nobody is asked and only what both sides grant is stored.
TEST_F(KdoMaPristup, BezKataloguBezpecnyPrunik) {
  portal.json("GET /api/pristup/katalog", "{}", 500);
  ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {{"smi_soubory", true}}));
  a.zakaznik->zadostTechnika = {true, {{"smi_soubory", true}, {"smi_restart", true}}};
  porovnejSeZadosti(a);
  EXPECT_FALSE(a.zakaznik->ptameSeNaVic);
  EXPECT_TRUE(jen<z::ZadostNavic>().empty());
  // smi_restart is the extra right here. It would have been asked about, but with the catalogue
  // failing it is stored as false, while smi_soubory is granted by both sides.
  EXPECT_EQ(ulozeno(), "map[smi_restart:false smi_soubory:true]\n");

  // A choice the service cannot say grants nothing.
  odmitnout = "volba-nacti";
  porovnejSeZadosti(a);
  EXPECT_FALSE(a.zakaznik->ptameSeNaVic);
  // The choice is read twice on this path, once to compare and once to store. Both reads fail, so
  // even smi_soubory, granted a moment ago, becomes false.
  EXPECT_EQ(ulozeno(), "map[smi_restart:false smi_soubory:false]\n");
}

TEST_F(KdoMaPristup, SeznamAZmenyTechniku) {
  const std::string seznam = R"({"skupina":"Servis","firma":"Morvak","rezim":"vsichni","technici":[
    {"jmeno":"Jana","naposledy":"2026-12-14T09:30:00+01:00","id":11,"odebrano":false,"prava":{"smi_soubory":true}},
    {"jmeno":"Petr","naposledy":"","id":12,"odebrano":true,"prava":{}}]})";
  portal.json("POST /api/stroj/pristup/kdo", seznam);
  // A change is answered with the same list, so each click below starts from the same state: Jana
  // has smi_soubory and Petr stays removed.
  portal.json("POST /api/stroj/pristup/technik", seznam);
  portal.json("POST /api/stroj/nastaveni", zkousky::KatalogPrav);
  otevriKdoMaPristup(a);
  ASSERT_EQ(jen<z::KdoMaPristup>().size(), 1u);
  const auto k = jen<z::KdoMaPristup>()[0];
  EXPECT_EQ(k.hlavicka1, "Servis");
  EXPECT_EQ(k.hlavicka2, "Technik smí přenos souborů");
  ASSERT_EQ(k.technici.size(), 2u);
  EXPECT_TRUE(k.technici[0].naposledy.starts_with("naposledy ")) << k.technici[0].naposledy;
  // The flags arrive packed in one number; 1 means that only the first column, smi_soubory, is
  // set.
  EXPECT_EQ(k.technici[0].prava, 1u);
  EXPECT_EQ(k.technici[1].naposledy, "");
  EXPECT_TRUE(k.technici[1].odebrano);
  EXPECT_EQ(jen<z::Nacitani>().back().nadpis, "Zjišťuji, kdo má přístup");
  EXPECT_FALSE(jen<z::KonecNacitani>().empty());

  struct Pripad {
    int radek, pravo;
    zaklad::Json poslano;  // null: nothing sent
  };
  // The first three clicks must end before the portal is called; column 4 is one past the last of
  // the four rights. The others cover returning, removing, switching a granted right off and
  // switching an absent one on.
  const Pripad pripady[] = {
      {1, 0, nullptr},  // a right of a removed technician
      {5, -1, nullptr},
      {0, 4, nullptr},
      {1, -1, zaklad::Json{{"technik", 12}, {"akce", "vrat"}}},
      {0, -1, zaklad::Json{{"technik", 11}, {"akce", "odeber"}}},
      {0, 0, zaklad::Json{{"technik", 11}, {"akce", "prava"}, {"prava", {{"smi_soubory", false}}}}},
      {0, 3, zaklad::Json{{"technik", 11}, {"akce", "prava"}, {"prava", {{"smi_nahravat", true}}}}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(fmt::format("{} {}", p.radek, p.pravo));
    const auto pred = portal.pocet();
    zmenTechnika(a, p.radek, p.pravo);
    if (p.poslano.is_null()) {
      EXPECT_EQ(portal.pocet(), pred);
      continue;
    }
    // Exactly one request: the list is redrawn from the answer to the change, not fetched again.
    ASSERT_EQ(portal.pocet(), pred + 1);
    auto telo = ::zkousky::telo(portal.posledni());
    // The fields stroj and klic are dropped so that only the command itself is compared.
    telo.erase("stroj");
    telo.erase("klic");
    EXPECT_EQ(telo, p.poslano);
  }
  EXPECT_TRUE(vLogu("přístup: vrat technika \"Petr\""));
  // The screen is drawn again from the answer with the kept summary.
  EXPECT_EQ(jen<z::KdoMaPristup>().back().hlavicka2, "Technik smí přenos souborů");

  portal.json("POST /api/stroj/pristup/technik", "{}", 502);
  // A failed change is reported through PristupHlaska, on the list itself, rather than through the
  // status line.
  zmenTechnika(a, 0, -1);
  EXPECT_EQ(jen<z::PristupHlaska>().back().text,
            "Změnu se nepodařilo uložit — nedovoláme se serveru. Zkuste to prosím za chvíli.");
}

TEST_F(KdoMaPristup, NesparovanyANedostupny) {
  // Without the identity file the machine no longer counts as added, so opening the list ends with
  // a status message.
  std::filesystem::remove(portal::CestaKTotoznosti(obsluha.Slozka));
  otevriKdoMaPristup(a);
  EXPECT_EQ(stavy().back(), "Tenhle počítač trvalý přístup zapnutý nemá.");
  sparovano();
  portal.json("POST /api/stroj/pristup/kdo", "{}", 500);
  otevriKdoMaPristup(a);
  EXPECT_EQ(stavy().back(), "Nedovoláme se serveru, takže nevím, kdo má přístup. Zkuste to prosím za chvíli.");
  EXPECT_TRUE(jen<z::KdoMaPristup>().empty());
}

TEST(Naposledy, Veta) {
  testy::ZachytLogu log;
  const auto ted = *zaklad::ctiRfc3339("2026-12-15T08:00:00Z");
  EXPECT_EQ(vetaNaposledy("", ted), "");
  // The offsets differ on purpose: 08:30+02:00 is 06:30 UTC, an hour and a half before ted.
  EXPECT_TRUE(vetaNaposledy("2026-12-15T08:30:00+02:00", ted).starts_with("naposledy "));
  EXPECT_EQ(vetaNaposledy("včera", ted), "");
  // The whole log is compared, which also proves that the empty time was passed over without a
  // warning.
  EXPECT_EQ(log.radky(), std::vector<std::string>{"⚠ čas posledního připojení \"včera\": není to čas RFC 3339\n"});
}

}  // namespace
}  // namespace aplikace
