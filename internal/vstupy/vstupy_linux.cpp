// X11 layer of input injection: XTest for injection, XKB for the keyboard map and indicators,
// XInput2 to tell injected input, the screen-saver extension for idle time, logind for the
// locked and greeter states.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <systemd/sd-login.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "system/system.hpp"
#include "vstupy/vstupy.hpp"
#include "x11/spojeni.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace vstupy {

namespace {

using x11::Spojeni;

Window korenOkno(const Spojeni& s) { return DefaultRootWindow(s.d()); }

std::string jmenoDispleje() {
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

// Keeps one connection alive, reopening it after a failure. Not thread-safe by itself.
struct Pripojeni {
  std::unique_ptr<Spojeni> s;
  bool hlaseno = false;

  Spojeni* zajisti(bool hlasit) {
    if (s && s->mrtve()) s.reset();
    if (!s) s = Spojeni::otevri();
    if (!s && hlasit && !hlaseno) {
      hlaseno = true;
      zaklad::loguj("⚠ vstupy: vstup nejde vložit — X displej {} se nepodařilo otevřít",
                    zaklad::uvozovky(jmenoDispleje()));
    }
    if (s) hlaseno = false;
    return s.get();
  }
};

// Queries from any task share one connection under a lock.
std::mutex mDotazu;
Pripojeni dotazy;

template <class F>
auto sDisplejem(F f) -> decltype(f(std::declval<Spojeni&>())) {
  std::lock_guard l(mDotazu);
  Spojeni* s = dotazy.zajisti(false);
  if (!s) return std::nullopt;
  auto v = f(*s);
  if (s->mrtve()) return std::nullopt;
  return v;
}

// ---- keys ----

constexpr int PosunEvdev = 8;  // X keycode = evdev code + 8

// evdev code of a scan code set 1 make code (0xE000 + code for E0-prefixed keys).
int evdevZeScancode(std::uint32_t scan) {
  if (scan < 0x100) return static_cast<int>(scan);  // the plain set-1 codes equal their evdev codes
  switch (scan) {
    case 0xE01C: return 96;   // keypad Enter
    case 0xE01D: return 97;   // right Ctrl
    case 0xE035: return 98;   // keypad /
    case 0xE037: return 99;   // Print Screen
    case 0xE038: return 100;  // right Alt
    case 0xE047: return 102;  // Home
    case 0xE048: return 103;  // Up
    case 0xE049: return 104;  // Page Up
    case 0xE04B: return 105;  // Left
    case 0xE04D: return 106;  // Right
    case 0xE04F: return 107;  // End
    case 0xE050: return 108;  // Down
    case 0xE051: return 109;  // Page Down
    case 0xE052: return 110;  // Insert
    case 0xE053: return 111;  // Delete
    case 0xE05B: return 125;  // left Windows
    case 0xE05C: return 126;  // right Windows
    case 0xE05D: return 127;  // Application
    default: return 0;
  }
}

int keycodeVK(std::uint8_t vk) {
  switch (vk) {
    case 0xA0: return 42 + PosunEvdev;
    case 0xA1: return 54 + PosunEvdev;
    case 0xA2: return 29 + PosunEvdev;
    case 0xA3: return 97 + PosunEvdev;
    case 0xA4: return 56 + PosunEvdev;
    case 0xA5: return 100 + PosunEvdev;
    case 0x5B: return 125 + PosunEvdev;
    case 0x5C: return 126 + PosunEvdev;
    default: return 0;
  }
}

const char* indikatorVK(std::uint8_t vk) {
  switch (vk) {
    case 0x14: return "Caps Lock";
    case 0x90: return "Num Lock";
    case 0x91: return "Scroll Lock";
    default: return nullptr;
  }
}

// ---- the injection thread's own state ----

class Vkladac {
 public:
  void vloz(const Davka& davka) {
    Spojeni* s = pripojeni_.zajisti(true);
    if (!s) return;
    if (!xtestOvereno_) {
      int ev, er, maj, min;
      if (!XTestQueryExtension(s->d(), &ev, &er, &maj, &min)) {
        if (!bezXtestHlaseno_) zaklad::loguj("⚠ vstupy: X server neumí rozšíření XTEST, vstup nejde vložit");
        bezXtestHlaseno_ = true;
        pripojeni_.s.reset();
        return;
      }
      xtestOvereno_ = true;
      int op, xkbMaj = XkbMajorVersion, xkbMin = XkbMinorVersion;
      xkbUdalost_ = -1;
      if (!XkbQueryExtension(s->d(), &op, &xkbUdalost_, &er, &xkbMaj, &xkbMin)) {
        xkbUdalost_ = -1;
      } else {
        const unsigned long maska = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(s->d(), XkbUseCoreKbd, maska, maska);
      }
      XDisplayKeycodes(s->d(), &minKc_, &maxKc_);
    }
    Display* d = s->d();
    prectiUdalosti(d);
    for (const Vstup& v : davka) {
      if (v.typ == TypMys) mys(*s, v);
      else if (v.typ == TypKlavesnice) klavesnice(d, v);
    }
    XSync(d, False);
    if (s->mrtve()) zapomen();
  }

  // Quiet: give the borrowed keycodes back.
  void klid() {
    if (!pripojeni_.s || pripojeni_.s->mrtve()) {
      zapomen();
      return;
    }
    Display* d = pripojeni_.s->d();
    for (const auto& [znak, kc] : pujcene_) {
      KeySym prazdne[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d, kc, 2, prazdne, 1);
    }
    if (!pujcene_.empty()) XSync(d, False);
    pujcene_.clear();
    prectiUdalosti(d);
  }

 private:
  struct Stisknuty {
    KeyCode kc;
    bool shift;
  };

  // The connection gets mapping changes (also of our own remaps): a changed map makes the cached
  // one stale; reading them also keeps the queue from growing.
  void prectiUdalosti(Display* d) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MappingNotify || (xkbUdalost_ >= 0 && e.type == xkbUdalost_)) zahodMapu();
    }
  }

  void zahodMapu() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
    xkb_ = nullptr;
  }

  void zapomen() {
    pujcene_.clear();
    stisknute_.clear();
    volne_.clear();
    volneZjisteny_ = false;
    xtestOvereno_ = false;
    zahodMapu();  // client memory only
    pripojeni_.s.reset();
  }

  void mys(const Spojeni& s, const Vstup& v) {
    Display* d = s.d();
    if (v.priznaky & MysPohyb) {
      if (v.priznaky & MysAbsolutne) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, korenOkno(s), &a);
        // The inverse of the normalisation: the exact pixel the position came from.
        auto pixel = [](std::int32_t n, int rozsah) {
          if (rozsah <= 1) return 0;
          return static_cast<int>((static_cast<std::int64_t>(n) * (rozsah - 1) + 65534) / 65535);
        };
        XTestFakeMotionEvent(d, -1, pixel(v.dx, a.width), pixel(v.dy, a.height), CurrentTime);
      } else {
        // Even a zero move counts as input: the keep-awake nudge relies on it.
        XTestFakeRelativeMotionEvent(d, v.dx, v.dy, CurrentTime);
      }
    }
    const std::pair<std::uint32_t, std::pair<unsigned, bool>> tlacitka[] = {
        {MysLevaDolu, {1, true}},     {MysLevaNahoru, {1, false}}, {MysPravaDolu, {3, true}},
        {MysPravaNahoru, {3, false}}, {MysStredniDolu, {2, true}}, {MysStredniNahoru, {2, false}},
    };
    for (const auto& [priznak, t] : tlacitka) {
      if (v.priznaky & priznak) XTestFakeButtonEvent(d, t.first, t.second, CurrentTime);
    }
    // Wheel: X buttons 4/5 up/down, 6/7 left/right; one press and release per step.
    auto kolo = [&](unsigned kladne, unsigned zaporne) {
      const int kroky = v.data / KrokKolecka;
      for (int i = 0; i < std::abs(kroky); ++i) {
        const unsigned b = kroky > 0 ? kladne : zaporne;
        XTestFakeButtonEvent(d, b, True, CurrentTime);
        XTestFakeButtonEvent(d, b, False, CurrentTime);
      }
    };
    if (v.priznaky & MysKolecko) kolo(4, 5);
    if (v.priznaky & MysVodorovneKolecko) kolo(7, 6);
  }

  void klavesnice(Display* d, const Vstup& v) {
    const bool stisk = !(v.priznaky & KlavNahoru);
    if (v.priznaky & KlavUnicode) {
      const std::uint16_t j = v.scan;
      char32_t znak;
      if (j >= 0xD800 && j <= 0xDBFF) {
        (stisk ? vysokaDolu_ : vysokaNahoru_) = j;
        return;
      }
      if (j >= 0xDC00 && j <= 0xDFFF) {
        std::uint16_t& vysoka = stisk ? vysokaDolu_ : vysokaNahoru_;
        if (!vysoka) return;
        znak = 0x10000 + ((static_cast<char32_t>(vysoka) - 0xD800) << 10) + (j - 0xDC00);
        vysoka = 0;
      } else {
        znak = j;
      }
      if (stisk) znakDolu(d, znak);
      else znakNahoru(d, znak);
      return;
    }
    if (v.priznaky & KlavScancode) {
      const std::uint32_t scan = v.scan | ((v.priznaky & KlavRozsirena) ? 0xE000u : 0u);
      const int ev = evdevZeScancode(scan);
      const int kc = ev + PosunEvdev;
      if (ev == 0 || kc < minKc_ || kc > maxKc_) return;
      XTestFakeKeyEvent(d, static_cast<unsigned>(kc), stisk, CurrentTime);
    }
  }

  XkbDescPtr mapa(Display* d) {
    prectiUdalosti(d);
    if (!xkb_) xkb_ = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
    return xkb_;
  }

  // The keycode that gives `znak` in the keyboard state `stav` (core state: mods and group).
  std::optional<KeyCode> najdi(Display* d, char32_t znak, unsigned stav) {
    XkbDescPtr x = mapa(d);
    if (!x) return std::nullopt;
    for (int kc = minKc_; kc <= maxKc_; ++kc) {
      unsigned int zbyle = 0;
      KeySym ks = NoSymbol;
      if (!XkbTranslateKeyCode(x, static_cast<KeyCode>(kc), stav, &zbyle, &ks) || ks == NoSymbol) continue;
      if (xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks)) == znak) return static_cast<KeyCode>(kc);
    }
    return std::nullopt;
  }

  // A keycode with no symbols lent to `znak` until the next quiet moment.
  std::optional<KeyCode> pujc(Display* d, char32_t znak) {
    if (auto i = pujcene_.find(znak); i != pujcene_.end()) return i->second;
    if (!volneZjisteny_) {
      volneZjisteny_ = true;
      int naKod = 0;
      const int pocet = maxKc_ - minKc_ + 1;
      KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minKc_), pocet, &naKod);
      if (syms) {
        for (int i = 0; i < pocet; ++i) {
          bool prazdny = true;
          for (int j = 0; j < naKod; ++j) prazdny = prazdny && syms[i * naKod + j] == NoSymbol;
          if (prazdny) volne_.push_back(static_cast<KeyCode>(minKc_ + i));
        }
        XFree(syms);
      }
      // Highest first: the low ones are the likeliest to gain a meaning later.
      std::reverse(volne_.begin(), volne_.end());
    }
    if (volne_.empty()) return std::nullopt;
    // Round robin over the spare keycodes, so a client still reading the previous
    // character's key never sees it change under it.
    const KeyCode kc = volne_[dalsiVolny_++ % volne_.size()];
    std::erase_if(pujcene_, [&](const auto& p) { return p.second == kc; });
    const KeySym ks = xkb_utf32_to_keysym(static_cast<std::uint32_t>(znak));
    if (ks == NoSymbol) return std::nullopt;
    KeySym syms[2] = {ks, ks};
    XChangeKeyboardMapping(d, kc, 2, syms, 1);
    pujcene_[znak] = kc;
    return kc;
  }

  void znakDolu(Display* d, char32_t znak) {
    XkbStateRec st{};
    XkbGetState(d, XkbUseCoreKbd, &st);
    const unsigned stav = XkbBuildCoreState(st.mods, st.group);
    std::optional<Stisknuty> s;
    if (pujcene_.contains(znak)) {
      s = Stisknuty{pujcene_[znak], false};
    } else if (auto kc = najdi(d, znak, stav)) {
      s = Stisknuty{*kc, false};
    } else if (!(st.mods & ShiftMask)) {
      if (auto kc2 = najdi(d, znak, stav | ShiftMask)) s = Stisknuty{*kc2, true};
    }
    if (!s) {
      if (auto kc = pujc(d, znak)) s = Stisknuty{*kc, false};
    }
    if (!s) return;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    if (s->shift && shift == 0) return;
    if (s->shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, s->kc, True, CurrentTime);
    stisknute_[znak] = *s;
  }

  void znakNahoru(Display* d, char32_t znak) {
    auto i = stisknute_.find(znak);
    if (i == stisknute_.end()) return;
    XTestFakeKeyEvent(d, i->second.kc, False, CurrentTime);
    if (i->second.shift) XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, CurrentTime);
    stisknute_.erase(i);
  }

  Pripojeni pripojeni_;
  bool xtestOvereno_ = false;
  bool bezXtestHlaseno_ = false;
  int minKc_ = 8, maxKc_ = 255;
  XkbDescPtr xkb_ = nullptr;
  int xkbUdalost_ = -1;
  std::uint16_t vysokaDolu_ = 0, vysokaNahoru_ = 0;
  std::map<char32_t, Stisknuty> stisknute_;
  std::map<char32_t, KeyCode> pujcene_;
  std::vector<KeyCode> volne_;
  bool volneZjisteny_ = false;
  std::size_t dalsiVolny_ = 0;
};

