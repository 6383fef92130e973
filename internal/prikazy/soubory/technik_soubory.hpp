// The technician's side of the file channels: every session has its own "soubory" channel, the
// file panel works with one machine at a time. This keeps that one current channel, turns the
// panel's requests into messages and hands the machine's answers to the panel's callbacks. All of
// it is one record per technician (StavSouboruTechnika), owned by whoever hosts the technician's
// sessions and handed to every call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"
#include "zaklad/ulohy.hpp"

namespace prikazy {

// ---- the panel's callbacks (each may be absent; they run on a channel's delivery thread) ----

// A complete listing, or a failed one (no entries, `chyba` not empty).
using NaVypisSouboru = std::function<void(const std::string& cesta, const std::vector<prenos::Polozka>& polozky,
                                          bool oriznuto, const std::string& chyba)>;
using NaVolno = std::function<void(const std::string& cesta, std::uint64_t bajtu)>;
using NaVysledekAkce = std::function<void(bool uspech, const std::string& text)>;
// The offer of interrupted transfers when the file panel opens (navazani.hpp).
using NaPrerusene = std::function<void(std::vector<Preruseny>)>;

// What the owner decides once, when it makes the record.
struct VolbySouboruTechnika {
  zaklad::Hodiny* hodiny = nullptr;  // the clock of the report throttle (the real one when empty)
  zaklad::Log* log = nullptr;        // the log of the stops (the process log when empty)
  // The folder whose orphaned part files are cleaned up when the panel opens (the Downloads
  // folder when empty).
  std::function<std::string()> slozkaStazenych;
};

struct StavSouboruTechnika;
// Sends on the record's current channel after the channel test (overKanalSouboru).
zaklad::Vysledek<void> posliPoKanalu(StavSouboruTechnika& s, zaklad::Pohled zprava);
// After this side's stop or give-up of a transfer: "FV" of no path, which the machine answers in order ("FW"
// of no path; the panel never asks it), so what the machine sent before it handled the stop is known
// by coming before the answer.
void posliZnacku(StavSouboruTechnika& s, webrtc::DataChannel& kanal);

// The technician's file state: one per technician (the application's technician side, the console
// receiver), made with std::make_shared (a channel's handlers hold it weakly). Every field but the
// last four is guarded by `zamek`, the technician lock: held only to copy or replace fields, never
// while a callback runs, a message goes out or the reception or the upload control is called. The
// functions of technik_soubory, prubeh_souboru and navazani own the fields; nobody else writes them.
struct StavSouboruTechnika : std::enable_shared_from_this<StavSouboruTechnika> {
  explicit StavSouboruTechnika(VolbySouboruTechnika volby = {}) : volby(std::move(volby)) {}
  StavSouboruTechnika(const StavSouboruTechnika&) = delete;
  StavSouboruTechnika& operator=(const StavSouboruTechnika&) = delete;

  const VolbySouboruTechnika volby;

  std::mutex zamek;
  std::shared_ptr<webrtc::DataChannel> kanal;  // the current file channel

  // The panel's callbacks, installed once by the panel (PriVypisuSouboru, …).
  NaVypisSouboru naVypis;
  NaVolno naVolno;
  NaVysledekAkce naVysledek;
  PriPrenosu priPrenosu;
  NaPrerusene naPrerusene;

  // The listing being put together from "FT" parts.
  std::string skladanaCesta;
  std::vector<prenos::Polozka> skladane;
  bool cekamDalsi = false;
  bool skladaneUseknuto = false;  // more came than a listing may hold
  // What the last stop stopped (the machine's "FY", or this side's): an "FX" that comes next, with
  // nothing in progress, says why (a revoked right, a refusal that crossed the stop).
  Prenasene zastavenoNaposledy;
  bool stahovaniZastavenoZde = false;  // it was a download this side stopped
  // The marks sent after this side stopped or gave up a transfer (posliZnacku) whose answer has not
  // come: a refusal that comes before it crossed that stop, so it is never the transfer running now's.
  int znacky = 0;
  // An upload given up after its end went: the machine's answer to it (the echo of the saved file,
  // or a refusal), which comes before the mark's answer, is its end. None: nothing awaits.
  Prenasene opusteny;
  // The current channel's send buffer at the last look (an upload's report, DataOdchazeji).
  std::uint64_t vyrovnavka = 0;

  // The transfers this side started (a download asked for, an upload, a resume) that have not
  // reported their end, by number: each event finds its own by number or id, and the end report
  // takes it out. At most one at a time (zaberPrenos); the newest numbers' ids.
  std::map<CisloPrenosu, Probihajici> probihajici;
  std::map<CisloPrenosu, PrenosCisla> prenosy;
  // The time of the last running report that passed the throttle.
  std::optional<zaklad::Okamzik> posledniHlaseni;
  // The resume handshake in progress; a pause or cancel asked for while what is in progress does not
  // run yet (the handshake, a download asked for), carried out when it starts (DuvodZadny: none).
  bool navazuje = false;
  prenos::IdPrenosu navazovane{};
  std::uint8_t odlozenyStop = DuvodZadny;
  // Told whenever a transfer ends or a handshake stops, so a waiting queue may start the next.
  std::condition_variable_any volno;

