// The customer's frame while a technician is connected: a red glow along the edges of the primary
// monitor, a dark bar at its top centre saying who is connected and for how long, and an "Ukončit"
// button on the bar that ends the session. Override-redirect windows, on a connection of their own
// that the window thread serves (the button's XInput2 events never meet the main window's
// handlers): the glow and the bar let clicks through (empty input regions), the button takes them,
// and a click injected through XTEST (what the remote technician's input is) does nothing. X cannot
// keep windows out of a screen capture, so the frame shows in the captured picture.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "okno/stav/text.hpp"
#include "x11/spojeni.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"

namespace okno {

class HlavniOkno;
struct PruhledRamecku;

// The bar's running time: "m:ss" below an hour, "h:mm:ss" from then on.
std::string trvaniRamce(std::int64_t ms);
// The bar's caption for the technician's name ("Technik" when it is empty), at most 191 units.
std::string titulekRamce(std::string_view jmeno);
// The glow's pixel d pixels from the nearest monitor edge, premultiplied 0xAARRGGBB (0 from 120 on).
std::uint32_t pixelZare(int d);

inline constexpr int SirkaListy = 420, VyskaListy = 44, SirkaTlacitkaRamce = 90, VyskaTlacitkaRamce = 30;
inline constexpr int SirkaZare = 120;

struct HakyRamce {
  // A local click on "Ukončit" (default: the application's end of the customer's session).
  std::function<void()> ukoncit;
  // Starts (true) or stops the bar's one-second tick, which calls `tik`.
  std::function<void(bool)> hodiny;
  // Runs before the connection closes (its descriptor leaves the loop).
  std::function<void()> konec;
};

class Ramecek {
 public:
  Ramecek(std::unique_ptr<x11::Spojeni> spojeni, HakyRamce haky, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
          zaklad::Log& log = zaklad::chyby());
  ~Ramecek();
  Ramecek(const Ramecek&) = delete;
  Ramecek& operator=(const Ramecek&) = delete;

  // Replaces any frame by a new one for the technician's name (none: "Technik") and
  // starts its time from zero; false when there is no monitor or the bar could not be made (the
  // glow may stay then).
  bool zapniRamec(MoznyText jmeno);
  // Removes the button, stops the tick, removes the bar and then the glow; each only when present.
  void vypniRamec();
  // The bar's new time; the frame stays above other windows.
  void tik();
  // The connection's descriptor; when it is readable, zpracujUdalosti.
  int fd() const;
  // Handles every event the connection has (the button's presses and releases).
  void zpracujUdalosti();
  Window lista() const { return lista_; }
  Window drzak() const { return drzak_; }
  Window tlacitko() const { return tlacitko_; }
  std::string_view jmeno() const { return jmeno_.pohled(); }
  // What the bar shows now as its time.
  std::string cas() const;
  bool stisknuto() const { return stisknuto_; }

 private:
  struct Monitor {
    int x = 0, y = 0, sirka = 0, vyska = 0;
  };
  std::optional<Monitor> primarni() const;
  Window vytvorZari(const Monitor& m);
  Window novyPrekryv(Window rodic, int x, int y, int sirka, int vyska, const char* trida);
  // Removes the button, its holder and the bar (the tick stops).
  void zrusListu();
  void nakresliListu();
  void nakresliTlacitko();
  void navrch();

  void udalost(XEvent& e);
  // A click on "Ukončit" marked injected or not, as the button's events give it: one injected
  // through XTEST is ignored, a local one ends the session.
  void klik(bool vstrknuty);
  // Tests click as the customer's own hand: every press on the test's X server comes through XTEST.
  friend struct PruhledRamecku;

  std::unique_ptr<x11::Spojeni> spojeni_;
  Display* d_;
  HakyRamce haky_;
  zaklad::Hodiny* hodiny_;
  zaklad::Log* log_;
  int xi_ = -1;  // XInput2's opcode, -1 without it
  Window zare_ = None, lista_ = None, drzak_ = None, tlacitko_ = None;
  Colormap barvyZare_ = None;
  Text<128> jmeno_;
  zaklad::Okamzik zacatek_{};
  bool stisknuto_ = false, stiskVstrknuty_ = false;
};

// The frame on the main window's display, served by its loop (the connection's descriptor, the
// tick as loop timer 105); a local click calls chceUkoncitZOkna. Nothing when the display cannot
// be opened. It must go before the window does.
std::unique_ptr<Ramecek> ramecekHlavnihoOkna(HlavniOkno& o);

}  // namespace okno
