// Who may call the service, and what systemd says of the service (over the system bus).
#include <grp.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "relace/relace.hpp"
#include "roura/roura.hpp"
#include "zaklad/text.hpp"

namespace roura {

namespace {

// Guards popisSluzby. It stays held while the replacement runs, so a replacement must not call
// nastavPopisSluzby or scmPopisSluzby: the mutex is not recursive.
std::mutex popisZamek;
std::function<zaklad::Vysledek<PopisSluzby>()> popisSluzby;

// A failed lookup and a missing group both give nullopt, and smiVolat then decides by the session
// alone. The strings of `g` live in `buf`, so only the number may leave.
std::optional<gid_t> skupinaSpravcu() {
  std::vector<char> buf(16384);
  group g{};
  group* v = nullptr;
  const std::string jmeno(SkupinaSpravcu);
  // getgrnam_r returns 0 with a null result when no such group exists, so both tests are needed.
  if (::getgrnam_r(jmeno.c_str(), &g, buf.data(), buf.size(), &v) != 0 || !v) return std::nullopt;
  return v->gr_gid;
}

// sd-bus returns a negative errno, hence `-r`. The text comes from strerror_r's return value
// because the GNU variant may leave `buf` unused.
zaklad::Chyba chybaSbernice(int r, const sd_bus_error& e) {
  if (e.message) return zaklad::Chyba(e.message);
  char buf[256];
  return zaklad::Chyba(strerror_r(-r, buf, sizeof buf));
}

using Sbernice = std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)>;

// One property query; the error keeps the bus's message.
struct Dotaz {
  // Borrowed: the owner in scmPopisSluzby must outlive every query. The single error slot `e`
  // serves all queries in turn, which works because the first failure ends the sequence.
  sd_bus* bus;
  std::string cesta;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~Dotaz() { sd_bus_error_free(&e); }

  zaklad::Vysledek<std::string> text(const char* rozhrani, const char* vlastnost) {
    char* s = nullptr;
    const int r =
        sd_bus_get_property_string(bus, "org.freedesktop.systemd1", cesta.c_str(), rozhrani, vlastnost, &e, &s);
    if (r < 0) return zaklad::selhani(chybaSbernice(r, e));
    std::string v = s ? s : "";
    // sd-bus allocates the string for the caller, so it is copied and then freed here.
    std::free(s);
    return v;
  }
};

}  // namespace

bool smiVolat(const Volajici& v) {
  if (v.Uid == 0) return true;
  if (const auto spravci = skupinaSpravcu()) {
    // The primary group is compared separately, since the supplementary list need not contain it.
    if (v.Gid == *spravci || std::ranges::find(v.Skupiny, *spravci) != v.Skupiny.end()) return true;
  }
  return relace::maMistniRelaci(v.Uid);
}

// An empty function brings back the query to systemd.
void nastavPopisSluzby(std::function<zaklad::Vysledek<PopisSluzby>()> popis) {
  std::lock_guard l(popisZamek);
  popisSluzby = std::move(popis);
}

