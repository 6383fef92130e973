#include "webrtc/sctp.hpp"

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>
#include <usrsctp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "webrtc/crc32c.hpp"
#include "webrtc/dcep.hpp"
#include "zaklad/log.hpp"

namespace webrtc {

using zaklad::Chyba;
using zaklad::selhani;
using zaklad::Vysledek;

namespace {

// Payload protocol identifiers (RFC 8831, RFC 8832).
constexpr std::uint32_t kPpidDcep = 50;
constexpr std::uint32_t kPpidText = 51;
constexpr std::uint32_t kPpidTextPartial = 52;
constexpr std::uint32_t kPpidBinary = 53;
constexpr std::uint32_t kPpidBinaryPartial = 54;
constexpr std::uint32_t kPpidTextEmpty = 56;
constexpr std::uint32_t kPpidBinaryEmpty = 57;

constexpr int kSendBuffer = 1024 * 1024;
constexpr int kReceiveBuffer = 2 * 1024 * 1024;
constexpr std::uint16_t kStreams = 1024;
constexpr std::uint32_t kSctpMtu = 1200;
// While other channels are live, a bulk channel may keep at most one round trip of this rate in
// flight (at least kMinCwnd): everything sent after it on any channel waits behind what is in
// flight, so an unbounded window (it grows to the peer's 2 MiB receive window) put tens of ms
// between a control message and its peer during a transfer. A round trip below 1 ms counts as 1 ms.
constexpr double kCwndRate = 50.0 * 1024 * 1024;  // bytes/s
constexpr std::uint32_t kMinCwnd = 64 * 1024;
constexpr std::uint32_t kNoCwndCap = 4 * 1024 * 1024;  // a cap this large is left off

// The first key of `m` at or after `from`, wrapping around to the start; end() when `m` has none
// that `ok` accepts.
template <class Map, class Ok>
typename Map::iterator nextInTurn(Map& m, std::uint32_t from, Ok ok) {
  auto it = from > 0xffff ? m.end() : m.lower_bound(static_cast<typename Map::key_type>(from));
  for (std::size_t n = 0; n < m.size(); ++n, ++it) {
    if (it == m.end()) it = m.begin();
    if (ok(it->second)) return it;
  }
  return m.end();
}

std::mutex registryMutex;
std::unordered_map<std::uintptr_t, std::weak_ptr<SctpTransport>>& registry() {
  static auto* r = new std::unordered_map<std::uintptr_t, std::weak_ptr<SctpTransport>>();
  return *r;
}
std::uintptr_t nextId = 1;

// Set while this thread hands a packet to the stack.
thread_local bool feedingStack = false;
// The association this thread hands a packet to straight from the lower layer, if any.
thread_local const void* feedingDirectly = nullptr;

template <class T>
std::shared_ptr<T> lookup(std::uintptr_t id) {
  // Ids are never used again, so the one this thread looked up last needs no registry (every
  // packet each way comes here).
  thread_local std::uintptr_t lastId = 0;
  thread_local std::weak_ptr<T> last;
  if (id == lastId) return last.lock();
  std::lock_guard l(registryMutex);
  auto it = registry().find(id);
  if (it == registry().end()) return nullptr;
  lastId = id;
  last = it->second;
  return it->second.lock();
}

}  // namespace

std::string_view name(DataChannelState s) {
  switch (s) {
    case DataChannelState::connecting: return "connecting";
    case DataChannelState::open: return "open";
    case DataChannelState::closing: return "closing";
    case DataChannelState::closed: return "closed";
  }
  return "closed";
}

// ---- DataChannel ----

DataChannel::DataChannel(std::string label, DataChannelInit init) : label_(std::move(label)), init_(std::move(init)) {}

DataChannel::~DataChannel() { executor_.stop(); }

std::optional<std::uint16_t> DataChannel::id() const {
  int v = id_.load();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

Vysledek<void> DataChannel::send(Pohled binary) {
  return sendPpid(binary.empty() ? kPpidBinaryEmpty : kPpidBinary, binary);
}

Vysledek<void> DataChannel::sendPpid(std::uint32_t ppid, Pohled data) {
  if (state_.load() != DataChannelState::open) return selhani(fmt::format("kanál {} není otevřený", label_));
  auto t = transport_.lock();
  if (!t) return selhani(fmt::format("kanál {} nemá spojení", label_));
  return t->sendMessage(*this, ppid, data);
}

std::optional<zaklad::Trvani> DataChannel::sctpRoundTripTime() const {
  auto t = transport_.lock();
  if (!t) return std::nullopt;
  return t->roundTripTime();
}

std::size_t DataChannel::maxMessageSize() const {
  auto t = transport_.lock();
  if (!t) return 0;
  const std::size_t peer = t->remoteMaxMessageSize();
  return peer > 0 ? std::min(peer, static_cast<std::size_t>(kSendBuffer)) : static_cast<std::size_t>(kSendBuffer);
}

void DataChannel::close() {
  auto s = state_.load();
  if (s == DataChannelState::closing || s == DataChannelState::closed) return;
  auto t = transport_.lock();
  if (t) {
    t->closeChannel(*this);
    return;
  }
  state_.store(DataChannelState::closed);
  fireClose();
}

void DataChannel::onOpen(std::function<void()> f) {
  std::lock_guard l(hm_);
  if (!released_) onOpen_ = std::move(f);
}
void DataChannel::onMessage(std::function<void(Message&)> f) {
  std::lock_guard l(hm_);
  if (!released_) onMessage_ = std::move(f);
}
void DataChannel::onBufferedAmountLow(std::function<void()> f) {
  std::lock_guard l(hm_);
  if (!released_) onLow_ = std::move(f);
}
void DataChannel::onClose(std::function<void()> f) {
  std::lock_guard l(hm_);
  if (!released_) onClose_ = std::move(f);
}

void DataChannel::fireOpen() {
  executor_.post([w = weak_from_this()] {
    auto self = w.lock();
    if (!self) return;
    std::function<void()> f;
    {
      std::lock_guard l(self->hm_);
      f = self->onOpen_;
    }
    if (f && self->state_.load() == DataChannelState::open) f();
  });
}

void DataChannel::fireMessage(Message m, std::shared_ptr<ReceiveBacklog::Claim> claim) {
  // The claim goes with the task: handled, or dropped with a stopped channel, it frees its bytes.
  executor_.post([w = weak_from_this(), m = std::move(m), claim = std::move(claim)]() mutable {
    auto self = w.lock();
    if (!self) return;
    std::function<void(Message&)> f;
    {
      std::lock_guard l(self->hm_);
      f = self->onMessage_;
    }
    if (f) f(m);
    claim.reset();
  });
}

// ---- ReceiveBacklog ----

ReceiveBacklog::Claim::Claim(std::shared_ptr<ReceiveBacklog> owner, std::uint64_t n) : owner_(std::move(owner)), n_(n) {
  owner_->add(n_);
}

ReceiveBacklog::Claim::~Claim() { owner_->take(n_); }

void ReceiveBacklog::Claim::resize(std::uint64_t n) {
  if (n > n_) owner_->add(n - n_);
  else owner_->take(n_ - n);
  n_ = n;
}

void ReceiveBacklog::add(std::uint64_t n) {
  std::lock_guard l(m_);
  pending_ += n;
  peak_ = std::max(peak_, pending_);
}

void ReceiveBacklog::take(std::uint64_t n) {
  {
    std::lock_guard l(m_);
    pending_ -= std::min(pending_, n);
    ++takes_;
    if (pending_ > kLimit) return;
  }
  cv_.notify_all();
}

std::uint64_t ReceiveBacklog::pending() const {
  std::lock_guard l(m_);
  return pending_;
}

bool ReceiveBacklog::waitForRoom() {
  std::unique_lock l(m_);
  holding_ = true;
  // A slow handler keeps taking (and the wait goes on); one that takes nothing would hold the
  // association for ever.
  std::uint64_t takes = takes_;
  auto until = std::chrono::steady_clock::now() + stuckAfter_;
  while (!released_ && pending_ > kLimit) {
    if (cv_.wait_until(l, until) != std::cv_status::timeout) continue;
    if (takes_ == takes) {
      released_ = true;
      holding_ = false;
      return false;
    }
    takes = takes_;
    until = std::chrono::steady_clock::now() + stuckAfter_;
  }
  holding_ = false;
  return true;
}

void ReceiveBacklog::release() {
  {
    std::lock_guard l(m_);
    released_ = true;
  }
  cv_.notify_all();
}

void DataChannel::fireLow() {
  executor_.post([w = weak_from_this()] {
    auto self = w.lock();
    if (!self) return;
    std::function<void()> f;
    {
      std::lock_guard l(self->hm_);
      f = self->onLow_;
    }
    if (f) f();
  });
}

void DataChannel::fireClose() {
  // The close event keeps its channel alive: a channel that only the peer closed may have no
  // other owner left, and its handler must still run.
  executor_.post([self = shared_from_this()] {
    std::function<void()> f;
    {
      std::lock_guard l(self->hm_);
      f = self->onClose_;
    }
    if (f) f();
    // A closed channel calls nothing more; handlers that hold the channel are let go.
    self->clearHandlers();
  });
}

bool DataChannel::hasHandlers() {
  std::lock_guard l(hm_);
  return onOpen_ || onLow_ || onClose_ || onMessage_;
}

void DataChannel::clearHandlers() {
  std::function<void()> a, b, c;
  std::function<void(Message&)> d;
  {
    std::lock_guard l(hm_);
    released_ = true;
    a.swap(onOpen_);
    b.swap(onLow_);
    c.swap(onClose_);
    d.swap(onMessage_);
  }
}

// ---- SctpTransport ----

namespace {
// The stack's timers run on a thread of ours, and a socket is closed only between their rounds.
// On the stack's own timer thread a timer of the association could take a reference to the socket
// as usrsctp_close dropped the last one, and both then freed it (a double free at the end of a
// session after a long outage, when retransmission timers run all the time). Never released: the
// thread runs to the process's end.
std::mutex& casovacZamek() {
  static auto* m = new std::mutex;
  return *m;
}
thread_local bool naCasovaci = false;

void spustCasovac() {
  std::thread([] {
    // Named as the stack's own timer thread was: a process-wide thread, not one a session left.
    pthread_setname_np(pthread_self(), "SCTP casovace");
    naCasovaci = true;
    using Hodiny = std::chrono::steady_clock;
    auto naposled = Hodiny::now();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Hodiny::now() - naposled);
      if (ms.count() <= 0) continue;
      naposled += ms;
      std::lock_guard l(casovacZamek());
      usrsctp_handle_timers(static_cast<std::uint32_t>(ms.count()));
    }
  }).detach();
}

// Exactly once per socket, never beside a round of the timers.
void zavriSoket(struct socket* sock) {
  if (naCasovaci) {
    usrsctp_close(sock);
    return;
  }
  std::lock_guard l(casovacZamek());
  usrsctp_close(sock);
}

void initUsrsctp(int (*output)(void*, void*, std::size_t, std::uint8_t, std::uint8_t)) {
  // Process-wide and never finished: associations come and go, the stack stays.
  static std::once_flag once;
  std::call_once(once, [&] {
    usrsctp_init_nothreads(0, output, nullptr);
    spustCasovac();
    // The checksum is ours on both ways (onOutput, the packet input): the stack's is table code.
    usrsctp_enable_crc32c_offload();
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    usrsctp_sysctl_set_sctp_max_chunks_on_queue(16384);
    usrsctp_sysctl_set_sctp_nr_outgoing_streams_default(kStreams);
    usrsctp_sysctl_set_sctp_blackhole(2);
    usrsctp_sysctl_set_sctp_delayed_sack_time_default(20);
  });
}
}  // namespace

