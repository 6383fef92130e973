// The picture path: mailbox, frame callback, sender drop rules and counters, watchdog and the
// tasks around them.
#include "prikazy/vysilac/vysilac_snimky.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using zkousky::KanalNaUrovni;
using zkousky::Zapisy;

zaklad::Bajty snimek(std::size_t n, std::uint8_t znak = 7) { return zaklad::Bajty(n, znak); }

class Snimky : public ::testing::Test {
 protected:
  void SetUp() override {
    zkousky::novyStav();
    zapomenPraniPrenosu();
  }
};

TEST_F(Snimky, DvaSnimkyBehemPraceCerpadlaVytlaciPrvniAPosleSeJenDruhy) {
  zkousky::Linka linka;
  ASSERT_TRUE(linka.spoj());
  auto casy = std::make_shared<CasySnimku>();
  auto fronta = std::make_shared<frontaSnimku>();
  int zadosti = 0;
  auto zpetne = zpetneVolaniSnimku(casy, fronta, zaklad::skutecneHodiny(), [&] {
    ++zadosti;
    return true;
  });
  zpetne(snimek(2000, 1), true);
  EXPECT_EQ(zadosti, 0);
  zpetne(snimek(3000, 2), false);  // the pump has not taken the first one yet
  EXPECT_EQ(fronta->Zahozeno(), 1);
  EXPECT_EQ(zadosti, 1);

  OdesilatelSnimku odesilatel(kanalZDatovehoKanalu(linka.obraz));
  odesilatel.CasyStartu = nullptr;
  zaklad::Signal konec;
  std::jthread cerpadlo([&] { pumpuj(*fronta, odesilatel, konec); });
  linka.pockejNa("obraz", 1);
  // A marker after it on the same ordered channel: whatever the pump sent besides the second
  // frame came before the marker.
  fronta->Vloz(snimek(10, 9), false);
  auto prislo = linka.pockejNa("obraz", 2);
  konec.zavri();
  cerpadlo.join();

  ASSERT_EQ(prislo.size(), 2u);
  auto s = prenos::Rozbal(prislo[0]);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Hlavicka.Poradi, 0u);
  EXPECT_FALSE(s->Hlavicka.Klicovy);
  EXPECT_EQ(s->Data.size(), 3000u);
  EXPECT_EQ(s->Data[0], 2);
  auto znacka = prenos::Rozbal(prislo[1]);
  ASSERT_TRUE(znacka);
  EXPECT_EQ(znacka->Hlavicka.Poradi, 1u);
  EXPECT_EQ(zaklad::Bajty(znacka->Data.begin(), znacka->Data.end()), snimek(10, 9));
  EXPECT_FALSE(fronta->Ceka());
  EXPECT_EQ(odesilatel.Pocitadla().Bajtu, 3017 + 27);
}

TEST_F(Snimky, ZavrenaSchrankaSnimkyOdmita) {
  frontaSnimku f;
  f.Vloz(snimek(10), false);
  f.Zavri();
  EXPECT_FALSE(f.Ceka());
  EXPECT_FALSE(f.Vloz(snimek(10), false));
  EXPECT_FALSE(f.Ceka());
  EXPECT_FALSE(f.Vyber());
  EXPECT_EQ(f.Zahozeno(), 0);
}

TEST_F(Snimky, ZahazovaniPodleZaplneniKanalu) {
  struct Pripad {
    std::uint64_t fronta;
    bool klicovy;
    bool odeslan;
  };
  for (const Pripad& p :
       {Pripad{StropFronty, false, true}, Pripad{StropFronty + 1, false, false}, Pripad{StropFronty + 1, true, true},
        Pripad{StropFrontyKlicovy, true, true}, Pripad{StropFrontyKlicovy + 1, true, false}}) {
    SCOPED_TRACE(testing::Message() << p.fronta << (p.klicovy ? " klíčový" : ""));
    auto kanal = std::make_shared<KanalNaUrovni>();
    kanal->fronta = p.fronta;
    Zapisy z;
    OdesilatelSnimku o(kanal, zaklad::skutecneHodiny(), z.log);
    int zadosti = 0;
    o.PozadejKlicovy = [&] { return ++zadosti, true; };
    o.Posli(snimek(100), p.klicovy);
    const PocitadlaSnimku c = o.Pocitadla();
    EXPECT_EQ(kanal->poslano().size(), p.odeslan ? 1u : 0u);
    EXPECT_EQ(c.Odeslano, p.odeslan ? 1 : 0);
    EXPECT_EQ(c.Zahozeno, p.odeslan ? 0 : 1);
    EXPECT_EQ(c.ZahozenoKlicovych, !p.odeslan && p.klicovy ? 1 : 0);
    EXPECT_EQ(c.Klicovych, p.odeslan && p.klicovy ? 1 : 0);
    EXPECT_EQ(c.Poradi, p.odeslan ? 1u : 0u);  // a dropped frame takes no number
    EXPECT_EQ(zadosti, p.odeslan ? 0 : 1);
    EXPECT_EQ(o.Hlidac().Mrtve(zaklad::skutecneHodiny().ted() + 11s).second, !p.odeslan);
  }
}

