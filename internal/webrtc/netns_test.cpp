// Loss and breaks, made with nftables inside a network namespace of the test's own.
#include <fcntl.h>

#include <gtest/gtest.h>

#include "webrtc/testchild.hpp"
#include "webrtc/testpeers.hpp"
#include "webrtc/testsys.hpp"

namespace webrtc {
namespace {

using namespace test;

class Netns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!privateNetwork()) GTEST_SKIP() << "bez práva vytvořit síťový jmenný prostor";
    ASSERT_TRUE(run({"nft", "add", "table", "inet", "zkouska"}));
    ASSERT_TRUE(run({"nft", "add", "chain", "inet", "zkouska", "ven", "{ type filter hook output priority 0; }"}));
  }
  // Drops UDP leaving any socket of this namespace: every datagram of both peers.
  void drop(int percent) {
    ASSERT_TRUE(run({"nft", "flush", "chain", "inet", "zkouska", "ven"}));
    if (percent >= 100) {
      ASSERT_TRUE(run({"nft", "add", "rule", "inet", "zkouska", "ven", "meta", "l4proto", "udp", "drop"}));
    } else if (percent > 0) {
      ASSERT_TRUE(run({"nft", "add", "rule", "inet", "zkouska", "ven", "meta", "l4proto", "udp", "numgen", "random", "mod",
                       "100", "lt", std::to_string(percent), "drop"}));
    }
  }
};

struct Pair {
  std::shared_ptr<PeerConnection> a = *PeerConnection::create({}, loopback());
  std::shared_ptr<PeerConnection> b = *PeerConnection::create({}, loopback());
  Recorder ra, rb;
  std::mutex m;
  std::map<std::string, std::unique_ptr<Inbox>> in;
  Pair() {
    ra.attach(*a);
    rb.attach(*b);
    b->onDataChannel([this](std::shared_ptr<DataChannel> ch) {
      Inbox* box;
      {
        std::lock_guard l(m);
        in[ch->label()] = std::make_unique<Inbox>();
        box = in[ch->label()].get();
      }
      box->attach(ch);
    });
  }
  Inbox* box(const std::string& label) {
    std::lock_guard l(m);
    auto it = in.find(label);
    return it == in.end() ? nullptr : it->second.get();
  }
  ~Pair() {
    a->close();
    b->close();
  }
};

TEST_F(Netns, UnorderedKeepsFlowingAndOrderedStaysCompleteUnderTenPercentLoss) {
  Pair p;
  auto ordered = *p.a->createDataChannel("ovladani");
  auto lossy = *p.a->createDataChannel("obraz", {.ordered = false, .maxRetransmits = 0});
  negotiate(*p.a, *p.b);
  ASSERT_TRUE(eventually([&] { return p.box("ovladani") && p.box("obraz") && lossy->readyState() == DataChannelState::open; }));
  drop(10);
  const int n = 1000;
  for (int i = 0; i < n; ++i) {
    Bajty m(1000);
    m[0] = static_cast<std::uint8_t>(i >> 8);
    m[1] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(ordered->send(m));
    ASSERT_TRUE(lossy->send(m));
    std::this_thread::sleep_for(3ms);
  }
  // The ordered one delivers everything, in order.
  ASSERT_TRUE(eventually([&] { return p.box("ovladani")->count() == n; }, 60s));
  auto& r = *p.box("ovladani");
  {
    std::lock_guard l(r.m);
    for (int i = 0; i < n; ++i) ASSERT_EQ(r.messages[i].data[0] * 256 + r.messages[i].data[1], i);
  }
  // The unordered one without retransmissions lost about a tenth and repaired nothing.
  std::this_thread::sleep_for(1s);
  std::size_t got = p.box("obraz")->count();
  EXPECT_LT(got, std::size_t(n));
  EXPECT_GE(got, std::size_t(n * 80 / 100));
  EXPECT_EQ(p.a->connectionState(), PeerConnectionState::connected);
}