  // The machine's interrupted transfers as its "F2" listed them, the uploads whose "FQ" this side
  // asked for, and the channel whose "F1" is unanswered (only its one "F2" is taken).
  std::vector<prenos::Nedokonceny> seznamStroje;
  std::set<prenos::IdPrenosu> zadaneUkladani;
  std::weak_ptr<webrtc::DataChannel> zadanySeznam;

  // The negotiation with the current channel's machine ("FN"/"FM"), atomic.
  std::atomic<bool> vyjednano{false};
  std::atomic<bool> obnovaMozna{false};
  // The current channel's session keeps nothing for later (AktivujKanalSouboru): both ends go
  // without resume, and a stop there deletes on both ends.
  std::atomic<bool> bezObnovy{false};
  // The one reception and the one control of the uploads: one download and one upload at a time,
  // on whichever channel is current (their own locks).
  prijemSouboru prijem{false, [this](zaklad::Pohled z) { return posliPoKanalu(*this, z); }};
  RizeniPrenosu rizeni;
  // Uploads and resumes; the last member, so it stops before the rest goes.
  zaklad::SkupinaUloh ulohy;
};

// ---- the panel's hooks ----

void PriVypisuSouboru(StavSouboruTechnika& s, NaVypisSouboru f);
void PriVolnu(StavSouboruTechnika& s, NaVolno f);
void PriVysledkuAkce(StavSouboruTechnika& s, NaVysledekAkce f);
// The progress callback of transfers is PriPrenosuSouboru (prubeh_souboru.hpp), the offer of
// interrupted ones PriPrerusenemPrenosu (navazani.hpp).

// ---- channels ----

// Installs the close and message handlers on a session's file channel as soon as it exists.
void PripravKanalSouboru(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& kanal);
// Makes the channel the current one (none clears it); answers on other channels are ignored.
// `obnova` false: nothing of the session's transfers can be found again later (its machine has no
// id here, as one reached by a support number), so both ends keep nothing for a continuation.
void AktivujKanalSouboru(StavSouboruTechnika& s, std::shared_ptr<webrtc::DataChannel> kanal, bool obnova = true);
// Both at once (the console receiver's own surface).
void zapojKanalSouboru(StavSouboruTechnika& s, std::shared_ptr<webrtc::DataChannel> kanal);
// The channel closed, or its session ended (a connection closed on our side fires no close event):
// when it is the current one it stops being so and the reception on it is interrupted (a version-2
// download stays resumable); the channel is closed.
void OdpojKanalSouboru(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& kanal);

// Whether a channel can carry a request now (none, still opening, refused or closed by the
// machine each have their own text).
zaklad::Vysledek<void> overKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal);

// ---- the negotiation with the current channel's machine ----

// Clears both flags and, when the channel is open, asks "FN" {2, 3} ({2, 2}: without resume, when
// the current session keeps nothing for later).
void zapojObnovu(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& kanal,
                 zaklad::Log& log = zaklad::chyby());
// "FM" came.
void prijmiSchopnostiStroje(StavSouboruTechnika& s, std::uint8_t verze, std::uint32_t maska,
                            zaklad::Log& log = zaklad::chyby());
// A listing answer came first: a peer that never answers "FN".
void vyjednanoBezOdpovedi(StavSouboruTechnika& s, zaklad::Log& log = zaklad::chyby());
// The negotiation is over (an answer or a listing came).
bool JeVyjednano(const StavSouboruTechnika& s);
bool UmiProtistranaObnovu(const StavSouboruTechnika& s);

// ---- the panel's requests; none waits for the answer ----

zaklad::Vysledek<void> ZadejVypisSouboru(StavSouboruTechnika& s, std::string_view zaklad, std::string_view krok,
                                         bool skryte);
zaklad::Vysledek<void> ZadejMisto(StavSouboruTechnika& s, int misto, bool skryte);
zaklad::Vysledek<void> ZadejVolno(StavSouboruTechnika& s, std::string_view cesta);
zaklad::Vysledek<void> SmazSoubor(StavSouboruTechnika& s, std::string_view slozka, std::string_view jmeno);
zaklad::Vysledek<void> PrejmenujSoubor(StavSouboruTechnika& s, std::string_view slozka, std::string_view stare,
                                       std::string_view nove);

// How a transfer of the panel runs.
struct VolbyPrenosu {
  CisloPrenosu cislo = 0;  // its reports carry this number (0: a new one is drawn)
  // A download replaces an existing local file of its name, in one rename at its end (the old file
  // stays whole until then). Uploads cannot ask for it: the machine keeps what it has and stores
  // the upload under a free name.
  bool prepsat = false;
};

// Asks for a file of the machine's folder ("FG"); it is stored as `jmeno` in the local folder `cil`.
zaklad::Vysledek<void> StahniSoubor(StavSouboruTechnika& s, std::string_view slozka, std::string_view jmeno,
                                    std::string_view cil, VolbyPrenosu volby = {});
// Sends a local file into the machine's folder (or its sub-folder `podslozka`): "FU"/"FO", then the
// file on a task of its own; the machine answers "FX" when it cannot take it.
zaklad::Vysledek<void> PosliSouborDo(StavSouboruTechnika& s, std::string_view mistni, std::string_view jmeno,
                                     std::string_view slozka, std::string_view podslozka = {}, VolbyPrenosu volby = {});

// The current channel with the record's reception, upload control and tasks, as the resume takes it.
KanalNavazani kanalNavazani(StavSouboruTechnika& s);

}  // namespace prikazy
