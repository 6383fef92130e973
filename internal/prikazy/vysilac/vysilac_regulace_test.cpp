// Quality regulation: its helpers, the start settings and the state for the technician, and the
// measurement windows on a fake clock over a real link.
#include "prikazy/vysilac/vysilac_regulace.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "prikazy/vysilac/vysilac_snimky.hpp"
#include "snimac/snimac.hpp"
#include "testy/sbernice.hpp"
#include "testy/xvfb.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using zkousky::Zapisy;

class Regulace : public ::testing::Test {
 protected:
  void SetUp() override {
    zkousky::novyStav();
    vynuluj(zakladyOdezvy());
    zapomenPraniPrenosu();
  }
  void TearDown() override {
    zkousky::novyStav();
    vynuluj(zakladyOdezvy());
  }
};

TEST_F(Regulace, P90VzorkuFronty) {
  sberacFronty s;
  EXPECT_EQ(s.p90(), 0u);
  s.vzorek(5);
  EXPECT_EQ(s.p90(), 5u);
  for (std::uint64_t i = 10; i >= 1; --i) s.vzorek(i * 100);
  EXPECT_EQ(s.p90(), 1000u);  // index 9 of 10: the largest
  for (std::uint64_t i = 1; i <= 20; ++i) s.vzorek(i);
  EXPECT_EQ(s.p90(), 19u);  // index 18 of 20
  EXPECT_EQ(s.p90(), 0u);   // each window starts empty
}

TEST_F(Regulace, ZakladOdezvy) {
  zaklad::FalesneHodiny h;
  odezvoveZaklady& z = zakladyOdezvy();
  EXPECT_EQ(z.median(), 0ns);
  prijmiTelemetrii(40ms, 0, 30, h);
  prijmiTelemetrii(60ms, 0, 30, h);
  EXPECT_EQ(z.median(), 60ms);  // of two, the larger
  prijmiTelemetrii(0ms, 7, 30, h);
  EXPECT_EQ(kvalitaVysilace().PosledniOdezva(), 0ms);  // stored as the last one ...
  EXPECT_EQ(kvalitaVysilace().Ztrata.load(), 8);
  EXPECT_EQ(z.median(), 60ms);  // ... but not in the baseline
  h.posun(31s);
  prijmiTelemetrii(20ms, 0, 30, h);
  EXPECT_EQ(z.median(), 20ms);  // the old ones are gone

  Zapisy log;
  prijmiPraniPrenosu(0, false, nullptr, h, log.log);
  prijmiTelemetrii(500ms, 0, 30, h);
  EXPECT_EQ(z.median(), 20ms);  // a paused picture's round trips say nothing about video
  EXPECT_EQ(kvalitaVysilace().PosledniOdezva(), 500ms);
}

TEST_F(Regulace, MereneSpojeniZPriznakuNakladu) {
  struct Pripad {
    std::uint32_t priznaky;
    bool ok;
    std::pair<bool, bool> cekam;
  };
  const std::pair<bool, bool> nemereno{false, true}, mereno{true, true}, nevim{false, false};
  for (const Pripad& p : {
           Pripad{NakladPevny, true, nemereno},
           Pripad{NakladBezOmezeni, true, nemereno},
           Pripad{NakladBezOmezeni | NakladPretizeny, true, nemereno},
           Pripad{NakladPromenny, true, mereno},
           Pripad{NakladBezOmezeni | NakladRoaming, true, mereno},
           Pripad{NakladPevny | NakladPresLimit, true, mereno},
           Pripad{NakladBlizkoLimitu, true, mereno},
           Pripad{NakladPretizeny, true, mereno},  // neither unrestricted nor fixed
           Pripad{0, true, nevim},
           Pripad{NakladPromenny, false, nevim},
       }) {
    EXPECT_EQ(mereniZNakladu(p.priznaky, p.ok), p.cekam) << std::hex << p.priznaky << " " << p.ok;
  }
}

