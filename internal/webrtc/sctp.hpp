// SCTP over DTLS (usrsctp in AF_CONN mode) and the data channels on its streams.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "webrtc/datachannel.hpp"
#include "webrtc/executor.hpp"
#include "webrtc/transport.hpp"
#include "zaklad/cas.hpp"

struct socket;
union sctp_sockstore;
struct sctp_rcvinfo;

namespace webrtc {

// failed: this side ended the association because its channels took nothing of what arrived for
// too long; its channels closed as with closed.
enum class SctpState { new_, connecting, connected, closed, failed };

struct SctpOptions {
  std::uint16_t localPort = 5000;
  std::uint16_t remotePort = 5000;
  // The peer's a=max-message-size (0: no limit announced).
  std::size_t remoteMaxMessageSize = 65536;
  // Heartbeats keep traffic flowing on an idle association.
  zaklad::Trvani heartbeat = std::chrono::seconds(2);
  // The DTLS client takes even stream ids, the server odd ones.
  bool dtlsClient = true;
};

class SctpTransport : public std::enable_shared_from_this<SctpTransport> {
 public:
  struct Events {
    // Runs on the transport's worker thread with no lock held; keep it short.
    std::function<void(SctpState)> onState;
    // Runs on the new channel's own delivery thread, before its open event and first message.
    std::function<void(std::shared_ptr<DataChannel>)> onRemoteChannel;
  };
  static std::shared_ptr<SctpTransport> create(Events events);
  ~SctpTransport();

  // Channels made before start() get their stream ids and open once the association is up.
  zaklad::Vysledek<std::shared_ptr<DataChannel>> createChannel(std::string label, DataChannelInit init);
  zaklad::Vysledek<void> start(std::shared_ptr<DatagramTransport> lower, SctpOptions options);
  // Aborts the association; channels turn closed without events.
  void stop();
  // The layer below ended for good (the peer's DTLS close_notify): the channels close with their
  // events, as when the peer's ABORT arrives. Either is sent once, so losing one of them must not
  // leave the channels open.
  void lowerClosed();
  SctpState state() const;
  // The association's smoothed round trip (millisecond resolution; 0 below one), when connected.
  std::optional<zaklad::Trvani> roundTripTime() const;
  std::size_t remoteMaxMessageSize() const;

 private:
  friend class DataChannel;
  friend struct test::Access;
  struct Pending {
    std::uint32_t ppid;
    Bajty data;
  };
  struct InFlight {
    std::shared_ptr<DataChannel> channel;  // null for protocol messages
    std::uint64_t bytes;
  };
  struct Stream {
    std::shared_ptr<DataChannel> channel;
    // A channel closed with no handler: its stream waits for the peer's reset without it.
    std::weak_ptr<DataChannel> released;
    std::deque<Pending> queue;
    bool acked = false;          // unordered delivery only after the peer's ACK
    bool closeAsked = false;     // reset once the queue is empty
    bool outResetAsked = false;  // our reset request went out
    bool outReset = false;       // the peer performed it: the stream id may be used again after this
    bool inReset = false;
    // A message delivered in parts, gathered; its first TSN, which every part carries. Parts of
    // another message mean the sender gave this one up (no retransmissions): it is dropped.
    Bajty partial;
    std::shared_ptr<ReceiveBacklog::Claim> partialClaim;
    std::optional<std::uint32_t> partialTsn;
    bool skipping = false;  // the rest of this TSN's message is dropped as it comes (too long)
  };
  using Actions = std::vector<std::function<void()>>;
  // The stream's channel, a released one too while someone holds it.
  static std::shared_ptr<DataChannel> channelOf(const Stream& s) { return s.channel ? s.channel : s.released.lock(); }

  SctpTransport() = default;
  static int onReceive(struct socket* sock, union sctp_sockstore addr, void* data, std::size_t len,
                       struct sctp_rcvinfo info, int flags, void* ulp);
  static int onSendSpace(struct socket* sock, std::uint32_t free, void* ulp);
  static int onOutput(void* addr, void* buffer, std::size_t length, std::uint8_t tos, std::uint8_t df);

  using Claim = std::shared_ptr<ReceiveBacklog::Claim>;
  struct Piece {
    std::uint16_t sid;
    std::uint32_t ppid;
    std::uint32_t tsn;  // the first TSN of the message it belongs to
    bool complete;      // the message's last part (or all of it)
  };
  void handleData(Piece piece, Bajty data, Claim claim);
  void handleDataLocked(Piece piece, Bajty data, Claim claim, Actions& after);
  // The handlers took nothing from a full backlog for too long: the association ends.
  void giveUpReceiving();
  void handleNotification(const Bajty& n);
  // `handedAtReport`: handed_ as the stack's report of free space came in.
  void handleSpace(std::uint32_t free, std::int64_t handedAtReport);
  void onConnected(Actions& after);
  void closeAll(Actions& after, bool withEvents);

