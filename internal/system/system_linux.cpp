// Linux sources: /etc/machine-id, os-release, the DMI tables, /sys/class/power_supply, /proc/uptime,
// statvfs and logind.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <vector>
#include <sys/statvfs.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include "system/system.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace sys {

namespace {

std::mutex zamekKorene;
std::string& koren() {
  static std::string k;
  return k;
}

// Plain concatenation: root "/tmp/t" and "/etc/os-release" give "/tmp/t/etc/os-release", so c has
// to begin with a slash.
std::string cesta(std::string_view c) {
  std::lock_guard l(zamekKorene);
  return koren() + std::string(c);
}

std::optional<std::string> cti(std::string_view c, std::size_t strop = 1 << 20) {
  auto r = zaklad::prectiSoubor(cesta(c), strop);
  if (!r) return std::nullopt;
  return *r;
}

// Accepts a file only if its whole trimmed text is one decimal number: "85\n" gives 85, while "85
// %", an empty file and an overflowing value give nothing.
std::optional<long long> ctiCislo(std::string_view c) {
  auto t = cti(c, 4096);
  if (!t) return std::nullopt;
  const std::string s(zaklad::orizniMezery(*t));
  char* konec = nullptr;
  // strtoll sets errno only on failure, so an older error would otherwise be taken for an
  // overflow.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &konec, 10);
  if (s.empty() || errno != 0 || *konec != '\0') return std::nullopt;
  return v;
}

// A missing file and an empty one both give "", which lets callers compare the text directly.
std::string textBez(std::string_view c) {
  auto t = cti(c, 4096);
  return t ? std::string(zaklad::orizniMezery(*t)) : "";
}

// KEY=value lines of an os-release file; values may be quoted as in a shell.
std::map<std::string, std::string> polozkyOsRelease(std::string_view obsah) {
  std::map<std::string, std::string> r;
  while (!obsah.empty()) {
    const auto konec = obsah.find('\n');
    // For a last line without a newline konec is npos, and substr then takes all that remains.
    std::string_view radek = zaklad::orizniMezery(obsah.substr(0, konec));
    obsah = konec == std::string_view::npos ? std::string_view{} : obsah.substr(konec + 1);
    const auto rovnase = radek.find('=');
    if (radek.empty() || radek[0] == '#' || rovnase == std::string_view::npos) continue;
    std::string_view h = radek.substr(rovnase + 1);
    std::string hodnota;
    if (!h.empty() && (h[0] == '"' || h[0] == '\'')) {
      const char uvozovka = h[0];
      for (std::size_t i = 1; i < h.size() && h[i] != uvozovka; ++i) {
        // A backslash escapes the next character only inside double quotes; in single quotes it is
        // kept as it stands. Whatever follows the closing quote is dropped.
        if (uvozovka == '"' && h[i] == '\\' && i + 1 < h.size()) ++i;
        hodnota.push_back(h[i]);
      }
    } else {
      hodnota = std::string(h);
    }
    // A repeated key keeps its last value.
    r[std::string(radek.substr(0, rovnase))] = hodnota;
  }
  return r;
}

std::optional<std::string> osRelease() {
  if (auto t = cti("/etc/os-release")) return t;
  return cti("/usr/lib/os-release");
}

bool serverovaEdice(const std::string& nazev) {
  if (nazev.find("Server") != std::string::npos) return true;
  auto t = osRelease();
  return t && zaklad::mala(polozkyOsRelease(*t)["VARIANT_ID"]) == "server";
}

// No result means that the directory could not be opened; a readable directory without a battery
// gives flag 128 instead, so callers can tell the two apart.
std::optional<systemPowerStatus> napajeni() {
  std::error_code e;
  std::filesystem::directory_iterator it(cesta("/sys/class/power_supply"), e);
  if (e) return std::nullopt;
  systemPowerStatus s;
  s.PriznakBaterie = 128;
  bool sit = false, sitZapnuta = false;
  for (const auto& polozka : it) {
    const std::string zdroj = "/sys/class/power_supply/" + polozka.path().filename().string();
    const std::string typ = textBez(zdroj + "/type");
    if (typ == "Battery") {
      if (textBez(zdroj + "/scope") == "Device" || textBez(zdroj + "/present") == "0") continue;  // a mouse, a pen
      const auto kapacita = ctiCislo(zdroj + "/capacity");
      // Clears the 128 set above, as a battery has been found. Its charge then sets the bits: 80
      // gives 1, 50 gives 0, 3 gives 2 + 4 = 6, and charging adds 8.
      s.PriznakBaterie = 0;
      if (kapacita) {
        s.ProcentaBaterie = static_cast<std::uint8_t>(std::clamp<long long>(*kapacita, 0, 100));
        if (*kapacita > 66) s.PriznakBaterie |= 1;
        if (*kapacita < 33) s.PriznakBaterie |= 2;
        if (*kapacita < 5) s.PriznakBaterie |= 4;
      }
      if (textBez(zdroj + "/status") == "Charging") s.PriznakBaterie |= 8;
    } else if (typ == "Mains" || typ.starts_with("USB")) {
      sit = true;
      if (ctiCislo(zdroj + "/online").value_or(0) == 1) sitZapnuta = true;
    }
  }
  // One supply that is online is enough for 1. Supplies that are all offline or unreadable give 0,
  // and no supply entry at all gives 255.
  s.StavSite = sit ? (sitZapnuta ? 1 : 0) : 255;
  return s;
}

std::uint8_t skrin() {
  if (auto tabulka = cti("/sys/firmware/dmi/tables/DMI", 1 << 20)) {
    // Give the table the 8-byte header of raw SMBIOS data: bytes 4..7 hold its length.
    zaklad::Bajty surova(8, 0);
    const auto n = static_cast<std::uint32_t>(tabulka->size());
    // Written lowest byte first, the order in which typSkrine reads the length back.
    for (int i = 0; i < 4; ++i) surova[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    surova.insert(surova.end(), tabulka->begin(), tabulka->end());
    // A zero means that no chassis type was found, so the search goes on to the kernel's own file.
    if (const auto t = typSkrine(surova)) return t;
  }
  // The table itself is readable by root only; the kernel offers the chassis type to everybody.
  if (auto t = ctiCislo("/sys/class/dmi/id/chassis_type"); t && *t > 0 && *t < 256) {
    return static_cast<std::uint8_t>(*t & 0x7F);
  }
  return 0;
}

// The sd-login calls hand over strings allocated with malloc, which must go back through free and
// not delete.
template <class T>
struct Uvolni {
  void operator()(T* p) const { std::free(p); }
};
using Text = std::unique_ptr<char, Uvolni<char>>;

// Runs an sd-login getter and takes ownership of its string; a negative result gives null, so
// callers test the pointer before reading it.
Text textZ(int (*f)(const char*, char**), const char* relace) {
  char* t = nullptr;
  if (f(relace, &t) < 0) return nullptr;
  return Text(t);
}

// Asks logind for the session's LockedHint over the system bus. Any failure on the way, from
// opening the bus to reading the property, gives false, the same as an unlocked session.
bool zamcenaPodleLogind(const char* relace) {
  sd_bus* sbernice = nullptr;
  if (sd_bus_open_system(&sbernice) < 0) return false;
  char* cestaObjektu = nullptr;
  int zamceno = 0;
  bool r = false;
  // A session id may hold characters that an object path forbids, so it is escaped: "2" becomes
  // "_32".
  if (sd_bus_path_encode("/org/freedesktop/login1/session", relace, &cestaObjektu) >= 0) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    r = sd_bus_get_property_trivial(sbernice, "org.freedesktop.login1", cestaObjektu, "org.freedesktop.login1.Session",
                                    "LockedHint", &e, 'b', &zamceno) >= 0 &&
        zamceno;
    sd_bus_error_free(&e);
    std::free(cestaObjektu);
  }
  sd_bus_flush_close_unref(sbernice);
  return r;
}

}  // namespace

