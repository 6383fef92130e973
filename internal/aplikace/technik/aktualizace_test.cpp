// The version check, the update offer and the self-update against the loopback test portal, the
// recording window, signed builds of the test's own and the real service handler behind a socket.
#include "aplikace/aplikace.hpp"
#include "aplikace/technik/aktualizace.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "aktualizace/aktualizace.hpp"
#include "aktualizace/zkousky_test.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"
#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/podpis.hpp"
#include "testy/prostredi.hpp"
#include "verze/verze.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace z = okno::zpravy;

constexpr const char* Bezi = "2026-03-01T10:00:00Z";
const portal::Sestaveni Stare{.Verze = "0.9.0", .Postaveno = "2026-02-01T10:00:00Z"};
const portal::Sestaveni Stejne{.Verze = "1.0.0", .Postaveno = Bezi};
const portal::Sestaveni B{.Verze = "1.1.0", .Postaveno = "2026-04-01T10:00:00Z"};
const portal::Sestaveni C{.Verze = "1.2.0", .Postaveno = "2026-05-01T10:00:00Z"};

TEST(RozhodnutiVerze, TabulkaANabidka) {
  const struct {
    const char* jmeno;
    bool vyvojova;
    std::optional<portal::Sestaveni> zaznam;
    bool automaticky;
    std::string odlozene;
    CoSVerzi co;
  } pripady[] = {
      {"vývojové sestavení", true, B, true, "", CoSVerzi::Nic},
      {"bez záznamu", false, std::nullopt, true, "", CoSVerzi::Nic},
      {"starší", false, Stare, true, "", CoSVerzi::Nic},
      {"stejné", false, Stejne, true, "", CoSVerzi::Nic},
      {"nepoznatelný čas", false, portal::Sestaveni{.Verze = "2.0.0", .Postaveno = "zítra"}, true, "", CoSVerzi::Nic},
      {"automatika i přes odložení", false, B, true, B.Postaveno, CoSVerzi::Aktualizovat},
      {"nabídka", false, B, false, "", CoSVerzi::Nabidnout},
      {"odložené", false, B, false, B.Postaveno, CoSVerzi::Nic},
      {"novější než odložené", false, C, false, B.Postaveno, CoSVerzi::Nabidnout},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(coSVerzi(p.vyvojova, p.zaznam, Bezi, p.automaticky, p.odlozene), p.co) << p.jmeno;
  }
  EXPECT_EQ(cisloSestaveni(B, "1.0.0"), "1.1.0");
  EXPECT_EQ(cisloSestaveni(Stejne, "1.0.0"), Stejne.Popis());  // a rebuild of our version: told by its time
  EXPECT_EQ(cisloSestaveni(portal::Sestaveni{}, "1.0.0"), "neznámé");

  NabidkaAktualizace n;
  EXPECT_TRUE(n.otevri());
  EXPECT_FALSE(n.otevri());
  n.zavri();
  EXPECT_TRUE(n.otevri());
  // An automatic update's failure once per build; by hand always.
  EXPECT_TRUE(n.hlasitSelhani(B.Postaveno, false));
  EXPECT_FALSE(n.hlasitSelhani(B.Postaveno, false));
  EXPECT_TRUE(n.hlasitSelhani(B.Postaveno, true));
  EXPECT_FALSE(n.hlasitSelhani(B.Postaveno, false));
  EXPECT_TRUE(n.hlasitSelhani(C.Postaveno, false));
  EXPECT_TRUE(n.hlasitSelhani(B.Postaveno, false));
}

// A service played by a script on a clock of the test's own: when hand-overs were made, what each
// answered and what the version question says at a moment.
struct SkriptSluzby {
  zaklad::Okamzik t{};
  std::vector<zaklad::Trvani> predani;
  std::vector<std::string> radky;
  std::function<zaklad::Vysledek<void>(int)> predej;                   // by the hand-over's number
  std::function<zaklad::Vysledek<std::string>(zaklad::Trvani)> verze;  // by the time since the start

  zaklad::Vysledek<void> proved() {
    const PredaniSluzbe p{
        .predej =
            [this] {
              predani.push_back(t - zaklad::Okamzik{});
              return predej(static_cast<int>(predani.size()));
            },
        .verzeSluzby = [this]() -> zaklad::Vysledek<HlaseneSestaveni> {
          auto v = verze(t - zaklad::Okamzik{});
          if (!v) return zaklad::selhani(v.error());
          return HlaseneSestaveni{*v, verze::ZPopisu(*v)};
        },
        .spi =
            [this](zaklad::Trvani d) {
              t += d;
              return true;
            },
        .ted = [this] { return t; },
        .zapis = [this](const std::string& r) { radky.push_back(r); },
    };
    return p.proved({"1.1.0 · nová", verze::ZPopisu("1.1.0 · nová")});
  }
};

