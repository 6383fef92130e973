// The main window's input on X: XInput2 pointer and key events become the records of
// okno/zasahy/vstup.hpp, with the injected flag of their source device; presses on the console's
// caption and bands become window-manager moves and resizes (_NET_WM_MOVERESIZE); the window's
// states (_NET_WM_STATE) and the pointer's cursor by what is under it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <utility>
#include <functional>
#include <optional>

#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/pole_okna.hpp"
#include "okno/zasahy/klik.hpp"
#include "okno/zasahy/vstup.hpp"
#include "okno/zasahy/zasahy.hpp"

namespace okno {

// The window-manager states we ask for.
enum class StavOkna { Maximalizovano, CelaObrazovka, Navrchu, Pozornost };

// _NET_WM_STATE of one window. With a window manager, a mapped window asks it (a client message to
// the root); without one (a bare X server) the window sets the property itself, and for maximised
// and full screen also its geometry (the work area, the screen), restored when the state goes.
class StavyOkna {
 public:
  StavyOkna(Display* d, Window okno, bool spravceOken);
  void nastav(StavOkna stav, bool zapnout);
  bool ma(StavOkna stav) const;
  void prepniMaximalizaci() { nastav(StavOkna::Maximalizovano, !ma(StavOkna::Maximalizovano)); }

 private:
  void nastavVlastnost(StavOkna stav, bool zapnout);
  void nastavGeometrii(StavOkna stav, bool zapnout);

  Display* d_;
  Window okno_;
  bool spravce_;
  Atom netState_ = None, maxV_ = None, maxH_ = None, cela_ = None, nahore_ = None, pozornost_ = None;
  std::optional<XRectangle> predtim_;  // the geometry before maximised or full screen, without a manager
};

// _NET_WM_MOVERESIZE's direction for a band, or the move for the caption; −1 for the client area.
int smerPresunu(Okraj o);
// Asks the window manager to move or resize `okno` with the pointer, from a press of `tlacitko`
// at (x, y) on the root window. The press's grab is let go first, so the manager can take it.
void pozadejPresun(Display* d, Window okno, Okraj o, int xKoren, int yKoren, int tlacitko, int zarizeni);

// The console's frame: no decorations of the window manager (Motif hints; the window draws its own
// caption) and resizable down to 1000 × 700 design units at `meritko`. `konzole` false takes the
// decorations back; the customer screens' fixed size is the window's own.
void ramKonzole(Display* d, Window okno, bool konzole, float meritko);

// The pointer's shapes: arrow, hand, text beam (the hit table's cursor kinds) and the bands'.
class Kurzory {
 public:
  explicit Kurzory(Display* d);
  ~Kurzory();
  Kurzory(const Kurzory&) = delete;
  Kurzory& operator=(const Kurzory&) = delete;
  // The cursor over a band or the caption (okraj), else of hit-table kind `druh`.
  Cursor pro(Okraj okraj, int druh) const;

 private:
  Display* d_;
  std::array<Cursor, 3> druhy_{};
  std::array<Cursor, 10> okraje_{};  // by Okraj
};

// XInput2 events of the main window to `vstup`. Takes only the events of `okno`.
class VstupX11 {
 public:
  // Selects the pointer, key and leave events on `okno`; false when the server has no XInput 2.2.
  VstupX11(Display* d, Window okno, VstupOkna& vstup, const Zasahy& zasahy, StavyOkna& stavy);
  bool funguje() const { return opcode_ >= 0; }
  // One event of the connection; true when it was ours.
  bool udalost(XEvent& e);
  // The edit fields get keys and left presses first (core events no longer come once XInput2 is
  // selected).
  void napojPole(PoleHlavnihoOkna* pole) { pole_ = pole; }
  // Key presses of another window of this connection (the detached one): true when it took them.
  void napojKlavesyJinde(std::function<bool(const XIDeviceEvent&)> f) { jinde_ = std::move(f); }

 private:
  void tlacitko(const XIDeviceEvent& e, bool stisk);
  void klavesa(const XIDeviceEvent& e);
  void ukazKurzor(const XIDeviceEvent& e);
  UdalostMysi zaznam(const XIDeviceEvent& e, bool sZdrojem) const;

  Display* d_;
  Window okno_;
  VstupOkna& vstup_;
  const Zasahy& zasahy_;
  StavyOkna& stavy_;
  Kurzory kurzory_;
  Cursor kurzor_ = None;
  int opcode_ = -1;
  PoleHlavnihoOkna* pole_ = nullptr;
  std::function<bool(const XIDeviceEvent&)> jinde_;
};

// The main window's whole input path: dispatcher, routing and the XInput2 events, hooked into the
// window's event handlers. Lives as long as the window. `stavy` is the window's one keeper of its
// states (the caption's maximise and the layouts must share what they saved of the geometry).
class VstupHlavnihoOkna {
 public:
  VstupHlavnihoOkna(HlavniOkno& okno, HodnotySkorapky& hodnoty, SkorapkaAkci& skorapka, StavyOkna& stavy);
  VstupHlavnihoOkna(const VstupHlavnihoOkna&) = delete;
  VstupHlavnihoOkna& operator=(const VstupHlavnihoOkna&) = delete;
  Dispecer& dispecer() { return dispecer_; }
  VstupOkna& vstup() { return vstup_; }
  StavyOkna& stavy() { return stavy_; }
  void napojPole(PoleHlavnihoOkna* pole) { x_.napojPole(pole); }
  void napojKlavesyJinde(std::function<bool(const XIDeviceEvent&)> f) { x_.napojKlavesyJinde(std::move(f)); }

 private:
  Dispecer dispecer_;
  VstupOkna vstup_;
  StavyOkna& stavy_;
  VstupX11 x_;
};

}  // namespace okno
