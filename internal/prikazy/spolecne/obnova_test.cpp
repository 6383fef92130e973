/*
 * Checks restoring a broken connection on two levels. The retry loop and the connection wait run
 * against connections that never connect or lose their peer, on clocks the tests control, so
 * schedules covering minutes can be compared exactly. The restore attempts then run between two
 * real local peers that meet through a test signalling service. The fixture connects them first,
 * because a restore needs an applied description, a known fingerprint and a stored first exchange
 * to pass over. The ICE user fragment serves throughout as the mark that tells one negotiation
 * round from another.
 */
#include "prikazy/spolecne/obnova.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "prenos/zpravy.hpp"
#include "prikazy/spolecne/pomoc_test.hpp"
#include "signalizace/pomoc_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"

namespace {

using namespace std::chrono_literals;
using namespace prikazy::test;
using prikazy::obnovaProtejsku;
using signalizace::test::SkokoveHodiny;
using zaklad::Vysledek;

// ---- the restore loop and the wait, on a clock that jumps ----

struct Prubeh {
  // When each attempt began, measured on the jumping clock from the start of the run, so waits and
  // attempt durations add up exactly.
  std::vector<zaklad::Trvani> starty;
  bool obnoveno = false;
  std::vector<std::string> radky;
};

// Runs the loop with an attempt that takes `trva` and then gives `vysledek`.
Prubeh obnov(webrtc::PeerConnection& pc, zaklad::Trvani trva, Vysledek<void> vysledek) {
  // A fresh clock for each run makes the first attempt start at 0 s, whatever an earlier run used
  // up.
  SkokoveHodiny h;
  testy::ZachytLogu log;
  Prubeh p;
  p.obnoveno = prikazy::zkusObnovit(
      [&]() -> Vysledek<void> {
        p.starty.push_back(h.uplynulo());
        // Moves the loop's own clock, so a long attempt eats into the 120 s limit without taking
        // real time.
        if (trva > 0s) h.spi(trva, {});
        return vysledek;
      },
      pc, h);
  p.radky = log.radky();
  return p;
}

TEST(ZkusObnovit, RozvrhPokusu) {
  auto pc = *prenos::NoveSpojeni(bezServeru());  // never connects
  const Vysledek<void> nevyslo = zaklad::selhani("protistrana neodpověděla: druhá strana se do 15s neozvala");
  {
    SCOPED_TRACE("pokusy hned selhávají");
    const Prubeh p = obnov(*pc, 0s, nevyslo);
    EXPECT_FALSE(p.obnoveno);
    // The gaps 2, 4, 8 and 16 s add up to these starts: 0, 0+2=2, 2+4=6, 6+8=14, 14+16=30.
    EXPECT_EQ(p.starty, (std::vector<zaklad::Trvani>{0s, 2s, 6s, 14s, 30s}));
    // Five attempts give two lines each, the start and the failure. Nothing follows the fifth
    // failure, which came well inside the limit, so index 8 is the start of the last attempt.
    ASSERT_EQ(p.radky.size(), 10u);
    EXPECT_EQ(p.radky[0], "  obnova spojení, pokus 1 z 5…\n");
    EXPECT_EQ(p.radky[1], "  obnova nevyšla: protistrana neodpověděla: druhá strana se do 15s neozvala\n");
    EXPECT_EQ(p.radky[8], "  obnova spojení, pokus 5 z 5…\n");
  }
  {
    SCOPED_TRACE("každý pokus trvá 30 s: pátý by začal po termínu");
    const Prubeh p = obnov(*pc, 30s, nevyslo);
    // Each gap counts from the end of an attempt: 0+30+2=32, 32+30+4=66, 66+30+8=104. The fourth
    // ends at 134 s, past the 120 s limit, so no fifth follows.
    EXPECT_EQ(p.starty, (std::vector<zaklad::Trvani>{0s, 32s, 66s, 104s}));
    ASSERT_FALSE(p.radky.empty());
    EXPECT_EQ(p.radky.back(), "  obnova se vzdává po 2m0s\n");
  }
  {
    SCOPED_TRACE("popisy se vymění, spojení nepřijde do termínu");
    const Prubeh p = obnov(*pc, 1s, zaklad::ok());
    EXPECT_FALSE(p.obnoveno);
    // The exchange succeeds at 1 s and the wait for the connection takes the rest of the 120 s.
    // This connection neither connects nor fails, so no time is left for a second attempt.
    EXPECT_EQ(p.starty, std::vector<zaklad::Trvani>{0s});
    EXPECT_EQ(p.radky, (std::vector<std::string>{"  obnova spojení, pokus 1 z 5…\n",
                                                 "  popisy se vyměnily, ale spojení se nenavázalo\n",
                                                 "  obnova se vzdává po 2m0s\n"}));
  }
  pc->close();
}

TEST(PockejNaSpojeni, NoveAZavrene) {
  auto pc = *prenos::NoveSpojeni(bezServeru());
  SkokoveHodiny h;
  EXPECT_FALSE(prikazy::pockejNaSpojeni(*pc, 1s, h));
  EXPECT_EQ(h.uplynulo(), 1s);
  // One second in steps of 200 ms is five sleeps; the state is new throughout, so only the time
  // limit ends the wait.
  EXPECT_EQ(h.spanku(), 5) << "dívá se každých 200 ms";
  pc->close();
  SkokoveHodiny h2;
  EXPECT_FALSE(prikazy::pockejNaSpojeni(*pc, 1min, h2));
  EXPECT_EQ(h2.spanku(), 0) << "zavřené spojení končí hned";
}

// Time that stands still, so a wait on it can only end through the connection's state; its sleeps
// are real and short, so the connection moves meanwhile. After 30 s of them it gives the wait up.
class StojiciHodiny final : public zaklad::Hodiny {
 public:
  // A constant time never reaches the deadline the caller computes from it, so a 60 s wait cannot
  // expire here.
  zaklad::Okamzik ted() override { return zaklad::Okamzik{} + 1h; }
  std::int64_t unixNs() override { return 1'700'000'000'000'000'000; }
  bool spiDo(zaklad::Okamzik, std::stop_token stop) override {
    if (std::chrono::steady_clock::now() > vzdaSe_) {
      // Lets the test tell this emergency exit from a wait that ended through the connection's
      // state, since both return false.
      vzdano = true;
      return false;
    }
    std::this_thread::sleep_for(20ms);
    return !stop.stop_requested();
  }
  bool vzdano = false;

