#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "webrtc/dtls.hpp"
#include "webrtc/access_test.hpp"
#include "webrtc/peers_test.hpp"
#include "webrtc/transport.hpp"
#include "webrtc/webrtc.hpp"

namespace webrtc {
namespace {

using namespace test;

struct Peers {
  std::shared_ptr<PeerConnection> a, b;  // a offers, b answers
  Recorder ra, rb;
  std::mutex m;
  std::map<std::string, std::shared_ptr<DataChannel>> atB, atA;  // channels the other side opened
  std::map<std::string, std::unique_ptr<Inbox>> inB, inA;

  explicit Peers(Settings sa = loopback(), Settings sb = loopback(), Configuration ca = {}, Configuration cb = {}) {
    a = *PeerConnection::create(ca, sa);
    b = *PeerConnection::create(cb, sb);
    ra.attach(*a);
    rb.attach(*b);
    b->onDataChannel([this](std::shared_ptr<DataChannel> ch) { announced(ch, atB, inB); });
    a->onDataChannel([this](std::shared_ptr<DataChannel> ch) { announced(ch, atA, inA); });
  }
  void announced(std::shared_ptr<DataChannel> ch, std::map<std::string, std::shared_ptr<DataChannel>>& at,
                 std::map<std::string, std::unique_ptr<Inbox>>& in) {
    Inbox* box;
    {
      std::lock_guard l(m);
      auto& slot = in[ch->label()];
      if (!slot) slot = std::make_unique<Inbox>();
      box = slot.get();
    }
    // Handlers first, then the channel is shown to the test, which may replace them.
    box->attach(ch);
    std::lock_guard l(m);
    at[ch->label()] = ch;
  }
  std::shared_ptr<DataChannel> channelAtB(const std::string& label) {
    std::shared_ptr<DataChannel> ch;
    testy::vyckej(
        [&] {
          std::lock_guard l(m);
          auto it = atB.find(label);
          if (it != atB.end()) ch = it->second;
          return ch != nullptr;
        },
        15s);
    return ch;
  }
  Inbox& inboxB(const std::string& label) {
    std::lock_guard l(m);
    return *inB.at(label);
  }
  void connect() {
    negotiate(*a, *b);
    ASSERT_TRUE(testy::pockej([&] { return a->connectionState() == PeerConnectionState::connected; }, 15s));
    ASSERT_TRUE(testy::pockej([&] { return b->connectionState() == PeerConnectionState::connected; }, 15s));
  }
  ~Peers() {
    a->close();
    b->close();
  }
};

TEST(PeerConnection, ConnectsOverLoopbackAndReportsWhatTheApiPromises) {
  Peers p;
  auto reliable = *p.a->createDataChannel("ovladani");
  auto video = *p.a->createDataChannel("obraz", {.ordered = false, .maxRetransmits = 0});
  Inbox mine;
  mine.attach(reliable);
  p.connect();

  // Gathering and the description that carries it.
  auto local = p.a->localDescription();
  ASSERT_TRUE(local);
  EXPECT_NE(local->sdp.find(" 127.0.0.1 "), std::string::npos);
  EXPECT_NE(local->sdp.find("typ host"), std::string::npos);
  EXPECT_NE(local->sdp.find("a=end-of-candidates"), std::string::npos);
  EXPECT_NE(local->sdp.find("a=fingerprint:sha-256 "), std::string::npos);
  EXPECT_NE(p.b->localDescription()->sdp.find("a=setup:active"), std::string::npos);
  {
    std::lock_guard l(p.ra.m);
    EXPECT_TRUE(p.ra.endOfCandidates);
    ASSERT_FALSE(p.ra.candidates.empty());
    EXPECT_EQ(p.ra.candidates[0].rfind("candidate:", 0), 0u);
  }
  // States in their W3C order.
  EXPECT_TRUE(p.ra.saw(p.ra.states, PeerConnectionState::connecting));
  EXPECT_TRUE(p.ra.saw(p.ra.ice, IceConnectionState::checking));
  EXPECT_TRUE(p.rb.saw(p.rb.ice, IceConnectionState::connected));
  EXPECT_TRUE(p.ra.saw(p.ra.ice, IceConnectionState::connected));

  auto pair = p.a->selectedCandidatePair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->local.address, "127.0.0.1");
  EXPECT_EQ(pair->remote.address, "127.0.0.1");
  EXPECT_EQ(pair->local.type, "host");
  EXPECT_NE(pair->local.port, pair->remote.port);
  EXPECT_TRUE(testy::pockej([&] { return p.a->sctpRoundTripTime().has_value(); }, 15s));

