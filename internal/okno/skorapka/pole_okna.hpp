// The main window's edit fields on X: they take the keyboard while one has the focus (keys through
// xkbcommon and the locale's compose table), take the presses on their rectangles (both handed over
// by the window's XInput2 input), are placed after
// every paint from the hit table and drawn over the frame, and turn what a field asks for into the
// dispatcher, the clipboard and the application's reports. Window thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>

#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/pole_x11.hpp"
#include "okno/stav/editace.hpp"

namespace okno {

struct HakyPoli {
  std::function<void(int id)> provedAkci;  // the click dispatcher
  std::function<void(std::string text)> doSchranky;
  // Reads the clipboard and calls back with its text (not at all when it holds none).
  std::function<void(std::function<void(std::string)>)> zeSchranky;
};

// Its event handler stays with the window: it lives until the window's loop has ended.
class PoleHlavnihoOkna {
 public:
  PoleHlavnihoOkna(HlavniOkno& o, HakyPoli h);
  PoleHlavnihoOkna(const PoleHlavnihoOkna&) = delete;
  PoleHlavnihoOkna& operator=(const PoleHlavnihoOkna&) = delete;

  Editace& editace() { return e_; }

  // After the frame is painted: the fields placed over their elements (`rozmisti`) and drawn.
  void rozmisti();
  void kresli(platno::Platno& p);
  // The frame painter with the fields over it, for HlavniOkno::nastavKresleni. While `zakryto`
  // holds (a question dims the frame) the fields are placed but not drawn: the dim covers them too.
  HlavniOkno::Kresli sPoli(HlavniOkno::Kresli ramec, std::function<bool()> zakryto);

  // The window's input (XInput2, vstup_x11) hands the fields its events first. A key press: true
  // when a field took it.
  bool klavesa(unsigned kod, unsigned drzene, unsigned zachycene, unsigned zamcene, int skupina);
  // A left press at (x, y) pixels; true when it landed in a field (then it is no click).
  bool stisk(int x, int y, bool shift, Time cas);
  // The pointer moved to x with the left button held: the pressed field selects.
  void tah(int x);
  void pusteni() { e_.pustMysi(); }
  // The keyboard to the field of element `id`, or back to the window for any other id.
  void fokusNa(int id);
  // F2 or the files' context menu.
  void zacniPrejmenovani();
  // Ctrl+V on the console home: the clipboard into the ten digit boxes.
  void vlozKodZeSchranky();

 private:
  bool udalost(XEvent& e);
  void proved(Ucinek u);
  int sirka(DruhPole p, std::string_view t);

  HlavniOkno* o_;
  HakyPoli h_;
  Editace e_;
  std::unique_ptr<Klavesnice> klavesnice_;
  std::unique_ptr<platno::Obraz> meridlo_;
  Time posledniKlik_ = 0;
  int klikX_ = -100, klikY_ = -100;
};

}  // namespace okno