TEST_F(Regulace, MereniZNetworkManageru) {
  testy::SystemovaSbernice bus;
  ASSERT_TRUE(bus.bezi()) << "dbus-daemon nejde spustit (balíky dbus-daemon a python3-dbusmock ze scripts/balicky.txt)";
  EXPECT_EQ(nakladSpojeni(), (std::pair<std::uint32_t, bool>{0, false}));  // nobody answers
  ASSERT_TRUE(bus.napodob("networkmanager", "org.freedesktop.NetworkManager"));
  const auto nastav = [&](int hodnota) {
    const std::string v = "dbus.UInt32(" + std::to_string(hodnota) + ")";
    return bus.python(
        "o = bus.get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager')\n"
        "try:\n"
        "    o.Set('org.freedesktop.NetworkManager', 'Metered', " +
        v +
        ", dbus_interface='org.freedesktop.DBus.Properties')\n"
        "except dbus.exceptions.DBusException:\n"
        "    o.AddProperty('org.freedesktop.NetworkManager', 'Metered', " +
        v + ", dbus_interface='org.freedesktop.DBus.Mock')\n");
  };
  ASSERT_EQ(nastav(3), 0);  // a guess of yes counts
  EXPECT_EQ(MereneSpojeni(), (std::pair<bool, bool>{true, true}));
  ASSERT_EQ(nastav(2), 0);
  EXPECT_EQ(MereneSpojeni(), (std::pair<bool, bool>{false, true}));
  ASSERT_EQ(nastav(0), 0);
  EXPECT_EQ(MereneSpojeni(), (std::pair<bool, bool>{false, false}));
}

TEST_F(Regulace, ProstrediZkoumaMereniNejvysJednouZa15s) {
  zaklad::FalesneHodiny h;
  sberacProstredi p(nullptr, h);
  int zkouseno = 0;
  p.Mereni = [&] {
    ++zkouseno;
    return std::pair{true, true};
  };
  EXPECT_EQ(p.mereno(), (std::pair<bool, bool>{true, true}));
  h.posun(14s);
  p.mereno();
  EXPECT_EQ(zkouseno, 1);
  h.posun(1s);
  p.mereno();
  EXPECT_EQ(zkouseno, 2);
  EXPECT_FALSE(p.presRelay());  // no connection
}

TEST_F(Regulace, CestaSeZjistiJednou) {
  zkousky::Linka linka;
  sberacProstredi pred(linka.vysilac);
  EXPECT_FALSE(pred.presRelay());  // no pair selected yet: not relayed, asked again later
  ASSERT_TRUE(linka.spoj());
  EXPECT_FALSE(pred.presRelay());  // a direct pair on loopback
}

// A fixed capture rectangle, or none.
PrepinaceObrazu sVyrezem(std::optional<Vyrez> v) {
  PrepinaceObrazu p;
  p.vybranaKvalita = [] { return 0; };
  p.vybranyMonitor = [] { return 0; };
  p.aktualniVyrez = [v](int w, int h) { return v ? *v : Vyrez{0, 0, w, h}; };
  return p;
}

TEST_F(Regulace, NastaveniProStart) {
  const PrepinaceObrazu bezMonitoru = sVyrezem(std::nullopt);
  struct Pripad {
    int rung, sirka, kbitu, fps;
    NastaveniStartu cekam;
  };
  const int w5 = prenos::RozmeryProRung(1'200'000, 1920, 1080).first;
  for (const Pripad& p : {
           Pripad{0, 0, 0, 60, {2'400'000, 30, 12000, 0, 30}},
           Pripad{0, 0, 3000, 60, {2'400'000, 30, 3000, 0, 30}},
           Pripad{7, 0, 3000, 60, {600'000, 10, 3000, prenos::RozmeryProRung(600'000, 1920, 1080).first, 10}},
           Pripad{1, 1280, 0, 60, {2'400'000, 30, 8000, 1280, 30}},
           Pripad{5, 0, 0, 60, {1'200'000, 15, 1200, w5, 15}},
           Pripad{5, 1600, 0, 10, {1'200'000, 15, 1200, w5, 10}},  // the rung's width is smaller
           Pripad{5, 1280, 0, 15, {1'200'000, 15, 1200, 1280, 15}},
           Pripad{5, 1000, 0, 0, {1'200'000, 15, 1200, 1000, 15}},
           Pripad{9, 0, 0, 15, {600'000, 10, 400, prenos::RozmeryProRung(600'000, 1920, 1080).first, 10}},
       }) {
    SCOPED_TRACE(testing::Message() << "R" << p.rung << " -sirka " << p.sirka << " -kbitu " << p.kbitu << " -fps "
                                    << p.fps);
    kvalitaVysilace().Rung = p.rung;
    const NastaveniStartu n = nastaveniProStart(p.sirka, p.kbitu, p.fps, 1920, 1080, bezMonitoru);
    EXPECT_EQ(n.Pixelu, p.cekam.Pixelu);
    EXPECT_EQ(n.FpsRungu, p.cekam.FpsRungu);
    EXPECT_EQ(n.Kbitu, p.cekam.Kbitu);
    EXPECT_EQ(n.Sirka, p.cekam.Sirka);
    EXPECT_EQ(n.Fps, p.cekam.Fps);
  }
  // The chosen monitor's rectangle, not the primary screen, decides the scaling.
  kvalitaVysilace().Rung = 5;
  EXPECT_EQ(nastaveniProStart(0, 0, 60, 1920, 1080, sVyrezem(Vyrez{1920, 0, 1024, 768})).Sirka, 0);
}

