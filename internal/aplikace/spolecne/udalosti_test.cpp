/*
 * Checks when reloads and retries happen: the merging of event bursts, the guard against running a
 * task twice at once, the growth of waiting times, and the server state shown in the window. Where
 * time matters, a fake clock is moved by hand, so windows of seconds can be checked to the
 * millisecond. An event outside a window runs its reload in the calling thread, while a delayed
 * one runs in the task group. For those a test waits for the sleeper, moves the clock, then polls
 * for the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "aplikace/spolecne/udalosti.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/texty.hpp"
#include "portal/klient.hpp"
#include "testy/cekani.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

using namespace aplikace;
using namespace std::chrono_literals;

namespace {

struct Slevac : ::testing::Test {
  zaklad::FalesneHodiny hodiny;
  zaklad::SkupinaUloh ulohy;
  std::atomic<int> behu{0};
  // Declared last because it is built from the clock, the group and the counter above.
  SlevacUdalosti slevac{[this] { behu++; }, hodiny, ulohy};

  // Lets the pending reload's task fall asleep, moves the clock and waits for the reload.
  void dobehni(zaklad::Trvani d, int ocekavano) {
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    hodiny.posun(d);
    // The reload runs in another task, so its count is polled. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_TRUE(testy::pockej([&] { return behu.load() == ocekavano; })) << behu.load();
  }
};

}  // namespace

TEST_F(Slevac, ZaveviSeTriUdalostiJedenBehHnedAJedenNaKonciOkna) {
  slevac.Prisla();
  EXPECT_EQ(behu.load(), 1);  // first event of the process: at once, in the calling task
  hodiny.posun(100ms);
  slevac.Prisla();
  hodiny.posun(100ms);
  slevac.Prisla();  // absorbed: a delayed run is already pending
  EXPECT_EQ(behu.load(), 1);
  dobehni(800ms, 2);  // 1 s after the first
  // The group is stopped before the last count, so a third run by the pending task would show
  // here.
  ulohy.zastav();
  EXPECT_EQ(behu.load(), 2);
}

TEST_F(Slevac, TrvalaPalbaRozestupujeBehy1248APakPo8) {
  slevac.Prisla();
  // The window doubles with every delayed run and stays at 8 s from the fourth on.
  const zaklad::Trvani rozestupy[] = {1s, 2s, 4s, 8s, 8s};
  int ocekavano = 1;
  for (auto rozestup : rozestupy) {
    hodiny.posun(10ms);
    slevac.Prisla();
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    // Each round starts at the moment of the previous run. For the 1 s gap: 10 ms + 989 ms = 999
    // ms, still no run; the last 1 ms in dobehni completes the window.
    hodiny.posun(rozestup - 11ms);
    EXPECT_EQ(behu.load(), ocekavano) << "run before the window ended, gap " << zaklad::trvani(rozestup);
    dobehni(1ms, ++ocekavano);
  }
  // A quiet spell as long as the window: the next event runs at once and the window is back to 1 s.
  hodiny.posun(8s);
  // The loop left ocekavano at 6, so this is run 7 and the delayed one below is run 8.
  slevac.Prisla();
  EXPECT_EQ(behu.load(), ocekavano + 1);
  hodiny.posun(500ms);
  slevac.Prisla();
  dobehni(500ms, ocekavano + 2);
}

TEST(Udalosti, KazdyDruhMaSvujSlevacAObnovu) {
  zaklad::FalesneHodiny hodiny;
  zaklad::SkupinaUloh ulohy;
  // The delayed reload writes the list from a group task while the test polls it.
  std::mutex m;
  std::vector<std::string> obnovy;
  auto zapis = [&](const char* co) {
    // co is captured by value: it is a parameter of the outer lambda and is gone by the time the
    // reload is called.
    return [&, co] {
      std::lock_guard l(m);
      obnovy.push_back(co);
    };
  };
  Udalosti u({zapis("verze"), zapis("stroje"), zapis("prehled"), zapis("historie")}, hodiny, ulohy);
  u.zpracujUdalost("ucet");
  u.zpracujUdalost("stroje");  // another kind: its own window, at once
  u.zpracujUdalost("novy_druh");
  // Three events give six reloads, so one event can call several, and a kind not known by name
  // still reloads. No wait is needed, as these first runs happen in this thread.
  EXPECT_EQ(obnovy, (std::vector<std::string>{"verze", "stroje", "stroje", "stroje", "prehled", "historie"}));
  obnovy.clear();
  u.zpracujUdalost("stroje");  // same kind within its window: delayed to the window's end
  EXPECT_TRUE(obnovy.empty());
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(1s);
  ASSERT_TRUE(testy::pockej([&] {
    std::lock_guard l(m);
    return obnovy.size() == 1;
  }));
  ulohy.zastav();
  EXPECT_EQ(obnovy, std::vector<std::string>{"stroje"});
}

TEST(JednouBezici, DruheSpusteniBehemBehuNicNespustiPoKonciZnovu) {
  zaklad::SkupinaUloh ulohy;
  JednouBezici hlidka;
  // Holds the first body inside its run, so the second spust surely comes while the guard is
  // taken.
  std::latch pust(1);
  std::atomic<int> behu{0};
  ASSERT_TRUE(hlidka.spust(ulohy, [&] {
    behu++;
    pust.wait();
  }));
  EXPECT_FALSE(hlidka.spust(ulohy, [&] { behu++; }));
  pust.count_down();
  // The guard is released some time after the latch opens, so the state is polled before the next
  // start.
  ASSERT_TRUE(testy::pockej([&] { return !hlidka.bezi(); }));
  ASSERT_TRUE(hlidka.spust(ulohy, [&] { behu++; }));
  ulohy.zastav();
  // The first and third bodies ran; a refused start that was merely put off would make it 3.
  EXPECT_EQ(behu.load(), 2);
  EXPECT_FALSE(hlidka.spust(ulohy, [] {})) << "a stopped group starts nothing";
  // A start the group refuses must give the guard back, or bezi would stay true with no task to
  // clear it.
  EXPECT_FALSE(hlidka.bezi());
}

TEST(Cekani, KanalAPojistka) {
  EXPECT_EQ(dalsiCekaniKanalu(PrvniCekaniKanalu), 4s);
  // Doubling 32 s would give 64 s; the ceiling holds it at 60 s.
  EXPECT_EQ(dalsiCekaniKanalu(32s), 60s);
  EXPECT_EQ(dalsiCekaniKanalu(60s), 60s);

  struct Pripad {
    bool maKanal;
    zaklad::Trvani strop;
  };
  for (auto [maKanal, strop] : {Pripad{true, 300s}, Pripad{false, 60s}}) {
    zaklad::Trvani c = KrokDorovnani;
    zaklad::Trvani predtim = 0s;
    // Steps until the wait stops growing, which is the ceiling: 300 s with a channel, 60 s
    // without. Starting predtim at 0 lets the first pass run.
    while (c != predtim) {
      EXPECT_EQ(c.count() % KrokDorovnani.count(), 0);
      predtim = c;
      c = dalsiCekaniDorovnani(c, false, maKanal);
    }
    EXPECT_EQ(c, strop) << maKanal;
    EXPECT_EQ(dalsiCekaniDorovnani(c, true, maKanal), 15s) << "a change resets";
  }
}

TEST(UkazatelServeru, TichoPres120sZnamenaVypadek) {
  zaklad::FalesneHodiny hodiny;
  UkazatelServeru u(hodiny);
  auto z = u.ohlas(false);  // no success since start: unreachable at once
  ASSERT_TRUE(z);
  EXPECT_EQ(z->stav, Nedostupny);
  EXPECT_EQ(z->posledniOzvani, zaklad::Cas{});

  z = u.ohlas(true);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->stav, Funguje);
  // The moment of the last success, against which the silence is measured below.
  const auto ozvani = z->ted;
  EXPECT_FALSE(u.ohlas(true)) << "same state: nothing to send";

  hodiny.posun(119s);
  z = u.ohlas(false);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->stav, Potize);
  // 119 s + 2 s = 121 s of silence, past the 120 s limit, so trouble turns into an outage.
  hodiny.posun(2s);
  z = u.ohlas(false);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->stav, Nedostupny);
  // Failed queries leave the time of the last answer untouched.
  EXPECT_EQ(z->posledniOzvani, ozvani);
  EXPECT_EQ(z->ted - ozvani, 121s);
  EXPECT_FALSE(u.ohlas(false));
  ASSERT_TRUE(u.ohlas(true));
  EXPECT_EQ(u.stav(), Funguje);
}

TEST(UkazatelServeru, OknoDostaneStavAOznameni) {
  okno::zkouska::SOknem s;
  zaklad::FalesneHodiny hodiny;
  UkazatelServeru u(hodiny);
  const auto vyprselo = zaklad::Chyba::sDetailem("stroje", portal::ChybaSpojeni{portal::DruhVypadku::Cas, "čas"});
  ohlasDotaz(u, vyprselo, true);
  ohlasDotaz(u, vyprselo, true);  // same state: nothing more
  ohlasDotaz(u, std::nullopt, true);
  hodiny.posun(119s);
  ohlasDotaz(u, vyprselo, true);

  std::vector<int> stavy;
  // Four queries give three messages, as the repeated failure changes nothing: unreachable,
  // working, trouble.
  for (auto& z : s.okno->jen<okno::zpravy::StavServeru>()) stavy.push_back(z.stav);
  EXPECT_EQ(stavy, (std::vector<int>{2, 0, 1}));
  auto oznameni = s.okno->jen<okno::zpravy::BezSite>();
  ASSERT_EQ(oznameni.size(), 3u);
  EXPECT_TRUE(oznameni[0].ukazat);
  // Rebuilds the text of the first outage: kind 3 is a timeout, no answer had come yet, and the
  // clock stood 119 s earlier.
  const auto texty = okno::ProVypadek(3, zaklad::Cas{}, zaklad::tedCas(hodiny) - 119s, true);
  EXPECT_EQ(oznameni[0].texty[0], texty.Nadpis);
  EXPECT_EQ(oznameni[0].texty[1], texty.Vysvetleni);
  EXPECT_FALSE(oznameni[1].ukazat);
  EXPECT_FALSE(oznameni[2].ukazat) << "trouble hides the notice";
}

TEST(UkazatelServeru, DruhVypadku) {
  auto spojeni = [](portal::DruhVypadku d) {
    return zaklad::Chyba::sDetailem("spojení", portal::ChybaSpojeni{d, "x"});
  };
  auto portalu = [](int stav) { return zaklad::Chyba::sDetailem("portál", portal::Chyba{.Stav = stav}); };
  EXPECT_EQ(druhVypadku(zaklad::Chyba("jiné")), 0);
  // The kind is found through the wrapping error, not just on the outermost one.
  EXPECT_EQ(druhVypadku(zaklad::Chyba::zabal("stroje: čas", spojeni(portal::DruhVypadku::Cas))), 3);
  EXPECT_EQ(druhVypadku(spojeni(portal::DruhVypadku::Platnost)), 5);
  EXPECT_EQ(druhVypadku(portalu(503)), VypadekPortalu);
  EXPECT_EQ(druhVypadku(portalu(429)), VypadekPortalu);
  // A 404 is the portal's answer to one request, so it does not count as an outage, unlike 429 and
  // 503.
  EXPECT_EQ(druhVypadku(portalu(404)), 0);
  // The portal failing itself wins over a connection kind further down the chain.
  EXPECT_EQ(
      druhVypadku(zaklad::Chyba::sDetailem("portál", portal::Chyba{.Stav = 502}, spojeni(portal::DruhVypadku::Sit))),
      VypadekPortalu);
}
