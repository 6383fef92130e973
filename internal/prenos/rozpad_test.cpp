#include "prenos/rozpad.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

#include "testy/cekani.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace {

using namespace std::chrono_literals;
using prenos::HlidacRozpadu;

// The end callback: records reasons; each call waits until the test says how it ended.
struct Konec {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> duvody;
  std::vector<bool> vysledky;  // answers for the calls, in order; a call waits for its own

  bool operator()(const std::string& duvod) {
    std::unique_lock l(m);
    duvody.push_back(duvod);
    const std::size_t moje = duvody.size();
    cv.notify_all();
    cv.wait(l, [&] { return vysledky.size() >= moje; });
    return vysledky[moje - 1];
  }
  void odpovez(bool obnoveno) {
    std::lock_guard l(m);
    vysledky.push_back(obnoveno);
    cv.notify_all();
  }
  // Waits (really) until the callback was called n times.
  bool pockejNa(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 5s, [&] { return duvody.size() >= n; });
  }
  std::size_t volani() {
    std::lock_guard l(m);
    return duvody.size();
  }
};

class Hlidac : public testing::Test {
 protected:
  void TearDown() override {
    k->odpovez(false);  // lets a callback still waiting go
    h->Zavri();
  }
  // A restore that returned re-arms the watcher on the callback's thread a moment later.
  bool pockejNaVypadek() {
    return testy::pockej([&] { return h->Vypadlo(); }, 1s);
  }

  zaklad::FalesneHodiny hodiny;
  // Shared with the callback: a detached timer thread may still be returning from it at the end.
  std::shared_ptr<Konec> k = std::make_shared<Konec>();
  std::shared_ptr<HlidacRozpadu> h = prenos::NovyHlidacRozpadu(
      35s, [k = k](const std::string& d) { return (*k)(d); }, hodiny);
};

TEST_F(Hlidac, NavratDoLhutyZastaviOdpocet) {
  h->Spojeno();
  EXPECT_TRUE(h->Vypadlo());
  EXPECT_FALSE(h->Vypadlo()) << "odpočet už běží";
  hodiny.posun(20s);
  h->Spojeno();
  // The countdown was stopped and joined: nothing is left to fire.
  EXPECT_EQ(zaklad::spicich(hodiny), 0);
  hodiny.posun(30s);
  EXPECT_EQ(k->volani(), 0u);
  // A later break gets its whole grace period again: a second short of it the countdown sleeps on.
  EXPECT_TRUE(h->Vypadlo());
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  hodiny.posun(34s);
  ASSERT_TRUE(zaklad::pockejNaProbuzeni(hodiny));
  EXPECT_EQ(zaklad::spicich(hodiny), 1);
  EXPECT_EQ(k->volani(), 0u);
  hodiny.posun(1s);
  ASSERT_TRUE(k->pockejNa(1));
  EXPECT_EQ(k->duvody[0], "nevrátilo se do 35s");
}

TEST_F(Hlidac, PredPrvnimSpojenimSeNicNedeje) {
  EXPECT_FALSE(h->Vypadlo());
  h->Selhalo("failed");
  EXPECT_EQ(zaklad::spicich(hodiny), 0) << "žádný odpočet";
  hodiny.posun(1min);
  EXPECT_EQ(k->volani(), 0u);
}

TEST_F(Hlidac, BehemObnovySeDalsiRozpadyPrehlizejiAPoUspechuSeHlidaZnovu) {
  h->Spojeno();
  ASSERT_TRUE(h->Vypadlo());
  hodiny.posun(35s);
  ASSERT_TRUE(k->pockejNa(1));
  // The restore runs (the callback waits): breaks and failures are ignored, Spojeno is harmless.
  EXPECT_FALSE(h->Vypadlo());
  h->Selhalo("failed");
  h->Spojeno();
  EXPECT_EQ(zaklad::spicich(hodiny), 0) << "žádný další odpočet";
  EXPECT_EQ(k->volani(), 1u);
  k->odpovez(true);
  // Restored: the next break is watched with a new grace period.
  ASSERT_TRUE(pockejNaVypadek());
  hodiny.posun(35s);
  ASSERT_TRUE(k->pockejNa(2));
  EXPECT_EQ(k->duvody[1], "nevrátilo se do 35s");
}