TEST_F(Regulace, StavKvalityProTechnika) {
  zaklad::FalesneHodiny h;
  const prenos::Zebricek z = prenos::NovyZebricek(0, 7, 1, h.ted());
  const prenos::Okno o;
  const snimac::FaktaObrazu nevim;
  // Nothing known yet: no encoder size, no monitor chosen.
  prenos::StavKvality s = stavKvalityZKoderu(z, h.ted(), o, sVyrezem(Vyrez{}), nevim);
  EXPECT_EQ(s, (prenos::StavKvality{1, 0, 0, 0, 8000, 30, prenos::DuvodZadny}));

  const PrepinaceObrazu fullHd = sVyrezem(Vyrez{0, 0, 1920, 1080});
  s = stavKvalityZKoderu(z, h.ted(), o, fullHd, nevim);
  EXPECT_EQ(std::pair(s.Sirka, s.Vyska), (std::pair<std::uint16_t, std::uint16_t>{1920, 1080}));  // fits the budget

  kvalitaVysilace().Sirka = 1000;
  kvalitaVysilace().Kbitu = 2500;
  s = stavKvalityZKoderu(z, h.ted(), o, fullHd, nevim);
  EXPECT_EQ(std::pair(s.Sirka, s.Vyska), (std::pair<std::uint16_t, std::uint16_t>{1000, 560}));  // 562 down to 16s
  EXPECT_EQ(s.Kbitu, 2500);

  s = stavKvalityZKoderu(z, h.ted(), o, fullHd, {1280, 720, 24});
  EXPECT_EQ(s, (prenos::StavKvality{1, 0, 1280, 720, 2500, 24, prenos::DuvodZadny}));

  kvalitaVysilace().Kbitu = 100'000;
  s = stavKvalityZKoderu(z, h.ted(), o, fullHd, {70'000, 70'000, 300});
  EXPECT_EQ(s, (prenos::StavKvality{1, 0, 65535, 65535, 65535, 255, prenos::DuvodZadny}));

  prenos::Okno merene;
  merene.Merene = true;
  s = stavKvalityZKoderu(z, h.ted(), merene, fullHd, nevim);
  EXPECT_EQ(s.Strop, 4);
}

TEST_F(Regulace, ZpravaOKoderu) {
  snimac::FaktaRegulace r;
  r.LzeVolitRezim = true;
  r.PrijatyRezim = 4;
  r.RezimZpet = -1;
  r.VysledekZapisu = 0x80004001;
  r.Prumer = 8'000'000;
  r.MaxKvantizer = 51;
  r.MinKvantizer = 10;
  EXPECT_EQ(popisKoderu({"H.264 (softwarově)", ""}, 9, {1920, 1080, 30}, r, {60, -1}),
            "kodér: H.264 (softwarově) na nevím · R7 · 1920×1080 @ 30 fps · regulace: umí=true, prosazeno=VBR s nízkým "
            "zpožděním, hlásí=žádná, zápis=0x80004001 · průměr 8000000 bit/s · špička nevím bit/s · QP 10–51 · "
            "rozestup klíčových 60 (typ) / nevím (kodér)");
}

// One regulation over a real link whose windows the test closes on a fake clock.
class Okna : public Regulace {
 public:
  void SetUp() override {
    Regulace::SetUp();
    ASSERT_TRUE(linka.spoj());
    prepinace = sVyrezem(Vyrez{0, 0, 1920, 1080});
    prepinace.vybranaKvalita = [this] { return volba.load(); };
  }

