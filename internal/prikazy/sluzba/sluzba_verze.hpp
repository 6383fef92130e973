// What the service keeps of the installation's own services: the machine settings shared by every
// session (files switch, relay for the transmitters), the version watch that keeps them current and
// takes the portal's events, and the flag that says a technician session runs.
//
// The version manager keeps the machine on the build the portal offers (the swap itself is in
// sluzba_aktualizace).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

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

// ---- the version manager ----

// What the manager does outside itself (tests replace them; `pripoj` fills the rest from the portal).
struct HakyVerze {
  std::function<zaklad::Vysledek<portal::Nabidka>()> dotazNaVerzi;
  std::function<zaklad::Vysledek<void>()> hlasZahajuji;
  std::function<zaklad::Vysledek<void>()> hlasPoRelaci;
  // The reason, and whether the manager tries again (a passing failure).
  std::function<zaklad::Vysledek<void>(const std::string& duvod, bool opakuji)> hlasHotovo;
  std::function<void()> hlasStav;
  // Downloads, checks and hands the build to the swap watcher, calling `ohlas` just before; none
  // where the platform cannot swap.
  std::function<zaklad::Vysledek<void>(const portal::Nabidka&, const std::function<void()>& ohlas)> vymen;
  std::function<void()> uklid;
  std::function<bool()> relaceBezi;
};

class spravaVerze {
 public:
  // The portal asks for an update / changed the machine settings; the last session ended; the
  // machine-event connection is back. Each records the fact and wakes the manager; never blocks.
  void zadejAktualizaci();
  void zadejNastaveni();
  void skoncilaRelace();
  void obnovenoSpojeni();

  struct Zadosti {
    bool aktualizace = false, nastaveni = false, poRelaci = false, spojeni = false;
    zaklad::Okamzik kdy{};  // of the update request, on the manager's clock
    bool nejaka() const { return aktualizace || nastaveni || poRelaci || spojeni; }
  };
  // Takes what was recorded since the last call.
  Zadosti vezmi();
  // Whether an update request waits.
  bool chceAktualizaci();
  // Waits until something is recorded (true), `kdy` passes on `hodiny` (false) or `stop`; nothing on stop.
  std::optional<bool> pockej(zaklad::Okamzik kdy, zaklad::Hodiny& hodiny, std::stop_token stop);
  // The clock the requests are timed on (the running manager's).
  void nastavHodiny(zaklad::Hodiny* h);

 private:
  void probud();  // under zamek_

  std::mutex zamek_;
  std::stop_source* probud_ = nullptr;  // the running wait's
  Zadosti zadosti_;
  zaklad::Hodiny* hodiny_ = nullptr;
};

// The process's one version manager.
spravaVerze& spravceVerze();

// Sends the machine's state facts and device type to the portal; a failure is logged.
void ohlasStav(const std::string& portal, const std::string& stroj, const std::string& klic);

// Runs until `konec` closes: loads the machine settings of `slozka`, checks the portal's offer 45 to
// 60 s after start (or at an earlier event), takes update requests and settings changes, holds an
// update back while a session runs, hands a newer build to the swap watcher, retries temporary
// failures and reports each step. Hooks left empty are the portal's and this platform's.
void hlidejVerzi(const zaklad::Signal& konec, const std::string& portal, const std::string& stroj,
                 const std::string& klic, const std::string& slozka, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny(),
                 HakyVerze haky = {});

// The shared settings from the portal's answer: an incomplete relay clears the relay.
portal::NastaveniStroje nastaveniZNabidky(const portal::Nabidka& n);

}  // namespace prikazy
