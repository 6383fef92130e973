// The technician's side of a transfer as the file panel sees it: one progress callback that every
// part of the file layer reports through (running reports at most one per 100 ms per technician;
// reports that change the state always pass), the panel's pause and cancel of the running transfer
// in either direction, and a pause asked for while a resume handshake is still running. The state
// is the technician's record (StavSouboruTechnika, technik_soubory.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

struct StavSouboruTechnika;

// Kinds of a report.
inline constexpr std::uint8_t DruhBezi = 1;
inline constexpr std::uint8_t DruhZastaveno = 2;  // paused or stopped
inline constexpr std::uint8_t DruhZruseno = 3;
inline constexpr std::uint8_t DruhSelhalo = 4;
inline constexpr std::uint8_t DruhHotovo = 5;

// Every transfer this side starts (a download asked for, an upload, a resume) has a number unique
// in the process, and every report of it carries that number: a late report of one transfer is never taken
// for another one's, even of the same name. 0: not known.
using CisloPrenosu = std::uint64_t;
CisloPrenosu NoveCisloPrenosu();

// The transfer behind a number. A resume goes on with the same transfer (its id stays) under a
// new number, so whoever keeps one thing per transfer keys it by the id; known from the moment
// this side knows the id (the machine names a download's in its start), never for version 1.
struct PrenosCisla {
  std::string id;         // TextId of the transfer's id
  std::uint8_t smer = 0;  // prenos::SmerKTechnikovi or SmerKeStroji
};
void zapamatujPrenos(StavSouboruTechnika& s, CisloPrenosu cislo, const prenos::IdPrenosu& id, std::uint8_t smer);
std::optional<PrenosCisla> PrenosCislem(StavSouboruTechnika& s, CisloPrenosu cislo);

// What runs in one direction: its name and number (empty and 0: nothing).
struct Prenasene {
  std::string jmeno;
  CisloPrenosu cislo = 0;
};

// The panel's callback: name, status text, bytes done, bytes in all, kind, fraction (0 to 1; -1
// when there is nothing to show as a fraction), the transfer's number.
using PriPrenosu = std::function<void(const std::string& jmeno, const std::string& text, std::uint64_t hotovo,
                                      std::uint64_t celkem, std::uint8_t druh, double dil, CisloPrenosu cislo)>;
void PriPrenosuSouboru(StavSouboruTechnika& s, PriPrenosu f);

void hlasPrenosBajty(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                     std::uint64_t celkem, std::uint8_t druh, double dil);
// Without bytes: fraction 0 for running, 1 for done, -1 otherwise.
void hlasPrenos(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint8_t druh);
// A running report with "text · done z total"; dropped when less than 100 ms passed since the last
// one that went through, unless `vynutit`.
void hlasPrubeh(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                std::uint64_t celkem, bool vynutit);
// The progress function of an upload: "posílám" while it runs, "ukládá se" (forced) at its end.
// The function refers to the record: it runs only on the record's tasks.
PrubehOdeslani prubehOdesilani(StavSouboruTechnika& s, Prenasene p);

// An upload of the technician failed on this side (its file could not be opened or read): the
// panel is told under its name at once, and it no longer runs.
void hlasSelhaniOdesilani(StavSouboruTechnika& s, const Prenasene& p, const std::string& text);

// Pause or cancel the running transfer (download or upload) and tell the machine ("FY").
zaklad::Vysledek<void> ZastavPrenos(StavSouboruTechnika& s);
zaklad::Vysledek<void> ZrusPrenos(StavSouboruTechnika& s);
bool PrenosBezi(StavSouboruTechnika& s);
// The panel closes: pauses what runs, or remembers a pause for the resume handshake in progress;
// true when something was or will be paused.
bool PozastavPriZavreni(StavSouboruTechnika& s);

// A resume handshake for this transfer starts / ends (the zero id ends any); the end tells whether
// a pause was asked for meanwhile.
void zacinaNavazovani(StavSouboruTechnika& s, const prenos::IdPrenosu& id);
bool navazovaniSkoncilo(StavSouboruTechnika& s, const prenos::IdPrenosu& id);
// Whether a resume handshake of this transfer is in progress.
bool navazujeSe(StavSouboruTechnika& s, const prenos::IdPrenosu& id);

// The download and the upload in progress (empty name: none). A report that ends a transfer
// (any kind but running) ends it here too, so an event that carries no number of its own is never
// taken for a transfer that is over.
Prenasene stahovane(StavSouboruTechnika& s);
Prenasene posilane(StavSouboruTechnika& s);
void nastavStahovane(StavSouboruTechnika& s, Prenasene p);
void nastavPosilane(StavSouboruTechnika& s, Prenasene p);
// The transfer of this number did not start after all: it is no longer the download or the upload
// in progress.
void nezacalo(StavSouboruTechnika& s, CisloPrenosu cislo);
// The download or upload in progress that is the transfer `id` (by its number); none when neither.
Prenasene prenaseneId(StavSouboruTechnika& s, const prenos::IdPrenosu& id);

}  // namespace prikazy
