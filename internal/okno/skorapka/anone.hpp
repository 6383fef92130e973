// The yes/no box of the main window: a dialog window of its own, owned by the main window, drawn
// with the canvas. "Ne" is the default (Enter), Escape and closing the box answer no; one box at
// a time, later questions wait their turn.
#pragma once

#include <X11/Xlib.h>

#include <deque>

#include "okno/most/nativni.hpp"
#include "platno/platno.hpp"

namespace okno {

class OknoAnoNe {
 public:
  OknoAnoNe(Display* d, Window vlastnik);
  ~OknoAnoNe();  // questions still open go without an answer
  OknoAnoNe(const OknoAnoNe&) = delete;
  OknoAnoNe& operator=(const OknoAnoNe&) = delete;

  void zeptej(zpravy::AnoNe otazka);
  bool udalost(const XEvent& e);
  bool otevreno() const { return okno_ != None; }
  Window okno() const { return okno_; }

  // The layout in pixels, for the painter and the hit test alike.
  static constexpr int Sirka = 420;
  platno::Rect tlacitkoAno() const { return {Sirka - 196, vyska_ - 44, Sirka - 112, vyska_ - 16}; }
  platno::Rect tlacitkoNe() const { return {Sirka - 100, vyska_ - 44, Sirka - 16, vyska_ - 16}; }

 private:
  void otevriDalsi();
  void odpovez(bool ano);
  void kresli();

  Display* d_;
  Window vlastnik_;
  Window okno_ = None;
  Atom zavreni_ = None;
  int vyska_ = 150;
  bool naAno_ = false;  // the focused button; "Ne" first
  std::deque<zpravy::AnoNe> fronta_;
};

}  // namespace okno
