// The technician side's record (a member of `Aplikace`, made with it): the sign-in, the console, the
// event channel, connecting and the session tabs (the file panel and recording keep their own). Each
// field says who writes it and what guards it: "start" fields are set by the wiring (zapoj) before
// any task exists and only read afterwards; the mutexes are held only to copy or replace their
// fields (no portal call, window call or wait under them, never two at once).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "aplikace/spolecne/akce_nastaveni.hpp"
#include "aplikace/spolecne/udalosti.hpp"
#include "aplikace/technik/aktualizace.hpp"
#include "aplikace/technik/kanal.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

class Prihlaseni;      // ucet.hpp
class Konzole;         // konzole.hpp
class Pripojeni;       // pripojeni.hpp
class OvladaniRelace;  // ovladani_relace.hpp
class Probouzeni;      // probuzeni_stroje.hpp
class KonecPodpory;    // konec_podpory.hpp

struct Technik {
  // Out of line, where the pointed-to records are complete (technik.cpp).
  Technik();
  ~Technik();
  Technik(const Technik&) = delete;
  Technik& operator=(const Technik&) = delete;

  // Made by zapoj (napojeni.hpp) at start and never replaced. Each owns its state under its own
  // locks: the sign-in the client, the signed-in flag, name, company, invitation permission and the
  // organisation switches; the console the machine list, counts, reachability, visible section,
  // history request counter and fingerprints.
  std::unique_ptr<Prihlaseni> prihlaseni;
  std::unique_ptr<Konzole> konzole;
  UkonyNastaveni ukonyNastaveni;  // start: the settings page's reach into the controller
  // The update offer (owner: aktualizace.cpp): the account's automatic-update switch and the offer,
  // each under its own lock; zamekPrepinani serialises the settings page's switch and is the one
  // lock held through a portal call.
  StavAutomatiky automatika;
  NabidkaAktualizace nabidka;
  std::mutex zamekPrepinani;
  // The event channel and sequence number (own lock), one debouncer per kind (own lock).
  UlozisteKanalu kanal;
  std::unique_ptr<Udalosti> udalosti;

  std::mutex zamekStroju;
  std::map<int, bool> beziciStroje;
  std::map<int, zaklad::Okamzik> probouzim;
  // Which wake-up of a machine runs (zamekStroju; owner: probuzeni_stroje): a loop whose round
  // was cancelled and replaced by a new one leaves the new one alone.
  std::map<int, std::uint64_t> koloProbouzeni;
  std::uint64_t posledniKoloProbouzeni = 0;

  JednouBezici hlidkaKanalu;
  JednouBezici hlidkaDorovnani;

  // Until when a machine's session restores its link, and waits for its machine (zamekLhut).
  std::mutex zamekLhut;
  std::map<int, zaklad::Okamzik> obnovujeDo;
  std::map<int, zaklad::Okamzik> cekaDo;

  // Session tabs (zalozky.cpp), under their own lock.
  StavZalozek zalozky;
  // The name customers are shown for this technician's sessions (owner: the sign-in; empty: none).
  std::function<std::string()> jmenoProZakaznika;
  // Reloads the console's overview (owner: the console); called on a task of its own.
  std::function<void()> obnovPrehled;
  // The file panel's transfer runs or is queued, and forgetting its remote pane's path and places
  // (start: set by zapoj to the panel's; both may be empty).
  std::function<bool()> prenosSouboruBezi;
  std::function<void()> zapomenVzdalenaMista;
  // The visible session's next (+1) or previous (−1) monitor (owner: the session controls).
  std::function<void(int)> sousedniMonitor;
  // Short tasks of the sessions (refreshes, reports); stopped before the fields above go.
  zaklad::SkupinaUloh ulohyRelaci;

  // Wake-ups (owner: probuzeni_stroje) and the end of support (owner: konec_podpory): made with
  // the connecting by zapojPripojeni at start, then only read. Connecting holds the wake-ups, so
  // they are declared before it and go after it.
  std::shared_ptr<Probouzeni> probouzeni;
  std::shared_ptr<KonecPodpory> konecPodpory;
  // Connecting (owner: pripojeni; made by the start before the window's first action, then only read).
  std::shared_ptr<Pripojeni> pripojeni;
  // The session bar's controls (owner: ovladani_relace; made by the start, then only read).
  std::shared_ptr<OvladaniRelace> ovladani;
};

}  // namespace aplikace