std::shared_ptr<SctpTransport> SctpTransport::create(Events events) {
  initUsrsctp(&SctpTransport::onOutput);
  std::shared_ptr<SctpTransport> t(new SctpTransport());
  t->events_ = std::move(events);
  std::lock_guard l(registryMutex);
  t->id_ = nextId++;
  registry()[t->id_] = t;
  return t;
}

SctpTransport::~SctpTransport() {
  stop();
  std::lock_guard l(registryMutex);
  registry().erase(id_);
}

SctpState SctpTransport::state() const {
  std::lock_guard l(m_);
  return state_;
}

std::size_t SctpTransport::remoteMaxMessageSize() const {
  std::lock_guard l(m_);
  return options_.remoteMaxMessageSize;
}

int SctpTransport::onOutput(void* addr, void* buffer, std::size_t length, std::uint8_t, std::uint8_t) {
  auto t = lookup<SctpTransport>(reinterpret_cast<std::uintptr_t>(addr));
  if (!t) return 0;
  std::shared_ptr<DatagramTransport> lower;
  {
    // Not m_: the stack sends from inside calls made with m_ held.
    std::lock_guard l(t->lowerMutex_);
    lower = t->lower_;
  }
  if (!lower) return 0;
  std::span<std::uint8_t> packet(static_cast<std::uint8_t*>(buffer), length);
  zapisSctpChecksum(packet);
  lower->send(packet);
  return 0;
}

