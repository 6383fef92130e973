// Loss and breaks, made with nftables inside a network namespace of the test's own.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "testy/prostor.hpp"
#include "testy/zahazovani.hpp"
#include "webrtc/access_test.hpp"
#include "webrtc/child_test.hpp"
#include "webrtc/peers_test.hpp"

namespace webrtc {
namespace {

using namespace test;

// Each test runs again inside a network namespace of its own (testy/prostor.hpp); the outer run
// only reports the inner one's outcome.
class Netns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testy::vOddelenemProstoru()) return;
    ASSERT_TRUE(zahazovani_.emplace().ok());
  }
  // Drops UDP leaving any socket of this namespace: every datagram of both peers.
  void drop(int percent) { ASSERT_TRUE(zahazovani_->nastav(percent)); }
  bool jenDataDtls() { return zahazovani_->jenDataDtls(); }

 private:
  std::optional<testy::ZahazovaniUdp> zahazovani_;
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
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Pair p;
  auto ordered = *p.a->createDataChannel("ovladani");
  auto lossy = *p.a->createDataChannel("obraz", {.ordered = false, .maxRetransmits = 0});
  negotiate(*p.a, *p.b);
  ASSERT_TRUE(testy::pockej(
      [&] { return p.box("ovladani") && p.box("obraz") && lossy->readyState() == DataChannelState::open; }, 15s));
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
  ASSERT_TRUE(testy::pockej([&] { return p.box("ovladani")->count() == n; }, 60s));
  auto& r = *p.box("ovladani");
  {
    std::lock_guard l(r.m);
    for (int i = 0; i < n; ++i) ASSERT_EQ(r.messages[i].data[0] * 256 + r.messages[i].data[1], i);
  }
  // The unordered one without retransmissions lost about a tenth and repaired nothing. What is still
  // on its way is counted too: once the loss stops, a marker sent after the last message on the same
  // stream arrives after everything before it that was not lost (SCTP sends a stream's chunks in
  // order and never repeats these), so its arrival ends the count, not a wait.
  drop(0);
  ASSERT_TRUE(lossy->send(Bajty{0xFF}));
  const auto znacka = [](const Message& m) { return m.data.size() == 1; };
  std::size_t got = 0;
  ASSERT_TRUE(testy::pockej(
      [&] {
        auto& o = *p.box("obraz");
        std::lock_guard l(o.m);
        if (std::ranges::none_of(o.messages, znacka)) return false;
        got = static_cast<std::size_t>(std::ranges::count_if(o.messages, std::not_fn(znacka)));
        return true;
      },
      15s))
      << "the marker did not arrive";
  EXPECT_LT(got, std::size_t(n));
  EXPECT_GE(got, std::size_t(n * 80 / 100));
  EXPECT_EQ(p.a->connectionState(), PeerConnectionState::connected);
}

// A peer that closes sends its ABORT and its DTLS close_notify once each: either alone closes the
// other side's channels. Here the ABORT (DTLS application data) is lost.
TEST_F(Netns, APeersCloseArrivesByItsDtlsAlertAlone) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Pair p;
  auto ch = *p.a->createDataChannel("konec");
  Inbox mine;
  mine.attach(ch);
  negotiate(*p.a, *p.b);
  ASSERT_TRUE(testy::pockej([&] { return p.box("konec") && ch->readyState() == DataChannelState::open; }, 15s));
  ASSERT_TRUE(jenDataDtls());
  p.b->close();
  EXPECT_TRUE(testy::pockej([&] { return mine.closed(); }, 15s));
  EXPECT_EQ(ch->readyState(), DataChannelState::closed);
  EXPECT_FALSE(test::sendText(*ch, "po"));
}

