// Transfer records: one JSON file per unfinished version-2 transfer on each end, named after the
// transfer id, so that a paused or broken transfer can go on from a verified prefix. The
// technician's records lie in "prenosy" of the user's state folder (a profile's in a sub-folder),
// the machine's in "prenosy" of the service's data folder, which every transmitter process of the
// machine shares (a transmitter an ordinary user started keeps them in "prenosy-stroje" of its
// user's state folder).
//
// Between processes: saves, deletes and the cleanup take an flock on ".zamek" in the record folder;
// a reception that is writing holds a shared flock on its part file, and the cleanup leaves alone
// every record and part file whose part file another process holds that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "soubory/soubory.hpp"
#include "soubory/zapis.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

struct ZapisPrenosu {
  std::string Id;          // 32 lower-case hexadecimal digits
  std::uint8_t Smer = 0;   // prenos::SmerKTechnikovi / SmerKeStroji
  bool Prijemce = false;   // the receiving side's record
  std::int64_t Stroj = 0;  // the technician's id of the machine; 0 on the machine
  std::string Organizace;  // the session's organisation as the machine knows it
  std::string Jmeno;       // sender: the source name; receiver: the name chosen in Kam
  std::string Kam;         // receiver: the target folder
  std::string Docasny;     // receiver: the part file, a path in Kam
  std::string Zdroj;       // sender: the source folder
  std::uint64_t Velikost = 0;
  std::int64_t Zmeneno = 0;  // the source's modification time, Unix seconds
  std::uint8_t Algoritmus = prenos::AlgoritmusSha256;
  std::uint32_t Blok = prenos::BlokObnovy;
  std::uint64_t Zapsano = 0;  // receiver: bytes written at the last save
  std::int64_t Pohyb = 0;     // Unix seconds of the last save
  // Receiver (a download): the technician chose to overwrite, so Jmeno is the name asked for and
  // the finished file replaces a file of that name.
  bool Prepsat = false;
  // Receiver on the machine: the upload was saved whole as Jmeno in Kam (no part file any more);
  // Otisk is the SHA-256 it ended with, in hexadecimal. Kept so that a technician who lost the
  // channel before the machine's "FI" came still learns, when it continues, that the file is there.
  bool Ulozeno = false;
  std::string Otisk;

  bool operator==(const ZapisPrenosu&) const = default;
};

// The record as its file holds it (keys in order, two spaces per level, empty optional keys left out).
std::string textZapisu(const ZapisPrenosu& z);

// The record folder of this side.
zaklad::Vysledek<std::string> slozkaPrenosu(bool naStroji);
// Tests put the machine's records elsewhere (empty: the service's data folder again).
void nastavSlozkuPrenosuStroje(std::string slozka);
// The application's profile (-profil): its technician records lie in a sub-folder of the user's
// records named after the profile's absolute path, so two profiles never continue each other's
// transfers; the cleanups of every profile still know all profiles' part files. Empty: the user's
// own records.
void nastavProfilPrenosu(const std::string& profil);

zaklad::Vysledek<prenos::IdPrenosu> NoveIdPrenosu();
std::string TextId(const prenos::IdPrenosu& id);
// Hexadecimal of either case that is exactly 16 bytes.
std::optional<prenos::IdPrenosu> IdZTextu(std::string_view text);
// The same for a SHA-256 (32 bytes).
std::string TextOtisku(const prenos::Sha256& otisk);
std::optional<prenos::Sha256> OtiskZTextu(std::string_view text);

// Writes the record (".json.novy", mode 0600, then a rename; the folder made with mode 0700) with
// Pohyb = now.
zaklad::Vysledek<void> UlozZapisPrenosu(bool naStroji, ZapisPrenosu& z,
                                        zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
// At the application's start, on a task of its own: the user's records of earlier versions (among
// the settings) move into the state folder, nothing replaced (zaklad::presunDoSlozky); what failed
// goes to the log. A folder whose lock another program holds past `limit` (or until `stop`) stays
// where it is for a later start.
void presunZapisyPrenosu(std::stop_token stop = {}, zaklad::Trvani limit = std::chrono::seconds(30));

zaklad::Vysledek<ZapisPrenosu> NactiZapisPrenosu(bool naStroji, const prenos::IdPrenosu& id);
// Refuses a record whose id is not its file's name, and a receiver's record whose part file is
// not a part-file name directly in its target folder.
zaklad::Vysledek<ZapisPrenosu> nactiZapisZeSouboru(const std::string& cesta);
// A missing record counts as deleted; other failures are tried again for a while, then logged.
void SmazZapisPrenosu(bool naStroji, const prenos::IdPrenosu& id, zaklad::Log& log = zaklad::chyby());
// The readable records, the most recently saved first.
std::vector<ZapisPrenosu> NactiZapisyPrenosu(bool naStroji, zaklad::Log& log = zaklad::chyby());

// Deletes records older than `vek` (their part files first) and receivers' records whose part file
// is gone, then part files no record knows in each target folder the records named; the number of
// records deleted. Records whose part file a live reception holds are left alone.
int UklidStarePrenosy(bool naStroji, zaklad::Trvani vek, zaklad::Log& log = zaklad::chyby(),
                      zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());
// Removes part files in `slozka` that no record of this side knows, no live reception holds, and
// that were last written `vek` ago or earlier; the number removed.
int UklidOsireleCasti(const std::string& slozka, zaklad::Trvani vek, bool naStroji = false,
                      zaklad::Log& log = zaklad::chyby(), zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

// The offset a reception can go on from: whole blocks of what the part file and the record agree on.
std::uint64_t NavazatelnyOffset(const ZapisPrenosu& z);

using soubory::jeNaseCast;

// The technician's id of the session's machine (0 on the machine).
void NastavStrojRelace(std::int64_t stroj);
std::int64_t strojRelace();

// Machine: a record may be listed and continued in this session only while file transfer is
// allowed and it carries this session's (non-empty) organisation.
bool patriTetoRelaci(const ZapisPrenosu& z);

// Holds a shared flock on a part file while a reception writes it, so that no cleanup of another
// process takes it for abandoned.
class DrzeniCasti {
 public:
  DrzeniCasti() = default;
  // Nothing is held when the file cannot be opened (the reception goes on without it).
  explicit DrzeniCasti(const std::string& docasny);
  DrzeniCasti(DrzeniCasti&&) noexcept = default;
  DrzeniCasti& operator=(DrzeniCasti&&) noexcept = default;

 private:
  soubory::Popisovac fd_;
};

}  // namespace prikazy
