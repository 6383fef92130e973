// The capture loop against a scripted desktop source: the failures a graphics
// device gives (and an X server does not give on demand) and layouts X cannot have.
#include "snimac/snimani.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "snimac/pomoc_test.hpp"
#include "snimac/snimac.hpp"
#include "testy/cekani.hpp"
#include "zaklad/log.hpp"

namespace snimac {
namespace {

using namespace std::chrono_literals;

// What the scripted source does; shared with the test, read on the capture thread.
struct Skript {
  std::mutex m;
  std::vector<Vystup> vystupy;
  std::vector<std::uint32_t> barvy;  // one BGRX colour per output
  bool otevritSelze = false;
  std::deque<bool> zdvojeni;    // results of the next duplications (then: success)
  std::deque<Ziskani> ziskani;  // results of the next grabs after the first picture
  std::uint32_t kodChyby = 8;
  int zdvojeno = 0;
  std::vector<std::chrono::steady_clock::time_point> neuspechy0;  // failed duplications of output 0
};

class FalesnyZdroj final : public Zdroj {
 public:
  explicit FalesnyZdroj(std::shared_ptr<Skript> s) : s_(std::move(s)) {}
  zaklad::Vysledek<void> otevri() override {
    std::lock_guard l(s_->m);
    if (s_->otevritSelze) return zaklad::selhani("grafické zařízení nevzniklo (0x80004005)");
    return {};
  }
  std::vector<Vystup> vystupy() override {
    std::lock_guard l(s_->m);
    return s_->vystupy;
  }
  zaklad::Vysledek<void> zdvoj(int p, const Vystup& v) override {
    std::lock_guard l(s_->m);
    ++s_->zdvojeno;
    bool ok = true;
    if (!s_->zdvojeni.empty()) {
      ok = s_->zdvojeni.front();
      s_->zdvojeni.pop_front();
    }
    if (!ok) {
      if (p == 0) s_->neuspechy0.push_back(std::chrono::steady_clock::now());
      return zaklad::selhani("duplikaci nelze zapnout (0x00000008)");
    }
    if (static_cast<std::size_t>(p) >= polozky_.size()) polozky_.resize(static_cast<std::size_t>(p) + 1);
    std::uint32_t barva = 0x808080;
    for (std::size_t i = 0; i < s_->vystupy.size(); ++i) {
      if (s_->vystupy[i].X == v.X && s_->vystupy[i].Y == v.Y && i < s_->barvy.size()) barva = s_->barvy[i];
    }
    polozky_[static_cast<std::size_t>(p)] = {
        true, true, v, std::vector<std::uint32_t>(static_cast<std::size_t>(v.Sirka) * v.Vyska, barva)};
    return {};
  }
  void uvolni(int p) override {
    if (static_cast<std::size_t>(p) < polozky_.size()) polozky_[static_cast<std::size_t>(p)].zdvojeno = false;
  }
  bool maZdvojeni(int p) const override {
    return static_cast<std::size_t>(p) < polozky_.size() && polozky_[static_cast<std::size_t>(p)].zdvojeno;
  }
  Ziskano ziskej(int p, zaklad::Trvani cekej) override {
    Polozka& e = polozky_[static_cast<std::size_t>(p)];
    const ObrazBgra obraz{reinterpret_cast<const std::uint8_t*>(e.pixely.data()), e.v.Sirka * 4, e.v.Sirka, e.v.Vyska};
    if (e.prvni) {
      e.prvni = false;
      return {Ziskani::Snimek, 0, obraz};
    }
    Ziskani z = Ziskani::Vyprselo;
    std::uint32_t kod = 0;
    {
      std::lock_guard l(s_->m);
      if (!s_->ziskani.empty()) {
        z = s_->ziskani.front();
        s_->ziskani.pop_front();
        kod = s_->kodChyby;
      }
    }
    if (z == Ziskani::Vyprselo) std::this_thread::sleep_for(cekej);
    return {z, kod, obraz};
  }

