// The main window running its loop on a thread of its own, for tests that drive it with xdotool;
// closed (the window manager's close request) and joined at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "okno/skorapka/hlavni.hpp"
#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"

namespace okno {

struct OknoVeSmycce {
  std::string displej = testy::displejProgramu();
  std::unique_ptr<HlavniOkno> o = HlavniOkno::vytvor({.displej = displej});
  std::thread vlakno;

  // Shows the window from its loop, which starts here.
  void spust() {
    o->priProbuzeni([this] { o->ukaz(); });
    vlakno = std::thread([this] { o->bez(); });
    o->smycka().probud();
  }
  // Runs f under the state's lock, as the loop's own work does.
  template <class F>
  auto pod(F f) {
    std::lock_guard z(o->zamekStavu());
    return f();
  }
  // Waits until f holds under the lock. The loop is woken meanwhile: it drains X events only
  // before its paint and then sleeps in poll(), so an event that a round trip during the paint read
  // into Xlib's queue would wait there until the next wake-up.
  template <class F>
  [[nodiscard]] bool cekej(F f) {
    return testy::pockej([&] {
      o->smycka().probud();
      return pod(f);
    });
  }
  // Point (x, y) of window w on the screen.
  std::pair<int, int> naObrazovce(Window w, int x, int y) {
    Display* d = XOpenDisplay(displej.c_str());
    int rx = 0, ry = 0;
    Window dite = None;
    if (d) {
      XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &dite);
      XCloseDisplay(d);
    }
    return {rx, ry};
  }
  // Ends the loop: before what its handlers use goes away.
  void zavri() {
    if (!vlakno.joinable()) return;
    EXPECT_TRUE(testy::zavriOkno(displej, o->okno()));  // without a handler: the window goes, the loop ends
    vlakno.join();
  }
  ~OknoVeSmycce() { zavri(); }
};

}  // namespace okno