TEST_F(Netns, FortySecondBreakThenAnIceRestartCarriesOnTheSameChannels) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Pair p;
  auto ch = *p.a->createDataChannel("soubory");
  negotiate(*p.a, *p.b);
  ASSERT_TRUE(testy::pockej([&] { return p.box("soubory") && ch->readyState() == DataChannelState::open; }, 15s));
  ASSERT_TRUE(test::sendText(*ch, "pred"));
  ASSERT_TRUE(testy::pockej([&] { return p.box("soubory")->count() == 1; }, 15s));

  auto broken = std::chrono::steady_clock::now();
  drop(100);
  ASSERT_TRUE(test::sendText(*ch, "behem"));  // waits in SCTP for the path to come back
  const auto stav = [](PeerConnection& pc, PeerConnectionState s) {
    return [&pc, s] { return pc.connectionState() == s; };
  };
  ASSERT_TRUE(testy::pockej(stav(*p.b, PeerConnectionState::disconnected), 20s));
  ASSERT_TRUE(testy::pockej(stav(*p.a, PeerConnectionState::disconnected), 20s));
  ASSERT_TRUE(testy::pockej(stav(*p.b, PeerConnectionState::failed), 60s));
  EXPECT_TRUE(testy::pockej(stav(*p.a, PeerConnectionState::failed), 20s));
  // Silence makes each side disconnected first and failed only later, never failed at once.
  for (Recorder* r : {&p.ra, &p.rb}) {
    std::lock_guard l(r->m);
    const auto kde = [&](IceConnectionState s) { return std::find(r->ice.begin(), r->ice.end(), s) - r->ice.begin(); };
    EXPECT_LT(kde(IceConnectionState::failed), std::ssize(r->ice));
    EXPECT_LT(kde(IceConnectionState::disconnected), kde(IceConnectionState::failed));
  }
  std::this_thread::sleep_until(broken + 40s);
  drop(0);

  // The path is back but ICE stays failed until restarted.
  negotiate(*p.a, *p.b, {.iceRestart = true});
  ASSERT_TRUE(testy::pockej([&] { return p.a->connectionState() == PeerConnectionState::connected; }, 20s));
  ASSERT_TRUE(testy::pockej([&] { return p.b->connectionState() == PeerConnectionState::connected; }, 20s));
  ASSERT_TRUE(test::sendText(*ch, "po"));
  ASSERT_TRUE(testy::pockej([&] { return p.box("soubory")->count() == 3; }, 20s));
  auto& r = *p.box("soubory");
  std::lock_guard l(r.m);
  EXPECT_EQ(r.messages[1].text(), "behem");
  EXPECT_EQ(r.messages[2].text(), "po");
  EXPECT_EQ(ch->readyState(), DataChannelState::open);
}

// What crosses the namespace's loopback device, as a packet capture sees it: a datagram is one
// frame, and so is a segmented send until the kernel cuts it into datagrams at the receiving
// socket.
class LoopbackTap {
 public:
  LoopbackTap() {
    fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    int big = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(ETH_P_ALL);
    a.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~LoopbackTap() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // The largest frame (IP packet) seen since the last call.
  std::size_t largest() {
    std::size_t most = 0;
    char b[64];
    for (ssize_t n; (n = recv(fd_, b, sizeof b, MSG_TRUNC)) >= 0;) most = std::max(most, static_cast<std::size_t>(n));
    return most;
  }

 private:
  int fd_ = -1;
};

// A message of many packets leaves the selected pair's socket in segmented sends (several
// datagrams per system call), and arrives whole. Where the link cannot take a segment of that size
// (its MTU below a packet), the same goes datagram by datagram.
TEST_F(Netns, AMessagesPacketsLeaveInSegmentedSendsAndArriveWhole) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  struct Case {
    int mtu;
    bool segmented;
  };
  for (Case c : {Case{65536, true}, Case{1200, false}}) {
    SCOPED_TRACE(c.mtu);
    const std::string mtu = std::to_string(c.mtu);
    ASSERT_EQ(testy::spustPrikaz({"ip", "link", "set", "lo", "mtu", mtu.c_str()}), 0);
    LoopbackTap tap;
    ASSERT_TRUE(tap.ok());
    Pair p;
    auto ch = *p.a->createDataChannel("soubory");
    negotiate(*p.a, *p.b);
    ASSERT_TRUE(testy::pockej([&] { return p.box("soubory") && ch->readyState() == DataChannelState::open; }, 15s));
    tap.largest();
    Bajty m(200 * 1024);
    std::mt19937 g(7);
    for (auto& b : m) b = static_cast<std::uint8_t>(g());
    ASSERT_TRUE(ch->send(m));
    ASSERT_TRUE(testy::pockej([&] { return p.box("soubory")->count() == 1; }, 20s));
    {
      auto& r = *p.box("soubory");
      std::lock_guard l(r.m);
      EXPECT_TRUE(r.messages[0].data == m);
    }
    // One SCTP packet in DTLS over UDP is about 1,270 bytes: a frame of twice that is segments.
    const std::size_t largest = tap.largest();
    if (c.segmented) EXPECT_GT(largest, 2600u);
    else EXPECT_LE(largest, static_cast<std::size_t>(c.mtu));
  }
}

// A browser as the other peer: Chromium gathers only with a default route, so the namespace
// gets a veth pair with one, and both peers use its address.
class NetnsChromium : public Netns {
 protected:
  void SetUp() override {
    ASSERT_EQ(testy::spustPrikaz({"sh", "-c", "command -v chromium >/dev/null"}), 0)
        << "chybí chromium (balík chromium ze scripts/balicky.txt)";
    Netns::SetUp();
    if (!testy::vOddelenemProstoru() || HasFatalFailure()) return;
    ASSERT_TRUE(testy::vethPar("vb", "10.77.0.1/24"));
    ASSERT_EQ(testy::spustPrikaz({"ip", "route", "add", "default", "dev", "vb0"}), 0);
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
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  PeerProcess peer(chromium("offer"));
  answerPeer(peer, settings(), "chromium");
}

TEST_F(NetnsChromium, AsAnswerer) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  PeerProcess peer(chromium("answer"));
  offerToPeer(peer, settings(), "chromium");
}

}  // namespace
}  // namespace webrtc
