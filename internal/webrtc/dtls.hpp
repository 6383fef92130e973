// DTLS 1.2 over a datagram transport: handshake, the peer's certificate checked against the
// fingerprint from its description, and application data in both directions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webrtc/transport.hpp"
#include "zaklad/chyba.hpp"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace webrtc {

// A self-signed ECDSA P-256 certificate made for one peer connection.
class Certificate {
 public:
  static zaklad::Vysledek<std::shared_ptr<const Certificate>> generate();
  ~Certificate();
  // "sha-256" and the upper-case hex bytes joined by colons, as in a=fingerprint.
  const std::string& fingerprint() const { return fingerprint_; }
  EVP_PKEY* key() const { return key_; }
  X509* x509() const { return x509_; }

 private:
  Certificate() = default;
  EVP_PKEY* key_ = nullptr;
  X509* x509_ = nullptr;
  std::string fingerprint_;
};

// The SHA-256 fingerprint of a certificate, as Certificate::fingerprint() writes it.
std::string sha256Fingerprint(X509* cert);
// Normalises "sha-256 ab:CD:.." for comparing: hash name and hex in lower case, one space.
std::string normaliseFingerprint(std::string_view f);

enum class DtlsRole { client, server };
enum class DtlsState { new_, connecting, connected, closed, failed };

class DtlsTransport final : public DatagramTransport, public std::enable_shared_from_this<DtlsTransport> {
 public:
  using StateHandler = std::function<void(DtlsState)>;
  // The state handler is called on the thread that caused the change, with no lock held.
  static zaklad::Vysledek<std::shared_ptr<DtlsTransport>> create(std::shared_ptr<DatagramTransport> lower,
                                                                 std::shared_ptr<const Certificate> cert, DtlsRole role,
                                                                 std::string remoteFingerprint, StateHandler onState);
  ~DtlsTransport() override;

  // Starts the handshake (the client sends its hello; the server waits for one).
  void start();
  // Application data once connected; dropped before.
  void send(Pohled data) override;
  void setReceiver(Receiver r) override;
  // Sends close_notify once connected and stops the retransmission timer.
  void stop();
  DtlsState state() const { return state_.load(); }
  DtlsRole role() const { return role_; }

 private:
  DtlsTransport() = default;
  void onDatagram(Pohled p);
  void timerLoop(std::stop_token st);
  void setState(DtlsState s);
  // Under m_: moves the records OpenSSL wrote into `out` (empty).
  void takeOutput(DatagramBatch& out);
  void sendAll(DatagramBatch& out);
  static int verifyCallback(X509_STORE_CTX* storeCtx, void* arg);
  static int bioWrite(BIO* b, const char* data, int len);
  static long bioCtrl(BIO* b, int cmd, long num, void* ptr);

  std::shared_ptr<DatagramTransport> lower_;
  std::shared_ptr<const Certificate> cert_;
  DtlsRole role_ = DtlsRole::client;
  std::string remoteFingerprint_;
  StateHandler onState_;

  std::mutex m_;  // OpenSSL objects and the output list
  std::condition_variable_any cv_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* rbio_ = nullptr;
  DatagramBatch written_;
  bool started_ = false;
  bool handshakeDone_ = false;
  bool fingerprintOk_ = false;
  std::atomic<DtlsState> state_{DtlsState::new_};

  std::mutex rm_;
  std::shared_ptr<Receiver> receiver_;
  std::jthread timer_;
};

}  // namespace webrtc