int SctpTransport::onReceive(struct socket*, union sctp_sockstore, void* data, std::size_t len,
                             struct sctp_rcvinfo info, int flags, void* ulp) {
  auto t = lookup<SctpTransport>(reinterpret_cast<std::uintptr_t>(ulp));
  if (!t) {
    free(data);
    return 1;
  }
  if (!data) {
    t->worker_.post([w = t->weak_from_this()] {
      if (auto s = w.lock()) {
        Actions after;
        s->closeAll(after, true);
        for (auto& a : after) a();
      }
    });
    return 1;
  }
  // The stack's buffer goes to the worker as it is: the copy is made there, off the thread that
  // feeds the stack.
  std::shared_ptr<std::uint8_t> bytes(static_cast<std::uint8_t*>(data), [](std::uint8_t* p) { free(p); });
  std::weak_ptr<SctpTransport> w = t;
  if (flags & MSG_NOTIFICATION) {
    t->worker_.post([w, bytes = std::move(bytes), len] {
      if (auto s = w.lock()) s->handleNotification(Bajty(bytes.get(), bytes.get() + len));
    });
  } else {
    const Piece piece{info.rcv_sid, ntohl(info.rcv_ppid), info.rcv_tsn, (flags & MSG_EOR) != 0};
    auto claim = std::make_shared<ReceiveBacklog::Claim>(t->backlog_, len);
    t->worker_.post([w, piece, bytes = std::move(bytes), len, claim = std::move(claim)]() mutable {
      if (auto s = w.lock()) s->handleData(piece, Bajty(bytes.get(), bytes.get() + len), std::move(claim));
    });
    // Only the input thread waits (never the stack's timer thread). The stack sent no
    // acknowledgement for this packet yet, so the peer stops once our window is used up.
    if (feedingStack) {
      auto backlog = t->backlog_;
      t.reset();
      // What the stack answered so far leaves before this thread may wait.
      SendBatch::flush();
      if (!backlog->waitForRoom()) {
        if (auto s = w.lock())
          s->worker_.post([w] {
            if (auto s = w.lock()) s->giveUpReceiving();
          });
      }
    }
  }
  return 1;
}

int SctpTransport::onSendSpace(struct socket*, std::uint32_t free, void* ulp) {
  auto t = lookup<SctpTransport>(reinterpret_cast<std::uintptr_t>(ulp));
  if (!t) return 0;
  // usrsctp calls this with its association unlocked, so sending more from here is allowed,
  // and it keeps the stack's locks on one thread. `free` was counted before the call, so what is
  // handed to the stack while handleSpace waits for the transport's lock is not in it.
  t->handleSpace(free, t->handed_.load());
  return 0;
}

Vysledek<std::shared_ptr<DataChannel>> SctpTransport::createChannel(std::string label, DataChannelInit init) {
  if (label.size() > 65535 || init.protocol.size() > 65535) return selhani("název kanálu je příliš dlouhý");
  if (init.maxRetransmits && init.maxPacketLifeTime)
    return selhani("kanál nemůže mít zároveň počet opakování i dobu života");
  std::shared_ptr<DataChannel> ch(new DataChannel(std::move(label), std::move(init)));
  ch->transport_ = weak_from_this();
  Actions after;
  {
    std::lock_guard l(m_);
    if (state_ == SctpState::closed || state_ == SctpState::failed) return selhani("spojení je zavřené");
    rememberLocked(ch);
    if (state_ == SctpState::connected) {
      auto sid = allocateSidLocked();
      if (!sid) return selhani("volné číslo proudu pro kanál už není");
      ch->id_.store(*sid);
      Stream& s = streams_[*sid];
      s.channel = ch;
      sendOpenLocked(*sid, s);
      ch->state_.store(DataChannelState::open);
      after.push_back([ch] { ch->fireOpen(); });
    } else {
      unassigned_.push_back(ch);
    }
  }
  for (auto& a : after) a();
  return ch;
}

void SctpTransport::rememberLocked(const std::shared_ptr<DataChannel>& ch) {
  std::erase_if(made_, [](const std::weak_ptr<DataChannel>& w) { return w.expired(); });
  made_.push_back(ch);
}

std::optional<std::uint16_t> SctpTransport::allocateSidLocked() {
  // Our parity: even for the DTLS client, odd for the server.
  const std::uint32_t parity = options_.dtlsClient ? 0 : 1;
  const std::uint32_t ids = (maxStreams_ + 1u - parity) / 2;  // how many ids of our parity exist
  for (std::uint32_t i = 0; i < ids; ++i) {
    const std::uint32_t sid = ((nextSid_ / 2 + i) % ids) * 2 + parity;
    if (!streams_.contains(static_cast<std::uint16_t>(sid))) {
      nextSid_ = sid + 2;
      return static_cast<std::uint16_t>(sid);
    }
  }
  return std::nullopt;
}

