// The X11 desktop source: MIT-SHM pictures of the root window, XDamage (with
// XFixes regions) to know which outputs changed, RandR for the monitor list.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "snimac/obrazovka.hpp"
#include "x11/spojeni.hpp"

namespace snimac {

namespace {

constexpr std::uint32_t KodNeuspech = 0x80004005;

zaklad::Chyba selhaniKodem(std::string_view text, std::uint32_t kod) {
  return zaklad::Chyba(fmt::format("{} (0x{:08X})", text, kod));
}

class ZdrojX11 final : public Zdroj {
 public:
  ZdrojX11(zaklad::Trvani interval, zaklad::Hodiny& hodiny) : interval_(interval), hodiny_(hodiny) {}
  ~ZdrojX11() override {
    if (!d_) return;
    if (!mrtve()) {
      for (std::size_t i = 0; i < polozky_.size(); ++i) uvolni(static_cast<int>(i));
      if (region_) XFixesDestroyRegion(d_, region_);
      if (damage_) XDamageDestroy(d_, damage_);
    } else {
      // The server is gone: nothing to tell it, only our side of the segments.
      for (auto& p : polozky_) {
        if (!p->obraz) continue;
        XDestroyImage(p->obraz);
        shmdt(p->shm.shmaddr);
      }
    }
  }

  zaklad::Vysledek<void> otevri() override {
    x_ = x11::Spojeni::otevri();
    if (!x_) return zaklad::selhani(selhaniKodem("grafické zařízení nevzniklo", KodNeuspech));
    d_ = x_->d();
    koren_ = DefaultRootWindow(d_);
    int ev = 0, er = 0, maj = 0, min = 0;
    Bool pixmapy = False;
    const bool shm = XShmQueryVersion(d_, &maj, &min, &pixmapy);
    const bool fixes = XFixesQueryExtension(d_, &ev, &er) && XFixesQueryVersion(d_, &maj, &min) && maj >= 2;
    const bool dmg = XDamageQueryExtension(d_, &damageUdalost_, &er);
    Visual* v = DefaultVisual(d_, DefaultScreen(d_));
    const int hloubka = DefaultDepth(d_, DefaultScreen(d_));
    const bool barvy =
        v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF && (hloubka == 24 || hloubka == 32);
    if (!shm || !fixes || !dmg || !barvy) {
      return zaklad::selhani(selhaniKodem("obrazovka neumí duplikaci", KodNeuspech));
    }
    visual_ = v;
    hloubka_ = hloubka;
    int rrChyba = 0;
    if (XRRQueryExtension(d_, &rrUdalost_, &rrChyba)) {
      XRRSelectInput(d_, koren_, RRScreenChangeNotifyMask);
    } else {
      rrUdalost_ = -1;
    }
    damage_ = XDamageCreate(d_, koren_, XDamageReportNonEmpty);
    region_ = XFixesCreateRegion(d_, nullptr, 0);
    XSync(d_, False);
    if (int c = x_->vezmiPrijatouChybu()) return zaklad::selhani(selhaniKodem("obrazovka neumí duplikaci", c));
    return {};
  }

  std::vector<Vystup> vystupy() override {
    std::vector<Vystup> v;
    if (!d_ || mrtve()) return v;
    if (rrUdalost_ >= 0) {
      int n = 0;
      XRRMonitorInfo* m = XRRGetMonitors(d_, koren_, True, &n);
      for (int i = 0; m && i < n; ++i) {
        Vystup o{m[i].x, m[i].y, m[i].width, m[i].height, {}};
        if (char* jmeno = m[i].name ? XGetAtomName(d_, m[i].name) : nullptr) {
          o.Jmeno = jmeno;
          XFree(jmeno);
        }
        v.push_back(std::move(o));
      }
      if (m) XRRFreeMonitors(m);
    }
    if (v.empty()) {
      Window r;
      int x, y;
      unsigned w = 0, h = 0, b, hl;
      if (XGetGeometry(d_, koren_, &r, &x, &y, &w, &h, &b, &hl)) {
        v.push_back({0, 0, static_cast<int>(w), static_cast<int>(h), {}});
      }
    }
    x_->vezmiPrijatouChybu();
    return v;
  }

