/*
 * Turns mouse, wheel, key and character requests into batches of input records and posts them to
 * one bounded queue, whose single thread hands each batch to the platform's injection operation.
 * Questions about the input state skip the queue: they call the platform operation on the caller's
 * thread and return a fallback when it is unset or has no answer. The operations sit in one
 * mutex-guarded Platforma that is copied out for each use, so a replacement counts from the next
 * lookup. The queue and its thread start at the first Zarad.
 */
#include "vstupy/vstupy.hpp"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "prenos/klavesy.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"

namespace vstupy {

// Installs the operations of this platform (vstupy_linux.cpp).
void nainstalujPlatformu(Platforma& p);

namespace {

constexpr std::uint16_t HidDelete = 0x4C;
constexpr std::uint16_t HidLevyCtrl = 0xE0, HidLevyAlt = 0xE2, HidPravyCtrl = 0xE4, HidPravyAlt = 0xE6;
constexpr std::uint32_t ModCtrl = 2, ModAlt = 4;
constexpr std::size_t MistaVeFronte = 256;
// After this long without input the platform may undo temporary changes (remapped keys).
constexpr auto KlidPo = std::chrono::seconds(2);

std::mutex mPlatformy;
// Call only with mPlatformy held. The first call runs nainstalujPlatformu under that lock, so the
// installer must not call platforma() or it would deadlock.
Platforma& ulozenaPlatforma() {
  static Platforma p = [] {
    Platforma n;
    nainstalujPlatformu(n);
    return n;
  }();
  return p;
}

std::mutex mHlaseni;
HlaseniSAS hlaseniSAS;

std::atomic<bool> hlasenZnakZPrivatni{false};

// The input queue and the injection thread; made once per process and kept to its end.
class Modul {
 public:
  Modul() : fronta_(MistaVeFronte) {
    // What the thread uses to its end is made first, so it outlives this module.
    zaklad::chyby();
    (void)prenos::HIDzeScancode(0);
    (void)platforma();
    vlakno_ = std::jthread([this](std::stop_token stop) { vkladac(stop); });
  }
  ~Modul() { fronta_.zavri(); }

  bool zarad(Davka d) {
    if (d.empty()) return false;
    return fronta_.zkusPoslat(std::move(d));
  }

 private:
  void vkladac(std::stop_token stop) {
    // True while nothing was injected since the last klid. The wait then has no time limit, so a
    // long pause runs klid once, not every two seconds.
    bool klidne = true;
    for (;;) {
      std::optional<Davka> d = klidne ? fronta_.prijmi(stop) : fronta_.prijmi(KlidPo, stop);
      if (!d) {
        // An empty result means either the end or just a timeout; only the timeout goes on to klid
        // and another round.
        if (fronta_.zavrena() || stop.stop_requested()) break;
        if (auto k = platforma().klid) k();
        klidne = true;
        continue;
      }
      if (auto v = platforma().vloz) v(*d);
      klidne = false;
    }
    if (auto k = platforma().klid) k();
  }

