/*
 * Runs DTLS 1.2 over a datagram transport, with OpenSSL working purely on memory. Incoming
 * datagrams are fed to it under m_; the records it writes are collected in written_, swapped out
 * and sent once the lock is released, and the state and data callbacks run without m_ too. A timer
 * thread repeats handshake flights that got no answer. The peer is accepted when the digest of its
 * certificate matches the fingerprint given to create().
 */
#include "webrtc/dtls.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include <fmt/format.h>

namespace webrtc {

using zaklad::Chyba;
using zaklad::selhani;
using zaklad::Vysledek;

namespace {

constexpr int kMtu = 1200;

std::string opensslChyba() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "neznámá chyba OpenSSL";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// Buffers for a call's records, reused on each thread: a packet each way passes here.
class LentBatch {
 public:
  LentBatch() {
    if (!pool().empty()) {
      b_ = std::move(pool().back());
      pool().pop_back();
    }
  }
  ~LentBatch() {
    // Must go back empty, because takeOutput() swaps a borrowed batch in as the next written_. The
    // pool keeps at most four batches per thread.
    b_.clear();
    if (pool().size() < 4) pool().push_back(std::move(b_));
  }
  LentBatch(const LentBatch&) = delete;
  LentBatch& operator=(const LentBatch&) = delete;
  DatagramBatch& operator*() { return b_; }

 private:
  static std::vector<DatagramBatch>& pool() {
    thread_local std::vector<DatagramBatch> p;
    return p;
  }
  DatagramBatch b_;
};

BIO_METHOD* outputMethod(int (*write)(BIO*, const char*, int), long (*ctrl)(BIO*, int, long, void*)) {
  // Built once, on the first call; callbacks passed in later calls are ignored.
  static BIO_METHOD* m = [&] {
    BIO_METHOD* b = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "webrtc-vystup");
    BIO_meth_set_write(b, write);
    BIO_meth_set_ctrl(b, ctrl);
    // OpenSSL refuses to write to a BIO that is not marked as initialised.
    BIO_meth_set_create(b, [](BIO* bio) {
      BIO_set_init(bio, 1);
      return 1;
    });
    return b;
  }();
  return m;
}

}  // namespace

Certificate::~Certificate() {
  X509_free(x509_);
  EVP_PKEY_free(key_);
}

Vysledek<std::shared_ptr<const Certificate>> Certificate::generate() {
  std::shared_ptr<Certificate> c(new Certificate());
  c->key_ = EVP_EC_gen("P-256");
  if (!c->key_) return selhani("klíč certifikátu nevznikl: " + opensslChyba());
  c->x509_ = X509_new();
  if (!c->x509_) return selhani("certifikát nevznikl: " + opensslChyba());
  std::uint64_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
  serial &= 0x7fffffffffffffffULL;
  X509_set_version(c->x509_, 2);
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(c->x509_), serial);
  // Valid from a day ago, so a peer whose clock runs somewhat behind does not see a certificate
  // from the future.
  X509_gmtime_adj(X509_getm_notBefore(c->x509_), -86400);
  X509_gmtime_adj(X509_getm_notAfter(c->x509_), 30L * 86400);
  X509_set_pubkey(c->x509_, c->key_);
  X509_NAME* name = X509_get_subject_name(c->x509_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("WebRTC"), -1, -1, 0);
  // Issuer equals subject because the certificate signs itself. The signature covers the fields
  // set before it and the fingerprint covers the signature too, so this order must stay.
  X509_set_issuer_name(c->x509_, name);
  if (X509_sign(c->x509_, c->key_, EVP_sha256()) <= 0) return selhani("certifikát se nepodepsal: " + opensslChyba());
  c->fingerprint_ = sha256Fingerprint(c->x509_);
  return std::shared_ptr<const Certificate>(std::move(c));
}

std::string sha256Fingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!cert || X509_digest(cert, EVP_sha256(), md, &n) != 1) return {};
  std::string s = "sha-256 ";
  for (unsigned i = 0; i < n; ++i) {
    if (i) s += ':';
    s += fmt::format("{:02X}", md[i]);
  }
  return s;
}

