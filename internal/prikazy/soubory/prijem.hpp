// The receiving side of the file protocol at either end: version 1 ("FH", "FD"…, "FK") and
// version 2 ("FB" manifest, "FC" chunks at the expected offset, "FI" with the total and SHA-256
// checked before the final name) and the transfer records that make version 2 resumable (the
// technician's version negotiation, "FN"/"FM", is in technik_soubory).
//
// Each transfer has its own writer, part file and state, keyed by its id; one transfer never
// replaces another's. Only what this side asked for is received: the technician's side a download
// it requested ("FG", OcekavejStazeni), the machine an upload whose "FU"/"FO" it accepted. After a
// failure the sender is stopped once and the rest of that transfer's chunks are dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "soubory/uzivatel.hpp"
#include "soubory/zapis.hpp"
#include "webrtc/datachannel.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// Sends one message on the file channel.
using PosliSoubory = std::function<zaklad::Vysledek<void>(zaklad::Pohled)>;

// Runs file work with the console user's rights when one is given, else with the process's own.
template <class F>
auto sPravy(const soubory::Uzivatel* u, F&& f) -> decltype(f()) {
  if (!u) return f();
  auto r = soubory::JakoUzivateli(*u, f);
  if (!r) return zaklad::selhani(r.error());
  return std::move(*r);
}

// ---- The machine's state of one file channel ----

class relaceSouboru {
 public:
  // `uzivatel`: the console user whose rights the files are written with (none: the process's own).
  explicit relaceSouboru(std::optional<soubory::Uzivatel> uzivatel = std::nullopt) : uzivatel_(std::move(uzivatel)) {}

  void nastavSchopnosti(std::uint8_t verze, std::uint32_t maska);
  bool umiObnovu();
  // The target of the upload accepted last ("FU"/"FO"), taken once by vezmiCilPro.
  void nastavCil(std::string slozka, std::string jmeno = {});
  // The accepted upload of that name, taken once; empty when there is none.
  std::string vezmiCilPro(const std::string& jmeno);
  // The name of the accepted upload whose start has not come yet (none: nothing waits).
  std::optional<std::string> cekajici();
  const std::optional<soubory::Uzivatel>& uzivatel() const { return uzivatel_; }

 private:
  std::mutex zamek_;
  std::uint8_t verze_ = 0;
  std::uint32_t maska_ = 0;
  std::string cil_;
  std::string jmeno_;
  const std::optional<soubory::Uzivatel> uzivatel_;
};

// An upload target as given: the cleaned folder, or why it cannot take files.
zaklad::Vysledek<std::string> kamUlozit(const std::string& slozka);

// What a message did, for the caller's progress reports.
struct UdalostPrijmu {
  enum Druh { Nic, Zahajeno, Kus, Hotovo, Selhalo };
  Druh druh = Nic;
  std::string jmeno;  // the transfer's name (the saved name when Hotovo)
  std::uint64_t zapsano = 0;
  std::uint64_t velikost = 0;
  std::uint64_t offset = 0;  // Zahajeno: where it starts
  bool zmenen = false;       // Hotovo: the source changed while it was sent
  std::string text;          // Selhalo: the error text
  bool dataPryc = false;     // Selhalo: the kept part of a resumed transfer is gone (start it again)
  CisloPrenosu cislo = 0;    // the number this side gave the transfer (0: not known)
};

