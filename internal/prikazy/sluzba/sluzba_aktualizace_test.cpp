// The service's hand-over end to end: a build served over HTTPS on loopback and signed with the
// test's own release key, checked and handed to a real watcher (a copy of the program itself, role
// `vymen`) that swaps it in through a stand-in of systemctl.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/zkousky.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba_predani_test.hpp"
#include "sprava/sprava.hpp"
#include "testy/https.hpp"
#include "testy/podpis.hpp"
#include "testy/prostredi.hpp"
#include "testy/spravce.hpp"
#include "verze/verze.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using sluzba_test::obsahuje;

using aktualizace::zkousky::precti;
using aktualizace::zkousky::sha256;

struct Predani : ::testing::Test {
  testy::DocasnaSlozka slozka;
  std::string data = slozka / "data", program = slozka / "opt/vorlanex";
  testy::SpravceSluzeb spravce{slozka / "spravce", program};
  testy::Promenna cesta{"PATH", spravce.slozka() + ":" + std::getenv("PATH")};
  testy::Vydavatel vydavatel{"Morvak, s.r.o.", slozka / "vydani.pem"};
  aktualizace::Vydani puvodni = aktualizace::vydani();
  verze::Hodnoty puvodniVerze = verze::Vestavene();
  testy::ZachytLogu log;

  void SetUp() override {
    fs::create_directories(slozka / "opt");
    fs::create_directories(data);
    fs::copy_file(VORLANEX, program);
    aktualizace::NastavVydani({vydavatel.certifikat(), "Morvak, s.r.o."});
    prikazy::nastavMistaVymeny(prikazy::MistaVymeny{program, aktualizace::Odpojeni::Relace});
    prikazy::zapomenPredani();
    verze::NastavVestavene({"1.0.0", "aaa", "2026-12-01T10:00:00Z"});
  }
  void TearDown() override {
    verze::NastavVestavene(puvodniVerze);
    prikazy::nastavMistaVymeny(std::nullopt);
    prikazy::zapomenPredani();
    aktualizace::NastavVydani(puvodni);
    if (HasFailure()) {
      for (const auto& r : log.radky()) std::fputs(r.c_str(), stdout);
      std::fputs(precti(data + "/aktualizace.log").c_str(), stdout);
    }
  }

  // A build: answers `verze` with `popis` (`verze -json` with `pole`); run as the service it writes
  // the marker; anything run leaves a trace file.
  std::string sestaveni(const std::string& popis,
                        const std::string& pole = R"({"verze":"9.9.9","otisk":"ccc","postaveno":"2026-12-20T10:00:00Z"})") {
    return "#!/bin/sh\ntouch " + slozka / "spusteno" + "\nif [ \"$1 $2\" = 'verze -json' ]; then echo '" + pole +
           "'; exit 0; fi\nif [ \"$1\" = verze ]; then echo '" + popis + "'; exit 0; fi\nwhile :; do printf '{\"verze\":\"9.9.9\",\"otisk\":\"ccc\",\"postaveno\":"
           "\"2026-12-20T10:00:00Z\",\"kdy\":\"%s\"}' \"$(date +%Y-%m-%dT%H:%M:%S%:z)\" > " + data + "/z.n && mv " +
           data + "/z.n " + data + "/zije.json; sleep 0.2; done\n";
  }

  // The application's hand-over of the file at `cesta` (its signature beside it, when there is one).
  zaklad::Vysledek<void> odAplikace(const std::string& cesta) {
    const int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC);
    sprava::PredanySoubor s(cesta, fd, fs::file_size(cesta), sprava::StropNoveVerze);
    s.Podpis = precti(cesta + ".podpis");
    return prikazy::AktualizujZeSouboru(s, data);
  }
};

TEST_F(Predani, StazeniOvereniAVymenaHlidacem) {
  testy::duverujTestoveCA();
  const std::string nova = sestaveni("9.9.9 · ccc · 20. 12. 2026 11:00");
  std::ofstream(slozka / "sestaveni") << nova;
  vydavatel.podepis(slozka / "sestaveni");
  const std::string podpis = precti(slozka / "sestaveni.podpis");
  testy::HttpsServer server([&](const testy::Pozadavek& p) {
    return testy::Odpoved{.telo = p.cesta == "/vorlanex.podpis" ? podpis : nova};
  });
  const std::string puvodniProgram = precti(program);
  portal::Nabidka n;
  n.Soubor = server.adresa() + "/vorlanex";
  n.Soucet = sha256(nova);
  int ohlaseno = 0;
  auto r = prikazy::proved(server.adresa() + "/", data, "u1", "k1", [&] { ++ohlaseno; }, n);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(ohlaseno, 1);
  EXPECT_TRUE(prikazy::vymenaPredana());
  EXPECT_EQ(server.posledni().hlavicka("X-Stroj"), "u1");
  EXPECT_EQ(server.posledni().hlavicka("X-Klic"), "k1");
  const auto radky = log.radky();
  EXPECT_TRUE(obsahuje(radky, "aktualizace: podepsáno Morvak, s.r.o."));
  EXPECT_TRUE(obsahuje(radky, "aktualizace: stažené sestavení se hlásí jako \"9.9.9 · ccc · 20. 12. 2026 11:00\""));

  // The watcher, detached, swaps and sees the new build's fresh marker.
  const std::string protokol = data + "/aktualizace.log";
  ASSERT_TRUE(testy::pockej([&] { return precti(protokol).find("✓ ") != std::string::npos ||
                                         precti(protokol).find("✗ ") != std::string::npos; }, 60s));
  EXPECT_NE(precti(protokol).find("=== výměna cz.morvak.vorlanex · hlídač "), std::string::npos);
  EXPECT_NE(precti(protokol).find("✓ hotovo, běží 9.9.9 · ccc · 2026-12-20T10:00:00Z"), std::string::npos) << precti(protokol);
  EXPECT_EQ(precti(program), nova);
  EXPECT_EQ(precti(data + "/aktualizace/vorlanex-predchozi"), puvodniProgram);
  EXPECT_NE(spravce.bezi().find(program), std::string::npos);

  // A second hand-over is refused before anything is copied; the new service cleans the watcher copy.
  auto znovu = odAplikace(slozka / "sestaveni");
  ASSERT_FALSE(znovu);
  EXPECT_EQ(znovu.error().text(), "služba se už aktualizuje sama");
  EXPECT_FALSE(fs::exists(data + "/aktualizace/vorlanex-nova-z-aplikace"));
  ASSERT_TRUE(prikazy::uklidHlidace(data));
  EXPECT_FALSE(fs::exists(data + "/aktualizace/vorlanex-hlidac"));
  EXPECT_FALSE(prikazy::uklidHlidace(data));
}

