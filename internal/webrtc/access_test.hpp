// Tests only: what the roles never do with a channel (text messages: they send binary only), and
// state of the transports nothing outside shows.
#pragma once

#include <usrsctp.h>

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
  // One part of a message as the stack hands it over: its stream, payload identifier, the first
  // TSN of its message, and whether it ends the message.
  static void receivePiece(SctpTransport& t, std::uint16_t sid, std::uint32_t ppid, std::uint32_t tsn, bool complete,
                           Bajty data) {
    auto claim = std::make_shared<ReceiveBacklog::Claim>(t.backlog_, data.size());
    t.handleData({sid, ppid, tsn, complete}, std::move(data), std::move(claim));
  }
  static void setStuckAfter(SctpTransport& t, zaklad::Trvani d) {
    std::lock_guard l(t.backlog_->m_);
    t.backlog_->stuckAfter_ = d;
  }
  // For every association made from now on (0: the product's own bound).
  static void setDefaultStuckAfter(zaklad::Trvani d) {
    ReceiveBacklog::defaultStuckAfter_ = d > d.zero() ? d : ReceiveBacklog::kStuckAfter;
  }
  // The receive window the peer last announced, less what is in flight to it (0: not connected).
  static std::uint32_t peerWindow(const SctpTransport& t) {
    std::lock_guard l(t.m_);
    sctp_status st{};
    socklen_t n = sizeof st;
    if (!t.sock_ || usrsctp_getsockopt(t.sock_, IPPROTO_SCTP, SCTP_STATUS, &st, &n) != 0) return 0;
    return st.sstat_rwnd;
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
inline void receivePiece(SctpTransport& t, std::uint16_t sid, std::uint32_t ppid, std::uint32_t tsn, bool complete,
                         Bajty data) {
  Access::receivePiece(t, sid, ppid, tsn, complete, std::move(data));
}
// How long the backlog may stay full with nothing taken before the association ends.
inline void setStuckAfter(SctpTransport& t, zaklad::Trvani d) { Access::setStuckAfter(t, d); }
// The same bound for the associations of connections made from now on (0: the product's own).
inline void setDefaultStuckAfter(zaklad::Trvani d) { Access::setDefaultStuckAfter(d); }
inline std::uint32_t peerWindow(const SctpTransport& t) { return Access::peerWindow(t); }
// The agent's batched reads of the selected pair's socket so far, and the datagrams they took.
inline std::pair<std::uint64_t, std::uint64_t> batchedReads(const IceTransport& t) { return Access::batchedReads(t); }
inline Configuration configuration(const PeerConnection& pc) { return Access::configuration(pc); }
inline void tapMessages(DataChannel& ch, std::function<void(const Message&)> f) {
  Access::tapMessages(ch, std::move(f));
}

}  // namespace webrtc::test