Vysledek<void> SctpTransport::start(std::shared_ptr<DatagramTransport> lower, SctpOptions options) {
  std::lock_guard l(m_);
  if (state_ != SctpState::new_) return selhani("SCTP už běží");
  {
    std::lock_guard ll(lowerMutex_);
    lower_ = std::move(lower);
  }
  options_ = options;
  std::weak_ptr<SctpTransport> w = weak_from_this();
  lower_->setReceiver([w, id = id_, input = input_, backlog = backlog_, primy = primy_](Pohled p) {
    // The stack's callbacks only queue work, except that delivery waits (on the input thread)
    // while the channels' handlers are too far behind. The stack holds at most its receive
    // window undelivered, so a packet fed while the backlog leaves room for a whole window cannot
    // take it past the limit and needs no thread that may wait.
    if (w.expired()) return;
    if (primy->queued.load() == 0 && backlog->pending() + kReceiveBuffer <= ReceiveBacklog::kLimit) {
      std::lock_guard l(primy->m);
      // The stack checks no checksum itself (offloaded to us): a damaged packet goes no further.
      if (primy->stopped || !sctpChecksumPlati(p)) return;
      feedingDirectly = primy.get();
      usrsctp_conninput(reinterpret_cast<void*>(id), p.data(), p.size(), 0);
      feedingDirectly = nullptr;
      return;
    }
    // Queued packets go in order behind those already queued.
    primy->queued.fetch_add(1);
    input->post([w, id, primy, packet = Bajty(p.begin(), p.end())] {
      struct Hotovo {
        PrimyVstup& p;
        ~Hotovo() { p.queued.fetch_sub(1); }
      } hotovo{*primy};
      // `stopped` is written on this thread, or by stop() once this thread has ended.
      if (w.expired() || primy->stopped || !sctpChecksumPlati(packet)) return;
      SendBatch batch;
      feedingStack = true;
      usrsctp_conninput(reinterpret_cast<void*>(id), packet.data(), packet.size(), 0);
      feedingStack = false;
    });
  });
  usrsctp_register_address(reinterpret_cast<void*>(id_));
  registered_ = true;
  sock_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, &SctpTransport::onReceive, &SctpTransport::onSendSpace, 0,
                         reinterpret_cast<void*>(id_));
  if (!sock_) return selhani(fmt::format("SCTP soket nevznikl: {}", std::strerror(errno)));
  usrsctp_set_non_blocking(sock_, 1);

  auto opt = [&](int level, int name, const void* v, socklen_t n) { usrsctp_setsockopt(sock_, level, name, v, n); };
  linger lg{1, 0};
  opt(SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  int sb = kSendBuffer, rb = kReceiveBuffer;
  opt(SOL_SOCKET, SO_SNDBUF, &sb, sizeof sb);
  opt(SOL_SOCKET, SO_RCVBUF, &rb, sizeof rb);
  sendBuffer_ = kSendBuffer;
  int on = 1;
  opt(IPPROTO_SCTP, SCTP_RECVRCVINFO, &on, sizeof on);
  // Every message we accept arrives whole, never in parts: the stack (0.9.5) deadlocks itself
  // when a FORWARD-TSN gives up an unordered message whose parts it has begun to hand over (the
  // thread feeding the packet takes a lock it holds, and the process-wide timer thread stops
  // behind it). Parts still come for a longer message from a peer that ignores our limit.
  std::uint32_t pd = 2 * kMaxMessageSize;
  opt(IPPROTO_SCTP, SCTP_PARTIAL_DELIVERY_POINT, &pd, sizeof pd);
  // Streams take turns message by message: a file channel's megabytes never hold back a control
  // message or a frame on another channel by more than the one message already under way.
  sctp_assoc_value ss{};
  ss.assoc_id = SCTP_FUTURE_ASSOC;
  ss.assoc_value = SCTP_SS_ROUND_ROBIN;
  opt(IPPROTO_SCTP, SCTP_PLUGGABLE_SS, &ss, sizeof ss);
  opt(IPPROTO_SCTP, SCTP_NODELAY, &on, sizeof on);
  sctp_assoc_value reset{};
  reset.assoc_id = SCTP_ALL_ASSOC;
  reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
  opt(IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset, sizeof reset);
  for (std::uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_STREAM_RESET_EVENT, SCTP_STREAM_CHANGE_EVENT}) {
    sctp_event ev{};
    ev.se_assoc_id = SCTP_ALL_ASSOC;
    ev.se_on = 1;
    ev.se_type = type;
    opt(IPPROTO_SCTP, SCTP_EVENT, &ev, sizeof ev);
  }
  sctp_initmsg init{};
  init.sinit_num_ostreams = kStreams;
  init.sinit_max_instreams = kStreams;
  opt(IPPROTO_SCTP, SCTP_INITMSG, &init, sizeof init);
  sctp_rtoinfo rto{};
  rto.srto_initial = 1000;
  rto.srto_min = 250;
  rto.srto_max = 5000;
  opt(IPPROTO_SCTP, SCTP_RTOINFO, &rto, sizeof rto);
  // A long break is ICE's business to judge: the association itself never gives up on its own.
  sctp_assocparams ap{};
  ap.sasoc_asocmaxrxt = 1000;
  opt(IPPROTO_SCTP, SCTP_ASSOCINFO, &ap, sizeof ap);
  sctp_paddrparams pp{};
  pp.spp_flags = SPP_PMTUD_DISABLE | SPP_HB_ENABLE;
  pp.spp_pathmtu = kSctpMtu;
  pp.spp_hbinterval =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(options_.heartbeat).count());
  pp.spp_pathmaxrxt = 1000;
  opt(IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, &pp, sizeof pp);

  sockaddr_conn local{};
  local.sconn_family = AF_CONN;
  local.sconn_port = htons(options_.localPort);
  local.sconn_addr = reinterpret_cast<void*>(id_);
  if (usrsctp_bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
    return selhani(fmt::format("SCTP se nepřipojil k portu: {}", std::strerror(errno)));
  sockaddr_conn remote = local;
  remote.sconn_port = htons(options_.remotePort);
  if (usrsctp_connect(sock_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0 && errno != EINPROGRESS)
    return selhani(fmt::format("SCTP spojení nezačalo: {}", std::strerror(errno)));
  state_ = SctpState::connecting;
  return zaklad::ok();
}

void SctpTransport::setStateLocked(SctpState s, Actions& after) {
  if (state_ == s || state_ == SctpState::closed || state_ == SctpState::failed) return;
  state_ = s;
  if (events_.onState) after.push_back([f = events_.onState, s] { f(s); });
}

void SctpTransport::onConnected(Actions& after) {
  if (!sock_) return;
  sctp_status st{};
  socklen_t n = sizeof st;
  if (usrsctp_getsockopt(sock_, IPPROTO_SCTP, SCTP_STATUS, &st, &n) == 0 && st.sstat_outstrms > 0)
    maxStreams_ = std::min<std::uint16_t>(kStreams, st.sstat_outstrms);
  sctp_paddrparams pp{};
  pp.spp_assoc_id = st.sstat_assoc_id;
  pp.spp_flags = SPP_PMTUD_DISABLE | SPP_HB_ENABLE;
  pp.spp_pathmtu = kSctpMtu;
  pp.spp_hbinterval =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(options_.heartbeat).count());
  pp.spp_pathmaxrxt = 1000;
  usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, &pp, sizeof pp);
  setStateLocked(SctpState::connected, after);
  auto waiting = std::move(unassigned_);
  unassigned_.clear();
  for (auto& ch : waiting) {
    if (ch->state_.load() != DataChannelState::connecting) continue;
    auto sid = allocateSidLocked();
    if (!sid) {
      ch->state_.store(DataChannelState::closed);
      after.push_back([ch] { ch->fireClose(); });
      continue;
    }
    ch->id_.store(*sid);
    Stream& s = streams_[*sid];
    s.channel = ch;
    // Open before the announcement leaves: the peer may answer it before this returns, and a send
    // from the caller's thread right after must not find the channel still connecting (it waits
    // for m_ and goes after the announcement).
    ch->state_.store(DataChannelState::open);
    sendOpenLocked(*sid, s);
    after.push_back([ch] { ch->fireOpen(); });
  }
}