 private:
  struct Polozka {
    bool zdvojeno = false;
    bool prvni = true;
    Vystup v;
    std::vector<std::uint32_t> pixely;
  };
  std::shared_ptr<Skript> s_;
  std::vector<Polozka> polozky_;
};

// Collects frames and log lines; installs the scripted source.
class SnimaniSeSkriptem : public ::testing::Test {
 protected:
  void SetUp() override {
    skript_ = std::make_shared<Skript>();
    nastavZdroj([s = skript_](zaklad::Trvani) { return std::make_unique<FalesnyZdroj>(s); });
    zaklad::chyby().nastavCil([this](std::string_view r) {
      std::lock_guard l(m_);
      if (!r.empty() && r.back() == '\n') r.remove_suffix(1);
      log_.emplace_back(r);
      cv_.notify_all();
    });
    kodovacJenH264(true);
  }
  void TearDown() override {
    ZastavVysilani();
    nastavZdroj(nullptr);
    zaklad::chyby().nastavCil(nullptr);
    kodovacJenH264(false);
  }
  ZpetneVolaniSnimku sber() {
    return [this](zaklad::Bajty b, bool k) {
      std::lock_guard l(m_);
      proud_.insert(proud_.end(), b.begin(), b.end());
      klicove_.push_back(k);
      cv_.notify_all();
    };
  }
  template <class P>
  bool pockej(P podminka, zaklad::Trvani kolik = 10s) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, kolik, podminka);
  }
  std::vector<std::string> log() {
    std::lock_guard l(m_);
    return log_;
  }

  std::shared_ptr<Skript> skript_;
  std::mutex m_;
  std::condition_variable cv_;
  zaklad::Bajty proud_;
  std::vector<bool> klicove_;
  std::vector<std::string> log_;
};

TEST_F(SnimaniSeSkriptem, PetNeuspesnychZachytuUkonciSmycku) {
  skript_->vystupy = {{0, 0, 64, 64, "A"}};
  // Every grab fails; each re-duplication right after a failure fails too, the
  // one on the next pass succeeds, so the count is never reset.
  skript_->ziskani.assign(5, Ziskani::Chyba);
  skript_->zdvojeni = {true, false, true, false, true, false, true, false, true};
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, sber()));
  ASSERT_TRUE(pockej([&] { return !log_.empty() && log_.back().starts_with("✗ snímání skončilo"); }));
  auto [duvod, skoncilo] = Skoncilo();
  EXPECT_TRUE(skoncilo);
  EXPECT_EQ(duvod, "snímek se nepodařilo získat (0x00000008)");
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 1/5",
                       "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 2/5",
                       "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 3/5",
                       "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 4/5",
                       "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 5/5",
                       "✗ snímání skončilo: snímek se nepodařilo získat (0x00000008)",
                   }));
  EXPECT_EQ(Faze().first, "konec");
  // Ended by itself: the handle stays until the transmitter stops it.
  EXPECT_EQ(SpustVysilani(30, 500, 0, 0, sber()).error().text(), "vysílání už běží");
  ZastavVysilani();
  EXPECT_TRUE(SpustVysilani(30, 500, 0, 0, sber()).has_value());
}

TEST_F(SnimaniSeSkriptem, UspesneZdvojeniPoChybeVynulujePocet) {
  skript_->vystupy = {{0, 0, 64, 64, "A"}};
  skript_->ziskani.assign(9, Ziskani::Chyba);
  // Four failures, then a re-duplication right after the fourth that works; then
  // five more failures in a row end the loop.
  skript_->zdvojeni = {true, false, true, false, true, false, true, true, false,
                       true, false, true, false, true, false, true, false};
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, sber()));
  ASSERT_TRUE(pockej([&] { return log_.size() >= 10; }));
  const auto radky = log();
  ASSERT_EQ(radky.size(), 10u);
  EXPECT_EQ(radky[3], "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 4/5");
  EXPECT_EQ(radky[4], "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 1/5");
  EXPECT_EQ(radky[8], "✗ snímání: snímek se nepodařilo získat (0x00000008), pokus o obnovu 5/5");
  EXPECT_EQ(radky[9], "✗ snímání skončilo: snímek se nepodařilo získat (0x00000008)");
}

// A grab that fails because the screen has just changed size is the change: reported once as such,
// no failure counted.
TEST_F(SnimaniSeSkriptem, ChybaZachytuPoZmeneVelikostiJeZmena) {
  skript_->vystupy = {{0, 0, 64, 64, "A"}};
  std::atomic<int> zmen = 0;
  PriZmeneObrazovky([&] { ++zmen; });
  struct Odeber {
    ~Odeber() { PriZmeneObrazovky(nullptr); }
  } odeber;
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 0, sber()));
  ASSERT_TRUE(pockej([&] { return !klicove_.empty(); }));
  {
    std::lock_guard l(skript_->m);
    skript_->vystupy = {{0, 0, 48, 32, "A"}};
    skript_->ziskani = {Ziskani::Chyba};
  }
  ASSERT_TRUE(testy::pockej([] { return Faze().first == "čekání na nové spuštění po změně obrazovky"; }));
  EXPECT_EQ(zmen.load(), 1);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "snímání: obrazovka se změnila (48×32 na [0,0]), čekám na nové spuštění",
                   }));
  ZastavVysilani();
}

