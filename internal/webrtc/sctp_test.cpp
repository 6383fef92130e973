#include "webrtc/sctp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "webrtc/dtls.hpp"
#include "webrtc/access_test.hpp"
#include "webrtc/pair_test.hpp"

namespace webrtc {
namespace {

using namespace std::chrono_literals;

// Waits for a condition that other threads make true.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  template <class F>
  bool until(F f, std::chrono::milliseconds max = 10s) {
    std::unique_lock l(m);
    return cv.wait_for(l, max, f);
  }
  template <class F>
  void change(F f) {
    std::lock_guard l(m);
    f();
    cv.notify_all();
  }
};

// Collects one channel's messages.
struct SctpInbox {
  Waiter w;
  std::vector<Message> messages;
  bool closed = false;
  bool opened = false;
  void attach(const std::shared_ptr<DataChannel>& ch) {
    ch->onMessage([this](Message& m) { w.change([&] { messages.push_back(std::move(m)); }); });
    ch->onClose([this] { w.change([&] { closed = true; }); });
    ch->onOpen([this] { w.change([&] { opened = true; }); });
  }
  bool count(std::size_t n, std::chrono::milliseconds max = 10s) {
    return w.until([&] { return messages.size() >= n; }, max);
  }
};

// Two SCTP ends over two DTLS ends over a memory link, or straight over the link (a test then sees
// every packet's chunks).
struct SctpPair {
  std::shared_ptr<test::MemoryEnd> linkA, linkB;
  std::shared_ptr<DtlsTransport> dtlsA, dtlsB;
  std::shared_ptr<SctpTransport> a, b;
  Waiter w;
  std::vector<std::shared_ptr<DataChannel>> atA, atB;          // channels the peer opened
  std::map<std::string, std::unique_ptr<SctpInbox>> inA, inB;  // their messages, by label
  std::atomic<int> connected{0};

  SctpInbox& inbox(std::map<std::string, std::unique_ptr<SctpInbox>>& in, const std::string& label) {
    std::lock_guard l(w.m);
    auto& slot = in[label];
    if (!slot) slot = std::make_unique<SctpInbox>();
    return *slot;
  }
  auto announce(std::map<std::string, std::unique_ptr<SctpInbox>>& in, std::vector<std::shared_ptr<DataChannel>>& at) {
    return [this, &in, &at](std::shared_ptr<DataChannel> c) {
      inbox(in, c->label()).attach(c);
      w.change([&] { at.push_back(c); });
    };
  }

  explicit SctpPair(bool overDtls = true) {
    std::tie(linkA, linkB) = test::MemoryEnd::pair();
    a = SctpTransport::create({nullptr, announce(inA, atA)});
    b = SctpTransport::create({nullptr, announce(inB, atB)});
    if (!overDtls) return;
    auto certA = *Certificate::generate();
    auto certB = *Certificate::generate();
    auto onDtls = [this](DtlsState s) {
      if (s == DtlsState::connected) w.change([&] { connected++; });
    };
    dtlsA = *DtlsTransport::create(linkA, certA, DtlsRole::client, certB->fingerprint(), onDtls);
    dtlsB = *DtlsTransport::create(linkB, certB, DtlsRole::server, certA->fingerprint(), onDtls);
  }
  void start() {
    if (dtlsA) {
      dtlsB->start();
      dtlsA->start();
      EXPECT_TRUE(w.until([&] { return connected == 2; }));
    }
    SctpOptions oa;
    oa.dtlsClient = true;
    oa.remoteMaxMessageSize = 262144;
    SctpOptions ob = oa;
    ob.dtlsClient = false;
    if (dtlsA) {
      ASSERT_TRUE(a->start(dtlsA, oa));
      ASSERT_TRUE(b->start(dtlsB, ob));
    } else {
      ASSERT_TRUE(a->start(linkA, oa));
      ASSERT_TRUE(b->start(linkB, ob));
    }
  }
  ~SctpPair() {
    a->stop();
    b->stop();
    if (dtlsA) dtlsA->stop();
    if (dtlsB) dtlsB->stop();
    linkA->stop();
    linkB->stop();
  }
};

TEST(Sctp, EveryChannelKindOpensWithItsParameters) {
  SctpPair p;
  struct Kind {
    const char* label;
    DataChannelInit init;
  };
  std::vector<Kind> kinds = {
      {"spolehlivy", {}},
      {"neusporadany", {.ordered = false}},
      {"bez-opakovani", {.ordered = false, .maxRetransmits = 0}},
      {"tri-opakovani", {.ordered = true, .maxRetransmits = 3}},
      {"doba-zivota", {.ordered = false, .maxPacketLifeTime = 150, .protocol = "proto"}},
  };
  std::vector<std::shared_ptr<DataChannel>> mine;
  for (auto& k : kinds) mine.push_back(*p.a->createChannel(k.label, k.init));
  for (auto& c : mine) EXPECT_EQ(c->readyState(), DataChannelState::connecting);
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == kinds.size(); }));
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    auto& theirs = *std::find_if(p.atB.begin(), p.atB.end(), [&](auto& c) { return c->label() == kinds[i].label; });
    SCOPED_TRACE(kinds[i].label);
    EXPECT_EQ(theirs->ordered(), kinds[i].init.ordered);
    EXPECT_EQ(theirs->maxRetransmits(), kinds[i].init.maxRetransmits);
    EXPECT_EQ(theirs->maxPacketLifeTime(), kinds[i].init.maxPacketLifeTime);
    EXPECT_EQ(theirs->protocol(), kinds[i].init.protocol);
    EXPECT_EQ(theirs->id(), mine[i]->id());
    EXPECT_EQ(*mine[i]->id() % 2, 0) << "the DTLS client takes even ids";
    EXPECT_EQ(mine[i]->readyState(), DataChannelState::open);
  }
  // A channel from the other side takes an odd id.
  auto back = *p.b->createChannel("zpet", {});
  ASSERT_TRUE(p.w.until([&] { return p.atA.size() == 1; }));
  EXPECT_EQ(*back->id() % 2, 1);
  EXPECT_EQ(p.atA[0]->label(), "zpet");
}

