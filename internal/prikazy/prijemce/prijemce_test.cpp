// The receiver's pieces that need no peer: phase timing, sample reservoirs, the statistics, the
// stalled-picture watch, the status line, the input queue and the transfer-wish watch.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <unistd.h>

#include "prenos/spojeni.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/prijemce/prani_prenosu.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "prikazy/prijemce/prijemce_hlaseni.hpp"
#include "prikazy/spolecne/mereni.hpp"
#include "prikazy/prijemce/prijemce_pomoc_test.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "prikazy/prijemce/prijemce_vstupy.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using zaklad::Trvani;

TEST(Mereni, ShrnutiFaziJednou) {
  zaklad::FalesneHodiny h;
  mereni m(h);
  EXPECT_EQ(m.Shrn(), "");  // nothing recorded yet, and that does not use the summary up
  EXPECT_EQ(m.PosledniFaze(), "");
  h.posun(250ms);
  m.Zapis("příprava spojení");
  h.posun(750ms);
  m.Zapis("fáze se jménem delším než dvacet osm znaků");
  EXPECT_EQ(m.PosledniFaze(), "fáze se jménem delším než dvacet osm znaků");
  EXPECT_EQ(m.Uplynulo(), 1s);
  EXPECT_FALSE(m.Hotovo());
  EXPECT_EQ(m.Shrn(),
            "\nčas k prvnímu obrazu: 1s\n"
            "  příprava spojení                250ms    25 %\n"
            "  fáze se jménem delším než dvacet osm znaků    750ms    75 %\n");
  EXPECT_TRUE(m.Hotovo());
  EXPECT_EQ(m.Shrn(), "");
}

TEST(Mereni, NulovyCelekDavaNulaProcent) {
  zaklad::FalesneHodiny h;
  mereni m(h);
  m.Zapis("a");
  m.Zapis("b");
  EXPECT_EQ(m.Shrn(),
            "\nčas k prvnímu obrazu: 0s\n"
            "  a                                  0s     0 %\n"
            "  b                                  0s     0 %\n");
}

TEST(Mereni, CekaniUkazujeFaziAKonci) {
  zaklad::FalesneHodiny h;
  mereni m(h);
  std::mutex mu;
  std::vector<std::pair<std::string, std::int64_t>> volani;
  zaklad::Signal stop;
  std::jthread t([&] {
    m.UkazujCekani(
        [&](std::string_view text, std::int64_t krok) {
          std::lock_guard l(mu);
          volani.emplace_back(text, krok);
        },
        stop);
  });
  auto pocet = [&] {
    std::lock_guard l(mu);
    return volani.size();
  };
  auto tik = [&](std::size_t n) {
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
    h.posun(120ms);
    for (int i = 0; i < 500 && pocet() < n; ++i) std::this_thread::sleep_for(2ms);
  };
  tik(1);
  m.Zapis("žádost o seznámení");
  tik(2);
  m.Shrn();  // the first picture: the display ends by itself at the next tick
  h.posun(120ms);
  t.join();
  std::lock_guard l(mu);
  ASSERT_EQ(volani.size(), 3u);
  EXPECT_EQ(volani[0], (std::pair<std::string, std::int64_t>{"připojuji… 120ms", 0}));
  EXPECT_EQ(volani[1], (std::pair<std::string, std::int64_t>{"žádost o seznámení… 240ms", 1}));
  EXPECT_EQ(volani[2], (std::pair<std::string, std::int64_t>{"", -1}));
}

TEST(Mereni, CekaniKonciSignalem) {
  zaklad::FalesneHodiny h;
  mereni m(h);
  std::vector<std::int64_t> kroky;
  zaklad::Signal stop;
  stop.zavri();
  m.UkazujCekani([&](std::string_view, std::int64_t k) { kroky.push_back(k); }, stop);
  EXPECT_EQ(kroky, std::vector<std::int64_t>{-1});
}

