#include "x11/spojeni.hpp"

#include <X11/Xlib.h>
// Last: the display's own fields, for what Xlib does with a connection after its server went away.
#include <X11/Xlibint.h>
#undef min
#undef max

#include <csetjmp>
#include <map>
#include <mutex>
#include <vector>

namespace x11 {

namespace {

// Never destroyed: a thread may still use its connection while the process exits.
struct Rejstrik {
  std::mutex m;
  std::map<Display*, Spojeni*> nase;
  std::vector<Display*> mrtva;  // dead connections, kept for good (see ~Spojeni)
  XErrorHandler predchozi = nullptr;
  XIOErrorHandler predchoziIO = nullptr;
};
Rejstrik& rejstrik() {
  static Rejstrik* r = new Rejstrik;
  return *r;
}

struct Past {
  Display* d;
  int* kod;
  Past* predchozi;
};
thread_local Past* pasti = nullptr;

// A connection this thread is opening: Xlib reads its exit handler (which exits the process) before
// it calls ours, so a server that goes away in the middle of XOpenDisplay is left from here.
struct Otevirani {
  sigjmp_buf zpet;
  Display* d = nullptr;
};
thread_local Otevirani* otevirani = nullptr;

// Syncs only when requests are still unanswered (one round trip per trapped call, not three).
void dorovnej(Display* d) {
  if (XNextRequest(d) - 1 > LastKnownRequestProcessed(d)) XSync(d, False);
}

}  // namespace

// Both handlers are called by Xlib on the thread that reads the error, with the display locked:
// neither calls back into Xlib.
struct Obsluhy {
  static int priChybe(Display* d, XErrorEvent* e);
  static int priPadu(Display* d);
};

int Obsluhy::priChybe(Display* d, XErrorEvent* e) {
  for (Past* p = pasti; p; p = p->predchozi) {
    if (p->d == d) {
      if (*p->kod == 0) *p->kod = e->error_code;
      return 0;
    }
  }
  Rejstrik& r = rejstrik();
  XErrorHandler predchozi;
  {
    std::lock_guard l(r.m);
    if (auto it = r.nase.find(d); it != r.nase.end()) {
      Spojeni& s = *it->second;
      if (s.chyba_ == 0) s.chyba_ = e->error_code;
      if (s.hlaseni_) s.hlaseni_({e->error_code, e->request_code, e->minor_code});
      return 0;
    }
    predchozi = r.predchozi;
  }
  return predchozi ? predchozi(d, e) : 0;
}

// A lost connection of ours goes on to its own exit handler, which returns: its users see it
// dead instead of the process ending.
int Obsluhy::priPadu(Display* d) {
  Rejstrik& r = rejstrik();
  XIOErrorHandler predchozi;
  {
    std::lock_guard l(r.m);
    if (r.nase.contains(d)) return 0;
    predchozi = r.predchoziIO;
  }
  // Only Xlib's own frames lie between here and the open: none has anything to undo for a
  // connection nobody else knows.
  if (Otevirani* o = otevirani) {
    o->d = d;
    siglongjmp(o->zpet, 1);
  }
  return predchozi ? predchozi(d) : 0;
}

namespace {

// XOpenDisplay, or nothing when the server went away in the middle. Xlib then keeps this thread as
// the half-made connection's user, so it is kept like any dead one, never closed.
Display* otevriDisplej(const char* jmeno) {
  Otevirani o;
  otevirani = &o;
  if (sigsetjmp(o.zpet, 0) != 0) {
    otevirani = nullptr;
    Rejstrik& r = rejstrik();
    std::lock_guard l(r.m);
    r.mrtva.push_back(o.d);
    return nullptr;
  }
  Display* d = XOpenDisplay(jmeno);
  otevirani = nullptr;
  return d;
}

}  // namespace

std::unique_ptr<Spojeni> Spojeni::otevri(const std::string& jmeno, Hlaseni hlaseni) {
  Rejstrik& r = rejstrik();
  static std::once_flag jednou;
  std::call_once(jednou, [&r] {
    XInitThreads();
    XErrorHandler predchozi = XSetErrorHandler(&Obsluhy::priChybe);
    XIOErrorHandler predchoziIO = XSetIOErrorHandler(&Obsluhy::priPadu);
    std::lock_guard l(r.m);
    r.predchozi = predchozi;
    r.predchoziIO = predchoziIO;
  });
  Display* d = otevriDisplej(jmeno.empty() ? nullptr : jmeno.c_str());
  if (!d) return nullptr;
  auto s = std::unique_ptr<Spojeni>(new Spojeni(d, std::move(hlaseni)));
  XSetIOErrorExitHandler(d, &Spojeni::odpadlo, s.get());
  std::lock_guard l(r.m);
  r.nase[d] = s.get();
  return s;
}

Spojeni::~Spojeni() {
  // A dead connection is never closed: Xlib may still count it as busy for the thread that found
  // it dead, and closing it from another thread would wait for that thread for ever. It is kept
  // instead, which also keeps its address from going to a connection opened later.
  const bool mrtve = this->mrtve();
  if (!mrtve) XCloseDisplay(d_);
  // A connection opened meanwhile may have been given the same address: that entry is not ours.
  Rejstrik& r = rejstrik();
  std::lock_guard l(r.m);
  if (auto it = r.nase.find(d_); it != r.nase.end() && it->second == this) r.nase.erase(it);
  if (mrtve) r.mrtva.push_back(d_);
}

bool lzeUsnout(Display* d) { return XPending(d) == 0; }

namespace {

// Once its server went away Xlib no longer empties a connection's output buffer, and a request
// that no longer fits gets no room at all: the caller (a paint of text in progress) then writes
// through a null pointer. Every request on a dead connection is dropped here, once written: Xlib
// calls this after each one.
int zahodPozadavek(Display* d) {
  static char nic[sizeof(xReq)] = {};  // no request type: nothing is ever merged into it
  d->bufptr = d->buffer;
  d->last_req = nic;
  return 0;
}

}  // namespace

// Called with the display locked.
void Spojeni::odpadlo(Display* d, void* ja) {
  static_cast<Spojeni*>(ja)->mrtve_.store(true);
  // While Xlib has taken the handler over for a moment, the one it gives back is ours.
  if (d->flags & XlibDisplayPrivSync) {
    d->savedsynchandler = zahodPozadavek;
  } else {
    d->synchandler = zahodPozadavek;
  }
}

int Spojeni::vezmiChybu() {
  if (mrtve()) return -1;
  XSync(d_, False);
  return vezmiPrijatouChybu();
}

int Spojeni::vezmiPrijatouChybu() {
  std::lock_guard l(rejstrik().m);
  const int k = chyba_;
  chyba_ = 0;
  return k;
}

ZachytChyb::ZachytChyb(Display* d) : d_(d) {
  // Errors of requests sent before the trap belong to their own callers.
  dorovnej(d_);
  pasti = new Past{d_, &kod_, pasti};
}

ZachytChyb::~ZachytChyb() {
  dorovnej(d_);
  Past* p = pasti;
  pasti = p->predchozi;
  delete p;
}

int ZachytChyb::kod() {
  XSync(d_, False);
  return kod_;
}

}  // namespace x11