TEST(PredaniSluzbe, OpakovaniACekani) {
  const auto nebezi = [](int) -> zaklad::Vysledek<void> { return zaklad::selhani(ChybaSluzbaNebezi); };
  const auto odmita = [](int) -> zaklad::Vysledek<void> { return zaklad::selhani("služba se už aktualizuje sama"); };
  const auto bere = [](int) -> zaklad::Vysledek<void> { return zaklad::ok(); };
  const auto mlci = [](zaklad::Trvani) -> zaklad::Vysledek<std::string> { return zaklad::selhani("neodpovídá"); };
  const auto stara = [](zaklad::Trvani) -> zaklad::Vysledek<std::string> { return std::string("1.0.0 · stará"); };
  struct Pripad {
    const char* jmeno;
    std::function<zaklad::Vysledek<void>(int)> predej;
    std::function<zaklad::Vysledek<std::string>(zaklad::Trvani)> verze;
    std::vector<zaklad::Trvani> predani;
    std::string chyba;  // empty: success
    std::vector<std::string> radky;
  };
  const std::vector<Pripad> pripady = {
      {"zastavená služba: jediné předání, otázky nic nespustí",
       nebezi,
       mlci,
       {0s},
       "služba novou verzi nepřevzala: služba Vorlanex neběží — zkuste přeinstalovat aplikaci",
       {"verze: služba novou verzi zatím nepřevzala (služba Vorlanex neběží — zkuste přeinstalovat aplikaci) — do "
        "1m30s sleduji, jestli se to nevyřeší"}},
      {"odmítá a drží starou: dvě další předání aspoň 10 s po sobě",
       odmita,
       stara,
       {0s, 10s, 20s},
       "služba novou verzi nepřevzala: služba se už aktualizuje sama",
       {"verze: služba novou verzi zatím nepřevzala (služba se už aktualizuje sama) — do 1m30s sleduji, jestli se to "
        "nevyřeší",
        "verze: služba běží na 1.0.0 · stará, předávám znovu (2. pokus)",
        "verze: ani 2. předání se nepovedlo — služba se už aktualizuje sama",
        "verze: služba běží na 1.0.0 · stará, předávám znovu (3. pokus)",
        "verze: ani 3. předání se nepovedlo — služba se už aktualizuje sama"}},
      {"převzala, během výměny mlčí, pak hlásí novou",
       bere,
       [](zaklad::Trvani t) -> zaklad::Vysledek<std::string> {
         if (t < 30s) return zaklad::selhani("neodpovídá");
         return std::string("1.1.0 · nová");
       },
       {0s},
       "",
       {}},
      {"odmítla, ale naběhla na novou sama",
       odmita,
       [](zaklad::Trvani t) -> zaklad::Vysledek<std::string> {
         return std::string(t < 6s ? "1.0.0 · stará" : "1.1.0 · nová");
       },
       {0s},
       "",
       {"verze: služba novou verzi zatím nepřevzala (služba se už aktualizuje sama) — do 1m30s sleduji, "
        "jestli se to nevyřeší",
        "verze: služba mezitím naběhla na 1.1.0 · nová sama"}},
      {"druhé předání vyšlo",
       [](int n) -> zaklad::Vysledek<void> {
         if (n == 1) return zaklad::selhani("zaneprázdněná");
         return zaklad::ok();
       },
       [](zaklad::Trvani t) -> zaklad::Vysledek<std::string> {
         return std::string(t < 40s ? "1.0.0 · stará" : "1.1.0 · nová");
       },
       {0s, 10s},
       "",
       {}},
      {"převzala a už se neozvala",
       bere,
       stara,
       {0s},
       "služba se do tří minut neozvala verzí 1.1.0 · nová — výměna se možná vrátila, podívejte se do logu služby",
       {}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    SkriptSluzby s;
    s.predej = p.predej;
    s.verze = p.verze;
    auto r = s.proved();
    EXPECT_EQ(s.predani, p.predani);
    if (p.chyba.empty()) {
      EXPECT_TRUE(r) << r.error().text();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), p.chyba);
    }
    if (!p.radky.empty()) { EXPECT_EQ(s.radky, p.radky); }
  }
  // The waits end when their time is up, not earlier.
  SkriptSluzby s{.predej = nebezi, .verze = mlci};
  (void)s.proved();
  EXPECT_EQ(s.t - zaklad::Okamzik{}, 90s);
  SkriptSluzby w{.predej = bere, .verze = stara};
  (void)w.proved();
  EXPECT_EQ(w.t - zaklad::Okamzik{}, 180s);
}

// The technician's application against the test portal with a recording window; the running build
// is stamped unless a test makes it a development one.
class Verze : public SmerovanyPortal {
 protected:
  void SetUp() override {
    SmerovanyPortal::SetUp();
    puvodni_ = verze::Vestavene();
    verze::NastavVestavene({"1.0.0", "aaaa1111", Bezi});
    a.portalAdresa = server.adresa();
    zapoj(a, hodiny);
  }
  void TearDown() override {
    nastavUsazeni({});
    verze::NastavVestavene(puvodni_);
    SmerovanyPortal::TearDown();
  }

  using SmerovanyPortal::odpovez;
  static std::string ucet(const std::optional<portal::Sestaveni>& s, bool samo, bool email = true) {
    zaklad::Json j{{"jmeno", "Jana"}, {"aktualizovat_samo", samo}};
    if (email) j["email"] = "jana@firma.cz";
    if (s)
      j["sestaveni"] = {{"verze", s->Verze}, {"postaveno", s->Postaveno}, {"soubor", s->Soubor}, {"soucet", s->Soucet}};
    return j.dump();
  }
  void naUcet(const std::optional<portal::Sestaveni>& s, bool samo) {
    odpovez("GET /api/aplikace/ja", testy::Odpoved::json(ucet(s, samo)));
  }
  // Signed in with the stored token: the account check runs on this thread.
  void prihlas(const std::optional<portal::Sestaveni>& s, bool samo) {
    naUcet(s, samo);
    odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(R"({"stroje":[]})"));
    ASSERT_TRUE(portal::UlozToken("t"));
    a.technik->prihlaseni->prihlasSeTise();
    ASSERT_TRUE(a.technik->prihlaseni->klient());
  }
  template <class T>
  std::vector<T> jen() {
    return okno.okno->jen<T>();
  }
  std::vector<z::OtazkaPanelu> nabidky() {
    std::vector<z::OtazkaPanelu> r;
    for (auto& o : jen<z::OtazkaPanelu>()) {
      if (o.nadpis == "Je připravená nová verze") r.push_back(o);
    }
    return r;
  }
  std::string stav() {
    const auto s = jen<z::Stav>();
    return s.empty() ? "" : s.back().text;
  }
  bool vLogu(const std::string& radek) {
    for (const auto& r : log.radky()) {
      if (r.find(radek) != std::string::npos) return true;
    }
    return false;
  }
  // Answers the open in-panel question (0 first button, 2 third) once the window was asked `n` questions.
  void odpovez(std::size_t n, int volba) {
    ASSERT_TRUE(okno.okno->pockejNa<z::OtazkaPanelu>(n));
    okno::chceOdpovedNaOtazkuZOkna(volba, 0);
  }

  testy::ZachytLogu log;
  okno::zkouska::SOknem okno;
  verze::Hodnoty puvodni_;
  Aplikace a;
};

