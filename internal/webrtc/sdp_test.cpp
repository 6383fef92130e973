/*
 * Checks the description reader against a browser-style offer, against the writer's own output and
 * against descriptions it must refuse, then checks the ICE address parser with a table of accepted
 * and refused forms. The tables carry their expected results, so a new case is just a new row.
 */
#include "webrtc/sdp.hpp"

#include <gtest/gtest.h>

#include "webrtc/webrtc.hpp"

namespace webrtc {
namespace {

// A description in the form a browser writes.
constexpr const char* kBrowserOffer =
    "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "a=group:BUNDLE 0\r\na=extmap-allow-mixed\r\na=msid-semantic: WMS\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nc=IN IP4 0.0.0.0\r\n"
    "a=candidate:1 1 udp 2113937151 192.168.1.5 54400 typ host generation 0 network-cost 999\r\n"
    "a=candidate:2 1 tcp 1518280447 192.168.1.5 9 typ host tcptype active\r\n"
    "a=ice-ufrag:Vx7e\r\na=ice-pwd:5pXcu0WL/oN3rgvj4kSFXjeM\r\na=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 90:6B:29:D2:2C:F8:3B:E0:F6:2E:63:61:6B:0C:0D:19:DE:72:9A:38:BB:E2:97:32:F4:D5:5D:CF:1A:5B:5D:14\r\n"
    "a=setup:actpass\r\na=mid:0\r\na=sctp-port:5000\r\na=max-message-size:262144\r\n";

// The offer also holds lines the reader has no field for, such as ice-options and
// extmap-allow-mixed; they must be passed over without an error.
TEST(Sdp, ReadsWhatABrowserWrites) {
  auto m = readSdp(kBrowserOffer);
  // Stops the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->ufrag, "Vx7e");
  EXPECT_EQ(m->pwd, "5pXcu0WL/oN3rgvj4kSFXjeM");
  // Eleven characters cover "sha-256 " and the first byte with its colon, enough to show that the
  // algorithm name stays in the value.
  EXPECT_EQ(m->fingerprint.substr(0, 11), "sha-256 90:");
  EXPECT_EQ(m->setup, "actpass");
  EXPECT_EQ(m->mid, "0");
  EXPECT_EQ(m->sctpPort, 5000);
  EXPECT_EQ(m->maxMessageSize, 262144u);
  ASSERT_EQ(m->candidates.size(), 2u);
  EXPECT_EQ(m->candidates[0].rfind("candidate:1 1 udp", 0), 0u);
}

// Uses values that differ from the defaults, such as mid "data" instead of "0", so a field lost on
// the way would show up.
TEST(Sdp, WrittenSectionReadsBack) {
  SdpMedia m;
  m.ufrag = "abcd";
  m.pwd = "0123456789012345678901";
  m.fingerprint = "sha-256 AA:BB";
  m.setup = "active";
  m.mid = "data";
  m.maxMessageSize = 262144;
  m.candidates = {"candidate:1 1 UDP 2015363327 127.0.0.1 45000 typ host"};
  m.endOfCandidates = true;
  std::string text = writeSdp(m, 42, 3);
  // The BUNDLE group has to name the same mid as the section.
  EXPECT_NE(text.find("a=group:BUNDLE data\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\na=end-of-candidates\r\n"), std::string::npos);
  auto back = readSdp(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ufrag, m.ufrag);
  EXPECT_EQ(back->setup, "active");
  EXPECT_EQ(back->mid, "data");
  // Equality holds only if the "candidate:" prefix survives: the writer adds just "a=" and the
  // reader strips just that.
  EXPECT_EQ(back->candidates, m.candidates);
  EXPECT_TRUE(back->endOfCandidates);
}

// Each row stops at a different check or for a different cause. The audio row never finds an
// application section, and its ufrag is skipped; the sha-1 row has a fingerprint, but with the
// wrong prefix. Only the refusal is tested, not its message.
TEST(Sdp, RefusesWhatCannotCarryDataChannels) {
  struct Case {
    const char* what;
    std::string sdp;
  } cases[] = {
      {"no application section", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=ice-ufrag:a\r\n"},
      {"no fingerprint", "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=ice-ufrag:a\r\na=ice-pwd:b\r\n"},
      {"sha-1 fingerprint",
       "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=ice-ufrag:a\r\na=ice-pwd:b\r\na=fingerprint:sha-1 AA\r\n"},
      {"no credentials", "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=fingerprint:sha-256 AA\r\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(readSdp(c.sdp)) << c.what;
}

// Rows without a port pin the defaults: 3478 for stun and turn, 5349 for turns. Without a
// transport parameter turn gives udp, turns gives tcp and stun leaves it empty. Brackets are
// removed from an IPv6 host, while a bare IPv6 address is refused, as is port 99999, which is
// above 65535.
TEST(IceUri, StunAndTurnForms) {
  // The member defaults let refused rows give only the address and false.
  struct Case {
    const char* uri;
    bool ok;
    IceUri::Scheme scheme = IceUri::Scheme::stun;
    const char* host = "";
    std::uint16_t port = 0;
    const char* transport = "";
  } cases[] = {
      {"stun:stun.example.org", true, IceUri::Scheme::stun, "stun.example.org", 3478, ""},
      {"stun:198.51.100.7:19302", true, IceUri::Scheme::stun, "198.51.100.7", 19302, ""},
      {"stuns:[2001:db8::1]:443", true, IceUri::Scheme::stuns, "2001:db8::1", 443, ""},
      {"turn:127.0.0.1", true, IceUri::Scheme::turn, "127.0.0.1", 3478, "udp"},
      {"turn:127.0.0.1:3479?transport=tcp", true, IceUri::Scheme::turn, "127.0.0.1", 3479, "tcp"},
      {"turns:relay.example.org", true, IceUri::Scheme::turns, "relay.example.org", 5349, "tcp"},
      {"turns:relay.example.org?transport=udp", true, IceUri::Scheme::turns, "relay.example.org", 5349, "udp"},
      {"http://example.org", false},
      {"turn://127.0.0.1", false},
      {"stun:127.0.0.1?transport=udp", false},
      {"turn:127.0.0.1?transport=sctp", false},
      {"turn:127.0.0.1:99999", false},
      {"turn:127.0.0.1:", false},
      {"turn:", false},
      {"turn:user@127.0.0.1", false},
      {"stun:2001:db8::1", false},
      {"není adresa", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto u = parseIceUri(c.uri);
    // A mismatch ends the whole test here, before u could be dereferenced without a value; the
    // trace above names the address.
    ASSERT_EQ(u.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->transport, c.transport);
  }
}

}  // namespace
}  // namespace webrtc
