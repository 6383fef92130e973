// The detached session window (class "VorlanexVytrzena"): the session's tab bar and panel drawn
// at the top, 85 design units high, from the same state with its own hit table and scale, and the
// session's display surface below them, which the logic places into the area this window reports.
// It has no system caption: the empty header moves the window, its edges resize it. Its own
// popup-menu child is "VorlanexVytrzenaNabidka". Window thread only.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "okno/most/obsluha.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/nabidka_x11.hpp"
#include "okno/skorapka/otazka_x11.hpp"
#include "okno/skorapka/pilulka.hpp"
#include "okno/stav/stav.hpp"
#include "okno/zasahy/zasahy.hpp"
#include "platno/platno.hpp"
#include "zaklad/log.hpp"

namespace okno {

struct HakyVytrzeneho {
  // Paints the window's w × h picture at the scale (the detached frame).
  std::function<void(platno::Platno&, int sirka, int vyska, float meritko)> kresli;
  // The click dispatcher, run with the detached-window flag set.
  std::function<void(int id)> provedAkci;
  // The main window's repaint request.
  std::function<void()> obnovHlavni;
  // The pill follows size changes.
  std::function<void()> umistiPilulku;
  // The open popup menu of this window: its rectangle in this window's pixels and its picture.
  std::function<std::optional<x11::Obdelnik>()> obdelnikNabidky;
  std::function<void(platno::Platno&, int sirka, int vyska)> kresliNabidku;
  // The application's question over the session area (its pixel rectangle here), when it shows:
  // its picture there, above the session's video.
  std::function<void(platno::Platno&, const x11::Obdelnik& kde)> kresliOtazku;
  std::function<bool()> otazkaNadRelaci;
  // The main window's hit test, which knows the menu rows (a release on the menu).
  std::function<int(int x, int y)> coJePodHlavnim;
  // Reports to the application (by default the …ZOkna calls).
  std::function<void(Popisovac, int x, int y, int sirka, int vyska)> vytrzeno;
  std::function<void(int x, int y, int sirka, int vyska)> velikost;
  std::function<void()> chceUkoncit;
  std::function<void(int od, int kam)> zalozkaPresunuta;
  // Starts (true) or stops the shell's 1-second timer that calls `tik` while the window exists.
  std::function<void(bool)> hodiny;
};

// The header's height in pixels at a scale.
int hlavickaVytrzene(float meritko);

// The window's size for a session area of w × h under the header, fitted into the work area and
// centred there.
x11::Obdelnik mistoVytrzene(int sirka, int vyska, float meritko, const x11::Obdelnik& plocha);

class Vytrzene {
 public:
  // `spravceOken`: a window manager runs (it maximises, moves and resizes; else the window does).
  Vytrzene(Display* d, bool spravceOken, StavKresleni& s, Zasahy& z, HakyVytrzeneho h,
           zaklad::Log& log = zaklad::chyby());
  ~Vytrzene();
  Vytrzene(const Vytrzene&) = delete;
  Vytrzene& operator=(const Vytrzene&) = delete;

  // The title (127 units; none empties it, and an empty one shows "Relace").
  void nastavTitulek(MoznyText t) { titulek_.nastav(t.value_or("")); }
  // Opens the window for a session area of w × h at the main window's scale, shown maximised, and
  // reports its area; an existing window is only reported again, with an empty area.
  void vytvor(int sirka, int vyska, float meritkoHlavniho);
  // Closes the window and its menu; the pill goes back to the main window.
  void zavri(Pilulka* pilulka, Window hlavni);
  void doPopredi();
  // A repaint, and the menu placed again.
  void prekresli();
  // The clock in the header: the 1-second timer of the shell while the window exists.
  void tik();
  bool udalost(XEvent& e);
  // A key press of XInput2 (the main window's input hands over those of this window; while the
  // session's picture has the keyboard its keys go to the remote machine and never come here).
  // Tab and Shift+Tab move the focus among the controls in reading order, with its ring; Enter or
  // Space presses the focused one. While the question shows, its buttons are the only stops,
  // Enter without one focused answers its first button and Escape closes it, as in the main
  // window; in an open popup menu Tab walks its rows and Escape closes it. A held key's repeats
  // press nothing. True when it was this window's.
  bool klavesa(const XIDeviceEvent& e);

  bool existuje() const { return w_ != None; }
  // Exists, mapped and not iconic: kept from the window's events, read by any thread without a
  // round trip to the server.
  bool videt() const { return videt_.load(); }
  Window okno() const { return w_; }
  float meritko() const { return meritko_; }
  int sirka() const { return sirka_; }
  int vyska() const { return vyska_; }
  OknoNabidky* nabidka() { return nabidka_.get(); }
  OknoOtazky* otazka() { return otazka_.get(); }

 private:
  void nakresli();
  void ohlasVelikost();
  void stiskVHlavicce(const XButtonEvent& b, int id);
  // What a click on `id` does, or Enter on it.
  void akce(int id);
  // Drops a focus given on an earlier screen.
  void zapomenCiziFokus();
  // A press here takes the keyboard from the session's picture.
  void vezmiKlavesnici(Time cas);
  bool nabidkaVidet() const { return h_.obdelnikNabidky && h_.obdelnikNabidky(); }
  void maximalizuj(bool ano);
  bool jeMaximalizovane();
  void obnovVidet() { videt_ = w_ != None && namapovano_ && !zmenseno_; }

  Display* d_;
  StavKresleni* s_;
  Zasahy* z_;
  HakyVytrzeneho h_;
  zaklad::Log* log_;
  bool spravce_;
  Window w_ = None;
  float meritko_ = 1;
  int sirka_ = 0, vyska_ = 0;
  bool namapovano_ = false, maximalizovano_ = false, zmenseno_ = false;
  std::atomic<bool> videt_{false};
  std::optional<std::uint32_t> verzePriStisku_;  // the screen the held left button was pressed on
  std::uint32_t verzeFokusu_ = 0;                // the screen the focus was given on: another one drops it
  x11::Obdelnik predMaximalizaci_{};
  Text<128> titulek_;
  std::unique_ptr<OknoNabidky> nabidka_;
  std::unique_ptr<OknoOtazky> otazka_;
  Atom wmState_ = None, wmStavIkony_ = None, maxV_ = None, maxH_ = None, pohyb_ = None, motif_ = None;
};

// The main window's detached window: on its connection and event handlers, its clock on the loop's
// timers, a window manager as the main window found one; the main window's repaint request. Its
// event handler stays with the main window: it lives until the loop has ended.
std::unique_ptr<Vytrzene> vytrzeneHlavnihoOkna(HlavniOkno& o, HakyVytrzeneho h);
class Kresleni;
// The same, painted by the frame entries `k` (kept by the caller): the detached frame, its popup
// menu's rectangle and picture.
std::unique_ptr<Vytrzene> vytrzeneHlavnihoOkna(HlavniOkno& o, Kresleni& k, HakyVytrzeneho h);
// The pill's hosts as they are now.
OknaPilulky oknaPilulky(HlavniOkno& o, const Vytrzene& v);
// The pill stays above the session's video in whichever window hosts it.
void napojPilulku(HlavniOkno& o, Pilulka& p);

}  // namespace okno