// A drop for a full buffer leaves no gap in the numbers the receiver sees, so the sender asks for
// a key frame itself: once per run of drops, again when the key frame is dropped too, and again
// after a key frame got through.
TEST_F(Snimky, ZahozeniPlnouFrontouZadaKlicovySnimek) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  Zapisy z;
  OdesilatelSnimku o(kanal, zaklad::skutecneHodiny(), z.log);
  int zadosti = 0;
  o.PozadejKlicovy = [&] { return ++zadosti, true; };

  kanal->fronta = StropFronty + 1;
  o.Posli(snimek(100), false);
  o.Posli(snimek(100), false);
  EXPECT_EQ(zadosti, 1);
  kanal->fronta = StropFrontyKlicovy + 1;
  o.Posli(snimek(100), true);
  EXPECT_EQ(zadosti, 2);
  kanal->fronta = 0;
  o.Posli(snimek(100), false);  // an ordinary frame still leaves the picture broken
  kanal->fronta = StropFronty + 1;
  o.Posli(snimek(100), false);
  EXPECT_EQ(zadosti, 2);
  kanal->fronta = 0;
  o.Posli(snimek(100), true);
  kanal->fronta = StropFronty + 1;
  o.Posli(snimek(100), false);
  EXPECT_EQ(zadosti, 3);
}

TEST_F(Snimky, CislaSnimkuHlavickaAPocitadla) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  zaklad::FalesneHodiny h;
  Zapisy z;
  OdesilatelSnimku o(kanal, h, z.log);
  o.CasyStartu = [] { return snimac::CasyStartuSnimani{10ms, 25ms, 40ms, true}; };
  o.Posli(snimek(100, 1), true);
  kanal->selhavej(zaklad::Chyba("bez místa"));
  o.Posli(snimek(50, 2), false);  // fails, but keeps its number
  kanal->selhavej(std::nullopt);
  kanal->fronta = StropFronty + 1;
  o.Posli(snimek(50, 3), false);  // dropped, takes no number
  kanal->fronta = 0;
  o.Posli(snimek(30, 4), false);

  const auto poslano = kanal->poslano();
  ASSERT_EQ(poslano.size(), 2u);
  auto a = prenos::Rozbal(poslano[0]);
  auto b = prenos::Rozbal(poslano[1]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Hlavicka, (prenos::Hlavicka{0, static_cast<std::uint64_t>(h.unixNs()), true, 100}));
  EXPECT_EQ(b->Hlavicka.Poradi, 2u);
  EXPECT_FALSE(b->Hlavicka.Klicovy);
  const PocitadlaSnimku c = o.Pocitadla();
  EXPECT_EQ(c.Odeslano, 2);
  EXPECT_EQ(c.Bajtu, 117 + 47);
  EXPECT_EQ(c.Klicovych, 1);
  EXPECT_EQ(c.KlicovychBajtu, 117);
  EXPECT_EQ(c.Zahozeno, 1);
  EXPECT_EQ(c.Poradi, 3u);
  EXPECT_EQ(z.radky(), (std::vector<std::string>{
                           "snímání: první obraz za 40ms — duplikace 10ms, kodér 15ms, první snímek 15ms",
                           "obraz: odesláno 1 snímků",
                           "obraz: odesláno 2 snímků",
                       }));
}

