#include "webrtc/ice.hpp"

#include <agent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <shared_mutex>

#include <fmt/format.h>

#include "webrtc/executor.hpp"
#include "webrtc/tls_relay.hpp"

namespace webrtc {

using zaklad::selhani;
using zaklad::Vysledek;

namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string typeName(NiceCandidateType t) {
  switch (t) {
    case NICE_CANDIDATE_TYPE_HOST: return "host";
    case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE: return "srflx";
    case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE: return "prflx";
    case NICE_CANDIDATE_TYPE_RELAYED: return "relay";
  }
  return "host";
}

CandidateInfo info(const NiceCandidate* c) {
  CandidateInfo i;
  char buf[NICE_ADDRESS_STRING_LEN];
  nice_address_to_string(&c->addr, buf);
  i.address = buf;
  i.port = static_cast<std::uint16_t>(nice_address_get_port(&c->addr));
  i.type = typeName(c->type);
  return i;
}

// libnice writes "a=candidate:..."; descriptions and the W3C API carry "candidate:...".
std::string candidateLine(NiceAgent* agent, NiceCandidate* c) {
  gchar* s = nice_agent_generate_local_candidate_sdp(agent, c);
  std::string line = s ? s : "";
  g_free(s);
  if (line.rfind("a=", 0) == 0) line.erase(0, 2);
  return line;
}

// What the agent thread holds before it sends anyway: an acknowledgement held back holds the
// peer's sender back, so a batch is at most a few of them (and the data they answer).
constexpr std::size_t kOwnBatch = 16;
// What another thread holds at most inside a SendBatch (a 16 KiB message is 14 packets).
constexpr std::size_t kThreadBatch = 64;
// One segmented send: at most this many datagrams of equal size (the last may be shorter), and
// at most this many bytes (the kernel's limit is 64 KiB less headers).
constexpr std::size_t kGsoSegments = 32;
constexpr std::size_t kGsoBytes = 60000;
constexpr int kMessagesPerCall = 64;
// The receive buffer the selected pair's socket gets: a burst of the peer's whole SCTP window
// (2 MiB in datagrams of about 1.2 kB, each costing the kernel about twice its size) overflowed the
// usual default of about 200 kB, and every datagram dropped there cost a retransmission (on the
// unreliable channels, a lost frame and a broken picture until the next key frame).
constexpr int kSocketReceiveBuffer = 4 * 1024 * 1024;
// One batched read takes at most this many datagrams. A turn reads until the socket is empty and
// nothing it produced waits to be sent (what arrives meanwhile would otherwise go to libnice's
// read, one datagram a call, later in the same turn), but at most a few rounds, so the loop's other
// sources get their turn.
constexpr int kReadBatch = 32;
constexpr int kReadRounds = 8;

struct ThreadBatch {
  int depth = 0;
  std::vector<std::shared_ptr<IceTransport>> pending;  // transports this thread sent through
};
thread_local ThreadBatch threadBatch;

// A DTLS record (RFC 7983: first byte 20-63) from the selected pair's remote address; STUN (0-3),
// TURN channel data and anything from elsewhere is libnice's.
bool forUs(const mmsghdr& h, std::uint8_t first, const std::array<std::uint8_t, 28>& to) {
  if (h.msg_len == 0 || first < 20 || first > 63) return false;
  const auto* a = static_cast<const sockaddr*>(h.msg_hdr.msg_name);
  sa_family_t family = 0;
  std::memcpy(&family, to.data() + offsetof(sockaddr, sa_family), sizeof family);
  if (a->sa_family != family) return false;
  if (family == AF_INET) {
    sockaddr_in x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, to.data(), sizeof y);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  sockaddr_in6 x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, to.data(), sizeof y);
  return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
}

struct FlushSource {
  GSource base;
  IceTransport* transport;
};

}  // namespace

SendBatch::SendBatch() { ++threadBatch.depth; }

SendBatch::~SendBatch() {
  if (--threadBatch.depth == 0) flush();
}

void SendBatch::flush() {
  ThreadBatch& tb = threadBatch;
  // Sending takes no SendBatch of its own, so nothing is added to `pending` meanwhile.
  for (auto& t : tb.pending) t->flushWaiting();
  tb.pending.clear();
}