void NastavKoren(std::string k) {
  std::lock_guard l(zamekKorene);
  koren() = std::move(k);
}

namespace {
std::mutex zamekOtisku;
std::optional<std::string>& nahradniOtisk() {
  static std::optional<std::string> o;
  return o;
}
}  // namespace

// OtiskZarizeni looks here on every call before its cached value, so a replacement takes effect
// even after the real fingerprint was computed.
void NahradOtisk(std::optional<std::string> otisk) {
  std::lock_guard l(zamekOtisku);
  nahradniOtisk() = std::move(otisk);
}

std::string OtiskZarizeni() {
  {
    std::lock_guard l(zamekOtisku);
    if (nahradniOtisk()) return *nahradniOtisk();
  }
  static const std::string otisk = [] {
    // These paths do not go through cesta, so NastavKoren has no influence on the fingerprint. The
    // first readable file decides, even if it is blank.
    for (const char* c : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      if (auto r = zaklad::prectiSoubor(c, 4096)) return otiskZIdentity(*r);
    }
    return std::string();
  }();
  return otisk;
}

std::string nazevZOsRelease(std::string_view obsah) {
  auto p = polozkyOsRelease(obsah);
  // operator[] creates an empty entry for a missing key, so one test covers both absent and empty.
  // Without PRETTY_NAME, the name "Debian GNU/Linux" and version "12" give "Debian GNU/Linux 12".
  if (!p["PRETTY_NAME"].empty()) return p["PRETTY_NAME"];
  if (!p["NAME"].empty()) return p["VERSION_ID"].empty() ? p["NAME"] : p["NAME"] + " " + p["VERSION_ID"];
  return "Linux";
}

