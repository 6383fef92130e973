// A private PulseAudio daemon for tests that must not share the sound server with others.
#pragma once

#include <sys/types.h>

#include <string>

#include "testy/prostredi.hpp"

namespace testy {

// A PulseAudio daemon of its own with one null sink "vystup" as the default output, its socket in
// a temporary folder; PULSE_SERVER points at it while it lives.
class PulseServer {
 public:
  // `vystup`: the null sink's sample parameters.
  explicit PulseServer(const std::string& vystup = "rate=44100 channels=2 format=s16le");
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Ends the daemon now (as a crash would).
  void zastav();
  bool pripraven() const;
  // The null sink renders ahead by up to its latency, which is long while no client asks for a short
  // one; a stream that starts then waits. Waits until a low-latency client has settled it.
  bool pockejNaNizkouLatenci() const;
  bool ztlumeny() const;

 private:
  DocasnaSlozka slozka_;
  std::string socket_;
  Promenna server_;
  pid_t pid_ = -1;
};

}  // namespace testy
