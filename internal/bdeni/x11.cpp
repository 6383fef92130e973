#include "bdeni/x11.hpp"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace bdeni {

namespace {

std::mutex mNasich;
std::map<Display*, int> nase;  // our connections and their first unread error
XErrorHandler predchoziChyba = nullptr;
XIOErrorHandler predchoziIO = nullptr;

int priChybe(Display* d, XErrorEvent* e) {
  {
    std::lock_guard l(mNasich);
    auto it = nase.find(d);
    if (it != nase.end()) {
      if (it->second == 0) it->second = e->error_code;
      return 0;
    }
  }
  return predchoziChyba ? predchoziChyba(d, e) : 0;
}

int priChybeIO(Display* d) {
  {
    std::lock_guard l(mNasich);
    if (nase.contains(d)) return 0;  // Xlib goes on to the connection's exit handler, which returns
  }
  return predchoziIO ? predchoziIO(d) : 0;
}

}  // namespace

std::unique_ptr<SpojeniX> SpojeniX::otevri(const std::string& jmeno) {
  static std::once_flag jednou;
  std::call_once(jednou, [] {
    XInitThreads();
    predchoziChyba = XSetErrorHandler(priChybe);
    predchoziIO = XSetIOErrorHandler(priChybeIO);
  });
  Display* d = XOpenDisplay(jmeno.empty() ? nullptr : jmeno.c_str());
  if (!d) return nullptr;
  auto s = std::unique_ptr<SpojeniX>(new SpojeniX(d));
  XSetIOErrorExitHandler(d, &SpojeniX::odpadlo, s.get());
  std::lock_guard l(mNasich);
  nase[d] = 0;
  return s;
}

SpojeniX::~SpojeniX() {
  // A dead connection is left as it is: closing it would talk to a server that is gone.
  if (!mrtve_.load()) XCloseDisplay(d_);
  std::lock_guard l(mNasich);
  nase.erase(d_);
}

void SpojeniX::odpadlo(Display*, void* ja) { static_cast<SpojeniX*>(ja)->mrtve_.store(true); }

int SpojeniX::vezmiChybu() {
  if (mrtve()) return -1;
  XSync(d_, False);
  std::lock_guard l(mNasich);
  int& c = nase[d_];
  const int k = c;
  c = 0;
  return k;
}

}  // namespace bdeni