TEST_F(Snimky, RadkyOOdeslanychSnimcich) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  Zapisy z;
  OdesilatelSnimku o(kanal, zaklad::skutecneHodiny(), z.log);
  o.CasyStartu = [] { return snimac::CasyStartuSnimani{}; };  // start times not complete: no line
  for (int i = 0; i < 2000; ++i) o.Posli(snimek(1), false);
  std::vector<std::string> cisla;
  for (auto& r : z.radky()) cisla.push_back(r.substr(std::string("obraz: odesláno ").size()));
  EXPECT_EQ(cisla, (std::vector<std::string>{"1 snímků", "2 snímků", "3 snímků", "10 snímků", "100 snímků",
                                             "1000 snímků", "2000 snímků"}));
}

TEST_F(Snimky, HlidacOdesilani) {
  hlidacOdesilani h;
  const zaklad::Okamzik t0 = zaklad::skutecneHodiny().ted();
  EXPECT_FALSE(h.Mrtve(t0 + 1h).second);
  h.Neuspech(t0, "odesílací fronta se neuvolnila");
  h.Neuspech(t0 + 5s, "kanál nepřijal snímek: x");  // the first failure stays recorded
  EXPECT_FALSE(h.Mrtve(t0 + 9s).second);
  h.Uspech();  // after 9 s one frame went through
  EXPECT_FALSE(h.Mrtve(t0 + 20s).second);
  h.Neuspech(t0 + 20s, "kanál nepřijal snímek: x");
  EXPECT_FALSE(h.Mrtve(t0 + 29s).second);
  EXPECT_EQ(h.Mrtve(t0 + 30s), (std::pair<std::string, bool>{"kanál nepřijal snímek: x", true}));
}

// Sending dead for 10 s ends the session, unless a restore takes it while the connection is up:
// then the watchdog waits 10 s anew from the restore's end, and when nothing went out by then the
// session ends as a lost connection; a frame that went out in between makes the next stall one of
// its own.
TEST_F(Snimky, KonecRelaceKdyzSeObrazNeodesila) {
  struct Pripad {
    const char* jmeno;
    std::optional<bool> obnova;  // none: no restore given
    int prosel;                  // the second a frame goes through (-1: none)
    std::vector<std::string> radky;
    std::vector<zaklad::Trvani> obnovy;
    std::optional<std::pair<zaklad::Trvani, bool>> konec;  // when, and as a lost connection
    zaklad::Trvani trvaniObnovy = 0s;                      // how long the restore asked for runs
  };
  const std::string konci =
      "✗ obraz se 10s neodesílá (odesílací fronta se neuvolnila) — ukončuji relaci, ať se technik připojí znovu";
  const std::string obnovuje =
      "✗ obraz se 10s neodesílá (odesílací fronta se neuvolnila), spojení přitom trvá — obnovuji spojení";
  const std::string marna =
      "✗ obraz se 10s neodesílá ani po obnově spojení (odesílací fronta se neuvolnila) — "
      "ukončuji relaci, ať se technik připojí znovu";
  for (const Pripad& p : std::vector<Pripad>{
           {"bez obnovy", std::nullopt, -1, {konci}, {}, std::pair{10s, false}},
           {"spojení neběží", false, -1, {konci}, {10s}, std::pair{10s, false}},
           {"obnova nepomohla", true, -1, {obnovuje, marna}, {10s}, std::pair{20s, true}},
           {"obnova pomohla na chvíli", true, 15, {obnovuje, obnovuje, marna}, {10s, 26s}, std::pair{36s, true}},
           {"obnova trvá 15 s", true, -1, {obnovuje, marna}, {10s}, std::pair{34s, true}, 15s}}) {
    auto kanal = std::make_shared<KanalNaUrovni>();
    zaklad::FalesneHodiny h;
    Zapisy z;
    OdesilatelSnimku o(kanal, h, z.log);
    o.PozadejKlicovy = nullptr;
    zaklad::Signal konec;
    std::atomic<int> ukonceno = 0;
    std::optional<std::pair<zaklad::Trvani, bool>> skoncilo;
    std::vector<zaklad::Trvani> obnovy;
    const zaklad::Okamzik t0 = h.ted();
    ObnovaObrazu obnov;
    if (p.obnova) {
      obnov = [&, ano = *p.obnova](const std::string& duvod) {
        EXPECT_EQ(duvod, "obraz se 10s neodesílá");
        obnovy.push_back(h.ted() - t0);
        return ano;
      };
    }
    const ObnovaBezi bezi = [&] { return !obnovy.empty() && h.ted() - t0 < obnovy.back() + p.trvaniObnovy; };
    std::jthread hlidac([&] {
      hlidejKonecSnimani(
          o, konec,
          [&](bool ztraceno) {
            skoncilo = std::pair{h.ted() - t0, ztraceno};
            ++ukonceno;
          },
          h, z.log,
          [] {
            return std::pair<std::string, bool>{"", false};
          },
          obnov, bezi);
    });
    // A frame each second, dropped for a full buffer unless this is the second it goes through.
    for (int i = 0; i < 45; ++i) {
      // Asleep again, or ended for good.
      ASSERT_TRUE(zkousky::pockej([&] { return zaklad::spicich(h) >= 1 || ukonceno > 0; }, 5s));
      if (ukonceno > 0) break;
      kanal->fronta = i == p.prosel ? 0 : StropFronty + 1;
      o.Posli(snimek(10), false);
      h.posun(1s);
      ASSERT_TRUE(zaklad::pockejNaProbuzeni(h));
    }
    konec.zavri();
    hlidac.join();
    EXPECT_EQ(ukonceno, 1) << p.jmeno;
    EXPECT_EQ(skoncilo, p.konec) << p.jmeno;
    EXPECT_EQ(obnovy, p.obnovy) << p.jmeno;
    EXPECT_EQ(z.zacinajici("✗"), p.radky) << p.jmeno;
  }
}

