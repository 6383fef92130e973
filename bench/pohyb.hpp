// A moving strip on an X display for the benchmarks of a whole session.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

namespace role {

// Keeps a strip of the transmitter's screen moving at `fps` (its own connection and thread), so
// the encoder has a full stream to work on, not only the changes measured.
inline void pohyb(const std::string& displej, int sirka, int fps, std::stop_token stop) {
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) return;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 60, sirka, 300, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  for (long n = 0; !stop.stop_requested(); ++n) {
    for (int x = 0; x < sirka; x += 40) {
      const unsigned long h = static_cast<unsigned long>((x / 40 + n) * 2654435761UL);
      XSetForeground(d, gc, h & 0xFFFFFF);
      XFillRectangle(d, w, gc, (x + static_cast<int>(n * 12)) % sirka, 0, 40, 300);
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / fps));
  }
  XFreeGC(d, gc);
  XCloseDisplay(d);
}

}  // namespace role
