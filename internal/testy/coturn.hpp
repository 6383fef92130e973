// A TURN and STUN server (coturn) on loopback for tests, with one user; stopped at the end of the scope.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testy {

class Coturn {
 public:
  static constexpr const char* Uzivatel = "technik";
  static constexpr const char* Heslo = "tajne-heslo";

  // Listens on 127.0.0.1 on a free port (UDP and TCP); ok() tells whether it came up.
  Coturn();
  ~Coturn();
  Coturn(const Coturn&) = delete;
  Coturn& operator=(const Coturn&) = delete;

  bool ok() const { return pid_ > 0 && port_ != 0; }
  std::uint16_t port() const { return port_; }
  // "turn:127.0.0.1:PORT?transport=udp", "stun:127.0.0.1:PORT"
  std::string turn() const;
  std::string stun() const;

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string slozka_;
};

}  // namespace testy
