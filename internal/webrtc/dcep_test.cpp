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

}  // namespace
}  // namespace webrtc
