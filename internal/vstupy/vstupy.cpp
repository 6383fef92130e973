#include "vstupy/vstupy.hpp"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"

namespace vstupy {

// Installs the operations of this platform (vstupy_linux.cpp).
void nainstalujPlatformu(Platforma& p);

namespace {

// {scan code set 1 make code (0xE000 + code for E0-prefixed keys), HID usage (page 0x07)}.
struct Par {
  std::uint32_t scan;
  std::uint16_t hid;
};
constexpr Par tabulkaKlaves[] = {
    {0x1E, 0x04}, {0x30, 0x05}, {0x2E, 0x06}, {0x20, 0x07}, {0x12, 0x08}, {0x21, 0x09},
    {0x22, 0x0A}, {0x23, 0x0B}, {0x17, 0x0C}, {0x24, 0x0D}, {0x25, 0x0E}, {0x26, 0x0F},
    {0x32, 0x10}, {0x31, 0x11}, {0x18, 0x12}, {0x19, 0x13}, {0x10, 0x14}, {0x13, 0x15},
    {0x1F, 0x16}, {0x14, 0x17}, {0x16, 0x18}, {0x2F, 0x19}, {0x11, 0x1A}, {0x2D, 0x1B},
    {0x15, 0x1C}, {0x2C, 0x1D},  // A..Z
    {0x02, 0x1E}, {0x03, 0x1F}, {0x04, 0x20}, {0x05, 0x21}, {0x06, 0x22}, {0x07, 0x23},
    {0x08, 0x24}, {0x09, 0x25}, {0x0A, 0x26}, {0x0B, 0x27},  // 1..0
    {0x1C, 0x28}, {0x01, 0x29}, {0x0E, 0x2A}, {0x0F, 0x2B}, {0x39, 0x2C}, {0x0C, 0x2D},
    {0x0D, 0x2E}, {0x1A, 0x2F}, {0x1B, 0x30}, {0x2B, 0x31}, {0x27, 0x33}, {0x28, 0x34},
    {0x29, 0x35}, {0x33, 0x36}, {0x34, 0x37}, {0x35, 0x38}, {0x3A, 0x39},
    {0x3B, 0x3A}, {0x3C, 0x3B}, {0x3D, 0x3C}, {0x3E, 0x3D}, {0x3F, 0x3E}, {0x40, 0x3F},
    {0x41, 0x40}, {0x42, 0x41}, {0x43, 0x42}, {0x44, 0x43}, {0x57, 0x44}, {0x58, 0x45},  // F1..F12
    {0xE037, 0x46}, {0x46, 0x47}, {0xE052, 0x49}, {0xE047, 0x4A}, {0xE049, 0x4B},
    {0xE053, 0x4C}, {0xE04F, 0x4D}, {0xE051, 0x4E}, {0xE04D, 0x4F}, {0xE04B, 0x50},
    {0xE050, 0x51}, {0xE048, 0x52}, {0x45, 0x53}, {0xE035, 0x54}, {0x37, 0x55},
    {0x4A, 0x56}, {0x4E, 0x57}, {0xE01C, 0x58}, {0x4F, 0x59}, {0x50, 0x5A}, {0x51, 0x5B},
    {0x4B, 0x5C}, {0x4C, 0x5D}, {0x4D, 0x5E}, {0x47, 0x5F}, {0x48, 0x60}, {0x49, 0x61},
    {0x52, 0x62}, {0x53, 0x63}, {0x56, 0x64}, {0xE05D, 0x65},
    {0x1D, 0xE0}, {0x2A, 0xE1}, {0x38, 0xE2}, {0xE05B, 0xE3}, {0xE01D, 0xE4}, {0x36, 0xE5},
    {0xE038, 0xE6}, {0xE05C, 0xE7},
};
static_assert(std::size(tabulkaKlaves) == 104);

constexpr std::uint16_t HidDelete = 0x4C;
constexpr std::uint16_t HidLevyCtrl = 0xE0, HidLevyAlt = 0xE2, HidPravyCtrl = 0xE4, HidPravyAlt = 0xE6;
constexpr std::uint32_t ModCtrl = 2, ModAlt = 4;
constexpr std::size_t MistaVeFronte = 256;
// After this long without input the platform may undo temporary changes (remapped keys).
constexpr auto KlidPo = std::chrono::seconds(2);

struct Tabulky {
  std::unordered_map<std::uint16_t, std::uint32_t> scanZHid;
  std::unordered_map<std::uint32_t, std::uint16_t> hidZeScan;
  Tabulky() {
    for (const Par& p : tabulkaKlaves) {
      scanZHid.emplace(p.hid, p.scan);
      hidZeScan.emplace(p.scan, p.hid);
    }
  }
};

const Tabulky& tabulky() {
  static const Tabulky t;
  return t;
}

std::mutex mPlatformy;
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
    (void)tabulky();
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
    bool klidne = true;
    for (;;) {
      std::optional<Davka> d = klidne ? fronta_.prijmi(stop) : fronta_.prijmi(KlidPo, stop);
      if (!d) {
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
  const double v = std::trunc((souradnice - pocatek) / (rozsah - 1) * 65535.0);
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

std::optional<std::uint32_t> ScancodeZHID(std::uint16_t hid) {
  const auto& t = tabulky().scanZHid;
  if (auto i = t.find(hid); i != t.end()) return i->second;
  return std::nullopt;
}

std::uint16_t HIDzeScancode(std::uint32_t scancode) {
  const auto& t = tabulky().hidZeScan;
  if (auto i = t.find(scancode); i != t.end()) return i->second;
  return 0;
}

std::pair<std::int32_t, std::int32_t> absolutniPohyb(double x, double y, Obdelnik plocha) {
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
    if (!hlasenZnakZPrivatni.exchange(true)) {
      zaklad::loguj("vstupy: znak U+{:04X} je z privátní oblasti (funkční klávesa poslaná jako znak), zahazuje se",
                    static_cast<std::uint32_t>(znak));
    }
    return std::nullopt;
  }
  if ((znak >= 0xD800 && znak <= 0xDFFF) || znak > 0x10FFFF) return std::nullopt;
  std::vector<std::uint16_t> jednotky;
  if (znak >= 0x10000) {
    const char32_t v = znak - 0x10000;
    jednotky = {static_cast<std::uint16_t>(0xD800 + (v >> 10)), static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF))};
  } else {
    jednotky = {static_cast<std::uint16_t>(znak)};
  }
  Davka d;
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
  Zarad({absolutniZaznam(x, y), zaznamMysi(0, 0, 0, p)});
}

void Kolecko(std::int16_t svisle, std::int16_t vodorovne) {
  Davka d = davkaKolecka(svisle, vodorovne);
  if (!d.empty()) Zarad(std::move(d));
}

bool Klavesa(std::uint16_t hid, bool stisk, std::uint32_t modifikatory) {
  if (stisk && hid == HidDelete && (modifikatory & ModCtrl) && (modifikatory & ModAlt)) {
    Davka uvolneni;
    for (std::uint16_t h : {HidLevyCtrl, HidPravyCtrl, HidLevyAlt, HidPravyAlt}) {
      if (auto s = ScancodeZHID(h)) uvolneni.push_back(zaznamKlavesy(*s, false));
    }
    Zarad(std::move(uvolneni));
    auto [poslano, text] = PoslatSAS();
    if (!text.empty()) zaklad::loguj("vstupy: Ctrl+Alt+Del neposláno — {}", text);
    HlaseniSAS hook;
    {
      std::lock_guard l(mHlaseni);
      hook = hlaseniSAS;
    }
    if (hook) return hook(poslano, text);
    return poslano;
  }
  auto s = ScancodeZHID(hid);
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

zaklad::Vysledek<bool> BezimJakoSystem() {
  if (auto f = platforma().bezimJakoSystem) return f();
  return zaklad::selhani("nepodařilo se zjistit, pod jakým účtem běžím: na tomto systému to nejde");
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