 private:
  std::chrono::steady_clock::time_point vzdaSe_ = std::chrono::steady_clock::now() + 30s;
};

TEST(PockejNaSpojeni, SelhaniKonciCekani) {
  // The peer vanishes once the descriptions are exchanged: checking, then failed after a few
  // seconds; the wait ends there instead of running out its time.
  Strana a(bezServeru()), b(bezServeru());
  (void)a.pc->createDataChannel("ovladani");
  auto nabidka = mistniPopis(a, a.pc->createOffer());
  ASSERT_TRUE(nabidka);
  ASSERT_TRUE(b.pc->setRemoteDescription({webrtc::SdpType::offer, nabidka->Sdp}));
  auto odpoved = mistniPopis(b, b.pc->createAnswer());
  ASSERT_TRUE(odpoved);
  // Closed before the other end applies the answer, so its checks go to a peer that is already
  // gone and it can never connect.
  b.pc->close();
  ASSERT_TRUE(a.pc->setRemoteDescription({webrtc::SdpType::answer, odpoved->Sdp}));
  StojiciHodiny h;
  EXPECT_FALSE(prikazy::pockejNaSpojeni(*a.pc, 60s, h));
  EXPECT_FALSE(h.vzdano) << "čekání neskončilo selháním spojení";
  EXPECT_EQ(a.pc->connectionState(), webrtc::PeerConnectionState::failed);
}

// ---- restore attempts of real peers through the test signalling service ----

class Obnova : public testing::Test {
 protected:
  static void SetUpTestSuite() { testy::duverujTestoveCA(); }
  std::shared_ptr<signalizace::Seznameni> vymena() {
    // Each call builds a separate client of the same session and key, so the two ends share
    // nothing but what the service stores.
    return std::make_shared<signalizace::Sluzba>(sluzba.adresa(), "relace-obnova", "klic-relace");
  }
  void SetUp() override {
    sluzba.prijimejKlic("klic-relace");
    // The channel has to exist before the first offer is created, so that the offer describes a
    // data connection.
    vysilac.pridej(*prenos::ZalozKanalObrazu(*vysilac.pc));
    auto s = seznam(vysilac, vymena(), prijemce, vymena());
    ASSERT_TRUE(s) << s.error().text();
    setkani = *s;
    // Both ends must be connected before a test starts, or a later success could come from the
    // first negotiation instead of the restore.
    ASSERT_TRUE(prikazy::pockejNaSpojeni(*vysilac.pc, 20s));
    ASSERT_TRUE(prikazy::pockejNaSpojeni(*prijemce.pc, 20s));
  }
  std::string ufragProtejsku(Strana& s) { return prikazy::ufragPopisu(s.pc->remoteDescription()->sdp); }
  std::string mujUfrag(Strana& s) { return prikazy::ufragPopisu(s.pc->localDescription()->sdp); }

