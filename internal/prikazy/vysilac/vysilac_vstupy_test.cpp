#include "prikazy/vysilac/vysilac_vstupy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "prikazy/vysilac/vysilac_ovladani_pomoc_test.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using zkousky::UpravenaPlatforma;
using zkousky::Zapisy;

// ---- held inputs ----

TEST(DrzeneVstupy, UvolniJenCoSeJesteDrzi) {
  drzeneVstupy d;
  d.Klavesa(0xE1, true);  // Shift
  d.Klavesa(0x04, true);  // A, pressed and released: not released again
  d.Klavesa(0x04, false);
  d.Tlacitko(0, true, 10, 20);  // left button held
  d.Tlacitko(2, true, 5, 5);    // middle, released
  d.Tlacitko(2, false, 6, 6);
  d.Tlacitko(0, true, 30, 40);  // pressed again: the newer press point counts
  std::vector<std::uint16_t> klavesy;
  std::vector<std::tuple<int, double, double>> tlacitka;
  auto uvolni = [&] {
    d.Uvolni([&](std::uint16_t k) { klavesy.push_back(k); },
             [&](int t, double x, double y) { tlacitka.emplace_back(t, x, y); });
  };
  uvolni();
  EXPECT_THAT(klavesy, ElementsAre(0xE1));
  EXPECT_THAT(tlacitka, ElementsAre(std::tuple{0, 30.0, 40.0}));
  uvolni();  // emptied: a second end releases nothing
  EXPECT_EQ(klavesy.size(), 1u);
  EXPECT_EQ(tlacitka.size(), 1u);
}

// ---- keyboard state, on a real X server ----

class NaXvfb : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(zkousky::displejVysilace().empty()) << "Xvfb did not start"; }
  template <class F>
  static bool pockej(F f) {
    return zkousky::pockej(f, 5s);
  }
};

TEST_F(NaXvfb, StavKlavesnice) {
  // Caps Lock goes on with a press and a release, like a real key.
  auto prepniCaps = [] {
    vstupy::Klavesa(0x39, true, 0);
    vstupy::Klavesa(0x39, false, 0);
  };
  if (vstupy::PrepinacZapnuty(0x14)) {
    prepniCaps();
    ASSERT_TRUE(pockej([] { return !vstupy::PrepinacZapnuty(0x14); }));
  }
  EXPECT_EQ(PopisStavuKlavesnice(), "klávesnice: nic se nedrží, přepínače: nic zapnutého");

  prepniCaps();
  ASSERT_TRUE(pockej([] { return vstupy::PrepinacZapnuty(0x14); }));
  EXPECT_EQ(PopisStavuKlavesnice(),
            "klávesnice: nic se nedrží, přepínače: Caps Lock — POZOR, technikovi se budou psát velká písmena");

  vstupy::Klavesa(0xE1, true, 0);  // left Shift
  vstupy::Klavesa(0xE4, true, 0);  // right Ctrl
  ASSERT_TRUE(pockej([] { return drzeneModifikatory().size() == 2; }));
  EXPECT_THAT(drzeneModifikatory(), ElementsAre("levý Shift", "pravý Ctrl"));
  EXPECT_EQ(PopisStavuKlavesnice(),
            "klávesnice: POZOR, ještě před vstupem od technika se drží levý Shift, pravý Ctrl; přepínače: Caps Lock — "
            "POZOR, technikovi se budou psát velká písmena");

  // The end of a session lets go of what the technician held.
  drzeneVstupy d;
  d.Klavesa(0xE1, true);
  d.Klavesa(0xE4, true);
  d.UvolniVstupy();
  EXPECT_TRUE(pockej([] { return drzeneModifikatory().empty(); }));
  prepniCaps();
  EXPECT_TRUE(pockej([] { return zapnutePrepinace().empty(); }));
}

// ---- the input desktop ----

