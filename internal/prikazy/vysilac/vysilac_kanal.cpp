/*
 * Adapts a WebRTC data channel to the senders' interface: the buffered amount and messages go
 * straight through, and after a failed send the channel's state decides whether the error is
 * wrapped around ErrKanalZavreny.
 */
#include "prikazy/vysilac/vysilac_kanal.hpp"

namespace prikazy {

const zaklad::Chyba ErrKanalZavreny = zaklad::Chyba::pevna("kanál je zavřený");

namespace {

class datovyKanal final : public kanalOdesilani {
 public:
  explicit datovyKanal(std::shared_ptr<webrtc::DataChannel> k) : k_(std::move(k)) {}
  std::uint64_t BufferedAmount() const override { return k_->bufferedAmount(); }
  zaklad::Vysledek<void> Send(zaklad::Pohled zprava) override {
    auto r = k_->send(zprava);
    if (r) return r;
    // The layer reports a closed channel only in its text; its state tells it apart.
    const auto s = k_->readyState();
    // Failures in other states keep the original error, so a caller can tell them from a closed
    // channel.
    if (s == webrtc::DataChannelState::closing || s == webrtc::DataChannelState::closed) {
      return zaklad::selhani(zaklad::Chyba::zabal(r.error().text(), ErrKanalZavreny));
    }
    return r;
  }

 private:
  std::shared_ptr<webrtc::DataChannel> k_;
};

}  // namespace

std::shared_ptr<kanalOdesilani> kanalZDatovehoKanalu(std::shared_ptr<webrtc::DataChannel> kanal) {
  return std::make_shared<datovyKanal>(std::move(kanal));
}

}  // namespace prikazy