void SctpTransport::sendOpenLocked(std::uint16_t sid, Stream& s) {
  const DataChannel& ch = *s.channel;
  Bajty m = packDcepOpen(ch.label_, ch.init_);
  bool block = false;
  if (!s.queue.empty() || !sendLocked(sid, s, kPpidDcep, m, block)) s.queue.push_back({kPpidDcep, std::move(m)});
}

Vysledek<void> SctpTransport::sendLocked(std::uint16_t sid, Stream& s, std::uint32_t ppid, Pohled data,
                                         bool& wouldBlock) {
  wouldBlock = false;
  if (!sock_) return selhani("spojení je zavřené");
  sctp_sendv_spa spa{};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = sid;
  spa.sendv_sndinfo.snd_ppid = htonl(ppid);
  spa.sendv_sndinfo.snd_flags = SCTP_EOR;
  auto ch = ppid == kPpidDcep ? nullptr : channelOf(s);
  if (ch) {
    // Until the peer acknowledged the open, messages go ordered so none overtakes it.
    if (!ch->init_.ordered && s.acked) spa.sendv_sndinfo.snd_flags |= SCTP_UNORDERED;
    if (ch->init_.maxRetransmits) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
      spa.sendv_prinfo.pr_value = *ch->init_.maxRetransmits;
    } else if (ch->init_.maxPacketLifeTime) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_TTL;
      spa.sendv_prinfo.pr_value = *ch->init_.maxPacketLifeTime;
    }
  }
  static const std::uint8_t zero = 0;
  const void* p = data.empty() ? &zero : data.data();
  std::size_t n = data.empty() ? 1 : data.size();
  handed_.fetch_add(static_cast<std::int64_t>(n));
  ssize_t r = usrsctp_sendv(sock_, p, n, nullptr, 0, &spa, sizeof spa, SCTP_SENDV_SPA, 0);
  if (r < 0) {
    handed_.fetch_sub(static_cast<std::int64_t>(n));
    if (errno == EWOULDBLOCK || errno == EAGAIN) {
      if (inSctp_ + n < sendBuffer_) resetStall_ = true;
      wouldBlock = true;
      return selhani("plno");
    }
    return selhani(fmt::format("SCTP zprávu neodeslal: {}", std::strerror(errno)));
  }
  inSctp_ += n;
  inFlight_[sid].push_back({std::move(ch), n});
  return zaklad::ok();
}

Vysledek<void> SctpTransport::sendMessage(DataChannel& ch, std::uint32_t ppid, Pohled data) {
  // The message's packets leave together once the lock is released.
  SendBatch batch;
  Actions after;
  Vysledek<void> result = zaklad::ok();
  {
    std::lock_guard l(m_);
    int id = ch.id_.load();
    auto it = id < 0 ? streams_.end() : streams_.find(static_cast<std::uint16_t>(id));
    if (it == streams_.end() || it->second.channel.get() != &ch || state_ != SctpState::connected)
      return selhani(fmt::format("kanál {} není otevřený", ch.label_));
    if (options_.remoteMaxMessageSize > 0 && data.size() > options_.remoteMaxMessageSize)
      return selhani(
          fmt::format("zpráva má {} B, protistrana přijme nejvýš {} B", data.size(), options_.remoteMaxMessageSize));
    if (data.size() > static_cast<std::size_t>(kSendBuffer))
      return selhani(fmt::format("zpráva má {} B, víc než celá odesílací vyrovnávací paměť", data.size()));
    Stream& s = it->second;
    std::uint64_t size = data.empty() ? 1 : data.size();
    bool block = false;
    if (s.queue.empty()) {
      auto r = sendLocked(it->first, s, ppid, data, block);
      if (!r && !block) return r;
    }
    if (!s.queue.empty() || block) s.queue.push_back({ppid, Bajty(data.begin(), data.end())});
    ch.buffered_.fetch_add(size);
  }
  return result;
}

