// The main window (class "VorlanexOkno") on the window thread's own X connection: its size and
// place from the work area, the back-buffer it is painted into once per loop turn, and the list of
// handlers other parts of the shell hook into for X events. Everything here runs on the window
// thread; other threads reach it through the posts (posty.hpp) and queries under `zamekStavu`.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "okno/skorapka/posty.hpp"  // zaloguj
#include "okno/skorapka/schranka_x11.hpp"
#include "okno/skorapka/smycka.hpp"
#include "okno/stav/stav.hpp"
#include "okno/zasahy/zasahy.hpp"
#include "platno/platno.hpp"
#include "x11/atomy.hpp"
#include "x11/spojeni.hpp"

namespace okno {

// The customer screens' window: scale and client size from the work area's height, centred in it.
struct Umisteni {
  double meritko = 1;
  int sirka = 460, vyska = 508;  // client area
  int x = 0, y = 0;
};
// s = 0.42 × height / 508 clamped to 1 … 2; the client area 460s × 508s, truncated.
Umisteni umisteniOkna(const x11::Obdelnik& plocha);

// Paints `f` straight onto a drawable of the default visual (a window or the back-buffer).
void kresliNa(Display* d, Drawable kam, int sirka, int vyska, const std::function<void(platno::Platno&)>& f);

// The DPI the desktop sets for its fonts (Xft.dpi in the resource database); 96 without one.
std::uint32_t dpiDispleje(Display* d);

class HlavniOkno {
 public:
  // Draws one frame of `sirka` × `vyska` pixels.
  using Kresli = std::function<void(platno::Platno&, int sirka, int vyska)>;
  // Sees every event of the connection first; true when it took the event.
  using ObsluhaUdalosti = std::function<bool(XEvent&)>;

  struct Volby {
    std::string displej;  // empty: $DISPLAY
    zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();
    Kresli kresli;
  };

  // Creates the window hidden, sized and placed, and logs the three start-up lines; nothing when
  // the display cannot be opened or the window cannot be made.
  static std::unique_ptr<HlavniOkno> vytvor(Volby v);
  ~HlavniOkno();
  HlavniOkno(const HlavniOkno&) = delete;
  HlavniOkno& operator=(const HlavniOkno&) = delete;

  Display* displej() const { return spojeni_->d(); }
  // Whether the X server went away under the window.
  bool displejOdesel() const { return spojeni_->mrtve(); }
  Window okno() const { return okno_; }
  Smycka& smycka() { return smycka_; }
  // Held by the window thread while it handles an event, applies posts or paints; queries of
  // other threads take it to read the state.
  std::mutex& zamekStavu() { return zamek_; }
  StavKresleni& stav() { return *stav_; }
  Zasahy& zasahy() { return *zasahy_; }
  // The clipboard the window owns and pastes from.
  SchrankaOkna& schranka() { return *schranka_; }
  const Umisteni& umisteni() const { return umisteni_; }
  std::uint32_t dpi() const { return dpi_; }
  int sirka() const { return sirka_; }
  int vyska() const { return vyska_; }
  bool spravceOken() const { return spravceOken_; }

  void pridejObsluhu(ObsluhaUdalosti o) { obsluhy_.push_back(std::move(o)); }
  // What closing the window (the window manager's close request) does; without one it destroys it.
  void priZavreni(std::function<void()> f) { priZavreni_ = std::move(f); }
  // Runs on the window thread when the loop was woken (posted work waits).
  void priProbuzeni(std::function<void()> f) { priProbuzeni_ = std::move(f); }
  // Runs on the window thread after the client area changed size.
  void priZmeneVelikosti(std::function<void()> f) { priZmeneVelikosti_ = std::move(f); }
  void nastavKresleni(Kresli k) { kresli_ = std::move(k); }
  // Runs on the window thread after each paint reached the window (windows that follow the frame).
  void poKresleni(std::function<void()> f) { poKresleni_ = std::move(f); }

  // The repaint request: one paint at the end of this loop turn.
  void obnov() { spina_ = true; }
  // Only this rectangle of the window is painted again at the end of this turn (with others asked
  // for meanwhile, their union).
  void obnov(const ObdelnikPixelu& r);
  // Shows the window (normal state), raised and focused.
  void ukaz();
  void skryj();
  // Mapped and not minimised: kept by the window thread from its events, so any thread reads it
  // without a round trip to the server.
  bool videt() const { return videt_.load(); }
  // Brings the window up: shown, raised, with the input focus (through the window manager when
  // one runs).
  void doPopredi();
  // Fixed client size (min = max).
  void pevnaVelikost(int sirka, int vyska) { velikosti(sirka, vyska, sirka, vyska); }
  // Size limits for the window manager; 0 for no maximum.
  void velikosti(int minSirka, int minVyska, int maxSirka, int maxVyska);
  // The client area's place on the screen now.
  x11::Obdelnik misto() const;
  // Ends the loop; the window is destroyed.
  void znic();
  bool znicene() const { return okno_ == None; }

  // The loop: runs until the window is destroyed; 0.
  int bez();

 private:
  HlavniOkno() = default;
  void udalosti();
  void udalost(XEvent& e);
  void kresli();
  void zahodBuffer();
  void obnovVidet() { videt_ = okno_ != None && namapovano_ && !zmenseno_; }

  std::unique_ptr<x11::Spojeni> spojeni_;
  Window okno_ = None;
  Atom wmProtocols_ = None, wmDelete_ = None, netActive_ = None, netState_ = None, netHidden_ = None, wmState_ = None;
  Smycka smycka_;
  std::mutex zamek_;
  std::unique_ptr<StavKresleni> stav_;
  std::unique_ptr<Zasahy> zasahy_;
  std::unique_ptr<SchrankaOkna> schranka_;
  Umisteni umisteni_;
  std::uint32_t dpi_ = 96;
  int sirka_ = 0, vyska_ = 0;
  bool spravceOken_ = false, namapovano_ = false, zmenseno_ = false, spina_ = true;
  std::optional<ObdelnikPixelu> cast_;  // asked for alone, without spina_
  std::atomic<bool> videt_{false};
  Pixmap buffer_ = None;
  int sirkaBufferu_ = 0, vyskaBufferu_ = 0;
  std::vector<ObsluhaUdalosti> obsluhy_;
  std::function<void()> priZavreni_, priProbuzeni_, priZmeneVelikosti_, poKresleni_;
  long maska_ = 0;
  Kresli kresli_;
};

}  // namespace okno
