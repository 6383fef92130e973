// The hold on this platform: a logind inhibitor over the system bus, DPMS and the screen saver of
// the console's X server through an X connection of our own (xcb, with the session's authority).
#include <X11/Xauth.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "dostupnost/dostupnost.hpp"
#include "relace/relace.hpp"
#include "zaklad/soubor.hpp"

namespace dostupnost {

namespace {

// ---- X ----

class XObrazovka final : public Obrazovka {
 public:
  // Takes over an open connection: the destructor disconnects it, so the code that built the
  // object must not.
  explicit XObrazovka(xcb_connection_t* c) : c_(c) {}
  ~XObrazovka() override { xcb_disconnect(c_); }

  zaklad::Vysledek<Sporic> sporic() override {
    xcb_generic_error_t* e = nullptr;
    auto* o = xcb_get_screen_saver_reply(c_, xcb_get_screen_saver(c_), &e);
    if (!o) return zaklad::selhani(chybaX(e));
    Sporic s{o->timeout, o->interval, o->prefer_blanking, o->allow_exposures};
    std::free(o);
    return s;
  }

  zaklad::Vysledek<void> nastavSporic(const Sporic& s) override {
    return over(xcb_set_screen_saver_checked(c_, static_cast<int16_t>(s.casovac), static_cast<int16_t>(s.interval),
                                             static_cast<uint8_t>(s.prednostZatmeni),
                                             static_cast<uint8_t>(s.expozice)));
  }

  zaklad::Vysledek<std::optional<Dpms>> dpms() override {
    const auto* rozsireni = xcb_get_extension_data(c_, &xcb_dpms_id);
    if (!rozsireni || !rozsireni->present) return std::optional<Dpms>();
    xcb_generic_error_t* e = nullptr;
    auto* info = xcb_dpms_info_reply(c_, xcb_dpms_info(c_), &e);
    if (!info) return zaklad::selhani(chybaX(e));
    Dpms d;
    d.zapnuto = info->state != 0;
    std::free(info);
    auto* t = xcb_dpms_get_timeouts_reply(c_, xcb_dpms_get_timeouts(c_), &e);
    if (!t) return zaklad::selhani(chybaX(e));
    d.pohotovost = t->standby_timeout;
    d.uspani = t->suspend_timeout;
    d.vypnuti = t->off_timeout;
    std::free(t);
    return std::optional<Dpms>(d);
  }

  zaklad::Vysledek<void> nastavDpms(const Dpms& d) override {
    const auto* rozsireni = xcb_get_extension_data(c_, &xcb_dpms_id);
    if (!rozsireni || !rozsireni->present) return zaklad::selhani("X server nemá rozšíření DPMS");
    // Time-outs go in before DPMS is enabled, so the server does not run on old ones in between.
    // Switching off sends only the disable request and leaves the time-outs alone.
    if (d.zapnuto) {
      if (auto r =
              over(xcb_dpms_set_timeouts_checked(c_, static_cast<uint16_t>(d.pohotovost),
                                                 static_cast<uint16_t>(d.uspani), static_cast<uint16_t>(d.vypnuti)));
          !r) {
        return r;
      }
      return over(xcb_dpms_enable_checked(c_));
    }
    return over(xcb_dpms_disable_checked(c_));
  }

 private:
  // Takes ownership of e and frees it. Null stands for a lost connection, where there is no error
  // packet to report.
  static zaklad::Chyba chybaX(xcb_generic_error_t* e) {
    if (!e) return zaklad::Chyba("spojení s X serverem se přerušilo");
    auto c = zaklad::chybaf("X server odmítl požadavek (chyba {})", e->error_code);
    std::free(e);
    return c;
  }
  zaklad::Vysledek<void> over(xcb_void_cookie_t k) {
    // Waits for the answer to a checked request. Null is not yet success: xcb also returns it when
    // the connection broke, so that state is asked as well.
    if (xcb_generic_error_t* e = xcb_request_check(c_, k)) return zaklad::selhani(chybaX(e));
    if (xcb_connection_has_error(c_)) return zaklad::selhani(chybaX(nullptr));
    return zaklad::ok();
  }

