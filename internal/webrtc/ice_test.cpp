#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stun/stunagent.h>
#include <stun/usages/ice.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "testy/cekani.hpp"
#include "webrtc/access_test.hpp"
#include "webrtc/ice.hpp"

namespace webrtc {
namespace {

using namespace std::chrono_literals;

// Two agents on 127.0.0.1, b's receiver held on its first datagram until the test lets it go, so
// what a sends meanwhile waits in b's socket and b's next turn finds it all there.
struct Pair {
  static constexpr std::uint32_t kWarmUp = 0xffffffff;
  std::shared_ptr<IceTransport> a, b;
  std::mutex m;
  std::condition_variable cv;
  bool hold = false, held = false;
  std::vector<Bajty> got;

  void SetUp() {
    IceOptions o;
    o.localAddresses = {"127.0.0.1"};
    a = *IceTransport::create(o, {});
    b = *IceTransport::create(o, {});
    a->setControlling(true);
    b->setControlling(false);
    ASSERT_TRUE(a->gather({}));
    ASSERT_TRUE(b->gather({}));
    ASSERT_TRUE(testy::pockej([&] { return a->gatheringDone() && b->gatheringDone(); }, 10s));
    ASSERT_TRUE(a->setRemote(b->localUfrag(), b->localPwd(), b->localCandidates()));
    ASSERT_TRUE(b->setRemote(a->localUfrag(), a->localPwd(), a->localCandidates()));
    ASSERT_TRUE(testy::pockej(
        [&] { return a->state() == IceTransportState::connected && b->state() == IceTransportState::connected; }, 15s));
    // Until b reads the pair's socket itself (from its next turn after the pair is chosen).
    ASSERT_TRUE(testy::pockej(
        [&] {
          a->send(datagram(kWarmUp));
          return test::batchedReads(*b).second > 0;
        },
        10s));
    b->setReceiver([this](Pohled d) {
      if (d.size() == 1200 && d[0] == 23 && std::memcmp(d.data() + 1, &kWarmUp, sizeof kWarmUp) == 0) return;
      std::unique_lock l(m);
      got.emplace_back(d.begin(), d.end());
      held = hold;
      cv.notify_all();
      cv.wait(l, [&] { return !hold; });
    });
  }
  ~Pair() {
    release();
    if (a) a->stop();
    if (b) b->stop();
  }
  // A DTLS application-data record's first byte, then the number.
  static Bajty datagram(std::uint32_t n, std::uint8_t first = 23) {
    Bajty d(1200, 0xab);
    d[0] = first;
    std::memcpy(d.data() + 1, &n, sizeof n);
    return d;
  }
  void holdAfterNext() {
    {
      std::lock_guard l(m);
      hold = true;
      held = false;
    }
    a->send(datagram(1000));
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return held; }));
  }
  void release() {
    std::lock_guard l(m);
    hold = false;
    cv.notify_all();
  }
  std::size_t count() {
    std::lock_guard l(m);
    return got.size();
  }
};

// A connectivity check that b's agent accepts: b's credentials, from the controlling side.
Bajty checkFor(IceTransport& b, const std::string& peerUfrag) {
  static const std::uint16_t known[] = {STUN_ATTRIBUTE_USERNAME, STUN_ATTRIBUTE_MESSAGE_INTEGRITY,
                                        STUN_ATTRIBUTE_PRIORITY, STUN_ATTRIBUTE_ICE_CONTROLLING, 0};
  StunAgent agent;
  stun_agent_init(
      &agent, known, STUN_COMPATIBILITY_RFC5389,
      static_cast<StunAgentUsageFlags>(STUN_AGENT_USAGE_SHORT_TERM_CREDENTIALS | STUN_AGENT_USAGE_USE_FINGERPRINT));
  const std::string user = b.localUfrag() + ":" + peerUfrag;
  const std::string pwd = b.localPwd();
  StunMessage msg;
  Bajty buf(512);
  const std::size_t n = stun_usage_ice_conncheck_create(
      &agent, &msg, buf.data(), buf.size(), reinterpret_cast<const std::uint8_t*>(user.data()), user.size(),
      reinterpret_cast<const std::uint8_t*>(pwd.data()), pwd.size(), false, true, 0x6e0001ff, 42, nullptr,
      STUN_USAGE_ICE_COMPATIBILITY_RFC5245);
  buf.resize(n);
  return buf;
}

TEST(Ice, WhatWaitsOnTheSelectedPairIsReadSeveralDatagramsAtATime) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.SetUp());
  ASSERT_NO_FATAL_FAILURE(p.holdAfterNext());
  const auto [callsBefore, readBefore] = test::batchedReads(*p.b);
  for (std::uint32_t i = 0; i < 40; ++i) {
    auto d = Pair::datagram(i);
    p.a->send(d);
  }
  p.release();
  ASSERT_TRUE(testy::pockej([&] { return p.count() == 41; }, 10s));
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(p.got[i + 1], Pair::datagram(i)) << i;
  const auto [calls, read] = test::batchedReads(*p.b);
  EXPECT_EQ(read - readBefore, 40u);
  // 32 and 8 when all 40 wait at once; a datagram late on loopback adds a call.
  EXPECT_LE(calls - callsBefore, 4u);
}

TEST(Ice, WhatIsNotTheSelectedPairsDtlsStaysWithTheAgentInItsPlace) {
  Pair p;
  ASSERT_NO_FATAL_FAILURE(p.SetUp());
  // A plain UDP socket that is no candidate of b's peer sends b a valid check in the middle.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
  const auto pair = p.b->selectedPair();
  ASSERT_TRUE(pair);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(pair->local.port);
  inet_pton(AF_INET, pair->local.address.c_str(), &to.sin_addr);

  ASSERT_NO_FATAL_FAILURE(p.holdAfterNext());
  auto fromS = [&](const Bajty& d) {
    ASSERT_EQ(sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(d.size()));
  };
  for (std::uint32_t i = 0; i < 5; ++i) p.a->send(Pair::datagram(i));
  // A DTLS record from an address the agent never verified is dropped, as the agent drops it.
  fromS(Pair::datagram(99));
  for (std::uint32_t i = 5; i < 10; ++i) p.a->send(Pair::datagram(i));
  p.a->send(checkFor(*p.b, p.a->localUfrag()));  // from the pair's own remote address
  p.a->send(Pair::datagram(10, 0x80));           // not DTLS: the agent hands it on
  const Bajty check = checkFor(*p.b, "cizi");
  fromS(check);
  for (std::uint32_t i = 11; i < 20; ++i) p.a->send(Pair::datagram(i));
  p.release();

  // The peer's datagrams but its check reach the receiver, in the order they were sent.
  ASSERT_TRUE(testy::pockej([&] { return p.count() == 21; }, 10s));
  for (std::uint32_t n = 0; n < 20; ++n) EXPECT_EQ(p.got[n + 1], Pair::datagram(n, n == 10 ? 0x80 : 23)) << n;
  // The stranger's check was the agent's to answer: a success response with its transaction (the
  // magic cookie and the id, bytes 4-19).
  bool answered = false;
  timeval t{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  std::uint8_t buf[1500];
  for (int i = 0; i < 20 && !answered; ++i) {
    const ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    // The agent also checks the new address itself (requests); only its response counts.
    answered = n >= 20 && buf[0] == 0x01 && buf[1] == 0x01 && std::memcmp(buf + 4, check.data() + 4, 16) == 0;
  }
  close(s);
  EXPECT_TRUE(answered);
  EXPECT_EQ(p.count(), 21u);
}

}  // namespace
}  // namespace webrtc