// Postponing B keeps B from being offered again; C is offered; the manual check offers even the
// postponed one; the switch turned on forgets it and the next check updates at once, whose failure
// (a build the portal does not serve) is shown once per build unless started by hand.
TEST_F(Verze, NabidkaOdlozeniAAutomatika) {
  auto b = B;
  b.Soubor = server.adresa() + "/sestaveni/b";
  b.Soucet = std::string(64, '0');
  prihlas(b, false);
  EXPECT_EQ(jen<z::AutoAktualizace>().back().znama, true);
  EXPECT_EQ(jen<z::AutoAktualizace>().back().zapnuta, false);
  odpovez(1, 2);  // "Později"
  ASSERT_TRUE(testy::pockej([&] { return stav() == "Aktualizace počká — spustíte ji dole vedle čísla verze."; }));
  EXPECT_EQ(nabidky().at(0).text.find("Tahle aplikace je 1.0.0, na portálu je 1.1.0."), 0u) << nabidky().at(0).text;
  EXPECT_EQ(jen<z::StavVerze>().back().stav, 2);
  EXPECT_EQ(nabidky().at(0).prvni, "Aktualizovat");
  EXPECT_EQ(nabidky().at(0).treti, "Později");
  ASSERT_TRUE(testy::pockej([&] { return a.technik->nabidka.otevri(); }));  // the offer closed after the answer
  a.technik->nabidka.zavri();

  kontrolaVerze(a);
  EXPECT_TRUE(vLogu("je odložené „Později“, znovu se nenabízí"));
  auto c = C;
  c.Soubor = b.Soubor;
  c.Soucet = b.Soucet;
  naUcet(c, false);
  kontrolaVerze(a);
  odpovez(2, 2);
  ASSERT_TRUE(testy::pockej([&] { return vLogu("verze: technik aktualizaci na 1.2.0"); }));
  EXPECT_NE(nabidky().at(1).text.find("na portálu je 1.2.0."), std::string::npos);
  // The log line comes before the offer closes; an offer still open turns the manual check away.
  ASSERT_TRUE(testy::pockej([&] { return a.technik->nabidka.otevri(); }));
  a.technik->nabidka.zavri();

  // The manual check (settings code 24) offers the postponed build again.
  std::thread rucne([&] { zmenaNastaveni(a, {okno::Nastaveni::KontrolaVerze}); });
  odpovez(3, 2);
  rucne.join();
  EXPECT_EQ(nabidky().size(), 3u);

  // Switched on: the portal's answer is taken over and the postponed build forgotten.
  odpovez("PATCH /api/aplikace/aktualizace", testy::Odpoved::json(R"({"aktualizovat_samo":true})"));
  zmenaNastaveni(a, {okno::Nastaveni::AutomatickeAktualizace});
  EXPECT_EQ(stav(), "Automatické aktualizace jsou zapnuté — nová verze se nainstaluje sama.");
  EXPECT_TRUE(a.technik->automatika.ted().zapnuto);
  EXPECT_EQ(a.technik->nabidka.odlozeneSestaveni(), "");
  EXPECT_EQ(zaklad::Json::parse(server.posledni().telo)["automaticky"], true);

  naUcet(c, true);
  kontrolaVerze(a);
  EXPECT_EQ(pocetNa("GET", "/sestaveni/b"), 1u);
  EXPECT_EQ(server.pozadavky().back().hlavicka("Authorization"), "Bearer t");
  EXPECT_TRUE(vLogu("verze: aktualizace selhala — "));
  ASSERT_TRUE(testy::pockej([&] {
    const auto o = jen<z::OtazkaPanelu>();
    return !o.empty() && o.back().nadpis == "Aktualizace se nepovedla";
  }));
  okno::chceOdpovedNaOtazkuZOkna(2, 0);  // "Zavřít"
  const auto otazek = jen<z::OtazkaPanelu>().size();
  kontrolaVerze(a);  // the same build fails again: only the status line
  EXPECT_EQ(pocetNa("GET", "/sestaveni/b"), 2u);
  EXPECT_EQ(stav().rfind("✗ Aktualizace se nepovedla: ", 0), 0u) << stav();
  EXPECT_EQ(jen<z::OtazkaPanelu>().size(), otazek);
  klikNaNovouVerzi(a);  // by hand: shown again
  ASSERT_TRUE(okno.okno->pockejNa<z::OtazkaPanelu>(otazek + 1));
  EXPECT_EQ(jen<z::OtazkaPanelu>().back().nadpis, "Aktualizace se nepovedla");
  okno::chceOdpovedNaOtazkuZOkna(2, 0);

  // A refused switch shows the old value again.
  odpovez("PATCH /api/aplikace/aktualizace", testy::Odpoved::json(R"({"error":"nejde"})", 500));
  zmenaNastaveni(a, {okno::Nastaveni::AutomatickeAktualizace});
  const auto prepnuti = jen<z::AutoAktualizace>();
  ASSERT_GE(prepnuti.size(), 2u);
  EXPECT_FALSE(prepnuti[prepnuti.size() - 2].zapnuta);
  EXPECT_TRUE(prepnuti.back().zapnuta);
  EXPECT_EQ(stav().rfind("✗ Automatické aktualizace se nepodařilo změnit: ", 0), 0u) << stav();
}

// While a session runs, neither the polling nor an automatic update touches the program; the
// polling's version check comes every 10 minutes once no session runs.
TEST_F(Verze, RelaceDrziAktualizaciZpatky) {
  prihlas(Stejne, false);
  EXPECT_TRUE(vLogu("je aktuální (portál vydává 1.0.0"));
  {
    std::lock_guard l(a.technik->zamekStroju);
    a.technik->beziciStroje[7] = true;
  }
  naUcet(B, false);
  // Two threads sleep on the clock: the channel listener and the polling. The clock moves only
  // once both sleep: with one, it ran on while the polling was starting or asking the portal, so
  // the polling started its 10 minutes late and the steps below ended before they were up.
  constexpr int hlidky = 2;
  for (int i = 0; i < 50; ++i) {  // 12.5 minutes of the polling net
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, hlidky));
    hodiny.posun(15s);
  }
  EXPECT_TRUE(nabidky().empty());

  // An automatic update asked for meanwhile only waits.
  a.technik->automatika.nastav({true, true});
  aktualizujTed(a, B, false);
  EXPECT_EQ(stav(), "Aktualizace počká na konec relace — výměna programu by ji ukončila.");
  EXPECT_EQ(jen<z::StavVerze>().back().stav, 2);

  {
    std::lock_guard l(a.technik->zamekStroju);
    a.technik->beziciStroje.clear();
  }
  for (int i = 0; i < 41 && nabidky().empty(); ++i) {
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, hlidky));
    hodiny.posun(15s);
    testy::vyckej([&] { return !nabidky().empty(); }, 50ms);
  }
  // The check that the last step started asks the portal on real time.
  ASSERT_TRUE(testy::pockej([&] { return !nabidky().empty(); }, 20s));
  ASSERT_EQ(nabidky().size(), 1u);
  odpovez(1, 2);
}

