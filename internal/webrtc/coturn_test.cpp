// Relay-only connections through a coturn started on loopback by the test.
#include <gtest/gtest.h>

#include "testy/coturn.hpp"
#include "webrtc/access_test.hpp"
#include "webrtc/peers_test.hpp"

namespace webrtc {
namespace {

using namespace test;

// GoogleTest builds a new fixture for each test, so each one gets its own coturn. The fatal
// assertion in SetUp keeps the test body from running when the server did not come up.
class Coturn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(turn_.ok()) << "coturn nejde spustit"; }
  // Builds a configuration that allows relayed candidates alone. A test can pass a wrong password
  // to make the login fail; `transport` picks the protocol between client and coturn, not the one
  // between the peers.
  Configuration relay(std::string password = testy::Coturn::Heslo, std::string transport = "udp") {
    Configuration c;
    c.iceServers = {{{"turn:127.0.0.1:" + std::to_string(turn_.port()) + "?transport=" + transport},
                     testy::Coturn::Uzivatel,
                     password}};
    c.iceTransportPolicy = IceTransportPolicy::relay;
    return c;
  }
  testy::Coturn turn_;
};

TEST_F(Coturn, RelayOnlyConnectsThroughTheRelay) {
  for (const char* transport : {"udp", "tcp"}) {
    SCOPED_TRACE(transport);
    auto a = *PeerConnection::create(relay(testy::Coturn::Heslo, transport), loopback());
    auto b = *PeerConnection::create(relay(testy::Coturn::Heslo, transport), loopback());
    Inbox in;
    b->onDataChannel([&](std::shared_ptr<DataChannel> ch) { in.attach(ch); });
    // Unordered with no retransmission: a lost message stays lost, so the one sent below has to
    // arrive on its first try.
    auto ch = *a->createDataChannel("obraz", {.ordered = false, .maxRetransmits = 0});
    negotiate(*a, *b);
    // Relay only: the descriptions carry relayed candidates and nothing else.
    std::string sdp = a->localDescription()->sdp;
    EXPECT_NE(sdp.find("typ relay"), std::string::npos);
    EXPECT_EQ(sdp.find("typ host"), std::string::npos);
    ASSERT_TRUE(testy::pockej([&] { return a->connectionState() == PeerConnectionState::connected; }, 20s));
    auto pair = a->selectedCandidatePair();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->local.type, "relay");
    EXPECT_EQ(pair->local.address, "127.0.0.1");
    // A connected peer connection does not yet mean an open channel, and send() takes messages
    // only while open.
    ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 15s));
    ASSERT_TRUE(ch->send(Bajty(1000, 1)));
    EXPECT_TRUE(testy::pockej([&] { return in.count() == 1; }, 15s));
    a->close();
    b->close();
  }
}

TEST_F(Coturn, WrongPasswordGathersNothingAndGatheringStillEnds) {
  auto a = *PeerConnection::create(relay("spatne"), loopback());
  auto d = describe(*a, a->createOffer());
  ASSERT_TRUE(d);
  // A candidate line names its kind after "typ ", so this rules out candidates of any kind; the
  // next check shows that gathering finished rather than hung.
  EXPECT_EQ(d->sdp.find("typ "), std::string::npos);
  EXPECT_NE(d->sdp.find("a=end-of-candidates"), std::string::npos);
}

TEST_F(Coturn, ServersGivenLaterServeTheRestart) {
  // Made without servers, as a receiver is before the portal's relay offer comes.
  auto a = *PeerConnection::create({}, loopback());
  auto b = *PeerConnection::create({}, loopback());
  auto ch = *a->createDataChannel("ovladani");
  Inbox in;
  b->onDataChannel([&](std::shared_ptr<DataChannel> c) { in.attach(c); });
  negotiate(*a, *b);
  ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 15s));
  EXPECT_EQ(a->selectedCandidatePair()->local.type, "host");
  // Both sides need the servers before the restart is negotiated, since its offer and answer carry
  // the newly gathered candidates.
  ASSERT_TRUE(a->setConfiguration(relay()));
  ASSERT_TRUE(b->setConfiguration(relay()));
  EXPECT_EQ(test::configuration(*a).iceTransportPolicy, IceTransportPolicy::relay);
  negotiate(*a, *b, {.iceRestart = true});
  // The old host pair can stay selected while the new checks run, so the test polls until a
  // relayed pair takes over.
  ASSERT_TRUE(testy::pockej(
      [&] {
        auto p = a->selectedCandidatePair();
        return p && p->local.type == "relay";
      },
      20s));
  // Sent on the channel opened before the restart: it has to survive the change of path.
  ASSERT_TRUE(test::sendText(*ch, "pres relay"));
  EXPECT_TRUE(testy::pockej([&] { return in.count() == 1; }, 15s));
  Configuration bad;
  bad.iceServers = {{{"turn:127.0.0.1:0"}, "", ""}};
  EXPECT_FALSE(a->setConfiguration(bad));
  a->close();
  b->close();
}

}  // namespace
}  // namespace webrtc
