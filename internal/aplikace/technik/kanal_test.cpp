/*
 * Runs the long-poll listener and the slow polling net each on its own thread against a fake
 * clock, and checks when they ask for something and what they ask for. A test waits until the
 * thread sleeps on the clock, moves the time to 1 ms short of the expected wait, checks that
 * nothing happened, then moves the last millisecond. Scripted answers and plain flags stand in for
 * the portal, and counters record the calls. The clock must not move before the thread sleeps, or
 * the wait would start from the later time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "aplikace/technik/kanal.hpp"
#include "portal/volani.hpp"
#include "testy/cekani.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

using namespace aplikace;
using namespace std::chrono_literals;

namespace {

// Channels differ only in the sequence number, so the numbers in `dotazyOd` show which channel or
// event a poll continued from.
portal::Kanal kanal(std::uint64_t poradi) { return {"https://kanal.test", "technik-7", "tajne", poradi, 0}; }

// The listener against a scripted long poll on a fake clock: each poll first sleeps its span on the
// clock, then answers; with the script used up it hangs until the test ends.
struct Posluchac : ::testing::Test {
  struct Krok {
    zaklad::Trvani trva;
    zaklad::Vysledek<std::optional<portal::Udalost>> odpoved;
  };
  zaklad::FalesneHodiny hodiny;
  UlozisteKanalu ulozeny;
  // Ends the sleeps inside the scripted poll, which is not handed the listener's own stop token.
  std::stop_source konec;
  // Guards the script, the recorded polls and events and `novyKanal` once the listener runs;
  // `uctu` is atomic so tests can read it without the lock.
  std::mutex m;
  std::deque<Krok> scenar;
  std::vector<std::uint64_t> dotazyOd;
  std::vector<std::string> udalosti;
  std::atomic<int> uctu{0};
  std::optional<portal::Kanal> novyKanal;
  bool vzdyNovyKanal = false;  // every account answer carries a fresh channel
  ZdrojeKanalu z{
      .prihlasen = [] { return true; },
      .cekej = [this](const std::optional<portal::Kanal>&,
                      std::uint64_t od) -> zaklad::Vysledek<std::optional<portal::Udalost>> {
        std::optional<Krok> k;
        {
          // Held only while the step is taken: sleeping under the lock would block a test reading
          // `dotazyOd`. The poll is recorded before it sleeps, so a hanging one counts too.
          std::lock_guard l(m);
          dotazyOd.push_back(od);
          if (!scenar.empty()) {
            k = std::move(scenar.front());
            scenar.pop_front();
          }
        }
        if (!k) {
          hodiny.spi(24h, konec.get_token());
          return zaklad::selhani("konec zkoušky");
        }
        hodiny.spi(k->trva, konec.get_token());
        return k->odpoved;
      },
      .kanalUctu = [this]() -> zaklad::Vysledek<std::optional<portal::Kanal>> {
        std::lock_guard l(m);
        ++uctu;
        // `uctu` is already raised here, so the first fresh channel starts at 101.
        if (vzdyNovyKanal) return kanal(100 + uctu);
        // Handed out once; later account answers carry no channel.
        return std::exchange(novyKanal, std::nullopt);
      },
      .udalost =
          [this](const std::string& d) {
            std::lock_guard l(m);
            udalosti.push_back(d);
          },
  };
  std::jthread vlakno;

  // Started by the test, after it has filled the store and the script.
  void spust() {
    vlakno = std::jthread([this](std::stop_token s) { poslouchejKanal(ulozeny, z, hodiny, s); });
  }
  void TearDown() override {
    // Must come before the join: the thread's own stop request does not wake a sleeping scripted
    // poll, and the assignment below would wait for it.
    konec.request_stop();
    vlakno = {};
  }
};

}  // namespace

TEST_F(Posluchac, TokenOdmitnutyHnedCekaPredNovymKanalem) {
  ulozeny.uloz(kanal(3));
  scenar.push_back({0s, zaklad::selhani(portal::KanalNeznaToken())});
  spust();
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(1999ms);
  EXPECT_EQ(uctu.load(), 0) << "fetched a new channel before the 2 s wait";
  EXPECT_FALSE(ulozeny.ma()) << "the refused channel is forgotten";
  hodiny.posun(1ms);
  ASSERT_TRUE(testy::pockej([&] { return uctu.load() == 1; }));
}

TEST_F(Posluchac, TokenOdmitnutyPozdejiHnedNovyKanalUdalostiDal) {
  ulozeny.uloz(kanal(3));
  scenar.push_back({5s, std::optional<portal::Udalost>{{4, "stroje"}}});
  scenar.push_back({6s, zaklad::selhani(portal::KanalNeznaToken())});
  novyKanal = kanal(40);
  spust();
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(5s);
  // Waiting for the second poll first keeps the sleeper check below from counting the 5 s sleep
  // that has just ended.
  ASSERT_TRUE(testy::pockej([&] {
    std::lock_guard l(m);
    return dotazyOd.size() == 2;
  }));
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(6s);  // refused 11 s into the cycle: a new channel at once, no wait
  ASSERT_TRUE(testy::pockej([&] {
    std::lock_guard l(m);
    return dotazyOd.size() == 3;
  }));
  std::lock_guard l(m);
  EXPECT_EQ(uctu.load(), 1);
  // 3 comes from the stored channel, 4 from the event written back to the store, 40 from the fresh
  // channel.
  EXPECT_EQ(dotazyOd, (std::vector<std::uint64_t>{3, 4, 40}));
  EXPECT_EQ(udalosti, std::vector<std::string>{"stroje"});
}

// A token refused at once, over and over: every refusal brings a fresh channel and a new cycle, and
// the wait before the next one still doubles up to 60 s; an answered poll starts it at 2 s again.
TEST_F(Posluchac, OdmitanyTokenZpomalujeNapricCykly) {
  ulozeny.uloz(kanal(1));
  vzdyNovyKanal = true;
  const std::vector<zaklad::Trvani> cekani = {2s, 4s, 8s, 16s, 32s, 60s, 60s, 2s};
  for (std::size_t i = 0; i < cekani.size(); ++i) {
    // An answered poll just before the last refusal resets the wait, so the last entry is 2 s and
    // not another 60 s.
    if (i + 1 == cekani.size()) scenar.push_back({0s, std::optional<portal::Udalost>{{5, "stroje"}}});
    scenar.push_back({0s, zaklad::selhani(portal::KanalNeznaToken())});
  }
  spust();
  std::size_t dotazu = 0;
  for (std::size_t i = 0; i < cekani.size(); ++i) {
    SCOPED_TRACE(i);
    dotazu += i + 1 == cekani.size() ? 2 : 1;  // the last cycle: one answered poll before the refusal
    ASSERT_TRUE(testy::pockej([&] {
      std::lock_guard l(m);
      return dotazyOd.size() == dotazu;
    }));
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    hodiny.posun(cekani[i] - 1ms);
    // Once the listener has seen the move it still sleeps and has asked for nothing.
    ASSERT_TRUE(zaklad::pockejNaProbuzeni(hodiny));
    EXPECT_TRUE(zaklad::spicich(hodiny) == 1 && uctu.load() == static_cast<int>(i))
        << "asked for a new channel before " << zaklad::trvani(cekani[i]);
    hodiny.posun(1ms);
    ASSERT_TRUE(testy::pockej([&] { return uctu.load() == static_cast<int>(i) + 1; }));
  }
}

TEST_F(Posluchac, JinaChybaCekaSeZdvojovanim) {
  ulozeny.uloz(kanal(1));
  for (int i = 0; i < 3; ++i) scenar.push_back({0s, zaklad::selhani("spojení odmítnuto")});
  spust();
  // The doubling stays within one cycle, because the channel is kept and polled again. The fourth
  // poll finds the script used up and hangs.
  for (auto cekani : {2s, 4s, 8s}) {
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    const auto dotazu = [&] {
      std::lock_guard l(m);
      return dotazyOd.size();
    }();
    hodiny.posun(cekani - 1ms);
    EXPECT_EQ(
        [&] {
          std::lock_guard l(m);
          return dotazyOd.size();
        }(),
        dotazu);
    hodiny.posun(1ms);
    ASSERT_TRUE(testy::pockej([&] {
      std::lock_guard l(m);
      return dotazyOd.size() == dotazu + 1;
    }));
  }
  // Only an unknown token empties the store, so other errors never lead to an account request.
  EXPECT_EQ(uctu.load(), 0);
}

namespace {

struct Pojistka : ::testing::Test {
  zaklad::FalesneHodiny hodiny;
  std::atomic<bool> relace{false}, zmena{false}, sKanalem{false};
  std::atomic<int> dotazu{0}, verzi{0}, kontrol{0};
  ZdrojeDorovnani z{
      .prihlasen = [] { return true; },
      .beziNejakaRelace =
          [this] {
            // Counts every wake-up, including those that load nothing, so a test can follow the
            // loop while a session runs.
            ++kontrol;
            return relace.load();
          },
      .dotahni =
          [this] {
            ++dotazu;
            return zmena.load();
          },
      .maKanal = [this] { return sKanalem.load(); },
      .kontrolaVerze = [this] { ++verzi; },
  };
  // Declared last: the thread starts at construction and needs the members above ready, and it is
  // stopped and joined before they are destroyed.
  std::jthread vlakno{[this](std::stop_token s) { dorovnavej(z, hodiny, s); }};

  // The next poll comes exactly `za` after the previous one.
  void dalsiZa(zaklad::Trvani za) {
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    const int bylo = dotazu.load();
    hodiny.posun(za - 1ms);
    ASSERT_EQ(dotazu.load(), bylo) << "polled before " << zaklad::trvani(za);
    hodiny.posun(1ms);
    ASSERT_TRUE(testy::pockej([&] { return dotazu.load() == bylo + 1; })) << zaklad::trvani(za);
  }
};

}  // namespace

// The wait grows by 15 s per unchanged poll. The sums are 210 s after the first five polls, 540 s
// after nine and 660 s after ten, so the tenth is the first to reach the version check.
TEST_F(Pojistka, BezKanaluDo60sSKanalemDo300sZmenaVraci15s) {
  for (auto za : {15s, 30s, 45s, 60s, 60s}) dalsiZa(za);
  sKanalem = true;
  for (auto za : {60s, 75s, 90s, 105s}) dalsiZa(za);
  EXPECT_EQ(verzi.load(), 0);  // 540 s
  dalsiZa(120s);
  EXPECT_EQ(verzi.load(), 1) << "a version check once 600 s have passed";
  zmena = true;
  // The poll that reports the change still comes after the full 135 s, as its wait was chosen
  // beforehand; only the next one drops to 15 s.
  dalsiZa(135s);
  zmena = false;
  dalsiZa(15s);
  dalsiZa(30s);
  // Reaches 300 s at i = 17 (45 + 255); the last two rounds show that it stays there.
  for (int i = 0; i < 20; ++i) dalsiZa(std::min<zaklad::Trvani>(45s + i * 15s, 300s));
}

TEST_F(Pojistka, BeziciRelaceNicNenacita) {
  dalsiZa(15s);
  dalsiZa(30s);
  relace = true;
  // The 45 s wait was chosen before the session began; each wake-up during it sets the wait back
  // to 15 s.
  for (auto za : {45s, 15s, 15s}) {
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    const int bylo = kontrol.load();
    hodiny.posun(za);
    ASSERT_TRUE(testy::pockej([&] { return kontrol.load() == bylo + 1; }));
  }
  EXPECT_EQ(dotazu.load(), 2);
  relace = false;
  dalsiZa(15s);
}