TEST(Sctp, MessagesOfEveryFormBothWays) {
  SctpPair p;
  auto ch = *p.a->createChannel("data", {});
  SctpInbox atA;
  atA.attach(ch);
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  auto theirs = p.atB[0];
  SctpInbox& atB = p.inbox(p.inB, "data");

  Bajty big(256 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
  ASSERT_TRUE(test::sendText(*ch, "ahoj ☺"));
  ASSERT_TRUE(ch->send(Bajty{1, 2, 3}));
  ASSERT_TRUE(test::sendText(*ch, ""));
  ASSERT_TRUE(ch->send(Bajty{}));
  ASSERT_TRUE(ch->send(big));
  ASSERT_TRUE(atB.count(5));
  EXPECT_FALSE(atB.messages[0].binary);
  EXPECT_EQ(atB.messages[0].text(), "ahoj ☺");
  EXPECT_TRUE(atB.messages[1].binary);
  EXPECT_EQ(atB.messages[1].data, (Bajty{1, 2, 3}));
  EXPECT_FALSE(atB.messages[2].binary);
  EXPECT_TRUE(atB.messages[2].data.empty());
  EXPECT_TRUE(atB.messages[3].binary);
  EXPECT_TRUE(atB.messages[3].data.empty());
  EXPECT_EQ(atB.messages[4].data, big);

  ASSERT_TRUE(theirs->send(big));
  ASSERT_TRUE(atA.count(1));
  EXPECT_EQ(atA.messages[0].data, big);

  Bajty tooBig(262145);
  EXPECT_FALSE(ch->send(tooBig));
}

TEST(Sctp, BufferedAmountFallsAndTheLowEventFiresOnce) {
  SctpPair p;
  auto ch = *p.a->createChannel("fronta", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  SctpInbox& atB = p.inbox(p.inB, "fronta");
  std::atomic<int> lows{0};
  std::atomic<std::uint64_t> amountAtLow{~0ull};
  ch->setBufferedAmountLowThreshold(64 * 1024);
  ch->onBufferedAmountLow([&] {
    amountAtLow = ch->bufferedAmount();
    lows++;
  });
  Bajty chunk(16 * 1024, 0x5a);
  const int n = 200;       // 3.2 MB: more than the stack's send buffer holds
  p.linkB->setHeld(true);  // no acknowledgement comes back while we send
  for (int i = 0; i < n; ++i) {
    auto r = ch->send(chunk);
    ASSERT_TRUE(r) << i << ". zpráva: " << r.error().text();
  }
  EXPECT_GT(ch->bufferedAmount(), 2u << 20);
  p.linkB->setHeld(false);
  ASSERT_TRUE(atB.count(n, 30s));
  ASSERT_TRUE(testy::pockej([&] { return ch->bufferedAmount() == 0; }));
  ASSERT_TRUE(testy::pockej([&] { return lows.load() >= 1; }, 2s));
  EXPECT_EQ(lows.load(), 1);
  EXPECT_LE(amountAtLow.load(), 64u * 1024);
}

// A file backlog inside the stack's send buffer (768 KiB) and far beyond it (4 MiB): a small
// message on another stream goes out between its chunks, and each channel's buffered amount falls
// when its own bytes leave.
class SctpBacklog : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Sctp, SctpBacklog, ::testing::Values(48, 256));

TEST_P(SctpBacklog, ASmallMessageOvertakesAnotherChannelsBacklog) {
  SctpPair p;
  auto soubory = *p.a->createChannel("soubory", {});
  auto ovladani = *p.a->createChannel("ovladani", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  EXPECT_TRUE(soubory->sctpRoundTripTime());
  // One arrival order over both channels at B.
  std::mutex m;
  std::vector<std::string> poradi;
  for (auto& c : p.atB) {
    c->onMessage([&m, &poradi, label = c->label()](Message&) {
      std::lock_guard l(m);
      poradi.push_back(label);
    });
  }
  std::atomic<std::uint64_t> souboryPriVyprazdneni{0};
  std::atomic<bool> vyprazdneno{false};
  ovladani->onBufferedAmountLow([&] {
    souboryPriVyprazdneni = soubory->bufferedAmount();
    vyprazdneno = true;
  });

  const Bajty chunk(16 * 1024, 0x5a);
  const std::size_t n = static_cast<std::size_t>(GetParam());
  p.linkB->setHeld(true);
  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(soubory->send(chunk));
  ASSERT_TRUE(test::sendText(*ovladani, "KS"));
  // What SCTP took before the control message goes out ahead of it whatever the scheduling; the
  // rest is the backlog the control message must overtake.
  const std::size_t naFronte = soubory->bufferedAmount() / chunk.size();
  ASSERT_GE(naFronte, n / 4) << "no file backlog left to overtake";
  const std::size_t predem = n - naFronte;
  // The acknowledgements go one round at a time until the control message's two bytes are counted
  // as gone, so the file bytes counted by then are only those acknowledged before them, however
  // late the event's handler runs.
  while (ovladani->bufferedAmount() > 0) {
    p.linkB->passHeld();
    ASSERT_TRUE(testy::pockej([&] { return p.linkB->heldBytes() > 0 || ovladani->bufferedAmount() == 0; }, 10s))
        << "no acknowledgement came";
  }
  ASSERT_TRUE(testy::pockej([&] { return vyprazdneno.load(); }));
  p.linkB->setHeld(false);

  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard l(m);
        return poradi.size() == n + 1;
      },
      30s));
  {
    std::lock_guard l(m);
    const auto kde = std::find(poradi.begin(), poradi.end(), "ovladani") - poradi.begin();
    EXPECT_LT(static_cast<std::size_t>(kde), predem + naFronte / 8)
        << "the control message waited behind the file backlog";
  }
  ASSERT_TRUE(testy::pockej([&] { return soubory->bufferedAmount() == 0 && ovladani->bufferedAmount() == 0; }));
  // Its two bytes were not counted as gone only after the file bytes sent before them.
  EXPECT_GT(souboryPriVyprazdneni.load(), naFronte * chunk.size() * 7 / 8);
}