TEST_F(Snimky, KonecRelaceKdyzSnimaniSkoncilo) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  zaklad::FalesneHodiny h;
  Zapisy z;
  OdesilatelSnimku o(kanal, h, z.log);
  zaklad::Signal konec;
  int ukonceno = 0;
  std::jthread hlidac([&] {
    hlidejKonecSnimani(
        o, konec, [&](bool ztraceno) { ukonceno += ztraceno ? 10 : 1; }, h, z.log,
        [] {
          return std::pair<std::string, bool>{"spojení s X serverem ztraceno", true};
        });
  });
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(1s);
  hlidac.join();
  EXPECT_EQ(ukonceno, 1);
  EXPECT_EQ(z.radky(), (std::vector<std::string>{"✗ snímání se zastavilo (spojení s X serverem ztraceno) — ukončuji "
                                                 "relaci, ať se technik připojí znovu"}));
}

TEST_F(Snimky, PozastavenyObrazSeOrazitkujeAleNeposila) {
  zaklad::FalesneHodiny h;
  auto casy = std::make_shared<CasySnimku>();
  auto fronta = std::make_shared<frontaSnimku>();
  auto zpetne = zpetneVolaniSnimku(casy, fronta, h, [] { return true; });
  Zapisy z;
  prijmiPraniPrenosu(0, false, nullptr, h, z.log);
  zpetne(snimek(2000), false);
  EXPECT_EQ(casy->Posledni.load(), h.unixNs());
  EXPECT_EQ(casy->Pohyb.load(), h.unixNs());
  EXPECT_FALSE(fronta->Ceka());

  // Back on screen: ordinary frames wait up to 1 s for a key frame.
  int vynuceno = 0;
  h.posun(1s);
  prijmiPraniPrenosu(
      0, true, [&] { ++vynuceno; }, h, z.log);
  EXPECT_EQ(vynuceno, 1);
  h.posun(500ms);
  zpetne(snimek(100), false);
  EXPECT_FALSE(fronta->Ceka());
  EXPECT_EQ(casy->Posledni.load(), h.unixNs());
  EXPECT_NE(casy->Pohyb.load(), h.unixNs());  // under 1024 bytes is no motion
  zpetne(snimek(100), true);
  EXPECT_TRUE(fronta->Ceka());
  EXPECT_EQ(casy->Klicovy.load(), h.unixNs());
  fronta->Vyber();
  zpetne(snimek(100), false);  // the gate is open again
  EXPECT_TRUE(fronta->Ceka());
  EXPECT_EQ(z.radky(), (std::vector<std::string>{
                           "soubory: technik zvolil režim přenosu „vyvážený“",
                           "obraz: technik relaci nevidí — vysílání obrazu pozastaveno, soubory mají celou linku",
                           "obraz: technik se na relaci vrátil — vysílání obnoveno, vynucuji klíčový snímek",
                       }));
}

