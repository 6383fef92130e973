#include "prikazy/vysilac/vysilac_vstupy.hpp"

#include <cstdlib>
#include <cwctype>
#include <locale.h>

#include <atomic>
#include <utility>

#include <fmt/format.h>

#include "zaklad/fronta.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace prikazy {

using namespace std::chrono_literals;

// ---- held inputs ----

void drzeneVstupy::Klavesa(std::uint16_t hid, bool stisk) {
  std::lock_guard l(zamek);
  if (stisk) klavesy.insert(hid);
  else klavesy.erase(hid);
}

void drzeneVstupy::Tlacitko(int tlacitko, bool stisk, double x, double y) {
  std::lock_guard l(zamek);
  if (stisk) tlacitka[tlacitko] = {x, y};
  else tlacitka.erase(tlacitko);
}

void drzeneVstupy::Uvolni(const std::function<void(std::uint16_t)>& pustKlavesu,
                          const std::function<void(int, double, double)>& pustTlacitko) {
  std::lock_guard l(zamek);
  for (std::uint16_t k : klavesy) pustKlavesu(k);
  for (const auto& [t, b] : tlacitka) pustTlacitko(t, b.X, b.Y);
  klavesy.clear();
  tlacitka.clear();
}

void drzeneVstupy::UvolniVstupy() {
  Uvolni([](std::uint16_t hid) { vstupy::Klavesa(hid, false, 0); },
         [](int t, double x, double y) { vstupy::Tlacitko(t, false, x, y); });
}

// ---- keyboard state ----

namespace {

struct KlavesaSeJmenem {
  const char* jmeno;
  std::uint8_t vk;
};

constexpr KlavesaSeJmenem Modifikatory[] = {
    {"levý Shift", 0xA0}, {"pravý Shift", 0xA1}, {"levý Ctrl", 0xA2},    {"pravý Ctrl", 0xA3},
    {"levý Alt", 0xA4},   {"pravý Alt", 0xA5},   {"levá Windows", 0x5B}, {"pravá Windows", 0x5C},
};
constexpr KlavesaSeJmenem Prepinace[] = {{"Caps Lock", 0x14}, {"Num Lock", 0x90}, {"Scroll Lock", 0x91}};
constexpr std::uint8_t VkCapsLock = 0x14;

std::string spoj(const std::vector<std::string>& v) { return fmt::format("{}", fmt::join(v, ", ")); }

}  // namespace

std::vector<std::string> drzeneModifikatory() {
  std::vector<std::string> v;
  for (const auto& k : Modifikatory) {
    if (vstupy::KlavesaDrzena(k.vk)) v.emplace_back(k.jmeno);
  }
  return v;
}

std::vector<std::string> zapnutePrepinace() {
  std::vector<std::string> v;
  for (const auto& k : Prepinace) {
    if (vstupy::PrepinacZapnuty(k.vk)) v.emplace_back(k.jmeno);
  }
  return v;
}

std::string PopisStavuKlavesnice() {
  const auto drzene = drzeneModifikatory();
  const auto prepinace = zapnutePrepinace();
  std::string text = prepinace.empty() ? "nic zapnutého" : spoj(prepinace);
  // Asked once more rather than looked up by name: the names are for people.
  const std::string caps =
      vstupy::PrepinacZapnuty(VkCapsLock) ? " — POZOR, technikovi se budou psát velká písmena" : "";
  if (!drzene.empty()) {
    return fmt::format("klávesnice: POZOR, ještě před vstupem od technika se drží {}; přepínače: {}{}", spoj(drzene),
                       text, caps);
  }
  return fmt::format("klávesnice: nic se nedrží, přepínače: {}{}", text, caps);
}

// ---- the input desktop ----

namespace {

constexpr zaklad::Trvani PeriodaHlidky = 2s;
constexpr zaklad::Trvani MezNecinnosti = 50s;
constexpr zaklad::Trvani RozestupHlaseni = 7s;

bool zavira(const webrtc::DataChannel& k) {
  const auto s = k.readyState();
  return s == webrtc::DataChannelState::closing || s == webrtc::DataChannelState::closed;
}

}  // namespace

hlidkaObrazovky::hlidkaObrazovky(std::shared_ptr<webrtc::DataChannel> kanal, zaklad::Log& log)
    : kanal_(std::move(kanal)), log_(log) {}

bool hlidkaObrazovky::tik(zaklad::Okamzik ted) {
  if (!kanal_ || zavira(*kanal_)) return false;
  // A zero move resets the machine's idle time, so no screen saver or lock starts mid-session.
  if (vstupy::Necinnost() > MezNecinnosti) {
    vstupy::Zarad({vstupy::Vstup{.typ = vstupy::TypMys, .priznaky = vstupy::MysPohyb}});
  }
  // Root too: on X11 it sees the console's own display, a locker or a frozen last picture, not
  // another desktop, so the service's transmitters tell their technicians as well.
  auto [plocha, precteno] = vstupy::VstupniPlocha();
  if (precteno && plocha == "Default") {
    epizoda_ = false;
    posledni_ = {};
    return true;
  }
  if (posledni_ != zaklad::Okamzik{} && ted - posledni_ < RozestupHlaseni) return true;
  if (!epizoda_) log_("obrazovka: vstupní plocha {} — hlásím technikovi", zaklad::uvozovky(plocha));
  epizoda_ = true;
  posledni_ = ted;  // a failed send waits its turn like a delivered one
  (void)kanal_->send(prenos::ZabalHlasku(HlaskaZamceneObrazovky));
  return true;
}

