// The technician's side of the transfer wish: the transfer mode chosen in the settings, and the
// watch that tells the machine ("SO") the mode and whether the session's picture is on screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "prikazy/prijemce/prijemce.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

// The process's transfer mode from the technician's settings (above 2 stores 0).
void NastavRezimPrenosu(std::uint8_t rezim);
std::uint8_t RezimPrenosu();
// The mode, and whether the surface's picture is shown (a surface that cannot tell counts as shown).
std::pair<std::uint8_t, bool> praniProPlochu(PlochaRelace& plocha);

// Every 100 ms while `pripraveno` holds: sends "SO" the first time on a usable control channel and
// whenever mode or visibility changed; `pozastaveno` says whether the machine was told the picture
// is hidden. Ends when `stop` closes.
void hlidejPraniPrenosu(const zaklad::Signal& stop, std::shared_ptr<PlochaRelace> plocha,
                        const std::function<bool()>& pripraveno, const PosliOvladani& posli,
                        std::atomic<bool>& pozastaveno, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

}  // namespace prikazy
