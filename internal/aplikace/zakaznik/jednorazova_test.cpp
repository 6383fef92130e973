// The one-off session's child: its output as lines and counts, its start, its ends, and the
// customer's recording answers. The child here is a small script standing in for the transmitter
// (a real one needs a technician; cmd/vorlanex runs it whole).
#include "aplikace/aplikace.hpp"
#include "aplikace/zakaznik/jednorazova.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/prijem.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;
namespace zp = okno::zpravy;

struct Radky {
  std::vector<std::string> radky;
  PocetPrenosu pocet{[this](std::string_view r) { radky.emplace_back(r); }};
};

// Only the transmitter's own line for a finished transfer counts; its log lines about files, in
// whatever words, are lines like any other.
TEST(PocetPrenosu, KusyDajiStejneRadkyAPocetJakoCelek) {
  const std::string vystup =
      "start\r\n"
      "soubory: \"a b.txt\" odesláno, 12 B\n"
      "\nvorlanex-prenos-hotov\n"
      "soubory: uloženo jako /tmp/y\n"
      "  vorlanex-prenos-hotov\r\n"
      "soubory: \"vorlanex-prenos-hotov\" přerušeno\n"
      "vorlanex-prenos-hotov\n"
      "poslední bez konce";
  Radky cele;
  EXPECT_EQ(cele.pocet.Write(vystup), vystup.size());
  EXPECT_EQ(cele.radky,
            (std::vector<std::string>{"start\r", "soubory: \"a b.txt\" odesláno, 12 B", "",
                                      "soubory: uloženo jako /tmp/y", "soubory: \"vorlanex-prenos-hotov\" přerušeno"}));
  EXPECT_EQ(cele.pocet.kolik(), 3);
  for (std::size_t kus : {1, 2, 7, 40}) {
    Radky r;
    for (std::size_t i = 0; i < vystup.size(); i += kus) r.pocet.Write(std::string_view(vystup).substr(i, kus));
    EXPECT_EQ(r.radky, cele.radky) << "po " << kus << " bajtech";
    EXPECT_EQ(r.pocet.kolik(), 3) << "po " << kus << " bajtech";
  }
}

// A line too long to keep keeps its last KiB, but it is no whole line: its kept tail (here one that
// reads as a recording question, or as a finished transfer) goes to no line handler and is not
// counted. The next lines are.
TEST(PocetPrenosu, DlouhyRadekSiNechaPoslednichKiBAleNeniCely) {
  for (std::string konec : {"vorlanex-dotaz-nahravani:5:Mallory", "vorlanex-prenos-hotov"}) {
    SCOPED_TRACE(konec);
    konec.resize(1024, ' ');
    Radky r;
    r.pocet.Write(std::string(3000, 'a'));
    r.pocet.Write(std::string(500, 'b') + konec);  // 4524 > 4096: the last 1024 stay
    r.pocet.Write("\nvorlanex-dotaz-nahravani:6:Eva\nvorlanex-prenos-hotov\n");
    EXPECT_EQ(r.radky, std::vector<std::string>{"vorlanex-dotaz-nahravani:6:Eva"});
    EXPECT_EQ(r.pocet.kolik(), 1);
  }
}

TEST(ArgumentyVysilace, ProgramPoradiAFirma) {
  portal::Relace r;
  r.Sluzba = "https://sluzba";
  r.NazevRelace = "r1";
  r.Klic = "tajne";
  Aplikace a;
  a.ja = "/opt/vorlanex";
  const std::vector<std::string> zbytek = {
      "-sluzba", "https://sluzba", "-relace", "r1", "-obrazovka", "-cekat", "60s", "-vterin", "0", "-jednorazova"};
  auto s = argumentyVysilace(a, r, "");
  EXPECT_EQ(s.program, "/opt/vorlanex");
  auto cekane = zbytek;
  cekane.insert(cekane.begin(), "vysilac");
  EXPECT_EQ(s.argumenty, cekane);

  a.vysilac = "/jiny/vysilac";
  s = argumentyVysilace(a, r, "Servis Novák");
  EXPECT_EQ(s.program, "/jiny/vysilac");
  cekane = zbytek;
  cekane.insert(cekane.end(), {"-firma", "Servis Novák"});
  EXPECT_EQ(s.argumenty, cekane);
}

