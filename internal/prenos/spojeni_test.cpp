/*
 * Checks connection setup from address and server parsing through to the description of the chosen
 * path, with real peer connections bound to loopback. Settings go into NoveSpojeni, and
 * ZacniSberAdres then has to be called before the local description is set, so that Pockej can
 * return a summary of the whole gathering. Timing is checked in two ways: candidates fed from a
 * thread against the steady clock, and a jumping clock that makes retries instant. Tests that read
 * environment variables set them through scoped objects, so one block does not affect the next.
 */
#include "prenos/spojeni.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "prenos/zpravy.hpp"
#include "testy/prostredi.hpp"
#include "webrtc/access_test.hpp"

namespace {

using namespace std::chrono_literals;
using prenos::NastaveniSpojeni;

// Lines a Log writes.
struct ZapisLogu {
  zaklad::Log log;
  std::vector<std::string> radky;
  ZapisLogu() {
    // The callback holds this object's address, so the recorder must stay where it was constructed
    // for as long as its log is used.
    log.nastavCil([this](std::string_view r) { radky.emplace_back(r); });
  }
};

// A clock that jumps to each sleeper's deadline at once.
struct SkokoveHodiny final : zaklad::Hodiny {
  zaklad::Okamzik t{};
  int spanku = 0;
  zaklad::Okamzik ted() override { return t; }
  std::int64_t unixNs() override { return 0; }
  bool spiDo(zaklad::Okamzik kdy, std::stop_token) override {
    ++spanku;
    // Time never runs backwards: a deadline already passed leaves the clock where it is but still
    // counts as a sleep.
    t = std::max(t, kdy);
    return true;
  }
};

NastaveniSpojeni naSmycce() {
  NastaveniSpojeni n;
  n.Ice.Adresy = {"127.0.0.1"};
  return n;
}

TEST(Adresy, VpnAVerejne) {
  struct Pripad {
    const char* adresa;
    bool vpn;
    bool verejna;
  } pripady[] = {
      {"100.64.0.1", true, false},
      {"100.127.255.255", true, false},
      {"fd00::1", true, false},
      {"fc00::5", true, false},
      {"100.128.0.1", false, true},
      {"100.63.255.255", false, true},
      {"::ffff:100.100.1.1", true, false},
      {"192.168.1.10", false, false},
      {"100.70.0.1", true, false},
      {"fe80::1", false, false},
      {"203.0.113.5", false, true},
      {"10.1.2.3", false, false},
      {"172.16.0.1", false, false},
      {"172.32.0.1", false, true},
      {"127.0.0.1", false, false},
      {"169.254.3.4", false, false},
      {"0.0.0.0", false, false},
      {"::", false, false},
      {"::1", false, false},
      {"2001:db8::1", false, true},
      {"::ffff:192.168.0.1", false, false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.adresa);
    const auto b = prenos::BajtyAdresy(p.adresa);
    ASSERT_TRUE(b);
    EXPECT_EQ(prenos::VpnAdresa(*b), p.vpn);
    EXPECT_EQ(prenos::VerejnaAdresa(p.adresa), p.verejna);
  }
  // No bytes at all counts as a VPN address, while text that cannot be read as an address,
  // including one with a port, is not public.
  EXPECT_TRUE(prenos::VpnAdresa({})) << "chybějící adresa";
  EXPECT_FALSE(prenos::VerejnaAdresa("tohle-neni-adresa"));
  EXPECT_FALSE(prenos::VerejnaAdresa("203.0.113.5:80"));
}

TEST(Turn, SeznamAdres) {
  // Commas, semicolons and white space around entries are dropped, but the password is taken as it
  // stands, with its spaces. A bad entry does not stop the others; it comes back as its own text
  // with a reason in brackets.
  auto [servery, potize] = prenos::TurnZAdres(
      " turn:127.0.0.1:3478?transport=udp,  turns:relay.example.test:443 ;nic-tu-neni\n", "technik", " heslo ");
  ASSERT_EQ(servery.size(), 2u);
  EXPECT_EQ(servery[0], (prenos::TurnServer{"turn:127.0.0.1:3478?transport=udp", "technik", " heslo "}));
  EXPECT_EQ(servery[1].Url, "turns:relay.example.test:443");
  ASSERT_EQ(potize.size(), 1u);
  EXPECT_TRUE(potize[0].starts_with("nic-tu-neni (")) << potize[0];
  EXPECT_TRUE(potize[0].ends_with(")")) << potize[0];
}

TEST(Turn, ZProstredi) {
  struct Promenne {
    testy::Promenna turn, uzivatel, heslo;
    Promenne(const char* t, const char* u, const char* h)
        : turn("VORLANEX_TURN", t), uzivatel("VORLANEX_TURN_UZIVATEL", u), heslo("VORLANEX_TURN_HESLO", h) {}
  };
  // Clears any value inherited from the shell. The check after the inner blocks relies on each
  // Promenne putting this unset state back when its scope ends.
  testy::Promenna bezTurn("VORLANEX_TURN", std::nullopt);
  {
    Promenne p(" \t\n ", "u", "h");
    EXPECT_TRUE(prenos::turnZProstredi().empty());
  }
  {
    // Here spaces alone separate the entries. The unreadable middle one is dropped without a trace
    // in the result, a stun: address is accepted in the same list, and an empty password is kept.
    Promenne p(" turn:127.0.0.1:3478 spatne:: stun:127.0.0.1 ", "technik", "");
    const auto t = prenos::turnZProstredi();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (prenos::TurnServer{"turn:127.0.0.1:3478", "technik", ""}));
    EXPECT_EQ(t[1].Url, "stun:127.0.0.1");
    EXPECT_EQ(prenos::Vychozi().Turn, t);
  }
  EXPECT_TRUE(prenos::turnZProstredi().empty());
  EXPECT_EQ(prenos::Vychozi().Stun, prenos::StunNasazeni());
}

