#include "zobrazovac/x11_linux.hpp"

#include <mutex>
#include <set>

#include "zaklad/log.hpp"

namespace zobrazovac {

namespace {

std::mutex zamekSpojeni;
std::set<Display*> nase;
std::set<Display*> mrtva;
XErrorHandler predchoziChyba = nullptr;
XIOErrorHandler predchoziIO = nullptr;

struct Past {
  Display* d;
  int* kod;
  Past* predchozi;
};
thread_local Past* past = nullptr;

bool jeNase(Display* d) {
  std::lock_guard l(zamekSpojeni);
  return nase.contains(d);
}

// Called by Xlib without our locks; it must not call back into Xlib.
int naChybu(Display* d, XErrorEvent* e) {
  for (Past* p = past; p; p = p->predchozi) {
    if (p->d == d) {
      if (*p->kod == 0) *p->kod = e->error_code;
      return 0;
    }
  }
  if (jeNase(d)) {
    zaklad::loguj("okno: chyba X {} u požadavku {}.{}", static_cast<int>(e->error_code),
                  static_cast<int>(e->request_code), static_cast<int>(e->minor_code));
    return 0;
  }
  return predchoziChyba ? predchoziChyba(d, e) : 0;
}

int naPadSpojeni(Display* d) {
  {
    std::lock_guard l(zamekSpojeni);
    if (nase.contains(d)) {
      mrtva.insert(d);
      return 0;
    }
  }
  return predchoziIO ? predchoziIO(d) : 0;
}

// A lost connection of ours ends its window or its pictures, not the process.
void poPaduSpojeni(Display*, void*) {}

void nainstaluj() {
  static std::once_flag jednou;
  std::call_once(jednou, [] {
    XInitThreads();
    predchoziChyba = XSetErrorHandler(naChybu);
    predchoziIO = XSetIOErrorHandler(naPadSpojeni);
  });
}

}  // namespace

Display* otevriSpojeni(const char* jmeno) {
  nainstaluj();
  Display* d = XOpenDisplay(jmeno);
  if (!d) return nullptr;
  XSetIOErrorExitHandler(d, poPaduSpojeni, nullptr);
  std::lock_guard l(zamekSpojeni);
  nase.insert(d);
  return d;
}

void zavriSpojeni(Display* d) {
  if (!d) return;
  XCloseDisplay(d);
  std::lock_guard l(zamekSpojeni);
  nase.erase(d);
  mrtva.erase(d);
}

bool spojeniMrtve(Display* d) {
  std::lock_guard l(zamekSpojeni);
  return mrtva.contains(d);
}

namespace {
// Syncs only when requests are still unanswered (one round trip per trapped call, not three).
void dorovnej(Display* d) {
  if (XNextRequest(d) - 1 > LastKnownRequestProcessed(d)) XSync(d, False);
}
}  // namespace

ZachytChyb::ZachytChyb(Display* d) : d_(d) {
  // Errors of requests sent before the trap belong to their own callers.
  dorovnej(d_);
  auto* p = new Past{d_, &kod_, past};
  past = p;
}

ZachytChyb::~ZachytChyb() {
  dorovnej(d_);
  Past* p = past;
  past = p->predchozi;
  delete p;
}

int ZachytChyb::kod() {
  XSync(d_, False);
  return kod_;
}

}  // namespace zobrazovac