// Used by the injection thread only.
Vkladac& vkladac() {
  static Vkladac v;
  return v;
}

// ---- questions ----

std::optional<Obdelnik> virtualniPlocha() {
  return sDisplejem([](Spojeni& s) -> std::optional<Obdelnik> {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(s.d(), korenOkno(s), &a)) return std::nullopt;
    return Obdelnik{0, 0, a.width, a.height};
  });
}

std::optional<std::pair<int, int>> primarniObrazovka() {
  return sDisplejem([](Spojeni& s) -> std::optional<std::pair<int, int>> {
    Display* d = s.d();
    int ev, er;
    if (XRRQueryExtension(d, &ev, &er)) {
      if (XRRScreenResources* zdroje = XRRGetScreenResourcesCurrent(d, korenOkno(s))) {
        std::optional<std::pair<int, int>> v;
        const RROutput primarni = XRRGetOutputPrimary(d, korenOkno(s));
        if (XRROutputInfo* o = primarni ? XRRGetOutputInfo(d, zdroje, primarni) : nullptr) {
          if (o->crtc) {
            if (XRRCrtcInfo* c = XRRGetCrtcInfo(d, zdroje, o->crtc)) {
              if (c->width > 0 && c->height > 0) v = std::pair{static_cast<int>(c->width), static_cast<int>(c->height)};
              XRRFreeCrtcInfo(c);
            }
          }
          XRRFreeOutputInfo(o);
        }
        XRRFreeScreenResources(zdroje);
        if (v) return v;
      }
    }
    // Without a primary output the whole X screen is the primary screen.
    return std::pair{DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  });
}

std::optional<std::pair<double, double>> kdeJeMys() {
  return sDisplejem([](Spojeni& s) -> std::optional<std::pair<double, double>> {
    Window koren, dite;
    int kx, ky, ox, oy;
    unsigned int maska;
    if (!XQueryPointer(s.d(), korenOkno(s), &koren, &dite, &kx, &ky, &ox, &oy, &maska)) return std::nullopt;
    return std::pair{static_cast<double>(kx), static_cast<double>(ky)};
  });
}

std::optional<zaklad::Trvani> necinnost() {
  return sDisplejem([](Spojeni& s) -> std::optional<zaklad::Trvani> {
    int ev, er;
    if (!XScreenSaverQueryExtension(s.d(), &ev, &er)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<zaklad::Trvani> v;
    if (XScreenSaverQueryInfo(s.d(), korenOkno(s), info)) v = std::chrono::milliseconds(info->idle);
    XFree(info);
    return v;
  });
}

bool klavesaDrzena(std::uint8_t vk) {
  const int kc = keycodeVK(vk);
  if (!kc) return false;
  return sDisplejem([kc](Spojeni& s) -> std::optional<bool> {
           char mapa[32] = {};
           XQueryKeymap(s.d(), mapa);
           return (mapa[kc / 8] >> (kc % 8)) & 1;
         })
      .value_or(false);
}

bool prepinacZapnuty(std::uint8_t vk) {
  const char* jmeno = indikatorVK(vk);
  if (!jmeno) return false;
  return sDisplejem([jmeno](Spojeni& s) -> std::optional<bool> {
           const Atom a = XInternAtom(s.d(), jmeno, False);
           Bool zapnuty = False;
           if (!XkbGetNamedIndicator(s.d(), a, nullptr, &zapnuty, nullptr, nullptr)) return std::nullopt;
           return zapnuty == True;
         })
      .value_or(false);
}

// The session that owns the screen: this process's own, else the active one of seat0.
std::string relaceObrazovky() {
  char* r = nullptr;
  if (sd_pid_get_session(0, &r) < 0) {
    uid_t u;
    if (sd_seat_get_active("seat0", &r, &u) < 0) return "";
  }
  std::string v = r ? r : "";
  std::free(r);
  return v;
}

// "Default" while the user's desktop takes input; "Winlogon" on a lock screen or a greeter
// (as far as logind knows); nothing without a display.
std::optional<std::string> vstupniPlocha() {
  if (!sDisplejem([](Spojeni&) -> std::optional<bool> { return true; })) return std::nullopt;
  const std::string relace = relaceObrazovky();
  if (relace.empty()) return "Default";
  return sys::PlochaZamcena(relace) ? "Winlogon" : "Default";
}

}  // namespace

void nainstalujPlatformu(Platforma& p) {
  (void)vkladac();  // made with the platform, so it outlives the injection thread
  p.vloz = [](const Davka& d) { vkladac().vloz(d); };
  p.klid = [] { vkladac().klid(); };
  p.virtualniPlocha = virtualniPlocha;
  p.primarniObrazovka = primarniObrazovka;
  p.kdeJeMys = kdeJeMys;
  p.necinnost = necinnost;
  p.vstupniPlocha = vstupniPlocha;
  // No secure attention sequence on this platform: poslatSAS stays unset.
  p.klavesaDrzena = klavesaDrzena;
  p.prepinacZapnuty = prepinacZapnuty;
}

}  // namespace vstupy
