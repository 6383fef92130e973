// Tests only: a clipboard manager as desktops run one, on a display of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <poll.h>

#include "schranka/schranka.hpp"
#include "testy/cekani.hpp"
#include "x11/spojeni.hpp"
#include "x11/vyber.hpp"

#include <X11/Xlib.h>  // last: its macros (None, Bool, Status) stay out of the headers above

namespace schranka::zkousky {

// Owns CLIPBOARD_MANAGER and, asked to save the clipboard (SAVE_TARGETS), reads its text from the
// owner and then holds it on the clipboard itself, for as long as the object lives.
class SpravceSchranky {
 public:
  explicit SpravceSchranky(const std::string& displej) : jmeno_(displej) {
    vlakno_ = std::jthread([this](std::stop_token stop) { bez(stop); });
    EXPECT_TRUE(testy::pockej([&] { return pripraven_.load(); }, std::chrono::seconds(5)));
  }
  // How often it took the clipboard over.
  int ulozeno() const { return ulozeno_.load(); }

 private:
  void bez(std::stop_token stop) {
    auto x = x11::Spojeni::otevri(jmeno_);
    auto schranka = otevriX11(jmeno_);
    if (!x || !schranka) return;
    Display* d = x->d();
    const Atom spravce = XInternAtom(d, "CLIPBOARD_MANAGER", False), uloz = XInternAtom(d, "SAVE_TARGETS", False);
    const Window okno = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, spravce, okno, CurrentTime);
    XSync(d, False);
    pripraven_ = XGetSelectionOwner(d, spravce) == okno;
    while (!stop.stop_requested()) {
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& z = e.xselectionrequest;
        Atom odpoved = None;
        if (z.selection == spravce && z.target == uloz) {
          auto t = (*schranka)->text();
          if (t && !t->empty() && (*schranka)->nastavText(*t)) {
            XChangeProperty(d, z.requestor, z.property, XInternAtom(d, "NULL", False), 32, PropModeReplace, nullptr, 0);
            odpoved = z.property;
            ++ulozeno_;
          }
        }
        x11::odpovez(d, z, odpoved);
        XFlush(d);
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
    }
  }

  std::string jmeno_;
  std::atomic<bool> pripraven_{false};
  std::atomic<int> ulozeno_{0};
  std::jthread vlakno_;
};

}  // namespace schranka::zkousky
