/*
 * Runs HTTP/1.1 servers on loopback whose certificates are generated in memory on first use and
 * shared by the whole process. One accept thread gives each connection its own thread, which reads
 * a request, records it, asks the handler and writes the answer until either side ends. The server
 * object and its threads share one state block under a single mutex; its condition variable wakes
 * both tests waiting for requests and answers being delayed. Stopping goes in a fixed order:
 * connections shut down, accept thread joined, connection threads stopped, and only then
 * descriptors and TLS contexts released.
 */
#include "testy/https.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "zaklad/http.hpp"
#include "zaklad/text.hpp"
#include "zaklad/ulohy.hpp"

namespace testy {

namespace {

// Setup failures end the whole program here, after OpenSSL's queued errors are printed, so the
// helpers below return no error codes.
[[noreturn]] void konec(const char* co) {
  std::fprintf(stderr, "testy: %s selhalo\n", co);
  ERR_print_errors_fp(stderr);
  std::abort();
}

struct Klic {
  EVP_PKEY* k;
  Klic() : k(EVP_EC_gen("P-256")) {
    if (!k) konec("EVP_EC_gen");
  }
  ~Klic() { EVP_PKEY_free(k); }
};

// The context must name issuer and subject, because "hash" and "keyid:always" are computed from
// those certificates and not from the text.
void pridejRozsireni(X509* cert, X509* vydavatel, int nid, const char* hodnota) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, vydavatel, cert, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, hodnota);
  if (!e) konec("X509V3_EXT_conf_nid");
  // X509_add_ext stores a copy (-1 appends it), so the extension made here is still ours to free.
  X509_add_ext(cert, e, -1);
  X509_EXTENSION_free(e);
}

// A certificate for `klic`, signed by `vydavatel` (or by itself when null). Times in seconds from now.
X509* vyrob(EVP_PKEY* klic, const char* jmeno, X509* vydavatel, EVP_PKEY* klicVydavatele, bool autorita, long od,
            long do_, const char* jmena) {
  // Certificates of one issuer must differ in serial number. Sada makes the authorities first, so
  // they get 1000 and 1001 and the five server certificates 1002 to 1006.
  static std::atomic<long> seriove{1000};
  X509* c = X509_new();
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), seriove++);
  X509_gmtime_adj(X509_getm_notBefore(c), od);
  X509_gmtime_adj(X509_getm_notAfter(c), do_);
  X509_set_pubkey(c, klic);
  X509_NAME* n = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(jmeno), -1, -1, 0);
  X509_set_issuer_name(c, vydavatel ? X509_get_subject_name(vydavatel) : n);
  X509* kdo = vydavatel ? vydavatel : c;
  // The order matters when a certificate signs itself: the authority key identifier is copied from
  // the issuer's subject key identifier, which must already be there. The public key has to be set
  // before both.
  pridejRozsireni(c, kdo, NID_subject_key_identifier, "hash");
  pridejRozsireni(c, kdo, NID_authority_key_identifier, "keyid:always");
  if (autorita) {
    pridejRozsireni(c, kdo, NID_basic_constraints, "critical,CA:TRUE");
    pridejRozsireni(c, kdo, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    pridejRozsireni(c, kdo, NID_basic_constraints, "CA:FALSE");
    pridejRozsireni(c, kdo, NID_ext_key_usage, "serverAuth");
    pridejRozsireni(c, kdo, NID_subject_alt_name, jmena);
  }
  // Signing comes last, since the signature covers every field and extension set above.
  if (!X509_sign(c, klicVydavatele ? klicVydavatele : klic, EVP_sha256())) konec("X509_sign");
  return c;
}

constexpr long den = 24 * 3600;
constexpr const char* mistniJmena = "IP:127.0.0.1,IP:::1,DNS:localhost";

// The authorities and server certificates, made once per process.
struct Sada {
  // All five server certificates carry the one key klicServeru, so a certificate can be swapped
  // without swapping the key.
  Klic klicCA, klicCiziCA, klicServeru;
  X509* ca;
  X509* ciziCA;
  X509* certifikaty[5];
  std::string soubor;
  pid_t vlastnik = ::getpid();

