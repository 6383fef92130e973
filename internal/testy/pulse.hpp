// A private PulseAudio daemon for tests that must not share the sound server with others.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testy/prostredi.hpp"

struct pa_simple;

namespace testy {

// A signed-in user whose own sound server a daemon plays: it runs as that user with the user's home
// (where it keeps its cookie) and runtime folder, and serves other users' clients only with the cookie.
struct UzivatelZvuku {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string domov;
  std::string beh;
};

// A PulseAudio daemon of its own with one null sink "vystup" as the default output, its socket in
// a temporary folder (or where the test says); PULSE_SERVER points at it while it lives.
class PulseServer {
 public:
  // `vystup`: the null sink's sample parameters; `socket`: where its socket is made (empty: in its
  // own temporary folder); `uzivatel`: the user it runs as (none: the test's own, any client served).
  explicit PulseServer(const std::string& vystup = "rate=44100 channels=2 format=s16le", const std::string& socket = {},
                       std::optional<UzivatelZvuku> uzivatel = std::nullopt);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Ends the daemon now (as a crash would).
  void zastav();
  bool pripraven() const;
  // The null sink renders ahead by up to its latency, which is long while no client asks for a short
  // one; a stream that starts then waits. Waits until a low-latency client has settled it.
  [[nodiscard]] bool pockejNaNizkouLatenci() const;
  bool ztlumeny() const;
  // The address a client of this daemon (or a child's PULSE_SERVER) uses.
  std::string adresa() const { return "unix:" + socket_; }
  // `argv` run as the daemon's user (as it is for the test's own daemon), with its home and runtime folder.
  std::vector<std::string> jakoUzivatel(std::vector<std::string> argv) const;

 private:
  DocasnaSlozka slozka_;
  std::string socket_;
  Promenna server_;
  std::optional<UzivatelZvuku> uzivatel_;
  pid_t pid_ = -1;
};

// Plays or records 48 kHz mono through a server (nullptr: PULSE_SERVER's), as any other program
// would; `zarizeni` nullptr is the default output or input.
class KlientZvuku {
 public:
  KlientZvuku(bool nahravat, const char* zarizeni, const char* server = nullptr);
  ~KlientZvuku();
  KlientZvuku(const KlientZvuku&) = delete;
  KlientZvuku& operator=(const KlientZvuku&) = delete;
  bool ok() const { return s_ != nullptr; }
  void pis(const std::vector<std::int16_t>& v);
  std::vector<std::int16_t> cti(std::size_t vzorku);

 private:
  ::pa_simple* s_ = nullptr;
};

// A sine played on a server's default output (nullptr: PULSE_SERVER's) until the end of the scope, at
// the pace the output takes it, as another program on the machine would.
class HrajeTon {
 public:
  HrajeTon(double hz, double amplituda, const char* server = nullptr);
  // The player reached the server.
  bool hraje() const { return hraje_.load(); }

 private:
  std::atomic<bool> hraje_{false};
  std::jthread vlakno_;
};

// `vzorku` samples of a 48 kHz sine, starting at sample `od`.
std::vector<std::int16_t> ton(double hz, double amplituda, std::size_t vzorku, std::size_t od = 0);
// Frequency and peak of a stretch of 48 kHz sound (zero crossings, largest magnitude).
std::pair<double, int> rozborZvuku(const std::vector<std::int16_t>& v);
// The amplitude of the `hz` component of 48 kHz sound (Goertzel), in sample units.
double amplitudaNa(const std::vector<std::int16_t>& v, double hz);
// `v` without its silent stretches (runs of more than 1 ms near zero).
std::vector<std::int16_t> bezTicha(const std::vector<std::int16_t>& v);
// The part of `v` after the sound started (the first loud sample, past a resampler's fade-in) of
// `delka` samples, or empty.
std::vector<std::int16_t> zvukovyUsek(const std::vector<std::int16_t>& v, std::size_t delka);

}  // namespace testy