void SctpTransport::capCwndLocked() {
  const zaklad::Okamzik now = zaklad::skutecneHodiny().ted();
  if (!sock_) return;
  sctp_status st{};
  socklen_t n = sizeof st;
  if (usrsctp_getsockopt(sock_, IPPROTO_SCTP, SCTP_STATUS, &st, &n) != 0) return;
  // The smallest round trip of each of the last ten seconds: a queue the cap let build does not
  // raise the cap that allows it.
  const std::uint32_t rtt = st.sstat_primary.spinfo_srtt;
  const auto sec = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
  RttSecond& slot = minRtt_[static_cast<std::size_t>(sec.count() % 10)];
  if (slot.second != sec.count()) slot = {sec.count(), rtt};
  else slot.ms = std::min(slot.ms, rtt);
  std::uint32_t minRtt = rtt;
  for (const auto& b : minRtt_)
    if (b.second > sec.count() - 10) minRtt = std::min(minRtt, b.ms);
  std::size_t open = 0;
  for (auto& [sid, s] : streams_)
    if (s.channel && s.channel->state_.load() == DataChannelState::open) ++open;
  std::uint32_t cap = 0;
  if (open > 1) {
    const double w = kCwndRate * std::max<std::uint32_t>(minRtt, 1) / 1000.0;
    cap = w >= kNoCwndCap ? 0 : std::max(kMinCwnd, static_cast<std::uint32_t>(w));
  }
  if (cap == cwndCap_) return;
  sctp_assoc_value av{};
  av.assoc_id = st.sstat_assoc_id;
  av.assoc_value = cap;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_MAX_CWND, &av, sizeof av) == 0) cwndCap_ = cap;
}

void SctpTransport::noteLowLocked(const std::shared_ptr<DataChannel>& ch, std::uint64_t before, Actions& after) {
  std::uint64_t now = ch->buffered_.load();
  std::uint64_t t = ch->lowThreshold_.load();
  if (before > t && now <= t && ch->state_.load() != DataChannelState::closed) after.push_back([ch] { ch->fireLow(); });
}

void SctpTransport::handleSpace(std::uint32_t free, std::int64_t handedAtReport) {
  Actions after;
  {
    std::lock_guard l(m_);
    if (!sock_) return;
    // Bytes handed over since the report was read entered the stack after `free` was counted:
    // they are still in its buffer. None is counted twice, since a byte is added to handed_
    // before it enters the stack. A send refused meanwhile takes its bytes back, hence not below
    // zero. A send counted before the read that entered the stack after `free` was counted is
    // missed; that is rare, and the next report puts the count right.
    const std::int64_t since = std::max<std::int64_t>(0, handed_.load() - handedAtReport);
    std::uint64_t used = (sendBuffer_ > free ? sendBuffer_ - free : 0) + static_cast<std::uint64_t>(since);
    // What left the send buffer since the last look is credited the way the round-robin scheduler
    // sends: whole messages, one stream after another in stream order, so a small message of one
    // channel is not counted as waiting behind another channel's backlog.
    std::uint64_t gone = inSctp_ > used ? inSctp_ - used : 0;
    inSctp_ -= gone;
    while (gone > 0) {
      auto it = nextInTurn(inFlight_, nextCredit_, [](auto& q) { return !q.empty(); });
      if (it == inFlight_.end()) break;
      nextCredit_ = it->first;
      InFlight& f = it->second.front();
      std::uint64_t take = std::min(gone, f.bytes);
      f.bytes -= take;
      gone -= take;
      if (f.channel) {
        std::uint64_t before = f.channel->buffered_.load();
        f.channel->buffered_.fetch_sub(std::min(before, take));
        noteLowLocked(f.channel, before, after);
      }
      if (f.bytes > 0) continue;
      it->second.pop_front();
      nextCredit_ = it->first + 1u;
      if (it->second.empty()) inFlight_.erase(it);
    }
    drainLocked(after);
    // Acknowledgements flow: the window's cap is looked at again, on the worker (not inside the
    // stack's callback).
    const zaklad::Okamzik now = zaklad::skutecneHodiny().ted();
    if (cwndChecked_ == zaklad::Okamzik{} || now - cwndChecked_ >= std::chrono::milliseconds(100)) {
      cwndChecked_ = now;
      worker_.post([w = weak_from_this()] {
        if (auto t = w.lock()) {
          std::lock_guard l(t->m_);
          t->capCwndLocked();
        }
      });
    }
  }
  for (auto& a : after) a();
}

void SctpTransport::drainLocked(Actions& after) {
  // One message per stream in turn, so a backlog on one channel does not hold the others back;
  // a stream the full stack turned away is the first to go when space comes.
  while (sock_) {
    auto it = nextInTurn(streams_, nextDrain_, [](Stream& s) { return !s.queue.empty(); });
    if (it == streams_.end()) break;
    auto& [sid, s] = *it;
    nextDrain_ = sid;
    bool block = false;
    Pending& p = s.queue.front();
    auto r = sendLocked(sid, s, p.ppid, p.data, block);
    if (block) return;
    if (auto ch = !r && p.ppid != kPpidDcep ? channelOf(s) : nullptr) {
      // A message the stack refuses for good is dropped, with its bytes.
      std::uint64_t before = ch->buffered_.load();
      ch->buffered_.fetch_sub(std::min<std::uint64_t>(before, p.data.empty() ? 1 : p.data.size()));
      noteLowLocked(ch, before, after);
    }
    s.queue.pop_front();
    nextDrain_ = sid + 1u;
  }
  for (auto& [sid, s] : streams_) {
    if (s.closeAsked && s.queue.empty() && !s.outResetAsked) resetLocked(sid, s);
  }
}

void SctpTransport::resetLocked(std::uint16_t sid, Stream& s) {
  if (!sock_ || s.outResetAsked) return;
  std::size_t len = sizeof(sctp_reset_streams) + sizeof(std::uint16_t);
  std::vector<std::uint8_t> buf(len);
  auto* rs = reinterpret_cast<sctp_reset_streams*>(buf.data());
  rs->srs_assoc_id = SCTP_ALL_ASSOC;
  rs->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  rs->srs_number_streams = 1;
  rs->srs_stream_list[0] = sid;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, rs, static_cast<socklen_t>(len)) == 0) {
    s.outResetAsked = true;
  }
}

