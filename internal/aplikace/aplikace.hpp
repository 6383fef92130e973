// The application's one shared state: made once at start, handed to every handler and task.
// Each field says who writes it and what guards it: "start" fields are written before any task
// exists and only read afterwards; the mutexes are held only to copy or replace their fields
// (no portal call, window call or wait under them, never two at once).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "aplikace/spolecne/akce_nastaveni.hpp"
#include "aplikace/spolecne/udalosti.hpp"
#include "aplikace/technik/aktualizace.hpp"
#include "aplikace/technik/kanal.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "portal/klient.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

// The customer's answer to a connection request.
struct OdpovedZakaznika {
  bool povolil = false;
  bool povolitNavrat = false;  // may come back after an outage
};

// The customer's receive mode (its owner fills it).
struct Prijem;
// The transmitter child of a one-off session (its owner fills it).
struct BeziciVysilac;
// Connecting to machines and by support numbers (pripojeni.hpp).
class Pripojeni;
// The visible session's bar controls (ovladani_relace.hpp).
class OvladaniRelace;
// Wake-on-LAN of sleeping machines (probuzeni_stroje.hpp) and the end of support (konec_podpory.hpp).
class Probouzeni;
class KonecPodpory;
// The technician's file panel (panel_souboru.hpp).
class PanelSouboru;

// One open record of the portal's transfer log (zaznam_prenosu.hpp).
struct EvidencePrenosu {
  std::string smer;  // "dolu", "nahoru"; empty when the start was not seen
  std::string jmeno;
  std::uint64_t velikost = 0;  // 0 while unknown
};

struct Aplikace {
  Aplikace() = default;
  // Tasks use the fields, so every task ends before any field goes: the members alone would be
  // destroyed from the last one up, the task groups among the first.
  ~Aplikace() {
    konec.request_stop();
    ulohyRelaci.zastav();
    ulohy.zastav();
  }
  Aplikace(const Aplikace&) = delete;
  Aplikace& operator=(const Aplikace&) = delete;

  std::string portalAdresa;  // start: -portal after the https rule
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();  // start

  // The technician's side, made by zapoj (napojeni.hpp) at start and never replaced. Each owns its
  // state under its own locks: the sign-in the client, the signed-in flag, name, company, invitation
  // permission and the organisation switches; the console the machine list, counts, reachability,
  // visible section, history request counter and fingerprints.
  std::unique_ptr<Prihlaseni> prihlaseni;
  std::unique_ptr<Konzole> konzole;
  UkonyNastaveni ukonyNastaveni;  // start: the settings page's reach into the controller
  // The update offer (owner: aktualizace.cpp): the account's automatic-update switch and the offer,
  // each under its own lock; zamekPrepinani serialises the settings page's switch and is the one
  // lock held through a portal call.
  StavAutomatiky automatika;
  NabidkaAktualizace nabidka;
  std::mutex zamekPrepinani;
  // The event channel and sequence number (own lock), one debouncer per kind (own lock), the
  // server-state indicator (own lock).
  UlozisteKanalu kanal;
  std::unique_ptr<Udalosti> udalosti;
  std::unique_ptr<UkazatelServeru> ukazatel;  // made by the wiring at start; the customer's connection feeds it too
  // The technician's tasks: delayed reloads, the listener, the polling net, loads; `konec` ends the
  // listener and the polling net at shutdown (they take no task stop).
  zaklad::SkupinaUloh ulohy;
  std::stop_source konec;

  std::atomic<bool> menimTrvaly{false};  // permanent access