Vysledek<std::shared_ptr<IceTransport>> IceTransport::create(IceOptions options, Events events) {
  std::shared_ptr<IceTransport> t(new IceTransport());
  t->options_ = std::move(options);
  t->events_ = std::move(events);
  t->ctx_ = g_main_context_new();
  t->loop_ = g_main_loop_new(t->ctx_, FALSE);
  t->agent_ = nice_agent_new_full(t->ctx_, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_REGULAR_NOMINATION);
  if (!t->agent_) return selhani("ICE agent nevznikl");
  g_object_set(t->agent_, "ice-tcp", FALSE, "ice-udp", TRUE, "upnp", FALSE, "keepalive-conncheck", FALSE, "force-relay",
               t->options_.relayOnly ? TRUE : FALSE, nullptr);
  for (const auto& a : t->options_.localAddresses) {
    NiceAddress addr;
    nice_address_init(&addr);
    if (!nice_address_set_from_string(&addr, a.c_str()))
      return selhani(fmt::format("místní adresa {} není IP adresa", a));
    nice_agent_add_local_address(t->agent_, &addr);
  }
  IceTransport* raw = t.get();
  g_signal_connect(t->agent_, "new-candidate-full", G_CALLBACK(&IceTransport::onNewCandidate), raw);
  g_signal_connect(t->agent_, "candidate-gathering-done", G_CALLBACK(&IceTransport::onGatheringDoneSignal), raw);
  g_signal_connect(t->agent_, "component-state-changed", G_CALLBACK(&IceTransport::onComponentState), raw);
  g_signal_connect(t->agent_, "new-selected-pair-full", G_CALLBACK(&IceTransport::onSelectedPair), raw);
  GSource* tick = g_timeout_source_new(100);
  g_source_set_callback(tick, &IceTransport::onTick, raw, nullptr);
  g_source_attach(tick, t->ctx_);
  g_source_unref(tick);
  static GSourceFuncs flushFuncs = {
      &IceTransport::flushPrepare, &IceTransport::flushCheck, &IceTransport::flushDispatch, nullptr, nullptr, nullptr};
  t->flushSource_ = g_source_new(&flushFuncs, sizeof(FlushSource));
  reinterpret_cast<FlushSource*>(t->flushSource_)->transport = raw;
  g_source_attach(t->flushSource_, t->ctx_);
  // Made before any stream gathers: among sources of one priority GLib dispatches in the order
  // they were attached, so the batched read comes before libnice's read of the same socket.
  static GSourceFuncs readFuncs = {
      &IceTransport::readPrepare, nullptr, &IceTransport::readDispatch, nullptr, nullptr, nullptr};
  t->readSource_ = g_source_new(&readFuncs, sizeof(FlushSource));
  reinterpret_cast<FlushSource*>(t->readSource_)->transport = raw;
  g_source_attach(t->readSource_, t->ctx_);
  t->thread_ = std::jthread([raw] {
    raw->agentThread_.store(std::this_thread::get_id());
    DeferredWakes wakes;
    g_main_context_push_thread_default(raw->ctx_);
    g_main_loop_run(raw->loop_);
    g_main_context_pop_thread_default(raw->ctx_);
  });
  if (auto r = t->newGeneration(); !r) return std::unexpected(r.error());
  return t;
}

IceTransport::~IceTransport() { stop(); }

Vysledek<std::pair<std::string, std::uint16_t>> IceTransport::tlsForwarder(const IceServerAddress& s) {
  std::lock_guard l(fm_);
  auto& f = forwarders_[fmt::format("{} {} {}", s.host, s.ip, s.port)];
  if (!f) {
    auto n = TlsForwarder::start({.host = s.host, .ip = s.ip, .port = s.port, .caFile = options_.tlsCaFile});
    if (!n)
      return selhani(
          zaklad::obal(fmt::format("přeposílací server {}:{} přes TLS nejde připravit", s.host, s.port), n.error()));
    f = std::move(*n);
  }
  return std::pair{f->ip(), f->port()};
}