  // Members are initialised in declaration order, so this takes effect before the settings of
  // either end are built.
  testy::Promenna bezTurn{"VORLANEX_TURN", std::nullopt};
  testy::SignalizacniSluzba sluzba;
  Strana vysilac{bezServeru()}, prijemce{bezServeru()};
  Setkani setkani;
};

// An exchange that tells which descriptions its waits were shown and passed over.
class SledovanaVymena final : public signalizace::Seznameni {
 public:
  explicit SledovanaVymena(std::shared_ptr<signalizace::Seznameni> s) : s_(std::move(s)) {}
  zaklad::Vysledek<void> Smaz(std::string_view klic) const override { return s_->Smaz(klic); }
  zaklad::Vysledek<void> Uloz(std::string_view klic, const signalizace::Popis& p) const override {
    return s_->Uloz(klic, p);
  }
  // The ICE user fragments of the descriptions passed over so far.
  std::vector<std::string> preskoceno() const {
    std::lock_guard l(m_);
    return preskoceno_;
  }

 protected:
  zaklad::Vysledek<signalizace::Popis> pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat,
                                              const signalizace::Vyber& vyber, std::stop_token stop) const override {
    // Hands the wait on to the wrapped exchange with a predicate around the caller's: the choice
    // stays the caller's, and only refusals are noted.
    return s_->Pockej(
        klic, odKdy, cekat,
        [&](const signalizace::Popis& p) {
          // An empty predicate accepts everything, so it must be tested before the call.
          if (!vyber || vyber(p)) return true;
          std::lock_guard l(m_);
          preskoceno_.push_back(prikazy::ufragPopisu(p.Sdp));
          return false;
        },
        std::move(stop));
  }

 private:
  std::shared_ptr<signalizace::Seznameni> s_;
  // The waiting thread adds entries while the test thread reads them; mutable because the
  // overridden methods are const.
  mutable std::mutex m_;
  mutable std::vector<std::string> preskoceno_;
};

TEST_F(Obnova, OdpovidajiciPreskociUzPrijatouNabidku) {
  // The first offer is still stored and counts as new for the answering side's restore (within the
  // exchange's margin; here whatever the first exchange took): it must be passed over, and the
  // restore offer that comes after it answered.
  const std::string puvodni = ufragProtejsku(prijemce);
  auto sledovana = std::make_shared<SledovanaVymena>(setkani.prijemce->seznameni);
  setkani.prijemce->seznameni = sledovana;
  setkani.prijemce->odKdy = zaklad::Cas{};
  // Declared before the thread that writes it, so it outlives that thread even when an assertion
  // leaves the test early.
  Vysledek<void> odpoved = zaklad::selhani("neproběhlo");
  std::jthread odpovida([&] { odpoved = setkani.prijemce->Odpovez(); });
  // The restore offer may be made only after the old one was seen and refused, otherwise it would
  // replace the old one and the skip would go untested.
  ASSERT_TRUE(testy::pockej([&] { return !sledovana->preskoceno().empty(); }, 20s));
  EXPECT_EQ(sledovana->preskoceno().front(), puvodni);
  testy::ZachytLogu log;
  const bool obnoveno = prikazy::zkusObnovit([&] { return setkani.vysilac->Nabidni(); }, *vysilac.pc);
  // The result belongs to the other thread until it has been joined.
  odpovida.join();
  ASSERT_TRUE(odpoved) << odpoved.error().text();
  EXPECT_TRUE(obnoveno);
  EXPECT_EQ(log.radky(), (std::vector<std::string>{"  obnova spojení, pokus 1 z 5…\n", "  ✓ spojení obnoveno\n"}));
  EXPECT_NE(ufragProtejsku(prijemce), puvodni);
  // Each end's remote fragment must equal the other's local one, which shows that both moved to
  // the same new round.
  EXPECT_EQ(ufragProtejsku(prijemce), mujUfrag(vysilac));
  EXPECT_EQ(ufragProtejsku(vysilac), mujUfrag(prijemce));
  EXPECT_TRUE(prikazy::pockejNaSpojeni(*prijemce.pc, 20s));
  // The success moved this time on from the zero set above. The 5 s allow for the two ends
  // finishing at different moments.
  EXPECT_GT(setkani.prijemce->odKdy, setkani.vysilac->odKdy - 5s);
  // The channel made before the restore carries on.
  auto obraz = vysilac.kanal("obraz");
  ASSERT_TRUE(obraz);
  ASSERT_TRUE(obraz->send(prenos::Zabal(1, 0, true, zaklad::Bajty{1, 2, 3})));
  EXPECT_EQ(prijemce.prijato("obraz", 1).size(), 1u);
}

