/*
 * Carries local TCP connections from libnice to one fixed server over TLS. start() prepares the
 * TLS context, the listener and the eventfd, then leaves them to a single thread, so the
 * connections need no lock. That thread sits in run(): it asks poll() for what each connection's
 * phase and buffers call for, and step() then moves bytes until neither side can go on. A failure
 * or a closed end only marks a connection done; run() drops it at the end of the round, which
 * closes both sockets. The destructor wakes and joins the thread before anything is freed.
 */
#include "webrtc/tls_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "zaklad/log.hpp"

namespace webrtc {

using zaklad::selhani;
using zaklad::Vysledek;

namespace {

// Each way holds at most this much; a full side is not read until the other takes some away.
constexpr std::size_t bufferCap = 64 * 1024;
// libnice opens one connection per local address and ICE generation; more is refused.
constexpr std::size_t maxConnections = 16;

// Sole owner of a descriptor; -1 means none. It can be moved but not copied, so a descriptor is
// closed once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // The old descriptor goes to the source and is closed when that one dies; for a temporary, at
    // the end of the statement.
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Empties this thread's OpenSSL error queue, oldest first, into one text such as "a; b". The
// result is empty when nothing was queued, and a second call finds nothing.
std::string sslErrors() {
  std::string s;
  while (unsigned long e = ERR_get_error()) {
    char b[256];
    ERR_error_string_n(e, b, sizeof b);
    if (!s.empty()) s += "; ";
    s += b;
  }
  return s;
}

// Gives the log a plain reason for a failed certificate check; codes without a text of their own
// fall through to OpenSSL's wording.
std::string verifyReason(long v, const std::string& host) {
  switch (v) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return fmt::format("certifikát serveru nepatří jménu {}", host);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return "certifikát serveru nevydala důvěryhodná autorita";
    case X509_V_ERR_CERT_HAS_EXPIRED: return "certifikátu serveru vypršela platnost";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "certifikát serveru ještě neplatí";
  }
  return fmt::format("certifikát serveru neprošel ověřením ({})", X509_verify_cert_error_string(v));
}

// Turns off Nagle's algorithm, so small messages are not held back until earlier ones are
// acknowledged. The result is ignored: without the option the connection still works, just with
// more delay.
void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A socket address from a numeric IP and a port.
bool sockAddr(const std::string& ip, std::uint16_t port, sockaddr_storage& a, socklen_t& len) {
  // Both pointers below look at this same storage, so it is zeroed first and just one of the two
  // families gets filled in. inet_pton resolves no names: a host name ends in false.
  a = {};
  auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
  if (::inet_pton(AF_INET, ip.c_str(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(port);
    len = sizeof *a4;
    return true;
  }
  if (::inet_pton(AF_INET6, ip.c_str(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(port);
    len = sizeof *a6;
    return true;
  }
  return false;
}

// One connection of libnice carried over TLS.
struct Connection {
  // `ssl` stays null while connecting; startTls() makes it on entering handshake. The deadline
  // counts in the first two phases and is no longer looked at once open.
  enum class Phase { connecting, handshake, open };
  Fd local, remote;
  SSL* ssl = nullptr;
  Phase phase = Phase::connecting;
  zaklad::Okamzik deadline{};
  std::vector<std::uint8_t> up;              // from libnice, for the server
  std::vector<std::uint8_t> down;            // from the server, for libnice
  bool wantRead = false, wantWrite = false;  // what TLS waits for on the server's socket
  short localEvents = 0, remoteEvents = 0;   // what poll() reported
  bool done = false;

  ~Connection() {
    // SSL_set_fd leaves the socket with its owner, so this does not close it; `remote` does, after
    // this body.
    if (ssl) SSL_free(ssl);
  }
};

}  // namespace

// Everything but `conns` is set before the thread starts and stays as it is while the thread runs,
// which is why ip() and port() can read it without a lock.
struct TlsForwarder::Impl {
  TlsTarget target;
  std::string listenIp;
  std::uint16_t listenPort = 0;
  sockaddr_storage server{};
  socklen_t serverLen = 0;
  bool hostIsIp = false;
  SSL_CTX* ctx = nullptr;
  Fd listener;
  Fd wake;  // eventfd: written once to stop the thread
  std::list<Connection> conns;
  std::jthread thread;

  ~Impl() {
    // By now ~TlsForwarder has joined the thread, or start() failed before there was one, so
    // nobody else is using the connections.
    conns.clear();
    if (ctx) SSL_CTX_free(ctx);
  }

  // An IPv6 host gets brackets, to keep its colons apart from the port's: "::1" and 5349 give
  // "[::1]:5349".
  std::string where() const {
    return target.host.find(':') != std::string::npos ? fmt::format("[{}]:{}", target.host, target.port)
                                                      : fmt::format("{}:{}", target.host, target.port);
  }

  // Logs the reason and marks the connection; it must not remove it, as callers still hold the
  // reference and run() is walking the list.
  void fail(Connection& c, const std::string& reason) {
    zaklad::loguj("⚠ přeposílací server {} přes TLS nejde použít: {}", where(), reason);
    c.done = true;
  }

  void run() {
    // A write to a server that has gone away raises SIGPIPE on this thread: held back here, the
    // write just fails.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake.get(), POLLIN, 0});
      // At the limit the listener is polled for nothing; otherwise a connection left in the
      // backlog would wake poll() again and again.
      fds.push_back({listener.get(), static_cast<short>(conns.size() < maxConnections ? POLLIN : 0), 0});
      int timeout = -1;
      const auto now = std::chrono::steady_clock::now();
      for (auto& c : conns) {
        short l = 0, r = 0;
        // Interest follows the buffers: a full `up` stops reading from libnice, and POLLOUT is
        // asked for only with something to deliver, since an idle socket is nearly always
        // writable.
        if (c.up.size() < bufferCap) l |= POLLIN;
        if (!c.down.empty()) l |= POLLOUT;
        if (c.phase == Connection::Phase::connecting) r |= POLLOUT;
        if (c.wantRead) r |= POLLIN;
        if (c.wantWrite) r |= POLLOUT;
        fds.push_back({c.local.get(), l, 0});
        fds.push_back({c.remote.get(), r, 0});
        if (c.phase != Connection::Phase::open) {
          // Rounded up, so that poll() does not wake just before the deadline and spin: 0.4 ms
          // left becomes 1 ms. A deadline already past gives 0, because a negative timeout would
          // mean waiting for ever.
          auto ms = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
          ms = std::max<decltype(ms)>(ms, 0);
          timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
        }
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
        zaklad::loguj("⚠ přeposílač TLS k {} skončil: {}", where(), std::strerror(errno));
        return;
      }
      // The eventfd is never read, so it stays readable. Stopping comes before any other event of
      // the round, and what is still buffered is not sent.
      if (fds[0].revents) return;
      // The results come in the order the entries were pushed: two fixed ones, then local and
      // remote for each connection. They are copied before accept() lengthens the list, which
      // would put it out of step with `fds`.
      std::size_t i = 2;
      for (auto& c : conns) {
        c.localEvents = fds[i++].revents;
        c.remoteEvents = fds[i++].revents;
      }
      if (fds[1].revents & POLLIN) accept();
      // Connections without events are stepped too: this is how a deadline is noticed when poll()
      // merely timed out.
      for (auto& c : conns) step(c);
      conns.remove_if([](const Connection& c) { return c.done; });
    }
  }

  void accept() {
    // Takes what is waiting until accept4 has no more (EAGAIN) or the limit is reached. Each
    // connection to the server is started without blocking.
    while (conns.size() < maxConnections) {
      Fd local(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (local.get() < 0) return;
      noDelay(local.get());
      Connection& c = conns.emplace_back();
      c.local = std::move(local);
      // Set once, before connect, so a slow TCP connect leaves less time for the handshake.
      c.deadline = std::chrono::steady_clock::now() + target.timeout;
      c.remote = Fd(::socket(server.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (c.remote.get() < 0) {
        fail(c, fmt::format("soket nevznikl ({})", std::strerror(errno)));
        continue;
      }
      noDelay(c.remote.get());
      // A connect that succeeds at once goes straight to TLS. With EINPROGRESS the phase stays
      // connecting, and step() picks up the outcome when poll() reports the socket.
      if (::connect(c.remote.get(), reinterpret_cast<const sockaddr*>(&server), serverLen) == 0) startTls(c);
      else if (errno != EINPROGRESS) fail(c, fmt::format("spojení se nenavázalo ({})", std::strerror(errno)));
    }
  }

  // Sets up TLS and the name check but sends nothing yet; the first bytes leave in handshake().
  void startTls(Connection& c) {
    c.phase = Connection::Phase::handshake;
    c.ssl = SSL_new(ctx);
    bool ok = c.ssl && SSL_set_fd(c.ssl, c.remote.get()) == 1;
    // An IP address is matched against the certificate's IP entries and sent without SNI, which
    // carries DNS names only. A name is both sent and checked; without the check, any certificate
    // from a trusted authority would pass, whoever it was issued to.
    if (ok && hostIsIp) {
      ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), target.host.c_str()) == 1;
    } else if (ok) {
      SSL_set_hostflags(c.ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      ok = SSL_set_tlsext_host_name(c.ssl, target.host.c_str()) == 1 && SSL_set1_host(c.ssl, target.host.c_str()) == 1;
    }
    if (!ok) return fail(c, fmt::format("TLS nejde připravit ({})", sslErrors()));
    SSL_set_connect_state(c.ssl);
  }

  // Whether TLS can go on after a call that returned `r`; notes what it waits for.
  bool tlsOk(Connection& c, int r, const char* what) {
    // SSL_get_error also looks at the thread's error queue, which all connections share. Hence
    // ERR_clear_error before each TLS call: an old error of one connection would otherwise be
    // taken for a failure of another.
    switch (SSL_get_error(c.ssl, r)) {
      case SSL_ERROR_WANT_READ: c.wantRead = true; return true;
      case SSL_ERROR_WANT_WRITE: c.wantWrite = true; return true;
      case SSL_ERROR_ZERO_RETURN: c.done = true; return false;  // the server ended the connection
      default: break;
    }
    std::string e = sslErrors();
    fail(c, fmt::format("{} ({})", what, e.empty() ? "server spojení zavřel" : e));
    return false;
  }

  // Called again on each step until it finishes; SSL_connect resumes where it stopped.
  void handshake(Connection& c) {
    ERR_clear_error();
    const int r = SSL_connect(c.ssl);
    if (r == 1) {
      c.phase = Connection::Phase::open;
      return;
    }
    // A rejected certificate is reported by its own reason, which says more than the general
    // handshake error in the queue. That error is thrown away so that it cannot show up in a later
    // message.
    if (SSL_get_error(c.ssl, r) == SSL_ERROR_SSL && SSL_get_verify_result(c.ssl) != X509_V_OK) {
      ERR_clear_error();
      return fail(c, verifyReason(SSL_get_verify_result(c.ssl), target.host));
    }
    tlsOk(c, r, "TLS se nenavázalo");
  }

  // Does all that one connection can do now without blocking. It is also called with no events,
  // for new connections and after a timeout.
  void step(Connection& c) {
    if (c.done) return;
    // libnice gone, or the server gone after the handshake: nothing left to carry. Before it, the
    // connect and the handshake below find out why and say it.
    const bool serverGone = c.phase == Connection::Phase::open && (c.remoteEvents & (POLLERR | POLLHUP | POLLNVAL));
    if ((c.localEvents & (POLLERR | POLLHUP | POLLNVAL)) || serverGone) {
      c.done = true;
      return;
    }
    // Any event ends the wait for connect, failed or not; SO_ERROR tells which.
    if (c.phase == Connection::Phase::connecting && c.remoteEvents) {
      int err = 0;
      socklen_t n = sizeof err;
      ::getsockopt(c.remote.get(), SOL_SOCKET, SO_ERROR, &err, &n);
      if (err != 0) return fail(c, fmt::format("spojení se nenavázalo ({})", std::strerror(err)));
      startTls(c);
      if (c.done) return;
    }
    // Repeats while bytes move, because one direction can make room for another: sending from a
    // full `down` lets SSL_read go on. Data already inside OpenSSL has to be fetched this way, as
    // poll() sees only the socket.
    for (bool moved = true; moved && !c.done;) {
      moved = false;
      // Cleared each round, so that just the waits of the last round reach poll(). With `down`
      // full there is no read and thus no wantRead from it, and the server is slowed down by TCP.
      c.wantRead = c.wantWrite = false;
      if (c.phase == Connection::Phase::handshake) handshake(c);
      if (c.done) return;
      // libnice's bytes wait in `up` until TLS is up: never a byte in plain text.
      while (c.up.size() < bufferCap) {
        std::uint8_t b[16384];
        // Never asks for more than fits: with 61440 bytes held, at most 4096 are read.
        const ssize_t n = ::recv(c.local.get(), b, std::min(sizeof b, bufferCap - c.up.size()), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          c.done = true;  // libnice closed its end
          return;
        }
        if (n < 0) break;
        c.up.insert(c.up.end(), b, b + n);
        moved = true;
      }
      // Checked after the handshake attempt, so one that finishes at the last moment still counts.
      if (c.phase != Connection::Phase::open) {
        if (std::chrono::steady_clock::now() >= c.deadline)
          fail(c, fmt::format("server neodpověděl do {}", zaklad::trvani(target.timeout)));
        return;
      }
      while (!c.up.empty()) {
        ERR_clear_error();
        // May take only part of `up`; the rest stays in front. After a wait the retry must start
        // with the same bytes, which holds because `up` only grows at its end until a write
        // succeeds.
        const int n = SSL_write(c.ssl, c.up.data(), static_cast<int>(c.up.size()));
        if (n <= 0) {
          if (!tlsOk(c, n, "zápis přes TLS selhal")) return;
          break;
        }
        c.up.erase(c.up.begin(), c.up.begin() + n);
        moved = true;
      }
      while (c.down.size() < bufferCap) {
        std::uint8_t b[16384];
        ERR_clear_error();
        const int n = SSL_read(c.ssl, b, static_cast<int>(std::min(sizeof b, bufferCap - c.down.size())));
        if (n <= 0) {
          if (!tlsOk(c, n, "čtení přes TLS selhalo")) return;
          break;
        }
        c.down.insert(c.down.end(), b, b + n);
        moved = true;
      }
      while (!c.down.empty()) {
        const ssize_t n = ::send(c.local.get(), c.down.data(), c.down.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        if (n <= 0) {
          c.done = true;
          return;
        }
        c.down.erase(c.down.begin(), c.down.begin() + n);
        moved = true;
      }
    }
  }
};

TlsForwarder::TlsForwarder(std::unique_ptr<Impl> impl) : p_(std::move(impl)) {}

// The thread must be finished before p_ is destroyed, since it works on the Impl through a bare
// pointer.
TlsForwarder::~TlsForwarder() {
  const std::uint64_t one = 1;
  if (::write(p_->wake.get(), &one, sizeof one) < 0) {
    // An eventfd write fails only on overflow; the thread is being woken anyway.
  }
  if (p_->thread.joinable()) p_->thread.join();
}

const std::string& TlsForwarder::ip() const { return p_->listenIp; }
std::uint16_t TlsForwarder::port() const { return p_->listenPort; }

// On an early return the unique_ptr frees what was made so far; no thread is running yet.
Vysledek<std::unique_ptr<TlsForwarder>> TlsForwarder::start(TlsTarget target) {
  auto p = std::make_unique<Impl>();
  p->target = std::move(target);
  if (!sockAddr(p->target.ip, p->target.port, p->server, p->serverLen))
    return selhani(fmt::format("adresa {} není IP adresa", p->target.ip));
  in6_addr a6;
  in_addr a4;
  p->hostIsIp =
      ::inet_pton(AF_INET, p->target.host.c_str(), &a4) == 1 || ::inet_pton(AF_INET6, p->target.host.c_str(), &a6) == 1;
  p->ctx = SSL_CTX_new(TLS_client_method());
  if (!p->ctx) return selhani(fmt::format("TLS nejde připravit ({})", sslErrors()));
  SSL_CTX_set_min_proto_version(p->ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(p->ctx, SSL_VERIFY_PEER, nullptr);
  // The first mode lets SSL_write return after part of the data. The second allows a retry from
  // another address, needed because `up` may be reallocated as it grows between attempts.
  SSL_CTX_set_mode(p->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_set_default_verify_paths(p->ctx) != 1)
    return selhani(fmt::format("systémové certifikační autority nejde načíst ({})", sslErrors()));
  // Adds to the system's roots loaded above, it does not replace them.
  if (!p->target.caFile.empty() && SSL_CTX_load_verify_locations(p->ctx, p->target.caFile.c_str(), nullptr) != 1)
    return selhani(fmt::format("certifikační autority ze souboru {} nejde načíst ({})", p->target.caFile, sslErrors()));

  p->listenIp = p->server.ss_family == AF_INET6 ? "::1" : "127.0.0.1";
  sockaddr_storage l;
  socklen_t len = 0;
  // Port 0 lets the kernel choose a free one; getsockname below writes it back into `l`.
  sockAddr(p->listenIp, 0, l, len);
  p->listener = Fd(::socket(l.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (p->listener.get() < 0 || ::bind(p->listener.get(), reinterpret_cast<sockaddr*>(&l), len) != 0 ||
      ::listen(p->listener.get(), static_cast<int>(maxConnections)) != 0 ||
      ::getsockname(p->listener.get(), reinterpret_cast<sockaddr*>(&l), &len) != 0)
    return selhani(fmt::format("místní port pro TLS nevznikl ({})", std::strerror(errno)));
  p->listenPort = ntohs(l.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&l)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&l)->sin_port);
  p->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (p->wake.get() < 0) return selhani(fmt::format("eventfd nevznikl ({})", std::strerror(errno)));
  // The Impl keeps its heap address when the unique_ptr is moved into the forwarder, so the
  // pointer stays good. The thread starts last, when all it reads is in place.
  Impl* raw = p.get();
  p->thread = std::jthread([raw] { raw->run(); });
  return std::unique_ptr<TlsForwarder>(new TlsForwarder(std::move(p)));
}

}  // namespace webrtc