  // Channels made before the connection open with it; one made after, from the other side, too.
  ASSERT_TRUE(testy::pockej([&] { return reliable->readyState() == DataChannelState::open; }, 15s));
  auto theirs = p.channelAtB("ovladani");
  ASSERT_TRUE(theirs);
  auto theirVideo = p.channelAtB("obraz");
  ASSERT_TRUE(theirVideo);
  EXPECT_FALSE(theirVideo->ordered());
  EXPECT_EQ(theirVideo->maxRetransmits(), 0);
  auto back = *p.b->createDataChannel("soubory");
  ASSERT_TRUE(testy::pockej([&] { return back->readyState() == DataChannelState::open; }, 15s));

  ASSERT_TRUE(test::sendText(*reliable, "SR"));
  ASSERT_TRUE(theirs->send(Bajty{0x53, 0x52, 3}));
  Bajty frame(300 * 1000 / 2, 7);
  ASSERT_TRUE(video->send(frame));
  ASSERT_TRUE(testy::pockej([&] { return p.inboxB("ovladani").count() == 1 && mine.count() == 1; }, 15s));
  EXPECT_EQ(p.inboxB("ovladani").messages[0].text(), "SR");
  EXPECT_EQ(mine.messages[0].data, (Bajty{0x53, 0x52, 3}));
  ASSERT_TRUE(testy::pockej([&] { return p.inboxB("obraz").count() == 1; }, 15s));
  EXPECT_EQ(p.inboxB("obraz").messages[0].data, frame);
  EXPECT_EQ(p.inboxB("ovladani").opens, 1);
}

TEST(PeerConnection, AForeignFingerprintIsRefused) {
  Peers p;
  auto ch = *p.a->createDataChannel("x");
  auto offer = describe(*p.a, p.a->createOffer());
  ASSERT_TRUE(offer);
  ASSERT_TRUE(p.b->setRemoteDescription(*offer));
  auto answer = describe(*p.b, p.b->createAnswer());
  ASSERT_TRUE(answer);
  // Someone else's certificate in the answer: DTLS must not come up.
  auto other = *Certificate::generate();
  auto d = *answer;
  auto at = d.sdp.find("a=fingerprint:");
  d.sdp.replace(at, d.sdp.find("\r\n", at) - at, "a=fingerprint:" + other->fingerprint());
  ASSERT_TRUE(p.a->setRemoteDescription(d));
  EXPECT_TRUE(testy::pockej([&] { return p.a->connectionState() == PeerConnectionState::failed; }, 15s));
  EXPECT_TRUE(testy::pockej([&] { return p.b->connectionState() == PeerConnectionState::failed; }, 15s));
  EXPECT_NE(ch->readyState(), DataChannelState::open);
  // And a later description from a different certificate is refused outright.
  auto restart = p.b->createOffer({.iceRestart = true});
  ASSERT_TRUE(restart);
  EXPECT_FALSE(p.a->setRemoteDescription(*restart));
}

// Datagrams the kernel dropped at the UDP socket bound to 127.0.0.1:`port` because its receive
// buffer was full (the last column of /proc/net/udp); nothing when no such socket is open.
std::optional<unsigned long> dropsAt(std::uint16_t port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream f("/proc/net/udp");
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream fields(line);
    std::string slot, address, field, last;
    fields >> slot >> address;
    if (address != local) continue;
    while (fields >> field) last = field;
    return std::stoul(last);
  }
  return std::nullopt;
}