TEST_F(Snimky, BranaPoObnoveniPustiPoSekunde) {
  zaklad::FalesneHodiny h;
  Zapisy z;
  EXPECT_TRUE(propustSnimekPoObnoveni(false, h.ted()));  // nothing resumed
  prijmiPraniPrenosu(0, false, nullptr, h, z.log);
  prijmiPraniPrenosu(0, true, nullptr, h, z.log);
  const zaklad::Okamzik t = h.ted();
  EXPECT_FALSE(propustSnimekPoObnoveni(false, t + 1s));
  EXPECT_TRUE(propustSnimekPoObnoveni(false, t + 1s + 1ns));
  EXPECT_TRUE(propustSnimekPoObnoveni(false, t));  // the gate was cleared
  prijmiPraniPrenosu(0, false, nullptr, h, z.log);
  prijmiPraniPrenosu(0, true, nullptr, h, z.log);
  zapomenPraniPrenosu();
  EXPECT_TRUE(propustSnimekPoObnoveni(false, t));
  EXPECT_FALSE(kvalitaVysilace().ObrazPozastaven.load());
}

TEST_F(Snimky, RezimPrenosuSeHlasiJenPriZmene) {
  Zapisy z;
  prijmiPraniPrenosu(2, true, nullptr, zaklad::skutecneHodiny(), z.log);
  prijmiPraniPrenosu(2, true, nullptr, zaklad::skutecneHodiny(), z.log);
  prijmiPraniPrenosu(1, true, nullptr, zaklad::skutecneHodiny(), z.log);
  EXPECT_EQ(z.radky(), (std::vector<std::string>{"soubory: technik zvolil režim přenosu „plný obraz“",
                                                 "soubory: technik zvolil režim přenosu „nejvyšší rychlost“"}));
  EXPECT_EQ(linkaProSoubory().Rezim, 1);
  EXPECT_FALSE(linkaProSoubory().BezObrazu);
}

TEST_F(Snimky, SpousteniOpakovaneAPrepnutiNaMonitorKteryNejde) {
  Zapisy z;
  std::atomic<int> vybrany = 0, cteno = 0;
  std::vector<int> spusteno;  // the monitor of every start
  int zastaveno = 0;
  SpousteniSnimani s;
  s.volby = {0, 0, 60, 1920, 1080};
  s.prepinace.vybranyMonitor = [&] { return ++cteno, vybrany.load(); };
  s.prepinace.nastavMonitor = [&](int i) { vybrany = i; };
  s.spust = [&](int, int, int, int monitor, snimac::ZpetneVolaniSnimku) -> zaklad::Vysledek<void> {
    spusteno.push_back(monitor);
    if (monitor == 3) return zaklad::selhani("výstup 3 neexistuje");
    return {};
  };
  s.zastav = [&] { ++zastaveno; };
  s.vypisKoder = [](zaklad::Log& log) { log.pis("kodér: …"); };

  zaklad::Fronta<int> fronta(1);
  std::stop_source stop;
  std::jthread restarter([&] { restartujSnimani(fronta, s, stop.get_token(), zaklad::skutecneHodiny(), z.log); });
  ASSERT_TRUE(zkousky::pockej([&] { return cteno > 0; }));  // the restarter knows monitor 0
  vybrany = 3;                                              // as the monitor switch stores it before it posts
  ASSERT_TRUE(fronta.posli(3));
  ASSERT_TRUE(zkousky::pockej([&] { return z.radky().size() >= 6; }, 10s));
  stop.request_stop();
  restarter.join();

  EXPECT_EQ(z.radky(), (std::vector<std::string>{
                           "snímání: 1. pokus selhal: výstup 3 neexistuje",
                           "snímání: 2. pokus selhal: výstup 3 neexistuje",
                           "snímání: 3. pokus selhal: výstup 3 neexistuje",
                           "snímání: 4. pokus selhal: výstup 3 neexistuje",
                           "✗ přepnutí na monitor 3 selhalo: výstup 3 neexistuje",
                           "obrazovky: snímání vráceno na 0",
                       }));
  EXPECT_EQ(spusteno, (std::vector<int>{3, 3, 3, 3, 0}));
  EXPECT_EQ(vybrany, 0);
  EXPECT_EQ(zastaveno, 1);
}

