// The desktop repeater: after a key-frame request the last captured desktop is
// encoded again a few times, so the key frame comes even while nothing changes.
#pragma once

#include <functional>
#include <optional>

#include "zaklad/cas.hpp"

namespace snimac {

struct opakovacPlochy {
  zaklad::Trvani Prodleva{};  // first repeat after a request
  zaklad::Trvani Odstup{};    // gap before the second repeat, doubled after each
  int Pokusu = 0;
  std::function<bool()> SmyckaZije;  // may a repeat run at all

  int zbyva = 0;
  zaklad::Trvani odstup{};
  zaklad::Okamzik nejdrivV{};

  void Zadost(zaklad::Okamzik t);
  // Live changing frames make repeats unnecessary.
  void Snimek(bool klicovy);
  // Whether a repeat is due now (and counts it).
  bool Tik(zaklad::Okamzik ted);
  // There is no desktop to repeat.
  void NeniPlocha();
  // The time until the next repeat; nothing when none is owed.
  std::optional<zaklad::Trvani> DoDalsiho(zaklad::Okamzik ted) const;
};

// The repeater of the running capture (process-wide). `opakuj` re-encodes the last
// desktop and tells whether there was one; `zije` (by default: the capture loop has
// been less than 3 s in its current step) allows the repeats.
void spustOpakovac(int fps, std::function<bool()> opakuj, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                   std::function<bool()> zije = {});
void zastavOpakovac();
// A key frame was asked for at `t` (the repeater's clock when not given).
void oznamZadost();
void oznamZadost(zaklad::Okamzik t);
void zaznamenejSnimek(bool klicovy);

}  // namespace snimac