TEST(Turn, Hlaseni) {
  ZapisLogu z;
  NastaveniSpojeni n;
  n.OhlasTurn(z.log);
  n.Turn = {{"turn:127.0.0.1:3478", "u", "tajne-heslo"}, {"turns:127.0.0.1:5349", "u", "tajne-heslo"}};
  n.OhlasTurn(z.log);
  // An empty list of problems writes nothing, which is why six calls give five lines. The counts
  // 1, 3 and 5 cover the three Czech forms adresu, adresy and adres.
  prenos::OhlasPotizeTurnu(z.log, {});
  prenos::OhlasPotizeTurnu(z.log, {"a (x)"});
  prenos::OhlasPotizeTurnu(z.log, {"a (x)", "b (y)", "c (z)"});
  prenos::OhlasPotizeTurnu(z.log, {"1", "2", "3", "4", "5"});
  EXPECT_EQ(z.radky,
            (std::vector<std::string>{
                "TURN: nenastaven — když přímá cesta nevyjde, spojení se nenaváže\n",
                "TURN: turn:127.0.0.1:3478, turns:127.0.0.1:5349 — je kudy ustoupit, když přímá cesta nevyjde\n",
                "⚠ TURN: 1 adresu se nepodařilo přečíst: a (x)\n",
                "⚠ TURN: 3 adresy se nepodařilo přečíst: a (x); b (y); c (z)\n",
                "⚠ TURN: 5 adres se nepodařilo přečíst: 1; 2; 3; 4; 5\n",
            }));
  // The log names the servers by URL; their passwords must never get into it.
  for (const auto& r : z.radky) EXPECT_EQ(r.find("tajne-heslo"), std::string::npos);
}