  zaklad::Vysledek<void> zdvoj(int polozka, const Vystup& vystup) override {
    if (polozka < 0 || mrtve()) return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", KodNeuspech));
    while (polozky_.size() <= static_cast<std::size_t>(polozka)) polozky_.push_back(std::make_unique<Polozka>());
    uvolni(polozka);
    Polozka& p = *polozky_[static_cast<std::size_t>(polozka)];
    // An output that no longer lies inside the screen cannot be read.
    Window r;
    int x, y;
    unsigned w = 0, h = 0, b, hl;
    if (!XGetGeometry(d_, koren_, &r, &x, &y, &w, &h, &b, &hl) || vystup.X < 0 || vystup.Y < 0 || vystup.Sirka < 1 ||
        vystup.Vyska < 1 || vystup.X + vystup.Sirka > static_cast<int>(w) ||
        vystup.Y + vystup.Vyska > static_cast<int>(h)) {
      return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", BadMatch));
    }
    p.shm = {};
    p.obraz = XShmCreateImage(d_, visual_, static_cast<unsigned>(hloubka_), ZPixmap, nullptr, &p.shm,
                              static_cast<unsigned>(vystup.Sirka), static_cast<unsigned>(vystup.Vyska));
    if (!p.obraz) return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", KodNeuspech));
    if (p.obraz->bits_per_pixel != 32 || p.obraz->byte_order != LSBFirst) {
      XDestroyImage(p.obraz);
      p.obraz = nullptr;
      return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", KodNeuspech));
    }
    const std::size_t bajtu = static_cast<std::size_t>(p.obraz->bytes_per_line) * p.obraz->height;
    p.shm.shmid = shmget(IPC_PRIVATE, bajtu, IPC_CREAT | 0600);
    if (p.shm.shmid < 0) {
      const int e = errno;
      XDestroyImage(p.obraz);
      p.obraz = nullptr;
      return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", static_cast<std::uint32_t>(e)));
    }
    void* adresa = shmat(p.shm.shmid, nullptr, 0);
    if (adresa == reinterpret_cast<void*>(-1)) {
      const int e = errno;
      shmctl(p.shm.shmid, IPC_RMID, nullptr);
      XDestroyImage(p.obraz);
      p.obraz = nullptr;
      return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", static_cast<std::uint32_t>(e)));
    }
    p.shm.shmaddr = p.obraz->data = static_cast<char*>(adresa);
    p.shm.readOnly = False;
    const bool pripojeno = XShmAttach(d_, &p.shm);
    XSync(d_, False);
    // Removed now, so the segment goes away with the last of us and the server.
    shmctl(p.shm.shmid, IPC_RMID, nullptr);
    const int c = x_->vezmiPrijatouChybu();
    if (!pripojeno || c) {
      XDestroyImage(p.obraz);
      p.obraz = nullptr;
      shmdt(p.shm.shmaddr);
      return zaklad::selhani(selhaniKodem("duplikaci nelze zapnout", c ? c : KodNeuspech));
    }
    p.pripojeno = true;
    p.vystup = vystup;
    p.spinave = true;  // the first picture comes at once, whole
    p.zmena = {};
    p.ztraceno = false;
    p.nejdriv = {};
    return {};
  }

  void uvolni(int polozka) override {
    if (mrtve() || polozka < 0 || static_cast<std::size_t>(polozka) >= polozky_.size()) return;
    Polozka& p = *polozky_[static_cast<std::size_t>(polozka)];
    if (!p.obraz) return;
    if (p.pripojeno) XShmDetach(d_, &p.shm);
    XSync(d_, False);
    x_->vezmiPrijatouChybu();
    XDestroyImage(p.obraz);  // frees the record only; the pixels are the segment's
    shmdt(p.shm.shmaddr);
    p = Polozka{};
  }

  bool maZdvojeni(int polozka) const override {
    return polozka >= 0 && static_cast<std::size_t>(polozka) < polozky_.size() &&
           polozky_[static_cast<std::size_t>(polozka)]->obraz;
  }

  Ziskano ziskej(int polozka, zaklad::Trvani cekej) override {
    if (!maZdvojeni(polozka) || mrtve()) return {Ziskani::Chyba, KodNeuspech, {}};
    const zaklad::Okamzik konec = hodiny_.ted() + cekej;
    bool dockano = false;  // a wait ran its full time
    while (true) {
      zpracujUdalosti();
      if (mrtve()) return {Ziskani::Chyba, KodNeuspech, {}};
      Polozka& p = *polozky_[static_cast<std::size_t>(polozka)];
      if (p.ztraceno) {
        p.ztraceno = false;
        return {Ziskani::PristupZtracen, 0, {}};
      }
      const zaklad::Okamzik ted = hodiny_.ted();
      zaklad::Okamzik probud = konec;
      if (p.spinave) {
        // A change is taken at once unless the last picture was less than an interval ago.
        if (ted >= p.nejdriv) return sejmi(p, ted);
        if (p.nejdriv > konec) return {Ziskani::Vyprselo, 0, {}};
        probud = p.nejdriv;
      } else if (ted >= konec) {
        return {Ziskani::Vyprselo, 0, {}};
      }
      // A clock that did not move through the whole wait (a test's): back to the caller, which
      // looks at its stop flag between waits.
      if (dockano) return {Ziskani::Vyprselo, 0, {}};
      // Woken by the server's damage (or a screen change) at once.
      const std::int64_t zbyva = std::chrono::duration_cast<std::chrono::nanoseconds>(probud - ted).count();
      const timespec ts{static_cast<time_t>(zbyva / 1'000'000'000), static_cast<long>(zbyva % 1'000'000'000)};
      pollfd pf{ConnectionNumber(d_), POLLIN, 0};
      const int r = ppoll(&pf, 1, &ts, nullptr);
      if (r < 0 && errno != EINTR) return {Ziskani::Chyba, static_cast<std::uint32_t>(errno), {}};
      dockano = r == 0;
    }
  }