void IceTransport::stop() {
  {
    std::lock_guard l(m_);
    if (stopped_) return;
    stopped_ = true;
    state_ = IceTransportState::closed;
  }
  if (loop_) {
    // Quit from inside the loop: a quit before the thread got to run the loop would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, ctx_);
    g_source_unref(quit);
  }
  if (thread_.joinable()) thread_.join();
  if (flushSource_) {
    g_source_destroy(flushSource_);
    g_source_unref(flushSource_);
    flushSource_ = nullptr;
  }
  {
    std::lock_guard wl(wm_);
    waiting_.clear();
    anyWaiting_.store(false);
  }
  if (readSource_) {
    closeReadPath();
    g_source_destroy(readSource_);
    g_source_unref(readSource_);
    readSource_ = nullptr;
  }
  std::unique_lock al(agentMutex_);
  {
    std::lock_guard dl(directMutex_);
    closeDirectLocked();
  }
  if (agent_) {
    g_signal_handlers_disconnect_by_data(agent_, this);
    for (auto& g : gens_) nice_agent_attach_recv(agent_, g.stream, 1, ctx_, nullptr, nullptr);
    g_object_unref(agent_);
    agent_ = nullptr;
  }
  if (ctx_) {
    // Whatever the agent left behind (timers, sockets) is released by letting the context run dry.
    g_main_context_acquire(ctx_);
    while (g_main_context_iteration(ctx_, FALSE)) {}
    g_main_context_release(ctx_);
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
    ctx_ = nullptr;
    loop_ = nullptr;
  }
  {
    std::lock_guard l(fm_);
    forwarders_.clear();
  }
  std::lock_guard l(rm_);
  receiver_.reset();
}

// libnice may emit signals from inside its calls, and the handlers take m_: libnice is called
// without m_, under a shared hold of agentMutex_ that only stop() takes exclusively.
void IceTransport::setControlling(bool controlling) {
  std::shared_lock al(agentMutex_);
  if (agent_) g_object_set(agent_, "controlling-mode", controlling ? TRUE : FALSE, nullptr);
}

void IceTransport::setRelayOnly(bool relayOnly) {
  {
    std::lock_guard l(m_);
    options_.relayOnly = relayOnly;
  }
  std::shared_lock al(agentMutex_);
  if (agent_) g_object_set(agent_, "force-relay", relayOnly ? TRUE : FALSE, nullptr);
}

Vysledek<void> IceTransport::newGeneration() {
  std::shared_lock al(agentMutex_);
  if (!agent_) return selhani("ICE je zavřené");
  Generation g;
  g.stream = nice_agent_add_stream(agent_, 1);
  if (g.stream == 0) return selhani("ICE proud nevznikl");
  nice_agent_set_stream_name(agent_, g.stream, "application");
  nice_agent_attach_recv(agent_, g.stream, 1, ctx_, reinterpret_cast<NiceAgentRecvFunc>(&IceTransport::onRecv), this);
  gchar* ufrag = nullptr;
  gchar* pwd = nullptr;
  if (!nice_agent_get_local_credentials(agent_, g.stream, &ufrag, &pwd))
    return selhani("ICE nedalo přihlašovací údaje");
  g.ufrag = ufrag;
  g.pwd = pwd;
  g_free(ufrag);
  g_free(pwd);
  std::lock_guard l(m_);
  gens_.push_back(std::move(g));
  return zaklad::ok();
}

Vysledek<void> IceTransport::gather(const std::vector<IceServerAddress>& servers) {
  std::shared_lock al(agentMutex_);
  unsigned stream;
  {
    std::lock_guard l(m_);
    if (stopped_ || gens_.empty() || !agent_) return selhani("ICE je zavřené");
    Generation& g = gens_.back();
    if (g.gathering) return zaklad::ok();
    g.gathering = true;
    g.gatherStart = std::chrono::steady_clock::now();
    stream = g.stream;
  }
  bool stunSet = false;
  for (const auto& s : servers) {
    if (s.kind == IceServerAddress::Kind::stun) {
      // libnice takes one STUN server per agent; the first one listed wins.
      if (!stunSet) g_object_set(agent_, "stun-server", s.ip.c_str(), "stun-server-port", unsigned(s.port), nullptr);
      stunSet = true;
      continue;
    }
    // libnice's own TLS relay type does no real TLS: a turnTls server is TURN over TCP to a
    // forwarder of ours that speaks TLS to the server.
    std::pair<std::string, std::uint16_t> to{s.ip, s.port};
    if (s.kind == IceServerAddress::Kind::turnTls) {
      auto f = tlsForwarder(s);
      if (!f) return std::unexpected(f.error());
      to = *f;
    }
    NiceRelayType type =
        s.kind == IceServerAddress::Kind::turnUdp ? NICE_RELAY_TYPE_TURN_UDP : NICE_RELAY_TYPE_TURN_TCP;
    if (!nice_agent_set_relay_info(agent_, stream, 1, to.first.c_str(), to.second, s.username.c_str(),
                                   s.password.c_str(), type))
      return selhani(fmt::format("přeposílací server {}:{} nelze nastavit", s.ip, s.port));
  }
  if (!stunSet) g_object_set(agent_, "stun-server", nullptr, nullptr);
  if (!nice_agent_gather_candidates(agent_, stream)) return selhani("ICE nezačalo sbírat adresy");
  return zaklad::ok();
}