// 3 MiB handed over at once: the peer's window (2 MiB) arrives as one burst, which the receiving
// socket holds without dropping a datagram.
TEST(PeerConnection, LargeMessagesAndTheLowThresholdEvent) {
  Peers p;
  auto ch = *p.a->createDataChannel("soubory");
  p.connect();
  ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 15s));
  ASSERT_TRUE(p.channelAtB("soubory"));
  std::atomic<int> lows{0};
  ch->setBufferedAmountLowThreshold(256 * 1024);
  ch->onBufferedAmountLow([&] { lows++; });
  Bajty big(256 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
  std::uint64_t most = 0;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(ch->send(big));
    most = std::max(most, ch->bufferedAmount());
  }
  EXPECT_GT(most, 1024u * 1024);
  // A stall names where the bytes stand: still queued at the sender, or received and not delivered.
  ASSERT_TRUE(testy::pockej([&] { return p.inboxB("soubory").count() == 12; }, 30s))
      << "přišlo " << p.inboxB("soubory").count() << " z 12 zpráv, u odesílatele čeká " << ch->bufferedAmount()
      << " B, spojení " << name(p.a->connectionState()) << "/" << name(p.b->connectionState());
  EXPECT_EQ(p.inboxB("soubory").messages[11].data, big);
  EXPECT_TRUE(testy::pockej([&] { return lows.load() >= 1 && ch->bufferedAmount() == 0; }, 15s));
  for (auto& pc : {p.a, p.b}) {
    auto pair = pc->selectedCandidatePair();
    ASSERT_TRUE(pair);
    EXPECT_EQ(dropsAt(pair->local.port), 0u) << "at port " << pair->local.port;
  }
  // 256 KiB is what the peer accepts; one byte more is refused.
  big.push_back(0);
  EXPECT_FALSE(ch->send(big));
}

// A thread that holds its datagrams back (the packet input, whose answer to an acknowledgement
// may be new data, or a caller inside a SendBatch) while another thread sends: the datagrams
// still leave in the order the stack made them, so on an unordered channel the peer gets the
// messages in the order they were sent (a packet overtaken there is taken as lost, and on an
// unreliable channel never comes back).
TEST(PeerConnection, DatagramsLeaveInTheOrderSentWhicheverThreadSentThem) {
  Peers p;
  auto ch = *p.a->createDataChannel("obraz", {.ordered = false, .maxRetransmits = 0});
  Inbox atA;
  atA.attach(ch);
  p.connect();
  ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 15s));
  auto atB = p.channelAtB("obraz");
  ASSERT_TRUE(atB);
  // Until the peer's answer to the open comes, messages go ordered and the peer's stack would
  // restore the order itself; a message from the peer comes after that answer.
  ASSERT_TRUE(atB->send(Bajty{0}));
  ASSERT_TRUE(testy::pockej([&] { return atA.count() == 1; }, 15s));

  // Each message is one packet, its bytes all its number.
  for (std::uint8_t round = 0; round < 3; ++round) {
    const Bajty held(900, static_cast<std::uint8_t>(2 * round + 1)),
        other(900, static_cast<std::uint8_t>(2 * round + 2));
    SendBatch batch;
    ASSERT_TRUE(ch->send(held));
    std::thread([&] { EXPECT_TRUE(ch->send(other)); }).join();
  }
  ASSERT_TRUE(testy::pockej([&] { return p.inboxB("obraz").count() == 6; }, 15s));
  Inbox& in = p.inboxB("obraz");
  std::lock_guard l(in.m);
  std::vector<std::uint8_t> order;
  for (const Message& m : in.messages) order.push_back(m.data.size() == 900 ? m.data[0] : 0);
  EXPECT_EQ(order, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(PeerConnection, CloseFromInsideCallbacks) {
  Peers p;
  auto ch = *p.a->createDataChannel("konec");
  p.connect();
  ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 15s));
  auto theirs = p.channelAtB("konec");
  ASSERT_TRUE(theirs);
  std::promise<void> closed;
  theirs->onMessage([&, pc = std::weak_ptr<PeerConnection>(p.b)](Message&) {
    if (auto b = pc.lock()) b->close();
    closed.set_value();
  });
  Inbox mine;
  mine.attach(ch);
  ASSERT_TRUE(test::sendText(*ch, "zavri"));
  ASSERT_EQ(closed.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(p.b->connectionState(), PeerConnectionState::closed);
  EXPECT_EQ(theirs->readyState(), DataChannelState::closed);
  // The other side learns it: its channel closes.
  EXPECT_TRUE(testy::pockej([&] { return mine.closed(); }, 15s));
  // A handler set on the closed channel is not kept: it would hold what it captured for ever.
  auto token = std::make_shared<int>();
  theirs->onMessage([token](Message&) {});
  theirs->onClose([token] {});
  EXPECT_EQ(token.use_count(), 1);

  // A state handler may close its own connection too, and drop the last reference to it.
  auto c = *PeerConnection::create({}, loopback());
  auto d = *PeerConnection::create({}, loopback());
  std::promise<void> done;
  std::shared_ptr<PeerConnection> holder = c;
  c->onConnectionStateChange([&](PeerConnectionState s) {
    if (s != PeerConnectionState::connected) return;
    holder->close();
    holder.reset();
    done.set_value();
  });
  (void)c->createDataChannel("x");
  negotiate(*c, *d);
  c.reset();
  ASSERT_EQ(done.get_future().wait_for(15s), std::future_status::ready);
  d->close();
}