// A development build decides nothing; the footer check at start by the public build record.
TEST_F(Verze, VyvojoveSestaveniAPaticka) {
  verze::NastavVestavene({"1.0.0", "", ""});
  prihlas(B, false);
  EXPECT_TRUE(vLogu("verze: vývojové sestavení, kontrola se přeskakuje"));
  zkontrolujAktualizaciRucne(a);
  EXPECT_EQ(stav(), "Vývojové sestavení se neaktualizuje — přeložte si nové.");
  zjistiVerzi(a);
  EXPECT_TRUE(vLogu("verze: vývojové sestavení bez razítka, patička mlčí"));
  EXPECT_EQ(pocetNa("GET", "/api/verze/linux"), 0u);
  EXPECT_TRUE(nabidky().empty());
  EXPECT_TRUE(jen<z::StavVerze>().empty());

  verze::NastavVestavene({"1.0.0", "aaaa1111", Bezi});
  const struct {
    testy::Odpoved odpoved;
    const char* radek;
    int stavVerze;  // 0: none posted
  } pripady[] = {
      {testy::Odpoved::json(R"({"verze":"1.1.0","postaveno":"2026-04-01T10:00:00Z"})"),
       "verze: portál rozdává novější (1.1.0", 2},
      {testy::Odpoved::json(fmt::format(R"({{"verze":"1.0.0","postaveno":"{}"}})", Bezi)),
       "verze: běžíme na aktuálním sestavení", 1},
      {testy::Odpoved::json(R"({"verze":""})"), "verze: portál nemá vydaný balíček, patička mlčí", 0},
      {testy::Odpoved::json(R"({"error":"x"})", 500), "⚠ aktuální sestavení se nezjistilo: ", 0},
  };
  for (const auto& p : pripady) {
    okno.okno->vymaz();
    odpovez("GET /api/verze/linux", p.odpoved);
    zjistiVerzi(a);
    EXPECT_TRUE(vLogu(p.radek)) << p.radek;
    const auto s = jen<z::StavVerze>();
    EXPECT_EQ(s.empty() ? 0 : s.back().stav, p.stavVerze) << p.radek;
  }
}

// A name-only sign-in leaves the switch unknown until the account is fetched; the manual check and
// the click on the mark say when the build is current.
TEST_F(Verze, PrepinacAPosledniVerze) {
  naUcet(Stejne, true);
  odpovez("POST /api/aplikace/prihlaseni", testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})"));
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(R"({"stroje":[]})"));
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  EXPECT_FALSE(jen<z::AutoAktualizace>().at(0).znama);
  ASSERT_TRUE(testy::pockej([&] { return a.technik->automatika.ted().znamy; }));
  EXPECT_TRUE(a.technik->automatika.ted().zapnuto);
  EXPECT_TRUE(nabidky().empty());

  zkontrolujAktualizaciRucne(a);
  EXPECT_EQ(stav(), "Máte nejnovější verzi (1.0.0).");
  okno.okno->vymaz();
  klikNaNovouVerzi(a);
  EXPECT_EQ(stav(), "Máte nejnovější verzi (1.0.0).");
  EXPECT_EQ(jen<z::StavVerze>().back().stav, 1);
  odpovez("GET /api/aplikace/ja", testy::Odpoved::json(R"({"error":"x"})", 500));
  klikNaNovouVerzi(a);
  EXPECT_EQ(stav().rfind("✗ Portálu se nepodařilo zeptat: ", 0), 0u) << stav();
}

// Without a signed-in technician the mark opens the download page in the browser.
TEST_F(Verze, KlikZakaznikaOtviraStahovani) {
  testy::DocasnaSlozka bin;
  const std::string zaznam = bin / "otevreno";
  aktualizace::zkousky::zapis(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + zaznam + "\n");
  testy::Promenna cesta("PATH", bin.cesta() + ":" + std::getenv("PATH"));
  a.portalAdresa = server.adresa() + "/";
  klikNaNovouVerzi(a);
  ASSERT_TRUE(testy::pockej([&] { return fs::exists(zaznam) && !zkousky::precti(zaznam).empty(); }));
  EXPECT_EQ(zkousky::precti(zaznam), server.adresa() + "/stahnout\n");
  EXPECT_EQ(server.pocet(), 0u);
}

// Before connecting to a listed machine: an outdated one is offered an update, unless it is being
// updated already; "No" connects, "Yes" asks the portal and does not connect.
TEST_F(Verze, ZastaralyStroj) {
  prihlas(Stejne, false);
  odpovez("GET /api/aplikace/stroje", testy::Odpoved::json(R"({"stroje":[
      {"id":1,"nazev":"Sklad","zastaraly":true,"aktualizuje_se":true,"verze":"0.8.0"},
      {"id":2,"nazev":"Recepce","zastaraly":true},
      {"id":3,"nazev":"Kancelář","verze":"1.0.0"}]})"));
  a.technik->konzole->nactiStrojeSHlasenim(false);
  ASSERT_EQ(a.technik->konzole->stroje().size(), 3u);
  okno.okno->vymaz();
  EXPECT_TRUE(nabidniAktualizaci(a, 1));
  EXPECT_TRUE(nabidniAktualizaci(a, 3));
  EXPECT_TRUE(nabidniAktualizaci(a, 99));
  EXPECT_TRUE(jen<z::AnoNe>().empty());

  const auto zeptej = [&](bool ano) {
    bool pripojit = true;
    std::thread t([&] { pripojit = nabidniAktualizaci(a, 2); });
    EXPECT_TRUE(testy::pockej([&] { return !jen<z::AnoNe>().empty(); }));
    const auto o = jen<z::AnoNe>().back();
    o.odpoved->odpovez(ano);
    t.join();
    okno.okno->vymaz();
    return std::pair(pripojit, o);
  };
  auto [pripojit, otazka] = zeptej(false);
  EXPECT_TRUE(pripojit);
  EXPECT_EQ(otazka.nadpis, "Vorlanex — starší verze na stroji");
  EXPECT_EQ(otazka.text.rfind("Na stroji Recepce běží starší verze (neznámou).\n\n", 0), 0u) << otazka.text;
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/stroje/2/aktualizace"), 0u);

  odpovez("POST /api/aplikace/stroje/2/aktualizace", testy::Odpoved::json("{}"));
  const auto nacteni = pocetNa("GET", "/api/aplikace/stroje");
  EXPECT_FALSE(zeptej(true).first);
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/stroje/2/aktualizace"), 1u);
  EXPECT_EQ(stav(), "");  // vymaz ran after the answer; the line came before
  EXPECT_TRUE(vLogu("aktualizace stroje 2: vyžádána"));
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("GET", "/api/aplikace/stroje") > nacteni; }));

  odpovez("POST /api/aplikace/stroje/2/aktualizace", testy::Odpoved::json(R"({"error":"stroj je offline"})", 409));
  EXPECT_FALSE(zeptej(true).first);
  EXPECT_TRUE(vLogu("aktualizace stroje 2: portál odmítl — "));
}