std::string IceTransport::localUfrag() const {
  std::lock_guard l(m_);
  return gens_.empty() ? "" : gens_.back().ufrag;
}

std::string IceTransport::localPwd() const {
  std::lock_guard l(m_);
  return gens_.empty() ? "" : gens_.back().pwd;
}

std::vector<std::string> IceTransport::localCandidates() const {
  std::lock_guard l(m_);
  return gens_.empty() ? std::vector<std::string>{} : gens_.back().candidates;
}

bool IceTransport::gatheringDone() const {
  std::lock_guard l(m_);
  return !gens_.empty() && gens_.back().gatheringDone;
}

std::string IceTransport::remoteUfrag() const {
  std::lock_guard l(m_);
  return gens_.empty() ? "" : gens_.back().remoteUfrag;
}

Vysledek<void> IceTransport::setRemote(const std::string& ufrag, const std::string& pwd,
                                       const std::vector<std::string>& lines) {
  std::shared_lock al(agentMutex_);
  unsigned stream;
  bool first;
  {
    std::lock_guard l(m_);
    if (stopped_ || gens_.empty() || !agent_) return selhani("ICE je zavřené");
    Generation& g = gens_.back();
    if (!g.remoteUfrag.empty() && g.remoteUfrag != ufrag) return selhani("nové přihlašovací údaje ICE bez nového kola");
    first = g.remoteUfrag.empty();
    g.remoteUfrag = ufrag;
    stream = g.stream;
  }
  if (first && !nice_agent_set_remote_credentials(agent_, stream, ufrag.c_str(), pwd.c_str()))
    return selhani("ICE nepřijalo přihlašovací údaje protistrany");
  Actions after;
  {
    GSList* list = nullptr;
    for (const auto& line : lines) {
      std::string full = "a=" + line;
      NiceCandidate* c = nice_agent_parse_remote_candidate_sdp(agent_, stream, full.c_str());
      if (!c) continue;  // an address we cannot use (a host name, TCP, ...)
      if (c->transport != NICE_CANDIDATE_TRANSPORT_UDP) {
        nice_candidate_free(c);
        continue;
      }
      c->component_id = 1;
      list = g_slist_append(list, c);
    }
    if (list) nice_agent_set_remote_candidates(agent_, stream, 1, list);
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
    std::lock_guard l(m_);
    Generation* g = findLocked(stream);
    if (g && (state_ == IceTransportState::new_ || (state_ == IceTransportState::failed && !g->connected)))
      setStateLocked(IceTransportState::checking, after);
  }
  run(after);
  return zaklad::ok();
}

void IceTransport::send(Pohled d) {
  const bool agent = onAgentThread();
  ThreadBatch& tb = threadBatch;
  bool now;
  {
    std::lock_guard l(wm_);
    waiting_.add(d);
    anyWaiting_.store(!flushing_);  // a thread sending now takes it along
    if (agent) now = waiting_.lengths.size() >= kOwnBatch;
    else if (tb.depth > 0) now = waiting_.lengths.size() >= kThreadBatch;
    else now = true;
  }
  if (!agent && tb.depth > 0 && !now &&
      std::none_of(tb.pending.begin(), tb.pending.end(), [&](const auto& t) { return t.get() == this; })) {
    if (auto self = weak_from_this().lock()) tb.pending.push_back(std::move(self));
    else now = true;
  }
  if (now) flushWaiting();
}

void IceTransport::flushWaiting() {
  std::unique_lock l(wm_);
  if (flushing_) return;
  flushing_ = true;
  while (!waiting_.empty()) {
    std::swap(waiting_, leaving_);
    anyWaiting_.store(false);
    l.unlock();
    sendBatch(leaving_);
    leaving_.clear();
    l.lock();
  }
  flushing_ = false;
}

void IceTransport::sendBatch(const DatagramBatch& b) {
  if (!b.empty()) sendDatagrams(b.bytes.data(), b.lengths.data(), b.lengths.size());
}

void IceTransport::flushOwn() {
  flushWaiting();
  // The acknowledgements go first, then the threads that take what arrived are woken.
  DeferredWakes::flush();
}