  Sada() {
    ca = vyrob(klicCA.k, "vorlanex testovací autorita", nullptr, nullptr, true, -den, 30 * den, nullptr);
    ciziCA = vyrob(klicCiziCA.k, "vorlanex cizí autorita", nullptr, nullptr, true, -den, 30 * den, nullptr);
    certifikaty[static_cast<int>(Certifikat::Platny)] =
        vyrob(klicServeru.k, "127.0.0.1", ca, klicCA.k, false, -den, 30 * den, mistniJmena);
    certifikaty[static_cast<int>(Certifikat::NeznamaAutorita)] =
        vyrob(klicServeru.k, "127.0.0.1", ciziCA, klicCiziCA.k, false, -den, 30 * den, mistniJmena);
    // Valid from 48 hours ago until 24 hours ago, so a small clock difference cannot make it valid
    // again.
    certifikaty[static_cast<int>(Certifikat::Prosly)] =
        vyrob(klicServeru.k, "127.0.0.1", ca, klicCA.k, false, -2 * den, -den, mistniJmena);
    certifikaty[static_cast<int>(Certifikat::JesteNeplatny)] =
        vyrob(klicServeru.k, "127.0.0.1", ca, klicCA.k, false, den, 30 * den, mistniJmena);
    certifikaty[static_cast<int>(Certifikat::CiziJmeno)] =
        vyrob(klicServeru.k, "jinde.test", ca, klicCA.k, false, -den, 30 * den, "DNS:jinde.test");

    // Has to be a writable array: mkstemp replaces the X characters in place, and the resulting
    // name is kept in soubor.
    char vzor[] = "/tmp/vorlanex-test-ca-XXXXXX";
    const int fd = mkstemp(vzor);
    if (fd < 0) konec("mkstemp");
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, ca);
    std::fclose(f);
    soubor = vzor;
  }
  // Not an atexit handler: one registered while this is built runs after it is gone. Only the
  // process that wrote the file removes it: a forked child that ends by exit() (a start refused by
  // a bad flag) leaves it to the test that goes on.
  ~Sada() {
    if (::getpid() == vlastnik) std::remove(soubor.c_str());
  }

  // Built on the first call; C++ makes concurrent first calls wait for the one that constructs it.
  static Sada& sada() {
    static Sada s;
    return s;
  }
};

// Resetting to -1 makes a second call on the same variable harmless, where a repeated close could
// hit a descriptor reused elsewhere.
void zavriFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The port is left at zero in the address, so the kernel picks a free one at bind; getsockname
// then reads it back into `port`.
int naslouchej(std::uint16_t& port, int fronta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) konec("socket");
  const int ano = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ano, sizeof ano);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, fronta) != 0) konec("bind/listen");
  socklen_t d = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &d);
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

const std::string& souborCA() { return Sada::sada().soubor; }

void duverujTestoveCA() { zaklad::nastavSouborCA(souborCA()); }

// The folder must exist, as fopen does not create it; files of these names are overwritten. The
// key is written unencrypted and is the same for every certificate.
std::pair<std::string, std::string> zapisCertifikat(Certifikat certifikat, const std::string& slozka) {
  Sada& s = Sada::sada();
  std::pair<std::string, std::string> cesty{slozka + "/server.pem", slozka + "/server.key"};
  FILE* f = std::fopen(cesty.first.c_str(), "w");
  if (!f || PEM_write_X509(f, s.certifikaty[static_cast<int>(certifikat)]) != 1) konec("zápis certifikátu");
  std::fclose(f);
  f = std::fopen(cesty.second.c_str(), "w");
  if (!f || PEM_write_PrivateKey(f, s.klicServeru.k, nullptr, nullptr, 0, nullptr, nullptr) != 1) konec("zápis klíče");
  std::fclose(f);
  return cesty;
}

std::string Pozadavek::hlavicka(std::string_view jmeno) const {
  for (const auto& [k, v] : hlavicky) {
    if (zaklad::mala(k) == zaklad::mala(jmeno)) return v;
  }
  return "";
}

bool Pozadavek::ma(std::string_view jmeno) const {
  for (const auto& h : hlavicky) {
    if (zaklad::mala(h.first) == zaklad::mala(jmeno)) return true;
  }
  return false;
}

Odpoved Odpoved::json(std::string telo, int stav) {
  Odpoved o;
  o.stav = stav;
  o.hlavicky.push_back({"Content-Type", "application/json"});
  o.telo = std::move(telo);
  return o;
}