// The self-update of a copy of the program in a folder of the test's own, with builds signed by a
// release signer of the test's own and served by the test portal.
class Samoaktualizace : public Verze {
 protected:
  void SetUp() override {
    Verze::SetUp();
    puvodniVydani_ = aktualizace::vydani();
    // As in the field: no installation on this machine, the certificate is the one the program carries.
    aktualizace::NastavVydani(
        {slozka / "opt/vorlanex/vydani.pem", "Morvak, s.r.o.", zkousky::precti(vydavatel.certifikat())});
    aktualizace::zkousky::zapis(ja, "#!/bin/sh\necho '1.0.0 · stará'\n");
    a.ja = ja;
    ASSERT_TRUE(portal::UlozToken("t"));
    server.nastavObsluhu([this](const testy::Pozadavek& p) {
      std::lock_guard l(m);
      if (p.cesta == "/sestaveni/nova") return testy::Odpoved{.telo = telo};
      if (p.cesta == "/sestaveni/nova.podpis") return testy::Odpoved{.telo = podpis};
      return testy::Odpoved::json("{}", 404);
    });
    Usazeni u;
    u.spust = [this](const std::string& program, const std::vector<std::string>& argumenty) -> zaklad::Vysledek<void> {
      std::lock_guard l(m);
      spusteno.push_back(program);
      EXPECT_TRUE(argumenty.empty());
      return zaklad::ok();
    };
    u.skonci = [this](int kod) { konec = kod; };
    u.nainstalovano = [this] { return nainstalovana.load(); };
    nastavUsazeni(u);
  }
  void TearDown() override {
    aktualizace::NastavVydani(puvodniVydani_);
    Verze::TearDown();
  }
  // The self-update on a thread of its own, the fake clock moved on whenever it waits.
  zaklad::Vysledek<void> aktualizujNaHodinach(const portal::Sestaveni& s) {
    std::atomic<bool> hotovo{false};
    zaklad::Vysledek<void> r;
    std::thread t([&] {
      r = aktualizujSe(a, s);
      hotovo = true;
    });
    while (!hotovo) {
      if (zaklad::pockejNaSpici(hodiny, 1, 100ms)) hodiny.posun(2s);
    }
    t.join();
    return r;
  }
  // The build the portal serves: a script that marks that it ran and tells its version (its fields
  // `pole` to `verze -json`); its signature by `kdo` (none: ours).
  portal::Sestaveni vydej(const std::string& skript, const testy::Vydavatel* kdo = nullptr,
                          const verze::Hodnoty& pole = {"1.1.0", "bbbb2222", B.Postaveno}) {
    const std::string zdroj = slozka / "zdroj";
    aktualizace::zkousky::zapis(zdroj, "#!/bin/sh\ntouch " + slozka / "spustilo-se" +
                                           "\nif [ \"$2\" = -json ]; then echo '" + verze::Strojove(pole) +
                                           "'; exit 0; fi\n" + skript + "\n");
    (kdo ? *kdo : vydavatel).podepis(zdroj);
    std::lock_guard l(m);
    telo = zkousky::precti(zdroj);
    podpis = zkousky::precti(aktualizace::cestaPodpisu(zdroj));
    return {.Verze = "1.1.0",
            .Postaveno = B.Postaveno,
            .Soubor = server.adresa() + "/sestaveni/nova",
            .Soucet = aktualizace::zkousky::sha256(telo)};
  }
  std::string stazeno() { return *cilStazeni(); }
  // The build served as vydej made it; its first download opens a session by support number into
  // `relace` (one that begins while the build downloads).
  void relaceBehemStahovani(RelacePtr& relace) {
    server.nastavObsluhu([this, &relace](const testy::Pozadavek& p) {
      std::lock_guard l(m);
      if (p.cesta == "/sestaveni/nova") {
        if (!relace) relace = pridejZalozkuRelace(a, 0, "987 654 321", false);
        return testy::Odpoved{.telo = telo};
      }
      if (p.cesta == "/sestaveni/nova.podpis") return testy::Odpoved{.telo = podpis};
      return testy::Odpoved::json("{}", 404);
    });
  }

  testy::DocasnaSlozka slozka;
  testy::Promenna tmp{"TMPDIR", slozka.cesta()};
  testy::Promenna cache{"XDG_CACHE_HOME", slozka / "cache"};
  std::string ja = slozka / "vorlanex";
  testy::Vydavatel vydavatel{"Morvak, s.r.o.", slozka / "vydani.pem"};
  aktualizace::Vydani puvodniVydani_;
  std::mutex m;
  std::string telo, podpis;
  std::vector<std::string> spusteno;
  std::atomic<int> konec{-1};
  std::atomic<bool> nainstalovana{false};
};