TEST(PeerConnection, ClosingWakesAGatheringWaiterAndRefusesFurtherUse) {
  auto pc = *PeerConnection::create({}, loopback());
  auto done = pc->gatheringCompletePromise();
  pc->close();
  EXPECT_EQ(done.wait_for(1s), std::future_status::ready);
  EXPECT_FALSE(pc->createOffer());
  EXPECT_FALSE(pc->createDataChannel("x"));
  EXPECT_EQ(pc->connectionState(), PeerConnectionState::closed);
}

TEST(PeerConnection, IceRestartCarriesOnTheSameChannels) {
  Peers p;
  auto ch = *p.a->createDataChannel("puls");
  p.connect();
  ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 15s));
  ASSERT_TRUE(p.channelAtB("puls"));
  std::string before = p.a->localDescription()->sdp;
  negotiate(*p.a, *p.b, {.iceRestart = true});
  std::string after = p.a->localDescription()->sdp;
  auto ufrag = [](const std::string& s) {
    auto i = s.find("a=ice-ufrag:");
    return s.substr(i, s.find("\r\n", i) - i);
  };
  EXPECT_NE(ufrag(before), ufrag(after));
  ASSERT_TRUE(test::sendText(*ch, "po restartu"));
  ASSERT_TRUE(testy::pockej([&] { return p.inboxB("puls").count() == 1; }, 15s));
  EXPECT_EQ(p.a->connectionState(), PeerConnectionState::connected);
  EXPECT_TRUE(p.a->selectedCandidatePair());
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

using namespace test;

TEST(PeerConnection, AnIdleConnectionStaysConnected) {
  // Nothing is sent for longer than the disconnected time-out: the keep-alive must carry it. A
  // second pair without a keep-alive, connected later, shows when that time-out has passed.
  Settings s = loopback();
  s.iceDisconnectedTimeout = 4s;
  s.keepAliveInterval = 1s;
  auto a = *PeerConnection::create({}, s);
  auto b = *PeerConnection::create({}, s);
  Recorder ra;
  ra.attach(*a);
  (void)a->createDataChannel("puls");
  negotiate(*a, *b);
  ASSERT_TRUE(testy::pockej([&] { return a->connectionState() == PeerConnectionState::connected; }, 15s));
  Settings bez = s;
  bez.keepAliveInterval = 1h;
  auto c = *PeerConnection::create({}, bez);
  auto d = *PeerConnection::create({}, bez);
  (void)c->createDataChannel("puls");
  negotiate(*c, *d);
  ASSERT_TRUE(testy::pockej([&] { return c->connectionState() == PeerConnectionState::connected; }, 15s));
  ASSERT_TRUE(testy::pockej([&] { return c->connectionState() == PeerConnectionState::disconnected; }, 30s));
  EXPECT_EQ(a->connectionState(), PeerConnectionState::connected);
  EXPECT_EQ(b->connectionState(), PeerConnectionState::connected);
  EXPECT_FALSE(ra.saw(ra.states, PeerConnectionState::disconnected));
  for (auto* p : {&a, &b, &c, &d}) (*p)->close();
}

TEST(PeerConnection, NetworkTypesAndTheAddressFilterChooseTheAddresses) {
  struct Case {
    const char* what;
    bool udp4Only;
    std::function<bool(const std::string&)> filter;
    bool want4, want6;
  } cases[] = {
      {"both families", false, nullptr, true, true},
      {"UDP over IPv4 only", true, nullptr, true, false},
      {"filter keeps 127.0.0.1 out", false, [](const std::string& ip) { return ip != "127.0.0.1"; }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = loopback();
    s.localAddresses = {"127.0.0.1", "::1"};
    s.udp4Only = c.udp4Only;
    s.addressFilter = c.filter;
    auto pc = *PeerConnection::create({}, s);
    auto d = describe(*pc, pc->createOffer());
    ASSERT_TRUE(d);
    const std::string& sdp = d->sdp;
    EXPECT_EQ(sdp.find(" 127.0.0.1 ") != std::string::npos, c.want4);
    EXPECT_EQ(sdp.find(" ::1 ") != std::string::npos, c.want6);
    pc->close();
  }
}

}  // namespace
}  // namespace webrtc
