// turns: relay servers, through a coturn that listens for TLS with a certificate of the test
// authority, inside a network namespace of the test's own. coturn also takes plain TCP on its TLS
// port, so the relay coming up alone would not show TLS: its log says which one a session used.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "testy/coturn.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "webrtc/peers_test.hpp"
#include "webrtc/tls_relay.hpp"

namespace webrtc {
namespace {

using namespace test;

Configuration turns(const std::string& host, std::uint16_t port) {
  Configuration c;
  c.iceServers = {{{"turns:" + host + ":" + std::to_string(port)}, testy::Coturn::Uzivatel, testy::Coturn::Heslo}};
  c.iceTransportPolicy = IceTransportPolicy::relay;
  return c;
}

bool logged(testy::ZachytLogu& log, const std::string& line) {
  for (const auto& r : log.radky())
    if (r == line + "\n") return true;
  return false;
}

TEST(Turns, RelayedSessionRunsOverVerifiedTls) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::Coturn turn(testy::Certifikat::Platny);
  ASSERT_TRUE(turn.ok()) << "coturn nejde spustit";
  ASSERT_TRUE(testy::vethPar("tv", "10.0.0.1/24"));
  struct Case {
    const char* host;          // checked against the certificate's IP or DNS name
    const char* localAddress;  // where libnice connects to the forwarder from
  };
  for (Case c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"localhost", "10.0.0.1"}}) {
    SCOPED_TRACE(c.host);
    Settings s = loopback();
    // Gathering ends once the relay answers; the TLS handshake and allocation under the sanitizers
    // on a busy machine can take longer than the loopback tests' 2 s.
    s.stunGatheringTimeout = 15s;
    s.localAddresses = {c.localAddress};
    s.udp4Only = true;  // localhost as 127.0.0.1, where coturn listens
    s.turnsCaFile = testy::souborCA();
    auto a = *PeerConnection::create(turns(c.host, turn.tlsPort()), s);
    auto b = *PeerConnection::create(turns(c.host, turn.tlsPort()), s);
    Inbox in;
    b->onDataChannel([&](std::shared_ptr<DataChannel> ch) { in.attach(ch); });
    auto ch = *a->createDataChannel("soubory");
    negotiate(*a, *b);
    EXPECT_NE(a->localDescription()->sdp.find("typ relay"), std::string::npos);
    ASSERT_TRUE(testy::pockej([&] { return ch->readyState() == DataChannelState::open; }, 20s));
    auto pair = a->selectedCandidatePair();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->local.type, "relay");
    // A megabyte in ordered messages: more than the forwarder holds each way at once.
    const int n = 64;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(ch->send(Bajty(16 * 1024, static_cast<std::uint8_t>(i))));
    ASSERT_TRUE(testy::pockej([&] { return in.count() == n; }, 30s));
    {
      std::lock_guard l(in.m);
      for (int i = 0; i < n; ++i) EXPECT_EQ(in.messages[i].data, Bajty(16 * 1024, static_cast<std::uint8_t>(i)));
    }
    a->close();
    b->close();
  }
  // Every session of our user on the TLS port was TLS (a plain one would end "TCP connection closed").
  std::string tls = "local 127.0.0.1:" + std::to_string(turn.tlsPort());
  ASSERT_TRUE(testy::pockej([&] { return turn.vypis().find(tls) != std::string::npos; }));
  std::istringstream log(turn.vypis());
  int sessions = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("closed (2nd stage), user <technik>") == std::string::npos || line.find(tls) == std::string::npos)
      continue;
    ++sessions;
    EXPECT_NE(line.find("TLS/TCP"), std::string::npos) << line;
  }
  EXPECT_GE(sessions, 2);
}

TEST(Turns, UntrustedCertificateGivesNoRelayAndSaysWhy) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  struct Case {
    testy::Certifikat certificate;
    std::string caFile;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {testy::Certifikat::NeznamaAutorita, testy::souborCA(), "certifikát serveru nevydala důvěryhodná autorita"},
      {testy::Certifikat::CiziJmeno, testy::souborCA(), "certifikát serveru nepatří jménu 127.0.0.1"},
      // The test authority is nobody's root unless the settings name it.
      {testy::Certifikat::Platny, "", "certifikát serveru nevydala důvěryhodná autorita"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason + " / " + c.caFile);
    testy::Coturn turn(c.certificate);
    ASSERT_TRUE(turn.ok()) << "coturn nejde spustit";
    testy::ZachytLogu log;
    Settings s = loopback();
    s.turnsCaFile = c.caFile;
    auto a = *PeerConnection::create(turns("127.0.0.1", turn.tlsPort()), s);
    auto d = describe(*a, a->createOffer());
    ASSERT_TRUE(d);
    // No candidate at all: never a relay reached in plain text instead.
    EXPECT_EQ(d->sdp.find("typ "), std::string::npos);
    EXPECT_TRUE(testy::pockej([&] {
      return logged(log, "⚠ přeposílací server 127.0.0.1:" + std::to_string(turn.tlsPort()) +
                             " přes TLS nejde použít: " + c.reason);
    }));
    a->close();
  }
}

TEST(Turns, SilentServerIsGivenUpAfterTheTimeOut) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  // A server that takes the connection and never answers the handshake.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  testy::ZachytLogu log;
  auto f = TlsForwarder::start({.host = "127.0.0.1", .ip = "127.0.0.1", .port = ntohs(a.sin_port), .timeout = 300ms});
  ASSERT_TRUE(f) << f.error().text();
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons((*f)->port());
  ::inet_pton(AF_INET, (*f)->ip().c_str(), &to.sin_addr);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // What libnice writes meanwhile waits for TLS; the connection ends instead.
  ASSERT_EQ(::send(client, "plain", 5, MSG_NOSIGNAL), 5);
  char b[16];
  timeval t{10, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  EXPECT_EQ(::recv(client, b, sizeof b, 0), 0);
  EXPECT_TRUE(testy::pockej([&] {
    return logged(log, "⚠ přeposílací server 127.0.0.1:" + std::to_string(ntohs(a.sin_port)) +
                           " přes TLS nejde použít: server neodpověděl do 300ms");
  }));
  // The silent server got the TCP connection and not one byte of it.
  const int accepted = ::accept4(silent, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  std::string got;
  for (ssize_t n; (n = ::recv(accepted, b, sizeof b, 0)) > 0;) got.append(b, n);
  EXPECT_EQ(got.find("plain"), std::string::npos);
  f->reset();
  ::close(accepted);
  ::close(client);
  ::close(silent);
}

}  // namespace
}  // namespace webrtc