// `m` guards the handler, the records, the socket list, the stop flag and both context fields. The
// threads hold shared pointers to this block, not to the HttpsServer object.
struct HttpsServer::Vnitrek {
  mutable std::mutex m;
  mutable std::condition_variable cv;
  Obsluha obsluha;
  std::vector<Pozadavek> pozadavky;
  std::vector<int> spojeni;  // open connection sockets, to shut them down on stop
  bool stop = false;
  int naslouchani = -1;
  int budik[2] = {-1, -1};
  SSL_CTX* ctx = nullptr;          // for new connections
  std::vector<SSL_CTX*> drivejsi;  // earlier ones, which connections may still use
  std::jthread prijimac;
  std::atomic<bool> bezi{false};  // the accept thread has started
  zaklad::SkupinaUloh vlakna;     // one per connection
  int pocetSpojeni = 0;

  // Sleeps up to `d`; false when the server is stopping.
  bool spi(zaklad::Trvani d) {
    std::unique_lock l(m);
    // New requests notify the same variable, so the predicate sends a sleeper back to wait for the
    // rest of its time unless `stop` is set.
    return !cv.wait_for(l, d, [&] { return stop; });
  }
};

namespace {

// One connection: plain or TLS reads and writes.
struct Kanal {
  int fd;
  SSL* ssl = nullptr;
  // Bytes received but not yet consumed. One read may bring the start of the next request, which
  // must survive until the next round.
  std::string zasoba;

