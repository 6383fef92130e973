// The desktop source of the capture thread: the outputs (monitors), their
// duplication and the next changed picture of each. The X11 layer is installed at
// start; tests may install a scripted one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "snimac/kodovac.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace snimac {

// One output in desktop coordinates.
struct Vystup {
  int X = 0;
  int Y = 0;
  int Sirka = 0;
  int Vyska = 0;
  std::string Jmeno;  // the device's name; may be empty
};

enum class Ziskani {
  Snimek,          // a changed picture
  Vyprselo,        // nothing changed within the wait
  PristupZtracen,  // the desktop was reconfigured: duplicate again
  Chyba,           // any other failure (kod)
};

struct Ziskano {
  Ziskani stav = Ziskani::Vyprselo;
  std::uint32_t kod = 0;
  ObrazBgra obraz;     // valid until the entry's next picture, its duplication again or its release
  ZmeneneRadky zmena;  // of `obraz` since the entry's previous picture
};

class Zdroj {
 public:
  virtual ~Zdroj() = default;
  // Connects (the graphics device); the failure text is "%s (0x%08lX)".
  virtual zaklad::Vysledek<void> otevri() = 0;
  virtual std::vector<Vystup> vystupy() = 0;
  // Duplicates `vystup` into capture entry `polozka`; its first picture comes at once.
  virtual zaklad::Vysledek<void> zdvoj(int polozka, const Vystup& vystup) = 0;
  virtual void uvolni(int polozka) = 0;
  virtual bool maZdvojeni(int polozka) const = 0;
  // Waits up to `cekej` for the entry's next changed picture.
  virtual Ziskano ziskej(int polozka, zaklad::Trvani cekej) = 0;
};

// Makes a source; `interval` is the shortest gap between two pictures of one entry.
using TovarnaZdroje = std::function<std::unique_ptr<Zdroj>(zaklad::Trvani interval)>;

// The X11 source (MIT-SHM pictures, XDamage changes, RandR monitors). `hodiny` decides when a
// change may be taken (the frame-rate cap); the waits for the server stay real.
std::unique_ptr<Zdroj> novyZdrojX11(zaklad::Trvani interval, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

}  // namespace snimac
