// The application's question over a session: the session's video is a child window of its own
// (another connection keeps raising it), which hides whatever the frame draws below it. This child
// window shows the question's part of the frame over the video's area and stays above the video.
// It takes no input of its own: the pointer's events go on to the window below it, whose hit table
// answers them as for the question drawn in the frame. While it shows, the keyboard is the
// parent's: a key meant for the question must not reach the remote machine through the video's
// focus. Window thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>

#include "platno/platno.hpp"
#include "x11/atomy.hpp"
#include "zaklad/log.hpp"

namespace okno {

struct HakyOtazky {
  // The area to cover in the parent's pixels; none while no question shows over a session there.
  std::function<std::optional<x11::Obdelnik>()> obdelnik;
  // Paints the question's part for that area into a picture of its size.
  std::function<void(platno::Platno&, const x11::Obdelnik&)> kresli;
};

class OknoOtazky {
 public:
  OknoOtazky(Display* d, Window rodic, HakyOtazky haky, zaklad::Log& log = zaklad::chyby());
  ~OknoOtazky();
  OknoOtazky(const OknoOtazky&) = delete;
  OknoOtazky& operator=(const OknoOtazky&) = delete;

  // After each paint of the parent: shown over the area, painted, raised; hidden without one.
  void posad();
  // Raises it again when another child of the parent came up; never takes an event.
  void udalost(const XEvent& e);

  Window okno() const { return w_; }
  bool videt() const { return videt_; }

 private:
  bool vytvor();
  // The keyboard to the parent while a child of it (the video) has it, and back when the question goes.
  void vezmiKlavesnici();
  void vratKlavesnici();

  Display* d_;
  Window rodic_;
  HakyOtazky h_;
  zaklad::Log* log_;
  Window w_ = None;
  bool videt_ = false;
  Window meloKlavesnici_ = None;  // the parent's child that had the keyboard before the question
};

}  // namespace okno