  // All below with m_ held.
  zaklad::Vysledek<void> sendLocked(std::uint16_t sid, Stream& s, std::uint32_t ppid, Pohled data, bool& wouldBlock);
  void drainLocked(Actions& after);
  void retryStalledLocked(Actions& after);
  void sendOpenLocked(std::uint16_t sid, Stream& s);
  void resetLocked(std::uint16_t sid, Stream& s);
  void finishCloseLocked(std::uint16_t sid, Actions& after);
  std::optional<std::uint16_t> allocateSidLocked();
  void noteLowLocked(const std::shared_ptr<DataChannel>& ch, std::uint64_t before, Actions& after);
  void setStateLocked(SctpState s, Actions& after);
  void rememberLocked(const std::shared_ptr<DataChannel>& ch);

  // For DataChannel.
  zaklad::Vysledek<void> sendMessage(DataChannel& ch, std::uint32_t ppid, Pohled data);
  void closeChannel(DataChannel& ch);

  Events events_;
  std::uintptr_t id_ = 0;
  Executor worker_;
  // Packets go into the stack on a thread of their own, the only one that waits for room in the
  // backlog: the lower layer's thread (ICE) keeps running meanwhile.
  std::shared_ptr<Executor> input_ = std::make_shared<Executor>();
  // While the input thread has nothing queued and the handlers keep up, a packet goes into the
  // stack on the lower layer's thread itself: no copy, no hand-over (the hop was a wake-up
  // through the kernel per packet). `m` is held meanwhile; stop() takes it once to end that.
  struct PrimyVstup {
    std::mutex m;
    bool stopped = false;
    std::atomic<std::uint32_t> queued{0};  // packets posted to input_ and not yet through it
  };
  const std::shared_ptr<PrimyVstup> primy_ = std::make_shared<PrimyVstup>();
  const std::shared_ptr<ReceiveBacklog> backlog_ = std::make_shared<ReceiveBacklog>();

  mutable std::mutex m_;
  struct socket* sock_ = nullptr;
  bool registered_ = false;  // the stack knows our address (until stop())
  std::mutex lowerMutex_;
  std::shared_ptr<DatagramTransport> lower_;
  SctpOptions options_;
  SctpState state_ = SctpState::new_;
  std::map<std::uint16_t, Stream> streams_;
  std::vector<std::shared_ptr<DataChannel>> unassigned_;
  // Every channel made here that still exists, closed ones too: a closed channel may still have
  // its close event queued, and stop() silences that with the rest.
  std::vector<std::weak_ptr<DataChannel>> made_;
  // What each stream handed to the stack and has not left its send buffer yet (kept past the
  // stream's close: the stack still sends it).
  std::map<std::uint16_t, std::deque<InFlight>> inFlight_;
  std::uint64_t inSctp_ = 0;
  // Bytes given to the stack: added before usrsctp_sendv, taken back when it refuses them, so a
  // byte the stack holds is always counted already (written with m_ held, read without).
  std::atomic<std::int64_t> handed_{0};
  // Round-robin positions over the streams, as the stack's scheduler takes them: the next stream
  // whose queued message goes into the stack, and the next whose sent bytes count as gone.
  std::uint32_t nextDrain_ = 0;
  std::uint32_t nextCredit_ = 0;
  std::uint16_t maxStreams_ = 1024;
  // Stream ids are handed out in turn, not lowest first: the stack makes a stream usable again a
  // moment after it reports the stream's reset, so an id freed just now is the last one taken.
  std::uint32_t nextSid_ = 0;
  // A send was refused although the buffer had room: the stream's reset is still under way in the
  // stack. The queue is tried again on the next packet from the peer.
  bool resetStall_ = false;
  std::size_t sendBuffer_ = 0;
  // The congestion window's cap while more than one channel is open (0: none), from the smallest
  // round trip of the last ten seconds, looked at most every 100 ms.
  void capCwndLocked();
  struct RttSecond {
    std::int64_t second = -100;
    std::uint32_t ms = 0;
  };
  zaklad::Okamzik cwndChecked_{};
  std::array<RttSecond, 10> minRtt_{};
  std::uint32_t cwndCap_ = 0;
};

}  // namespace webrtc