void SctpTransport::closeChannel(DataChannel& ch) {
  Actions after;
  {
    std::lock_guard l(m_);
    auto st = ch.state_.load();
    if (st == DataChannelState::closing || st == DataChannelState::closed) return;
    int id = ch.id_.load();
    auto it = id < 0 ? streams_.end() : streams_.find(static_cast<std::uint16_t>(id));
    if (it == streams_.end() || it->second.channel.get() != &ch || !sock_) {
      // Never opened: nothing to tell the peer.
      std::erase_if(unassigned_, [&](auto& c) { return c.get() == &ch; });
      ch.state_.store(DataChannelState::closed);
      auto self = ch.shared_from_this();
      after.push_back([self] { self->fireClose(); });
    } else {
      ch.state_.store(DataChannelState::closing);
      Stream& s = it->second;
      s.closeAsked = true;
      if (!ch.hasHandlers()) {
        // Nothing is to be told of its close, so the stream does not keep it until the peer
        // resets its side: a peer that never does would pile up every channel refused this way.
        // It goes after the lock, when this was the last hold.
        s.released = s.channel;
        after.push_back([c = std::move(s.channel)] {});
      }
      drainLocked(after);
    }
  }
  for (auto& a : after) a();
}

void SctpTransport::finishCloseLocked(std::uint16_t sid, Actions& after) {
  auto it = streams_.find(sid);
  if (it == streams_.end()) return;
  auto ch = channelOf(it->second);
  std::uint64_t left = 0;
  for (auto& p : it->second.queue) left += p.data.empty() ? 1 : p.data.size();
  streams_.erase(it);
  if (!ch) return;
  ch->buffered_.fetch_sub(std::min(left, ch->buffered_.load()));
  ch->state_.store(DataChannelState::closed);
  after.push_back([ch] { ch->fireClose(); });
}

void SctpTransport::handleNotification(const Bajty& bytes) {
  if (bytes.size() < 8) return;
  const auto* n = reinterpret_cast<const sctp_notification*>(bytes.data());
  Actions after;
  {
    std::lock_guard l(m_);
    switch (n->sn_header.sn_type) {
      case SCTP_ASSOC_CHANGE: {
        const auto& ac = n->sn_assoc_change;
        if (ac.sac_state == SCTP_COMM_UP) {
          if (state_ == SctpState::connecting) onConnected(after);
        } else if (ac.sac_state == SCTP_COMM_LOST || ac.sac_state == SCTP_SHUTDOWN_COMP ||
                   ac.sac_state == SCTP_CANT_STR_ASSOC) {
          std::vector<std::uint16_t> sids;
          for (auto& [sid, s] : streams_) sids.push_back(sid);
          for (auto sid : sids) finishCloseLocked(sid, after);
          setStateLocked(SctpState::closed, after);
        }
        break;
      }
      case SCTP_STREAM_RESET_EVENT: {
        const auto& re = n->sn_strreset_event;
        std::size_t count = (re.strreset_length - sizeof(sctp_stream_reset_event)) / sizeof(std::uint16_t);
        if (re.strreset_length > bytes.size()) break;
        bool failed = re.strreset_flags & (SCTP_STREAM_RESET_DENIED | SCTP_STREAM_RESET_FAILED);
        for (std::size_t i = 0; i < count; ++i) {
          std::uint16_t sid = re.strreset_stream_list[i];
          auto it = streams_.find(sid);
          if (it == streams_.end()) continue;
          Stream& s = it->second;
          if (re.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN) {
            // The peer closed its side: close ours too (RFC 8831 closing).
            s.inReset = true;
            if (s.channel && s.channel->state_.load() == DataChannelState::open)
              s.channel->state_.store(DataChannelState::closing);
            s.queue.clear();
            s.closeAsked = true;
            resetLocked(sid, s);
          }
          if ((re.strreset_flags & SCTP_STREAM_RESET_OUTGOING_SSN) && s.outResetAsked) s.outReset = true;
          if ((s.inReset && s.outReset) || failed) finishCloseLocked(sid, after);
        }
        break;
      }
      default: break;
    }
    retryStalledLocked(after);
  }
  for (auto& a : after) a();
}

void SctpTransport::retryStalledLocked(Actions& after) {
  if (!resetStall_) return;
  resetStall_ = false;
  drainLocked(after);
}

void SctpTransport::handleData(Piece piece, Bajty data, Claim claim) {
  Actions after;
  {
    std::lock_guard l(m_);
    handleDataLocked(piece, std::move(data), std::move(claim), after);
    retryStalledLocked(after);
  }
  for (auto& a : after) a();
}

namespace {
// The stream's gathered parts go, with their claim on the backlog.
void dropPartial(auto& s) {
  s.partial = {};
  s.partialClaim.reset();
  s.partialTsn.reset();
  s.skipping = false;
}
}  // namespace

