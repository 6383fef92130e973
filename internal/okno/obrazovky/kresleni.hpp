// The frame entries the window thread calls to paint: the main window, the detached session window
// and the popup menu window, each over a canvas of that window's back buffer. The main paint computes
// the frame's layout (scale, offset, content size: design units to pixels), clears to the look's
// background, calls the painter registered for the screen number, then draws the open popup menu
// and the tooltip under the mouse. Screens register their painters here as they are written.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "okno/obrazovky/prvky/nabidka.hpp"
#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

// The customer screens' design canvas.
inline constexpr float SirkaZakaznika = 460, VyskaZakaznika = 508;

using Malir = std::function<void(Snimek&)>;

class Kresleni {
 public:
  using Log = std::function<void(std::string_view)>;
  // `log`: the window's log callback, told when the canvas size of a look changes.
  explicit Kresleni(Log log = {}) : log_(std::move(log)) {}

  // The painter of screen n (0..13); screen 0's also paints every unknown number.
  void nastavMalire(int obrazovka, Malir m);
  // The detached window's content (tab bar, session panel or files).
  void nastavMaliraVytrzeneho(Malir m) { vytrzene_ = std::move(m); }

  // The main frame's layout from the client size in pixels, into the state.
  void kresleniSpocitejMeritko(StavKresleni& s, float w, float h);

  // Paints the main window's frame of w × h pixels.
  void kresleniKresli(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h);
  // Paints the detached window (its own scale, hit table B); the main frame's layout is kept.
  void kresleniKresliVytrzene(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h, float meritko);
  // Paints the popup menu window placed over the rectangle kresleniObdelnikNabidky gives.
  void kresleniKresliOknoNabidky(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h);
  // The same for a menu opened in the detached window, at that window's scale.
  void kresleniKresliOknoNabidkyVytrzene(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h, float meritko);
  // The pixel rectangle (in the detached window) of a menu the last detached paint drew open.
  std::optional<ObdelnikOkna> kresleniObdelnikNabidkyVytrzene(StavKresleni& s, platno::Platno& mereni, float meritko);

  // Whether the application's question shows over a session in the main (or the detached) window,
  // whose picture area the session's video covers: the shell then shows the question's part there
  // in a window of its own above the video.
  static bool kresleniOtazkaNadRelaci(const StavKresleni& s, bool vytrzene);
  // Paints that window over rectangle `kde` (pixels) of the main window, as the last main frame
  // drew the question there.
  void kresleniKresliOknoOtazky(StavKresleni& s, Zasahy& z, platno::Platno& p, const ObdelnikOkna& kde);
  // The same in the detached window of w × h pixels at its scale.
  void kresleniKresliOknoOtazkyVytrzene(StavKresleni& s, Zasahy& z, platno::Platno& p, const ObdelnikOkna& kde, int w,
                                        int h, float meritko);

 private:
  // The main frame's layout values, saved around the detached and popup paints.
  struct Rozvrzeni {
    float meritko, posunX, posunY, sirkaObsahu, vyskaObsahu;
    Obdelnik kotva;
    bool vytrzene;
  };
  static Rozvrzeni uloz(const StavKresleni& s);
  static void obnov(StavKresleni& s, const Rozvrzeni& r);
  // Puts the detached paint's copy of the anchor and content width in place, at scale m.
  void nastavVytrzene(StavKresleni& s, float m) const;
  void kresliOknoNabidky(StavKresleni& s, Zasahy& z, platno::Platno& p, int w, int h);
  static void kresliOknoOtazky(StavKresleni& s, Zasahy& z, platno::Platno& p, const ObdelnikOkna& kde);
  static void kresliBublinu(Snimek& k);

  Log log_;
  std::array<Malir, 14> malire_{};
  Malir vytrzene_;
  // The client size last logged for the technician look [0] and the customer look [1].
  std::array<std::array<float, 2>, 2> zalogovano_{};
  // What the last detached paint left for its popup menu.
  struct {
    Obdelnik kotva;
    float sirkaObsahu = 0, vyskaObsahu = 0;
    bool nabidka = false;
  } vytrzena_;
};

}  // namespace okno