TEST_F(Snimky, RestartUkladaBeziciHodnotyAHlasiPrepnuti) {
  Zapisy z;
  kvalitaVysilace().Rung = 5;
  int pokusu = 0;
  SpousteniSnimani s;
  s.volby = {0, 0, 60, 1920, 1080};
  s.prepinace.vybranyMonitor = [] { return 1; };
  std::tuple<int, int, int, int> zadano{};
  s.spust = [&](int fps, int kbitu, int sirka, int monitor, snimac::ZpetneVolaniSnimku) -> zaklad::Vysledek<void> {
    zadano = {fps, kbitu, sirka, monitor};
    if (++pokusu < 3) return zaklad::selhani("zaneprázdněno");
    return {};
  };
  s.zastav = [] {};
  s.vypisKoder = [](zaklad::Log& log) { log.pis("kodér: …"); };
  zaklad::Fronta<int> fronta(1);
  std::stop_source stop;
  std::jthread restarter([&] { restartujSnimani(fronta, s, stop.get_token(), zaklad::skutecneHodiny(), z.log); });
  ASSERT_TRUE(fronta.posli(1));
  ASSERT_TRUE(zkousky::pockej([&] { return z.radky().size() >= 5; }, 10s));
  stop.request_stop();
  restarter.join();
  const auto r = z.radky();
  EXPECT_EQ(r[2], "snímání: rozjelo se až na 3. pokus");
  EXPECT_TRUE(r[3].starts_with("obrazovky: přepnuto na 1 za ")) << r[3];
  EXPECT_EQ(r[4], "kodér: …");
  // Rung 5 on 1920 × 1080: 1.2 Mpx, 15 fps, 1200 kbit/s.
  const auto [w, h] = prenos::RozmeryProRung(1'200'000, 1920, 1080);
  EXPECT_EQ(zadano, (std::tuple<int, int, int, int>{15, 1200, w, 1}));
  EXPECT_EQ(kvalitaVysilace().Kbitu.load(), 1200);
  EXPECT_EQ(kvalitaVysilace().Sirka.load(), w);
}

TEST_F(Snimky, HlidkaZaseknutiHlasiJednouAZnovuPoNovemSnimku) {
  CasySnimku casy;
  frontaSnimku fronta;
  KanalNaUrovni kanal;
  kanal.fronta = 3 * 1024;
  Zapisy z;
  hlidkaZaseknuti h(casy, fronta, kanal, z.log, [] {
    return std::pair<std::string, zaklad::Trvani>{"převod barev", 2s};
  });
  const std::int64_t t = 1'700'000'000'000'000'000;
  const auto s = [](int n) { return std::int64_t{n} * 1'000'000'000; };
  // No frame ever: counted from the first check.
  EXPECT_FALSE(h.tik(t));
  EXPECT_FALSE(h.tik(t + s(2)));
  EXPECT_TRUE(h.tik(t + s(3)));
  EXPECT_FALSE(h.tik(t + s(4)));
  casy.Posledni = t + s(4);
  EXPECT_FALSE(h.tik(t + s(5)));
  EXPECT_FALSE(h.tik(t + s(6)));
  EXPECT_TRUE(h.tik(t + s(7)));
  const auto r = z.radky();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], "✗ obraz stojí 3s — rozbor zaseknutí");
  EXPECT_EQ(r[1], "  snímací smyčka: převod barev (2s v tomhle kroku)");
  EXPECT_EQ(r[2], "  fronta k odeslání: prázdná, zahozeno celkem 0, v kanálu 3 kB");
  EXPECT_EQ(z.zacinajici("✗ obraz stojí").size(), 2u);
}