TEST(ArgumentyVysilace, PreposilaciServerJenUplny) {
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(promenneTurn(std::nullopt), P{});
  EXPECT_EQ(promenneTurn(portal::TurnNabidka{"turn:x", "u", ""}), P{});
  EXPECT_EQ(promenneTurn(portal::TurnNabidka{"turn:x", "u", "h"}),
            (P{{"VORLANEX_TURN", "turn:x"}, {"VORLANEX_TURN_UZIVATEL", "u"}, {"VORLANEX_TURN_HESLO", "h"}}));
}

// A stand-in transmitter: the script's body, with $D the test's folder.
class Dite : public ::testing::Test {
 protected:
  void SetUp() override {
    slozka = std::filesystem::temp_directory_path() / ("jednorazova_" + std::to_string(::getpid()) + "_" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(slozka);
    std::filesystem::create_directories(slozka);
  }
  void TearDown() override { std::filesystem::remove_all(slozka); }
  void skript(const std::string& telo) {
    const std::string cesta = (slozka / "vysilac").string();
    std::ofstream(cesta) << "#!/bin/sh\nD='" << slozka.string() << "'\n" << telo << "\n";
    ::chmod(cesta.c_str(), 0755);
    a.vysilac = cesta;
  }
  std::string soubor(const char* jmeno) { return zkousky::precti((slozka / jmeno).string()); }
  // Runs the session on a task of its own.
  void spust(portal::Relace r = {}) {
    {
      std::lock_guard z(a.zakaznik->zamekRelace);
      a.zakaznik->kdoSePripojil = "Eva";
    }
    relace = std::jthread([this, r] { vysledek = vysilejDo(a, r); });
  }
  bool bezi() {
    std::lock_guard z(a.zakaznik->zamekRelace);
    return a.zakaznik->bezici != nullptr;
  }

  std::filesystem::path slozka;
  okno::zkouska::SOknem s;
  Aplikace a;
  std::jthread relace;
  std::optional<zaklad::Vysledek<void>> vysledek;
};

TEST_F(Dite, KlicVProstrediNeVArgumentechVystupDoLoguSouhrn) {
  skript(R"(printf '%s\n' "$@" > "$D/argumenty"
env > "$D/prostredi"
echo 'soubory: uloženo jako /tmp/a'
printf '\nvorlanex-prenos-hotov\n'
echo 'soubory: "b" odesláno, 1 B' >&2
printf '\nvorlanex-prenos-hotov\n' >&2
exit 0)");
  testy::ZachytLogu log;
  portal::Relace r;
  r.Sluzba = "https://sluzba";
  r.NazevRelace = "r1";
  r.Klic = "tajny-klic-9";
  r.Turn = portal::TurnNabidka{"turn:relay", "uziv", "heslo1"};
  spust(r);
  relace.join();
  ASSERT_TRUE(vysledek && *vysledek) << (vysledek && !*vysledek ? vysledek->error().text() : "");
  EXPECT_EQ(soubor("argumenty"),
            "-sluzba\nhttps://sluzba\n-relace\nr1\n-obrazovka\n-cekat\n60s\n-vterin\n0\n"
            "-jednorazova\n-firma\nEva\n");
  const std::string env = soubor("prostredi");
  for (const char* p : {"SEZNAMENI_KLIC=tajny-klic-9\n", "VORLANEX_TURN=turn:relay\n", "VORLANEX_TURN_UZIVATEL=uziv\n",
                        "VORLANEX_TURN_HESLO=heslo1\n"}) {
    EXPECT_NE(env.find(p), std::string::npos) << p;
  }
  std::string zaznam;
  for (const auto& radek : log.radky()) zaznam += radek + "\n";
  EXPECT_NE(zaznam.find("relace: sluzba=\"https://sluzba\" jmeno=\"r1\" klic=12 znaků"), std::string::npos) << zaznam;
  EXPECT_NE(zaznam.find("relace: přeposílací server k dispozici (turn:relay)"), std::string::npos) << zaznam;
  EXPECT_EQ(zaznam.find("tajny-klic-9"), std::string::npos);
  EXPECT_EQ(zaznam.find("heslo1"), std::string::npos);

  const auto souhrn = s.okno->jen<zp::SouhrnRelace>();
  ASSERT_EQ(souhrn.size(), 1u);
  EXPECT_EQ(souhrn[0].nadpis, "Sezení skončilo");
  EXPECT_TRUE(souhrn[0].veta.starts_with("Eva · ")) << souhrn[0].veta;
  EXPECT_TRUE(souhrn[0].veta.ends_with(" · 2 soubory")) << souhrn[0].veta;
  // The frame came on for the technician and went off again.
  const auto ramecek = s.okno->jen<zp::RamecekZakaznika>();
  ASSERT_EQ(ramecek.size(), 2u);
  EXPECT_TRUE(ramecek[0].zapnout);
  EXPECT_EQ(ramecek[0].technik, "Eva");
  EXPECT_FALSE(ramecek[1].zapnout);
  EXPECT_FALSE(bezi());
}

// Relay entries and a key inherited from the application's own environment never reach the child:
// without an offer it has no relay at all, with one exactly the session's.
TEST_F(Dite, ZdedenyPreposilaciServerKDitetiNeprojde) {
  testy::Promenna turn("VORLANEX_TURN", "turn:zdedeny"), uzivatel("VORLANEX_TURN_UZIVATEL", "zdedeny"),
      heslo("VORLANEX_TURN_HESLO", "zdedene-heslo"), klic("SEZNAMENI_KLIC", "zdedeny-klic");
  skript(R"(env > "$D/prostredi")");
  auto radky = [&](std::string_view zacatek) {
    std::vector<std::string> v;
    std::istringstream env(soubor("prostredi"));
    for (std::string r; std::getline(env, r);) {
      if (r.starts_with(zacatek)) v.push_back(r);
    }
    std::sort(v.begin(), v.end());  // the shell passes its exports in an order of its own
    return v;
  };
  portal::Relace r;
  r.Klic = "klic-relace";
  r.Turn = portal::TurnNabidka{"turn:relace", "uziv", ""};  // incomplete: no offer
  spust(r);
  relace.join();
  ASSERT_TRUE(vysledek && *vysledek);
  EXPECT_EQ(radky("VORLANEX_TURN"), std::vector<std::string>{});
  EXPECT_EQ(radky("SEZNAMENI_KLIC="), std::vector<std::string>{"SEZNAMENI_KLIC=klic-relace"});

  r.Turn->Heslo = "heslo1";
  spust(r);
  relace.join();
  ASSERT_TRUE(vysledek && *vysledek);
  EXPECT_EQ(radky("VORLANEX_TURN"), (std::vector<std::string>{"VORLANEX_TURN=turn:relace", "VORLANEX_TURN_HESLO=heslo1",
                                                              "VORLANEX_TURN_UZIVATEL=uziv"}));
}

TEST_F(Dite, KonecOdZakaznikaVypadekATechnik) {
  // Nothing runs: the button does nothing.
  ukonciRelaci(a);
  ukonciSvojiRelaci(a);

  skript("exec sleep 60");
  spust();
  ASSERT_TRUE(testy::pockej([&] { return bezi(); }));
  ukonciRelaci(a);
  relace.join();
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_TRUE(zaklad::je(vysledek->error(), UkoncilZakaznik()));
  EXPECT_EQ(s.okno->jen<zp::SouhrnRelace>().back().nadpis, "Sezení jste ukončili");

  // The technician-side end with no technician session shown ends the child, not as the customer.
  spust();
  ASSERT_TRUE(testy::pockej([&] { return bezi(); }));
  odejdiZRelace(a);
  relace.join();
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_FALSE(zaklad::je(vysledek->error(), UkoncilZakaznik()));
  EXPECT_EQ(s.okno->jen<zp::SouhrnRelace>().back().nadpis, "Sezení skončilo výpadkem");

  // The transmitter's own panel: its exit code tells the customer's end (4 when the panel also
  // took the access back); any other code is an outage.
  for (const int kod : {3, 4}) {
    skript(fmt::format("exit {}", kod));
    spust();
    relace.join();
    ASSERT_TRUE(vysledek && !*vysledek);
    EXPECT_TRUE(zaklad::je(vysledek->error(), UkoncilZakaznik())) << kod;
    EXPECT_EQ(s.okno->jen<zp::SouhrnRelace>().back().nadpis, "Sezení jste ukončili") << kod;
  }
  skript("exit 6");
  spust();
  relace.join();
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_EQ(vysledek->error().text(), "vysílač skončil s kódem 6");
  EXPECT_EQ(s.okno->jen<zp::SouhrnRelace>().back().nadpis, "Sezení skončilo výpadkem");

  // A program that cannot start: an error and no summary.
  const std::size_t souhrnu = s.okno->jen<zp::SouhrnRelace>().size();
  a.vysilac = (slozka / "neni").string();
  spust();
  relace.join();
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_EQ(s.okno->jen<zp::SouhrnRelace>().size(), souhrnu);
}

// The end buttons ask the child to end (it tells the technician, releases what it held, puts the
// sound back) and leave it the time to; only a child still there after 10 s is killed. The button's
// task does not wait for that. A quit that came while the child started ends it too.
TEST_F(Dite, KonecSeZadaAZabijeAzPoLhute) {
  // Each child says once its trap is in place: a request before that would end the shell itself.
  const std::string poslusny = R"(trap 'echo > "$D/pozadan"; kill $!; exit 3' TERM
echo > "$D/pripraven"
sleep 60 &
wait)";
  // Ready, and known to the application as its running child (the child may say so before the
  // start has stored it, and an end button pressed before that has nothing to end).
  auto pripraven = [&] {
    const bool je = testy::pockej([&] { return std::filesystem::exists(slozka / "pripraven") && bezi(); });
    std::filesystem::remove(slozka / "pripraven");
    return je;
  };
  skript(poslusny);
  spust();
  ASSERT_TRUE(pripraven());
  testy::ZachytLogu log;
  ukonciRelaci(a);
  relace.join();
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_TRUE(zaklad::je(vysledek->error(), UkoncilZakaznik()));
  EXPECT_TRUE(std::filesystem::exists(slozka / "pozadan")) << "vysílač měl dostat žádost o konec, ne SIGKILL";
  auto zapsano = [&log](std::string_view radek) {
    return std::ranges::any_of(log.radky(), [&](const std::string& r) { return r.starts_with(radek); });
  };
  EXPECT_TRUE(zapsano("relace: vysílač skončil s kódem 3"));