// What an intruder with a certificate of its own stores in the exchange.
struct Vetrelec {
  // A connection of its own brings its own certificate, so its descriptions are well formed but
  // carry a different fingerprint.
  Strana s{bezServeru()};
  signalizace::Popis nabidka() {
    (void)s.pc->createDataChannel("ovladani");
    return *mistniPopis(s, s.pc->createOffer());
  }
  signalizace::Popis odpovez(const signalizace::Popis& nabidka) {
    EXPECT_TRUE(s.pc->setRemoteDescription({webrtc::SdpType::offer, nabidka.Sdp}));
    return *mistniPopis(s, s.pc->createAnswer());
  }
};

TEST_F(Obnova, OdpovedSCizimOtiskemSeOdmitne) {
  Vetrelec cizi;
  auto z = vymena();
  const auto puvodni = vysilac.pc->remoteDescription()->sdp;
  // Read before the restore, because the new offer replaces the local description and its
  // fragment.
  const std::string prvni = mujUfrag(vysilac);
  std::jthread podvrh([&] {
    auto nabidka = z->Pockej(signalizace::KlicNabidky, ted() - 1s, 20s,
                             [&](const signalizace::Popis& p) { return prikazy::ufragPopisu(p.Sdp) != prvni; });
    ASSERT_TRUE(nabidka);
    ASSERT_TRUE(z->Uloz(signalizace::KlicOdpovedi, cizi.odpovez(*nabidka)));
  });
  const auto r = setkani.vysilac->Nabidni();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "odpověď má jiný otisk certifikátu — není to táž protistrana");
  EXPECT_EQ(vysilac.pc->remoteDescription()->sdp, puvodni) << "cizí odpověď se nepoužila";
}

TEST_F(Obnova, NabidkaSCizimOtiskemSeOdmitne) {
  Vetrelec cizi;
  const auto puvodni = prijemce.pc->remoteDescription()->sdp;
  ASSERT_TRUE(vymena()->Uloz(signalizace::KlicNabidky, cizi.nabidka()));
  const auto r = setkani.prijemce->Odpovez();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "nabídka má jiný otisk certifikátu — není to táž protistrana");
  EXPECT_EQ(prijemce.pc->remoteDescription()->sdp, puvodni);
  // The refusal has to come before any answer is made or stored: the service still holds the
  // answer with the receiver's current fragment.
  EXPECT_NE(sluzba.ulozene("relace-obnova", "odpoved")->find(mujUfrag(prijemce)), std::string::npos)
      << "uložená odpověď je pořád ta první";
}

TEST_F(Obnova, ProtistranaMlci) {
  setkani.vysilac->cekani = 1s;
  auto r = setkani.vysilac->Nabidni();
  ASSERT_FALSE(r);
  // The first answer is still stored, yet the attempt times out, because an answer already applied
  // does not count.
  EXPECT_EQ(r.error().text(), "protistrana neodpověděla: druhá strana se do 1s neozvala");
  setkani.prijemce->cekani = 1s;
  // The attempt above has just stored a fresh offer with a new fragment, which would be answered;
  // moving the time 10 s ahead makes it count as old.
  setkani.prijemce->odKdy = ted() + 10s;  // nothing newer than this will come
  r = setkani.prijemce->Odpovez();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "protistrana nenabídla obnovu: druhá strana se do 1s neozvala");
}

}  // namespace