// Lost access over the same outputs is only a re-duplication. Outputs that moved are reported
// once and grabbed no more; with no restart the capture ends by itself after 10 s.
TEST_F(SnimaniSeSkriptem, ZmenaRozlozeniBezRestartu) {
  skript_->vystupy = {{0, 0, 64, 64, "A"}, {64, 0, 64, 64, "B"}};
  std::atomic<int> zmen = 0;
  PriZmeneObrazovky([&] { ++zmen; });
  struct Odeber {
    ~Odeber() { PriZmeneObrazovky(nullptr); }
  } odeber;
  ASSERT_TRUE(SpustVysilani(30, 500, 0, MonitorSlozeny, sber()));
  ASSERT_TRUE(pockej([&] { return !klicove_.empty(); }));
  const auto ztrat = [&](std::vector<Vystup> vystupy) {
    std::lock_guard l(skript_->m);
    skript_->vystupy = std::move(vystupy);
    skript_->ziskani = {Ziskani::PristupZtracen};
  };
  const int zdvojeno = [&] {
    std::lock_guard l(skript_->m);
    return skript_->zdvojeno;
  }();
  ztrat(skript_->vystupy);
  ASSERT_TRUE(testy::pockej([&] {
    std::lock_guard l(skript_->m);
    return skript_->zdvojeno > zdvojeno;
  }));
  EXPECT_EQ(zmen.load(), 0);

  ztrat({{0, 0, 64, 64, "A"}, {128, 0, 64, 48, "B"}});
  ASSERT_TRUE(pockej([&] { return !log_.empty() && log_.back().starts_with("✗ snímání skončilo"); }, 20s));
  EXPECT_EQ(zmen.load(), 1);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "snímání: obrazovka se změnila (64×64 na [0,0], 64×48 na [128,0]), čekám na nové spuštění",
                       "✗ snímání skončilo: obrazovka se změnila a snímání se znovu nespustilo",
                   }));
  EXPECT_EQ(Skoncilo(), std::pair(std::string("obrazovka se změnila a snímání se znovu nespustilo"), true));
}

TEST_F(SnimaniSeSkriptem, ChybyStartu) {
  struct Pripad {
    const char* nazev;
    bool otevritSelze;
    std::vector<Vystup> vystupy;
    std::deque<bool> zdvojeni;
    int monitor;
    std::string chyba;
  } pripady[] = {
      {"zařízení", true, {{0, 0, 64, 64, ""}}, {}, 0, "grafické zařízení nevzniklo (0x80004005)"},
      {"bez výstupu", false, {}, {}, 0, "žádná obrazovka (0x80004005)"},
      {"složený bez výstupu", false, {{0, 0, 64, 64, ""}}, {false}, 255, "žádná obrazovka (0x80004005)"},
      {"duplikace", false, {{0, 0, 64, 64, ""}}, {false}, 0, "duplikaci nelze zapnout (0x00000008)"},
  };
  for (const Pripad& p : pripady) {
    {
      std::lock_guard l(skript_->m);
      skript_->otevritSelze = p.otevritSelze;
      skript_->vystupy = p.vystupy;
      skript_->zdvojeni = p.zdvojeni;
    }
    auto r = SpustVysilani(30, 500, 0, p.monitor, sber());
    ASSERT_FALSE(r.has_value()) << p.nazev;
    EXPECT_EQ(r.error().text(), p.chyba) << p.nazev;
    EXPECT_FALSE(VynutKlicovySnimek()) << p.nazev;
  }
  // A failed start leaves nothing held: the next one runs.
  {
    std::lock_guard l(skript_->m);
    skript_->otevritSelze = false;
    skript_->vystupy = {{0, 0, 64, 64, ""}};
    skript_->zdvojeni.clear();
  }
  EXPECT_TRUE(SpustVysilani(30, 500, 0, 0, sber()).has_value());
  EXPECT_TRUE(VynutKlicovySnimek());
  // A capture that was stopped did not end by itself.
  ZastavVysilani();
  EXPECT_FALSE(Skoncilo().second);
  EXPECT_EQ(Faze().first, "konec");
  EXPECT_FALSE(VynutKlicovySnimek());
}

