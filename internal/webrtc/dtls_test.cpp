/*
 * Runs two DTLS transports against each other over an in-memory datagram pair and checks
 * certificates, handshake, data, refusal and closing. DtlsPair builds both ends with fresh
 * certificates, and each transport's state handler feeds its own StateLog, on which the tests
 * block. Nothing moves until a test starts both sides, so receivers are set before that.
 */
#include "webrtc/dtls.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "webrtc/pair_test.hpp"

namespace webrtc {
namespace {

using namespace std::chrono_literals;

// Collects the states one transport reports.
struct StateLog {
  std::mutex m;
  std::condition_variable cv;
  std::vector<DtlsState> states;
  void add(DtlsState s) {
    std::lock_guard l(m);
    states.push_back(s);
    cv.notify_all();
  }
  // Searches the whole history rather than the latest state, so a state reached before the call,
  // or already left again, still counts.
  bool waitFor(DtlsState s, std::chrono::milliseconds max = 10s) {
    std::unique_lock l(m);
    return cv.wait_for(l, max, [&] { return std::find(states.begin(), states.end(), s) != states.end(); });
  }
};

struct DtlsPair {
  std::shared_ptr<test::MemoryEnd> a, b;
  std::shared_ptr<const Certificate> certA, certB;
  StateLog logA, logB;
  std::shared_ptr<DtlsTransport> client, server;

  explicit DtlsPair(std::string fingerprintForClient = {}, int loss = 0) {
    std::tie(a, b) = test::MemoryEnd::pair();
    a->setLoss(loss);
    b->setLoss(loss);
    certA = *Certificate::generate();
    certB = *Certificate::generate();
    // Empty means the matching case: the client expects the certificate the server really has. The
    // server's expectation is correct in either case.
    if (fingerprintForClient.empty()) fingerprintForClient = certB->fingerprint();
    client =
        *DtlsTransport::create(a, certA, DtlsRole::client, fingerprintForClient, [this](DtlsState s) { logA.add(s); });
    server =
        *DtlsTransport::create(b, certB, DtlsRole::server, certA->fingerprint(), [this](DtlsState s) { logB.add(s); });
  }
  // The transports go first, while the ends they send through and the logs their handlers write to
  // still exist.
  ~DtlsPair() {
    client.reset();
    server.reset();
    a->stop();
    b->stop();
  }
};

TEST(Certificate, FingerprintIsSha256OfTheDerForm) {
  auto c = Certificate::generate();
  ASSERT_TRUE(c);
  const std::string& f = (*c)->fingerprint();
  ASSERT_EQ(f.rfind("sha-256 ", 0), 0u);
  // 8 for the prefix, then 32 bytes as two hex digits and a colon each, less the last colon: 8 +
  // 96 - 1 = 103.
  EXPECT_EQ(f.size(), 8u + 32 * 3 - 1);
  auto d = Certificate::generate();
  EXPECT_NE(f, (*d)->fingerprint());
  EXPECT_EQ(normaliseFingerprint("SHA-256  AB:cd"), "sha-256 ab:cd");
}

TEST(Dtls, HandshakeAndDataBothWays) {
  for (int loss : {0, 20}) {
    SCOPED_TRACE(loss);
    DtlsPair p({}, loss);
    std::promise<std::string> atServer, atClient;
    p.server->setReceiver([&](Pohled d) { atServer.set_value(std::string(zaklad::jakoText(d))); });
    p.client->setReceiver([&](Pohled d) { atClient.set_value(std::string(zaklad::jakoText(d))); });
    p.server->start();
    p.client->start();
    ASSERT_TRUE(p.logA.waitFor(DtlsState::connected, 20s));
    ASSERT_TRUE(p.logB.waitFor(DtlsState::connected, 20s));
    // DTLS retransmits handshake messages but not application data, so with loss still on, the
    // single message each way could vanish and time the test out.
    p.a->setLoss(0);
    p.b->setLoss(0);
    p.client->send(zaklad::pohled("ahoj"));
    ASSERT_EQ(atServer.get_future().wait_for(5s), std::future_status::ready);
    p.server->send(zaklad::pohled("nazdar"));
    auto f = atClient.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(f.get(), "nazdar");
  }
}

TEST(Dtls, ForeignFingerprintIsRefused) {
  auto other = *Certificate::generate();
  // Only the client is given the wrong fingerprint, yet both sides must end as failed.
  DtlsPair p(other->fingerprint());
  bool delivered = false;
  p.client->setReceiver([&](Pohled) { delivered = true; });
  p.server->start();
  p.client->start();
  EXPECT_TRUE(p.logA.waitFor(DtlsState::failed));
  EXPECT_TRUE(p.logB.waitFor(DtlsState::failed));
  // A failed transport puts nothing on the wire (a send goes out on the caller's thread).
  const int odeslano = p.b->sent();
  p.server->send(zaklad::pohled("nesmí projít"));
  EXPECT_EQ(p.b->sent(), odeslano);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(p.client->state(), DtlsState::failed);
}

TEST(Dtls, CloseNotifyClosesThePeer) {
  DtlsPair p;
  p.server->start();
  p.client->start();
  // Both sides must be connected before the stop, because close_notify is sent only from a
  // connected transport.
  ASSERT_TRUE(p.logB.waitFor(DtlsState::connected));
  ASSERT_TRUE(p.logA.waitFor(DtlsState::connected));
  p.client->stop();
  EXPECT_TRUE(p.logB.waitFor(DtlsState::closed));
}

}  // namespace
}  // namespace webrtc
