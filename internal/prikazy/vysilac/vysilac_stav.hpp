// The transmitter's quality state, one set per process, shared without a lock by the capture
// start, the control channel, the quality regulation and the file layer's link view.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

#include "prenos/zebricek.hpp"
#include "zaklad/cas.hpp"

namespace prikazy {

struct StavKvalityVysilace {
  std::atomic<int> Rung{0};   // current rung, 0..7
  std::atomic<int> Kbitu{0};  // encoder target of the running capture
  std::atomic<int> Sirka{0};  // width the running capture was started with; 0 = not scaled
  std::atomic<bool> TelemetrieVidena{false};
  std::atomic<std::int64_t> Odezva{0};  // last round trip, ns
  std::atomic<int> Ztrata{0};           // last loss per mille plus one; 0 = none yet
  std::atomic<bool> ObrazPozastaven{false};

  zaklad::Trvani PosledniOdezva() const { return zaklad::Trvani(Odezva.load()); }
};

StavKvalityVysilace& kvalitaVysilace();

// The three frame times the frame callback writes and the sharpening reads: Unix nanoseconds of
// the last encoded frame, the last key frame and the last motion frame; 0 = never.
struct CasySnimku {
  std::atomic<std::int64_t> Posledni{0};
  std::atomic<std::int64_t> Klicovy{0};
  std::atomic<std::int64_t> Pohyb{0};
};

// The capture rectangle: left, top, width, height.
struct Vyrez {
  int Vlevo = 0;
  int Nahore = 0;
  int Sirka = 0;
  int Vyska = 0;
};

// What the picture path reads of the control channel's switches; each reads or writes under
// the switches' own lock.
struct PrepinaceObrazu {
  std::function<int()> vybranaKvalita;
  std::function<int()> vybranyMonitor;
  // The capture rectangle, or (0, 0, default width, default height) while there is none.
  std::function<Vyrez(int vychoziSirka, int vychoziVyska)> aktualniVyrez;
  // Stores the selected index only (going back after a failed switch).
  std::function<void(int)> nastavMonitor;
};

inline int mezRungu(int rung) { return std::clamp(rung, 0, prenos::PocetRungu - 1); }

// The rung the transmitter starts on, and the quality switch moves to, for a quality choice.
inline int startovniRung(int volba) { return volba == prenos::KvalitaNizka ? 5 : 1; }

}  // namespace prikazy