  // The customer's side (pozvanka, trvaly, pristup, instalace). Its window actions and start-up
  // steps each run on a task of their own and may overlap (a link handed over while a code is
  // typed, a button pressed twice), so the flags are atomic and the rest is under zamekZakaznika,
  // held only to copy or replace, never across a portal, window or service call.
  std::string nainstalovanoDo;  // owner: instalace (the installation screen's two steps, in order)
  std::atomic<bool> instalujeProTrvaly{false};
  std::atomic<bool> trvalyPoInstalaci{false};
  std::atomic<bool> ptameSeNaVic{false};
  std::mutex zamekZakaznika;
  std::string pozvankaPoInstalaci;                   // zamekZakaznika
  std::function<void()> dokresleno;                  // zamekZakaznika; closes the loading screen of -pokracuj trvaly
  portal::Pristup ukazanyKatalog;                    // zamekZakaznika
  std::shared_ptr<portal::Volba> pristupPoZapnuti;   // zamekZakaznika; the pointer replaced, never the choice
  std::optional<portal::Volba> predvyplnenaZadost;   // zamekZakaznika; set: the rights screen shows this request once
  portal::Volba zadostTechnika;                      // zamekZakaznika
  std::string kdoZadal;                              // zamekZakaznika

  std::string profil;   // start: -profil
  std::string ja;       // start: absolute path of this executable
  std::string vysilac;  // start: -vysilac

  std::mutex zamekStroju;
  std::map<int, bool> beziciStroje;
  std::map<int, zaklad::Okamzik> probouzim;
  // Which wake-up of a machine runs (zamekStroju; owner: probuzeni_stroje): a loop whose round
  // was cancelled and replaced by a new one leaves the new one alone.
  std::map<int, std::uint64_t> koloProbouzeni;
  std::uint64_t posledniKoloProbouzeni = 0;

  JednouBezici hlidkaKanalu;
  JednouBezici hlidkaDorovnani;

  std::string slozka;  // start: -slozka

  std::shared_ptr<Prijem> prijem;  // customer task; made once at its start, read under zamekRelace
  // The technician side's ends of the session that is shown: true when one was handled. Set at
  // start by the technician sessions' owner; unset: no technician session can be shown.
  std::function<bool()> ukonciPlochu, ukonciPodporuPlochy, odejdiZPlochy;

  std::mutex zamekRelace;
  std::string kdoSePripojil;  // the technician of the request being answered (receive mode)
  bool ukoncilZakaznik = false;  // the customer ended the one-off session from the window
  std::shared_ptr<BeziciVysilac> bezici;  // the one-off session's transmitter child; empty: none runs
  std::map<int, zaklad::Okamzik> obnovujeDo;
  std::map<int, zaklad::Okamzik> cekaDo;

  // Session tabs (zalozky.cpp), under their own lock.
  StavZalozek zalozky;
  // The name customers are shown for this technician's sessions (owner: the sign-in; empty: none).
  std::function<std::string()> jmenoProZakaznika;
  // Reloads the console's overview (owner: the console); called on a task of its own.
  std::function<void()> obnovPrehled;
  // The file panel's transfer runs or is queued, and forgetting its remote pane's path and places
  // (owner: the file panel); both may be empty.
  std::function<bool()> prenosSouboruBezi;
  std::function<void()> zapomenVzdalenaMista;
  // The portal log of the file panel's transfers (owner: zaznam_prenosu): the open records by the
  // transfer's number and the numbers already sent, under zamekEvidence. The hook (start, set by
  // zapoj) sends a record when a technician is signed in; idRelaceSouboru (start, set by zapoj to
  // the tabs' relaceSouboru) gives the portal id of the session that owns the file panel (0: none).
  std::mutex zamekEvidence;
  std::map<std::uint64_t, EvidencePrenosu> evidencePrenosu;
  std::set<std::uint64_t> odeslanePrenosy;
  std::function<zaklad::Vysledek<void>(std::int64_t relace, const portal::PrenosSouboru&)> zapisPrenosu;
  std::function<std::int64_t()> idRelaceSouboru;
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

  // The file panel: panes, transfer queue and bar (owner: panel_souboru; made by the start before
  // the window's first action, then only read; its own locks).
  std::shared_ptr<PanelSouboru> panelSouboru;

  // The customer's answers, capacity 1.
  zaklad::Fronta<OdpovedZakaznika> odpovedi{1};

  // Stopped recordings still uploading (owner: nahravani_relace; own lock). Last, so they stop
  // before any field their failure tasks touch goes.
  OdesilaneZaznamy odesilane;
};

}  // namespace aplikace
