// TURN over TLS for libnice, whose own TLS relay type speaks plain TCP: a forwarder listens on a
// loopback port that libnice is given as a TURN-over-TCP server, and carries every connection it
// accepts on to the real server over TLS, with the server's certificate and host name checked.
// Nothing goes out in plain text: a connection whose TLS does not come up is closed (and logged),
// so the relay candidate behind it never comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace webrtc {

struct TlsTarget {
  std::string host;  // as written in the URL: the name sent (SNI) and checked in the certificate
  std::string ip;    // the numeric address connected to
  std::uint16_t port = 5349;
  std::string caFile;                                 // roots trusted besides the system's; empty = the system's alone
  zaklad::Trvani timeout = std::chrono::seconds(10);  // TCP connect and TLS handshake together
};

class TlsForwarder {
 public:
  // Listens on 127.0.0.1 (::1 for an IPv6 server) on a free port, with a thread of its own.
  static zaklad::Vysledek<std::unique_ptr<TlsForwarder>> start(TlsTarget target);
  // Stops the thread and closes every connection.
  ~TlsForwarder();
  TlsForwarder(const TlsForwarder&) = delete;
  TlsForwarder& operator=(const TlsForwarder&) = delete;

  const std::string& ip() const;
  std::uint16_t port() const;

  struct Impl;

 private:
  explicit TlsForwarder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> p_;
};

}  // namespace webrtc
