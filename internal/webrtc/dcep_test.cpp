// A data channel's opening as the peer sees it: the announcement (DCEP OPEN) against the channel's
// own state at the moment the announcement leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "testy/cekani.hpp"
#include "webrtc/sctp.hpp"
#include "webrtc/access_test.hpp"
#include "webrtc/dcep.hpp"
#include "webrtc/pair_test.hpp"

namespace webrtc {
namespace {

using namespace std::chrono_literals;

// Passes SCTP packets on to the link and notes, for each DCEP OPEN going out, the state its channel
// had right then: the peer may act on the announcement (and answer on the channel) at once.
class Hlidka final : public DatagramTransport {
 public:
  explicit Hlidka(std::shared_ptr<test::MemoryEnd> link) : link_(std::move(link)) {}
  void sleduj(const std::shared_ptr<DataChannel>& ch) {
    std::lock_guard l(m_);
    kanaly_[ch->label()] = ch;
  }
  std::optional<DataChannelState> stavPriOhlaseni(const std::string& label) {
    std::lock_guard l(m_);
    auto it = stavy_.find(label);
    if (it == stavy_.end()) return std::nullopt;
    return it->second;
  }
  void send(Pohled p) override {
    // Chunks after the 12-byte common header; DATA (type 0) carries its PPID at 12, payload at 16.
    for (std::size_t i = 12; i + 4 <= p.size();) {
      const std::size_t delka = (std::size_t{p[i + 2]} << 8) | p[i + 3];
      if (delka < 4 || i + delka > p.size()) break;
      const bool dcepOpen = p[i] == 0 && delka >= 16 + 12 && p[i + 15] == 50 && p[i + 16] == 0x03;
      if (dcepOpen) {
        const std::size_t labelDelka = (std::size_t{p[i + 16 + 8]} << 8) | p[i + 16 + 9];
        if (16 + 12 + labelDelka <= delka) {
          std::string label(reinterpret_cast<const char*>(p.data()) + i + 16 + 12, labelDelka);
          std::lock_guard l(m_);
          if (auto ch = kanaly_[label].lock()) stavy_.emplace(label, ch->readyState());
        }
      }
      i += (delka + 3) & ~std::size_t{3};
    }
    link_->send(p);
  }
  void setReceiver(Receiver r) override { link_->setReceiver(std::move(r)); }

 private:
  std::shared_ptr<test::MemoryEnd> link_;
  std::mutex m_;
  std::map<std::string, std::weak_ptr<DataChannel>> kanaly_;
  std::map<std::string, DataChannelState> stavy_;
};

// A channel made before the association is up is open by the time the peer can learn of it: the
// peer may announce it and the caller send on it at once, before the open event has run.
TEST(Dcep, AChannelIsOpenBeforeThePeerHearsOfIt) {
  auto [linkA, linkB] = test::MemoryEnd::pair();
  auto hlidka = std::make_shared<Hlidka>(linkA);
  std::atomic<int> uB{0};
  auto a = SctpTransport::create({});
  auto b = SctpTransport::create({nullptr, [&](std::shared_ptr<DataChannel>) { ++uB; }});
  auto ch = *a->createChannel("pred", {});
  hlidka->sleduj(ch);
  SctpOptions oa;
  SctpOptions ob;
  ob.dtlsClient = false;
  ASSERT_TRUE(a->start(hlidka, oa));
  ASSERT_TRUE(b->start(linkB, ob));
  ASSERT_TRUE(testy::pockej([&] { return uB.load() == 1; }, 15s));
  EXPECT_EQ(hlidka->stavPriOhlaseni("pred"), DataChannelState::open);
  EXPECT_TRUE(test::sendText(*ch, "hned"));

  a->stop();
  b->stop();
  linkA->stop();
  linkB->stop();
}

// What a peer may send on stream setup: every channel kind reads back as announced, a reliability
// parameter beyond 16 bits is capped, and a message cut short or of another type opens nothing.
TEST(Dcep, ReadingThePeersOpen) {
  auto open = [](std::uint8_t type, std::uint32_t param, std::string_view label, std::string_view protocol) {
    Bajty m{0x03, type, 0, 1};
    zaklad::Zapisovac z(m);
    z.u32(param).u16(static_cast<std::uint16_t>(label.size())).u16(static_cast<std::uint16_t>(protocol.size()));
    z.text(label).text(protocol);
    return m;
  };
  const struct {
    Bajty m;
    bool ordered;
    std::optional<std::uint16_t> rexmit, lifetime;
  } kinds[] = {
      {open(0x00, 0, "soubory", "p"), true, {}, {}},     {open(0x80, 9, "soubory", "p"), false, {}, {}},
      {open(0x81, 0, "soubory", "p"), false, 0, {}},     {open(0x01, 70000, "soubory", "p"), true, 65535, {}},
      {open(0x82, 300, "soubory", "p"), false, {}, 300},
  };
  for (const auto& k : kinds) {
    auto d = parseDcep(k.m);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->type, DcepType::open);
    EXPECT_EQ(d->label, "soubory");
    EXPECT_EQ(d->init.protocol, "p");
    EXPECT_EQ(d->init.ordered, k.ordered);
    EXPECT_EQ(d->init.maxRetransmits, k.rexmit);
    EXPECT_EQ(d->init.maxPacketLifeTime, k.lifetime);
    auto again = parseDcep(packDcepOpen(d->label, d->init));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->init.maxRetransmits, k.rexmit);
    EXPECT_EQ(again->init.ordered, k.ordered);
  }
  EXPECT_EQ(parseDcep(packDcepAck())->type, DcepType::ack);

  Bajty whole = open(0x00, 0, "soubory", "p");
  EXPECT_FALSE(parseDcep(Bajty{}));
  EXPECT_FALSE(parseDcep(Bajty{0x04}));
  for (std::size_t n : {1u, 11u, 12u, 18u, 19u}) { EXPECT_FALSE(parseDcep(Pohled(whole).first(n))) << n << " bytes"; }
  EXPECT_TRUE(parseDcep(Pohled(whole).first(20)));
}

}  // namespace
}  // namespace webrtc
