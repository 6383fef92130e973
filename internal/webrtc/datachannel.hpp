// RTCDataChannel: one SCTP stream opened with the data channel establishment protocol.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "webrtc/executor.hpp"
#include "webrtc/transport.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace webrtc {

class SctpTransport;
namespace test {
struct Access;
}

struct DataChannelInit {
  bool ordered = true;
  // At most one of the two: partial reliability by retransmissions or by lifetime (ms).
  std::optional<std::uint16_t> maxRetransmits;
  std::optional<std::uint16_t> maxPacketLifeTime;
  std::string protocol;
};

enum class DataChannelState { connecting, open, closing, closed };
// "connecting", "open", "closing", "closed"
std::string_view name(DataChannelState s);

struct Message {
  Bajty data;
  bool binary = true;
  std::string_view text() const { return zaklad::jakoText(data); }
};

// Bytes the stack delivered that no channel handler has finished with yet, for one association.
// While more than the limit wait, the thread feeding packets into the stack waits in the stack's
// receive callback: no acknowledgement goes out, so the peer stops at our receive window and a
// handler slower than the link (a download written to a slow disk) never lets messages pile up.
// A handler that takes nothing at all for `stuckAfter` would hold the whole association for ever:
// the wait gives up then, and the association ends.
class ReceiveBacklog {
 public:
  static constexpr std::uint64_t kLimit = 4 * 1024 * 1024;
  static constexpr zaklad::Trvani kStuckAfter = std::chrono::seconds(30);
  // Holds `n` bytes until the last copy is gone (copyable: it rides in queued tasks).
  class Claim {
   public:
    Claim(std::shared_ptr<ReceiveBacklog> owner, std::uint64_t n);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    void resize(std::uint64_t n);

   private:
    std::shared_ptr<ReceiveBacklog> owner_;
    std::uint64_t n_;
  };
  std::uint64_t pending() const;
  zaklad::Trvani stuckAfter() const {
    std::lock_guard l(m_);
    return stuckAfter_;
  }
  // Returns true once no more than kLimit wait, or after release(); false when nothing was taken
  // for `stuckAfter` meanwhile (nobody waits from then on).
  bool waitForRoom();
  // From now on nobody waits (the association goes).
  void release();

 private:
  void add(std::uint64_t n);
  void take(std::uint64_t n);
  friend struct test::Access;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t pending_ = 0;
  std::uint64_t peak_ = 0;   // the most that ever waited at once
  std::uint64_t takes_ = 0;  // how many times bytes were taken: a waiting input sees progress
  // What a new backlog takes as its bound (tests shorten it for a whole session).
  static inline std::atomic<zaklad::Trvani> defaultStuckAfter_{kStuckAfter};
  zaklad::Trvani stuckAfter_ = defaultStuckAfter_.load();
  bool released_ = false;
  bool holding_ = false;  // the packet input waits for room now
};

// The longest message this side accepts, announced as a=max-message-size in every description.
inline constexpr std::size_t kMaxMessageSize = 262144;

class DataChannel : public std::enable_shared_from_this<DataChannel> {
 public:
  ~DataChannel();

  const std::string& label() const { return label_; }
  const std::string& protocol() const { return init_.protocol; }
  bool ordered() const { return init_.ordered; }
  std::optional<std::uint16_t> maxRetransmits() const { return init_.maxRetransmits; }
  std::optional<std::uint16_t> maxPacketLifeTime() const { return init_.maxPacketLifeTime; }
  // The SCTP stream id, known once the DTLS roles are (before that empty).
  std::optional<std::uint16_t> id() const;
  DataChannelState readyState() const { return state_.load(); }

  // Bytes accepted by send() that the SCTP stack has not sent out yet (its send buffer as
  // usrsctp reports it, plus the channel's own queue while that buffer is full).
  std::uint64_t bufferedAmount() const { return buffered_.load(); }
  void setBufferedAmountLowThreshold(std::uint64_t t) { lowThreshold_.store(t); }

  // The smoothed round trip of the association under this channel (millisecond resolution, 0
  // below one); empty while it is not connected.
  std::optional<zaklad::Trvani> sctpRoundTripTime() const;

  // The longest message send() takes: what the peer accepts (its max-message-size), at most the
  // send buffer; 0 while the channel has no association.
  std::size_t maxMessageSize() const;

  // Only while open; a message longer than the peer accepts is refused. The roles send binary only.
  zaklad::Vysledek<void> send(Pohled binary);
  // Lets what was sent go out first, then resets the stream; safe from any thread and callback.
  // A channel closed with no handler set is not kept by the transport until the peer resets its
  // side too (a peer may never do so); whoever still holds it sees it turn closed all the same.
  void close();

  // Handlers run on this channel's own delivery thread, one at a time, in order. A closed
  // channel's handlers are let go, and one set after that is not kept.
  void onOpen(std::function<void()> f);
  void onMessage(std::function<void(Message&)> f);
  void onBufferedAmountLow(std::function<void()> f);
  void onClose(std::function<void()> f);

 private:
  friend class SctpTransport;
  friend struct test::Access;
  DataChannel(std::string label, DataChannelInit init);
  zaklad::Vysledek<void> sendPpid(std::uint32_t ppid, Pohled data);
  // Called by the transport (never with its lock held).
  void post(std::function<void()> task) { executor_.post(std::move(task)); }
  void fireOpen();
  void fireMessage(Message m, std::shared_ptr<ReceiveBacklog::Claim> claim);
  void fireLow();
  void fireClose();
  void clearHandlers();
  bool hasHandlers();

  const std::string label_;
  const DataChannelInit init_;
  std::atomic<DataChannelState> state_{DataChannelState::connecting};
  std::atomic<int> id_{-1};
  std::atomic<std::uint64_t> buffered_{0};  // written by the transport under its lock
  std::atomic<std::uint64_t> lowThreshold_{0};
  std::weak_ptr<SctpTransport> transport_;
  Executor executor_;

  std::mutex hm_;  // handlers
  std::function<void()> onOpen_, onLow_, onClose_;
  std::function<void(Message&)> onMessage_;
  // Once closed it calls nothing more: a handler set later (say, by an announcement that ran while
  // the transport stopped) is dropped, or it and the channel it holds would keep each other.
  bool released_ = false;
};

}  // namespace webrtc
