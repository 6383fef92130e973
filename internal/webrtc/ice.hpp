// ICE over libnice: one agent on its own GLib main-context thread, one libnice stream per
// ICE generation (an ICE restart gathers a new generation; traffic moves to it once it connects).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "webrtc/transport.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

typedef struct _NiceAgent NiceAgent;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _NiceCandidate NiceCandidate;
typedef struct _GSource GSource;

namespace webrtc {

class TlsForwarder;
namespace test {
struct Access;
}

struct CandidateInfo {
  std::string address;
  std::uint16_t port = 0;
  std::string type;  // host, srflx, prflx, relay
};

struct CandidatePair {
  CandidateInfo local;
  CandidateInfo remote;
};

enum class IceTransportState { new_, checking, connected, disconnected, failed, closed };

// A STUN or TURN server with its address already numeric.
struct IceServerAddress {
  enum class Kind { stun, turnUdp, turnTcp, turnTls } kind = Kind::stun;
  std::string host;  // as the URL names it (a turnTls server's certificate must carry it)
  std::string ip;
  std::uint16_t port = 3478;
  std::string username;
  std::string password;
};

struct IceOptions {
  std::vector<std::string> localAddresses;  // numeric, already filtered
  bool relayOnly = false;
  std::string tlsCaFile;  // roots trusted for turnTls servers besides the system's
  zaklad::Trvani gatheringTimeout = std::chrono::seconds(5);
  zaklad::Trvani disconnectedTimeout = std::chrono::seconds(5);
  zaklad::Trvani failedTimeout = std::chrono::seconds(25);
};

class IceTransport final : public DatagramTransport, public std::enable_shared_from_this<IceTransport> {
 public:
  struct Events {
    // Called on the agent's thread with no lock held; they only hand the news on.
    std::function<void(IceTransportState)> onState;
    std::function<void(std::string candidateLine)> onCandidate;  // "candidate:..."
    std::function<void()> onGatheringDone;
  };
  static zaklad::Vysledek<std::shared_ptr<IceTransport>> create(IceOptions options, Events events);
  ~IceTransport() override;

  void setControlling(bool controlling);
  void setRelayOnly(bool relayOnly);
  // A new generation: fresh credentials; gathering starts with gather().
  zaklad::Vysledek<void> newGeneration();
  // Starts gathering on the newest generation with these servers (once per generation).
  zaklad::Vysledek<void> gather(const std::vector<IceServerAddress>& servers);
  std::string localUfrag() const;
  std::string localPwd() const;
  // The newest generation's candidates, as "candidate:..." lines.
  std::vector<std::string> localCandidates() const;
  bool gatheringDone() const;
  // Remote credentials and candidates for the newest generation.
  zaklad::Vysledek<void> setRemote(const std::string& ufrag, const std::string& pwd,
                                   const std::vector<std::string>& candidateLines);
  std::string remoteUfrag() const;

  void send(Pohled datagram) override;
  void setReceiver(Receiver r) override;
  std::optional<CandidatePair> selectedPair() const;
  IceTransportState state() const;
  void stop();
  // Sends the datagrams in order, as send() would one by one.
  void sendBatch(const DatagramBatch& batch);

 private:
  friend class SendBatch;
  struct Generation {
    unsigned stream = 0;
    std::string ufrag, pwd;
    std::string remoteUfrag;
    bool gathering = false;
    bool gatheringDone = false;
    zaklad::Okamzik gatherStart{};
    std::vector<std::string> candidates;
    bool connected = false;
    bool failed = false;
    std::optional<CandidatePair> pair;
    // The selected pair's remote address (sockaddr_in6 is the largest that libnice uses).
    std::array<std::uint8_t, 28> remoteAddr{};
    bool remoteAddrSet = false;
  };
  // Straight to the selected pair's own socket, past libnice's per-datagram path (a sendmmsg
  // with UDP GSO): only for a pair whose local side is a plain UDP socket (not relayed). libnice
  // still does the checks, keep-alives and restarts on that socket, and everything else.
  struct DirectPath {
    int fd = -1;  // our duplicate of libnice's socket, so a socket libnice closed is never reused
    unsigned stream = 0;
    std::array<std::uint8_t, 28> to{};
    unsigned toLen = 0;
    bool gso = true;  // cleared when the route refuses segmentation offload
  };
  // The selected pair's socket read on the agent thread before libnice's own source reads it:
  // the peer's DTLS datagrams from that pair's remote address, several per system call. Anything
  // else (STUN checks and consent, data from other addresses) stays in the socket for libnice.
  struct ReadPath {
    int fd = -1;          // our duplicate of libnice's socket, its peek offset on
    void* tag = nullptr;  // the descriptor's entry in readSource_
    std::array<std::uint8_t, 28> from{};
  };
  using Actions = std::vector<std::function<void()>>;
  friend struct test::Access;

