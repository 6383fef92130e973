// Time: instants, spans, the injectable clock and Go-style span text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace zaklad {

using Trvani = std::chrono::nanoseconds;
// Monotonic instant; Okamzik{} is the "zero time" (never set).
using Okamzik = std::chrono::steady_clock::time_point;
// A wall-clock instant; Cas{} is the "zero time" (never set).
using Cas = std::chrono::sys_time<std::chrono::nanoseconds>;

using namespace std::chrono_literals;

// Whether an instant read from outside (a peer's, a service's or a file's time, in Unix seconds) is
// one this system takes: from 1900 up to the end of 2189. A Cas holds ±292 years around 1970, so
// the difference of any two such times, or of one and now, still fits in it.
inline bool jeCteny(std::int64_t unixSekund) { return unixSekund >= -2'208'988'800 && unixSekund < 6'942'585'600; }

// "1m0s", "35s", "1.5ms", "0s": how the system prints time spans.
std::string trvani(Trvani d);
// Parses "1m0s", "300ms", "1.5h", "-2s" (units ns, us, µs, ms, s, m, h).
Vysledek<Trvani> ctiTrvani(std::string_view s);

// Seconds as a double (for rates and logs).
inline double sekundy(Trvani d) { return std::chrono::duration<double>(d).count(); }

// A span rounded to a multiple of `na` (halves away from zero).
Trvani zaokrouhliNa(Trvani d, Trvani na);
// Rounded to whole milliseconds, as the span text ("850ms", "1.234s", "1m0s").
std::string zaokrouhli(Trvani d);

// A clock code can be given, so tests of long waits run on a fake clock.
class Hodiny {
 public:
  virtual ~Hodiny() = default;
  virtual Okamzik ted() = 0;
  // Wall-clock time in Unix nanoseconds (wire time stamps).
  virtual std::int64_t unixNs() = 0;
  // Sleeps until `kdy`; false when `stop` was requested first.
  virtual bool spiDo(Okamzik kdy, std::stop_token stop) = 0;
  bool spi(Trvani d, std::stop_token stop) { return spiDo(ted() + d, std::move(stop)); }
};

// The real clock (process-wide).
Hodiny& skutecneHodiny();

// The clock's wall-clock time now.
inline Cas tedCas(Hodiny& h) { return Cas(Trvani(h.unixNs())); }

struct PruhledHodin;

// A clock that moves only when told; sleepers wake as it passes their deadline.
class FalesneHodiny final : public Hodiny {
 public:
  explicit FalesneHodiny(Okamzik start = Okamzik{} + std::chrono::hours(1000),
                         std::int64_t unixStart = 1'700'000'000'000'000'000);
  Okamzik ted() override;
  std::int64_t unixNs() override;
  bool spiDo(Okamzik kdy, std::stop_token stop) override;
  // Moves the clock forward and wakes every sleeper whose deadline passed.
  void posun(Trvani d);

 private:
  friend struct PruhledHodin;  // tests wait for the sleepers
  std::mutex m_;
  std::condition_variable_any cv_;
  Okamzik ted_;
  std::int64_t unix_;
  std::int64_t posun_ = 0;
  int spicich_ = 0;
  std::uint64_t generace_ = 0;  // moves of the clock
  int nevidelo_ = 0;            // sleepers that have not looked at the clock since its last move
};

}  // namespace zaklad
