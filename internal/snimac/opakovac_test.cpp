#include "snimac/opakovac.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace snimac {
namespace {

using namespace std::chrono_literals;
using zaklad::FalesneHodiny;
using zaklad::Okamzik;
using zaklad::Trvani;

TEST(OpakovacPlochy, TikDoDalsihoANeniPlocha) {
  const Okamzik t0 = Okamzik{} + 1h;
  bool zije = true;
  opakovacPlochy o{100ms, 400ms, 3, [&] { return zije; }};
  EXPECT_FALSE(o.DoDalsiho(t0).has_value());
  EXPECT_FALSE(o.Tik(t0));

  o.Zadost(t0);
  EXPECT_EQ(o.DoDalsiho(t0), Trvani(100ms));
  EXPECT_FALSE(o.Tik(t0 + 99ms));
  EXPECT_TRUE(o.Tik(t0 + 100ms));
  EXPECT_EQ(o.DoDalsiho(t0 + 100ms), Trvani(400ms));
  EXPECT_TRUE(o.Tik(t0 + 500ms));
  EXPECT_EQ(o.DoDalsiho(t0 + 600ms), Trvani(700ms));  // gap doubled to 800 ms
  EXPECT_EQ(o.DoDalsiho(t0 + 2s), Trvani(0));         // overdue: at once
  EXPECT_TRUE(o.Tik(t0 + 1300ms));
  EXPECT_FALSE(o.Tik(t0 + 10s));  // three per request
  EXPECT_FALSE(o.DoDalsiho(t0 + 10s).has_value());

  // A live frame or a missing desktop ends the repeats; key frames do not.
  o.Zadost(t0);
  o.Snimek(true);
  EXPECT_TRUE(o.DoDalsiho(t0).has_value());
  o.Snimek(false);
  EXPECT_FALSE(o.Tik(t0 + 100ms));
  o.Zadost(t0);
  o.NeniPlocha();
  EXPECT_FALSE(o.Tik(t0 + 100ms));

  // A capture loop stuck in one step gets no repeats, and the request is dropped.
  o.Zadost(t0);
  zije = false;
  EXPECT_FALSE(o.Tik(t0 + 100ms));
  zije = true;
  EXPECT_FALSE(o.Tik(t0 + 200ms));
}

// The repeater task on a fake clock, recording the clock at every repeat.
class OpakovacUloha : public ::testing::Test {
 protected:
  void spust(int fps, bool plocha = true) {
    spustOpakovac(
        fps,
        [this, plocha] {
          std::lock_guard l(m_);
          casy_.push_back(hodiny_.ted() - t0_);
          cv_.notify_all();
          return plocha;
        },
        hodiny_, [] { return true; });
  }
  void TearDown() override { zastavOpakovac(); }

  // Moves the clock to t0 + kdy.
  void na(Trvani kdy) { hodiny_.posun(t0_ + kdy - hodiny_.ted()); }
  // Waits (really) for the n-th repeat.
  bool pockejNa(std::size_t n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, 5s, [&] { return casy_.size() >= n; });
  }
  // The repeats so far, once the task has seen the clock's last move and sleeps again: a repeat
  // due by now would have been made.
  std::vector<Trvani> casy() {
    EXPECT_TRUE(zaklad::pockejNaProbuzeni(hodiny_));
    EXPECT_TRUE(zaklad::pockejNaSpici(hodiny_, 1));
    std::lock_guard l(m_);
    return casy_;
  }

  FalesneHodiny hodiny_;
  const Okamzik t0_ = hodiny_.ted();
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Trvani> casy_;
};

TEST_F(OpakovacUloha, TriOpakovaniPoZadostiPriTricetiSnimcich) {
  spust(30);
  oznamZadost(t0_);
  for (auto [kdy, n] : {std::pair{100ms, 1u}, {500ms, 2u}, {1300ms, 3u}}) {
    na(kdy - 1ms);
    EXPECT_EQ(casy().size(), n - 1);
    na(kdy);
    ASSERT_TRUE(pockejNa(n));
  }
  na(1h);
  EXPECT_EQ(casy(), (std::vector<Trvani>{100ms, 500ms, 1300ms}));
}

TEST_F(OpakovacUloha, DruhaZadostPocitaOdZnovu) {
  spust(30);
  oznamZadost(t0_);
  na(50ms);
  oznamZadost(t0_ + 50ms);
  na(100ms);
  EXPECT_TRUE(casy().empty());
  for (auto [kdy, n] : {std::pair{150ms, 1u}, {550ms, 2u}, {1350ms, 3u}}) {
    na(kdy);
    ASSERT_TRUE(pockejNa(n));
  }
  na(1h);
  EXPECT_EQ(casy(), (std::vector<Trvani>{150ms, 550ms, 1350ms}));
}

TEST_F(OpakovacUloha, BezPlochyKonciHned) {
  spust(30, false);
  oznamZadost(t0_);
  na(100ms);
  ASSERT_TRUE(pockejNa(1));
  na(1h);
  EXPECT_EQ(casy().size(), 1u);
}

TEST_F(OpakovacUloha, ZivySnimekOpakovaniRusi) {
  spust(30);
  oznamZadost(t0_);
  na(100ms);
  ASSERT_TRUE(pockejNa(1));
  zaznamenejSnimek(true);
  na(500ms);
  ASSERT_TRUE(pockejNa(2));
  zaznamenejSnimek(false);
  na(1h);
  EXPECT_EQ(casy().size(), 2u);
}

TEST_F(OpakovacUloha, ProdlevaNejmenePadesatMs) {
  for (int fps : {120, 0, -5}) {
    casy_.clear();
    spust(fps);
    const Okamzik zadost = hodiny_.ted();
    oznamZadost(zadost);
    hodiny_.posun(49ms);
    EXPECT_TRUE(casy().empty()) << fps;
    hodiny_.posun(1ms);
    ASSERT_TRUE(pockejNa(1)) << fps;
    zastavOpakovac();
  }
}

TEST_F(OpakovacUloha, ZastavenyOpakovacNicNedela) {
  spust(30);
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny_, 1));
  zastavOpakovac();
  EXPECT_EQ(zaklad::spicich(hodiny_), 0);  // the task has left the clock for good
  oznamZadost(t0_);
  zaznamenejSnimek(false);
  na(1h);
  std::lock_guard l(m_);
  EXPECT_TRUE(casy_.empty());
}

}  // namespace
}  // namespace snimac