// The watch over a real control channel; the desktop, the account and the idle time are what
// each case sets.
class HlidkaObrazovky : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(zkousky::displejVysilace().empty());
    ASSERT_TRUE(linka.spoj());
  }
  // What the technician got as notices ("SH") so far.
  std::vector<std::string> hlaseni() {
    std::vector<std::string> v;
    auto p = linka.protejsek("ovladani");
    for (auto& z : linka.zpravy("ovladani")) {
      if (auto t = prenos::RozbalHlasku(z)) v.push_back(*t);
    }
    return v;
  }
  // Ticks at 2 s, 4 s, …; the desktop of each tick comes from `plochy` ("" = cannot be read).
  // The ticks at which a notice went out. After each tick a marker follows on the same ordered
  // channel: once it has arrived, so has whatever the tick sent, however slow the link.
  std::vector<int> tikej(hlidkaObrazovky& h, const std::vector<std::string>& plochy) {
    std::vector<int> kdy;
    const zaklad::Okamzik start{};
    const zaklad::Bajty znacka{0xFF, 0xFF};
    auto znacek = [&] { return std::ranges::count(linka.zpravy("ovladani"), znacka); };
    for (std::size_t i = 0; i < plochy.size(); ++i) {
      plocha = plochy[i];
      const std::size_t pred = hlaseni().size();
      EXPECT_TRUE(h.tik(start + std::chrono::seconds(2 * (i + 1))));
      EXPECT_TRUE(linka.ovladani->send(znacka));
      EXPECT_TRUE(zkousky::pockej([&] { return znacek() == static_cast<std::ptrdiff_t>(i + 1); }, 15s));
      if (hlaseni().size() > pred) kdy.push_back(2 * static_cast<int>(i + 1));
    }
    return kdy;
  }

  zkousky::Linka linka;
  std::string plocha = "Default";
  zaklad::Trvani necinnost = 1s;
  UpravenaPlatforma platforma{[this](vstupy::Platforma& p) {
    p.vstupniPlocha = [this]() -> std::optional<std::string> {
      if (plocha.empty()) return std::nullopt;
      return plocha;
    };
    p.necinnost = [this]() -> std::optional<zaklad::Trvani> { return necinnost; };
  }};
};

TEST_F(HlidkaObrazovky, ZamcenaObrazovkaSeHlasiHnedAPakKazdych8s) {
  Zapisy log;
  hlidkaObrazovky h(linka.ovladani, log.log);
  const std::string z = "Winlogon";
  EXPECT_THAT(tikej(h, {z, z, z, z, z, z, z, z, z, "Default", z, z, "", "", ""}), ElementsAre(2, 10, 18, 22, 30));
  // One text for every desktop that is not the user's, an unreadable one too: what X11 shows then
  // (a locker on this display is captured, a sign-in screen elsewhere leaves the picture standing).
  EXPECT_THAT(hlaseni(), Each(std::string("Počítač u zákazníka je zamčený nebo ukazuje přihlášení — požádejte "
                                          "zákazníka, ať ho odemkne. Do té doby obraz ukazuje jen zámek obrazovky, "
                                          "nebo stojí.")));
  // Logged once per episode, with the desktop that started it.
  EXPECT_THAT(log.radky(), ElementsAre("obrazovka: vstupní plocha \"Winlogon\" — hlásím technikovi",
                                       "obrazovka: vstupní plocha \"Winlogon\" — hlásím technikovi"));
}

TEST_F(HlidkaObrazovky, NecitelnaPlochaZacinaEpizodu) {
  Zapisy log;
  hlidkaObrazovky h(linka.ovladani, log.log);
  EXPECT_THAT(tikej(h, {"Winlogon", "Default", ""}), ElementsAre(2, 6));
  EXPECT_THAT(hlaseni(), ElementsAre(std::string(HlaskaZamceneObrazovky), std::string(HlaskaZamceneObrazovky)));
  EXPECT_THAT(log.radky(), ElementsAre("obrazovka: vstupní plocha \"Winlogon\" — hlásím technikovi",
                                       "obrazovka: vstupní plocha \"\" — hlásím technikovi"));
}