TEST_F(Netns, FortySecondBreakThenAnIceRestartCarriesOnTheSameChannels) {
  Pair p;
  auto ch = *p.a->createDataChannel("soubory");
  negotiate(*p.a, *p.b);
  ASSERT_TRUE(eventually([&] { return p.box("soubory") && ch->readyState() == DataChannelState::open; }));
  ASSERT_TRUE(ch->sendText("pred"));
  ASSERT_TRUE(eventually([&] { return p.box("soubory")->count() == 1; }));

  auto broken = std::chrono::steady_clock::now();
  drop(100);
  ASSERT_TRUE(ch->sendText("behem"));  // waits in SCTP for the path to come back
  ASSERT_TRUE(eventually([&] { return p.a->connectionState() == PeerConnectionState::disconnected; }, 10s));
  auto disconnectedAfter = std::chrono::steady_clock::now() - broken;
  EXPECT_GE(disconnectedAfter, 4500ms);
  EXPECT_TRUE(p.ra.saw(p.ra.ice, IceConnectionState::disconnected));
  ASSERT_TRUE(eventually([&] { return p.a->connectionState() == PeerConnectionState::failed; }, 30s));
  auto failedAfter = std::chrono::steady_clock::now() - broken;
  EXPECT_GE(failedAfter, 24500ms);
  EXPECT_LT(failedAfter, 28s);
  EXPECT_TRUE(eventually([&] { return p.b->connectionState() == PeerConnectionState::failed; }, 5s));
  std::this_thread::sleep_until(broken + 40s);
  drop(0);

  // The path is back but ICE stays failed until restarted.
  negotiate(*p.a, *p.b, {.iceRestart = true});
  ASSERT_TRUE(eventually([&] { return p.a->connectionState() == PeerConnectionState::connected; }, 20s));
  ASSERT_TRUE(eventually([&] { return p.b->connectionState() == PeerConnectionState::connected; }, 20s));
  ASSERT_TRUE(ch->sendText("po"));
  ASSERT_TRUE(eventually([&] { return p.box("soubory")->count() == 3; }, 20s));
  auto& r = *p.box("soubory");
  std::lock_guard l(r.m);
  EXPECT_EQ(r.messages[1].text(), "behem");
  EXPECT_EQ(r.messages[2].text(), "po");
  EXPECT_EQ(ch->readyState(), DataChannelState::open);
}

// A browser as the other peer: Chromium gathers only with a default route, so the namespace
// gets a veth pair with one, and both peers use its address.
class NetnsChromium : public Netns {
 protected:
  void SetUp() override {
    Netns::SetUp();
    if (IsSkipped()) return;
    if (!run({"sh", "-c", "command -v chromium >/dev/null"})) GTEST_SKIP() << "chybí chromium";
    ASSERT_TRUE(run({"ip", "link", "add", "vb0", "type", "veth", "peer", "name", "vb1"}));
    ASSERT_TRUE(run({"ip", "addr", "add", "10.77.0.1/24", "dev", "vb0"}));
    ASSERT_TRUE(run({"ip", "link", "set", "vb0", "up"}));
    ASSERT_TRUE(run({"ip", "link", "set", "vb1", "up"}));
    ASSERT_TRUE(run({"ip", "route", "add", "default", "dev", "vb0"}));
  }
  static std::vector<std::string> chromium(const char* role) {
    return {"/usr/bin/python3", std::string(WEBRTC_TESTDATA) + "/chromium_peer.py", role, "8765"};
  }
  static Settings settings() {
    Settings s = loopback();
    s.localAddresses = {"10.77.0.1"};
    return s;
  }
};

TEST_F(NetnsChromium, AsOfferer) {
  PeerProcess peer(chromium("offer"));
  answerPeer(peer, settings(), "chromium");
}

TEST_F(NetnsChromium, AsAnswerer) {
  PeerProcess peer(chromium("answer"));
  offerToPeer(peer, settings(), "chromium");
}

}  // namespace
}  // namespace webrtc