void IceTransport::sendDatagrams(const std::uint8_t* bytes, const std::uint32_t* lengths, std::size_t n) {
  std::shared_lock al(agentMutex_);
  unsigned stream;
  {
    std::lock_guard l(m_);
    if (stopped_ || active_ == 0 || !agent_) return;
    stream = active_;
  }
  {
    std::lock_guard dl(directMutex_);
    if (directStale_.exchange(false) || direct_.stream != stream) refreshDirectLocked(stream);
    if (direct_.fd >= 0) {
      sendDirectLocked(bytes, lengths, n);
      return;
    }
  }
  for (std::size_t i = 0; i < n; bytes += lengths[i], ++i)
    nice_agent_send(agent_, stream, 1, lengths[i], reinterpret_cast<const gchar*>(bytes));
}

void IceTransport::closeDirectLocked() {
  if (direct_.fd >= 0) close(direct_.fd);
  direct_ = DirectPath{};
}

void IceTransport::refreshDirectLocked(unsigned stream) {
  closeDirectLocked();
  direct_.stream = stream;
  direct_.fd = selectedSocket(stream, direct_.to, direct_.toLen);
}

int IceTransport::selectedSocket(unsigned stream, std::array<std::uint8_t, 28>& to, unsigned& toLen) {
  {
    std::lock_guard l(m_);
    Generation* g = findLocked(stream);
    if (!g || !g->connected || !g->remoteAddrSet) return -1;
    to = g->remoteAddr;
  }
  const unsigned st = nice_agent_get_component_state(agent_, stream, 1);
  if (st != NICE_COMPONENT_STATE_CONNECTED && st != NICE_COMPONENT_STATE_READY) return -1;
  // None for a relayed local candidate (its datagrams travel wrapped for the relay).
  GSocket* socket = nice_agent_get_selected_socket(agent_, stream, 1);
  if (!socket) return -1;
  const int fd = fcntl(g_socket_get_fd(socket), F_DUPFD_CLOEXEC, 0);
  g_object_unref(socket);
  if (fd < 0) return -1;
  sockaddr_storage own{};
  socklen_t ownLen = sizeof own;
  sa_family_t family = 0;
  std::memcpy(&family, to.data() + offsetof(sockaddr, sa_family), sizeof family);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLen) != 0 || own.ss_family != family ||
      (family != AF_INET && family != AF_INET6)) {
    close(fd);
    return -1;
  }
  // Raised, never lowered; past the system's cap (net.core.rmem_max) only for root, the service.
  int now = 0;
  socklen_t nowLen = sizeof now;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &now, &nowLen) == 0 && now < kSocketReceiveBuffer &&
      setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kSocketReceiveBuffer, sizeof kSocketReceiveBuffer) != 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketReceiveBuffer, sizeof kSocketReceiveBuffer);
  }
  toLen = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  return fd;
}