class prijemSouboru {
 public:
  // `naStroji`: the machine's receiver (its records, uploads after "FU"/"FO"); `relace` (machine
  // only) must outlive the receiver.
  prijemSouboru(bool naStroji, PosliSoubory posli, relaceSouboru* relace = nullptr, zaklad::Log& log = zaklad::chyby(),
                zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
  ~prijemSouboru();

  // Technician: a download was asked for ("FG"), or a resume of the transfer `id`; its "FB"/"FH"
  // is stored as `jmeno` in `slozka`, its events carry `cislo`. With `prepsat` the finished file
  // replaces one of that name in a single rename (else it gets a free name).
  void OcekavejStazeni(std::string jmeno, std::string slozka, std::optional<prenos::IdPrenosu> id = std::nullopt,
                       CisloPrenosu cislo = 0, bool prepsat = false);
  // Technician: what was asked for will not come (the machine refused it, or the channel it was
  // asked on is gone); a later start of it is refused like any other. Whether anything was awaited.
  bool zapomenOcekavane();
  // Technician: the machine refused the oldest request it has not answered yet (it answers them
  // in order); that one, if any, is no longer awaited. `id`: a resume's transfer.
  struct Zapomenute {
    Prenasene prenos;
    std::optional<prenos::IdPrenosu> id;
  };
  std::optional<Zapomenute> zapomenPrvniOcekavane();
  // Technician: this side gives up waiting for what it asked for (no word of it for long). Its
  // start, should it come late, is refused; its refusal still answers it, not a later request.
  void vzdejOcekavane();
  // Technician: the oldest request, when this side gave up on it: a refusal that comes now is its
  // (the machine answers requests in order), never the transfer running meanwhile.
  std::optional<Zapomenute> zapomenVzdane();
  // Machine, on "FU"/"FO" with a checked target: version 2 waits for its "FB", version 1 starts now.
  zaklad::Vysledek<void> pripravPrijem(const std::string& cil, const std::string& jmeno, std::uint64_t velikost);
  // Machine: "FU"/"FO" of this name was refused (the technician heard why): its start and chunks,
  // already on their way, are dropped without a second word.
  void odmitnutoUlozeni(std::string jmeno);
  // Machine: "FH" of the version-1 upload refused last drops its chunks and end; false for any
  // other "FH" (the machine took name and size from "FU"/"FO").
  bool zahodOdmitnute(const std::string& jmeno);
  // Technician: an end ("FK" or "FX") that came while no version-1 download runs. True when it is
  // the end of the one this side stopped or refused after all its bytes came (the machine's sender
  // then always ends it): that one was told already, and the end goes no further. Any end settles
  // that account: once one came, or fewer bytes, nothing more of that download comes.
  bool konecZastavenehoV1();

  // The sender's messages, one entry per kind. Nothing for a resume request "FB" (its flag set,
  // the resume logic answers it) and for "FH" on the machine, which takes name and size from
  // "FU"/"FO". Answers ("FX", "FY", the machine's echo of "FI"/"FK") go out through `posli`.
  std::optional<UdalostPrijmu> prijmi(const prenos::Manifest& m);  // "FB"
  UdalostPrijmu prijmi(const prenos::KusV2& k);                    // "FC"
  UdalostPrijmu prijmi(const prenos::Dokonceni& d);                // "FI"
  std::optional<UdalostPrijmu> prijmi(const prenos::Zacatek& z);   // "FH"
  UdalostPrijmu prijmi(const prenos::Kus& k);                      // "FD"
  UdalostPrijmu prijmi(const prenos::Konec&);                      // "FK"
  // "FX": the sender gave up; what came is dropped with its record (the sender dropped its own).
  UdalostPrijmu prijmi(const prenos::Selhani& s);

  // Stopping by this side or by the sender's "FY": 2 pauses (resumable when it can be), anything
  // else cancels and deletes. The text says what became of the data.
  std::string naloz(std::uint8_t kod);
  // The channel closed: version 2 stays resumable, version 1 is discarded.
  void prerus();
  // Discards every reception with its part file and its record, under one hold: a chunk taken in
  // between would save its record again.
  void zahodSeZapisy();

  bool bezi();
  // Bytes written and announced of the running version-1 reception, if one runs.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> stavV1();
  // Ids of the running version-2 receptions.
  std::vector<std::string> beziciId();
  // The id of the running version-2 reception that carries this number, if one does.
  std::optional<prenos::IdPrenosu> idCisla(CisloPrenosu cislo);
  // Technician: the download of this number is saved (its report may not have gone yet).
  bool dokoncil(CisloPrenosu cislo);

 private:
  struct Prijem;
  struct Ocekavane;
  using Klic = std::optional<prenos::IdPrenosu>;  // none: the version-1 reception

  UdalostPrijmu zahajV2(const prenos::Manifest& m);
  void zahodPredchozi(const prenos::IdPrenosu& id);
  zaklad::Vysledek<void> zacniV2(const std::string& kam, const std::string& jmeno, const prenos::Manifest& m,
                                 bool prepsat);
  zaklad::Vysledek<void> navazV2(const prenos::Manifest& m, ZapisPrenosu zaznam);
  UdalostPrijmu kusV2(const prenos::KusV2& k);
  UdalostPrijmu dokonciV2(const prenos::Dokonceni& d);
  UdalostPrijmu zacniV1(const std::string& kam, const std::string& jmeno, std::uint64_t velikost,
                        const Ocekavane* o = nullptr);
  UdalostPrijmu kusV1(zaklad::Pohled data);
  UdalostPrijmu dokonciV1();
  // Under the lock: notes the number of a saved download.
  UdalostPrijmu hotove(UdalostPrijmu u);
  UdalostPrijmu odmitni(const std::string& jmeno, const std::string& text, bool dataPryc = false);
  UdalostPrijmu nevyzadany(const std::string& jmeno);
  // Machine: the start of the upload refused last is dropped (its id abandoned); whether it was.
  bool odmitnuteZahaj(const std::string& jmeno, const Klic& klic);
  UdalostPrijmu selhal(const Klic& klic, const std::string& text);
  UdalostPrijmu cizi();
  zaklad::Vysledek<soubory::Dokonceno> dokonci(Prijem& p);
  zaklad::Vysledek<void> ulozStav(Prijem& p);
  void ulozUlozeny(const Prijem& p, const std::string& jmeno, const prenos::Dokonceni& d);
  void ponech(Prijem& p);
  void zahodJeden(Prijem& p);
  void posli(const zaklad::Bajty& zprava);
  template <class F>
  auto jakoUzivatel(F&& f) -> decltype(f());

  const bool naStroji_;
  const PosliSoubory posli_;
  relaceSouboru* const relace_;
  zaklad::Log& log_;
  zaklad::Hodiny& hodiny_;

  std::mutex zamek_;
  std::map<Klic, std::unique_ptr<Prijem>> prijmy_;
  // Chunks of these are dropped without a word; the oldest go first beyond NejviceOpustenych.
  std::set<Klic> opustene_;
  std::deque<Klic> poradiOpustenych_;
  void opust(const Klic& klic);
  // A start nobody asked for was refused (logged, nothing sent); the next ones are dropped without
  // a word until a transfer this side asked for starts.
  bool nevyzadaneOdmitnuto_ = false;
  // A chunk or end of no transfer this side knows was refused; the next ones are dropped until a
  // transfer starts (a flood of made-up ids answers once and keeps nothing per id).
  bool bloudiciOdmitnut_ = false;
  std::set<prenos::IdPrenosu> zrusene_;
  // Machine: the upload whose "FU"/"FO" was refused last (none: the last one was accepted).
  std::optional<std::string> odmitnuteUlozeni_;
  // Machine: the accepted upload the technician paused before its start came: it is paused as it
  // starts.
  std::optional<std::string> pozastavitPriZacatku_;
  // Technician: the version-1 download this side stopped or refused while its sender may still be
  // sending: the bytes that came of it and the size it announced (konecZastavenehoV1).
  struct DohraV1 {
    std::uint64_t doslo = 0, ohlaseno = 0;
  };
  std::optional<DohraV1> dohraV1_;
  // Technician: the number of the download saved last.
  CisloPrenosu hotove_ = 0;
  struct Ocekavane {
    std::string jmeno, slozka;
    std::optional<prenos::IdPrenosu> id;
    CisloPrenosu cislo = 0;
    bool prepsat = false;
    bool vzdano = false;
  };
  std::vector<Ocekavane> ocekavane_;
  // The awaited request a start names (none: nobody's); a given-up one goes, and counts as none.
  std::vector<Ocekavane>::iterator ocekavany(std::vector<Ocekavane>::iterator o);
  // Under the lock: the oldest request is no longer awaited (only when given up, with `jenVzdane`).
  std::optional<Zapomenute> zapomenPrvni(bool jenVzdane);
};

}  // namespace prikazy
