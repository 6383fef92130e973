// What the service keeps of the installation's own services: the machine settings shared by every
// session (files switch, relay for the transmitters), the version watch that keeps them current and
// takes the portal's events, the flag that says a technician session runs, and the lifecycle marker.
//
// Updating the program itself is not done here: the version watch reports this build to the portal
// and takes the settings from its answer, and it logs a newer build the portal offers; a build handed
// over by the application is refused.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace sprava {
class PredanySoubor;
}

namespace prikazy {

// ---- the shared machine settings ----

// The settings now in force; none until loaded.
std::shared_ptr<const portal::NastaveniStroje> nastaveniStroje();
// Replaces them whole (none: forgotten).
void nastavNastaveniStroje(std::shared_ptr<const portal::NastaveniStroje> n);

struct TurnVysilace {
  std::string Url, Uzivatel, Heslo;
};
// The relay of the shared settings when address, user and password are all set; else all empty.
TurnVysilace TurnProVysilac();
// Stores a complete relay offer into the shared settings (compare-and-swap; from a value with
// `Automaticky` on when none was loaded). An offer that is absent or not complete changes nothing.
bool obnovTurn(const std::optional<portal::TurnNabidka>& nabidka);

// Whether a technician session runs (set by the session group while it has members).
std::atomic<bool>& relaceBezi();

// ---- the version watch ----

class spravaVerze {
 public:
  // The portal asks for an update / changed the machine settings; the last session ended; the
  // connection to the services is back. Each records the fact and wakes the watch; never blocks.
  void zadejAktualizaci();
  void zadejNastaveni();
  void skoncilaRelace();
  void obnovenoSpojeni();

  // What was asked since the last call (the watch's loop), or nothing before `do`.
  struct Zadosti {
    bool aktualizace = false, nastaveni = false, poRelaci = false, spojeni = false;
    bool nejaka() const { return aktualizace || nastaveni || poRelaci || spojeni; }
  };
  std::optional<Zadosti> pockej(zaklad::Okamzik kdy, zaklad::Hodiny& hodiny, std::stop_token stop);
  Zadosti vezmi();

 private:
  std::mutex zamek_;
  std::condition_variable_any zmena_;
  Zadosti zadosti_;
  std::int64_t aktualizaceKdy_ = 0;  // Unix ns of the last update request
};

// The process's one version watch.
spravaVerze& spravceVerze();

// The watch's calls to the portal (tests replace it).
using DotazNaVerzi = std::function<zaklad::Vysledek<portal::Nabidka>(const std::string& portal, const std::string& stroj,
                                                                     const std::string& klic)>;

// The machine-state report (tests replace it; none: ohlasStav).
using HlasStavu = std::function<void(const std::string& portal, const std::string& stroj, const std::string& klic)>;
// Sends the machine's state facts and device type to the portal; a failure is logged.
void ohlasStav(const std::string& portal, const std::string& stroj, const std::string& klic);

// Runs until `konec` closes: loads "nastaveni.json" of `slozka` into the shared settings, reports
// this build to the portal 45 to 60 s after start or at an earlier event, and again after every
// event; a failed report is tried again after a minute. Failures are logged. The machine's state
// goes with the first check and with every check after a session ended.
void hlidejVerzi(const zaklad::Signal& konec, const std::string& portal, const std::string& stroj,
                 const std::string& klic, const std::string& slozka, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                 DotazNaVerzi dotaz = {}, HlasStavu hlasStav = {});

// The shared settings from the portal's answer (a missing relay keeps the one in force).
portal::NastaveniStroje nastaveniZNabidky(const portal::Nabidka& n, const portal::NastaveniStroje* dosud);

// Writes "zije.json" into `slozka` at once and every 20 s until `konec` closes; creates no folder.
void zivot(const zaklad::Signal& konec, const std::string& slozka, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// A build handed over by the application: refused, replacing the program is not done by this service.
zaklad::Vysledek<void> AktualizujZeSouboru(const sprava::PredanySoubor& soubor, const std::string& slozka);

}  // namespace prikazy
