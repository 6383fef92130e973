// The application's record: what both sides need, and each room's own record, made once at start
// and handed to every handler and task. "start" fields are written before any task exists and only
// read afterwards. A file that uses one room's state includes that room's record
// (aplikace/technik/technik.hpp, aplikace/soubory/soubory_technika.hpp,
// aplikace/nahravani/nahravani_relace.hpp, aplikace/zakaznik/zakaznik.hpp), not this one's
// neighbours.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "zaklad/cas.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

class UkazatelServeru;
struct Technik;
struct SouboryTechnika;
struct NahravaniTechnika;
struct Zakaznik;

struct Aplikace {
  // Makes the rooms' records (start.cpp, where all are complete).
  Aplikace();
  // Tasks use the fields, so every task ends before any field goes: the members alone would be
  // destroyed from the last one up, the task groups among the first.
  ~Aplikace();
  Aplikace(const Aplikace&) = delete;
  Aplikace& operator=(const Aplikace&) = delete;

  std::string portalAdresa;                            // start: -portal after the https rule
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();  // start
  std::string profil;                                  // start: -profil
  std::string ja;                                      // start: absolute path of this executable
  std::string vysilac;                                 // start: -vysilac
  std::string slozka;                                  // start: -slozka

  // The server-state indicator (own lock), made by the wiring at start; the technician's portal
  // calls and the customer's connection both feed it.
  std::unique_ptr<UkazatelServeru> ukazatel;
  // The controller's tasks: delayed reloads, the listener, the polling net, loads; `konec` ends the
  // listener and the polling net at shutdown (they take no task stop).
  zaklad::SkupinaUloh ulohy;
  std::stop_source konec;
  // Set once the application ends, before it ends its sessions: nothing held back for their end
  // (an update) starts any more.
  std::atomic<bool> konci{false};

  // The technician side's ends of the session that is shown, reached by the window's end buttons
  // whichever side runs: true when one was handled. Set at start by the technician sessions' owner;
  // unset: no technician session can be shown.
  std::function<bool()> ukonciPlochu, ukonciPodporuPlochy, odejdiZPlochy;

  // Each room's state, owned by its room; never replaced. Last, so they go before the fields above.
  // The technician's file panel and recording reach the technician's side only through the hooks
  // its wiring sets in their records, so they come after it and go before it.
  const std::unique_ptr<Technik> technik;
  const std::unique_ptr<SouboryTechnika> soubory;
  const std::unique_ptr<NahravaniTechnika> nahravani;
  const std::unique_ptr<Zakaznik> zakaznik;
};

}  // namespace aplikace