std::string Nazev() {
  auto t = osRelease();
  return t ? nazevZOsRelease(*t) : "Linux";
}

std::string JmenoPocitace() {
  char buf[256] = {};
  // The last byte of the zeroed buffer is withheld, so a truncated name still ends with a zero.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string typZarizeni() { return typZarizeniZ(skrin(), serverovaEdice(Nazev()), napajeni()); }

Stav zjistiStav() {
  Stav s;
  struct statvfs v {};
  const std::string disk = cesta("/");
  if (::statvfs(disk.c_str(), &v) == 0) {
    // Counts are in units of f_frsize, so 1000 blocks of 4096 are 4096000 bytes; widening first
    // keeps the product in 64 bits.
    s.DiskVolne = static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
    s.DiskCelkem = static_cast<std::uint64_t>(v.f_blocks) * v.f_frsize;
  }
  if (auto t = cti("/proc/uptime", 4096)) {
    // strtod stops at the space after the first number, the seconds since boot. Subtracting them
    // from the present wall-clock time gives the boot time.
    const double vterin = std::strtod(t->c_str(), nullptr);
    if (vterin > 0) {
      const auto od = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(vterin));
      s.Nabehl = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) - od;
    }
  }
  std::tie(s.Uzivatel, s.UzivatelZnam) = PrihlasenyUzivatel();
  return s;
}

std::pair<std::string, bool> PrihlasenyUzivatel() {
  char* r = nullptr;
  const int v = sd_seat_get_active("seat0", &r, nullptr);
  // Takes ownership before the error checks, so every return below frees the string; on failure it
  // may simply hold null.
  Text relace(r);
  if (v == -ENODATA) return {"", true};  // nobody at the console
  if (v < 0) return {"", false};
  if (auto trida = textZ(&sd_session_get_class, relace.get()); trida && std::string_view(trida.get()) == "greeter") {
    return {"", true};  // the sign-in screen
  }
  uid_t uid = 0;
  if (sd_session_get_uid(relace.get(), &uid) < 0) return {"", false};
  passwd pw{};
  passwd* nalezen = nullptr;
  std::vector<char> buf(16384);
  // An unknown uid returns 0 with a null result, hence both tests. pw_name points into buf, so the
  // returned string has to copy it.
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &nalezen) != 0 || !nalezen) return {"", false};
  return {pw.pw_name, true};
}

std::pair<std::string, bool> VstupniPlocha() {
  char* r = nullptr;
  const int v = sd_seat_get_active("seat0", &r, nullptr);
  Text relace(r);
  if (v == -ENODATA) return {"", false};
  if (v < 0) {
    // Without logind only an X display tells that there is a desktop; its lock state is unknown.
    const char* d = std::getenv("DISPLAY");
    return d && *d ? std::pair<std::string, bool>{"Default", true} : std::pair<std::string, bool>{"", false};
  }
  auto trida = textZ(&sd_session_get_class, relace.get());
  const bool prihlasovani =
      trida && (std::string_view(trida.get()) == "greeter" || std::string_view(trida.get()) == "lock-screen");
  auto typ = textZ(&sd_session_get_type, relace.get());
  const std::string_view t = typ ? typ.get() : "";
  // A text console has nothing to show.
  if (!prihlasovani && t != "x11" && t != "wayland" && t != "mir") return {"", false};
  return {PlochaZamcena(relace.get()) ? "Winlogon" : "Default", true};
}

bool RelaceWayland() {
  const char* typ = std::getenv("XDG_SESSION_TYPE");
  // A non-empty XDG_SESSION_TYPE decides alone: "x11" gives false even when WAYLAND_DISPLAY is
  // set.
  if (typ && *typ) return std::string_view(typ) == "wayland";
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return w && *w;
}

bool PlochaZamcena(const std::string& relace) {
  auto trida = textZ(&sd_session_get_class, relace.c_str());
  // The class settles these two cases without a bus call; any other class, or an unreadable one,
  // is left to LockedHint.
  if (trida && (std::string_view(trida.get()) == "greeter" || std::string_view(trida.get()) == "lock-screen")) {
    return true;
  }
  return zamcenaPodleLogind(relace.c_str());
}

}  // namespace sys