  bool cti() {
    char buf[16384];
    const int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(::recv(fd, buf, sizeof buf, 0));
    if (n <= 0) return false;
    zasoba.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  bool pis(std::string_view s) {
    // A write may take only part of the data, so the rest is sent again. Empty input succeeds
    // without a call, which matters because SSL_write should not be given zero bytes.
    while (!s.empty()) {
      const int n = ssl ? SSL_write(ssl, s.data(), static_cast<int>(s.size()))
                        : static_cast<int>(::send(fd, s.data(), s.size(), MSG_NOSIGNAL));
      if (n <= 0) return false;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
};

// Reads one request; false when the connection ended or the request cannot be read.
bool prectiPozadavek(Kanal& k, Pozadavek& p) {
  std::size_t konecHlavicek;
  // The buffer is searched before reading, so a request already received whole is served without
  // waiting on the socket. Headers still incomplete beyond 1 MiB end the connection.
  while ((konecHlavicek = k.zasoba.find("\r\n\r\n")) == std::string::npos) {
    if (k.zasoba.size() > (1u << 20) || !k.cti()) return false;
  }
  std::string_view hlava(k.zasoba.data(), konecHlavicek);
  const auto prvni = hlava.find("\r\n");
  std::string_view radek = hlava.substr(0, prvni);
  // First and last space delimit the path: in "GET /a HTTP/1.1" they are at 3 and 6, so the path
  // is the 2 characters from 4, "/a". A line with fewer than two spaces is refused.
  const auto m1 = radek.find(' '), m2 = radek.rfind(' ');
  if (m1 == std::string_view::npos || m2 == m1) return false;
  p.metoda = std::string(radek.substr(0, m1));
  p.cesta = std::string(radek.substr(m1 + 1, m2 - m1 - 1));
  std::size_t delka = 0;
  if (prvni != std::string_view::npos) {
    std::string_view zbytek = hlava.substr(prvni + 2);
    while (!zbytek.empty()) {
      const auto kde = zbytek.find("\r\n");
      std::string_view h = zbytek.substr(0, kde);
      zbytek = kde == std::string_view::npos ? std::string_view{} : zbytek.substr(kde + 2);
      // Only the first colon splits, so "Host: localhost:8443" keeps its port in the value. Lines
      // without a colon are skipped.
      const auto d = h.find(':');
      if (d == std::string_view::npos) continue;
      p.hlavicky.emplace_back(std::string(zaklad::orizniMezery(h.substr(0, d))),
                              std::string(zaklad::orizniMezery(h.substr(d + 1))));
    }
  }
  if (p.ma("Content-Length")) delka = std::stoull(p.hlavicka("Content-Length"));
  if (zaklad::mala(p.hlavicka("Transfer-Encoding")) == "chunked") return false;  // our clients never send it
  // `hlava` points into this buffer and is invalid from here on; everything taken from it has been
  // copied. The 4 is the blank line's "\r\n\r\n".
  k.zasoba.erase(0, konecHlavicek + 4);
  while (k.zasoba.size() < delka) {
    if (!k.cti()) return false;
  }
  // Exactly `delka` bytes are the body, none without a Content-Length; whatever follows stays
  // buffered for the next call.
  p.telo = k.zasoba.substr(0, delka);
  k.zasoba.erase(0, delka);
  return true;
}

}  // namespace

namespace {

// The context takes its own references to certificate and key, so Sada keeps its own. The caller
// must free the returned context.
SSL_CTX* kontext(Certifikat certifikat) {
  Sada& s = Sada::sada();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate(ctx, s.certifikaty[static_cast<int>(certifikat)]) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, s.klicServeru.k) != 1) {
    konec("SSL_CTX");
  }
  return ctx;
}

}  // namespace

HttpsServer::HttpsServer(Obsluha obsluha, Certifikat certifikat, bool tls)
    : v_(std::make_shared<Vnitrek>()), tls_(tls) {
  // SSL_write goes through a plain socket write without MSG_NOSIGNAL, so a client that hangs up
  // would otherwise kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  v_->obsluha = std::move(obsluha);
  if (tls) v_->ctx = kontext(certifikat);
  // Listening starts before the accept thread exists; early clients simply wait in the kernel's
  // queue.
  v_->naslouchani = naslouchej(port_, 64);
  if (::pipe2(v_->budik, O_CLOEXEC) != 0) konec("pipe2");

  auto v = v_;
  // The constructor returns once the accept thread runs: a thread still starting holds the
  // sanitizer allocator's locks for a moment, and a test that forks right after making a server
  // would leave a child whose first allocation of that size waits for ever.
  v_->prijimac = std::jthread([v] {
    v->bezi.store(true);
    v->bezi.notify_one();
    for (;;) {
      pollfd p[2] = {{v->naslouchani, POLLIN, 0}, {v->budik[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      // Only zastav() writes to this pipe. It is checked before accepting, so a stop wins over a
      // waiting client.
      if (p[1].revents) return;
      const int fd = ::accept4(v->naslouchani, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Headers and body go out in two writes: without this the body waits for a delayed ACK.
      const int ano = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &ano, sizeof ano);
      // Checking `stop` and listing the socket under one lock leaves no gap: either zastav() finds
      // the socket and shuts it down, or this thread sees the flag.
      std::lock_guard l(v->m);
      if (v->stop) {
        ::close(fd);
        return;
      }
      v->spojeni.push_back(fd);
      const int cislo = ++v->pocetSpojeni;
      // The context is read here, under the lock, so a connection keeps the certificate current at
      // its acceptance. The handshake runs in the new thread and a slow client does not hold up
      // others.
      v->vlakna.spust([v, fd, cislo, ctx = v->ctx] {
        Kanal k{fd};
        if (ctx) {
          k.ssl = SSL_new(ctx);
          SSL_set_fd(k.ssl, fd);
          if (SSL_accept(k.ssl) != 1) {
            SSL_free(k.ssl);
            return;  // a client that refused our certificate
          }
        }
        for (;;) {
          Pozadavek p;
          p.spojeni = cislo;
          if (!prectiPozadavek(k, p)) break;
          Obsluha o;
          {
            // Recorded before answering, so a client holding its response is already counted. The
            // handler is copied and called outside the lock, which lets it use the server's own
            // methods.
            std::lock_guard l2(v->m);
            v->pozadavky.push_back(p);
            o = v->obsluha;
          }
          v->cv.notify_all();
          Odpoved odp = o ? o(p) : Odpoved{404, "", {}, "nenalezeno"};
          if (odp.zavrit) break;
          if (odp.zpozdeni > zaklad::Trvani::zero() && !v->spi(odp.zpozdeni)) break;
          std::string hlava =
              fmt::format("HTTP/1.1 {} {}\r\n", odp.stav, odp.duvod.empty() ? zaklad::textStavu(odp.stav) : odp.duvod);
          bool maDelku = false;
          // A Content-Length set by the handler is sent as given, even if it differs from the
          // body's size.
          for (const auto& [jm, hod] : odp.hlavicky) {
            hlava += jm + ": " + hod + "\r\n";
            if (zaklad::mala(jm) == "content-length") maDelku = true;
          }
          const bool bezTela = odp.stav == 204 || odp.stav == 304 || p.metoda == "HEAD";
          if (!maDelku && !bezTela) hlava += fmt::format("Content-Length: {}\r\n", odp.telo.size());
          hlava += "\r\n";
          if (!k.pis(hlava)) break;
          if (odp.zpozdeniTela > zaklad::Trvani::zero() && !v->spi(odp.zpozdeniTela)) break;
          // With a body of 10 bytes and prvniCast 4, the client gets 4 bytes, the pause, then 6. A
          // value of 0 or at least the body's size means one write.
          if (!bezTela && odp.prvniCast > 0 && odp.prvniCast < odp.telo.size()) {
            if (!k.pis(std::string_view(odp.telo).substr(0, odp.prvniCast)) || !v->spi(odp.zpozdeniZbytku)) break;
            if (!k.pis(std::string_view(odp.telo).substr(odp.prvniCast))) break;
          } else if (!bezTela && !k.pis(odp.telo)) {
            break;
          }
          if (zaklad::mala(p.hlavicka("Connection")) == "close") break;
        }
        if (k.ssl) {
          SSL_shutdown(k.ssl);
          SSL_free(k.ssl);
        }
        // Removal and close share the lock, so zastav() can never shut down a descriptor number
        // that was closed and reused.
        std::lock_guard l2(v->m);
        std::erase(v->spojeni, fd);
        ::close(fd);
      });
    }
  });
  v_->bezi.wait(false);
}

HttpsServer::~HttpsServer() { zastav(); }

// Later calls return at once, so a test may stop the server before the destructor does. Shutdown
// ends blocked reads, the notification ends delays and the pipe byte ends poll; sockets are only
// shut down here, as their threads close them.
void HttpsServer::zastav() {
  {
    std::lock_guard l(v_->m);
    if (v_->stop) return;
    v_->stop = true;
    for (int fd : v_->spojeni) ::shutdown(fd, SHUT_RDWR);
  }
  v_->cv.notify_all();
  const char b = 1;
  [[maybe_unused]] auto n = ::write(v_->budik[1], &b, 1);
  // Once the accept thread ends no new connection thread appears.
  v_->prijimac.join();
  v_->vlakna.zastav();
  zavriFd(v_->naslouchani);
  zavriFd(v_->budik[0]);
  zavriFd(v_->budik[1]);
  if (v_->ctx) SSL_CTX_free(v_->ctx);
  v_->ctx = nullptr;
  for (SSL_CTX* c : v_->drivejsi) SSL_CTX_free(c);
  v_->drivejsi.clear();
}

void HttpsServer::nastavCertifikat(Certifikat certifikat) {
  if (!tls_) return;
  SSL_CTX* novy = kontext(certifikat);
  std::lock_guard l(v_->m);
  if (v_->stop) {
    SSL_CTX_free(novy);
    return;
  }
  // The old context is kept, not freed: a connection thread may hold its bare pointer and not have
  // called SSL_new yet.
  v_->drivejsi.push_back(std::exchange(v_->ctx, novy));
}

void HttpsServer::nastavObsluhu(Obsluha obsluha) {
  std::lock_guard l(v_->m);
  // Takes effect with the next request recorded, also on connections already open; a request being
  // answered keeps the handler it copied.
  v_->obsluha = std::move(obsluha);
}

std::string HttpsServer::adresa() const { return fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", port_); }

std::vector<Pozadavek> HttpsServer::pozadavky() const {
  std::lock_guard l(v_->m);
  return v_->pozadavky;
}

std::size_t HttpsServer::pocet() const {
  std::lock_guard l(v_->m);
  return v_->pozadavky.size();
}

std::size_t HttpsServer::pocetNa(std::string_view co) const {
  std::lock_guard l(v_->m);
  std::size_t n = 0;
  // The path includes the query, so "GET /a" does not count a request for "/a?x=1".
  for (const auto& p : v_->pozadavky) n += p.metoda + " " + p.cesta == co;
  return n;
}

Pozadavek HttpsServer::posledni() const {
  std::lock_guard l(v_->m);
  return v_->pozadavky.empty() ? Pozadavek{} : v_->pozadavky.back();
}

// Counts from the server's start, not from this call: after two requests, waiting for 3 needs one
// more and waiting for 2 returns true at once.
bool HttpsServer::pockejNa(std::size_t n, zaklad::Trvani max) const {
  std::unique_lock l(v_->m);
  return v_->cv.wait_for(l, max, [&] { return v_->pozadavky.size() >= n; });
}

// Nothing calls accept: the kernel completes the TCP connection in the queue, so clients connect
// and then wait for a TLS reply.
MlcenlivyServer::MlcenlivyServer() { fd_ = naslouchej(port_, 128); }
MlcenlivyServer::~MlcenlivyServer() { zavriFd(fd_); }
std::string MlcenlivyServer::adresa() const { return fmt::format("https://127.0.0.1:{}", port_); }

std::uint16_t zavrenyPort() {
  // Bind a port and close it again: nothing listens there afterwards.
  std::uint16_t port;
  int fd = naslouchej(port, 1);
  zavriFd(fd);
  return port;
}

}  // namespace testy