  zaklad::Fronta<Davka> fronta_;
  std::jthread vlakno_;  // last: stops and joins before the queue goes
};

Modul& modul() {
  static Modul m;
  return m;
}

Vstup zaznamMysi(std::int32_t dx, std::int32_t dy, std::int32_t data, std::uint32_t priznaky) {
  return Vstup{.typ = TypMys, .dx = dx, .dy = dy, .data = data, .priznaky = priznaky};
}

// The position is normalised here, on the caller's thread, against the desktop size at posting
// time.
Vstup absolutniZaznam(double x, double y) {
  const Obdelnik plocha = [] {
    if (auto f = platforma().virtualniPlocha) {
      if (auto o = f()) return *o;
    }
    return Obdelnik{};
  }();
  const auto [dx, dy] = absolutniPohyb(x, y, plocha);
  return zaznamMysi(dx, dy, 0, MysPohyb | MysVirtualniPlocha | MysAbsolutne);
}

std::int32_t normuj(double souradnice, int pocatek, int rozsah) {
  if (rozsah <= 1) return 0;
  // Truncation matters: the X11 layer rounds up when it converts back. With a width of 1920, x =
  // 960 gives 32784, which returns to pixel 960; x = 1919 gives 65535.
  const double v = std::trunc((souradnice - pocatek) / (rozsah - 1) * 65535.0);
  // Clamping comes before the cast, since converting an out-of-range double to an integer is
  // undefined. Points outside the area land on its edge.
  if (!(v > 0)) return 0;  // also NaN
  if (v > 65535) return 65535;
  return static_cast<std::int32_t>(v);
}

}  // namespace

Platforma platforma() {
  std::lock_guard l(mPlatformy);
  return ulozenaPlatforma();
}

void NastavPlatformu(Platforma p) {
  std::lock_guard l(mPlatformy);
  ulozenaPlatforma() = std::move(p);
}

std::pair<std::int32_t, std::int32_t> absolutniPohyb(double x, double y, Obdelnik plocha) {
  // Without a usable desktop rectangle the primary screen at origin (0, 0) stands in; if that is
  // unknown too, both results are 0.
  if (plocha.sirka < 1 || plocha.vyska < 1) {
    auto o = [] {
      if (auto f = platforma().primarniObrazovka) return f().value_or(std::pair{0, 0});
      return std::pair{0, 0};
    }();
    plocha = Obdelnik{0, 0, o.first, o.second};
  }
  return {normuj(x, plocha.x, plocha.sirka), normuj(y, plocha.y, plocha.vyska)};
}

Vstup zaznamKlavesy(std::uint32_t scancode, bool stisk) {
  std::uint32_t priznaky = KlavScancode;
  // The E0 prefix survives only as a flag: 0xE01D pressed becomes scan 0x1D with KlavScancode and
  // KlavRozsirena.
  if ((scancode & 0xFF00) == 0xE000) priznaky |= KlavRozsirena;
  if (!stisk) priznaky |= KlavNahoru;
  return Vstup{.typ = TypKlavesnice, .priznaky = priznaky, .scan = static_cast<std::uint16_t>(scancode & 0xFF)};
}

Davka davkaKolecka(std::int16_t svisle, std::int16_t vodorovne) {
  Davka d;
  if (svisle != 0) d.push_back(zaznamMysi(0, 0, svisle * KrokKolecka, MysKolecko));
  // The remote-screen window sends horizontal steps negated: positive turns left.
  if (vodorovne != 0) d.push_back(zaznamMysi(0, 0, vodorovne * -KrokKolecka, MysVodorovneKolecko));
  return d;
}

std::optional<Davka> davkaZnaku(char32_t znak) {
  if (znak < 32 || znak == 127) return std::nullopt;
  if (znak >= 0xF700 && znak <= 0xF8FF) {
    // The exchange lets only the first such character in the process write to the log.
    if (!hlasenZnakZPrivatni.exchange(true)) {
      zaklad::loguj("vstupy: znak U+{:04X} je z privátní oblasti (funkční klávesa poslaná jako znak), zahazuje se",
                    static_cast<std::uint32_t>(znak));
    }
    return std::nullopt;
  }
  if ((znak >= 0xD800 && znak <= 0xDFFF) || znak > 0x10FFFF) return std::nullopt;
  std::vector<std::uint16_t> jednotky;
  if (znak >= 0x10000) {
    // Splits into a surrogate pair: U+1F600 gives v = 0xF600, hence units 0xD83D and 0xDE00.
    const char32_t v = znak - 0x10000;
    jednotky = {static_cast<std::uint16_t>(0xD800 + (v >> 10)), static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF))};
  } else {
    jednotky = {static_cast<std::uint16_t>(znak)};
  }
  Davka d;
  // Both halves of a pair must stay adjacent within each direction, because the X11 layer
  // remembers the high unit until the low one arrives.
  for (std::uint32_t priznaky : {KlavUnicode, KlavUnicode | KlavNahoru}) {
    for (std::uint16_t j : jednotky) d.push_back(Vstup{.typ = TypKlavesnice, .priznaky = priznaky, .scan = j});
  }
  return d;
}