void IceTransport::sendDirectLocked(const std::uint8_t* bytes, const std::uint32_t* lengths, std::size_t n) {
  mmsghdr msgs[kMessagesPerCall];
  iovec iovs[kMessagesPerCall];
  std::size_t firstOf[kMessagesPerCall];  // the datagram each message starts with
  alignas(cmsghdr) char controls[kMessagesPerCall][CMSG_SPACE(sizeof(std::uint16_t))];
  std::size_t i = 0;
  std::size_t offset = 0;
  while (i < n) {
    int m = 0;
    std::size_t ii = i, off = offset;
    while (ii < n && m < kMessagesPerCall) {
      // Equal sizes go as one segmented send; the kernel cuts it into the same datagrams.
      const std::size_t seg = lengths[ii];
      std::size_t k = 1, total = seg;
      if (direct_.gso)
        while (ii + k < n && k < kGsoSegments && lengths[ii + k] <= seg && total + lengths[ii + k] <= kGsoBytes) {
          total += lengths[ii + k];
          if (lengths[ii + k++] < seg) break;  // a shorter one ends the segments
        }
      mmsghdr& mh = msgs[m];
      mh = {};
      iovs[m] = {const_cast<std::uint8_t*>(bytes + off), total};
      mh.msg_hdr.msg_name = direct_.to.data();
      mh.msg_hdr.msg_namelen = direct_.toLen;
      mh.msg_hdr.msg_iov = &iovs[m];
      mh.msg_hdr.msg_iovlen = 1;
      if (k > 1) {
        mh.msg_hdr.msg_control = controls[m];
        mh.msg_hdr.msg_controllen = sizeof controls[m];
        cmsghdr* c = CMSG_FIRSTHDR(&mh.msg_hdr);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto size = static_cast<std::uint16_t>(seg);
        std::memcpy(CMSG_DATA(c), &size, sizeof size);
      }
      firstOf[m] = ii;
      ++m;
      ii += k;
      off += total;
    }
    int sent = 0;
    while (sent < m) {
      const int r = sendmmsg(direct_.fd, msgs + sent, static_cast<unsigned>(m - sent), MSG_DONTWAIT);
      if (r > 0) {
        sent += r;
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && direct_.gso && msgs[sent].msg_hdr.msg_control &&
          (errno == EIO || errno == EINVAL || errno == EMSGSIZE || errno == ENOPROTOOPT || errno == EOPNOTSUPP)) {
        // This route takes no segmentation offload: the rest goes datagram by datagram.
        direct_.gso = false;
        std::size_t from = firstOf[sent];
        const std::uint8_t* p = bytes;
        for (std::size_t j = 0; j < from; ++j) p += lengths[j];
        sendDirectLocked(p, lengths + from, n - from);
        return;
      }
      const int e = errno;
      if (r < 0 && e != EAGAIN && e != EWOULDBLOCK && e != ENOBUFS && e != EPERM && e != ENETUNREACH &&
          e != EHOSTUNREACH && e != ENETDOWN && e != ECONNREFUSED && e != EMSGSIZE) {
        // The path itself is wrong for this socket: libnice sends the rest, and everything until
        // the pair or its state changes.
        const unsigned stream = direct_.stream;
        std::size_t from = firstOf[sent];
        const std::uint8_t* p = bytes;
        for (std::size_t j = 0; j < from; ++j) p += lengths[j];
        closeDirectLocked();
        direct_.stream = stream;
        for (std::size_t j = from; j < n; p += lengths[j], ++j)
          nice_agent_send(agent_, stream, 1, lengths[j], reinterpret_cast<const gchar*>(p));
        return;
      }
      // A full buffer, a firewall's refusal, no route: the rest is dropped, as libnice's send
      // drops it.
      break;
    }
    i = ii;
    offset = off;
  }
}

void IceTransport::setReceiver(Receiver r) {
  std::lock_guard l(rm_);
  receiver_ = r ? std::make_shared<Receiver>(std::move(r)) : nullptr;
}

std::optional<CandidatePair> IceTransport::selectedPair() const {
  std::lock_guard l(m_);
  for (const auto& g : gens_)
    if (g.stream == active_) return g.pair;
  return std::nullopt;
}

IceTransportState IceTransport::state() const {
  std::lock_guard l(m_);
  return state_;
}

IceTransport::Generation* IceTransport::findLocked(unsigned stream) {
  for (auto& g : gens_)
    if (g.stream == stream) return &g;
  return nullptr;
}

void IceTransport::setStateLocked(IceTransportState s, Actions& after) {
  if (state_ == s || state_ == IceTransportState::closed) return;
  state_ = s;
  if (events_.onState) after.push_back([f = events_.onState, s] { f(s); });
}

void IceTransport::gatheringDoneLocked(Generation& g, Actions& after) {
  if (g.gatheringDone) return;
  g.gatheringDone = true;
  if (&g == &gens_.back() && events_.onGatheringDone) after.push_back(events_.onGatheringDone);
}

void IceTransport::onRecv(NiceAgent*, unsigned, unsigned, unsigned len, char* buf, void* data) {
  auto* t = static_cast<IceTransport*>(data);
  t->lastRx_.store(nowNs());
  std::shared_ptr<Receiver> r;
  {
    std::lock_guard l(t->rm_);
    r = t->receiver_;
  }
  if (r) (*r)(Pohled(reinterpret_cast<const std::uint8_t*>(buf), len));
}

void IceTransport::onNewCandidate(NiceAgent* agent, NiceCandidate* c, void* data) {
  auto* t = static_cast<IceTransport*>(data);
  Actions after;
  {
    std::lock_guard l(t->m_);
    Generation* g = t->findLocked(c->stream_id);
    if (!g || t->stopped_) return;
    if (t->options_.relayOnly && c->type != NICE_CANDIDATE_TYPE_RELAYED) return;
    if (c->transport != NICE_CANDIDATE_TRANSPORT_UDP) return;
    std::string line = candidateLine(agent, c);
    if (line.empty() || g->gatheringDone) return;
    g->candidates.push_back(line);
    if (g == &t->gens_.back() && t->events_.onCandidate)
      after.push_back([f = t->events_.onCandidate, line] { f(line); });
  }
  t->run(after);
}

