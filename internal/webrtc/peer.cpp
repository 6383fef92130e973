/*
 * Runs a peer connection that carries data channels by stacking ICE, DTLS and SCTP and driving
 * them from SDP offers and answers. The two description setters fix the roles and feed ICE; once
 * both descriptions and a DTLS role are known, startTransports() creates DTLS, and update() starts
 * each layer when the one below it is up. ICE, DTLS and SCTP state changes are queued on one
 * executor, where update() folds them into the two reported states. Shared state sits under one
 * mutex and the handlers under a second, so that user code is called with neither held.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <agent.h>
#include <interfaces.h>
#include <glib.h>
#include <openssl/rand.h>

#include <mutex>

#include <fmt/format.h>

#include "webrtc/dtls.hpp"
#include "webrtc/executor.hpp"
#include "webrtc/sctp.hpp"
#include "webrtc/sdp.hpp"
#include "webrtc/webrtc.hpp"

namespace webrtc {

using zaklad::Chyba;
using zaklad::selhani;
using zaklad::Vysledek;

namespace {

// The port inside the SCTP association that runs over DTLS, not a UDP port. It goes both into the
// written description and into the local SCTP options, and the two have to agree.
constexpr std::uint16_t kSctpPort = 5000;

// The top bit is cleared so that the number also fits a signed 64-bit integer: 0xffffffffffffffff
// becomes 0x7fffffffffffffff.
std::uint64_t random63() {
  std::uint64_t v = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v);
  return v & 0x7fffffffffffffffULL;
}

bool isIpv6(const std::string& ip) { return ip.find(':') != std::string::npos; }

// Every interface address but loopback, as libnice lists them.
std::vector<std::string> interfaceAddresses() {
  // The strings belong to the list, so each is copied into out before g_list_free_full releases
  // both the nodes and their text.
  std::vector<std::string> out;
  GList* ips = nice_interfaces_get_local_ips(FALSE);
  for (GList* i = ips; i; i = i->next) out.emplace_back(static_cast<const char*>(i->data));
  g_list_free_full(ips, g_free);
  return out;
}

// Turns a host into a numeric address. A literal of either family comes back unchanged without a
// lookup; a name is resolved, which may block, and the first result is taken. v4only restricts the
// lookup to IPv4 results.
Vysledek<std::string> numeric(const std::string& host, bool v4only) {
  in6_addr a6;
  in_addr a4;
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1) return host;
  addrinfo hints{};
  hints.ai_family = v4only ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (int e = getaddrinfo(host.c_str(), nullptr, &hints, &res); e != 0 || !res)
    return selhani(fmt::format("adresu {} nelze přeložit: {}", host, gai_strerror(e)));
  // INET6_ADDRSTRLEN is the longer of the two text lengths and includes the terminator, so one
  // buffer serves both families.
  char buf[INET6_ADDRSTRLEN] = {};
  if (res->ai_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, buf, sizeof buf);
  else inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr, buf, sizeof buf);
  freeaddrinfo(res);
  return std::string(buf);
}

}  // namespace

std::string_view name(SdpType t) { return t == SdpType::offer ? "offer" : "answer"; }

// The switch lists each enumerator without a default label, so a compiler that checks switches can
// point out a newly added one. The return after it covers a value outside the enumeration.
std::string_view name(PeerConnectionState s) {
  switch (s) {
    case PeerConnectionState::new_: return "new";
    case PeerConnectionState::connecting: return "connecting";
    case PeerConnectionState::connected: return "connected";
    case PeerConnectionState::disconnected: return "disconnected";
    case PeerConnectionState::failed: return "failed";
    case PeerConnectionState::closed: return "closed";
  }
  return "closed";
}

std::string_view name(IceConnectionState s) {
  switch (s) {
    case IceConnectionState::new_: return "new";
    case IceConnectionState::checking: return "checking";
    case IceConnectionState::connected: return "connected";
    case IceConnectionState::completed: return "completed";
    case IceConnectionState::disconnected: return "disconnected";
    case IceConnectionState::failed: return "failed";
    case IceConnectionState::closed: return "closed";
  }
  return "closed";
}

// Whether the description set last has its candidates yet.
enum class IceGatheringState { new_, gathering, complete };

// m guards the negotiation and state fields, hm only the four handlers. Neither mutex is
// recursive, so a method that holds m must release it before it calls anything that locks m again,
// user handlers included.
struct PeerConnection::Impl {
  Settings settings;
  std::shared_ptr<const Certificate> cert;
  // Shared, because the layers' callbacks keep their own reference: they can still post after the
  // connection object has gone, and the posted task then finds its weak pointer empty.
  std::shared_ptr<Executor> events = std::make_shared<Executor>();
  std::shared_ptr<IceTransport> ice;
  std::shared_ptr<DtlsTransport> dtls;
  std::shared_ptr<SctpTransport> sctp;

  mutable std::mutex m;
  // Goes from false to true once, in close(). The tasks on the event thread check it and return
  // early.
  bool closed = false;
  // Stays the same in all descriptions of this connection, while version rises with each one
  // created; the first carries version 2.
  std::uint64_t sessionId = random63();
  std::uint64_t version = 1;
  std::optional<SdpType> localType;  // of the description set last
  std::optional<SessionDescription> remote;
  std::optional<SdpMedia> remoteMedia;
  // Replaced by the peer's mid when its description is set, so that an answer names the same
  // section as the offer.
  std::string mid = "0";
  std::string localSetup = "actpass";
  // The ICE role comes from whichever description is set first, local or remote; later ones leave
  // it alone, even when the other side makes the next offer.
  bool controllingSet = false;
  // Empty until an answer is set on either side, then fixed: later offers and answers repeat it,
  // as the DTLS connection outlives an ICE restart.
  std::optional<DtlsRole> dtlsRole;
  std::string dtlsFingerprint;  // the peer's, fixed by the first remote description
  // This flag and the next make each start happen once, although update() runs again after every
  // state change.
  bool dtlsStarted = false;
  bool sctpStarted = false;
  // The layers' states as the event thread has seen them. The two reported values below hold what
  // the handlers were last told, and the difference between them is what makes an event.
  IceTransportState iceState = IceTransportState::new_;
  DtlsState dtlsState = DtlsState::new_;
  IceGatheringState gathering = IceGatheringState::new_;
  IceConnectionState iceReported = IceConnectionState::new_;
  PeerConnectionState pcReported = PeerConnectionState::new_;
  // One promise for each caller that asked before gathering ended; gatheringDone() or close()
  // fulfils them.
  std::vector<std::promise<void>> waiting;
  std::shared_future<void> doneFuture;  // ready while gathering is complete

  std::mutex hm;  // handlers
  std::function<void(const std::optional<std::string>&)> onCandidate;
  std::function<void(IceConnectionState)> onIce;
  std::function<void(PeerConnectionState)> onState;
  std::function<void(std::shared_ptr<DataChannel>)> onChannel;

  // The section this side writes; under m.
  SdpMedia media(const std::string& setup) const {
    // Candidates are left out here; localDescription() adds those known at the time of its call.
    SdpMedia sm;
    sm.ufrag = ice->localUfrag();
    sm.pwd = ice->localPwd();
    sm.fingerprint = cert->fingerprint();
    sm.setup = setup;
    sm.mid = mid;
    sm.sctpPort = kSctpPort;
    sm.maxMessageSize = kMaxMessageSize;
    return sm;
  }

  template <class F>
  F handler(F Impl::*field) {
    // Returns a copy, so the caller runs the handler after hm is released and the handler may
    // itself install another one.
    std::lock_guard l(hm);
    return this->*field;
  }
};

PeerConnection::PeerConnection(std::unique_ptr<Impl> impl) : p_(std::move(impl)) {}

// close() returns at once when it has already run, so an explicit close before destruction does no
// harm.
PeerConnection::~PeerConnection() { close(); }

// Generates the certificate, picks the addresses, then builds ICE and SCTP with their callbacks.
// DTLS has to wait for the negotiated role and the peer's fingerprint, so startTransports() makes
// it later.
Vysledek<std::shared_ptr<PeerConnection>> PeerConnection::create(Configuration config, Settings settings) {
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  auto cert = Certificate::generate();
  if (!cert) return std::unexpected(cert.error());
  impl->cert = *cert;

  std::vector<std::string> addrs =
      impl->settings.localAddresses.empty() ? interfaceAddresses() : impl->settings.localAddresses;
  // The filter applies to configured addresses as well as to those found on the interfaces. With
  // udp4Only, an IPv6 address is dropped before addressFilter is asked.
  std::erase_if(addrs, [&](const std::string& a) {
    if (impl->settings.udp4Only && isIpv6(a)) return true;
    return impl->settings.addressFilter && !impl->settings.addressFilter(a);
  });
  IceOptions io;
  io.localAddresses = addrs;
  io.relayOnly = config.iceTransportPolicy == IceTransportPolicy::relay;
  io.tlsCaFile = impl->settings.turnsCaFile;
  io.gatheringTimeout = impl->settings.stunGatheringTimeout;
  io.disconnectedTimeout = impl->settings.iceDisconnectedTimeout;
  io.failedTimeout = impl->settings.iceFailedTimeout;

  // impl is empty after this move, so the ICE options above have to be filled from its settings
  // first. Likewise config is moved only after its policy was read.
  std::shared_ptr<PeerConnection> pc(new PeerConnection(std::move(impl)));
  pc->config_ = std::move(config);
  // Weak, because the connection owns the layers that keep these callbacks: a shared pointer would
  // form a cycle and the connection would never be destroyed.
  std::weak_ptr<PeerConnection> w = pc;
  auto ex = pc->p_->events;
  // Layer events only queue work on the event thread; the connection reacts there.
  IceTransport::Events ie;
  ie.onState = [ex, w](IceTransportState s) {
    ex->post([w, s] {
      if (auto pc = w.lock()) pc->iceChanged(s);
    });
  };
  ie.onCandidate = [ex, w](std::string line) {
    ex->post([w, line] {
      if (auto pc = w.lock())
        if (auto f = pc->p_->handler(&Impl::onCandidate)) f(line);
    });
  };
  ie.onGatheringDone = [ex, w] {
    ex->post([w] {
      if (auto pc = w.lock()) pc->gatheringDone();
    });
  };
  auto ice = IceTransport::create(io, ie);
  if (!ice) return std::unexpected(ice.error());
  pc->p_->ice = *ice;
  SctpTransport::Events se;
  // The state in the event is not used: update() asks SCTP for its current state itself.
  se.onState = [ex, w](SctpState) {
    ex->post([w] {
      if (auto pc = w.lock()) pc->update();
    });
  };
  // Unlike the state events, this one is not queued: the handler runs directly on the thread that
  // reports the channel.
  se.onRemoteChannel = [w](std::shared_ptr<DataChannel> ch) {
    if (auto pc = w.lock())
      if (auto f = pc->p_->handler(&Impl::onChannel)) f(ch);
  };
  pc->p_->sctp = SctpTransport::create(se);
  return pc;
}

// ---- descriptions ----

Vysledek<SessionDescription> PeerConnection::createOffer(OfferOptions options) {
  std::unique_lock l(p_->m);
  if (p_->closed) return selhani("spojení je zavřené");
  // A restart needs an earlier exchange. Before the peer's first description there is no remote
  // ufrag, and the option has no effect.
  bool restart = options.iceRestart && !p_->ice->remoteUfrag().empty();
  if (restart) {
    // newGeneration() runs without m. Afterwards gathering starts from the beginning, and the old
    // future is discarded so that gatheringCompletePromise() does not report the previous
    // generation as this one's end.
    l.unlock();
    if (auto r = p_->ice->newGeneration(); !r) return std::unexpected(r.error());
    l.lock();
    p_->gathering = IceGatheringState::new_;
    p_->doneFuture = {};
  }
  // "actpass" leaves the choice of DTLS role to the answerer. Once a role is fixed, the offer
  // states it instead, since the running DTLS connection keeps it.
  SdpMedia m = p_->media("actpass");
  if (p_->dtlsRole) m.setup = *p_->dtlsRole == DtlsRole::client ? "active" : "passive";
  return SessionDescription{SdpType::offer, writeSdp(m, p_->sessionId, ++p_->version)};
}

Vysledek<SessionDescription> PeerConnection::createAnswer() {
  std::lock_guard l(p_->m);
  if (p_->closed) return selhani("spojení je zavřené");
  if (!p_->remote || p_->remote->type != SdpType::offer) return selhani("odpověď potřebuje nabídku protistrany");
  // The answerer chooses the role: an offer with "actpass" gets "active" and makes this side the
  // DTLS client, an offer with "active" gets "passive". A role fixed earlier wins over both.
  std::string setup = "active";
  if (p_->dtlsRole) setup = *p_->dtlsRole == DtlsRole::client ? "active" : "passive";
  else if (p_->remoteMedia->setup == "active") setup = "passive";
  SdpMedia m = p_->media(setup);
  return SessionDescription{SdpType::answer, writeSdp(m, p_->sessionId, ++p_->version)};
}

// Takes only the type and the setup from the text and compares its ufrag; localDescription()
// writes the rest anew. Other edits made to the text between creating and setting it therefore
// have no effect.
Vysledek<void> PeerConnection::setLocalDescription(const SessionDescription& d) {
  auto parsed = readSdp(d.sdp);
  if (!parsed) return zaklad::selhani(zaklad::obal("místní popis nelze přečíst", parsed.error()));
  std::vector<IceServerAddress> servers;
  bool setControlling = false, controlling = false;
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return selhani("spojení je zavřené");
    // The ufrag changes with each ICE generation, so an offer created before a restart is refused
    // once the restart has made new credentials.
    if (parsed->ufrag != p_->ice->localUfrag()) return selhani("místní popis nepatří k poslední nabídce ani odpovědi");
    if (d.type == SdpType::answer && (!p_->remote || p_->remote->type != SdpType::offer))
      return selhani("odpověď bez nabídky protistrany");
    p_->localType = d.type;
    p_->localSetup = parsed->setup;
    if (!p_->controllingSet) {
      p_->controllingSet = true;
      setControlling = true;
      controlling = d.type == SdpType::offer;
    }
    if (d.type == SdpType::answer && !p_->dtlsRole)
      p_->dtlsRole = parsed->setup == "passive" ? DtlsRole::server : DtlsRole::client;
    // A repeated negotiation without a restart keeps its finished candidates, so complete is not
    // turned back to gathering.
    if (p_->gathering != IceGatheringState::complete) p_->gathering = IceGatheringState::gathering;
    for (const auto& s : config_.iceServers) {
      for (const auto& url : s.urls) {
        auto u = parseIceUri(url);
        // An entry that cannot be parsed, uses stuns or does not resolve is passed over, and the
        // remaining servers are still used.
        if (!u || u->scheme == IceUri::Scheme::stuns) continue;
        auto ip = numeric(u->host, p_->settings.udp4Only);
        if (!ip) continue;
        IceServerAddress a;
        a.host = u->host;
        a.ip = *ip;
        a.port = u->port;
        a.username = s.username;
        a.password = s.credential;
        // The scheme decides first: turns means TLS whatever the transport says, and only plain
        // turn looks at it, with anything but "tcp" taken as UDP.
        if (u->scheme == IceUri::Scheme::stun) a.kind = IceServerAddress::Kind::stun;
        else if (u->scheme == IceUri::Scheme::turns) a.kind = IceServerAddress::Kind::turnTls;
        else a.kind = u->transport == "tcp" ? IceServerAddress::Kind::turnTcp : IceServerAddress::Kind::turnUdp;
        servers.push_back(a);
      }
    }
  }
  // ICE learns its role before gathering begins, and both calls are made after m is released.
  if (setControlling) p_->ice->setControlling(controlling);
  if (auto r = p_->ice->gather(servers); !r) return r;
  return startTransports();
}

// The checks come before any change, so a description refused by them leaves the connection as it
// was. After that the order matters: a new local generation first, then the stored state, then the
// peer's credentials and candidates for ICE.
Vysledek<void> PeerConnection::setRemoteDescription(const SessionDescription& d) {
  auto parsed = readSdp(d.sdp);
  if (!parsed) return zaklad::selhani(zaklad::obal("popis protistrany nelze přečíst", parsed.error()));
  bool newGeneration = false;
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return selhani("spojení je zavřené");
    // The certificate identifies the peer for the whole connection. An ICE restart may bring new
    // credentials, but it has to carry the same fingerprint; both sides are normalised before the
    // comparison.
    std::string fp = normaliseFingerprint(parsed->fingerprint);
    if (!p_->dtlsFingerprint.empty() && fp != p_->dtlsFingerprint)
      return selhani("otisk certifikátu protistrany se změnil — není to táž protistrana");
    if (d.type == SdpType::answer && p_->localType != SdpType::offer) return selhani("odpověď bez vlastní nabídky");
    // A different ufrag in an offer means a restart. The first offer finds no known ufrag, and a
    // repeated offer with the same one continues the current generation.
    std::string known = p_->ice->remoteUfrag();
    newGeneration = d.type == SdpType::offer && !known.empty() && known != parsed->ufrag;
  }
  if (newGeneration) {
    // The peer restarts ICE: gather anew for our answer.
    if (auto r = p_->ice->newGeneration(); !r) return r;
  }
  {
    std::lock_guard l(p_->m);
    if (newGeneration) {
      p_->gathering = IceGatheringState::new_;
      p_->doneFuture = {};
    }
    p_->remote = d;
    p_->remoteMedia = *parsed;
    p_->mid = parsed->mid;
    p_->dtlsFingerprint = normaliseFingerprint(parsed->fingerprint);
    if (d.type == SdpType::answer && !p_->dtlsRole)
      p_->dtlsRole = parsed->setup == "active" ? DtlsRole::server : DtlsRole::client;
    // The side that receives an answer made the offer and so controls ICE; the side that receives
    // an offer is controlled. Usually the offerer's role was already set by setLocalDescription().
    if (!p_->controllingSet) {
      p_->controllingSet = true;
      p_->ice->setControlling(d.type == SdpType::answer);
    }
  }
  if (auto r = p_->ice->setRemote(parsed->ufrag, parsed->pwd, parsed->candidates); !r) return r;
  return startTransports();
}

// Written afresh at each call, so the candidates can grow from one call to the next until
// gathering completes. The version is not raised, as it is still the same description.
std::optional<SessionDescription> PeerConnection::localDescription() const {
  std::lock_guard l(p_->m);
  if (!p_->localType) return std::nullopt;
  SdpMedia m = p_->media(p_->localSetup);
  m.candidates = p_->ice->localCandidates();
  m.endOfCandidates = p_->gathering == IceGatheringState::complete;
  return SessionDescription{*p_->localType, writeSdp(m, p_->sessionId, p_->version)};
}

std::optional<SessionDescription> PeerConnection::remoteDescription() const {
  std::lock_guard l(p_->m);
  return p_->remote;
}

std::shared_future<void> PeerConnection::gatheringCompletePromise() {
  std::lock_guard l(p_->m);
  // With gathering complete the caller gets a future that is already ready; otherwise a promise of
  // its own joins the waiting list.
  if (p_->gathering == IceGatheringState::complete && p_->doneFuture.valid()) return p_->doneFuture;
  p_->waiting.emplace_back();
  return p_->waiting.back().get_future().share();
}

void PeerConnection::gatheringDone() {
  std::vector<std::promise<void>> ready;
  {
    std::lock_guard l(p_->m);
    // A repeated signal for the same generation ends here, so the promises are set and the closing
    // nullopt is delivered once.
    if (p_->closed || p_->gathering == IceGatheringState::complete) return;
    p_->gathering = IceGatheringState::complete;
    std::promise<void> done;
    done.set_value();
    p_->doneFuture = done.get_future().share();
    ready.swap(p_->waiting);
  }
  // Waiters and the handler are served after m is released, since they may call straight back into
  // the connection. The nullopt tells the handler that no more candidates follow.
  for (auto& r : ready) r.set_value();
  if (auto f = p_->handler(&Impl::onCandidate)) f(std::nullopt);
}

// ---- transports ----

Vysledek<void> PeerConnection::startTransports() {
  // Called after each description is set, it does nothing until the last missing part arrives: for
  // the offerer that is the peer's answer, for the answerer its own.
  std::shared_ptr<DtlsTransport> created;
  {
    std::lock_guard l(p_->m);
    // An existing dtls also stops it here, so a renegotiation or an ICE restart goes on with the
    // same DTLS connection.
    if (p_->closed || p_->dtls || !p_->dtlsRole || !p_->localType || !p_->remote) return zaklad::ok();
    std::weak_ptr<PeerConnection> w = weak_from_this();
    auto ex = p_->events;
    auto dtls = DtlsTransport::create(p_->ice, p_->cert, *p_->dtlsRole, p_->dtlsFingerprint, [ex, w](DtlsState s) {
      ex->post([w, s] {
        if (auto pc = w.lock()) pc->dtlsChanged(s);
      });
    });
    if (!dtls) return std::unexpected(dtls.error());
    p_->dtls = *dtls;
    created = *dtls;
  }
  // The ICE path may already be up (the peer's checks arrive before its description does).
  std::weak_ptr<PeerConnection> w = weak_from_this();
  // Without this extra run DTLS might never start: if ICE connected before dtls existed, no later
  // ICE event need come to trigger it.
  p_->events->post([w] {
    if (auto pc = w.lock()) pc->update();
  });
  return zaklad::ok();
}

void PeerConnection::iceChanged(IceTransportState s) {
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return;
    p_->iceState = s;
  }
  // Called after m is released, because update() locks it again.
  update();
}

void PeerConnection::dtlsChanged(DtlsState s) {
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return;
    p_->dtlsState = s;
  }
  // The peer closed its DTLS: its association is gone too, even when its ABORT was lost.
  if (s == DtlsState::closed) p_->sctp->lowerClosed();
  update();
}

// Runs on the event thread: starts what can start now and reports the states that changed.
void PeerConnection::update() {
  const bool sctpFailed = p_->sctp->state() == SctpState::failed;
  // What has to be done is collected in these variables under m and carried out after its release.
  // A handler that asks for connectionState(), for example, would otherwise deadlock.
  std::shared_ptr<DtlsTransport> startDtls;
  std::shared_ptr<DtlsTransport> startSctp;
  SctpOptions so;
  std::optional<IceConnectionState> iceEvent;
  std::optional<PeerConnectionState> pcEvent;
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return;
    // iceState follows the transport's events in order, so every state on the way is reported.
    if (p_->dtls && !p_->dtlsStarted && p_->iceState == IceTransportState::connected) {
      // Set before the start itself, so ICE going from disconnected back to connected does not
      // begin a second handshake.
      p_->dtlsStarted = true;
      startDtls = p_->dtls;
    }
    if (p_->dtls && !p_->sctpStarted && p_->dtlsState == DtlsState::connected) {
      p_->sctpStarted = true;
      startSctp = p_->dtls;
      // SCTP is told which side is the DTLS client; in WebRTC that decides whether a side's own
      // channels get even or odd stream numbers.
      so.dtlsClient = *p_->dtlsRole == DtlsRole::client;
      so.localPort = kSctpPort;
      so.remotePort = p_->remoteMedia->sctpPort;
      // A peer that gives no size, read here as zero, is taken to accept messages of up to 65536
      // bytes.
      so.remoteMaxMessageSize = p_->remoteMedia->maxMessageSize ? p_->remoteMedia->maxMessageSize : 65536;
      so.heartbeat = p_->settings.keepAliveInterval;
    }
    // The transport has no state that maps to completed, so this side reports connected and stays
    // there.
    IceConnectionState ice = IceConnectionState::new_;
    switch (p_->iceState) {
      case IceTransportState::new_: ice = IceConnectionState::new_; break;
      case IceTransportState::checking: ice = IceConnectionState::checking; break;
      case IceTransportState::connected: ice = IceConnectionState::connected; break;
      case IceTransportState::disconnected: ice = IceConnectionState::disconnected; break;
      case IceTransportState::failed: ice = IceConnectionState::failed; break;
      case IceTransportState::closed: ice = IceConnectionState::closed; break;
    }
    // The first match wins. ICE connected while DTLS is still in its handshake gives connecting;
    // both connected gives connected; ICE disconnected over a working DTLS gives disconnected; a
    // failure in any of the three layers outranks the rest.
    PeerConnectionState pc = PeerConnectionState::new_;
    // The association given up by this side ends the connection as a failure, whatever ICE says.
    if (ice == IceConnectionState::failed || p_->dtlsState == DtlsState::failed || sctpFailed)
      pc = PeerConnectionState::failed;
    else if (ice == IceConnectionState::disconnected) pc = PeerConnectionState::disconnected;
    else if (ice == IceConnectionState::connected && p_->dtlsState == DtlsState::connected)
      pc = PeerConnectionState::connected;
    else if (ice == IceConnectionState::checking || ice == IceConnectionState::connected)
      pc = PeerConnectionState::connecting;
    else if (p_->dtlsState == DtlsState::closed) pc = PeerConnectionState::closed;
    // The new value is stored and queued for the handler in one step, so an update that changes
    // nothing reports nothing.
    if (ice != p_->iceReported) iceEvent = p_->iceReported = ice;
    if (pc != p_->pcReported) pcEvent = p_->pcReported = pc;
  }
  if (startDtls) startDtls->start();
  if (startSctp) (void)p_->sctp->start(startSctp, so);
  // The ICE state is reported before the connection state that follows from it.
  if (iceEvent)
    if (auto f = p_->handler(&Impl::onIce)) f(*iceEvent);
  if (pcEvent)
    if (auto f = p_->handler(&Impl::onState)) f(*pcEvent);
}

// ---- the rest of the API ----

Vysledek<std::shared_ptr<DataChannel>> PeerConnection::createDataChannel(std::string label, DataChannelInit init) {
  {
    // Only closing rules a channel out: SCTP exists from create() on, so channels can be made
    // before any description is set.
    std::lock_guard l(p_->m);
    if (p_->closed) return selhani("spojení je zavřené");
  }
  return p_->sctp->createChannel(std::move(label), std::move(init));
}

Vysledek<void> PeerConnection::setConfiguration(Configuration config) {
  // All addresses are checked before anything is stored, so one bad URL leaves the old
  // configuration whole. The relay policy is passed to ICE at once, while the servers are read at
  // the next setLocalDescription().
  for (const auto& s : config.iceServers) {
    for (const auto& url : s.urls)
      if (auto u = parseIceUri(url); !u)
        return selhani(zaklad::obalf(u.error(), "adresa {} je neplatná: {}", url, u.error().text()));
  }
  std::lock_guard l(p_->m);
  if (p_->closed) return selhani("spojení je zavřené");
  p_->ice->setRelayOnly(config.iceTransportPolicy == IceTransportPolicy::relay);
  config_ = std::move(config);
  return zaklad::ok();
}

PeerConnectionState PeerConnection::connectionState() const {
  // An association this side gave up shows at once: its channels' close events may run before the
  // event thread reports the state, and their handlers must tell it from the peer's own end.
  const bool sctpFailed = p_->sctp->state() == SctpState::failed;
  std::lock_guard l(p_->m);
  // A connection closed by this side reports closed even if its association had failed before.
  if (p_->closed) return PeerConnectionState::closed;
  return sctpFailed ? PeerConnectionState::failed : p_->pcReported;
}

std::optional<CandidatePair> PeerConnection::selectedCandidatePair() const {
  std::shared_ptr<IceTransport> ice;
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return std::nullopt;
    // The shared copy keeps the transport alive while it is queried without m.
    ice = p_->ice;
  }
  return ice->selectedPair();
}

std::optional<zaklad::Trvani> PeerConnection::sctpRoundTripTime() const { return p_->sctp->roundTripTime(); }

void PeerConnection::close() {
  std::vector<std::promise<void>> waiting;
  {
    std::lock_guard l(p_->m);
    if (p_->closed) return;
    // Set before the layers are stopped, so that tasks still queued on the event thread return
    // without starting a layer or reporting a state.
    p_->closed = true;
    waiting.swap(p_->waiting);
  }
  // Top down: channels, SCTP, DTLS (close_notify), then ICE with its thread.
  p_->sctp->stop();
  if (p_->dtls) p_->dtls->stop();
  p_->ice->stop();
  // The executor stops after the layers, since they post to it for as long as they run.
  p_->events->stop();
  for (auto& w : waiting) w.set_value();  // nobody waits forever on a closed connection
  // The handlers are swapped into locals and destroyed after hm is released. Dropping them also
  // breaks the cycle formed by a handler that holds a shared pointer to this connection.
  std::function<void(const std::optional<std::string>&)> a;
  std::function<void(IceConnectionState)> c;
  std::function<void(PeerConnectionState)> d;
  std::function<void(std::shared_ptr<DataChannel>)> e;
  {
    std::lock_guard l(p_->hm);
    a.swap(p_->onCandidate);
    c.swap(p_->onIce);
    d.swap(p_->onState);
    e.swap(p_->onChannel);
  }
}

// Like the three setters below, replaces the handler for later events; nothing already reported is
// repeated to it. A call in progress goes on with the copy it took.
void PeerConnection::onIceCandidate(std::function<void(const std::optional<std::string>&)> f) {
  std::lock_guard l(p_->hm);
  p_->onCandidate = std::move(f);
}
void PeerConnection::onIceConnectionStateChange(std::function<void(IceConnectionState)> f) {
  std::lock_guard l(p_->hm);
  p_->onIce = std::move(f);
}
void PeerConnection::onConnectionStateChange(std::function<void(PeerConnectionState)> f) {
  std::lock_guard l(p_->hm);
  p_->onState = std::move(f);
}
void PeerConnection::onDataChannel(std::function<void(std::shared_ptr<DataChannel>)> f) {
  std::lock_guard l(p_->hm);
  p_->onChannel = std::move(f);
}

}  // namespace webrtc