zaklad::Vysledek<PopisSluzby> scmPopisSluzby() {
  {
    std::lock_guard l(popisZamek);
    if (popisSluzby) return popisSluzby();
  }
  const std::string sluzba(JmenoSluzby);
  sd_bus* b = nullptr;
  if (const int r = sd_bus_open_system(&b); r < 0) {
    char buf[256];
    const zaklad::Chyba c(strerror_r(-r, buf, sizeof buf));
    return zaklad::selhani(zaklad::obalf(c, "nepřipojil jsem se ke správci služeb: {}", c.text()));
  }
  // From here every return flushes and closes the connection; `b` stays usable as a plain pointer
  // until then.
  Sbernice bus(b, sd_bus_flush_close_unref);

  Dotaz d{b, ""};
  sd_bus_message* m = nullptr;
  // LoadUnit also returns an object path for a stopped unit, and even for a name with no unit
  // file, which is why LoadState is checked below.
  int r =
      sd_bus_call_method(b, "org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                         "LoadUnit", &d.e, &m, "s", (sluzba + ".service").c_str());
  const char* cesta = nullptr;
  if (r >= 0) r = sd_bus_message_read(m, "o", &cesta);
  // The path points into the message, so it must be copied before the unref.
  if (r >= 0) d.cesta = cesta;
  sd_bus_message_unref(m);
  if (r < 0) {
    const auto c = chybaSbernice(r, d.e);
    return zaklad::selhani(zaklad::obalf(c, "nepřečetl jsem službu {}: {}", sluzba, c.text()));
  }
  auto nacteni = d.text("org.freedesktop.systemd1.Unit", "LoadState");
  if (!nacteni) {
    return zaklad::selhani(
        zaklad::obalf(nacteni.error(), "nepřečetl jsem službu {}: {}", sluzba, nacteni.error().text()));
  }
  if (*nacteni == "not-found") {
    return zaklad::selhani(zaklad::obalf(ChybaNebezi, "{}: služba {} není zavedená", ChybaNebezi.text(), sluzba));
  }

  PopisSluzby p;
  auto stav = d.text("org.freedesktop.systemd1.Unit", "ActiveState");
  std::uint32_t pid = 0;
  if (stav) {
    r = sd_bus_get_property_trivial(b, "org.freedesktop.systemd1", d.cesta.c_str(), "org.freedesktop.systemd1.Service",
                                    "MainPID", &d.e, 'u', &pid);
    // Putting the failure into `stav` lets both state queries share one error report.
    if (r < 0) stav = zaklad::selhani(chybaSbernice(r, d.e));
  }
  if (!stav) {
    return zaklad::selhani(
        zaklad::obalf(stav.error(), "nepřečetl jsem stav služby {}: {}", sluzba, stav.error().text()));
  }
  // Only "active" counts as running; "activating" or "reloading" gives false.
  p.Bezi = *stav == "active";
  p.Pid = static_cast<pid_t>(pid);

  // Collected in a lambda so that a failure of either setting gets the same wrapping message
  // below.
  auto nastaveni = [&]() -> zaklad::Vysledek<void> {
    auto ucet = d.text("org.freedesktop.systemd1.Service", "User");
    if (!ucet) return zaklad::selhani(ucet.error());
    p.Ucet = *ucet;
    sd_bus_message* o = nullptr;
    int q = sd_bus_get_property(b, "org.freedesktop.systemd1", d.cesta.c_str(), "org.freedesktop.systemd1.Service",
                                "ExecStart", &d.e, &o, "a(sasbttttuii)");
    if (q >= 0) q = sd_bus_message_enter_container(o, SD_BUS_TYPE_ARRAY, "(sasbttttuii)");
    // Entering a container returns 0 at the end of the array, so an empty ExecStart skips the
    // reads and leaves Program empty without an error. With several commands only the first is
    // read.
    if (q > 0) q = sd_bus_message_enter_container(o, SD_BUS_TYPE_STRUCT, "sasbttttuii");
    const char* program = nullptr;
    if (q > 0) q = sd_bus_message_read(o, "s", &program);
    if (q > 0 && program) p.Program = program;
    sd_bus_message_unref(o);
    if (q < 0) return zaklad::selhani(chybaSbernice(q, d.e));
    return zaklad::ok();
  }();
  if (!nastaveni) {
    return zaklad::selhani(
        zaklad::obalf(nastaveni.error(), "nepřečetl jsem nastavení služby {}: {}", sluzba, nastaveni.error().text()));
  }
  return p;
}

// systemd reports an empty User when the unit sets none, and a system service then runs as root.
bool jeUcetSystemu(std::string_view ucet) { return ucet.empty() || ucet == "root" || ucet == "0"; }

// Checks go from state to account, program and PID, and the first mismatch picks the error. With
// p.Pid 812 and program /usr/bin/vorlanex, server 812 passes, while server 900 gives
// ChybaPidSeRozesel.
zaklad::Vysledek<void> overPopisSluzby(std::string_view jmeno, pid_t server, const PopisSluzby& p) {
  const std::string sluzba(JmenoSluzby);
  if (!p.Bezi || p.Pid == 0) {
    return zaklad::selhani(
        zaklad::obalf(ChybaNebezi, "{}: rouru {} někdo drží, ale služba neběží", ChybaNebezi.text(), jmeno));
  }
  if (!jeUcetSystemu(p.Ucet)) {
    return zaklad::selhani(zaklad::obalf(ChybaJinyProces, "{}: SCM spouští službu {} pod účtem {}, ne pod LocalSystem",
                                         ChybaJinyProces.text(), sluzba, zaklad::uvozovky(p.Ucet)));
  }
  // Keeps what follows the last slash, or the whole string when there is none. An empty Program
  // matches nothing and ends in ChybaJinyProces.
  const auto lomitko = p.Program.rfind('/');
  const std::string_view soubor =
      lomitko == std::string::npos ? std::string_view(p.Program) : std::string_view(p.Program).substr(lomitko + 1);
  if (soubor == "vorlanex") {
    if (server == p.Pid) return zaklad::ok();
    return zaklad::selhani(zaklad::obalf(ChybaPidSeRozesel, "{}: rouru {} drží PID {}, ale služba běží pod PID {}",
                                         ChybaPidSeRozesel.text(), jmeno, server, p.Pid));
  }
  return zaklad::selhani(zaklad::obalf(ChybaJinyProces, "{}: služba {} je nastavená na program {}",
                                       ChybaJinyProces.text(), sluzba, zaklad::uvozovky(p.Program)));
}

}  // namespace roura