  xcb_connection_t* c_;
};

// The display number of ":0", "host:10.0", ...
std::string cisloDispleje(const std::string& displej) {
  // "host:10.0" is cut after the last colon to "10.0", then before the dot to "10"; ":0" has no
  // dot and stays "0". Without a colon the result is empty.
  const auto dvojtecka = displej.rfind(':');
  if (dvojtecka == std::string::npos) return {};
  std::string c = displej.substr(dvojtecka + 1);
  return c.substr(0, c.find('.'));
}

// The MIT-MAGIC-COOKIE-1 of this machine's display in an authority file: the entry for this host
// first, a wildcard one otherwise.
std::optional<std::pair<std::string, std::string>> cookie(const std::string& soubor, const std::string& cislo) {
  FILE* f = std::fopen(soubor.c_str(), "rbe");
  if (!f) return std::nullopt;
  char hostitel[256] = {};
  ::gethostname(hostitel, sizeof hostitel - 1);
  const std::string_view mojeJmeno(hostitel);
  // The first match of each kind is kept and the choice is made after the whole file is read, so
  // an entry for this host wins even when a wildcard stands before it.
  std::optional<std::pair<std::string, std::string>> obecny, nas;
  while (Xauth* a = XauReadAuth(f)) {
    const std::string_view jmeno(a->name, a->name_length);
    const std::string_view adresa(a->address, a->address_length);
    const std::string_view c(a->number, a->number_length);
    if (jmeno == "MIT-MAGIC-COOKIE-1" && (c.empty() || c == cislo)) {
      // Copied, because XauDisposeAuth frees the entry; the length is explicit since the cookie is
      // binary and may hold zero bytes.
      std::pair<std::string, std::string> v{std::string(jmeno), std::string(a->data, a->data_length)};
      if (a->family == FamilyLocal && adresa == mojeJmeno && !nas) nas = v;
      if (a->family == FamilyWild && !obecny) obecny = v;
    }
    XauDisposeAuth(a);
  }
  std::fclose(f);
  return nas ? nas : obecny;
}

// ---- logind ----

constexpr std::uint64_t LimitSbernice = 5'000'000;  // µs

// Result of asking for the inhibitor: either fd is a descriptor the caller must close, or it is -1
// and chyba is set. zapni relies on that when it dereferences chyba.
struct Blokace {
  int fd = -1;
  bool logindChybi = false;  // nobody on the bus answers as logind
  std::optional<zaklad::Chyba> chyba;
};

// Asks logind for a blocking inhibitor over a connection opened for this call. The hold lasts as
// long as the returned descriptor is open, so the connection can be closed at the end.
Blokace zablokujUspani() {
  Blokace b;
  sd_bus* bus = nullptr;
  if (const int r = sd_bus_open_system(&bus); r < 0) {
    b.logindChybi = true;
    b.chyba = zaklad::obal("systémová sběrnice není k dispozici", zaklad::chybaCisla(-r));
    return b;
  }
  sd_bus_set_method_call_timeout(bus, LimitSbernice);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* m = nullptr;
  int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                             "Inhibit", &e, &m, "ssss", "sleep:idle", "Vorlanex",
                             "stroj s trvalým přístupem má zůstat k zastižení", "block");
  int fd = -1;
  if (r >= 0) r = sd_bus_message_read(m, "h", &fd);
  if (r >= 0) {
    // The descriptor belongs to the message: keep a copy of our own.
    b.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (b.fd < 0) b.chyba = zaklad::obal("zámek proti uspání nejde převzít", zaklad::chybaCisla(errno));
  } else {
    b.logindChybi = sd_bus_error_has_names(&e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    b.chyba = e.message ? zaklad::Chyba(e.message) : zaklad::chybaCisla(-r);
  }
  sd_bus_error_free(&e);
  sd_bus_message_unref(m);
  sd_bus_flush_close_unref(bus);
  return b;
}

// True only when logind's IdleAction names a form of sleep; "ignore" or "lock" gives false, as
// does a bus or property that cannot be read.
bool samoUspava() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return false;
  sd_bus_set_method_call_timeout(bus, LimitSbernice);
  char* akce = nullptr;
  const int r = sd_bus_get_property_string(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "IdleAction", nullptr, &akce);
  const std::string a = r >= 0 && akce ? akce : "";
  std::free(akce);
  sd_bus_flush_close_unref(bus);
  return a == "suspend" || a == "hibernate" || a == "hybrid-sleep" || a == "suspend-then-hibernate";
}

// ---- the record's texts ----

std::string textDpms(const Obrazovka::Dpms& d) { return fmt::format("{}/{}/{}", d.pohotovost, d.uspani, d.vypnuti); }

// "standby/suspend/off"; nothing when the text does not hold three numbers that fit.
std::optional<Obrazovka::Dpms> ctiDpms(std::string_view s) {
  // zapnuto starts as true, since a text is recorded only for DPMS that was on. "600/900/1200"
  // gives 600, then 900 from the rest "900/1200", then 1200. The last piece is the whole
  // remainder, so a fourth number fails the end-of-text test.
  Obrazovka::Dpms d{true, 0, 0, 0};
  int* cile[3] = {&d.pohotovost, &d.uspani, &d.vypnuti};
  for (int i = 0; i < 3; ++i) {
    const auto lomitko = i < 2 ? s.find('/') : std::string_view::npos;
    if (i < 2 && lomitko == std::string_view::npos) return std::nullopt;
    const std::string_view kus = s.substr(0, lomitko);
    const auto [p, e] = std::from_chars(kus.data(), kus.data() + kus.size(), *cile[i]);
    if (e != std::errc() || p != kus.data() + kus.size() || kus.empty() || *cile[i] < 0 || *cile[i] > 65535) {
      return std::nullopt;
    }
    s = i < 2 ? s.substr(lomitko + 1) : std::string_view();
  }
  return d;
}

// Accepts 1 to 32767, the positive range nastavSporic can send as a signed 16-bit number: "600"
// gives 600, while "", "0", "-1" and "600s" give nothing.
std::optional<int> ctiCasovac(std::string_view s) {
  int v = 0;
  const auto [p, e] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (e != std::errc() || p != s.data() + s.size() || s.empty() || v <= 0 || v > 32767) return std::nullopt;
  return v;
}

// ---- the operations ----

struct Stav {
  // Guards inhibitor, which is -1 when none is held; zdroj is set once in linuxOperace, before the
  // operations exist.
  std::mutex m;
  int inhibitor = -1;
  ZdrojObrazovky zdroj;
  ~Stav() {
    if (inhibitor >= 0) ::close(inhibitor);
  }
  void pustInhibitor() {
    std::lock_guard l(m);
    if (inhibitor >= 0) ::close(inhibitor);
    inhibitor = -1;
  }
};

// Only what is on now enters the change: DPMS at 600/900/1200 and a saver at 300 give
// "600/900/1200", true and "300". Once the hold has switched both off the change is empty, so Drz
// must merge it into the record, not replace the record with it.
zaklad::Vysledek<Zmena> zjistiZmenu(Stav& s) {
  Zmena z;
  auto o = s.zdroj();
  if (!o) return zaklad::selhani(zaklad::obalf(o.error(), "čtení prodlevy zhasnutí: {}", o.error().text()));
  if (!*o) return z;  // no display at the console: nothing to keep lit
  auto d = (*o)->dpms();
  if (!d) return zaklad::selhani(zaklad::obalf(d.error(), "čtení prodlevy zhasnutí: {}", d.error().text()));
  if (*d && (*d)->zapnuto) z.PredchoziDisplej = textDpms(**d);
  auto sp = (*o)->sporic();
  if (!sp) return zaklad::selhani(zaklad::obalf(sp.error(), "čtení spořiče: {}", sp.error().text()));
  if (sp->casovac != 0) {
    z.MenilSeSporic = true;
    z.PredchoziSporic = std::to_string(sp->casovac);
  }
  return z;
}

zaklad::Vysledek<void> vratNastaveni(Stav& s, const Zmena& z);

// Takes the inhibitor, then switches off DPMS, then the saver. It can be repeated: an inhibitor
// already held is kept and what is already off is left alone.
zaklad::Vysledek<void> zapni(Stav& s, const Zmena& z) {
  Zmena hotovo;  // what this call changed, for the way back
  bool novyInhibitor = false;
  {
    // The lock must end with this block: couvni calls pustInhibitor, which takes the same
    // non-recursive mutex.
    std::lock_guard l(s.m);
    if (s.inhibitor < 0) {
      auto b = zablokujUspani();
      if (b.fd >= 0) {
        s.inhibitor = b.fd;
        novyInhibitor = true;
      } else if (!(b.logindChybi && relace::bezLogind())) {
        // Without systemd nothing puts the machine to sleep through logind; with it, a missing
        // inhibitor is a failure.
        return zaklad::selhani(zaklad::obalf(*b.chyba, "vypnutí uspání: {}", b.chyba->text()));
      }
    }
  }
  // Undoes only this call's work: an inhibitor from an earlier hold stays, and hotovo names just
  // what was switched off here. The original error is returned, with a failed undo added to its
  // text.
  auto couvni = [&](const zaklad::Chyba& c) -> zaklad::Vysledek<void> {
    if (novyInhibitor) s.pustInhibitor();
    if (auto r = vratNastaveni(s, hotovo); !r) {
      return zaklad::selhani(zaklad::obalf(c, "{}; couvnutí se taky nepovedlo: {}", c.text(), r.error().text()));
    }
    return zaklad::selhani(c);
  };
  if (z.PredchoziDisplej.empty() && !z.MenilSeSporic) return zaklad::ok();

  auto o = s.zdroj();
  if (!o || !*o) {
    const zaklad::Chyba c = o ? zaklad::Chyba("displej konzole není k dispozici") : o.error();
    return couvni(
        zaklad::obalf(c, "{}: {}", z.PredchoziDisplej.empty() ? "vypnutí spořiče" : "vypnutí zhasínání", c.text()));
  }
  if (!z.PredchoziDisplej.empty()) {
    auto d = (*o)->dpms();
    if (!d) return couvni(zaklad::obalf(d.error(), "vypnutí zhasínání: {}", d.error().text()));
    // The server is asked again, because z may come from a record written before a restart; DPMS
    // already off needs neither a change nor an undo.
    if (*d && (*d)->zapnuto) {
      auto vypnute = **d;
      vypnute.zapnuto = false;
      if (auto r = (*o)->nastavDpms(vypnute); !r) {
        return couvni(zaklad::obalf(r.error(), "vypnutí zhasínání: {}", r.error().text()));
      }
      hotovo.PredchoziDisplej = textDpms(**d);
    }
  }
  // The saver comes last, so no later step can fail and it needs no entry in hotovo.
  if (z.MenilSeSporic) {
    auto sp = (*o)->sporic();
    if (sp && sp->casovac != 0) {
      auto vypnuty = *sp;
      vypnuty.casovac = 0;
      if (auto r = (*o)->nastavSporic(vypnuty); !r) sp = zaklad::selhani(r.error());
    }
    if (!sp) return couvni(zaklad::obalf(sp.error(), "vypnutí spořiče: {}", sp.error().text()));
  }
  return zaklad::ok();
}

// Puts back the display and the saver; every part is tried.
zaklad::Vysledek<void> vratNastaveni(Stav& s, const Zmena& z) {
  std::vector<std::string> chyby;
  const auto dpms = ctiDpms(z.PredchoziDisplej);
  if (dpms || z.MenilSeSporic) {
    auto o = s.zdroj();
    // A missing display fails each recorded part instead of passing for done, so Pust keeps the
    // record for a later try.
    if (!o || !*o) {
      const std::string proc = o ? "displej konzole není k dispozici" : o.error().text();
      if (dpms) chyby.push_back("zhasínání: " + proc);
      if (z.MenilSeSporic) chyby.push_back("spořič: " + proc);
    } else {
      if (dpms) {
        // A server without DPMS (a new one since) has nothing to put back.
        auto ted = (*o)->dpms();
        zaklad::Vysledek<void> r = ted ? zaklad::ok() : zaklad::Vysledek<void>(zaklad::selhani(ted.error()));
        if (ted && *ted) r = (*o)->nastavDpms(*dpms);
        if (!r) chyby.push_back("zhasínání: " + r.error().text());
      }
      if (z.MenilSeSporic) {
        // A time-out that cannot be read back gives the server's default (the saver on).
        auto sp = (*o)->sporic();
        zaklad::Vysledek<void> r = sp ? zaklad::ok() : zaklad::Vysledek<void>(zaklad::selhani(sp.error()));
        if (sp) {
          sp->casovac = ctiCasovac(z.PredchoziSporic).value_or(-1);
          r = (*o)->nastavSporic(*sp);
        }
        if (!r) chyby.push_back("spořič: " + r.error().text());
      }
    }
  }
  if (chyby.empty()) return zaklad::ok();
  std::string spolu;
  for (const auto& c : chyby) spolu += (spolu.empty() ? "" : "; ") + c;
  return zaklad::selhani(zaklad::chybaf("nastavení se nepodařilo vrátit — {}", spolu));
}

zaklad::Vysledek<void> vrat(Stav& s, const Zmena& z) {
  // Released first, so sleep is allowed again even when the display cannot be restored.
  s.pustInhibitor();
  return vratNastaveni(s, z);
}

// Needs no lock, as it does not touch inhibitor. A probe that fails leaves its answer at false.
Odpovedi zjisti(Stav& s) {
  Odpovedi o;
  o.Uspava = samoUspava();
  if (auto obr = s.zdroj(); obr && *obr) {
    if (auto d = (*obr)->dpms(); d && *d) {
      // DPMS can be on with all three time-outs at 0, which does not switch the display off by
      // itself.
      o.Zhasina = (*d)->zapnuto && ((*d)->pohotovost > 0 || (*d)->uspani > 0 || (*d)->vypnuti > 0);
    }
    if (auto sp = (*obr)->sporic(); sp && sp->casovac != 0) o.Zhasina = true;
  }
  // The system disk: the device the root file system is mounted from.
  struct stat st {};
  std::string zdroj;
  std::ifstream m("/proc/self/mountinfo");
  for (std::string radek; std::getline(m, radek);) {
    std::istringstream r(radek);
    std::string id, rodic, cisla, koren, bod;
    r >> id >> rodic >> cisla >> koren >> bod;
    // The fifth field is the mount point. The loop goes on after a match, so with several mounts
    // on "/" the last one listed decides.
    if (bod != "/") continue;
    // The number of optional fields before " - " varies, so the separator is searched for: "29 1
    // 254:0 / / rw shared:1 - ext4 /dev/mapper/root rw" makes zdroj "/dev/mapper/root".
    const auto pomlcka = radek.find(" - ");
    if (pomlcka == std::string::npos) continue;
    std::istringstream z(radek.substr(pomlcka + 3));
    std::string typ;
    z >> typ >> zdroj;
  }
  // The mount source is tried first, because file systems such as btrfs report an st_dev that is
  // no real block device. st_rdev is the number of the device node itself.
  if (zdroj.starts_with("/dev/") && ::stat(zdroj.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    o.Sifrovany = sifrovanyDisk("/sys", major(st.st_rdev), minor(st.st_rdev));
  } else if (::stat("/", &st) == 0) {
    o.Sifrovany = sifrovanyDisk("/sys", major(st.st_dev), minor(st.st_dev));
  }
  return o;
}

// Searches the device and what lies beneath it. For LVM on an encrypted partition the volume's own
// uuid does not match, but its slaves folder leads to the crypt device, whose "CRYPT-" uuid ends
// the search.
bool sifrovanaVetev(const std::filesystem::path& uzel, int hloubka) {
  // Levels 0 to 8 are visited; the bound ends the recursion should the links form a loop.
  if (hloubka > 8) return false;
  std::ifstream u(uzel / "dm" / "uuid");
  std::string uuid;
  if (u && std::getline(u, uuid) && uuid.starts_with("CRYPT-")) return true;
  std::error_code e;
  for (const auto& pod : std::filesystem::directory_iterator(uzel / "slaves", e)) {
    if (sifrovanaVetev(pod.path(), hloubka + 1)) return true;
  }
  // A partition sits on its whole disk.
  if (std::filesystem::exists(uzel / "partition", e)) return sifrovanaVetev(uzel / "..", hloubka + 1);
  return false;
}

}  // namespace

// 8 and 1 under "/sys" give "/sys/dev/block/8:1". A number without an entry there gives false.
bool sifrovanyDisk(const std::string& sysfs, unsigned hlavni, unsigned vedlejsi) {
  return sifrovanaVetev(std::filesystem::path(sysfs) / "dev" / "block" / fmt::format("{}:{}", hlavni, vedlejsi), 0);
}

zaklad::Vysledek<std::unique_ptr<Obrazovka>> otevriObrazovku(const std::string& displej, const std::string& autorita) {
  xcb_connection_t* c = nullptr;
  int obrazovka = 0;
  std::optional<std::pair<std::string, std::string>> k;
  if (!autorita.empty()) k = cookie(autorita, cisloDispleje(displej));
  // Only the session's own authority is used, never the one in this process's environment.
  xcb_auth_info_t auth{};
  // auth only points into k, so k must live until the connect call returns.
  if (k) {
    auth.namelen = static_cast<int>(k->first.size());
    auth.name = k->first.data();
    auth.datalen = static_cast<int>(k->second.size());
    auth.data = k->second.data();
  }
  c = xcb_connect_to_display_with_auth_info(displej.c_str(), &auth, &obrazovka);
  // xcb returns an object even when connecting failed, so its error state must be asked, and it
  // still has to be disconnected.
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return zaklad::selhani(zaklad::chybaf("displej {} nejde otevřít", displej));
  }
  return std::unique_ptr<Obrazovka>(new XObrazovka(c));
}

// No console session, or one without a display, is a success with a null pointer; an error means
// the session could not be determined or its display not opened. Callers therefore test both the
// result and the pointer.
zaklad::Vysledek<std::unique_ptr<Obrazovka>> obrazovkaKonzole() {
  auto k = relace::konzole();
  if (!k) return zaklad::selhani(k.error());
  if (!*k || (*k)->Displej.empty()) return std::unique_ptr<Obrazovka>();
  return otevriObrazovku((*k)->Displej, (*k)->XAutorita);
}

Operace linuxOperace(ZdrojObrazovky obrazovka) {
  // Shared by the four operations: it lives until the last copy of them is gone, and its
  // destructor then closes the inhibitor.
  auto s = std::make_shared<Stav>();
  s->zdroj = std::move(obrazovka);
  return Operace{
      [s] { return zjistiZmenu(*s); },
      [s](const Zmena& z) { return zapni(*s, z); },
      [s](const Zmena& z) { return vrat(*s, z); },
      [s] { return zjisti(*s); },
  };
}

}  // namespace dostupnost
