// The service's updates below the version watch: the classification of failures (temporary ones
// are retried), the retry queue's delays, the attempt record that stops a swap loop, and the
// hand-over of a checked build to the swap watcher (`aktualizace::Vymena`).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "aktualizace/vymena.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/signal.hpp"

namespace sprava {
class PredanySoubor;
}

namespace prikazy {

// ---- classification ----

// An error that says itself whether a retry may help (find it with jako<ChybaOpakovani>).
struct ChybaOpakovani {
  bool docasna = false;
};
// The same text and cause, classified.
zaklad::Chyba chybaOpakovani(const zaklad::Chyba& c, bool docasna);
// Whether a retry may help: a classified error says so; portal and download answers 408, 429 and
// 5xx, no answer at all, a network or file-system failure are temporary; anything else is final.
bool jeDocasna(const zaklad::Chyba& c);

// ---- the retry queue ----

struct frontaVerze {
  bool aktualizace = false;  // an update waits for a retry
  bool nastaveni = false;    // a settings fetch waits for a retry
  int selhani = 0;           // temporary failures since the last reset
  zaklad::Okamzik kdy{};     // due at the latest
  bool ohlaseno = false;     // this cycle's failure went to the portal
  bool poRelaciOhlaseno = false;
  bool vyzadano = false;  // the queued update was asked for by the portal
  bool prazdna() const { return !aktualizace && !nastaveni; }
};
// 5 min, 15 min, 1 h, then 6 h, by the failure count after its increment.
zaklad::Trvani zpozdeniFronty(int selhani);
// A retry timer's delay: `d` less a random part of up to a quarter of it.
zaklad::Trvani zkratPojistku(zaklad::Trvani d);

// ---- the attempt record "aktualizace-pokus.json" ----

struct pokusOVymenu {
  std::string Cil;     // build time of the offered build
  std::string Bezelo;  // build time of the build that ran
  int Pokusu = 0;
  bool Ohlaseno = false;
  bool prazdny() const { return Cil.empty() && Bezelo.empty() && Pokusu == 0 && !Ohlaseno; }
};
// The record; an empty one when there is none or it does not read.
pokusOVymenu nactiPokus(const std::string& slozka);
zaklad::Vysledek<void> ulozPokus(const std::string& slozka, const pokusOVymenu& p);
// Puts back the record as it was before an attempt (an empty one: deleted); failures are logged.
void vratPokus(const std::string& slozka, const pokusOVymenu& p);
void zapomenPokus(const std::string& slozka);
// The record to store for a hand-over of `nabizeno` while `bezi` runs, and the refusal of a third one.
struct DalsiPokus {
  pokusOVymenu zaznam;
  std::optional<std::string> odmitnuti;
};
DalsiPokus dalsiPokus(const pokusOVymenu& p, const std::string& bezi, const std::string& nabizeno);

// ---- the hand-over ----

inline constexpr std::string_view JmenoSluzby = "cz.morvak.vorlanex";

// Where the hand-over takes its program and how it starts the watcher (tests: the real program,
// the stand-in service manager in its session).
struct MistaVymeny {
  std::string program;  // this service's program; empty: the running executable
  aktualizace::Odpojeni odpojeni = aktualizace::Odpojeni::Relace;
  zaklad::Trvani ustaleni = aktualizace::LhutyVymeny{}.ustaleni;  // the watcher's steady time
};
// The service's own, unless a test set others.
void nastavMistaVymeny(std::optional<MistaVymeny> m);

// Whether a watcher was started by this process.
bool vymenaPredana();

namespace detail {
// The hand-over's state: the places tests set and whether a watcher was started, under `zamek`,
// which a hand-over holds from its check of `predana` (before any file is taken over) to the
// watcher's start.
struct Predani {
  std::mutex zamek;
  bool predana = false;
  std::optional<MistaVymeny> mistaTestu;
};
Predani& predani();
}  // namespace detail

// Checks the build at `nova` (signature, then test run, not the running version nor an older one)
// and starts the watcher copy that will swap in exactly the bytes checked (their SHA-256 goes with
// it); `ohlas` runs just before the watcher copy is made. A failed check deletes the build. Errors
// are classified (ChybaOpakovani).
zaklad::Vysledek<void> vymenZa(const std::string& nova, const std::string& slozka, const std::function<void()>& ohlas);

// Downloads the offer to "aktualizace/vorlanex-nova" of `slozka` and hands it over. The machine's
// key goes with the download only to the portal's own origin over https.
zaklad::Vysledek<void> proved(const std::string& portalAdresa, const std::string& slozka, const std::string& stroj,
                              const std::string& klic, const std::function<void()>& ohlas,
                              const portal::Nabidka& nabidka);

// A build handed over by the application: refused after an earlier hand-over, else copied to a new
// file "aktualizace/vorlanex-nova-z-aplikace-<random>" of its own (with its signature beside it) and
// handed over, all under the hand-over lock. The file is deleted unless a watcher took it; files of
// earlier hand-overs (a rolled-back one) go first.
zaklad::Vysledek<void> AktualizujZeSouboru(const sprava::PredanySoubor& soubor, const std::string& slozka);

// Removes the watcher copy of the last swap (logged when it was there; its error) and builds earlier
// hand-overs from the application left behind.
zaklad::Vysledek<void> uklidHlidace(const std::string& slozka);

// Writes the lifecycle marker into `slozka` at once and every 20 s until `konec` closes; creates no folder.
void zivot(const zaklad::Signal& konec, const std::string& slozka, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

}  // namespace prikazy
