// The gathering wait and the path texts with a real relay server (coturn on loopback).
#include <gtest/gtest.h>

#include <thread>

#include "prenos/spojeni.hpp"
#include "testy/coturn.hpp"

namespace {

using namespace std::chrono_literals;
using prenos::NastaveniSpojeni;

// The relay server is a member, so a new one is constructed with the fixture for each test. When
// it did not start, the fatal assertion in SetUp keeps the test body from running.
class Relay : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(turn.ok()) << "coturn se nespustil"; }
  NastaveniSpojeni nastaveni(bool jenRelay) {
    NastaveniSpojeni n;
    n.Ice.Adresy = {"127.0.0.1"};
    n.JenRelay = jenRelay;
    n.Turn = {{turn.turn(), testy::Coturn::Uzivatel, testy::Coturn::Heslo}};
    return n;
  }
  testy::Coturn turn;
};

// Offer and answer after each side's gathering wait; the two summaries.
std::pair<std::string, std::string> propoj(webrtc::PeerConnection& a, webrtc::PeerConnection& b,
                                           const NastaveniSpojeni& n) {
  // The wait is set up before setLocalDescription, because that call starts gathering. The
  // description is read after Pockej, so the candidates travel inside it; nothing here passes them
  // on later one by one.
  auto sa = prenos::ZacniSberAdres(a, n);
  EXPECT_TRUE(a.setLocalDescription(*a.createOffer()));
  std::string souhrnA = sa->Pockej();
  EXPECT_TRUE(b.setRemoteDescription(*a.localDescription()));
  auto sb = prenos::ZacniSberAdres(b, n);
  EXPECT_TRUE(b.setLocalDescription(*b.createAnswer()));
  std::string souhrnB = sb->Pockej();
  EXPECT_TRUE(a.setRemoteDescription(*b.localDescription()));
  return {souhrnA, souhrnB};
}

TEST_F(Relay, SberCekaNaRelay) {
  const NastaveniSpojeni n = nastaveni(false);
  auto pc = *prenos::NoveSpojeni(n);
  (void)pc->createDataChannel("ovladani");
  auto sber = prenos::ZacniSberAdres(*pc, n);
  ASSERT_TRUE(pc->setLocalDescription(*pc->createOffer()));
  const std::string souhrn = sber->Pockej();
  EXPECT_NE(souhrn.find("relay 1)"), std::string::npos) << souhrn;
  const std::string sdp = pc->localDescription()->sdp;
  EXPECT_NE(sdp.find("typ relay"), std::string::npos);
  // With all paths allowed, waiting for the relay must not cost the host candidate.
  EXPECT_NE(sdp.find("typ host"), std::string::npos);
  pc->close();
}

TEST_F(Relay, CestaPresPreposilani) {
  const NastaveniSpojeni n = nastaveni(true);
  auto a = *prenos::NoveSpojeni(n);
  auto b = *prenos::NoveSpojeni(n);
  (void)a->createDataChannel("ovladani");
  auto [souhrnA, souhrnB] = propoj(*a, *b, n);
  // Relay-only settings leave out the host address, so the single relay candidate is the whole
  // count.
  EXPECT_NE(souhrnA.find("ice: 1 adres"), std::string::npos) << souhrnA;
  EXPECT_NE(souhrnB.find("(srflx 0, relay 1)"), std::string::npos) << souhrnB;
  // Polls for up to 300 × 50 ms = 15 s; the assertion below reports a timeout.
  for (int i = 0; i < 300 && a->connectionState() != webrtc::PeerConnectionState::connected; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(a->connectionState(), webrtc::PeerConnectionState::connected);
  const std::string cesta = prenos::Cesta(*a);
  // The expected text stops at the second bracket, so the type of the remote candidate is left
  // open.
  EXPECT_TRUE(cesta.starts_with("cesta: 127.0.0.1 (relay) → 127.0.0.1 (")) << cesta;
  EXPECT_TRUE(cesta.ends_with("\n        ⚠ přes přeposílání — data tečou cizím serverem")) << cesta;
  EXPECT_EQ(prenos::KratkaCesta(*b), "přes relay");
  EXPECT_EQ(prenos::DruhCestyTed(*a), prenos::DruhCesty::PresRelay);  // what regulation reads
  a->close();
  b->close();
}

}  // namespace
