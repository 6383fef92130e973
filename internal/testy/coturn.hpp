// A TURN and STUN server (coturn) on loopback for tests, with one user; stopped at the end of the scope.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "testy/https.hpp"

namespace testy {

class Coturn {
 public:
  static constexpr const char* Uzivatel = "technik";
  static constexpr const char* Heslo = "tajne-heslo";

  // Listens on 127.0.0.1 on a free port (UDP and TCP); with `tls` also for TLS on another one, with
  // that certificate of the test authority (https.hpp). ok() tells whether it came up.
  explicit Coturn(std::optional<Certifikat> tls = std::nullopt);
  ~Coturn();
  Coturn(const Coturn&) = delete;
  Coturn& operator=(const Coturn&) = delete;

  bool ok() const { return pid_ > 0 && port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::uint16_t tlsPort() const { return tlsPort_; }
  // What the server logged so far (verbose: one line per session closed, saying TCP or TLS/TCP).
  std::string vypis() const;
  // "turn:127.0.0.1:PORT?transport=udp", "stun:127.0.0.1:PORT"
  std::string turn() const;
  std::string stun() const;

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t tlsPort_ = 0;
  std::string slozka_;
};

}  // namespace testy
