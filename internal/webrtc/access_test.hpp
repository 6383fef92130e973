// Tests only: what the roles never do with a channel (text messages: they send binary only), and
// state of the transports nothing outside shows.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

#include "webrtc/datachannel.hpp"
#include "webrtc/ice.hpp"
#include "webrtc/sctp.hpp"
#include "webrtc/webrtc.hpp"

namespace webrtc::test {

struct Access {
  static zaklad::Vysledek<void> sendText(DataChannel& ch, std::string_view text) {
    // Payload identifiers of text and of empty text (RFC 8831).
    return ch.sendPpid(text.empty() ? 56 : 51, zaklad::pohled(text));
  }
  // The congestion window's cap now, in bytes (0: none): it comes from round trips only the
  // transport measures.
  static std::uint32_t cwndCap(const SctpTransport& t) {
    std::lock_guard l(t.m_);
    return t.cwndCap_;
  }
  static std::uint64_t receivedPending(const SctpTransport& t) { return t.backlog_->pending(); }
  static std::uint64_t receivedPendingPeak(const SctpTransport& t) {
    std::lock_guard l(t.backlog_->m_);
    return t.backlog_->peak_;
  }
  static bool receiveHeld(const SctpTransport& t) {
    std::lock_guard l(t.backlog_->m_);
    return t.backlog_->holding_;
  }
  static std::pair<std::uint64_t, std::uint64_t> batchedReads(const IceTransport& t) {
    return {t.readCalls_.load(), t.readDatagrams_.load()};
  }
  // What the connection was given; read on the thread that set it.
  static const Configuration& configuration(const PeerConnection& pc) { return pc.config_; }
  // Every message the channel delivers goes to `f` first, then to the handler set now.
  static void tapMessages(DataChannel& ch, std::function<void(const Message&)> f) {
    std::lock_guard l(ch.hm_);
    ch.onMessage_ = [f = std::move(f), dal = std::move(ch.onMessage_)](Message& m) {
      f(m);
      if (dal) dal(m);
    };
  }
};

inline zaklad::Vysledek<void> sendText(DataChannel& ch, std::string_view text) { return Access::sendText(ch, text); }
inline std::uint32_t cwndCap(const SctpTransport& t) { return Access::cwndCap(t); }
// Received bytes no channel handler has finished with yet, now and at most so far, and whether
// the packet input waits.
inline std::uint64_t receivedPending(const SctpTransport& t) { return Access::receivedPending(t); }
inline std::uint64_t receivedPendingPeak(const SctpTransport& t) { return Access::receivedPendingPeak(t); }
inline bool receiveHeld(const SctpTransport& t) { return Access::receiveHeld(t); }
// The agent's batched reads of the selected pair's socket so far, and the datagrams they took.
inline std::pair<std::uint64_t, std::uint64_t> batchedReads(const IceTransport& t) { return Access::batchedReads(t); }
inline Configuration configuration(const PeerConnection& pc) { return Access::configuration(pc); }
inline void tapMessages(DataChannel& ch, std::function<void(const Message&)> f) {
  Access::tapMessages(ch, std::move(f));
}

}  // namespace webrtc::test