  // One that does not end when asked: the button returns while it still runs; killed after 10 s.
  skript(R"(trap '' TERM
echo > "$D/pripraven"
exec sleep 60)");
  spust();
  ASSERT_TRUE(pripraven());
  ukonciSvojiRelaci(a);
  EXPECT_TRUE(bezi());
  relace.join();
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_EQ(vysledek->error().text(), "vysílač skončil s kódem 1");
  EXPECT_TRUE(zapsano("⚠ vysílač do 10s od žádosti o konec neskončil, ukončuji ho natvrdo"));

  // The application ended before the child was in the record: the child is asked to end as well
  // (this one before it could trap the signal, so the signal ends it), as the customer's end.
  skript("exec sleep 600");
  a.konec.request_stop();
  std::atomic<bool> skoncila{false};
  relace = std::jthread([&] {
    vysledek = vysilejDo(a, {});
    skoncila = true;
  });
  ASSERT_TRUE(testy::pockej([&] { return skoncila.load(); })) << "vysílač běží dál po konci aplikace";
  ASSERT_TRUE(vysledek && !*vysledek);
  EXPECT_TRUE(zaklad::je(vysledek->error(), UkoncilZakaznik()));
}

// An installation finished during the customer's one-off session hands over only after it: the
// finish button stays and says so, the session goes on, and after its end the finish hands over.
TEST_F(Dite, PredaniPockaNaKonecJednorazoveRelace) {
  std::vector<std::string> spusteno;
  nastavUsazeni({.spust = [&](const std::string& program, const std::vector<std::string>&) -> zaklad::Vysledek<void> {
                   spusteno.push_back(program);
                   return zaklad::ok();
                 },
                 .skonci = [](int) {}});
  nastavKonecBehu({.beziRelace = [this] { return beziJednorazova(a); }});
  a.zakaznik->nainstalovanoDo = "/opt/vorlanex/vorlanex";
  skript(R"(trap 'kill $!; exit 0' TERM
echo > "$D/pripraven"
sleep 60 &
wait)");
  spust();
  ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(slozka / "pripraven"); }));
  ASSERT_TRUE(testy::pockej([&] { return bezi(); }));
  spustNainstalovanou(a);
  EXPECT_TRUE(spusteno.empty());
  EXPECT_TRUE(bezi());
  EXPECT_TRUE(s.okno->jen<okno::zpravy::InstalaceNezdar>().empty());
  const auto hotovo = s.okno->jen<okno::zpravy::InstalaceHotova>();
  ASSERT_EQ(hotovo.size(), 1u);
  EXPECT_EQ(hotovo[0].veta, "Spuštění by ukončilo běžící relaci. Až skončí, stiskněte „Spustit nainstalovanou verzi“.");

  ukonciSvojiRelaci(a);
  relace.join();
  spustNainstalovanou(a);
  EXPECT_EQ(spusteno, std::vector<std::string>{"/opt/vorlanex/vorlanex"});
  nastavKonecBehu({});
  nastavUsazeni({});
}