TEST_F(Samoaktualizace, NahradiSeASpustiZnovu) {
  // Another user took the name the download once had in the shared temporary folder: it is not ours.
  const fs::path cizi = slozka / fmt::format("vorlanex-aktualizace-{}", ::getuid());
  ASSERT_TRUE(fs::create_directory(cizi));
  fs::permissions(cizi, fs::perms::all);
  const auto s = vydej("echo '1.1.0 · nová'");
  ASSERT_TRUE(aktualizujSe(a, s));
  EXPECT_EQ(zkousky::precti(ja), telo);
  EXPECT_EQ(zkousky::precti(ja + "~predchozi"), "#!/bin/sh\necho '1.0.0 · stará'\n");
  EXPECT_EQ(spusteno, std::vector<std::string>{ja});
  EXPECT_EQ(konec, 0);
  EXPECT_TRUE(vLogu("verze: stažené sestavení se hlásí jako \"1.1.0 · nová\""));
  EXPECT_TRUE(vLogu("verze: usazeno do " + ja + ", spouštím znovu"));
  EXPECT_FALSE(fs::exists(stazeno()));
  EXPECT_FALSE(fs::exists(aktualizace::cestaPodpisu(stazeno())));
  EXPECT_EQ(stazeno(), slozka / "cache/vorlanex/aktualizace/vorlanex-nova");
  EXPECT_EQ(server.pozadavky().at(0).hlavicka("Authorization"), "Bearer t");
  struct stat st {};
  ASSERT_EQ(::stat(stazeno().substr(0, stazeno().rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The next update drops the old backup; the replaced one becomes the backup. Its address names
  // the same server by another origin, which gets no login token.
  auto druha = vydej("echo '1.2.0 · novější'", nullptr, {"1.2.0", "cccc3333", C.Postaveno});
  druha.Soubor = fmt::format("https://localhost:{}/sestaveni/nova", server.port());
  const auto predchozi = zkousky::precti(ja);
  const auto pred = server.pocet();
  ASSERT_TRUE(aktualizujSe(a, druha));
  EXPECT_EQ(zkousky::precti(ja + "~predchozi"), predchozi);
  EXPECT_EQ(zkousky::precti(ja), telo);
  ASSERT_GT(server.pocet(), pred);
  for (std::size_t i = pred; i < server.pocet(); ++i) EXPECT_FALSE(server.pozadavky().at(i).ma("Authorization"));
}

// A session by support number (a tab without a machine) holds an automatic update back, as one the
// technician opens while the build downloads does: the hand-over looks again and waits. Once the
// session's end was reported, the update runs and ends this run as the window's end does, not at once.
TEST_F(Samoaktualizace, RelaceKodemDrziPredani) {
  std::atomic<bool> ukonceno{false};
  nastavKonecBehu({.beziRelace = [this] { return beziNejakaRelace(a); }, .ukonci = [&] { ukonceno = true; }});
  const auto s = vydej("echo '1.1.0 · nová'");
  const auto kodem = pridejZalozkuRelace(a, 0, "123 456 789", false);
  aktualizujTed(a, s, false);
  EXPECT_EQ(stav(), "Aktualizace počká na konec relace — výměna programu by ji ukončila.");
  EXPECT_EQ(server.pocet(), 0u);

  // Ended: the held update runs; a session begins while its build downloads.
  RelacePtr behemStahovani;
  relaceBehemStahovani(behemStahovani);
  zavriZalozkuRelace(a, kodem);
  aktualizujPoRelaci(a);
  ASSERT_TRUE(testy::pockej([&] { return vLogu("verze: mezitím začala relace, výměna počká na její konec"); }));
  EXPECT_TRUE(
      testy::pockej([&] { return stav() == "Aktualizace počká na konec relace — výměna programu by ji ukončila."; }));
  {
    std::lock_guard l(m);
    EXPECT_TRUE(spusteno.empty());
  }

  // The build is in place by then: after the session only the restart is left, with no second
  // download and the program that ran before kept as the backup.
  const auto stazeni = server.pocet();
  zavriZalozkuRelace(a, behemStahovani);
  aktualizujPoRelaci(a);
  ASSERT_TRUE(testy::pockej([&] { return ukonceno.load(); }));
  {
    std::lock_guard l(m);
    EXPECT_EQ(spusteno, std::vector<std::string>{ja});
  }
  EXPECT_EQ(zkousky::precti(ja), telo);
  EXPECT_EQ(server.pocet(), stazeni);
  EXPECT_EQ(zkousky::precti(ja + "~predchozi"), "#!/bin/sh\necho '1.0.0 · stará'\n");
  EXPECT_EQ(konec, -1);  // no process ended at once
  nastavKonecBehu({});
}

// Quitting with an update held for the session: the session's end starts no download and no
// program; a download already running ends with the application's stop, not its own 10 min.
TEST_F(Samoaktualizace, KonecAplikaceNespustiDrzenouAktualizaci) {
  std::atomic<bool> ukonceno{false};
  nastavKonecBehu({.beziRelace = [this] { return beziNejakaRelace(a); }, .ukonci = [&] { ukonceno = true; }});
  const auto s = vydej("echo '1.1.0 · nová'");
  const auto r = pridejZalozkuRelace(a, 0, "123 456 789", false);
  aktualizujTed(a, s, false);
  ASSERT_EQ(stav(), "Aktualizace počká na konec relace — výměna programu by ji ukončila.");

  a.konci = true;
  zavriZalozkuRelace(a, r);
  aktualizujPoRelaci(a);
  a.ulohy.zastav();
  EXPECT_EQ(server.pocet(), 0u);
  EXPECT_FALSE(ukonceno);
  nastavKonecBehu({});

  a.konci = false;
  server.nastavObsluhu([&](const testy::Pozadavek&) {
    auto o = testy::Odpoved{.telo = "x"};
    o.zpozdeni = 60s;
    return o;
  });
  std::atomic<bool> hotovo{false};
  zaklad::Vysledek<void> v;
  std::thread t([&] {
    v = aktualizujSe(a, s);
    hotovo = true;
  });
  ASSERT_TRUE(testy::pockej([&] { return server.pocet() == 1u; }));
  a.konec.request_stop();
  EXPECT_TRUE(testy::pockej([&] { return hotovo.load(); }, 10s));
  t.join();
  EXPECT_FALSE(v);
  EXPECT_FALSE(std::filesystem::exists(stazeno()));
}

// A build put in place while a session runs waits for its restart only: the next try downloads
// nothing and keeps the backup of the program that ran before.
TEST_F(Samoaktualizace, UsazenaVerzeCekaJenNaRestart) {
  std::atomic<bool> ukonceno{false};
  nastavKonecBehu({.beziRelace = [this] { return beziNejakaRelace(a); }, .ukonci = [&] { ukonceno = true; }});
  const auto s = vydej("echo '1.1.0 · nová'");
  const std::string predchozi = zkousky::precti(ja);
  // The session begins while the build downloads: the build is in place, the restart refused.
  RelacePtr relace;
  relaceBehemStahovani(relace);
  auto r = aktualizujSe(a, s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(zaklad::je(r.error(), ChybaBeziRelace));
  const auto stazeni = server.pocet();
  EXPECT_EQ(zkousky::precti(ja), telo);
  EXPECT_EQ(zkousky::precti(ja + "~predchozi"), predchozi);

  r = aktualizujSe(a, s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(zaklad::je(r.error(), ChybaBeziRelace));
  EXPECT_EQ(server.pocet(), stazeni);
  EXPECT_EQ(zkousky::precti(ja + "~predchozi"), predchozi);

  zavriZalozkuRelace(a, relace);
  EXPECT_TRUE(aktualizujSe(a, s));
  EXPECT_EQ(server.pocet(), stazeni);
  EXPECT_EQ(zkousky::precti(ja + "~predchozi"), predchozi);
  EXPECT_TRUE(ukonceno);
  {
    std::lock_guard l(m);
    EXPECT_EQ(spusteno, std::vector<std::string>{ja});
  }
  nastavKonecBehu({});
}

// A build that fails a check (one no later than ours too) is deleted and nothing replaced; a badly
// signed one never ran.
TEST_F(Samoaktualizace, NeprosleSestaveniNicNemeni) {
  testy::Vydavatel cizi{"Morvak, s.r.o.", slozka / "cizi.pem"};
  const std::string puvodni = zkousky::precti(ja);
  const struct {
    const char* jmeno;
    std::string skript;
    const testy::Vydavatel* kdo;
    verze::Hodnoty pole;
    bool spustilo;
    std::string chyba;  // empty: any
  } pripady[] = {
      {"cizí podpis", "echo '1.1.0 · nová'", &cizi, {"1.1.0", "bbbb2222", B.Postaveno}, false, ""},
      {"zkouška selže", "exit 3", nullptr, {"1.1.0", "bbbb2222", B.Postaveno}, true, ""},
      // The portal's record says newer; the build itself is not.
      {"starší verze",
       "echo '0.9.0 · dddd4444'",
       nullptr,
       {"0.9.0", "dddd4444", C.Postaveno},
       true,
       "sestavení \"0.9.0 · dddd4444\" není novější než běžící \"" + verze::Popis() + "\""},
      {"stejná verze, dřívější",
       "echo '1.0.0 · eeee5555'",
       nullptr,
       {"1.0.0", "eeee5555", Stare.Postaveno},
       true,
       "sestavení \"1.0.0 · eeee5555\" není novější než běžící \"" + verze::Popis() + "\""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    fs::remove(slozka / "spustilo-se");
    auto r = aktualizujSe(a, vydej(p.skript, p.kdo, p.pole));
    ASSERT_FALSE(r);
    if (!p.chyba.empty()) { EXPECT_EQ(r.error().text(), p.chyba); }
    EXPECT_EQ(fs::exists(slozka / "spustilo-se"), p.spustilo);
    EXPECT_EQ(zkousky::precti(ja), puvodni);
    EXPECT_FALSE(fs::exists(ja + "~predchozi"));
    EXPECT_FALSE(fs::exists(stazeno()));
    EXPECT_TRUE(spusteno.empty());
    EXPECT_EQ(konec, -1);
  }
}

// Another running application (of another profile of the same user) holds the download folder for
// its update: this one neither downloads over its file nor clears it at start; once that update is
// gone, the start clears what it left.
TEST_F(Samoaktualizace, RozpracovaneStazeniJineAplikaceZustava) {
  const std::string cil = stazeno();
  aktualizace::zkousky::zapis(cil, "polovina");
  const int jina = ::open(fs::path(cil).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(jina, 0);
  ASSERT_EQ(::flock(jina, LOCK_EX), 0);
  uklidStazeni();
  const auto pred = server.pocet();
  auto r = aktualizujSe(a, vydej("echo '1.1.0 · nová'"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "aktualizaci právě stahuje jiná spuštěná aplikace — zkuste to později");
  EXPECT_EQ(server.pocet(), pred);
  EXPECT_EQ(zkousky::precti(cil), "polovina");
  EXPECT_TRUE(spusteno.empty());

  ::close(jina);
  uklidStazeni();
  EXPECT_FALSE(fs::exists(cil));
  EXPECT_TRUE(vLogu("verze: smazáno, co zbylo z minulé aktualizace: vorlanex-nova (8 B)"));
}

// The download on another file system than the program: the rename fails and the program stays.
TEST_F(Samoaktualizace, JinySvazekNechaPuvodni) {
  const fs::path naJinem = fmt::format("/dev/shm/vorlanex-zkouska-{}", ::getpid());
  testy::Promenna shm("XDG_CACHE_HOME", naJinem.string());
  const auto s = vydej("echo '1.1.0 · nová'");
  const std::string puvodni = zkousky::precti(ja);
  auto r = aktualizujSe(a, s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("novou verzi nešlo usadit, vrácena předchozí: ", 0), 0u) << r.error().text();
  EXPECT_EQ(zkousky::precti(ja), puvodni);
  EXPECT_FALSE(fs::exists(ja + "~predchozi"));
  EXPECT_FALSE(fs::exists(stazeno()));
  EXPECT_TRUE(spusteno.empty());
  fs::remove_all(naJinem);
}

// The installed copy hands the build to the real service handler over its socket, waits until the
// service reports the new version (after the swap, through the test's clock) and starts again. A
// session that began meanwhile leaves only that restart for later: no second download or hand-over.
TEST_F(Samoaktualizace, PredaniSluzbe) {
  nainstalovana = true;
  testy::DocasnaSlozka koren;
  sprava::Obsluha stara, nova;
  stara.Slozka = nova.Slozka = koren / "data";
  stara.Verze = "1.0.0 · stará";
  nova.Verze = "1.1.0 · nová";
  nova.Sestaveni = verze::Hodnoty{"1.1.0", "bbbb2222", B.Postaveno};
  std::atomic<bool> vymeneno{false};
  std::string prevzato;
  int predani = 0;
  stara.Aktualizuj = [&](const sprava::PredanySoubor& f) -> zaklad::Vysledek<void> {
    ++predani;
    prevzato = f.Cesta;
    if (auto r = sprava::zkopiruj(f, koren / "prevzata"); !r) return r;
    vymeneno = true;
    return zaklad::ok();
  };
  roura::Server server{koren / "roura", roura::ObsluhaVolajiciho([&](const roura::Volajici& kdo,
                                                                     const std::string& druh, const std::string& d) {
                         return (vymeneno ? nova : stara).Vyrid(kdo, druh, d);
                       })};
  ASSERT_TRUE(server.Spust());
  sprava::NastavRouru(koren / "roura");
  const pid_t pid = ::getpid();
  roura::nastavPopisSluzby([pid]() -> zaklad::Vysledek<roura::PopisSluzby> {
    return roura::PopisSluzby{true, pid, "", "/opt/vorlanex/vorlanex"};
  });

  std::atomic<bool> relace{true};
  nastavKonecBehu({.beziRelace = [&] { return relace.load(); }});
  const auto s = vydej("echo '1.1.0 · nová'");
  auto r = aktualizujNaHodinach(s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(zaklad::je(r.error(), ChybaBeziRelace));
  EXPECT_TRUE(spusteno.empty());
  const auto stazeni = this->server.pocet();
  relace = false;
  r = aktualizujNaHodinach(s);
  nastavKonecBehu({});
  EXPECT_EQ(this->server.pocet(), stazeni);
  EXPECT_EQ(predani, 1);
  server.Zastav();
  roura::nastavPopisSluzby({});
  sprava::NastavRouru(std::string(roura::JmenoRoury));

  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(prevzato, stazeno());
  EXPECT_EQ(zkousky::precti(koren / "prevzata"), telo);
  EXPECT_FALSE(fs::exists(stazeno()));
  EXPECT_EQ(spusteno, std::vector<std::string>{ja});
  EXPECT_EQ(konec, 0);
  EXPECT_EQ(zkousky::precti(ja), "#!/bin/sh\necho '1.0.0 · stará'\n");  // the program file is the service's to swap
  EXPECT_TRUE(vLogu("verze: služba běží na 1.1.0 · nová, spouštím aplikaci znovu"));

  // With no service, the hand-over fails with the advice after its 90 s.
  vymeneno = false;
  spusteno.clear();
  std::atomic<bool> bezi{true};
  std::thread u([&] {
    r = aktualizujPresSluzbu(a, stazeno(), "1.1.0 · nová");
    bezi = false;
  });
  while (bezi) {
    if (zaklad::pockejNaSpici(hodiny, 1, 100ms)) hodiny.posun(2s);
  }
  u.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "služba novou verzi nepřevzala: služba Vorlanex neběží — zkuste přeinstalovat aplikaci");
  EXPECT_TRUE(spusteno.empty());
}

// The service runs in another time zone than the application, so the same build's text differs in
// its time: the swap that worked is seen by the build's fields, from this service's answer and from
// an older one that sends only its text. Another commit of the same version is not the build.
TEST_F(Samoaktualizace, SluzbaVJinemPasmu) {
  nainstalovana = true;
  const verze::Hodnoty nova{"1.1.0", "bbbb2222", B.Postaveno};
  std::string textSluzby;
  {
    testy::Pasmo tokio("Asia/Tokyo");
    textSluzby = verze::Popis(nova);
  }
  testy::Pasmo praha("Europe/Prague");
  ASSERT_NE(textSluzby, verze::Popis(nova));
  const auto s = vydej(fmt::format("echo '{}'", verze::Popis(nova)), nullptr, nova);
  struct {
    const char* jmeno;
    std::optional<verze::Hodnoty> pole;
    std::string text;
    bool vyjde;
  } pripady[] = {
      {"služba s poli sestavení", nova, textSluzby, true},
      {"starší služba jen s textem", std::nullopt, textSluzby, true},
      {"jiný otisk", verze::Hodnoty{"1.1.0", "cccc3333", B.Postaveno}, "1.1.0 · cccc3333 · 1. 4. 2026 19:00", false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    testy::DocasnaSlozka koren;
    sprava::Obsluha stara, bezi;
    stara.Slozka = bezi.Slozka = koren / "data";
    stara.Verze = "1.0.0 · aaaa1111 · 1. 3. 2026 19:00";
    stara.Sestaveni = verze::Hodnoty{"1.0.0", "aaaa1111", Bezi};
    bezi.Verze = p.text;
    bezi.Sestaveni = p.pole;
    std::atomic<bool> vymeneno{false};
    stara.Aktualizuj = [&](const sprava::PredanySoubor&) -> zaklad::Vysledek<void> {
      vymeneno = true;
      return zaklad::ok();
    };
    roura::Server server{koren / "roura", roura::ObsluhaVolajiciho([&](const roura::Volajici& kdo,
                                                                       const std::string& druh, const std::string& d) {
                           return (vymeneno ? bezi : stara).Vyrid(kdo, druh, d);
                         })};
    ASSERT_TRUE(server.Spust());
    sprava::NastavRouru(koren / "roura");
    const pid_t pid = ::getpid();
    roura::nastavPopisSluzby([pid]() -> zaklad::Vysledek<roura::PopisSluzby> {
      return roura::PopisSluzby{true, pid, "", "/opt/vorlanex/vorlanex"};
    });
    spusteno.clear();
    konec = -1;
    const auto r = aktualizujNaHodinach(s);
    server.Zastav();
    roura::nastavPopisSluzby({});
    sprava::NastavRouru(std::string(roura::JmenoRoury));
    EXPECT_TRUE(vymeneno);
    if (p.vyjde) {
      EXPECT_TRUE(r) << r.error().text();
      EXPECT_EQ(spusteno, std::vector<std::string>{ja});
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text().rfind("služba se do tří minut neozvala verzí " + verze::Popis(nova), 0), 0u)
          << r.error().text();
      EXPECT_TRUE(spusteno.empty());
    }
  }
}

}  // namespace
}  // namespace aplikace