  IceTransport() = default;
  static void onRecv(NiceAgent*, unsigned stream, unsigned component, unsigned len, char* buf, void* data);
  static void onNewCandidate(NiceAgent*, NiceCandidate* c, void* data);
  static void onGatheringDoneSignal(NiceAgent*, unsigned stream, void* data);
  static void onComponentState(NiceAgent*, unsigned stream, unsigned component, unsigned state, void* data);
  static void onSelectedPair(NiceAgent*, unsigned stream, unsigned component, NiceCandidate* l, NiceCandidate* r,
                             void* data);
  static int onTick(void* data);
  // What the agent thread sends while handling the peer's packets leaves on the loop's next turn,
  // or once a burst's worth waits.
  static int flushPrepare(GSource* source, int* timeout);
  static int flushCheck(GSource* source);
  static int flushDispatch(GSource* source, int (*)(void*), void*);
  void flushOwn();
  static int readPrepare(GSource* source, int* timeout);
  static int readDispatch(GSource* source, int (*)(void*), void*);
  void refreshReadPath();
  void closeReadPath();
  void readDatagrams();
  // A duplicate of the selected pair's plain UDP socket and its remote address, -1 without one.
  int selectedSocket(unsigned stream, std::array<std::uint8_t, 28>& to, unsigned& toLen);
  // Sends everything waiting, oldest first; while another thread does so, that one takes ours too.
  void flushWaiting();
  bool onAgentThread() const { return std::this_thread::get_id() == agentThread_.load(std::memory_order_relaxed); }
  void refreshDirectLocked(unsigned stream);
  void sendDirectLocked(const std::uint8_t* bytes, const std::uint32_t* lengths, std::size_t n);
  void sendDatagrams(const std::uint8_t* bytes, const std::uint32_t* lengths, std::size_t n);
  void closeDirectLocked();
  Generation* findLocked(unsigned stream);
  void setStateLocked(IceTransportState s, Actions& after);
  void gatheringDoneLocked(Generation& g, Actions& after);
  void run(Actions& after) {
    for (auto& a : after) a();
  }
  // The loopback address and port that stand for a turnTls server (its forwarder, made once).
  zaklad::Vysledek<std::pair<std::string, std::uint16_t>> tlsForwarder(const IceServerAddress& s);

  IceOptions options_;
  Events events_;
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::shared_mutex agentMutex_;
  NiceAgent* agent_ = nullptr;
  std::jthread thread_;

  mutable std::mutex m_;
  bool stopped_ = false;
  std::vector<Generation> gens_;
  unsigned active_ = 0;  // stream that carries traffic
  IceTransportState state_ = IceTransportState::new_;
  std::vector<unsigned> retired_;  // streams to remove on the agent's thread
  std::atomic<std::int64_t> lastRx_{0};

  std::mutex rm_;
  std::shared_ptr<Receiver> receiver_;

  std::atomic<std::thread::id> agentThread_{};
  GSource* flushSource_ = nullptr;
  // Datagrams of every thread wait in one queue, in the order they were sent, and leave through
  // one thread at a time: a burst a thread held back (the stack's answer to an acknowledgement,
  // sent inside a SendBatch) must not be overtaken by a later one another thread sends at once,
  // or the peer's stack takes the late packets as lost.
  std::mutex wm_;
  DatagramBatch waiting_;
  DatagramBatch leaving_;                // the flushing thread's only
  bool flushing_ = false;                // a thread sends `leaving_` and comes back for `waiting_`
  std::atomic<bool> anyWaiting_{false};  // and no thread is flushing: the agent loop's cue
  std::mutex directMutex_;               // after agentMutex_, before m_
  DirectPath direct_;
  std::atomic<bool> directStale_{true};
  GSource* readSource_ = nullptr;
  ReadPath read_;  // agent thread only
  Bajty readBuf_;  // agent thread only
  std::atomic<bool> readStale_{true};
  std::atomic<std::uint64_t> readCalls_{0}, readDatagrams_{0};  // batched reads and what they took

  // One per turnTls server, for the agent's whole life (every generation uses it).
  std::mutex fm_;
  std::map<std::string, std::unique_ptr<TlsForwarder>> forwarders_;
};

}  // namespace webrtc