void IceTransport::onGatheringDoneSignal(NiceAgent*, unsigned stream, void* data) {
  auto* t = static_cast<IceTransport*>(data);
  Actions after;
  {
    std::lock_guard l(t->m_);
    if (Generation* g = t->findLocked(stream)) t->gatheringDoneLocked(*g, after);
  }
  t->run(after);
}

void IceTransport::onComponentState(NiceAgent*, unsigned stream, unsigned, unsigned state, void* data) {
  auto* t = static_cast<IceTransport*>(data);
  t->directStale_.store(true);
  t->readStale_.store(true);
  Actions after;
  {
    std::lock_guard l(t->m_);
    Generation* g = t->findLocked(stream);
    if (!g || t->stopped_) return;
    if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) {
      if (!g->connected) {
        g->connected = true;
        g->failed = false;
        // The newest working generation carries the traffic; older ones are let go.
        if (g->stream >= t->active_) {
          for (auto& o : t->gens_)
            if (o.stream < g->stream) t->retired_.push_back(o.stream);
          t->active_ = g->stream;
          t->lastRx_.store(nowNs());
          t->setStateLocked(IceTransportState::connected, after);
        }
      }
    } else if (state == NICE_COMPONENT_STATE_FAILED) {
      g->failed = true;
      if (g == &t->gens_.back() && !g->connected && t->state_ == IceTransportState::checking)
        t->setStateLocked(IceTransportState::failed, after);
    }
  }
  t->run(after);
}

void IceTransport::onSelectedPair(NiceAgent*, unsigned stream, unsigned, NiceCandidate* l, NiceCandidate* r,
                                  void* data) {
  auto* t = static_cast<IceTransport*>(data);
  {
    std::lock_guard lk(t->m_);
    if (Generation* g = t->findLocked(stream)) {
      g->pair = CandidatePair{info(l), info(r)};
      sockaddr_storage a{};
      nice_address_copy_to_sockaddr(&r->addr, reinterpret_cast<sockaddr*>(&a));
      std::memcpy(g->remoteAddr.data(), &a, g->remoteAddr.size());
      g->remoteAddrSet = a.ss_family == AF_INET || a.ss_family == AF_INET6;
    }
  }
  t->directStale_.store(true);
  t->readStale_.store(true);
}

int IceTransport::flushPrepare(GSource* source, int* timeout) {
  *timeout = -1;
  return flushCheck(source);
}

int IceTransport::flushCheck(GSource* source) {
  return reinterpret_cast<FlushSource*>(source)->transport->anyWaiting_.load() || DeferredWakes::pending();
}

int IceTransport::flushDispatch(GSource* source, int (*)(void*), void*) {
  reinterpret_cast<FlushSource*>(source)->transport->flushOwn();
  return G_SOURCE_CONTINUE;
}

int IceTransport::readPrepare(GSource* source, int* timeout) {
  *timeout = -1;
  auto* t = reinterpret_cast<FlushSource*>(source)->transport;
  if (t->readStale_.exchange(false)) t->refreshReadPath();
  return FALSE;
}

int IceTransport::readDispatch(GSource* source, int (*)(void*), void*) {
  auto* t = reinterpret_cast<FlushSource*>(source)->transport;
  if (t->read_.fd >= 0) t->readDatagrams();
  return G_SOURCE_CONTINUE;
}

void IceTransport::closeReadPath() {
  if (read_.fd < 0) return;
  g_source_remove_unix_fd(readSource_, read_.tag);
  close(read_.fd);
  read_ = ReadPath{};
}

void IceTransport::refreshReadPath() {
  closeReadPath();
  std::shared_lock al(agentMutex_);
  unsigned stream;
  {
    std::lock_guard l(m_);
    if (stopped_ || !agent_ || active_ == 0) return;
    stream = active_;
  }
  unsigned len = 0;
  const int fd = selectedSocket(stream, read_.from, len);
  if (fd < 0) return;
  // With a peek offset each peeked datagram moves it on, so one call looks at several in turn.
  const int zero = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &zero, sizeof zero) != 0) {
    close(fd);
    return;
  }
  read_.fd = fd;
  read_.tag = g_source_add_unix_fd(readSource_, fd, G_IO_IN);
}