// The machine's key goes only to its portal's own origin over https; a build elsewhere is fetched
// without it.
TEST_F(Predani, KlicStrojeJenPortalu) {
  testy::duverujTestoveCA();
  testy::HttpsServer server([&](const testy::Pozadavek&) { return testy::Odpoved{.telo = "sestaveni"}; });
  testy::HttpsServer jiny([&](const testy::Pozadavek&) { return testy::Odpoved{.telo = "{}"}; });
  const std::string port = server.adresa().substr(server.adresa().rfind(':'));
  struct Pripad {
    std::string portal;
    bool klic;
  };
  for (const auto& p : {Pripad{server.adresa(), true}, Pripad{jiny.adresa(), false},
                        Pripad{"http://127.0.0.1" + port, false}}) {
    SCOPED_TRACE(p.portal);
    portal::Nabidka n;
    n.Soubor = server.adresa() + "/vorlanex";
    n.Soucet = sha256("jine");  // the download fails after its request, nothing is handed over
    ASSERT_FALSE(prikazy::proved(p.portal, data, "u1", "k1", {}, n));
    EXPECT_EQ(server.posledni().hlavicka("X-Klic"), p.klic ? "k1" : "");
    EXPECT_EQ(server.posledni().hlavicka("X-Stroj"), p.klic ? "u1" : "");
  }
}

TEST_F(Predani, SestaveniZAplikaceOdmitnuto) {
  struct Pripad {
    const char* jmeno;
    std::string popis, pole;
    bool podepsat;
    std::string chyba;
    bool spusteno;
  };
  auto starsi = [&](const std::string& popis) {
    return "sestavení \"" + popis + "\" není novější než běžící \"" + verze::Popis() + "\"";
  };
  const std::string nova = data + "/aktualizace/vorlanex-nova-z-aplikace";
  const std::vector<Pripad> pripady = {
      {"nepodepsané", "9.9.9", "", false, "stažené sestavení není platně podepsané: ", false},
      {"už běží", verze::Popis(), "", true, "sestavení \"" + verze::Popis() + "\" už běží", true},
      {"mlčí", "", "", true, "zkouška " + nova + ": program se spustil, ale verzi neřekl", true},
      {"starší verze", "0.9.9 · ddd", R"({"verze":"0.9.9","otisk":"ddd","postaveno":"2027-01-01T10:00:00Z"})", true,
       starsi("0.9.9 · ddd"), true},
      {"stejná verze, dřívější", "1.0.0 · eee", R"({"verze":"1.0.0","otisk":"eee","postaveno":"2026-11-30T10:00:00Z"})",
       true, starsi("1.0.0 · eee"), true},
      {"stejná verze bez času", "1.0.0 · vývojová", R"({"verze":"1.0.0","otisk":"","postaveno":""})", true,
       starsi("1.0.0 · vývojová"), true},
      {"položky neřekne", "2.0.0 · fff", "2.0.0", true, "zkouška " + nova + ": sestavení neřeklo svou verzi po položkách", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    fs::remove(slozka / "spusteno");
    const std::string soubor = slozka / "z-aplikace";
    std::ofstream(soubor) << (p.pole.empty() ? sestaveni(p.popis) : sestaveni(p.popis, p.pole));
    fs::remove(soubor + ".podpis");
    if (p.podepsat) vydavatel.podepis(soubor);
    auto r = odAplikace(soubor);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with(p.chyba)) << r.error().text();
    EXPECT_FALSE(prikazy::jeDocasna(r.error()));
    EXPECT_EQ(fs::exists(slozka / "spusteno"), p.spusteno);
    EXPECT_FALSE(fs::exists(data + "/aktualizace/vorlanex-nova-z-aplikace"));
    EXPECT_FALSE(fs::exists(data + "/aktualizace/vorlanex-nova-z-aplikace.podpis"));
    EXPECT_FALSE(prikazy::vymenaPredana());
  }
  EXPECT_TRUE(spravce.zaznam().empty());  // nothing was stopped
}

}  // namespace