// Makes fingerprints comparable: lower case, each run of whitespace as one space, none at the
// ends. " SHA-256  AB:CD " becomes "sha-256 ab:cd".
std::string normaliseFingerprint(std::string_view f) {
  std::string out;
  bool mezera = false;
  for (char ch : f) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      mezera = !out.empty();
      continue;
    }
    if (mezera) out += ' ';
    mezera = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out;
}

Vysledek<std::shared_ptr<DtlsTransport>> DtlsTransport::create(std::shared_ptr<DatagramTransport> lower,
                                                               std::shared_ptr<const Certificate> cert, DtlsRole role,
                                                               std::string remoteFingerprint, StateHandler onState) {
  std::shared_ptr<DtlsTransport> t(new DtlsTransport());
  t->lower_ = std::move(lower);
  t->cert_ = std::move(cert);
  t->role_ = role;
  t->remoteFingerprint_ = normaliseFingerprint(remoteFingerprint);
  t->onState_ = std::move(onState);

  t->ctx_ = SSL_CTX_new(DTLS_method());
  if (!t->ctx_) return selhani("DTLS kontext nevznikl: " + opensslChyba());
  SSL_CTX_set_min_proto_version(t->ctx_, DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(t->ctx_, DTLS1_2_VERSION);
  SSL_CTX_set_options(t->ctx_, SSL_OP_NO_QUERY_MTU | SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_use_certificate(t->ctx_, t->cert_->x509()) != 1 || SSL_CTX_use_PrivateKey(t->ctx_, t->cert_->key()) != 1)
    return selhani("DTLS certifikát nelze použít: " + opensslChyba());
  SSL_CTX_set_cipher_list(t->ctx_,
                          "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
                          "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-CHACHA20-POLY1305");
  SSL_CTX_set1_groups_list(t->ctx_, "X25519:P-256:P-384");
  // Peer certificates are self-signed: the only check that counts is the fingerprint.
  SSL_CTX_set_verify(t->ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  // Replaces OpenSSL's own chain check, so the callback's return value decides. The raw pointer
  // stays valid because the transport owns ctx_ and frees it in its destructor.
  SSL_CTX_set_cert_verify_callback(t->ctx_, &DtlsTransport::verifyCallback, t.get());

  t->ssl_ = SSL_new(t->ctx_);
  if (!t->ssl_) return selhani("DTLS spojení nevzniklo: " + opensslChyba());
  t->rbio_ = BIO_new(BIO_s_mem());
  // An empty memory BIO then reports "retry" instead of end of file, so SSL_get_error() answers
  // WANT_READ once a datagram is used up.
  BIO_set_mem_eof_return(t->rbio_, -1);
  BIO* wbio = BIO_new(outputMethod(&DtlsTransport::bioWrite, &DtlsTransport::bioCtrl));
  BIO_set_data(wbio, t.get());
  SSL_set_bio(t->ssl_, t->rbio_, wbio);
  SSL_set_mtu(t->ssl_, kMtu);
  DTLS_set_link_mtu(t->ssl_, kMtu);
  if (role == DtlsRole::client) SSL_set_connect_state(t->ssl_);
  else SSL_set_accept_state(t->ssl_);

  std::weak_ptr<DtlsTransport> w = t;
  // The weak pointer keeps the lower transport from holding this one alive; lock() holds it for
  // the length of one datagram.
  t->lower_->setReceiver([w](Pohled p) {
    if (auto s = w.lock()) s->onDatagram(p);
  });
  t->timer_ = std::jthread([raw = t.get()](std::stop_token st) { raw->timerLoop(st); });
  return t;
}

DtlsTransport::~DtlsTransport() {
  stop();
  // The thread uses ssl_ through a raw pointer, so it must have ended before the SSL objects are
  // freed; stop() merely asks it to end.
  if (timer_.joinable()) {
    timer_.request_stop();
    timer_.join();
  }
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
}

int DtlsTransport::bioWrite(BIO* b, const char* data, int len) {
  auto* t = static_cast<DtlsTransport*>(BIO_get_data(b));
  if (len <= 0) return 0;
  t->written_.add(Pohled(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(len)));
  return len;
}

long DtlsTransport::bioCtrl(BIO*, int cmd, long, void*) {
  switch (cmd) {
    // OpenSSL flushes after writing a handshake flight and would take a result of 0 as a blocked
    // write.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_CTRL_DGRAM_QUERY_MTU: return kMtu;
    default: return 0;
  }
}

// Returning 0 makes OpenSSL fail the handshake. An empty expected fingerprint is refused
// explicitly: sha256Fingerprint() returns an empty string on failure, and the two would compare
// equal.
int DtlsTransport::verifyCallback(X509_STORE_CTX* storeCtx, void* arg) {
  auto* t = static_cast<DtlsTransport*>(arg);
  X509* cert = X509_STORE_CTX_get0_cert(storeCtx);
  // Called inside SSL_do_handshake, so m_ is held by the caller.
  t->fingerprintOk_ =
      !t->remoteFingerprint_.empty() && normaliseFingerprint(sha256Fingerprint(cert)) == t->remoteFingerprint_;
  return t->fingerprintOk_ ? 1 : 0;
}

void DtlsTransport::takeOutput(DatagramBatch& out) { std::swap(out, written_); }

void DtlsTransport::sendAll(DatagramBatch& out) {
  const std::uint8_t* p = out.bytes.data();
  for (std::uint32_t n : out.lengths) {
    lower_->send(Pohled(p, n));
    p += n;
  }
  out.clear();
}

// Closed and failed are final, and setting the current state again reports nothing. The exchange
// lets one thread win each change; a loser reloads the state and checks again, so a handshake that
// completes just after stop() cannot turn closed back into connected.
void DtlsTransport::setState(DtlsState s) {
  DtlsState old = state_.load();
  for (;;) {
    if (old == s || old == DtlsState::closed || old == DtlsState::failed) return;
    if (state_.compare_exchange_weak(old, s)) break;
  }
  if (onState_) onState_(s);
}

void DtlsTransport::setReceiver(Receiver r) {
  std::lock_guard l(rm_);
  receiver_ = r ? std::make_shared<Receiver>(std::move(r)) : nullptr;
}

void DtlsTransport::start() {
  LentBatch lent;
  DatagramBatch& out = *lent;
  bool failed = false;
  {
    std::lock_guard l(m_);
    if (started_ || !ssl_) return;
    started_ = true;
    if (role_ == DtlsRole::client) {
      int r = SSL_do_handshake(ssl_);
      if (r <= 0) {
        int e = SSL_get_error(ssl_, r);
        failed = e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE;
      }
    }
    takeOutput(out);
  }
  cv_.notify_all();
  // Must come before the hello leaves: the answer may bring connected on another thread, and a
  // later connecting would overwrite it.
  setState(DtlsState::connecting);
  sendAll(out);
  if (failed) setState(DtlsState::failed);
}

void DtlsTransport::onDatagram(Pohled p) {
  // Only DTLS records (RFC 7983: first byte 20..63) belong here.
  if (p.empty() || p[0] < 20 || p[0] > 63) return;
  LentBatch lentOut, lentData;
  DatagramBatch& out = *lentOut;
  DatagramBatch& data = *lentData;
  std::optional<DtlsState> newState;
  {
    std::lock_guard l(m_);
    DtlsState st = state_.load();
    if (!ssl_ || st == DtlsState::closed || st == DtlsState::failed) return;
    if (!started_) {
      // A server may hear the client's hello before it was told to start.
      if (role_ == DtlsRole::client) return;
      started_ = true;
      newState = DtlsState::connecting;
    }
    BIO_write(rbio_, p.data(), static_cast<int>(p.size()));
    if (!handshakeDone_) {
      int r = SSL_do_handshake(ssl_);
      if (r == 1) {
        handshakeDone_ = true;
        newState = fingerprintOk_ ? DtlsState::connected : DtlsState::failed;
      } else {
        int e = SSL_get_error(ssl_, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
          ERR_clear_error();
          newState = DtlsState::failed;
        }
      }
    }
    // Also reached right after the handshake completes, since the same datagram may already carry
    // application data. The loop reads until OpenSSL has no more.
    if (handshakeDone_ && fingerprintOk_) {
      std::uint8_t buf[65536];
      for (;;) {
        int n = SSL_read(ssl_, buf, sizeof buf);
        if (n > 0) {
          data.add(Pohled(buf, static_cast<std::size_t>(n)));
          continue;
        }
        int e = SSL_get_error(ssl_, n);
        if (e == SSL_ERROR_ZERO_RETURN) newState = DtlsState::closed;
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_ZERO_RETURN) ERR_clear_error();
        break;
      }
    }
    // The memory BIO is a plain byte stream, so leftovers of this datagram would otherwise run
    // into the next one.
    BIO_reset(rbio_);
    takeOutput(out);
  }
  if (newState == DtlsState::connected) cv_.notify_all();
  sendAll(out);
  // Connected is reported before the data that came with it, but closed waits until the end of the
  // method, after the last data has been delivered.
  if (newState && *newState != DtlsState::closed) setState(*newState);
  if (!data.empty()) {
    std::shared_ptr<Receiver> r;
    {
      std::lock_guard l(rm_);
      // Copied under rm_ and called without it, so a handler may replace the receiver while it
      // runs.
      r = receiver_;
    }
    if (r) {
      const std::uint8_t* q = data.bytes.data();
      for (std::uint32_t n : data.lengths) {
        (*r)(Pohled(q, n));
        q += n;
      }
    }
  }
  if (newState == DtlsState::closed) setState(DtlsState::closed);
}

void DtlsTransport::send(Pohled data) {
  if (state_.load() != DtlsState::connected || data.empty()) return;
  LentBatch lent;
  DatagramBatch& out = *lent;
  {
    std::lock_guard l(m_);
    if (!ssl_ || !handshakeDone_) return;
    // A failed write drops the message. The error queue belongs to the thread, and an entry left
    // there would distort a later SSL_get_error().
    if (SSL_write(ssl_, data.data(), static_cast<int>(data.size())) <= 0) ERR_clear_error();
    takeOutput(out);
  }
  sendAll(out);
}

void DtlsTransport::timerLoop(std::stop_token st) {
  std::unique_lock l(m_);
  while (!st.stop_requested()) {
    std::chrono::milliseconds wait(500);
    bool running = started_ && !handshakeDone_ && state_.load() == DtlsState::connecting;
    if (running) {
      timeval tv{};
      if (DTLSv1_get_timeout(ssl_, &tv) == 1) wait = std::chrono::milliseconds(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    }
    // The predicate is constantly false, so the wait ends on the timeout or a stop request; m_ is
    // free meanwhile.
    cv_.wait_for(l, st, wait, [] { return false; });
    if (st.stop_requested()) break;
    // Checked again because a datagram may have finished the handshake during the wait. A call
    // before OpenSSL's own timer is due returns 0 and resends nothing.
    if (!(started_ && !handshakeDone_ && state_.load() == DtlsState::connecting)) continue;
    int r = DTLSv1_handle_timeout(ssl_);
    DatagramBatch out;
    takeOutput(out);
    l.unlock();
    sendAll(out);
    if (r < 0) setState(DtlsState::failed);
    l.lock();
  }
}

// Sends the closing alert only from the connected state, so a repeated call, such as the
// destructor's, sends nothing more. It does not join the timer thread, which lets a state handler
// running on that thread call it.
void DtlsTransport::stop() {
  DatagramBatch out;
  {
    std::lock_guard l(m_);
    if (ssl_ && handshakeDone_ && state_.load() == DtlsState::connected) {
      SSL_shutdown(ssl_);
      takeOutput(out);
    }
  }
  sendAll(out);
  setState(DtlsState::closed);
  timer_.request_stop();
  cv_.notify_all();
}

}  // namespace webrtc