void hlidejObrazovku(std::shared_ptr<webrtc::DataChannel> kanal, std::stop_token stop, zaklad::Hodiny& hodiny,
                     zaklad::Log& log) {
  hlidkaObrazovky hlidka(std::move(kanal), log);
  zaklad::Okamzik dalsi = hodiny.ted();
  for (;;) {
    dalsi += PeriodaHlidky;
    if (!hodiny.spiDo(dalsi, stop)) return;
    if (!hlidka.tik(hodiny.ted())) return;
  }
}

// ---- Ctrl+Alt+Del outcome ----

namespace {

// The first character in upper case (any alphabet; ASCII when the locale is missing).
std::string prvniVelke(std::string_view text) {
  std::size_t i = 0;
  const std::int32_t z = zaklad::dalsiZnak(text, i);
  if (z < 0) return std::string(text);
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  char32_t velke = static_cast<char32_t>(z);
  if (utf8) velke = static_cast<char32_t>(towupper_l(static_cast<wint_t>(z), utf8));
  else if (z >= 'a' && z <= 'z') velke = static_cast<char32_t>(z - 'a' + 'A');
  std::string v;
  zaklad::pridejZnak(v, velke);
  v.append(text.substr(i));
  return v;
}

}  // namespace

std::string vetaSAS(std::string_view text) {
  std::string veta(text);
  if (veta.find("Ctrl+Alt+Del") == std::string::npos) veta = "Ctrl+Alt+Del neprošlo: " + veta;
  return prvniVelke(veta);
}

HlaseniSAS hlaseniSAS(schranka::PosliZpravu posli, zaklad::Signal konec) {
  auto fronta = std::make_shared<zaklad::Fronta<std::string>>(1);
  HlaseniSAS h;
  h.uloha = std::jthread([fronta, posli = std::move(posli), konec](std::stop_token stop) {
    // The session's end and the task's own stop (its owner going away) both end it.
    std::stop_source konci;
    std::stop_callback priKonci(konec.token(), [&konci] { konci.request_stop(); });
    std::stop_callback priStopu(stop, [&konci] { konci.request_stop(); });
    while (auto text = fronta->prijmi(konci.get_token())) {
      if (konci.stop_requested()) return;
      (void)posli(prenos::ZabalHlasku(*text));
    }
  });
  h.hook = [fronta](bool poslano, const std::string& text) {
    if (poslano || text.empty()) return poslano;
    return fronta->zkusPoslat(vetaSAS(text));
  };
  return h;
}

// ---- input log ----

namespace {

std::atomic<bool>& prepinacZapisu() {
  static std::atomic<bool> zapnuto = [] {
    const char* v = std::getenv("VORLANEX_LOG_VSTUPY");
    return v && std::string_view(v) == "1";
  }();
  return zapnuto;
}

// Read at process start, not at first use.
[[maybe_unused]] const bool zapisNacten = prepinacZapisu().load();

std::atomic<std::int64_t> pohybu{0};

// Keys that type nothing: Enter, Esc, Backspace, Tab, Caps Lock, F1–F12, Print Screen to the arrows,
// Num Lock, keypad Enter, Application, Power, F13–F24 and the editing and media keys, the modifiers.
bool netiskne(std::uint16_t hid) {
  return (hid >= 0x28 && hid <= 0x2B) || (hid >= 0x39 && hid <= 0x53) || hid == 0x58 || hid == 0x65 || hid == 0x66 ||
         (hid >= 0x68 && hid <= 0x84) || (hid >= 0xE0 && hid <= 0xE7);
}

std::string_view smer(bool stisk) { return stisk ? "dolů" : "nahoru"; }

}  // namespace

bool zapisVstupuZapnuty() { return prepinacZapisu().load(); }
void nastavZapisVstupu(bool zapnuto) { prepinacZapisu().store(zapnuto); }

std::string popisZapisuVstupu() {
  if (zapisVstupuZapnuty()) return "zápis přijatých vstupů: zapnutý (VORLANEX_LOG_VSTUPY=1)";
  return "zápis přijatých vstupů: vypnutý — zapíná se proměnnou prostředí VORLANEX_LOG_VSTUPY=1";
}

std::string radekVstupu(const prenos::Udalost& u, double x, double y) {
  if (!zapisVstupuZapnuty()) return {};
  switch (u.Druh) {
    case prenos::UdalostPohyb: {
      const std::int64_t n = ++pohybu;
      if (n % 500 != 0) return {};
      return fmt::format("vstup← pohyb: {} událostí (poslední {:.0f},{:.0f})", n, x, y);
    }
    case prenos::UdalostTlacitko:
      return fmt::format("vstup← tlačítko {} {} na {:.0f},{:.0f}", u.Kod, smer(u.Stisk), x, y);
    case prenos::UdalostKolecko: return fmt::format("vstup← kolečko svisle={} vodorovně={}", u.Svisle, u.Vodorovne);
    case prenos::UdalostKlavesa:
      // What a typed password is made of stays out of the log; which key kind it was stays in.
      if (!netiskne(u.Kod)) {
        return fmt::format("vstup← klávesa hid=skrytá {} mods=0x{:X}", smer(u.Stisk), u.Modifikatory);
      }
      return fmt::format("vstup← klávesa hid=0x{:02X} {} mods=0x{:X}", u.Kod, smer(u.Stisk), u.Modifikatory);
    case prenos::UdalostZnak:
      if (prenos::ZnakZUdalosti(u)) return "vstup← znak skrytý";
      return fmt::format("vstup← znak: nečitelný ({:#x})", u.Modifikatory);
    default: return fmt::format("vstup← neznámý druh {}", u.Druh);
  }
}

void zapisVstup(const prenos::Udalost& u, double x, double y, zaklad::Log& log) {
  if (std::string r = radekVstupu(u, x, y); !r.empty()) log.pis(r);
}

}  // namespace prikazy
