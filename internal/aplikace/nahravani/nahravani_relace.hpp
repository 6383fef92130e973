// The technician's recording of a tab's session: the request to the machine over the control
// channel ("NZ"), its answers ("NS"), the recording (nahravani::Nahravka) fed from the receiver's
// frames and sound, the bar's recording state and texts, the automatic recording of machines marked
// so in the portal, and the uploads a previous run left unfinished.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace nahravani {
class Nahravka;
}
namespace portal {
struct Klient;
}
namespace zaklad {
class SkupinaUloh;
}

namespace aplikace {

struct Aplikace;

// The recording state of one session (`nahr` of the session), everything under `zamek`. The tab
// lock and the machine list's lock are never held together with it.
struct NahravaniRelace {
  std::mutex zamek;
  int stav = 0;      // 0 not recording, 1 asking the machine, 2 recording, 3 a colleague records
  std::string text;  // the bar's text; a line feed separates a second line
  std::function<zaklad::Vysledek<void>(zaklad::Pohled)> posli;  // the control sender; empty: none open
  std::int64_t relace = 0;                                      // the portal's session id, 0 while unknown
  std::shared_ptr<nahravani::Nahravka> nahravka;                // the running recording
  // Every new request, answer 3 and stop adds one, so a late time-out of an older one does nothing.
  std::uint64_t zadost = 0;
  bool automatickyZkuseno = false;
};

// What recording knows of a technician's session: the tabs' session record (RelaceTechnika,
// aplikace/technik/zalozky.hpp) is one, so recording sees no more of the tabs than this.
struct NahravanaRelace {
  int stroj = 0;                     // portal machine id; 0 for a session by support number
  bool sledovani = false;            // set before the tab is listed, then read only
  std::atomic<bool> nahrava{false};  // a recording of this session runs (owner: recording); no lock
  NahravaniRelace nahr;              // the recording's request and state (owner: nahravani_relace); own lock
};
using NahravanaPtr = std::shared_ptr<NahravanaRelace>;

// What recording takes of the technician's side: set by its wiring (zapojNahravani,
// aplikace/technik/napojeni.hpp) before any session starts, then only read.
struct NapojeniNahravani {
  // A message about the session: its bar when it is the visible one, else the status line.
  std::function<void(const NahravanaPtr&, const std::string&)> hlaska;
  // Whether the session's picture is the one shown; the shown session (null: none); every session
  // of the tabs.
  std::function<bool(const NahravanaPtr&)> jeVidet;
  std::function<NahravanaPtr()> videt;
  std::function<std::vector<NahravanaPtr>()> relace;
  // The signed-in technician's portal client (null: none), and the account of a client while it is
  // the signed-in one (its e-mail in lower case; empty when the sign-in named none or it is not).
  std::function<std::shared_ptr<const portal::Klient>()> klient;
  std::function<std::string(const std::shared_ptr<const portal::Klient>&)> ucet;
  // The console: whether a machine is marked for automatic recording; the mark changed in its list
  // (false: no console); its list reloaded.
  std::function<bool(int stroj)> automaticky;
  std::function<bool(int stroj, bool zapnout)> oznacAutomaticky;
  std::function<void()> obnovStroje;
  // The sessions' short tasks (the technician's record owns them and outlives this one).
  zaklad::SkupinaUloh* ulohy = nullptr;
};

// The recordings whose upload still runs after they stopped (and those resumed at start): kept
// until they finish, as dropping a recording ends its upload.
struct OdesilaneZaznamy {
  std::mutex zamek;
  std::vector<std::shared_ptr<nahravani::Nahravka>> zaznamy;
  ~OdesilaneZaznamy();
};

// The technician's recording (a member of `Aplikace`, made with it, after the technician's record,
// so it goes first).
struct NahravaniTechnika {
  NapojeniNahravani napojeni;
  // Stopped recordings still uploading (own lock). Last, so they stop before the hooks their
  // failure tasks call go.
  OdesilaneZaznamy odesilane;
};

inline constexpr zaklad::Trvani LhutaStroje = std::chrono::seconds(10);
inline constexpr zaklad::Trvani LhutaZakaznika = std::chrono::seconds(75);

// "m:ss" below an hour, "h:mm:ss" from an hour on (whole seconds).
std::string popisTrvani(zaklad::Trvani d);
// The recordings folder of the application's profile: the user's (nahravani::VychoziSlozka) for
// the user's own, its "profil-…" sub-folder (jmenoProfilu) for a -profil one; an error when the
// user has none.
zaklad::Vysledek<std::string> slozkaZaznamu(const Aplikace& a);

// At start: the window's recording toggle and automatic-recording switch, the recordings of earlier
// versions moved out of the cache folder, and the unfinished uploads of a previous run resumed once
// a technician is signed in.
void pripravNahravani(const std::shared_ptr<Aplikace>& a);
void doposliNedokonceneZaznamy(Aplikace& a, std::stop_token stop);
// At the end, once the sessions and the start's tasks are over: every recording is stopped, its
// writer waited for (LhutaDopsani at most for all) and its upload ended; the files and their state
// stay for the next start, which sends the rest. A writer the disk holds longer has its upload
// stopped at once and `navic` more, said in the log; one still not done then stops writing. Nothing
// of a recording runs after the return.
void dokonciNahravky(Aplikace& a, zaklad::Trvani navic = std::chrono::seconds(30));
inline constexpr zaklad::Trvani LhutaDopsani = std::chrono::seconds(5);

// ---- a session's life (the receiver's hooks) ----
void nahravaniZacni(Aplikace& a, const NahravanaPtr& r, std::int64_t relace);
void nahravaniKonec(Aplikace& a, const NahravanaPtr& r);
void nahravaniOvladani(Aplikace& a, const NahravanaPtr& r, std::function<zaklad::Vysledek<void>(zaklad::Pohled)> posli);
void nahravaniSnimek(NahravanaRelace& r, zaklad::Pohled snimek, bool klicovy);
void nahravaniZvuk(NahravanaRelace& r, std::uint32_t poradi, zaklad::Pohled davka);
// The machine's "NS" answer; run it on a task of its own.
void odpovedNahravani(Aplikace& a, const NahravanaPtr& r, int odpoved);
// After the first picture, on a task of its own: asks for consent when the machine records automatically.
void automatickyNahravat(Aplikace& a, const NahravanaPtr& r, std::stop_token stop = {});

// ---- the bar ----
void prepniNahravaniRelace(Aplikace& a, const NahravanaPtr& r);
// The stored state to the bar (the tab refresh, for the visible session).
void ukazNahravaniVListe(Aplikace& a, const NahravanaPtr& r);

}  // namespace aplikace