TEST_F(Dite, OdpovedNaDotazNahravaniPatriSvemuDotazu) {
  // Question 1 is withdrawn before the customer answers; the answer goes to question 2.
  skript(R"(echo 'vorlanex-dotaz-nahravani:1:Technik Petr'
while [ ! -e "$D/dal" ]; do sleep 0.05; done
echo 'vorlanex-zrus-dotaz-nahravani:1'
echo 'vorlanex-dotaz-nahravani:2:Technik Petr'
read odpoved
echo "$odpoved" > "$D/odpoved")");
  spust();
  ASSERT_TRUE(s.okno->pockejNa<zp::DotazNaNahravani>());
  EXPECT_EQ(s.okno->jen<zp::DotazNaNahravani>()[0].technik, "Eva");
  EXPECT_FALSE(s.okno->jen<zp::DotazNaNahravani>()[0].nabidnoutVzdy);
  std::ofstream(slozka / "dal") << "";
  ASSERT_TRUE(s.okno->pockejNa<zp::DotazNaNahravani>(2));
  EXPECT_EQ(s.okno->jen<zp::ZrusDotazNaNahravani>().size(), 1u);
  okno::nahravaniRozhodnutoZOkna(1);
  relace.join();
  ASSERT_TRUE(vysledek && *vysledek);
  EXPECT_EQ(soubor("odpoved"), "vorlanex-odpoved-nahravani:2:ano\n");

  // A window that cannot show the question: "no" at once. Without a name of its own the question
  // shows the one from the line.
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    a.zakaznik->kdoSePripojil.clear();
  }
  s.okno->prijima = false;
  skript(R"(echo 'vorlanex-dotaz-nahravani:7:Technik Petr'
read odpoved
echo "$odpoved" > "$D/odpoved")");
  relace = std::jthread([this] { vysledek = vysilejDo(a, {}); });
  relace.join();
  ASSERT_TRUE(vysledek && *vysledek);
  EXPECT_EQ(soubor("odpoved"), "vorlanex-odpoved-nahravani:7:ne\n");
}

// Only whole lines written for the question ask the customer: not a marker inside other output, nor
// the kept tail of a line too long to keep whole. The answer goes to the one real question.
TEST_F(Dite, DotazJenZCelehoRadku) {
  skript(R"(echo 'soubory: uloženo jako "/tmp/x vorlanex-dotaz-nahravani:4:Mallory"'
printf '%03500d' 0
sleep 0.3
printf '%-1024s' 'vorlanex-dotaz-nahravani:5:Mallory'
sleep 0.3
echo
echo 'vorlanex-dotaz-nahravani:6:Technik Petr'
read odpoved
echo "$odpoved" > "$D/odpoved")");
  spust();
  ASSERT_TRUE(s.okno->pockejNa<zp::DotazNaNahravani>());
  okno::nahravaniRozhodnutoZOkna(1);
  relace.join();
  ASSERT_TRUE(vysledek && *vysledek);
  EXPECT_EQ(soubor("odpoved"), "vorlanex-odpoved-nahravani:6:ano\n");
  EXPECT_EQ(s.okno->jen<zp::DotazNaNahravani>().size(), 1u);
}

}  // namespace
}  // namespace aplikace
