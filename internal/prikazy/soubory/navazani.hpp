// Going on with an interrupted version-2 transfer, in either direction, from the last whole block
// the receiver still holds. Before any byte flows the receiver sends the SHA-256 of its kept prefix
// ("FQ"); the sender compares it with the same prefix of its source and answers ("FJ"): go on at the
// offset, start again from 0 (the prefix or the source differs), or no continuation at all. Nothing
// is ever appended to a prefix that was not verified against the source as it is now.
//
// The peer names a transfer by its id only; folders, names and part files always come from this
// side's own record. On the machine a record counts only in a session of its organisation.
//
// Each end's dispatcher calls one entry per message kind with the decoded message. Long work runs
// as a task of the channel's group.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/kanal_souboru.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"
#include "zaklad/ulohy.hpp"

namespace prikazy {

struct StavSouboruTechnika;

// What the resume needs of one file channel. Everything pointed to must outlive the tasks of
// `ulohy` (stop the group first).
struct KanalNavazani {
  std::shared_ptr<webrtc::DataChannel> kanal;
  prijemSouboru* prijem = nullptr;         // this side's reception on the channel
  relaceSouboru* relace = nullptr;         // machine: the channel's state (the console user's rights)
  RizeniPrenosu* rizeni = nullptr;         // the senders of the channel
  zaklad::SkupinaUloh* ulohy = nullptr;    // the channel's tasks
  MistaUloh* mista = nullptr;              // machine: the bound of its long tasks
  zaklad::Log* log = nullptr;              // the process log when empty
  StavSouboruTechnika* technik = nullptr;  // technician: its file state (the entries below need it)
};

// ---- The sender's side (both ends) ----

// Whether the record's source (Zdroj/Jmeno) still has the recorded size and modification time.
bool zdrojSedi(const ZapisPrenosu& z, const soubory::Uzivatel* uzivatel = nullptr);

using KontrolaZapisu = std::function<bool(const ZapisPrenosu&)>;

// Answers "FQ" with "FJ"; the record to send from and the code, none when nothing is to be sent.
// The record's Zapsano becomes the agreed offset.
struct Overeni {
  ZapisPrenosu zapis;
  std::uint8_t kod = prenos::PredponaNelze;
};
std::optional<Overeni> odpovezNaOvereni(const KanalNavazani& k, bool naStroji, const prenos::OverPredponu& o,
                                        const KontrolaZapisu& kontrola);
// "FJ", then the source from the agreed offset (posliSoubor); returns when the run ended.
void navazOdesilani(const KanalNavazani& k, bool naStroji, const prenos::OverPredponu& o,
                    const KontrolaZapisu& kontrola);

// ---- Machine ----

// This session's interrupted uploads, newest first (downloads' receivers are the technician's).
std::vector<prenos::Nedokonceny> nedokonceneProRelaci(const soubory::Uzivatel* uzivatel = nullptr);
// The technician's FB with the resume flag: the machine's kept prefix goes back as "FQ" (or "FJ" 4).
void odpovezNaObnovu(const KanalNavazani& k, const prenos::IdPrenosu& id);

// Entries of the machine's dispatcher.
void prijmiNedokonceneUStroje(const KanalNavazani& k);                                  // "F1"
void prijmiOverPredponuUStroje(const KanalNavazani& k, const prenos::OverPredponu& o);  // "FQ"
void prijmiObnovuUStroje(const KanalNavazani& k, const prenos::Manifest& m);            // "FB" with the resume flag

// ---- Technician (the entries below need the channel's `technik`) ----

// One interrupted transfer with the session's machine, as offered.
struct Preruseny {
  std::string Id;
  std::string Jmeno;
  std::uint64_t Velikost = 0;
  std::uint64_t Doslo = 0;    // bytes the receiver keeps (whole blocks)
  std::int64_t Pohyb = 0;     // last save, Unix seconds (shown in local time)
  bool DosloNezname = false;  // an upload the machine did not report
  bool KeStroji = false;
};
std::string Popis(const Preruseny& p);

// The offer when the file panel opens. It comes on the file channel's delivery, so the hook must
// not wait (a question asked there would hold every later message, the close included); and only
// from the machine's answer to this side's "F1".
void PriPrerusenemPrenosu(StavSouboruTechnika& s, std::function<void(std::vector<Preruseny>)> f);
// The file panel opened for the machine `stroj`: cleans up, asks the machine ("F1") and offers what
// can go on. Blocks up to 3 s for the version negotiation; run it on a task.
void ZjistiPrerusene(const KanalNavazani& k, std::int64_t stroj);

zaklad::Vysledek<void> PokracujVPrenosu(const KanalNavazani& k, std::string_view id);
zaklad::Vysledek<void> PokracujVPoslednim(const KanalNavazani& k);
// Deletes the record and, of a download, its part file; the machine is not told.
zaklad::Vysledek<void> ZahodPrenos(std::string_view id);
// Discards the newest interrupted transfer with the session's machine: its record (empty when there
// was none) and the result.
std::pair<ZapisPrenosu, zaklad::Vysledek<void>> ZrusPozastaveny(const KanalNavazani& k);
// A resume that cannot go on: its handshake ends and this side's record and part go (it is never
// offered again).
void zahodNenavazatelny(StavSouboruTechnika& s, const prenos::IdPrenosu& id, const std::string& jmeno);

// Entries of the technician's dispatcher.
void prijmiOverPredponuUTechnika(const KanalNavazani& k, const prenos::OverPredponu& o);          // "FQ"
void prijmiOdpovedPredponyUTechnika(const KanalNavazani& k, const prenos::OdpovedPredpony& o);    // "FJ"
void prijmiSeznamNedokoncenych(const KanalNavazani& k, std::vector<prenos::Nedokonceny> seznam);  // "F2"
// "FB": ends the handshake of its id, starts the reception and pauses it at once when the
// technician asked for a pause meanwhile; none without a reception.
std::optional<UdalostPrijmu> prijmiZahajeniUTechnika(const KanalNavazani& k, const prenos::Manifest& m);

}  // namespace prikazy
