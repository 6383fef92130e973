#include "okno/skorapka/otazka_x11.hpp"

#include <X11/Xutil.h>

#include <string>
#include <utility>

#include "okno/skorapka/tvar_x11.hpp"
#include "x11/spojeni.hpp"

namespace okno {

OknoOtazky::OknoOtazky(Display* d, Window rodic, HakyOtazky haky, zaklad::Log& log)
    : d_(d), rodic_(rodic), h_(std::move(haky)), log_(&log) {}

OknoOtazky::~OknoOtazky() {
  if (w_ == None) return;
  pustNahore(w_);
  XDestroyWindow(d_, w_);
  XFlush(d_);
}

bool OknoOtazky::vytvor() {
  x11::ZachytChyb past(d_);
  // No event mask: presses, moves and keys go on to the parent, as if the question were drawn there.
  XSetWindowAttributes a{};
  const Window w = XCreateWindow(d_, rodic_, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent, 0, &a);
  const int chyba = past.kod();
  if (chyba != 0 || w == None) {
    (*log_)("okno: okénko otázky nad relací nevzniklo ({})", chyba);
    return false;
  }
  std::string jmeno = "vorlanex", trida = "VorlanexOtazka";
  XClassHint t{jmeno.data(), trida.data()};
  XSetClassHint(d_, w, &t);
  w_ = w;
  drzNahore(w_);
  sledujPotomky(d_, rodic_);
  return true;
}

void OknoOtazky::vezmiKlavesnici() {
  // Only a descendant of the parent: another application's keyboard is not ours to take.
  const Window f = klavesniceUvnitr(d_, rodic_);
  if (f == None) return;
  XSetInputFocus(d_, rodic_, RevertToParent, CurrentTime);
  meloKlavesnici_ = f;
}

void OknoOtazky::vratKlavesnici() {
  const Window f = std::exchange(meloKlavesnici_, None);
  if (f == None) return;
  Window ted = None;
  int vratit = 0;
  XGetInputFocus(d_, &ted, &vratit);
  if (ted != rodic_) return;  // the user moved the keyboard meanwhile
  x11::ZachytChyb past(d_);   // the video may be gone
  XSetInputFocus(d_, f, RevertToParent, CurrentTime);
  XSync(d_, False);
}

void OknoOtazky::posad() {
  const std::optional<x11::Obdelnik> kde = h_.obdelnik ? h_.obdelnik() : std::nullopt;
  if (!kde || kde->sirka <= 0 || kde->vyska <= 0) {
    if (w_ != None && videt_) XUnmapWindow(d_, w_);
    if (videt_) vratKlavesnici();
    videt_ = false;
    return;
  }
  if (w_ == None && !vytvor()) return;  // tried again at the next paint
  XMoveResizeWindow(d_, w_, kde->x, kde->y, static_cast<unsigned>(kde->sirka), static_cast<unsigned>(kde->vyska));
  namalujPozadi(d_, w_, kde->sirka, kde->vyska, [&](platno::Platno& p, int, int) {
    if (h_.kresli) h_.kresli(p, *kde);
  });
  XMapRaised(d_, w_);
  if (!videt_) vezmiKlavesnici();
  videt_ = true;
}

void OknoOtazky::udalost(const XEvent& e) {
  if (w_ != None && videt_ && sourozenecNahoru(e, rodic_)) XRaiseWindow(d_, w_);
}

}  // namespace okno