// The service's transmitters run as root, which on X11 sees the console's own display, not another
// desktop: their technicians are told of a locked console as well.
TEST_F(HlidkaObrazovky, JakoRootHlasiZamcenouObrazovku) {
  ASSERT_EQ(::geteuid(), 0u) << "the service's transmitter runs as root";
  Zapisy log;
  hlidkaObrazovky h(linka.ovladani, log.log);
  EXPECT_THAT(tikej(h, {"Winlogon", "Winlogon", "Winlogon", "Winlogon", "Winlogon"}), ElementsAre(2, 10));
  EXPECT_THAT(hlaseni(), Each(std::string(HlaskaZamceneObrazovky)));
  EXPECT_THAT(log.radky(), ElementsAre("obrazovka: vstupní plocha \"Winlogon\" — hlásím technikovi"));
}

// A machine idle for more than 50 s gets a zero move, which the X server counts as input: its own
// idle time starts again.
TEST_F(HlidkaObrazovky, NecinnyStrojDostaneNulovyPohyb) {
  // What the injection thread hands to the real injection. It takes batches in order, so a marker
  // queued after a tick comes out after anything the tick queued: what came before the marker is
  // all the tick injected, with no wait deciding it.
  struct Vlozene {
    std::mutex m;
    std::vector<vstupy::Davka> davky;
    int znacek = 0;
  };
  auto vlozene = std::make_shared<Vlozene>();
  const vstupy::Davka znacka = {vstupy::Vstup{.typ = 0xFFFF}};
  UpravenaPlatforma zaznam([&](vstupy::Platforma& p) {
    p.vloz = [vlozene, znacka, puvodni = p.vloz](const vstupy::Davka& d) {
      std::lock_guard l(vlozene->m);
      if (d == znacka) {
        ++vlozene->znacek;
        return;
      }
      vlozene->davky.push_back(d);
      if (puvodni) puvodni(d);
    };
  });
  auto poTiku = [&] {
    int pred;
    {
      std::lock_guard l(vlozene->m);
      pred = vlozene->znacek;
    }
    EXPECT_TRUE(vstupy::Zarad(znacka));
    EXPECT_TRUE(zkousky::pockej(
        [&] {
          std::lock_guard l(vlozene->m);
          return vlozene->znacek > pred;
        },
        10s));
    std::lock_guard l(vlozene->m);
    return std::exchange(vlozene->davky, {});
  };
  const vstupy::Davka nulovyPohyb = {vstupy::Vstup{.typ = vstupy::TypMys, .priznaky = vstupy::MysPohyb}};

  // The X server's own idle time, read as the session does.
  auto skutecna = [this] { return platforma.puvodni().necinnost(); };
  hlidkaObrazovky h(linka.ovladani);
  // Nothing else gives this server input: its idle time grows past a second.
  ASSERT_TRUE(zkousky::pockej(
      [&] {
        auto n = skutecna();
        return n && *n >= 1s;
      },
      10s));
  necinnost = 50s;  // not more than 50 s: nothing
  ASSERT_TRUE(h.tik(zaklad::Okamzik{} + 2s));
  EXPECT_THAT(poTiku(), IsEmpty());
  necinnost = 51s;
  const auto pred = skutecna();
  const auto poCteni = std::chrono::steady_clock::now();
  ASSERT_TRUE(pred);
  ASSERT_TRUE(h.tik(zaklad::Okamzik{} + 4s));
  EXPECT_THAT(poTiku(), ElementsAre(nulovyPohyb));
  // Without input the server's idle time grows with the time that passes: a later reading is at
  // least `pred` plus the time from `poCteni` to before it was asked for. Input after `poCteni`
  // leaves it below the time since `poCteni`, which is more than 200 ms under that bound (`pred`
  // is over a second). So the reading tells the two apart however slow the server or this test is.
  EXPECT_TRUE(zkousky::pockej(
      [&] {
        const auto ted = std::chrono::steady_clock::now();
        auto n = skutecna();
        return n && *n + 200ms < *pred + (ted - poCteni);
      },
      10s))
      << "the X server did not count the zero move as input";
}

