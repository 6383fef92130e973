// The metrics pill: a small rounded label with the session's metrics text in the bottom-right
// corner of the session area of whichever window shows the session. Clicks go through it to the
// session view below (its input region is empty). X does not blend a child window with what lies
// below it, so the pill is drawn opaque in the colours its 150/255 translucency gives over the
// black of the session view. Window thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string_view>

#include "okno/stav/stav.hpp"
#include "platno/platno.hpp"
#include "zaklad/log.hpp"

namespace okno {

namespace barvy_pilulky {
// rgb(10,13,17) and rgb(132,148,168) at 150/255 over black.
inline constexpr platno::Barva Pozadi{6, 8, 10}, Text{78, 87, 99};
}  // namespace barvy_pilulky

// The windows that can host the pill: client sizes and scales.
struct OknaPilulky {
  Window hlavni = None;
  int sirka = 0, vyska = 0;
  float meritko = 1;
  Window vytrzene = None;  // None while there is no detached window
  int sirkaVytrzene = 0, vyskaVytrzene = 0;
  float meritkoVytrzene = 1;
};

struct MistoPilulky {
  bool videt = false;
  Window hostitel = None;
  int x = 0, y = 0, sirka = 0, vyska = 0;
  int pismo = 11;  // character height in pixels
};

// Where the pill goes for the state shown (`sirkaTextu` measures the text in the pill's font).
MistoPilulky mistoPilulky(const StavKresleni& s, const OknaPilulky& o, std::string_view text,
                          const std::function<int(std::string_view, const platno::Pismo&)>& sirkaTextu);
platno::Pismo pismoPilulky(int vyska);

class Pilulka {
 public:
  Pilulka(Display* d, zaklad::Log& log = zaklad::chyby());
  ~Pilulka();
  Pilulka(const Pilulka&) = delete;
  Pilulka& operator=(const Pilulka&) = delete;

  // The metrics text (159 units); none empties it.
  void nastavText(MoznyText t) { text_.nastav(t.value_or("")); }
  std::string_view text() const { return text_.pohled(); }
  // Creates the window as a child of the main window when there is none; false on failure (logged).
  bool vytvor(Window hlavni);
  // Places, shows or hides it for the state shown.
  void umisti(const StavKresleni& s, const OknaPilulky& o);
  // Stays above the siblings of its parent (the session's video); never takes an event itself.
  void udalost(const XEvent& e);
  // The detached window goes away: the pill is hidden and given back to the main window.
  void vratHlavnimu(Window vytrzene, Window hlavni);

  Window okno() const { return w_; }
  Window rodic() const { return rodic_; }
  bool videt() const { return videt_; }

 private:
  void skryj();

  Display* d_;
  zaklad::Log* log_;
  Window w_ = None, rodic_ = None;
  bool videt_ = false;
  Text<160> text_;
};

}  // namespace okno