bool Zarad(Davka davka) { return modul().zarad(std::move(davka)); }

void MysNa(double x, double y) { Zarad({absolutniZaznam(x, y)}); }

void Tlacitko(int tlacitko, bool stisk, double x, double y) {
  std::uint32_t p;
  switch (tlacitko) {
    case 1: p = stisk ? MysPravaDolu : MysPravaNahoru; break;
    case 2: p = stisk ? MysStredniDolu : MysStredniNahoru; break;
    default: p = stisk ? MysLevaDolu : MysLevaNahoru; break;
  }
  // One batch, so no other producer's records can slip between the move and the button change.
  Zarad({absolutniZaznam(x, y), zaznamMysi(0, 0, 0, p)});
}

void Kolecko(std::int16_t svisle, std::int16_t vodorovne) {
  Davka d = davkaKolecka(svisle, vodorovne);
  if (!d.empty()) Zarad(std::move(d));
}

bool Klavesa(std::uint16_t hid, bool stisk, std::uint32_t modifikatory) {
  // Relies on the caller's modifier bits, not on the real key state. Only the Delete press is
  // caught here; its release takes the ordinary path below.
  if (stisk && hid == HidDelete && (modifikatory & ModCtrl) && (modifikatory & ModAlt)) {
    Davka uvolneni;
    // The bits do not tell left from right, so both sides of Ctrl and Alt are released.
    for (std::uint16_t h : {HidLevyCtrl, HidPravyCtrl, HidLevyAlt, HidPravyAlt}) {
      if (auto s = prenos::ScancodeZHID(h)) uvolneni.push_back(zaznamKlavesy(*s, false));
    }
    Zarad(std::move(uvolneni));
    auto [poslano, text] = PoslatSAS();
    if (!text.empty()) zaklad::loguj("vstupy: Ctrl+Alt+Del neposláno — {}", text);
    HlaseniSAS hook;
    {
      // The hook is copied out and called after unlocking, so it may itself call NastavHlaseniSAS.
      std::lock_guard l(mHlaseni);
      hook = hlaseniSAS;
    }
    if (hook) return hook(poslano, text);
    return poslano;
  }
  auto s = prenos::ScancodeZHID(hid);
  if (!s) return false;
  return Zarad({zaznamKlavesy(*s, stisk)});
}

void Znak(char32_t znak) {
  if (auto d = davkaZnaku(znak)) Zarad(std::move(*d));
}

std::pair<bool, std::string> PoslatSAS() {
  if (auto f = platforma().poslatSAS) return f();
  return {false, std::string(TextBezSAS)};
}

void NastavHlaseniSAS(HlaseniSAS hook) {
  std::lock_guard l(mHlaseni);
  hlaseniSAS = std::move(hook);
}

std::pair<std::string, bool> VstupniPlocha() {
  if (auto f = platforma().vstupniPlocha) {
    if (auto jmeno = f()) return {*jmeno, true};
  }
  return {"", false};
}

bool ZabezpecenyVstup() {
  auto [jmeno, ok] = VstupniPlocha();
  // An unreadable desktop counts as secured, so a platform without this operation answers true.
  return !ok || jmeno != "Default";
}

zaklad::Trvani Necinnost() {
  if (auto f = platforma().necinnost) return f().value_or(zaklad::Trvani{});
  return {};
}

std::pair<int, int> RozmeryObrazovky() {
  if (auto f = platforma().primarniObrazovka) return f().value_or(std::pair{0, 0});
  return {0, 0};
}

std::pair<double, double> KdeJeMys() {
  if (auto f = platforma().kdeJeMys) return f().value_or(std::pair{0.0, 0.0});
  return {0.0, 0.0};
}

bool KlavesaDrzena(std::uint8_t vk) {
  if (auto f = platforma().klavesaDrzena) return f(vk);
  return false;
}

bool PrepinacZapnuty(std::uint8_t vk) {
  if (auto f = platforma().prepinacZapnuty) return f(vk);
  return false;
}

}  // namespace vstupy
