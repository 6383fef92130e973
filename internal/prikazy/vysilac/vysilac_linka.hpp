// The transmitter's side of the file layer's link view: the technician's transfer wish (mode and
// whether the picture is watched), the gate after the picture resumes, and what the link carries,
// handed to the file senders' send window as one StavLinky.
#pragma once

#include <cstdint>
#include <functional>

#include "prenos/zebricek.hpp"
#include "prikazy/soubory/okno.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// The link for the send window: the technician's last round trip (0 before any telemetry), video
// bytes in the last regulation window, capacity and rung rate, mode and paused picture;
// FrontaObrazu stays 0 (the window reads "obraz" itself).
StavLinky linkaProSoubory();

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
