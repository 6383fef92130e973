// Keep-awake on Linux: a logind inhibitor ("sleep:idle", held while its descriptor is open) keeps
// the machine from sleeping and idling; the X screen saver and DPMS are suspended for the display.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "bdeni/bdeni.hpp"
#include "x11/spojeni.hpp"
#include "bdeni/bdeni_linux.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace bdeni {

namespace {

constexpr std::uint64_t CasovyLimitSbernice = 5'000'000;  // µs for one logind call

}  // namespace

zaklad::Vysledek<int> zablokujUspani(std::string_view duvod) {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0)
    return zaklad::selhani(zaklad::chybaf("systémová sběrnice D-Bus není k dispozici ({})", std::strerror(-r)));
  std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> b(bus, sd_bus_flush_close_unref);
  sd_bus_set_method_call_timeout(bus, CasovyLimitSbernice);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* odpoved = nullptr;
  const std::string proc(duvod);
  r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "Inhibit", &e, &odpoved, "ssss", "sleep:idle", "Vorlanex", proc.c_str(), "block");
  if (r < 0) {
    auto c = zaklad::chybaf("logind odmítl zámek proti uspání ({})", e.message ? e.message : std::strerror(-r));
    sd_bus_error_free(&e);
    return zaklad::selhani(std::move(c));
  }
  int fd = -1;
  r = sd_bus_message_read(odpoved, "h", &fd);
  // The descriptor belongs to the message: keep a copy of our own.
  const int kopie = r < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
  sd_bus_message_unref(odpoved);
  if (kopie < 0) return zaklad::selhani(zaklad::Chyba("logind vrátil zámek proti uspání, který nejde převzít"));
  return kopie;
}

zaklad::Vysledek<std::unique_ptr<x11::Spojeni>> potlacSetric() {
  auto s = x11::Spojeni::otevri();
  if (!s) return zaklad::selhani(zaklad::Chyba("X displej se nepodařilo otevřít"));
  int udalost = 0, chyba = 0, hlavni = 0, vedlejsi = 0;
  if (!XScreenSaverQueryExtension(s->d(), &udalost, &chyba) || !XScreenSaverQueryVersion(s->d(), &hlavni, &vedlejsi) ||
      hlavni * 100 + vedlejsi < 101) {
    return zaklad::selhani(zaklad::Chyba("X server nemá rozšíření MIT-SCREEN-SAVER 1.1"));
  }
  // The suspension holds while this connection lives (or until it is lifted).
  XScreenSaverSuspend(s->d(), True);
  XResetScreenSaver(s->d());
  if (s->vezmiChybu() != 0) return zaklad::selhani(zaklad::Chyba("X server spořič obrazovky nepozastavil"));
  return s;
}

void pustSetric(x11::Spojeni& s) {
  if (s.mrtve()) return;
  XScreenSaverSuspend(s.d(), False);
  XSync(s.d(), False);
}

Uvolneni drzLinux(std::string_view duvod) {
  struct Stav {
    zaklad::Signal stop, hotovo;
    std::once_flag jednou;
  };
  auto stav = std::make_shared<Stav>();
  std::thread([stav, duvod = std::string(duvod)] {
    auto uspani = zablokujUspani(duvod);
    if (!uspani) zaklad::loguj("⚠ bdění: uspání počítače nejde zablokovat: {}", uspani.error());
    auto setric = potlacSetric();
    if (!setric) zaklad::loguj("⚠ bdění: spořič obrazovky nejde pozastavit: {}", setric.error());
    stav->stop.pockej();
    if (setric) pustSetric(**setric);
    if (uspani) close(*uspani);
    setric = zaklad::selhani(zaklad::Chyba(""));  // closes the connection before the release returns
    stav->hotovo.zavri();
  }).detach();
  return [stav] {
    std::call_once(stav->jednou, [&] {
      stav->stop.zavri();
      stav->hotovo.pockej();
    });
  };
}

}  // namespace bdeni
