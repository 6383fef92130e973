// The transmitter's side of the file layer's link view: the technician's transfer wish (mode and
// whether the picture is watched), the gate after the picture resumes, and what the link carries.
#pragma once

#include <cstdint>
#include <functional>

#include "prenos/zebricek.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// The link as the file sender paces by it.
struct LinkaSouboru {
  zaklad::Trvani Odezva{};      // last round trip; 0 while no telemetry came
  bool VideoTece = false;       // video bytes flowed in the last regulation window
  std::int64_t Nic = 0;         // always 0
  std::int64_t Kapacita = 0;    // kbit/s
  std::int64_t KbituRungu = 0;  // kbit/s of the current rung
  int Rezim = 0;                // the technician's transfer mode
  bool Pozastaveno = false;
};
LinkaSouboru linkaProSoubory();

// After each regulation window, also while the picture is paused; changes nothing in the ladder.
void ohlasLinkuSouborum(const prenos::Zebricek& zebricek, zaklad::Okamzik ted, const prenos::Okno& okno);

// The technician's "SO": mode (0..2) and whether the session's picture is on screen. A picture
// shown again after a pause gets a key frame from `vynut` (may be empty).
void prijmiPraniPrenosu(int rezim, bool ukazan, const std::function<void()>& vynut,
                        zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(), zaklad::Log& log = zaklad::chyby());

// After a resume non-key frames are held back for 1 s until a key frame has passed.
bool propustSnimekPoObnoveni(bool klicovy, zaklad::Okamzik kdy);

// At each control hello: picture not paused, no resume gate, mode 0.
void zapomenPraniPrenosu();

}  // namespace prikazy