  // A new regulation with a new sender and mailbox (their counters start at 0, as in a session).
  std::unique_ptr<regulaceZebriku> regulace() {
    odesilatel = std::make_unique<OdesilatelSnimku>(kanal, h, z.log);
    odesilatel->PozadejKlicovy = nullptr;
    odesilatel->CasyStartu = nullptr;
    fronta = std::make_unique<frontaSnimku>();
    VstupyRegulace v;
    v.odesilatel = odesilatel.get();
    v.fronta = fronta.get();
    v.obraz = kanal;
    v.spojeni = linka.vysilac;
    v.hlas = [this](const prenos::StavKvality& s) { hlaseno.push_back(s); };
    v.prepinace = prepinace;
    v.restart = &restart;
    v.zjistenyObraz = [this] { return zjisteno; };
    auto r = std::make_unique<regulaceZebriku>(v, h, z.log);
    r->Prostredi().Mereni = [this] { return std::pair<bool, bool>{mereno, mereno}; };
    return r;
  }

  // Frames of one 2 s window (about 800 kbit/s), then the window closed.
  void okno(regulaceZebriku& r, int snimku = 20) {
    for (int i = 0; i < snimku; ++i) {
      // Paced as a live picture is: the channel never holds more than a few frames.
      ASSERT_TRUE(zkousky::pockej([&] { return kanal->BufferedAmount() < 100'000; }));
      odesilatel->Posli(zaklad::Bajty(10'000, 1), i == 0);
    }
    h.posun(2s);
    r.okno(h.ted());
  }

  zkousky::Linka linka;
  zaklad::FalesneHodiny h;
  Zapisy z;
  std::shared_ptr<kanalOdesilani> kanal = kanalZDatovehoKanalu(linka.obraz);
  std::unique_ptr<OdesilatelSnimku> odesilatel;
  std::unique_ptr<frontaSnimku> fronta;
  std::unique_ptr<regulaceZebriku> samotnaRegulace;
  zaklad::Fronta<int> restart{1};
  PrepinaceObrazu prepinace;
  std::atomic<int> volba = prenos::KvalitaAuto;
  bool mereno = false;
  snimac::FaktaObrazu zjisteno;
  std::vector<prenos::StavKvality> hlaseno;
};

TEST_F(Okna, PrvniOknoSeHlasiVzdyDalsiJenPriZmene) {
  auto r = regulace();
  EXPECT_EQ(kvalitaVysilace().Rung.load(), 1);  // the start rung is published
  okno(*r);
  ASSERT_EQ(hlaseno.size(), 1u);
  EXPECT_EQ(hlaseno[0], (prenos::StavKvality{1, 0, 1920, 1080, 8000, 30, prenos::DuvodZadny}));
  okno(*r);
  EXPECT_EQ(hlaseno.size(), 1u);

  // Only the state changed (the encoder reported its size): reported, but no rung line, no restart.
  zjisteno = {1280, 720, 30};
  okno(*r);
  ASSERT_EQ(hlaseno.size(), 2u);
  EXPECT_EQ(hlaseno[1].Sirka, 1280);
  EXPECT_TRUE(z.zacinajici("kvalita:").empty());
  EXPECT_FALSE(restart.zkusPrijmout());
  EXPECT_TRUE(linkaProSoubory().ObrazTece);
}

TEST_F(Okna, CisteOknaPoDesetiSekundachPridaji) {
  auto r = regulace();
  for (int i = 0; i < 4; ++i) okno(*r);
  EXPECT_EQ(r->Zebricek().Rung(), 1);  // three clean windows, but not yet 10 s on the rung
  okno(*r);
  EXPECT_EQ(r->Zebricek().Rung(), 0);
  EXPECT_EQ(z.zacinajici("kvalita:"),
            (std::vector<std::string>{"kvalita: R0 → 12000 kbit/s, 30 fps, rozpočet 2.4 Mpx (linka má rezervu, "
                                      "přidávám; kapacita: unese ≥ 0, zlom 0 kbit/s)"}));
  EXPECT_EQ(kvalitaVysilace().Rung.load(), 0);
  EXPECT_EQ(restart.zkusPrijmout(), 0);
  EXPECT_EQ(hlaseno.back().Rung, 0);
  EXPECT_EQ(hlaseno.back().Duvod, prenos::DuvodRezerva);
}

TEST_F(Okna, SpatneOknoUbere) {
  struct Pripad {
    const char* jmeno;
    std::function<void(Okna&)> priprav;
    std::uint8_t duvod;
  };
  const auto vzorky = [](std::uint64_t bajtu) {
    return [bajtu](Okna& t) {
      for (int i = 0; i < 20; ++i) t.samotnaRegulace->Sberac().vzorek(bajtu);
    };
  };
  const auto vytlaceni = [](Okna& t) {
    for (int i = 0; i < 20; ++i) t.fronta->Vloz(zaklad::Bajty(10), false);
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"ztráta 5 %", [](Okna&) { prijmiTelemetrii(30ms, 50, 30); }, prenos::DuvodZtraty},
           {"fronta se plní", vzorky(200'000), prenos::DuvodFronta},
           {"stroj nestíhá",
            [&](Okna& t) {
              vytlaceni(t);
              vzorky(60'000)(t);
            },
            prenos::DuvodStroj},
           {"zahazuje se u plné fronty",
            [&](Okna& t) {
              vytlaceni(t);
              vzorky(70'000)(t);
            },
            prenos::DuvodZtraty},
           {"roste odezva",
            [](Okna&) {
              for (int i = 0; i < 3; ++i) prijmiTelemetrii(50ms, 0, 30);
              prijmiTelemetrii(200ms, 0, 30);
            },
            prenos::DuvodOdezva},
           {"měřené připojení",
            [](Okna& t) {
              t.mereno = true;
              t.h.posun(14s);  // the probe is asked again 15 s after the previous one
            },
            prenos::DuvodMerene},
       }) {
    SCOPED_TRACE(p.jmeno);
    Regulace::SetUp();  // a fresh state for each case on the same link
    hlaseno.clear();
    z.vymaz();
    mereno = false;
    samotnaRegulace = regulace();
    okno(*samotnaRegulace);  // one clean window first
    EXPECT_EQ(samotnaRegulace->Zebricek().Rung(), 1);
    restart.zkusPrijmout();
    p.priprav(*this);
    okno(*samotnaRegulace);
    EXPECT_GT(samotnaRegulace->Zebricek().Rung(), 1);
    EXPECT_EQ(samotnaRegulace->Zebricek().Duvod(), p.duvod);
    EXPECT_EQ(kvalitaVysilace().Rung.load(), samotnaRegulace->Zebricek().Rung());
    EXPECT_EQ(restart.zkusPrijmout(), 0);
    const auto radky = z.zacinajici("kvalita:");
    ASSERT_EQ(radky.size(), 1u);
    EXPECT_NE(radky[0].find(std::string(popisDuvoduDoLogu(p.duvod))), std::string::npos) << radky[0];
    EXPECT_EQ(hlaseno.back().Duvod, p.duvod);
    samotnaRegulace.reset();
  }
}

TEST_F(Okna, PozastavenyObrazNehybeZebrikem) {
  auto r = regulace();
  okno(*r);
  prijmiPraniPrenosu(0, false, nullptr, h, z.log);
  prijmiTelemetrii(30ms, 100, 30, h);
  const auto pred = hlaseno.size();
  okno(*r);
  EXPECT_EQ(r->Zebricek().Rung(), 1);
  EXPECT_EQ(hlaseno.size(), pred);
  EXPECT_EQ(zakladyOdezvy().median(), 0ns);
  EXPECT_TRUE(linkaProSoubory().ObrazTece);  // the file sender still hears of each window
  EXPECT_EQ(linkaProSoubory().Odezva, 30ms);
  EXPECT_TRUE(linkaProSoubory().BezObrazu);
  okno(*r, 0);
  EXPECT_FALSE(linkaProSoubory().ObrazTece);
}

TEST_F(Okna, ZmenaVolbyZacneZebrikZnovu) {
  auto r = regulace();
  okno(*r);
  r->Sberac().vzorek(200'000);  // the samples of this tick stay for the next window
  volba = prenos::KvalitaNizka;
  const auto pred = hlaseno.size();
  okno(*r);
  EXPECT_EQ(r->Zebricek().Rung(), 5);
  EXPECT_EQ(hlaseno.size(), pred);
  EXPECT_EQ(kvalitaVysilace().Rung.load(), 1);  // the quality switch publishes its own rung
  for (int i = 0; i < 19; ++i) r->Sberac().vzorek(200'000);
  okno(*r);
  EXPECT_EQ(r->Zebricek().Rung(), 6);
  EXPECT_EQ(r->Zebricek().Duvod(), prenos::DuvodFronta);
}

TEST_F(Regulace, DoostreniPoKlidu) {
  CasySnimku casy;
  Zapisy z;
  int vynuceno = 0;
  doostrovac d(casy, z.log, [&] { return ++vynuceno, true; });
  const std::int64_t t0 = 1'700'000'000'000'000'000;
  const auto ms = [t0](int n) { return t0 + std::int64_t{n} * 1'000'000; };
  EXPECT_FALSE(d.tik(ms(0)));  // nothing encoded yet
  casy.Posledni = casy.Pohyb = ms(0);
  casy.Klicovy = ms(-5000);
  EXPECT_FALSE(d.tik(ms(200)));
  EXPECT_TRUE(d.tik(ms(400)));             // the first tick at which the last frame is 400 ms old
  casy.Posledni = casy.Klicovy = ms(450);  // the forced key frame
  EXPECT_FALSE(d.tik(ms(4000)));           // still the same quiet period

  casy.Posledni = casy.Pohyb = ms(4200);  // motion, then stillness
  EXPECT_TRUE(d.tik(ms(4600)));
  EXPECT_EQ(vynuceno, 2);

  casy.Posledni = casy.Pohyb = ms(5000);  // motion again
  EXPECT_FALSE(d.tik(ms(5600)));          // within 3 s of the previous sharpening
  EXPECT_TRUE(d.tik(ms(7600)));
  EXPECT_EQ(vynuceno, 3);

  casy.Posledni = casy.Pohyb = ms(11000);
  casy.Klicovy = ms(10000);
  EXPECT_FALSE(d.tik(ms(11600)));  // a key frame 1.6 s ago
  Zapisy pauza;
  prijmiPraniPrenosu(0, false, nullptr, zaklad::skutecneHodiny(), pauza.log);
  EXPECT_FALSE(d.tik(ms(12200)));
  zapomenPraniPrenosu();
  EXPECT_TRUE(d.tik(ms(12200)));
  EXPECT_EQ(vynuceno, 4);
  EXPECT_EQ(z.radky(), (std::vector<std::string>{"obraz: doostřuji po 400ms klidu (1. za relaci)",
                                                 "obraz: doostřuji po 400ms klidu (2. za relaci)",
                                                 "obraz: doostřuji po 2.6s klidu (3. za relaci)"}));
}

// Noise over a corner of the screen: frames large enough to count as motion.
void sumNaObrazovce(const std::string& displej) {
  Display* d = XOpenDisplay(displej.c_str());
  ASSERT_NE(d, nullptr);
  constexpr int Strana = 200;
  static std::mt19937 nahoda(7);
  auto* data = static_cast<char*>(std::malloc(Strana * Strana * 4));  // XDestroyImage frees it
  for (int i = 0; i < Strana * Strana * 4; ++i) data[i] = static_cast<char>(nahoda());
  const int obrazovka = DefaultScreen(d);
  XImage* obraz = XCreateImage(d, DefaultVisual(d, obrazovka), static_cast<unsigned>(DefaultDepth(d, obrazovka)),
                               ZPixmap, 0, data, Strana, Strana, 32, 0);
  XPutImage(d, DefaultRootWindow(d), DefaultGC(d, obrazovka), obraz, 0, 0, 0, 0, Strana, Strana);
  XDestroyImage(obraz);
  XSync(d, False);
  XCloseDisplay(d);
}

// After motion the screen stays still: the sharpening's key frame comes all the same.
TEST_F(Regulace, KlidnaObrazovkaSeDoostri) {
  const std::string& displej = testy::displejProgramu();
  ASSERT_FALSE(displej.empty());
  auto casy = std::make_shared<CasySnimku>();
  auto fronta = std::make_shared<frontaSnimku>();
  // No key frame on a displaced frame here: only the sharpening may ask for one.
  ASSERT_TRUE(
      snimac::SpustVysilani(30, 2000, 0, 0, zpetneVolaniSnimku(casy, fronta, zaklad::skutecneHodiny(), nullptr)));
  EXPECT_TRUE(zkousky::pockej([&] {
    sumNaObrazovce(displej);
    return casy->Pohyb.load() != 0;
  }));
  Zapisy z;
  zaklad::Signal konec;
  std::jthread doostreni([&] { doostrujVKlidu(*casy, konec, zaklad::skutecneHodiny(), z.log); });
  EXPECT_TRUE(zkousky::pockej([&] { return casy->Klicovy.load() > casy->Pohyb.load(); }, 15s));
  EXPECT_FALSE(z.zacinajici("obraz: doostřuji po ").empty());
  konec.zavri();
  doostreni.join();
  snimac::ZastavVysilani();
}

}  // namespace
}  // namespace prikazy