// The drain watch asks for a restore only for a picture that stands while the connection is up:
// frames still offered, not one byte of them leaving for 10 s. One row per second of a minute
// and more; the seconds at which it asks.
TEST_F(Snimky, HlidacOdtokuZadaObnovuJenKdyzObrazStojiASpojeniTrva) {
  struct Stav {
    std::int64_t predano;
    std::int64_t nabidnuto;
    std::uint64_t vKanalu;
    bool spojeno = true;
  };
  struct Pripad {
    const char* jmeno;
    std::function<Stav(int)> vterina;
    std::vector<int> zada;
  };
  const std::vector<Pripad> pripady = {
      // Frames dropped for a full buffer, nothing leaves: at 10 s, again every 30 s.
      {"stojí",
       [](int t) {
         return Stav{100'000, t, 600'000};
       },
       {10, 40, 70}},
      // Each frame handed over stays buffered whole: what left does not grow.
      {"přibývá, neodchází",
       [](int t) {
         return Stav{100'000 + 1000 * t, t, 50'000 + 1000ull * t};
       },
       {10, 40, 70}},
      {"odchází pomalu",
       [](int t) {
         return Stav{100'000, t, 600'000ull - t};
       },
       {}},
      {"nic se nenabízí",
       [](int) {
         return Stav{100'000, 7, 600'000};
       },
       {}},
      {"prázdný kanál",
       [](int t) {
         return Stav{100'000, t, 0};
       },
       {}},
      {"spojení neběží",
       [](int t) {
         return Stav{100'000, t, 600'000, false};
       },
       {}},
      // The connection down from 5 to 8 s: the stall counts anew once it is up.
      {"spojení vypadlo",
       [](int t) {
         return Stav{100'000, t, 600'000, t < 5 || t > 8};
       },
       {18, 48}},
      // Bytes left at 15 s: the next stall asks after its own 10 s.
      {"obraz se rozešel",
       [](int t) {
         return Stav{100'000, t, t < 15 ? 600'000ull : 500'000ull};
       },
       {10, 25, 55}},
  };
  for (const Pripad& p : pripady) {
    hlidacOdtoku h;
    const zaklad::Okamzik t0{std::chrono::hours(1)};
    std::vector<int> zada;
    for (int t = 0; t <= 70; ++t) {
      const Stav s = p.vterina(t);
      if (h.Tik(t0 + std::chrono::seconds(t), s.predano, s.nabidnuto, s.vKanalu, s.spojeno)) zada.push_back(t);
    }
    EXPECT_EQ(zada, p.zada) << p.jmeno;
  }
}

// The task: with the frames dropped for a full buffer the restore is asked for with its reason,
// and the line says how long and how much; a restore after which nothing left either ends the
// session as a lost connection when the watch would ask again.
TEST_F(Snimky, ObrazKteryNeodchaziSeObnovi) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  kanal->fronta = StropFronty + 2048;
  zaklad::FalesneHodiny h;
  Zapisy z;
  OdesilatelSnimku o(kanal, h, z.log);
  o.PozadejKlicovy = nullptr;
  zaklad::Signal konec;
  std::vector<std::string> obnovy;
  std::atomic<int> ztraceno = 0, ukonceno = 0;
  std::jthread hlidac([&] {
    hlidejOdtok(
        o, [] { return true; },
        [&](const std::string& duvod) {
          obnovy.push_back(duvod);
          return true;
        },
        [&](bool z) {
          ztraceno += z;
          ++ukonceno;
        },
        konec, h, z.log);
  });
  for (int i = 0; i < 50 && ukonceno == 0; ++i) {
    ASSERT_TRUE(zkousky::pockej([&] { return zaklad::spicich(h) >= 1 || ukonceno > 0; }, 5s));
    if (ukonceno > 0) break;
    o.Posli(snimek(10), false);
    h.posun(1s);
    ASSERT_TRUE(zaklad::pockejNaProbuzeni(h));
  }
  konec.zavri();
  hlidac.join();
  EXPECT_EQ(obnovy, std::vector<std::string>{"obraz neodchází 10s"});
  EXPECT_EQ(ukonceno, 1);
  EXPECT_EQ(ztraceno, 1);
  EXPECT_EQ(z.zacinajici("✗"),
            (std::vector<std::string>{
                "✗ obraz neodchází 10s (514 kB v kanálu), spojení přitom trvá — obnovuji spojení",
                "✗ obraz neodchází 40s (514 kB v kanálu) ani po obnově spojení — ukončuji relaci, ať se technik "
                "připojí znovu"}));
}

}  // namespace
}  // namespace prikazy