 private:
  struct Polozka {
    XImage* obraz = nullptr;
    XShmSegmentInfo shm{};
    bool pripojeno = false;
    Vystup vystup;
    bool spinave = false;
    // The rows damaged since the last picture, inside the output (all after a duplication).
    ZmeneneRadky zmena;
    bool ztraceno = false;
    zaklad::Okamzik nejdriv{};
  };

  bool mrtve() const { return x_ && x_->mrtve(); }

  Ziskano sejmi(Polozka& p, zaklad::Okamzik ted) {
    p.spinave = false;
    // Never two pictures closer than the interval; a change after a still spell is taken at once.
    p.nejdriv = ted + interval_;
    const ZmeneneRadky zmena = p.zmena;
    // Damage that comes after this point is for the next picture (the whole screen is read, so a
    // change drawn meanwhile is in this one too and is converted again with the next).
    p.zmena = ZmeneneRadky::zadne();
    const Bool ok = XShmGetImage(d_, koren_, p.obraz, p.vystup.X, p.vystup.Y, AllPlanes);
    const int c = x_->vezmiPrijatouChybu();
    if (!ok || c || mrtve()) {
      p.zmena = {};
      return {Ziskani::Chyba, c ? static_cast<std::uint32_t>(c) : KodNeuspech, {}};
    }
    return {Ziskani::Snimek, 0,
            ObrazBgra{reinterpret_cast<const std::uint8_t*>(p.obraz->data), p.obraz->bytes_per_line, p.obraz->width,
                      p.obraz->height},
            zmena};
  }

  // Reads what the server sent: damage marks the outputs it touches, a screen
  // change takes every duplication away.
  void zpracujUdalosti() {
    while (!mrtve() && XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == damageUdalost_ + XDamageNotify) {
        XDamageSubtract(d_, damage_, None, region_);
        int n = 0;
        XRectangle* r = XFixesFetchRegion(d_, region_, &n);
        for (auto& p : polozky_) {
          if (!p->obraz) continue;
          const Vystup& v = p->vystup;
          for (int i = 0; i < n; ++i) {
            if (r[i].x >= v.X + v.Sirka || r[i].x + r[i].width <= v.X || r[i].y >= v.Y + v.Vyska ||
                r[i].y + r[i].height <= v.Y) {
              continue;
            }
            p->spinave = true;
            p->zmena.pridej(std::max(r[i].y - v.Y, 0), std::min(r[i].y + r[i].height - v.Y, v.Vyska));
          }
        }
        if (r) XFree(r);
      } else if (rrUdalost_ >= 0 && e.type == rrUdalost_ + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&e);
        for (auto& p : polozky_) {
          if (p->obraz) p->ztraceno = true;
        }
      }
    }
  }

  zaklad::Trvani interval_;
  zaklad::Hodiny& hodiny_;
  // Errors of our requests are recorded on the connection: each call syncs and takes them.
  std::unique_ptr<x11::Spojeni> x_;
  Display* d_ = nullptr;
  Window koren_ = 0;
  Visual* visual_ = nullptr;
  int hloubka_ = 24;
  int damageUdalost_ = 0;
  int rrUdalost_ = -1;
  Damage damage_ = 0;
  XserverRegion region_ = 0;
  // Xlib keeps a pointer to each segment record: the records must not move.
  std::vector<std::unique_ptr<Polozka>> polozky_;
};

}  // namespace

std::unique_ptr<Zdroj> novyZdrojX11(zaklad::Trvani interval, zaklad::Hodiny& hodiny) {
  return std::make_unique<ZdrojX11>(interval, hodiny);
}

}  // namespace snimac
