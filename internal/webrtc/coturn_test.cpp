// Relay-only connections through a coturn started on loopback by the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "webrtc/testpeers.hpp"
#include "webrtc/testsys.hpp"

namespace webrtc {
namespace {

using namespace test;

std::uint16_t freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

bool listening(std::uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

class Coturn : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = freePort();
    dir_ = "/tmp/webrtc-coturn-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    pid_ = spawn({"turnserver", "-n", "--listening-ip", "127.0.0.1", "--relay-ip", "127.0.0.1", "--listening-port",
                  std::to_string(port_), "--min-port", "49200", "--max-port", "49999", "--lt-cred-mech", "--user",
                  "technik:tajne-heslo", "--realm", "zkouska.test", "--allow-loopback-peers", "--no-cli", "--no-tls",
                  "--no-dtls", "--pidfile", dir_ + "/turn.pid", "--userdb", dir_ + "/turndb", "--log-file", "stdout"});
    ASSERT_GT(pid_, 0) << "coturn nejde spustit";
    ASSERT_TRUE(eventually([&] { return listening(port_); }, 10s)) << "coturn neposlouchá";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  Configuration relay(std::string password = "tajne-heslo", std::string transport = "udp") {
    Configuration c;
    c.iceServers = {{{"turn:127.0.0.1:" + std::to_string(port_) + "?transport=" + transport}, "technik", password}};
    c.iceTransportPolicy = IceTransportPolicy::relay;
    return c;
  }
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string dir_;
};

TEST_F(Coturn, RelayOnlyConnectsThroughTheRelay) {
  for (const char* transport : {"udp", "tcp"}) {
    SCOPED_TRACE(transport);
    auto a = *PeerConnection::create(relay("tajne-heslo", transport), loopback());
    auto b = *PeerConnection::create(relay("tajne-heslo", transport), loopback());
    Inbox in;
    b->onDataChannel([&](std::shared_ptr<DataChannel> ch) { in.attach(ch); });
    auto ch = *a->createDataChannel("obraz", {.ordered = false, .maxRetransmits = 0});
    negotiate(*a, *b);
    // Relay only: the descriptions carry relayed candidates and nothing else.
    std::string sdp = a->localDescription()->sdp;
    EXPECT_NE(sdp.find("typ relay"), std::string::npos);
    EXPECT_EQ(sdp.find("typ host"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return a->connectionState() == PeerConnectionState::connected; }, 20s));
    auto pair = a->selectedCandidatePair();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->local.type, "relay");
    EXPECT_EQ(pair->local.address, "127.0.0.1");
    ASSERT_TRUE(eventually([&] { return ch->readyState() == DataChannelState::open; }));
    ASSERT_TRUE(ch->send(Bajty(1000, 1)));
    EXPECT_TRUE(eventually([&] { return in.count() == 1; }));
    a->close();
    b->close();
  }
}

TEST_F(Coturn, WrongPasswordGathersNothingAndGatheringStillEnds) {
  auto a = *PeerConnection::create(relay("spatne"), loopback());
  auto d = describe(*a, a->createOffer());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->find("typ "), std::string::npos);
  EXPECT_EQ(a->iceGatheringState(), IceGatheringState::complete);
}

TEST_F(Coturn, ServersGivenLaterServeTheRestart) {
  // Made without servers, as a receiver is before the portal's relay offer comes.
  auto a = *PeerConnection::create({}, loopback());
  auto b = *PeerConnection::create({}, loopback());
  auto ch = *a->createDataChannel("ovladani");
  Inbox in;
  b->onDataChannel([&](std::shared_ptr<DataChannel> c) { in.attach(c); });
  negotiate(*a, *b);
  ASSERT_TRUE(eventually([&] { return ch->readyState() == DataChannelState::open; }));
  EXPECT_EQ(a->selectedCandidatePair()->local.type, "host");
  ASSERT_TRUE(a->setConfiguration(relay()));
  ASSERT_TRUE(b->setConfiguration(relay()));
  EXPECT_EQ(a->getConfiguration().iceTransportPolicy, IceTransportPolicy::relay);
  negotiate(*a, *b, {.iceRestart = true});
  ASSERT_TRUE(eventually([&] {
    auto p = a->selectedCandidatePair();
    return p && p->local.type == "relay";
  }, 20s));
  ASSERT_TRUE(ch->sendText("pres relay"));
  EXPECT_TRUE(eventually([&] { return in.count() == 1; }));
  Configuration bad;
  bad.iceServers = {{{"turn:127.0.0.1:0"}, "", ""}};
  EXPECT_FALSE(a->setConfiguration(bad));
  a->close();
  b->close();
}

}  // namespace
}  // namespace webrtc
