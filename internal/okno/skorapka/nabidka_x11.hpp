// The popup-menu window: a child of the main (or the detached) window that shows the open popup
// menu where it reaches beyond the drawn content and above the remote screen's video child, which
// it stays on top of. Rows, hover and clicks stay the hit table's: this window only paints the menu
// and hands its pointer back in the parent's pixels. Window thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "okno/skorapka/hlavni.hpp"
#include "platno/platno.hpp"
#include "x11/atomy.hpp"
#include "zaklad/log.hpp"

namespace okno {

// Rows a notch of the wheel moves a menu taller than its window by.
inline constexpr int RadkuNaZarez = 3;

struct HakyNabidky {
  // The open menu's rectangle in the parent's pixels; none while no menu with rows is open.
  std::function<std::optional<x11::Obdelnik>()> obdelnik;
  // Paints the menu into a w × h picture.
  std::function<void(platno::Platno&, int sirka, int vyska)> kresli;
  // The pointer moved to (x, y) of the parent; true when the hover changed (both repaint).
  std::function<bool(int x, int y)> najeti;
  // The button was released at (x, y) of the parent.
  std::function<void(int x, int y)> pusteni;
  // The wheel turned over the menu by `zarezu` notches (down positive).
  std::function<void(int zarezu)> kolecko;
  // The parent's repaint request.
  std::function<void()> obnovRodice;
  // The parent's scale: the corners are rounded by 20 × scale pixels.
  std::function<float()> meritko;
};

class OknoNabidky {
 public:
  // `trida`: the window's class ("VorlanexNabidka"); `hlasitSelhani`: a failed creation is logged.
  OknoNabidky(Display* d, Window rodic, std::string trida, HakyNabidky haky, bool hlasitSelhani,
              zaklad::Log& log = zaklad::chyby());
  ~OknoNabidky();
  OknoNabidky(const OknoNabidky&) = delete;
  OknoNabidky& operator=(const OknoNabidky&) = delete;

  // Shows the window at the open menu's rectangle (created at the first menu, then kept), painted
  // and rounded; hides it while no menu is open.
  void posad();
  // Takes the events of its own window and watches the parent's children; true when taken.
  bool udalost(const XEvent& e);

  Window okno() const { return w_; }
  bool videt() const { return videt_; }
  std::optional<x11::Obdelnik> obdelnik() const { return kde_; }

 private:
  bool vytvor();

  Display* d_;
  Window rodic_;
  std::string trida_;
  HakyNabidky h_;
  bool hlasit_;
  zaklad::Log* log_;
  Window w_ = None;
  bool videt_ = false;
  std::optional<x11::Obdelnik> kde_;
};

// The main window's menu window ("VorlanexNabidka"), its pointer going to the main window's hit
// table: hover as there, a release dispatches the id under it. `obdelnik` and `kresli` are the open
// menu's rectangle and painter; the shell calls `posad` after each paint of the main window. Its
// event handler stays with the window: the menu lives until the loop has ended.
std::unique_ptr<OknoNabidky> nabidkaHlavnihoOkna(HlavniOkno& o, std::function<std::optional<x11::Obdelnik>()> obdelnik,
                                                 std::function<void(platno::Platno&, int, int)> kresli,
                                                 std::function<void(int id)> provedAkci);

class Kresleni;
// The same, the menu's rectangle and picture from the frame entries `k` (kept by the caller).
std::unique_ptr<OknoNabidky> nabidkaHlavnihoOkna(HlavniOkno& o, Kresleni& k, std::function<void(int id)> provedAkci);

}  // namespace okno