TEST(Spojeni, ServeryAPravidlo) {
  NastaveniSpojeni n = naSmycce();
  n.Stun = {"stun:127.0.0.1:3478", "stun:127.0.0.1:19302"};
  n.Turn = {{"turn:127.0.0.1:3478?transport=udp", "technik", "heslo"}};
  auto pc = prenos::NoveSpojeni(n);
  ASSERT_TRUE(pc) << pc.error().text();
  auto c = webrtc::test::configuration(**pc);
  // Both STUN addresses share the first entry, which has no credentials, and the relay gets a
  // second entry with its own.
  ASSERT_EQ(c.iceServers.size(), 2u);
  EXPECT_EQ(c.iceServers[0].urls, n.Stun);
  EXPECT_EQ(c.iceServers[0].username, "");
  EXPECT_EQ(c.iceServers[1].urls, std::vector<std::string>{"turn:127.0.0.1:3478?transport=udp"});
  EXPECT_EQ(c.iceServers[1].username, "technik");
  EXPECT_EQ(c.iceServers[1].credential, "heslo");
  EXPECT_EQ(c.iceTransportPolicy, webrtc::IceTransportPolicy::all);

  // The portal's relay servers later: a bad one leaves the former servers in place.
  NastaveniSpojeni portal = n;
  portal.JenRelay = true;
  portal.Turn = {{"turn:", "x", "y"}};
  EXPECT_FALSE(portal.Uplatni(**pc));
  EXPECT_EQ(webrtc::test::configuration(**pc).iceServers.size(), 2u);
  portal.Turn = {{"turns:127.0.0.1:5349", "x", "y"}};
  ASSERT_TRUE(portal.Uplatni(**pc));
  // The configuration held in c is a copy, so it has to be read again to see the change. Two
  // entries, not three, show that the new relay replaced the old one instead of being added to it.
  c = webrtc::test::configuration(**pc);
  ASSERT_EQ(c.iceServers.size(), 2u);
  EXPECT_EQ(c.iceServers[1].urls, std::vector<std::string>{"turns:127.0.0.1:5349"});
  EXPECT_EQ(c.iceTransportPolicy, webrtc::IceTransportPolicy::relay);
  (*pc)->close();
}

TEST(Spojeni, KanalyVysilace) {
  auto pc = *prenos::NoveSpojeni(naSmycce());
  for (auto zaloz : {prenos::ZalozKanalObrazu, prenos::ZalozKanalZvuku}) {
    auto k = zaloz(*pc);
    ASSERT_TRUE(k);
    // Unordered with zero retransmissions means a lost message is given up, so it never holds back
    // newer picture or sound data.
    EXPECT_FALSE((*k)->ordered());
    EXPECT_EQ((*k)->maxRetransmits(), 0);
  }
  EXPECT_EQ((*prenos::ZalozKanalObrazu(*pc))->label(), prenos::KanalObrazu);
  EXPECT_EQ((*prenos::ZalozKanalZvuku(*pc))->label(), prenos::KanalZvuku);
  pc->close();
}

// The local description after the gathering wait, and the wait's summary.
std::pair<std::string, std::string> posbirej(const NastaveniSpojeni& n) {
  auto pc = *prenos::NoveSpojeni(n);
  (void)pc->createDataChannel("ovladani");
  auto sber = prenos::ZacniSberAdres(*pc, n);
  auto nabidka = pc->createOffer();
  EXPECT_TRUE(nabidka);
  EXPECT_TRUE(pc->setLocalDescription(*nabidka));
  std::string souhrn = sber->Pockej();
  // The description is read after the wait, when the candidates are in it, and before the
  // connection is closed.
  std::string sdp = pc->localDescription()->sdp;
  pc->close();
  return {souhrn, sdp};
}

