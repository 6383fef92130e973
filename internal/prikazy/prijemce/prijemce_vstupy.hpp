// The receiver's input queue between the surface and the input pump, and the pieces of the pump
// and of the pulses that tests look at directly.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "prenos/zpravy.hpp"
#include "zaklad/cas.hpp"

namespace prikazy {

// A key or button let go: losing one would leave it held down on the customer's computer.
bool jeUvolneni(const prenos::Udalost& u);

// Up to 256 events; never blocks the surface. When full, the oldest mouse move makes room; with no
// move to drop, a new event is dropped unless it is a release, which is always kept. Closed once
// the pump that empties it has ended.
class frontaVstupu {
 public:
  static constexpr std::size_t Kapacita = 256;

  // False when the event was dropped (always once closed).
  bool vloz(const prenos::Udalost& u);
  // The next event, waiting up to `kolik` (real time); nothing on time-out or stop.
  std::optional<prenos::Udalost> vezmi(zaklad::Trvani kolik, std::stop_token stop);
  std::size_t velikost() const;
  // Lets go of what waits and refuses everything after.
  void zavri();

 private:
  mutable std::mutex m_;
  std::condition_variable_any cv_;
  std::deque<prenos::Udalost> q_;
  bool zavrena_ = false;
};

// The scripted mouse path of the input test, as fractions of the picture.
struct bodCesty {
  double x, y;
};
inline constexpr bodCesty skriptovanaCesta[] = {{0.35, 0.35}, {0.65, 0.35}, {0.65, 0.65}, {0.35, 0.65}, {0.5, 0.5}};

}  // namespace prikazy