TEST_F(HlidkaObrazovky, KonciSeZavrenymKanalem) {
  plocha = "Winlogon";
  zaklad::FalesneHodiny hodiny;
  std::atomic<bool> skoncila = false;
  Zapisy log;
  std::jthread uloha([&] {
    hlidejObrazovku(linka.ovladani, {}, hodiny, log.log);
    skoncila = true;
  });
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(2s);
  EXPECT_TRUE(zkousky::pockej([&] { return hlaseni().size() == 1; }, 5s)) << "the first tick notifies";
  linka.ovladani->close();
  ASSERT_TRUE(zkousky::pockej([&] { return linka.ovladani->readyState() == webrtc::DataChannelState::closed; }, 5s));
  // The next tick on the clock sees the closed channel and ends the watch.
  EXPECT_TRUE(zkousky::pockej(
      [&] {
        hodiny.posun(2s);
        return skoncila.load();
      },
      10s));
}

// ---- Ctrl+Alt+Del ----

TEST(HlaseniSAS, Veta) {
  struct Pripad {
    const char* text;
    const char* veta;
  } pripady[] = {
      {"zásada Windows na stroji (SoftwareSASGeneration) nedovoluje službám poslat Ctrl+Alt+Del — nejspíš ji nastavuje "
       "doména",
       "Zásada Windows na stroji (SoftwareSASGeneration) nedovoluje službám poslat Ctrl+Alt+Del — nejspíš ji nastavuje "
       "doména"},
      {"Ctrl+Alt+Del jde poslat jen u trvalého přístupu — u jednorázové pomoci to Windows nedovolí",
       "Ctrl+Alt+Del jde poslat jen u trvalého přístupu — u jednorázové pomoci to Windows nedovolí"},
      {"sas.dll se nepodařilo načíst: chybí", "Ctrl+Alt+Del neprošlo: sas.dll se nepodařilo načíst: chybí"},
      {"čeká se na Ctrl+Alt+Del", "Čeká se na Ctrl+Alt+Del"},
  };
  for (const auto& p : pripady) EXPECT_EQ(vetaSAS(p.text), p.veta);
}

TEST(HlaseniSAS, JedenTextCekaDalsiSeZahodi) {
  zaklad::Signal konec;
  std::latch pust(1);
  zaklad::Fronta<std::string> poslano(10);
  auto h = hlaseniSAS(
      [&](zaklad::Pohled z) -> zaklad::Vysledek<void> {
        pust.wait();
        poslano.zkusPoslat(prenos::RozbalHlasku(z).value_or("?"));
        return zaklad::selhani("kanál je zavřený");  // ignored
      },
      konec);
  EXPECT_TRUE(h.hook(true, "cokoli")) << "sent: the outcome itself";
  EXPECT_FALSE(h.hook(false, "")) << "no text: nothing to tell";
  EXPECT_TRUE(h.hook(false, "první"));
  // The task holds the first text in its send; one more waits, the next finds it waiting.
  ASSERT_TRUE(zkousky::pockej([&] { return h.hook(false, "druhý"); }, 2s));
  EXPECT_FALSE(h.hook(false, "třetí"));
  pust.count_down();
  EXPECT_EQ(poslano.prijmi(2s), "Ctrl+Alt+Del neprošlo: první");
  EXPECT_EQ(poslano.prijmi(2s), "Ctrl+Alt+Del neprošlo: druhý");
  // After the session's end nothing more is sent and the task ends.
  konec.zavri();
  h.hook(false, "po konci");
  h.uloha.join();
  EXPECT_FALSE(poslano.zkusPrijmout());
}

// ---- input log ----

class ZapisVstupu : public ::testing::Test {
 protected:
  void SetUp() override { nastavZapisVstupu(true); }
  void TearDown() override { nastavZapisVstupu(false); }
};

prenos::Udalost klavesa(std::uint16_t hid, bool stisk, std::uint32_t mods = 0) {
  return {.Druh = prenos::UdalostKlavesa, .Kod = hid, .Stisk = stisk, .Modifikatory = mods};
}
prenos::Udalost znak(std::uint32_t z) { return {.Druh = prenos::UdalostZnak, .Modifikatory = z}; }