// While other channels are live, a bulk channel keeps at most one round trip of its rate in flight,
// so what is sent on any channel after it does not wait behind a megabyte. The link takes 2 ms each
// way, so whatever the machine's load adds, the cap is at least 4 ms of the rate (200 KiB) and well
// within the ten seconds the smallest round trip is kept for. Once the window has grown on a busy
// link, the link holds back what the channel sends: no acknowledgement lets more out, so what it
// holds is what the window allowed.
TEST(Sctp, ABulkChannelBesideOthersKeepsLittleInFlight) {
  SctpPair p;
  constexpr auto tam = 2ms;
  constexpr std::uint32_t zaCtyriMs = 50 * 1024 * 1024 / 250;  // the cap's rate over 4 ms
  p.linkA->setDelay(tam);
  p.linkB->setDelay(tam);
  auto soubory = *p.a->createChannel("soubory", {});
  auto ovladani = *p.a->createChannel("ovladani", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  std::atomic<std::uint64_t> doslo{0};
  for (auto& c : p.atB)
    if (c->label() == "soubory") c->onMessage([&](Message& m) { doslo += m.data.size(); });

  const Bajty chunk(16 * 1024, 0x5a);
  std::uint64_t poslano = 0;
  auto posilej = [&](std::uint64_t kolik) {
    for (std::uint64_t cil = poslano + kolik; poslano < cil;) {
      if (soubory->bufferedAmount() > (1u << 20)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      ASSERT_TRUE(soubory->send(chunk));
      poslano += chunk.size();
    }
  };
  ASSERT_NO_FATAL_FAILURE(posilej(8u << 20));

  // The cap only falls while the smallest round trip stays; the larger of two looks bounds the window.
  const std::uint32_t predHoldem = test::cwndCap(*p.a);
  p.linkA->setHeld(true);
  for (int i = 0; i < 64; ++i, poslano += chunk.size()) ASSERT_TRUE(soubory->send(chunk));
  // Until the window is out (a window below the cap after a stall waits out the deadline).
  std::size_t naposled = 0;
  testy::vyckej(
      [&] {
        const std::size_t ted = p.linkA->heldBytes();
        return std::exchange(naposled, ted) == ted && ted >= predHoldem - predHoldem / 16;
      },
      5s, 500ms);
  const std::uint32_t strop = std::max(predHoldem, test::cwndCap(*p.a));
  EXPECT_GE(strop, zaCtyriMs);
  // Held back is the window, give or take a packet, with the headers of each datagram (under 1/16
  // of it) and a few packets sent again once no acknowledgement came for a while.
  EXPECT_LE(p.linkA->heldBytes(), std::size_t{strop} + strop / 16 + 4 * 1500);
  p.linkA->setHeld(false);
  ASSERT_TRUE(testy::pockej([&] { return doslo.load() == poslano; }, 30s));
  EXPECT_EQ(ovladani->readyState(), DataChannelState::open);
}

// A handler that falls behind the link (a download written to a slow disk): the receiving end
// stops taking packets at the limit, so no more than that waits for the handler, and everything
// arrives once it goes on.
TEST(Sctp, AHandlerBehindHoldsTheSenderAtTheReceiveLimit) {
  SctpPair p;
  auto soubory = *p.a->createChannel("soubory", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  std::atomic<bool> pust{false};
  std::atomic<std::uint64_t> doslo{0};
  p.atB[0]->onMessage([&](Message& m) {
    while (!pust.load()) std::this_thread::sleep_for(1ms);
    doslo += m.data.size();
  });
  const Bajty chunk(64 * 1024, 0x5a);
  const std::uint64_t celkem = 24u << 20;
  std::atomic<std::uint64_t> poslano{0};
  std::jthread odesilatel([&](std::stop_token st) {
    while (poslano < celkem && !st.stop_requested()) {
      if (soubory->bufferedAmount() > (1u << 20)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (!soubory->send(chunk)) return;
      poslano += chunk.size();
    }
  });
  ASSERT_TRUE(testy::pockej([&] { return test::receiveHeld(*p.b); }, 60s)) << "čeká " << test::receivedPending(*p.b);
  EXPECT_LT(poslano.load(), celkem);
  pust = true;
  ASSERT_TRUE(testy::pockej([&] { return doslo.load() == celkem; }, 60s));
  EXPECT_LE(test::receivedPendingPeak(*p.b), ReceiveBacklog::kLimit + chunk.size());
  EXPECT_EQ(test::receivedPending(*p.b), 0u);
}

// A message the stack hands over in parts carries its first TSN in each. A channel without
// retransmissions may give up a message's rest: what was gathered of it goes, and holds nothing.
TEST(Sctp, AMessageInPartsIsDeliveredWholeOrNotAtAll) {
  SctpPair p;
  auto obraz = *p.a->createChannel("obraz", {.ordered = false, .maxRetransmits = 0});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  const std::uint16_t sid = *p.atB[0]->id();
  // The handler keeps each message until let go, so the backlog shows what it holds.
  Waiter w;
  std::vector<Bajty> doslo;
  bool pust = false;
  p.atB[0]->onMessage([&](Message& m) {
    w.change([&] { doslo.push_back(m.data); });
    w.until([&] { return pust; }, 30s);
  });
  struct Pust {
    Waiter& w;
    bool& pust;
    ~Pust() {
      w.change([&] { pust = true; });
    }
  } pustNaKonci{w, pust};

  auto kus = [](char c, std::size_t n) { return Bajty(n, static_cast<std::uint8_t>(c)); };
  auto spoj = [](std::initializer_list<Bajty> kusy) {
    Bajty v;
    for (const auto& k : kusy) v.insert(v.end(), k.begin(), k.end());
    return v;
  };
  const Bajty a1 = kus('a', 65536), a2 = kus('b', 65536), a3 = kus('c', 1000);
  const Bajty b1 = kus('B', 65536), b2 = kus('C', 5000), c = kus('x', 700);
  const Bajty velky = kus('v', kMaxMessageSize / 2 + 1);
  struct Kus {
    std::uint32_t tsn;
    bool konec;
    Bajty data;
  };
  struct Pripad {
    const char* co;
    std::vector<Kus> kusy;
    Bajty zprava;  // the one message delivered
  } pripady[] = {
      {"bez ztráty", {{100, false, a1}, {100, false, a2}, {100, true, a3}}, spoj({a1, a2, a3})},
      {"konec A ztracen, B celá", {{200, false, a1}, {200, false, a2}, {300, true, b2}}, b2},
      {"konec A ztracen, B po částech", {{400, false, a1}, {500, false, b1}, {500, true, b2}}, spoj({b1, b2})},
      {"delší než největší zpráva", {{600, false, velky}, {600, false, velky}, {600, true, a3}, {700, true, c}}, c},
  };
  for (const auto& pr : pripady) {
    SCOPED_TRACE(pr.co);
    w.change([&] {
      doslo.clear();
      pust = false;
    });
    for (const auto& k : pr.kusy) test::receivePiece(*p.b, sid, 53, k.tsn, k.konec, k.data);
    ASSERT_TRUE(w.until([&] { return !doslo.empty(); }));
    EXPECT_TRUE(testy::pockej([&] { return test::receivedPending(*p.b) == pr.zprava.size(); }, 5s))
        << "drženo " << test::receivedPending(*p.b) << " B";
    w.change([&] { pust = true; });
    ASSERT_TRUE(testy::pockej([&] { return test::receivedPending(*p.b) == 0; }, 10s));
    std::lock_guard l(w.m);
    ASSERT_EQ(doslo.size(), 1u);
    EXPECT_TRUE(doslo[0] == pr.zprava) << doslo[0].size() << " B";
  }
}

// Through the stack itself: large messages on a channel without retransmissions, with packets lost
// at random, on a line without delay and on one with delay (where a given-up message's rest is
// still on its way when the sender gives it up). Whatever arrives is a message that was sent, byte
// for byte; the association lives on and its receive window comes back whole.
struct Ztrata {
  const char* jmeno;
  double podil;                     // of the datagrams lost
  std::chrono::milliseconds cesta;  // one way
  bool obeStrany;                   // every datagram both ways, not only A's DATA packets
  unsigned seminko;
  int zprav;
};
class SctpLoss : public ::testing::TestWithParam<Ztrata> {};
INSTANTIATE_TEST_SUITE_P(Sctp, SctpLoss,
                         ::testing::Values(Ztrata{"Data02", 0.002, 0ms, false, 7, 200},
                                           Ztrata{"Data2", 0.02, 0ms, false, 7, 200},
                                           Ztrata{"Data02Cesta10ms", 0.002, 10ms, false, 3, 80},
                                           Ztrata{"Obe02Cesta25ms", 0.002, 25ms, true, 1, 80}),
                         [](const auto& i) { return std::string(i.param.jmeno); });

// A stack that stops sending anything (no data, no acknowledgement, no heartbeat, none of its
// timers) for this long has wedged itself: its stuck threads cannot be unwound, so the test names
// it and the process ends there.
struct HlidacZaseknuti {
  std::jthread vlakno;
  template <class F>
  HlidacZaseknuti(F poslano, std::chrono::seconds ticho) {
    vlakno = std::jthread([poslano, ticho](std::stop_token st) {
      auto naposled = poslano();
      auto kdy = std::chrono::steady_clock::now();
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock l(m);
      while (!st.stop_requested()) {
        cv.wait_for(l, st, 200ms, [] { return false; });
        if (st.stop_requested()) return;
        if (auto ted = poslano(); ted != naposled) {
          naposled = ted;
          kdy = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - kdy > ticho) {
          ADD_FAILURE() << "SCTP se zasekl: za " << ticho.count()
                        << " s neodešel jediný paket (ani potvrzení, ani heartbeat) — vlákna zásobníku stojí";
          std::fflush(stdout);
          std::fflush(stderr);
          std::_Exit(1);
        }
      }
    });
  }
};

TEST_P(SctpLoss, EveryMessageDeliveredIsOneSentWhole) {
  const Ztrata z = GetParam();
  auto par = std::make_unique<SctpPair>(false);
  SctpPair& p = *par;
  p.linkA->setDelay(z.cesta);
  p.linkB->setDelay(z.cesta);
  auto obraz = *p.a->createChannel("obraz", {.ordered = false, .maxRetransmits = 0});
  auto ovladani = *p.a->createChannel("ovladani", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  SctpInbox& prislo = p.inbox(p.inB, "obraz");
  SctpInbox& prisloOvladani = p.inbox(p.inB, "ovladani");
  ASSERT_TRUE(testy::pockej([&] { return test::peerWindow(*p.a) > 0; }, 10s));
  const std::uint32_t okno = test::peerWindow(*p.a);
  HlidacZaseknuti hlidac([a = p.linkA, b = p.linkB] { return a->sent() + b->sent(); }, 15s);

  // A's packets whose first chunk is DATA (type 0, after the 12-byte common header), or every
  // datagram of both sides.
  auto ztrata = [&](unsigned seminko) {
    return [z, nahoda = std::mt19937(seminko), pada = std::bernoulli_distribution(z.podil)](Pohled d) mutable {
      return (z.obeStrany || (d.size() > 12 && d[12] == 0)) && pada(nahoda);
    };
  };
  p.linkA->setDrop(ztrata(z.seminko));
  if (z.obeStrany) p.linkB->setDrop(ztrata(z.seminko + 1000));
  std::vector<Bajty> poslano;
  auto posli = [&](std::size_t delka) {
    Bajty m(delka);
    const std::uint32_t i = static_cast<std::uint32_t>(poslano.size());
    std::minstd_rand obsah(i + 1);
    for (auto& b : m) b = static_cast<std::uint8_t>(obsah());
    std::memcpy(m.data(), &i, sizeof i);
    while (obraz->bufferedAmount() > 512 * 1024) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(obraz->send(m));
    poslano.push_back(std::move(m));
  };
  std::uniform_int_distribution<std::size_t> delka(64 * 1024, kMaxMessageSize);
  std::mt19937 delky(11);
  for (int i = 0; i < z.zprav; ++i) posli(delka(delky));
  p.linkA->setDrop(nullptr);
  p.linkB->setDrop(nullptr);
  // Then without loss: these all arrive, behind whatever was given up before them.
  const std::uint32_t posledni = static_cast<std::uint32_t>(poslano.size());
  for (int i = 0; i < 5; ++i) posli(kMaxMessageSize);
  auto index = [](const Message& m) {
    std::uint32_t i = 0;
    std::memcpy(&i, m.data.data(), sizeof i);
    return i;
  };
  ASSERT_TRUE(prislo.w.until(
      [&] {
        return std::count_if(prislo.messages.begin(), prislo.messages.end(), [&](const Message& m) {
                 return m.data.size() >= 4 && index(m) >= posledni && index(m) < poslano.size();
               }) == 5;
      },
      60s));
  ASSERT_TRUE(ovladani->send(Bajty{1, 2, 3}));
  ASSERT_TRUE(prisloOvladani.count(1));
  // At least what it was at the start: that reading may still lack the channels' own opening
  // messages, which the receiver had not read yet.
  EXPECT_TRUE(testy::pockej([&] { return test::peerWindow(*p.a) >= okno; }, 30s))
      << test::peerWindow(*p.a) << " místo " << okno;
  EXPECT_TRUE(testy::pockej([&] { return test::receivedPending(*p.b) == 0; }, 10s)) << test::receivedPending(*p.b);

  {
    std::lock_guard l(prislo.w.m);
    std::set<std::uint32_t> videno;
    std::size_t spatnych = 0;
    for (const auto& m : prislo.messages) {
      const bool jednaZPoslanych = m.data.size() >= 4 && index(m) < poslano.size() && m.data == poslano[index(m)] &&
                                   videno.insert(index(m)).second;
      if (!jednaZPoslanych) ++spatnych;
    }
    EXPECT_EQ(spatnych, 0u) << "z " << prislo.messages.size() << " doručených";
    EXPECT_GE(videno.size(), std::size_t{5}) << "doručeno";
  }
  // Its end, too, may meet a wedged stack.
  par.reset();
}

// A handler that takes nothing at all would hold every channel of the association for ever: once
// nothing was taken for the bound, the association ends with a line, and both ends see it closed.
TEST(Sctp, AStuckHandlerEndsTheAssociationInsteadOfHoldingItForEver) {
  testy::ZachytLogu log;
  SctpPair p;
  auto soubory = *p.a->createChannel("soubory", {});
  auto puls = *p.a->createChannel("puls", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  test::setStuckAfter(*p.b, 1s);
  std::shared_ptr<DataChannel> zaseknuty;
  for (auto& k : p.atB)
    if (k->label() == "soubory") zaseknuty = k;
  ASSERT_TRUE(zaseknuty);
  std::atomic<bool> pust{false};
  zaseknuty->onMessage([&](Message&) {
    while (!pust.load()) std::this_thread::sleep_for(1ms);
  });
  struct Pust {
    std::atomic<bool>& p;
    ~Pust() { p = true; }
  } pustNaKonci{pust};
  std::jthread odesilatel([&](std::stop_token st) {
    const Bajty chunk(64 * 1024, 0x5a);
    while (!st.stop_requested()) {
      if (soubory->bufferedAmount() > (1u << 20)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (!soubory->send(chunk)) return;
    }
  });
  ASSERT_TRUE(testy::pockej([&] { return test::receiveHeld(*p.b); }, 60s)) << "čeká " << test::receivedPending(*p.b);
  auto radek = [&] {
    for (const auto& r : log.radky())
      if (r.starts_with("✗ spojení: kanály za 1s nepřevzaly nic z ") &&
          r.find(" B přijatých dat — spojení končí") != r.npos)
        return true;
    return false;
  };
  EXPECT_TRUE(testy::pockej(radek, 30s));
  EXPECT_TRUE(p.inbox(p.inB, "puls").w.until([&] { return p.inbox(p.inB, "puls").closed; }, 10s));
  EXPECT_TRUE(testy::pockej([&] { return puls->readyState() == DataChannelState::closed; }, 10s)) << "u protistrany";
  EXPECT_TRUE(testy::pockej([&] { return soubory->readyState() == DataChannelState::closed; }, 10s));
  EXPECT_FALSE(test::receiveHeld(*p.b));
  pust = true;
  SctpInbox& s = p.inbox(p.inB, "soubory");
  EXPECT_TRUE(s.w.until([&] { return s.closed; }, 30s));
}

TEST(Sctp, ClosingResetsTheStreamOnBothSides) {
  SctpPair p;
  auto first = *p.a->createChannel("prvni", {});
  auto second = *p.a->createChannel("druhy", {});
  SctpInbox mine1, mine2;
  mine1.attach(first);
  mine2.attach(second);
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  SctpInbox& theirs1 = p.inbox(p.inB, "prvni");
  auto t2 = p.atB[0]->label() == "prvni" ? p.atB[1] : p.atB[0];
  // Closed by the opener, with a message still on its way: the message arrives first.
  ASSERT_TRUE(test::sendText(*first, "posledni"));
  first->close();
  EXPECT_TRUE(theirs1.w.until([&] { return theirs1.closed; }));
  EXPECT_EQ(theirs1.messages.size(), 1u);
  EXPECT_TRUE(mine1.w.until([&] { return mine1.closed; }));
  // Closed by the other side.
  t2->close();
  EXPECT_TRUE(mine2.w.until([&] { return mine2.closed; }));
  EXPECT_EQ(second->readyState(), DataChannelState::closed);
  EXPECT_FALSE(test::sendText(*second, "po zavreni"));
  // A channel opened after both closes reaches the peer.
  auto again = *p.a->createChannel("znovu", {});
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 3; }));
  EXPECT_EQ(p.atB[2]->label(), "znovu");
}

// The peer closes, and this side opens a new channel the moment its own has closed: the new one
// takes the freed stream id, so the peer must have let go of that id before the open reaches it.
TEST(Sctp, AChannelReopenedAtOnceAfterThePeerClosedItReachesThePeer) {
  SctpPair p;
  p.start();
  auto theirChannel = [&](const std::string& label) {
    std::shared_ptr<DataChannel> ch;
    p.w.until([&] {
      for (auto& c : p.atB)
        if (c->label() == label) ch = c;
      return ch != nullptr;
    });
    return ch;
  };
  for (int i = 0; i < 30; ++i) {
    const std::string label = "kolo " + std::to_string(i), again = "znovu " + std::to_string(i);
    auto mine = *p.a->createChannel(label, {});
    SctpInbox mineIn;
    mineIn.attach(mine);
    auto theirs = theirChannel(label);
    ASSERT_TRUE(theirs) << i;
    theirs->close();
    ASSERT_TRUE(mineIn.w.until([&] { return mineIn.closed; })) << i;
    auto next = *p.a->createChannel(again, {});
    ASSERT_TRUE(test::sendText(*next, "po zavreni"));
    SctpInbox& in = p.inbox(p.inB, again);
    ASSERT_TRUE(in.count(1)) << "the channel reopened at round " << i << " never reached the peer";
    next->close();
  }
}

TEST(Sctp, ClosedByThePeerFiresCloseEvenWhenNobodyHoldsTheChannel) {
  SctpPair p;
  auto mine = *p.a->createChannel("nikdo", {});
  SctpInbox inbox;
  inbox.attach(mine);
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  mine.reset();  // only the handlers are left on this side
  p.atB[0]->close();
  EXPECT_TRUE(inbox.w.until([&] { return inbox.closed; }));
}

// Closed with no handler set, a channel is not kept for the peer's reset: one held elsewhere still
// turns closed with it (after its last message went out), one let go is gone.
TEST(Sctp, AChannelClosedWithNoHandlerIsLetGoYetClosesForItsHolder) {
  SctpPair p;
  auto held = *p.a->createChannel("drzeny", {});
  auto dropped = *p.a->createChannel("pusteny", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  ASSERT_TRUE(test::sendText(*held, "posledni"));
  held->close();
  std::weak_ptr<DataChannel> gone = dropped;
  dropped->close();
  dropped.reset();
  for (const char* label : {"drzeny", "pusteny"}) {
    SctpInbox& in = p.inbox(p.inB, label);
    EXPECT_TRUE(in.w.until([&] { return in.closed; })) << label;
  }
  EXPECT_EQ(p.inbox(p.inB, "drzeny").messages.size(), 1u);
  EXPECT_TRUE(testy::pockej([&] { return held->readyState() == DataChannelState::closed; }, 10s));
  EXPECT_TRUE(testy::pockej([&] { return gone.expired(); }, 10s));
}

TEST(Sctp, UnreliableKeepsFlowingAndReliableStaysCompleteUnderLoss) {
  SctpPair p;
  auto reliable = *p.a->createChannel("spolehlivy", {});
  auto lossy = *p.a->createChannel("ztratovy", {.ordered = false, .maxRetransmits = 0});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 2; }));
  SctpInbox& r = p.inbox(p.inB, "spolehlivy");
  SctpInbox& u = p.inbox(p.inB, "ztratovy");
  p.linkA->setLoss(10);
  p.linkB->setLoss(10);
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    Bajty m(800);
    m[0] = static_cast<std::uint8_t>(i >> 8);
    m[1] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(reliable->send(m));
    ASSERT_TRUE(lossy->send(m));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(r.count(n, 60s));
  for (int i = 0; i < n; ++i) { EXPECT_EQ(r.messages[i].data[0] * 256 + r.messages[i].data[1], i); }
  u.w.until([&] { return u.messages.size() >= n * 8 / 10; }, 5s);
  std::lock_guard l(u.w.m);
  EXPECT_GE(u.messages.size(), std::size_t(n * 7 / 10));
  EXPECT_LT(u.messages.size(), std::size_t(n));
}

TEST(Sctp, StopFromInsideAMessageHandler) {
  SctpPair p;
  auto ch = *p.a->createChannel("konec", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  std::promise<void> done;
  auto theirs = p.atB[0];
  theirs->onMessage([&](Message&) {
    p.b->stop();
    done.set_value();
  });
  ASSERT_TRUE(test::sendText(*ch, "zavri"));
  ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(theirs->readyState(), DataChannelState::closed);
  EXPECT_EQ(p.b->state(), SctpState::closed);
}

// A channel the peer closed a moment ago still has its close event queued; stopping the transport
// silences it as it does the open channels, so nothing the handlers touch is used after stop().
TEST(Sctp, StopSilencesAChannelClosedJustBefore) {
  SctpPair p;
  auto ch = *p.a->createChannel("zavreny", {});
  p.start();
  ASSERT_TRUE(p.w.until([&] { return p.atB.size() == 1; }));
  std::weak_ptr<DataChannel> theirs = p.atB[0];
  std::atomic<bool> closeRan{false};
  std::promise<bool> stopped;
  p.atB[0]->onClose([&] { closeRan = true; });
  // The message handler holds the channel's thread until the close is queued behind it, then stops.
  p.atB[0]->onMessage([&, theirs](Message&) {
    const bool closed = testy::pockej(
        [&] {
          auto t = theirs.lock();
          return t && t->readyState() == DataChannelState::closed;
        },
        15s);
    p.b->stop();
    stopped.set_value(closed);
  });
  ASSERT_TRUE(test::sendText(*ch, "drz"));
  ch->close();
  auto f = stopped.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  ASSERT_TRUE(f.get());
  {
    std::lock_guard l(p.w.m);
    p.atB.clear();
  }
  // Once the last reference is gone, the close event can no longer be waiting to run.
  ASSERT_TRUE(testy::pockej([&] { return theirs.expired(); }, 15s));
  EXPECT_FALSE(closeRan.load());
}

}  // namespace
}  // namespace webrtc