TEST_F(Hlidac, SelhaniKonciHnedASDuvodem) {
  h->Spojeno();
  ASSERT_TRUE(h->Vypadlo());
  // Returns while the callback still runs: the caller is the stack's event thread.
  h->Selhalo("stav failed");
  ASSERT_TRUE(k->pockejNa(1));
  EXPECT_EQ(k->duvody[0], "stav failed");
  // The grace timer was stopped by the end: it never fires a second end.
  k->odpovez(false);
  EXPECT_EQ(zaklad::spicich(hodiny), 0);
  hodiny.posun(1min);
  // Not restored: the watcher has ended (once the end's thread let go of it).
  ASSERT_TRUE(testy::pockej([&] { return h.use_count() == 1; }));
  EXPECT_FALSE(h->Vypadlo());
  h->Selhalo("failed");
  EXPECT_EQ(h.use_count(), 1) << "žádné další ukončení";
  EXPECT_EQ(k->volani(), 1u);
}

TEST_F(Hlidac, ZavreniBehemObnovyUzNicNeobnovi) {
  h->Spojeno();
  h->Selhalo("failed");
  ASSERT_TRUE(k->pockejNa(1));
  h->Zavri();
  k->odpovez(true);
  // The end's thread has returned from the restore and let go of the watcher.
  ASSERT_TRUE(testy::pockej([&] { return h.use_count() == 1; }));
  EXPECT_FALSE(h->Vypadlo());
}

TEST_F(Hlidac, HlidacZanikneBehemObnovy) {
  // The session drops its watcher while the timer's end callback still runs.
  h->Spojeno();
  ASSERT_TRUE(h->Vypadlo());
  hodiny.posun(35s);
  ASSERT_TRUE(k->pockejNa(1));
  std::weak_ptr<HlidacRozpadu> w = h;
  h->Zavri();
  h.reset();
  EXPECT_FALSE(w.expired()) << "běžící obnova hlídač drží";
  k->odpovez(true);
  EXPECT_TRUE(testy::pockej([&] { return w.expired(); }, 5s));
  h = prenos::NovyHlidacRozpadu(
      35s, [](const std::string&) { return false; }, hodiny);
}

TEST(Otisk, CteniAPorovnani) {
  const std::string a = "v=0\r\na=ice-ufrag:x\r\na=fingerprint:sha-256 AB:CD:EF\r\n";
  struct Pripad {
    const char* nazev;
    std::string popis;
    std::optional<std::string> otisk;
    bool stejny;
  } pripady[] = {
      {"jiná velikost písmen", "a=fingerprint:SHA-256 ab:cd:ef\n", "sha-256 ab:cd:ef", true},
      {"mezery kolem řádku", "  a=fingerprint:  sha-256 ab:cd:ef  \r\n", "sha-256 ab:cd:ef", true},
      {"prázdná hodnota se přeskočí", "a=fingerprint:\r\na=fingerprint:sha-256 ab:cd:ef\r\n", "sha-256 ab:cd:ef", true},
      {"první platný platí", "a=fingerprint:sha-256 11:22\r\na=fingerprint:sha-256 ab:cd:ef\r\n", "sha-256 11:22",
       false},
      {"jiný certifikát", "a=fingerprint:sha-256 ab:cd:00\r\n", "sha-256 ab:cd:00", false},
      {"bez otisku", "v=0\r\na=ice-ufrag:x\r\n", std::nullopt, false},
      {"otisk jen uvnitř řádku", "x a=fingerprint:sha-256 ab:cd:ef\r\n", std::nullopt, false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    EXPECT_EQ(prenos::OtiskProtejsku(p.popis), p.otisk);
    EXPECT_EQ(prenos::TenSamyProtejsek(a, p.popis), p.stejny);
    EXPECT_EQ(prenos::TenSamyProtejsek(p.popis, a), p.stejny);
  }
  EXPECT_FALSE(prenos::TenSamyProtejsek("v=0\r\n", "v=0\r\n")) << "dva popisy bez otisku nejsou táž protistrana";
}

}  // namespace