TEST(Vzorky, PercentilyAKrajniHodnoty) {
  Vzorky v = NoveVzorky();
  EXPECT_EQ(v.Percentil(0.9), 0);
  v.Pridej(7);
  for (double p : {0.0, 0.5, 0.9, 1.0}) EXPECT_EQ(v.Percentil(p), 7);
  Vzorky d = NoveVzorky();
  for (int x : {10, 3, 8, 1, 9, 2, 7, 4, 6, 5}) d.Pridej(x);
  EXPECT_EQ(d.Percentil(0.9), 10);  // position 9 of ten
  EXPECT_EQ(d.Median(), 6);         // position 5
  EXPECT_EQ(d.Percentil(0), 1);
  EXPECT_EQ(d.Percentil(1), 10);
  EXPECT_EQ(d.Nejlepsi(), 1);
  EXPECT_EQ(d.Nejhorsi(), 10);
  EXPECT_EQ(d.Pocet(), 10);
}

TEST(Vzorky, ZasobaDrziDesetTisicAVidiKazdyVzorek) {
  Vzorky v = NoveVzorky();
  for (int i = 0; i < 10'000; ++i) v.Pridej(1000);
  // The 10,001st replaces a kept one with probability 10,000/10,001: over many reservoirs almost
  // always, and never more than one sample.
  int nahrazeno = 0;
  for (int pokus = 0; pokus < 200; ++pokus) {
    Vzorky w = NoveVzorky();
    for (int i = 0; i < 10'000; ++i) w.Pridej(1000);
    w.Pridej(-5);
    EXPECT_EQ(w.Drzeno(), Vzorky::Nejvic);
    EXPECT_EQ(w.Nejlepsi(), -5);
    EXPECT_EQ(w.Pocet(), 10'001);
    if (w.Percentil(0) == -5) ++nahrazeno;
    EXPECT_EQ(w.Percentil(0.0001), 1000);
  }
  EXPECT_GE(nahrazeno, 195);
  // A long series: every offered value is equally likely to stay, so the kept median follows the
  // series' median.
  Vzorky r = NoveVzorky();
  for (int i = 0; i < 200'000; ++i) r.Pridej(i);
  EXPECT_EQ(r.Drzeno(), Vzorky::Nejvic);
  EXPECT_EQ(r.Nejhorsi(), 199'999);
  EXPECT_NEAR(static_cast<double>(r.Median()), 100'000.0, 5'000.0);
}

TEST(Statistika, Radky) {
  Vzorky odezvy = NoveVzorky();
  for (auto ms : {12'340us, 15'000us, 30'060us}) odezvy.Pridej(Trvani(ms).count());
  Vzorky zpozdeni = NoveVzorky();
  for (auto us : {20'000us, 21'000us, 22'000us, 23'000us, 24'000us, 25'000us, 26'000us, 27'000us, 28'000us, 90'049us}) {
    zpozdeni.Pridej(Trvani(us).count());
  }
  udajeStatistiky u;
  u.snimku = 300;
  u.ztraceno = 3;
  u.klicovych = 4;
  u.bajtu = 3 * 1048576;
  u.zadosti = 2;
  u.trvani = 10s;
  u.rozbito = {80ms, 12'345us, 40ms};
  u.odezvy = &odezvy;
  u.zpozdeni = &zpozdeni;
  EXPECT_EQ(statistikaRelace(u),
            "\n  přijato          300 snímků, 3 ztraceno (0.99 %)\n"
            "  objem            3.0 MB = 307 kB/s\n"
            "  snímků za vteřinu 30.0\n"
            "  klíčových        4 (0.40 za vteřinu)\n"
            "  vyžádání klíčového snímku 2\n"
            "  rozbitý obraz    3x · nejlepší 12.3ms · medián 40ms · nejhorší 80ms\n"
            "  odezva tam a zpět nejlepší 12.3ms · medián 15ms · nejhorší 30.1ms (3 měření)\n"
            "  zpoždění         medián 25ms · 90. percentil 90ms · nejhorší 90ms\n");

  Vzorky zaporne = NoveVzorky();
  for (auto us : {-3'400us, -3'500us, -2'000us}) zaporne.Pridej(Trvani(us).count());
  udajeStatistiky b;
  b.snimku = 1;
  b.trvani = 0s;  // a single instant: no rates
  b.bezZadosti = true;
  b.zadosti = 5;
  b.zpozdeni = &zaporne;
  EXPECT_EQ(statistikaRelace(b),
            "\n  přijato          1 snímků, 0 ztraceno (0.00 %)\n"
            "  objem            0.0 MB = 0 kB/s\n"
            "  snímků za vteřinu 0.0\n"
            "  klíčových        0 (0.00 za vteřinu)\n"
            "  vyžádání klíčového snímku 5 (neodeslaná, běží -bez-zadosti)\n"
            "  zpoždění         neměřitelné — hodiny strojů se liší o 3ms\n");
}

TEST(HlidacObrazu, SondaZastaveniAJednaObnova) {
  const zaklad::Okamzik t0 = zaklad::Okamzik{} + 100h;
  hlidacObrazu h;
  struct Krok {
    Trvani kdy;
    bool snimek;
    bool sonda;
    bool zastaveno;
    bool obnovit;
  } kroky[] = {
      {0s, false, false, false, false},                                      // the first tick only starts the clock
      {1s, true, false, false, false},                                       // frames
      {2s, false, false, false, false},    {3s, false, true, false, false},  // 2 s without frames: the probe
      {4s, false, false, false, false},                                      // 3 s: still waiting for its answer
      {4500ms, false, false, true, false},                                   // 3.5 s: stalled
      {6s, false, false, true, true},                                        // 5 s: one restore
      {7s, false, false, true, false},     {8s, true, false, false, false},  // frames again clear everything
      {10s, false, true, false, false},    {12s, false, false, true, false},
      {13s, false, false, true, true},  // a new stall may ask again
  };
  for (const Krok& k : kroky) {
    if (k.snimek) h.Snimek(t0 + k.kdy);
    const auto v = h.Tik(t0 + k.kdy);
    EXPECT_EQ(v.sonda, k.sonda) << k.kdy.count();
    EXPECT_EQ(v.zastaveno.empty(), !k.zastaveno) << k.kdy.count();
    EXPECT_EQ(v.obnovit, k.obnovit) << k.kdy.count();
    if (k.zastaveno) { EXPECT_EQ(v.zastaveno, "obraz se zastavil — obnovuji"); }
  }
}

TEST(Hlaseni, ZtrataMedianALista) {
  struct {
    std::int64_t u, v;
    std::uint16_t promile;
  } ztraty[] = {{3, 1, 250}, {0, 2, 1000}, {30, 0, 0}, {0, 0, 0}, {1, -1, 0}, {999, 1, 1}};
  for (const auto& z : ztraty) EXPECT_EQ(podilZtratyPromile(z.u, z.v), z.promile) << z.u << " " << z.v;

  std::mutex m;
  std::vector<Trvani> odezvy;
  EXPECT_EQ(medianOdezvy(m, odezvy), 0s);
  odezvy = {40ms, 10ms, 30ms, 20ms};
  EXPECT_EQ(medianOdezvy(m, odezvy), 30ms);  // position 4/2 of the sorted ones
  EXPECT_TRUE(odezvy.empty());

  EXPECT_EQ(doListy(30, 45'900us, "přímé", "", "Q"), "45 ms · 30 FPS · Q · přímé");
  EXPECT_EQ(doListy(0, 0s, "", "obraz se zastavil — obnovuji", "Q"), "0 FPS · obraz se zastavil — obnovuji · Q");
  EXPECT_EQ(doListy(300, 0s, "", "", ""), "300 FPS");
}

prenos::Udalost udalost(std::uint8_t druh, bool stisk = false, std::uint16_t kod = 0) {
  prenos::Udalost u;
  u.Druh = druh;
  u.Stisk = stisk;
  u.Kod = kod;
  return u;
}

TEST(FrontaVstupu, PlnaZahazujePohybyNikdyUvolneni) {
  frontaVstupu f;
  // Full of moves, with a key press early on.
  EXPECT_TRUE(f.vloz(udalost(prenos::UdalostKlavesa, true, 4)));
  for (int i = 1; i < 256; ++i) {
    prenos::Udalost u = udalost(prenos::UdalostPohyb);
    u.X = static_cast<std::uint16_t>(i);
    ASSERT_TRUE(f.vloz(u));
  }
  EXPECT_EQ(f.velikost(), 256u);
  // A release and a wheel step push out the two oldest moves.
  EXPECT_TRUE(f.vloz(udalost(prenos::UdalostKlavesa, false, 4)));
  EXPECT_TRUE(f.vloz(udalost(prenos::UdalostKolecko)));
  EXPECT_EQ(f.velikost(), 256u);
  auto prvni = f.vezmi(0s, {});
  ASSERT_TRUE(prvni);
  EXPECT_EQ(prvni->Druh, prenos::UdalostKlavesa);
  auto druha = f.vezmi(0s, {});
  ASSERT_TRUE(druha);
  EXPECT_EQ(druha->X, 3);  // moves 1 and 2 went

  // Full without any move: presses, wheel and characters are dropped, releases kept.
  frontaVstupu g;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(g.vloz(udalost(prenos::UdalostTlacitko, true, 0)));
  EXPECT_FALSE(g.vloz(udalost(prenos::UdalostTlacitko, true, 1)));
  EXPECT_FALSE(g.vloz(udalost(prenos::UdalostPohyb)));
  EXPECT_FALSE(g.vloz(udalost(prenos::UdalostZnak)));
  EXPECT_TRUE(g.vloz(udalost(prenos::UdalostTlacitko, false, 0)));
  EXPECT_TRUE(g.vloz(udalost(prenos::UdalostKlavesa, false, 7)));
  EXPECT_EQ(g.velikost(), 258u);
  std::vector<prenos::Udalost> vse;
  while (auto u = g.vezmi(0s, {})) vse.push_back(*u);
  ASSERT_EQ(vse.size(), 258u);
  EXPECT_TRUE(jeUvolneni(vse[256]));
  EXPECT_TRUE(jeUvolneni(vse[257]));
  EXPECT_EQ(vse[257].Kod, 7);
}

TEST(FrontaVstupu, CekaniKonciStopem) {
  // The wait's own limit is an hour: returning at all means the stop ended it.
  frontaVstupu f;
  std::stop_source s;
  std::atomic<bool> vratila{false};
  std::atomic<pid_t> vlakno{0};
  std::optional<prenos::Udalost> u;
  std::jthread t([&] {
    vlakno = static_cast<pid_t>(::gettid());
    u = f.vezmi(1h, s.get_token());
    vratila = true;
  });
  // The stop comes only once the thread sleeps in the wait: a stop before it would prove nothing.
  ASSERT_TRUE(testy::pockej([&] { return vratila || (vlakno != 0 && testy::spiVJadru(vlakno)); }));
  ASSERT_FALSE(vratila) << "čekání se vrátilo samo";
  s.request_stop();
  const bool zastavena = testy::pockej([&] { return vratila.load(); }, 5s);
  if (!zastavena) f.vloz(udalost(prenos::UdalostPohyb));  // lets the thread go, so the test ends
  t.join();
  EXPECT_TRUE(zastavena) << "čekání na vstup stop nevzalo na vědomí";
  EXPECT_FALSE(u);
}

// Once the pump has ended (the picture channel closed), the queue takes nothing, releases neither.
TEST(FrontaVstupu, PoKonciPumpyNicNebere) {
  zaklad::FalesneHodiny h;
  relacePrijmu r({}, h);
  EXPECT_TRUE(r.vstupy.vloz(udalost(prenos::UdalostKlavesa, true, 4)));
  r.stav.konec.zavri();
  pumpujVstupy(r);
  int vzato = 0;
  for (int i = 0; i < 300; ++i) vzato += r.vstupy.vloz(udalost(prenos::UdalostKlavesa, false, 4));
  EXPECT_EQ(vzato, 0);
  EXPECT_EQ(r.vstupy.velikost(), 0u);
}

// The console receiver's "soubory" channel becomes the file layer's current channel at once: a
// request meets that channel (still opening here), not the absence of one.
TEST(VychoziPlocha, KanalSouboruJeHnedAktualni) {
  auto pc = prenos::NoveSpojeni(prenos::NastaveniSpojeni{});
  ASSERT_TRUE(pc);
  auto kanal = (*pc)->createDataChannel(std::string(prenos::KanalSouboru), {.ordered = true});
  ASSERT_TRUE(kanal);
  vychoziPlocha plocha;
  testy::ZachytLogu log;
  plocha.KanalSouboru(*kanal);
  EXPECT_TRUE(log.radky().empty());
  auto r = ZadejVolno(plocha.soubory(), "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "kanál souborů se ještě otevírá, zkus to za chvíli");
  AktivujKanalSouboru(plocha.soubory(), nullptr);
  (*pc)->close();
}

TEST(PraniPrenosu, PosilaPriZmeneAOpakujePoChybe) {
  testy::ZachytLogu log;
  NastavRezimPrenosu(prenos::RezimRychlost);
  zaklad::FalesneHodiny h;
  auto plocha = std::make_shared<test::PlochaZkusebni>();
  std::atomic<bool> pripraveno{false};
  std::atomic<int> tiku{0};
  std::atomic<bool> selhat{false};
  std::atomic<bool> pozastaveno{false};
  std::mutex m;
  std::vector<zaklad::Bajty> odeslano;
  zaklad::Signal stop;
  std::jthread t([&] {
    hlidejPraniPrenosu(
        stop, plocha,
        [&] {
          ++tiku;
          return pripraveno.load();
        },
        [&](zaklad::Pohled z) -> zaklad::Vysledek<void> {
          if (selhat) return zaklad::selhani("kanál je zavřený");
          std::lock_guard l(m);
          odeslano.emplace_back(z.begin(), z.end());
          return zaklad::ok();
        },
        pozastaveno, h);
  });
  // One tick, done when the watch sleeps again.
  auto tik = [&] {
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
    const int predtim = tiku;
    h.posun(100ms);
    for (int i = 0; i < 1000 && tiku == predtim; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_GT(tiku, predtim);
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  };
  auto posledni = [&] {
    std::lock_guard l(m);
    return std::make_pair(odeslano.size(), odeslano.empty() ? zaklad::Bajty{} : odeslano.back());
  };

  tik();  // not ready: nothing
  EXPECT_EQ(posledni().first, 0u);
  pripraveno = true;
  tik();
  EXPECT_EQ(posledni(), std::make_pair(std::size_t{1}, prenos::ZabalPraniPrenosu(1, true)));
  tik();  // unchanged: nothing
  EXPECT_EQ(posledni().first, 1u);

  plocha->ukazuje = false;
  selhat = true;
  tik();  // the send fails: the flag keeps its old value
  EXPECT_FALSE(pozastaveno);
  EXPECT_EQ(posledni().first, 1u);
  selhat = false;
  tik();  // tried again
  EXPECT_TRUE(pozastaveno);
  EXPECT_EQ(posledni(), std::make_pair(std::size_t{2}, prenos::ZabalPraniPrenosu(1, false)));

  plocha->ukazuje = true;
  tik();
  EXPECT_FALSE(pozastaveno);
  EXPECT_EQ(posledni(), std::make_pair(std::size_t{3}, prenos::ZabalPraniPrenosu(1, true)));

  pripraveno = false;  // a channel that could not be used: the next usable one hears it again
  tik();
  pripraveno = true;
  tik();
  EXPECT_EQ(posledni(), std::make_pair(std::size_t{4}, prenos::ZabalPraniPrenosu(1, true)));

  stop.zavri();
  t.join();
  NastavRezimPrenosu(9);  // counts as 0
  EXPECT_EQ(RezimPrenosu(), prenos::RezimVyvazeny);

  const auto radky = log.radky();
  auto pocet = [&](std::string_view kus) {
    return std::ranges::count_if(radky, [&](const std::string& r) { return r.find(kus) != std::string::npos; });
  };
  EXPECT_EQ(pocet("soubory: „Zkušební stroj“ — stroji odeslán režim přenosu „nejvyšší rychlost“"), 2);
  EXPECT_EQ(pocet("obraz: „Zkušební stroj“ není vidět — stroj pozastaví vysílání obrazu"), 1);
  EXPECT_EQ(pocet("obraz: „Zkušební stroj“ je zase vidět — stroj obnoví vysílání a pošle klíčový snímek"), 1);
  EXPECT_EQ(pocet("soubory: režim přenosu v Nastavení „vyvážený“"), 1);
}

}  // namespace
}  // namespace prikazy