TEST(SberAdres, SkutecneSbirani) {
  // The whole summary must match, including the ending that says gathering finished by itself; a
  // wait cut short by silence has a different ending.
  const std::regex tvar(
      R"(ice: (\d+) adres posbíráno za [0-9.]+m?s · poslední za [0-9.]+m?s · čekání navíc [0-9.]+m?s · sbírání doběhlo \(srflx 0, relay 0\))");
  std::smatch m;
  {
    SCOPED_TRACE("na smyčce");
    auto [souhrn, sdp] = posbirej(naSmycce());
    ASSERT_TRUE(std::regex_match(souhrn, m, tvar)) << souhrn;
    EXPECT_EQ(m[1], "1");
    EXPECT_NE(sdp.find("127.0.0.1"), std::string::npos);
  }
  {
    SCOPED_TRACE("jen relay bez přeposílacího serveru: nic, a přesto konec");
    NastaveniSpojeni n = naSmycce();
    n.JenRelay = true;
    auto [souhrn, sdp] = posbirej(n);
    ASSERT_TRUE(std::regex_match(souhrn, m, tvar)) << souhrn;
    EXPECT_EQ(m[1], "0");
    // With no candidate there is no time of a last one, so the summary must show zero.
    EXPECT_NE(souhrn.find("poslední za 0s"), std::string::npos) << souhrn;
    EXPECT_EQ(sdp.find("a=candidate"), std::string::npos);
  }
  {
    SCOPED_TRACE("jen IPv4");
    NastaveniSpojeni n = naSmycce();
    n.Ice.Adresy = {"127.0.0.1", "::1"};
    // The control run comes first: it shows that ::1 is gathered when allowed, so its absence
    // below is the work of JenIPv4. The spaces around the address match a complete candidate
    // field, not part of a longer address.
    EXPECT_NE(posbirej(n).second.find(" ::1 "), std::string::npos);
    n.JenIPv4 = true;
    auto [souhrn, sdp] = posbirej(n);
    EXPECT_EQ(sdp.find(" ::1 "), std::string::npos);
    EXPECT_NE(sdp.find(" 127.0.0.1 "), std::string::npos);
  }
}

// Candidates handed to the wait by hand, at the given times after its start; a connection that
// never gathers, so only the candidates and the quiet period end the wait.
struct Podani {
  zaklad::Trvani kdy;
  const char* typ;
};