// Each round looks at what waits (the first byte, the sender and the length of each datagram,
// without taking it), then takes the leading datagrams that are ours in one call. The first that
// is not stays at the head for libnice, whose source reads the socket later in the same turn
// (both wait on the same socket, so both are ready in it).
void IceTransport::readDatagrams() {
  std::shared_ptr<Receiver> r;
  {
    std::lock_guard l(rm_);
    r = receiver_;
  }
  for (int round = 0; round < kReadRounds; ++round) {
    mmsghdr peek[kReadBatch];
    iovec peekIov[kReadBatch];
    std::uint8_t first[kReadBatch];
    sockaddr_storage from[kReadBatch];
    for (int i = 0; i < kReadBatch; ++i) {
      peekIov[i] = {&first[i], 1};
      peek[i] = {};
      peek[i].msg_hdr.msg_name = &from[i];
      peek[i].msg_hdr.msg_namelen = sizeof from[i];
      peek[i].msg_hdr.msg_iov = &peekIov[i];
      peek[i].msg_hdr.msg_iovlen = 1;
    }
    // MSG_TRUNC: the length is the datagram's, and the peek offset moves past all of it.
    const int n = recvmmsg(read_.fd, peek, kReadBatch, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT, nullptr);
    if (n <= 0) {
      if (!anyWaiting_.load() && !DeferredWakes::pending()) break;
      // The batch is through: its acknowledgements leave and the threads that take it are woken,
      // once; what arrived meanwhile is looked at again rather than left to libnice's reads.
      flushOwn();
      continue;
    }
    int k = 0;
    std::size_t total = 0;
    while (k < n && forUs(peek[k], first[k], read_.from)) total += peek[k++].msg_len;
    int got = 0;
    if (k > 0) {
      readBuf_.resize(total);
      mmsghdr take[kReadBatch];
      iovec takeIov[kReadBatch];
      std::size_t off = 0;
      for (int i = 0; i < k; ++i) {
        takeIov[i] = {readBuf_.data() + off, peek[i].msg_len};
        off += peek[i].msg_len;
        take[i] = {};
        take[i].msg_hdr.msg_iov = &takeIov[i];
        take[i].msg_hdr.msg_iovlen = 1;
      }
      got = recvmmsg(read_.fd, take, static_cast<unsigned>(k), MSG_DONTWAIT, nullptr);
      if (got > 0) {
        lastRx_.store(nowNs());
        readCalls_.fetch_add(1, std::memory_order_relaxed);
        readDatagrams_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
        off = 0;
        for (int i = 0; i < got; ++i) {
          if (r) (*r)(Pohled(readBuf_.data() + off, take[i].msg_len));
          off += peek[i].msg_len;
        }
      }
    }
    if (got != n) {
      // Something stays for libnice: its reads start at the head again.
      const int zero = 0;
      setsockopt(read_.fd, SOL_SOCKET, SO_PEEK_OFF, &zero, sizeof zero);
      break;
    }
  }
  if (anyWaiting_.load() || DeferredWakes::pending()) flushOwn();
}

int IceTransport::onTick(void* data) {
  auto* t = static_cast<IceTransport*>(data);
  Actions after;
  std::vector<unsigned> retired;
  {
    std::lock_guard l(t->m_);
    if (t->stopped_) return G_SOURCE_REMOVE;
    auto now = std::chrono::steady_clock::now();
    if (!t->gens_.empty()) {
      Generation& g = t->gens_.back();
      if (g.gathering && !g.gatheringDone && now - g.gatherStart >= t->options_.gatheringTimeout)
        t->gatheringDoneLocked(g, after);
    }
    // Traffic decides between connected, disconnected and failed; heartbeats of the layers
    // above keep it flowing on an idle connection.
    if (t->state_ == IceTransportState::connected || t->state_ == IceTransportState::disconnected) {
      auto quiet = std::chrono::nanoseconds(nowNs() - t->lastRx_.load());
      if (quiet >= t->options_.failedTimeout) t->setStateLocked(IceTransportState::failed, after);
      else if (quiet >= t->options_.disconnectedTimeout) t->setStateLocked(IceTransportState::disconnected, after);
      else t->setStateLocked(IceTransportState::connected, after);
    }
    retired.swap(t->retired_);
    for (unsigned s : retired) std::erase_if(t->gens_, [&](const Generation& g) { return g.stream == s; });
  }
  if (!retired.empty()) {
    std::shared_lock al(t->agentMutex_);
    for (unsigned s : retired)
      if (t->agent_) nice_agent_remove_stream(t->agent_, s);
  }
  t->run(after);
  return G_SOURCE_CONTINUE;
}

}  // namespace webrtc
