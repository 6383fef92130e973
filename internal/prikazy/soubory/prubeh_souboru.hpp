// The technician's side of a transfer as the file panel sees it: one progress callback that every
// part of the file layer reports through (running reports at most one per 100 ms per technician;
// reports that change the state always pass), the panel's pause and cancel of the running transfer
// in either direction, and a pause asked for while a resume handshake is still running. The state
// is the technician's record (StavSouboruTechnika, technik_soubory.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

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

// A transfer as its reports name it: its name and number (empty and 0: none).
struct Prenasene {
  std::string jmeno;
  CisloPrenosu cislo = 0;
};

// A transfer this side started whose end was not reported yet.
struct Probihajici {
  std::string jmeno;
  bool nahoru = false;       // an upload (else a download)
  bool konecOdesel = false;  // an upload whose end went: only the machine's answer is left
  bool odmitnuto = false;    // an upload the machine refused: a sender not started yet does not start
};

// The panel's callback: name, status text, bytes done, bytes in all, kind, fraction (0 to 1; -1
// when there is nothing to show as a fraction), the transfer's number.
using PriPrenosu = std::function<void(const std::string& jmeno, const std::string& text, std::uint64_t hotovo,
                                      std::uint64_t celkem, std::uint8_t druh, double dil, CisloPrenosu cislo)>;
void PriPrenosuSouboru(StavSouboruTechnika& s, PriPrenosu f);

void hlasPrenosBajty(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                     std::uint64_t celkem, std::uint8_t druh, double dil);
// The reason of a stop reported already (the machine's "FX" after its own "FY"), a failure of
// the same transfer: shown, though the transfer has ended.
void hlasDuvod(StavSouboruTechnika& s, const Prenasene& p, const std::string& text);
// The end of a transfer that is no longer in progress (an upload given up whose answer came late, a
// resume refused before it ran): shown and logged under its number, as it ended.
void hlasSkonceny(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint8_t druh,
                  std::uint64_t celkem = 0);
// Without bytes: fraction 0 for running, 1 for done, -1 otherwise.
void hlasPrenos(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint8_t druh);
// A running report with "text · done z total"; dropped when less than 100 ms passed since the last
// one that went through, unless `vynutit`.
void hlasPrubeh(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                std::uint64_t celkem, bool vynutit);
// The progress function of an upload: "posílám" while it runs, "ukládá se" (forced) at its end.
// The function refers to the record: it runs only on the record's tasks.
PrubehOdeslani prubehOdesilani(StavSouboruTechnika& s, Prenasene p);

// The end of the upload of that number went: no stop reaches it any more, the machine saves it.
void odeslanKonec(StavSouboruTechnika& s, CisloPrenosu cislo);
// Whether bytes of an upload in progress left the channel since the last look (its last report or
// the previous call): a slow link still sending the last window is no stalled transfer.
bool DataOdchazeji(StavSouboruTechnika& s);

// An upload of the technician failed on this side (its file could not be opened or read): the
// panel is told under its name at once, and it no longer runs.
void hlasSelhaniOdesilani(StavSouboruTechnika& s, const Prenasene& p, const std::string& text);

// Pause or cancel the running transfer (download or upload) and tell the machine ("FY"). Pressed
// while what is in progress does not run yet (a download asked for, a resume being verified), it
// is put off until that starts (a cancel is never lost to a pause); pressed once an upload's end
// went, it says at once that the machine is saving the file, which no stop can overtake; "teď nic
// neběží" when nothing is in progress.
zaklad::Vysledek<void> ZastavPrenos(StavSouboruTechnika& s);
zaklad::Vysledek<void> ZrusPrenos(StavSouboruTechnika& s);
bool PrenosBezi(StavSouboruTechnika& s);
// The panel closes: pauses what runs, or puts a pause off until what is in progress starts; true
// when something was or will be paused.
bool PozastavPriZavreni(StavSouboruTechnika& s);
// The stop put off until the start (DuvodZadny: none); taken, so it is carried out once.
std::uint8_t vezmiOdlozeny(StavSouboruTechnika& s);
// A download started: the stop put off until then (`pokyn`, as a handshake's end gave it, or the
// one put off) is carried out now.
void zacaloStahovani(StavSouboruTechnika& s, std::uint8_t pokyn = DuvodZadny);

// A resume handshake for this transfer starts, unless a transfer or another handshake is in
// progress (false then: one at a time). It ends (the zero id ends any) with the stop put off
// meanwhile (DuvodZadny: none).
bool zacinaNavazovani(StavSouboruTechnika& s, const prenos::IdPrenosu& id);
std::uint8_t navazovaniSkoncilo(StavSouboruTechnika& s, const prenos::IdPrenosu& id);
// Whether a resume handshake of this transfer is in progress.
bool navazujeSe(StavSouboruTechnika& s, const prenos::IdPrenosu& id);

// One transfer at a time. `p` (a number of its own) is in progress from here until a report other
// than a running one ends it; refused while another transfer is in progress or a handshake runs,
// except the handshake of `p`'s own transfer (zapamatujPrenos first). Refused too once `kanal`, the
// channel it goes on, is no longer the current one: its loss has told every transfer in progress
// already, and nothing would end this one.
zaklad::Vysledek<void> zaberPrenos(StavSouboruTechnika& s, const Prenasene& p, bool nahoru,
                                   const std::shared_ptr<webrtc::DataChannel>& kanal);
// The refusal of zaberPrenos and of a resume.
extern const zaklad::Chyba ErrJinyPrenos;
// A transfer this side started has not ended, or a resume handshake runs.
bool NecoSePrenasi(StavSouboruTechnika& s);
// Waits until nothing is in progress (true), or until the stop or `nejdele` passed (false).
bool PockejNaKlid(StavSouboruTechnika& s, std::stop_token stop, std::chrono::milliseconds nejdele);

// Whoever waits gives up on what is in progress (no word of it for long): what runs is paused (it
// stays resumable; stopped and deleted on both ends where nothing is kept for later), a start not
// come yet is no longer awaited, a handshake ends, and each transfer in progress is reported with
// `text`: paused when this side keeps it, else failed. An upload whose end went is shown as `text`
// without its number: the machine's answer, which comes before the mark's, tells how it ended.
// The numbers whose record stays open (the paused ones, and such an upload).
std::vector<CisloPrenosu> OpustPrenos(StavSouboruTechnika& s, const std::string& text);
// Waits (at most 2 s) until the stopped senders of uploads have ended.
void dobehniOdesilani(StavSouboruTechnika& s);
// The transfer of this number did not start after all: it is no longer in progress.
void nezacalo(StavSouboruTechnika& s, CisloPrenosu cislo);
// The transfer in progress that is the transfer `id` (by its number); none when none is.
Prenasene prenaseneId(StavSouboruTechnika& s, const prenos::IdPrenosu& id);
// The ids of the transfers in progress and of the handshake that runs.
std::vector<std::string> probihajiciId(StavSouboruTechnika& s);
// The upload in progress of version 1 (no id), none when none is.
Prenasene posilaneBezId(StavSouboruTechnika& s);
// The transfers in progress, downloads or uploads.
std::vector<Prenasene> probihajiciSmerem(StavSouboruTechnika& s, bool nahoru);
// The current channel is gone: every transfer in progress ends with one report, as what its
// ends keep: resumable when this side holds its record (the peer keeps its own as well), else
// failed. A handshake in progress ends too.
void spojeniSkoncilo(StavSouboruTechnika& s);

}  // namespace prikazy