// Each earliest end is the last awaited candidate plus 300 ms of quiet. In the first case the gaps
// of 200 ms keep restarting the quiet period, so 600 + 300 = 900 ms. In the STUN case the gap of
// 700 ms is longer than the quiet period, so a wait that did not insist on srflx would end near
// 300 ms and report none. With relay only, the srflx due at 3000 ms must not be waited for, and
// the count stays at one.
TEST(SberAdres, TichoAPotreby) {
  struct Pripad {
    const char* nazev;
    std::vector<std::string> stun;
    std::vector<prenos::TurnServer> turn;
    bool jenRelay;
    std::vector<Podani> kandidati;
    zaklad::Trvani konecNejdrive;
    const char* konec;
  } pripady[] = {
      {"každých 200 ms prodlužuje",
       {},
       {},
       false,
       {{0ms, "host"}, {200ms, "host"}, {400ms, "host"}, {600ms, "host"}},
       900ms,
       "ice: 4 adres"},
      {"STUN: čeká na srflx",
       {"stun:127.0.0.1:9"},
       {},
       false,
       {{0ms, "host"}, {700ms, "srflx"}},
       1000ms,
       "(srflx 1, relay 0)"},
      {"STUN při jen relay se nečeká",
       {"stun:127.0.0.1:9"},
       {},
       true,
       {{0ms, "relay"}, {3000ms, "srflx"}},
       300ms,
       "ice: 1 adres"},
      {"TURN: čeká na relay",
       {},
       {{"turn:127.0.0.1:9", "u", "h"}},
       false,
       {{0ms, "host"}, {100ms, "srflx"}, {800ms, "relay"}},
       1100ms,
       "(srflx 1, relay 1)"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    NastaveniSpojeni n = naSmycce();
    n.Stun = p.stun;
    n.Turn = p.turn;
    n.JenRelay = p.jenRelay;
    auto pc = *prenos::NoveSpojeni(n);
    auto sber = prenos::ZacniSberAdres(*pc, n);
    // Taken after the wait was set up. Candidates are fed no earlier than this moment plus their
    // offset, so the lower bound below holds even on a slow machine.
    const auto start = std::chrono::steady_clock::now();
    std::jthread podavac([&](std::stop_token st) {
      std::mutex m;
      std::condition_variable_any cv;
      int i = 0;
      for (const auto& k : p.kandidati) {
        std::unique_lock l(m);
        // The predicate is always false, so the call returns false at the deadline and on a stop
        // request alike; the second condition tells them apart. Otherwise a stop would feed the
        // candidate early.
        if (cv.wait_until(l, st, start + k.kdy, [] { return false; }) || st.stop_requested()) return;
        sber->PriKandidatu(fmt::format("candidate:{} 1 UDP 100 192.0.2.{} 5000{} typ {}", i, i + 1, i, k.typ));
        ++i;
      }
    });
    const std::string souhrn = sber->Pockej();
    const auto trvalo = std::chrono::steady_clock::now() - start;
    // Never before the last awaited candidate and its quiet period; that it waited for nothing
    // more shows in the count (how soon after is the machine's load).
    EXPECT_GE(trvalo, p.konecNejdrive) << souhrn;
    EXPECT_NE(souhrn.find(p.konec), std::string::npos) << souhrn;
    EXPECT_TRUE(souhrn.ends_with(")")) << souhrn;
    EXPECT_NE(souhrn.find("ukončeno po 300ms ticha"), std::string::npos) << souhrn;
    // The stop request cuts short the feeder's sleep until 3000 ms in the relay-only case. Joining
    // before close makes sure no candidate is handed over while the connection is being closed.
    podavac.request_stop();
    podavac.join();
    pc->close();
  }
}

TEST(Cesta, NaSmycce) {
  auto a = *prenos::NoveSpojeni(naSmycce());
  auto b = *prenos::NoveSpojeni(naSmycce());
  // An unconnected pair has no path to report, so Cesta runs through all its attempts. Sleeping
  // only between them gives 19 × 100 ms = 1900 ms, which this clock skips in no real time.
  SkokoveHodiny h;
  EXPECT_EQ(prenos::Cesta(*a, h), "cesta: nepodařilo se zjistit");
  EXPECT_EQ(h.spanku, 19) << "20 pokusů po 100 ms";
  EXPECT_EQ(h.t - zaklad::Okamzik{}, 1900ms);
  EXPECT_EQ(prenos::KratkaCesta(*a, h), "");
  EXPECT_EQ(prenos::DruhCestyTed(*a, h), std::nullopt);

  (void)a->createDataChannel("ovladani");
  auto sa = prenos::ZacniSberAdres(*a, naSmycce());
  ASSERT_TRUE(a->setLocalDescription(*a->createOffer()));
  sa->Pockej();
  ASSERT_TRUE(b->setRemoteDescription(*a->localDescription()));
  auto sb = prenos::ZacniSberAdres(*b, naSmycce());
  ASSERT_TRUE(b->setLocalDescription(*b->createAnswer()));
  sb->Pockej();
  ASSERT_TRUE(a->setRemoteDescription(*b->localDescription()));
  // Waits up to 200 × 50 ms = 10 s for the connection.
  for (int i = 0; i < 200 && a->connectionState() != webrtc::PeerConnectionState::connected; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(a->connectionState(), webrtc::PeerConnectionState::connected);
  // Two host candidates prove a direct path but not a NAT traversal, and the text has to say so.
  EXPECT_EQ(prenos::Cesta(*a),
            "cesta: 127.0.0.1 (host) → 127.0.0.1 (host)\n"
            "        ✓ napřímo, ale obě strany jsou ve stejné síti\n"
            "          (o průrazu NATem to neříká nic)");
  EXPECT_EQ(prenos::KratkaCesta(*b), "přímé");
  EXPECT_EQ(prenos::DruhCestyTed(*b), prenos::DruhCesty::Prima);
  a->close();
  b->close();
}

}  // namespace