void SctpTransport::handleDataLocked(Piece piece, Bajty data, Claim claim, Actions& after) {
  {
    if (!sock_) return;
    const std::uint16_t sid = piece.sid;
    const std::uint32_t ppid = piece.ppid;
    auto it = streams_.find(sid);
    if (it != streams_.end() && it->second.partialTsn) {
      Stream& s = it->second;
      // A part of another message: the sender gave up the rest of the one gathered so far (a
      // channel without retransmissions), and it must not be put in front of this one.
      if (*s.partialTsn != piece.tsn) dropPartial(s);
      if (s.skipping) {
        if (piece.complete) dropPartial(s);
        return;
      }
    }
    if (!piece.complete) {
      // Parts of a message for no channel (one released at its close too) are dropped as they come.
      if ((it == streams_.end() || !it->second.channel) && ppid != kPpidDcep) return;
      Stream& s = streams_[sid];
      s.partialTsn = piece.tsn;
      if (s.partial.size() + data.size() > kMaxMessageSize) {
        // Longer than any message this side takes: nothing of it is delivered.
        dropPartial(s);
        s.partialTsn = piece.tsn;
        s.skipping = true;
        return;
      }
      s.partial.insert(s.partial.end(), data.begin(), data.end());
      if (!s.partialClaim) s.partialClaim = std::move(claim);
      s.partialClaim->resize(s.partial.size());
      return;
    }
    if (it != streams_.end() && it->second.partialTsn) {
      Stream& s = it->second;
      if (s.partial.size() + data.size() > kMaxMessageSize) {
        dropPartial(s);
        return;
      }
      Bajty whole = std::move(s.partial);
      whole.insert(whole.end(), data.begin(), data.end());
      data = std::move(whole);
      claim = std::move(s.partialClaim);
      dropPartial(s);
      if (claim) claim->resize(data.size());
    }
    if (ppid == kPpidDcep) {
      auto dcep = parseDcep(data);
      if (!dcep) return;
      if (dcep->type == DcepType::ack) {
        if (it != streams_.end()) it->second.acked = true;
        return;
      }
      if (it != streams_.end() && (it->second.channel || it->second.closeAsked)) {
        // A stream the peer has reset is only reused once the peer saw our reset through too, even
        // when its answer to our request has not reached us yet: the old channel is closed now.
        // Until then it stays taken, also when its channel was released at its close.
        if (!it->second.inReset) return;  // stream taken
        finishCloseLocked(sid, after);
      }
      std::shared_ptr<DataChannel> ch(new DataChannel(std::move(dcep->label), std::move(dcep->init)));
      ch->transport_ = weak_from_this();
      ch->id_.store(sid);
      ch->state_.store(DataChannelState::open);
      rememberLocked(ch);
      Stream& s = streams_[sid];
      s.channel = ch;
      s.acked = true;
      Bajty ack = packDcepAck();
      bool block = false;
      if (!s.queue.empty() || !sendLocked(sid, s, kPpidDcep, ack, block))
        s.queue.push_back({kPpidDcep, std::move(ack)});
      // The announcement runs first on the channel's own thread, so its handlers are in place
      // before the open event and the first message.
      after.push_back([f = events_.onRemoteChannel, ch] {
        if (f) ch->post([f, ch] { f(ch); });
        ch->fireOpen();
      });
      return;
    }
    if (it == streams_.end() || !it->second.channel) return;
    Stream& s = it->second;
    s.acked = true;  // user data from the peer implies it saw our open
    auto ch = s.channel;
    if (ch->state_.load() != DataChannelState::open) return;
    Message m;
    switch (ppid) {
      case kPpidText:
      case kPpidTextPartial:
        m.binary = false;
        m.data = std::move(data);
        break;
      case kPpidBinary:
      case kPpidBinaryPartial: m.data = std::move(data); break;
      case kPpidTextEmpty: m.binary = false; break;
      case kPpidBinaryEmpty: break;
      default: return;
    }
    ch->fireMessage(std::move(m), std::move(claim));
  }
}

void SctpTransport::closeAll(Actions& after, bool withEvents) {
  std::lock_guard l(m_);
  if (withEvents) {
    std::vector<std::uint16_t> sids;
    for (auto& [sid, s] : streams_) sids.push_back(sid);
    for (auto sid : sids) finishCloseLocked(sid, after);
  }
  setStateLocked(SctpState::closed, after);
}

void SctpTransport::giveUpReceiving() {
  Actions after;
  {
    std::lock_guard l(m_);
    if (!sock_ || state_ == SctpState::closed || state_ == SctpState::failed) return;
    zaklad::loguj("✗ spojení: kanály za {} nepřevzaly nic z {} B přijatých dat — spojení končí",
                  zaklad::trvani(backlog_->stuckAfter()), backlog_->pending());
    std::vector<std::uint16_t> sids;
    for (auto& [sid, s] : streams_) sids.push_back(sid);
    for (auto sid : sids) finishCloseLocked(sid, after);
    // Failed, not closed: the connection above must not take it for the peer's own end.
    setStateLocked(SctpState::failed, after);
  }
  // The socket is closed on the input thread, between packets, with the direct feed shut: the
  // stack frees a socket closed while a packet of it is still going through it twice. An abort
  // tells the peer, whose channels close too. Should stop() come first, it closes the socket.
  input_->post([w = weak_from_this(), primy = primy_] {
    auto s = w.lock();
    if (!s) return;
    struct socket* sock = nullptr;
    {
      std::lock_guard l(s->m_);
      sock = std::exchange(s->sock_, nullptr);
    }
    if (!sock) return;
    {
      std::lock_guard l(primy->m);
      primy->stopped = true;
    }
    zavriSoket(sock);
  });
  for (auto& a : after) a();
}

void SctpTransport::lowerClosed() {
  Actions after;
  closeAll(after, true);
  for (auto& a : after) a();
}

std::optional<zaklad::Trvani> SctpTransport::roundTripTime() const {
  std::lock_guard l(m_);
  if (!sock_ || state_ != SctpState::connected) return std::nullopt;
  sctp_status st{};
  socklen_t n = sizeof st;
  if (usrsctp_getsockopt(sock_, IPPROTO_SCTP, SCTP_STATUS, &st, &n) != 0) return std::nullopt;
  return std::chrono::milliseconds(st.sstat_primary.spinfo_srtt);
}

void SctpTransport::stop() {
  struct socket* sock = nullptr;
  bool registered = false;
  std::vector<std::shared_ptr<DataChannel>> channels;
  std::shared_ptr<DatagramTransport> lower;
  {
    std::lock_guard l(m_);
    sock = sock_;
    sock_ = nullptr;
    registered = std::exchange(registered_, false);
    for (auto& w : made_)
      if (auto c = w.lock()) channels.push_back(std::move(c));
    made_.clear();
    streams_.clear();
    unassigned_.clear();
    inFlight_.clear();
    state_ = SctpState::closed;
  }
  {
    std::lock_guard l(lowerMutex_);
    lower = lower_;
  }
  if (lower) lower->setReceiver(nullptr);
  // A packet waiting for room in the backlog lets go, and no other goes into the stack.
  backlog_->release();
  input_->stop();
  if (feedingDirectly == primy_.get()) {
    primy_->stopped = true;  // stopped from inside a packet this thread is feeding (holds m)
  } else {
    // A packet going in on the lower layer's thread right now finishes first; none follows.
    std::lock_guard l(primy_->m);
    primy_->stopped = true;
  }
  if (sock) zavriSoket(sock);
  if (registered) usrsctp_deregister_address(reinterpret_cast<void*>(id_));
  worker_.stop();
  for (auto& ch : channels) {
    ch->state_.store(DataChannelState::closed);
    ch->clearHandlers();
    ch->executor_.stop();
  }
  std::lock_guard l(lowerMutex_);
  lower_.reset();
}

}  // namespace webrtc