TEST_F(ZapisVstupu, RadkyPodleDruhu) {
  struct Pripad {
    prenos::Udalost u;
    const char* radek;
  } pripady[] = {
      {{.Druh = prenos::UdalostTlacitko, .Kod = 1, .Stisk = true}, "vstup← tlačítko 1 dolů na 641,359"},
      {{.Druh = prenos::UdalostTlacitko, .Kod = 0, .Stisk = false}, "vstup← tlačítko 0 nahoru na 641,359"},
      {{.Druh = prenos::UdalostKolecko, .Svisle = -2, .Vodorovne = 1}, "vstup← kolečko svisle=-2 vodorovně=1"},
      // Keys that type nothing keep their usage.
      {klavesa(0x28, true), "vstup← klávesa hid=0x28 dolů mods=0x0"},
      {klavesa(0xE1, true, 1), "vstup← klávesa hid=0xE1 dolů mods=0x1"},
      {klavesa(0x52, false), "vstup← klávesa hid=0x52 nahoru mods=0x0"},
      {klavesa(0x3E, true), "vstup← klávesa hid=0x3E dolů mods=0x0"},
      {klavesa(0x4C, true, 6), "vstup← klávesa hid=0x4C dolů mods=0x6"},
      // What they typed never reaches the log.
      {klavesa(0x04, true, 1), "vstup← klávesa hid=skrytá dolů mods=0x1"},
      {klavesa(0x27, false), "vstup← klávesa hid=skrytá nahoru mods=0x0"},
      {klavesa(0x2C, true), "vstup← klávesa hid=skrytá dolů mods=0x0"},
      {klavesa(0x59, true), "vstup← klávesa hid=skrytá dolů mods=0x0"},
      {znak(U'ř'), "vstup← znak skrytý"},
      {znak(0x1F600), "vstup← znak skrytý"},
      {znak(0xD800), "vstup← znak: nečitelný (0xd800)"},
      {znak(0), "vstup← znak: nečitelný (0x0)"},
      {znak(0x110000), "vstup← znak: nečitelný (0x110000)"},
      {{.Druh = 9}, "vstup← neznámý druh 9"},
  };
  for (const auto& p : pripady) EXPECT_EQ(radekVstupu(p.u, 640.6, 359.4), p.radek);

  nastavZapisVstupu(false);
  for (const auto& p : pripady) EXPECT_EQ(radekVstupu(p.u, 1, 1), "");
}

TEST_F(ZapisVstupu, KazdyPetistyPohyb) {
  const prenos::Udalost pohyb{.Druh = prenos::UdalostPohyb};
  // The counter is the process's: find the next logged move first.
  int n = 0;
  while (radekVstupu(pohyb, 0, 0).empty()) ASSERT_LT(++n, 500);
  for (int i = 1; i < 500; ++i) ASSERT_EQ(radekVstupu(pohyb, 0, 0), "") << i;
  const std::string radek = radekVstupu(pohyb, 12.4, 7.6);
  EXPECT_THAT(radek, StartsWith("vstup← pohyb: "));
  EXPECT_THAT(radek, HasSubstr("00 událostí (poslední 12,8)"));
  const long pocet = std::stol(radek.substr(std::string("vstup← pohyb: ").size()));
  EXPECT_EQ(pocet % 500, 0);
}

TEST(ZapisVstupuStav, Popis) {
  nastavZapisVstupu(false);
  EXPECT_EQ(popisZapisuVstupu(),
            "zápis přijatých vstupů: vypnutý — zapíná se proměnnou prostředí VORLANEX_LOG_VSTUPY=1");
  nastavZapisVstupu(true);
  EXPECT_EQ(popisZapisuVstupu(), "zápis přijatých vstupů: zapnutý (VORLANEX_LOG_VSTUPY=1)");
  nastavZapisVstupu(false);
}

}  // namespace
}  // namespace prikazy