// Two outputs left and right of the origin compose into their bounding box, the
// strip under the lower one black.
TEST_F(SnimaniSeSkriptem, SlozenyObrazZaporneSouradnice) {
  skript_->vystupy = {{-640, 0, 640, 360, "L"}, {0, 0, 800, 480, "P"}};
  skript_->barvy = {0x0000FF00, 0x00FF0000};  // green, red (BGRX in memory: 0x00RRGGBB)
  ASSERT_TRUE(SpustVysilani(30, 2000, 0, 255, sber()));
  ASSERT_TRUE(pockej([&] { return !klicove_.empty(); }));
  ZastavVysilani();
  test::Slozka s;
  zaklad::Bajty proud;
  {
    std::lock_guard l(m_);
    proud = proud_;
  }
  test::zapisSoubor(s / "s.h264", proud);
  test::Rozbor r = test::rozeber(s / "s.h264", "h264");
  EXPECT_EQ(r.sirka, 1440);
  EXPECT_EQ(r.vyska, 480);
  // The last decoded picture sampled in the three regions.
  test::Obraz o = test::posledniSnimek(s / "s.h264", "h264");
  ASSERT_FALSE(o.rgb.empty()) << o.chyby;
  EXPECT_TRUE(o.jeBarva(320, 180, 0x00FF00));
  EXPECT_TRUE(o.jeBarva(1040, 240, 0xFF0000));
  EXPECT_TRUE(o.jeBarva(320, 420, 0x000000));
}

// Composed outputs that all lost their duplication and cannot get it back: the loop
// pauses between attempts instead of spinning.
TEST_F(SnimaniSeSkriptem, SlozenyObrazBezZdvojeniNeotaci) {
  skript_->vystupy = {{0, 0, 64, 64, "A"}, {64, 0, 64, 64, "B"}};
  skript_->ziskani = {Ziskani::Chyba, Ziskani::Chyba};
  skript_->zdvojeni = {true, true};
  skript_->zdvojeni.insert(skript_->zdvojeni.end(), 100000, false);
  ASSERT_TRUE(SpustVysilani(30, 500, 0, 255, sber()));
  ASSERT_TRUE(pockej([&] { return !klicove_.empty(); }));
  const auto neuspechy = [&] {
    std::lock_guard l(skript_->m);
    return skript_->neuspechy0;
  };
  // Attempts go on, each at least the pause after the one before (a slow machine only
  // lengthens the gaps; a spinning loop makes them short).
  ASSERT_TRUE(testy::pockej([&] { return neuspechy().size() >= 4; }));
  ZastavVysilani();
  const auto casy = neuspechy();
  for (std::size_t i = 1; i < casy.size(); ++i) EXPECT_GE(casy[i] - casy[i - 1], 200ms) << i;
}

TEST_F(SnimaniSeSkriptem, PopisyVystupu) {
  struct Pripad {
    std::vector<Vystup> vystupy;
    std::vector<std::pair<std::string, bool>> ocekavano;
  } pripady[] = {
      {{{0, 0, 64, 64, ""}}, {{"Hlavní obrazovka", true}}},
      {{{0, 0, 64, 64, "DP-1"}}, {{"DP-1", true}}},
      {{{0, 0, 64, 64, "DP-1"}, {-1920, 0, 64, 64, "HDMI-2"}}, {{"1 · DP-1", true}, {"2 · HDMI-2", false}}},
      {{{10, 0, 64, 64, ""}, {0, 0, 64, 64, ""}}, {{"Hlavní obrazovka", false}, {"Obrazovka 2", true}}},
  };
  for (const Pripad& p : pripady) {
    {
      std::lock_guard l(skript_->m);
      skript_->vystupy = p.vystupy;
    }
    auto [seznam, ok] = SeznamMonitoru();
    ASSERT_TRUE(ok);
    ASSERT_EQ(seznam.size(), p.ocekavano.size());
    for (std::size_t i = 0; i < seznam.size(); ++i) {
      EXPECT_EQ(seznam[i].Index, static_cast<int>(i));
      EXPECT_EQ(seznam[i].Jmeno, p.ocekavano[i].first);
      EXPECT_EQ(seznam[i].Primarni, p.ocekavano[i].second);
      EXPECT_EQ(seznam[i].X, p.vystupy[i].X);
    }
  }
  {
    std::lock_guard l(skript_->m);
    skript_->otevritSelze = true;
  }
  EXPECT_FALSE(SeznamMonitoru().second);
}

}  // namespace
}  // namespace snimac
