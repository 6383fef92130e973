// Messages of the "soubory" channel: listings, delete and rename, free space, both transfer
// versions with resumption, and stopping. Each begins with a two-letter tag; integers are
// big-endian. Packers (Zabal*) cannot fail: a text over its field's limit is cut at a character
// boundary and a list over its cap is truncated. Unpackers (Rozbal*) refuse a wrong tag, a length
// outside the message's rule, a count past the end, left-over bytes, bad UTF-8 where the message
// demands UTF-8 and out-of-range codes. RozbalSoubory reads the tag once and hands back one value
// of the kind it names, through that kind's own unpacker; each end visits that value.
//
// Names and paths are carried as they are on disk. A Linux name need not be UTF-8, while most of
// these messages demand it, so a byte that is not part of a valid UTF-8 character travels as
// U+0000 followed by the character U+0080..U+00FF of the same value (0xE9 as "\0é"): the wire
// text is valid UTF-8, a valid name stays byte for byte the same, and since no name or path on
// disk holds a NUL, the reader turns every such pair back into its byte (JmenoNaDrat,
// JmenoZDratu). The packers and unpackers below do that themselves; their fields hold the names
// as on disk. Error texts are only shown, so their invalid bytes become U+FFFD.
//
// A name longer than its field is cut between whole characters. On Linux only a name that is no
// UTF-8 can be that long (its escapes take three bytes a byte); such a name is cut between whole
// escapes and ends with NepouzitelneJmeno. No name on disk holds "/", so the cut name is shown but
// every request that names it is refused: it never stands for the file a bare prefix would name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "prenos/obsluhy.hpp"

#include "zaklad/bajty.hpp"

namespace prenos {

// ---- Tags ----

// The two letters each kind of message begins with, named after the kind RozbalSoubory hands back.
namespace tagSouboru {
// Capabilities, listings, free space, delete and rename.
inline constexpr char ZadostSchopnosti[] = "FN", OdpovedSchopnosti[] = "FM", VypisZadost[] = "FL", ZadostMista[] = "FP",
                      CelyVypis[] = "FS", CastVypisu[] = "FT", VypisChyba[] = "FE", ZadostVolna[] = "FV",
                      Volno[] = "FW", Smazani[] = "FZ", Prejmenovani[] = "FR", VysledekOperace[] = "FA";
// Transfers: downloads, uploads, both versions, resumption, and their stopping.
inline constexpr char Stazeni[] = "FG", UlozeniSem[] = "FU", UlozeniDo[] = "FO", Zacatek[] = "FH", Kus[] = "FD",
                      Konec[] = "FK", Manifest[] = "FB", KusV2[] = "FC", Dokonceni[] = "FI", OverPredponu[] = "FQ",
                      OdpovedPredpony[] = "FJ", ZadostNedokoncenych[] = "F1", SeznamNedokoncenych[] = "F2",
                      Rizeni[] = "FY", Selhani[] = "FX";
inline constexpr std::array<std::string_view, 15> Prenosu{Stazeni,
                                                          UlozeniSem,
                                                          UlozeniDo,
                                                          Zacatek,
                                                          Kus,
                                                          Konec,
                                                          Manifest,
                                                          KusV2,
                                                          Dokonceni,
                                                          OverPredponu,
                                                          OdpovedPredpony,
                                                          ZadostNedokoncenych,
                                                          SeznamNedokoncenych,
                                                          Rizeni,
                                                          Selhani};
}  // namespace tagSouboru

// A tag of a transfer rather than of listings, free space, delete and rename; "FN"/"FM" are
// neither.
bool JeTagPrenosu(std::string_view tag);

// ---- Limits ----

// A name after a one-byte count, a path after a two-byte count, an error text.
inline constexpr std::size_t NejdelsiJmeno = 255;
inline constexpr std::size_t NejdelsiCesta = 65'535;
inline constexpr std::size_t NejdelsiSelhani = 200;
// Data of one chunk ("FD", "FC").
inline constexpr std::size_t DelkaKusu = 16 * 1024;
// Block of the resume arithmetic; resumable prefixes are its multiples.
inline constexpr std::uint32_t BlokObnovy = 1024 * 1024;
inline constexpr std::size_t DelkaIdPrenosu = 16;
inline constexpr std::size_t DelkaSha256 = 32;
// Entries of one "FS" or one "FT" part; of a whole listing; of one "F2".
inline constexpr std::size_t PolozekVeZprave = 1'000;
inline constexpr std::size_t NejvicePolozekVypisu = 200'000;
inline constexpr std::size_t NejviceNedokoncenych = 200;
// One "FT" part: the largest message our peers take (a=max-message-size); 1,000 entries with
// long names would be more.
inline constexpr std::size_t NejdelsiCastVypisu = 256 * 1024;

// The end of a name that did not fit its field whole (see the top of this file).
inline constexpr std::string_view NepouzitelneJmeno = "…/";

using IdPrenosu = std::array<std::uint8_t, DelkaIdPrenosu>;
using Sha256 = std::array<std::uint8_t, DelkaSha256>;

// The wire form of a name or path and back (see the top of this file).
std::string JmenoNaDrat(std::string_view naDisku);
std::string JmenoZDratu(std::string_view naDrate);

// ---- "FN", "FM": capabilities ----

inline constexpr std::uint8_t VerzeSouboru = 2;
// Bit 0: resumes version-2 transfers; bit 1 is sent and never read.
inline constexpr std::uint32_t BitObnovy = 1;
inline constexpr std::uint32_t MaskaSchopnosti = 3;

struct Schopnosti {
  std::uint8_t Verze = VerzeSouboru;
  std::uint32_t Maska = MaskaSchopnosti;

  bool operator==(const Schopnosti&) const = default;
};
zaklad::Bajty ZabalSchopnostiZadost(Schopnosti s = {});
zaklad::Bajty ZabalSchopnostiOdpoved(Schopnosti s = {});
std::optional<Schopnosti> RozbalSchopnostiZadost(zaklad::Pohled zprava);
std::optional<Schopnosti> RozbalSchopnostiOdpoved(zaklad::Pohled zprava);

// ---- "FL", "FP": listing requests ----

// Flags of a request: hidden entries too; answer in parts ("FT"), which this side always asks.
inline constexpr std::uint8_t VypisSkryte = 1;
inline constexpr std::uint8_t VypisPoCastech = 2;
std::uint8_t bajtSkrytych(bool skryte);
bool ChceCasti(std::uint8_t priznaky);

// A folder given as a base path and one step from it (a name, ".." or nothing).
struct VypisZadost {
  std::uint8_t Priznaky = VypisPoCastech;
  std::string Krok;
  std::string Zaklad;

  bool operator==(const VypisZadost&) const = default;
};
zaklad::Bajty ZabalVypisZadost(const VypisZadost& z);
std::optional<VypisZadost> RozbalVypisZadost(zaklad::Pohled zprava);

// Places: the list of drives, home, Downloads, Desktop, Documents, the system drive's root.
inline constexpr std::uint8_t MistoDisky = 0;
inline constexpr std::uint8_t MistoDomov = 1;
inline constexpr std::uint8_t MistoStazene = 2;
inline constexpr std::uint8_t MistoPlocha = 3;
inline constexpr std::uint8_t MistoDokumenty = 4;
inline constexpr std::uint8_t MistoKoren = 5;
inline constexpr std::uint8_t PocetMist = 6;

struct ZadostMista {
  std::uint8_t Priznaky = VypisPoCastech;
  std::uint8_t Misto = 0;

  bool operator==(const ZadostMista&) const = default;
};
zaklad::Bajty ZabalMisto(const ZadostMista& z);
std::optional<ZadostMista> RozbalMisto(zaklad::Pohled zprava);

// ---- "FS", "FT", "FE": listings ----

// One directory entry. Velikost is 0 for folders and unknown sizes, Zmeneno (Unix seconds) 0
// when unknown; "FS" does not carry it.
struct Polozka {
  std::string Jmeno;
  bool Adresar = false;
  std::uint64_t Velikost = 0;
  std::int64_t Zmeneno = 0;

  bool operator==(const Polozka&) const = default;
};

struct Vypis {
  bool Oriznuto = false;  // the folder had more entries than were sent
  bool Dalsi = false;     // "FT" only: more parts follow
  std::string Cesta;
  std::vector<Polozka> Polozky;

  bool operator==(const Vypis&) const = default;
};
// "FS": the first PolozekVeZprave entries; cut when there were more or the listing came cut.
zaklad::Bajty ZabalVypisOdpoved(std::string_view cesta, std::span<const Polozka> polozky, bool oriznuto);
std::optional<Vypis> RozbalVypisOdpoved(zaklad::Pohled zprava);
// "FT": runs of at most PolozekVeZprave entries and NejdelsiCastVypisu bytes, each repeating the
// path; an empty listing is one part.
std::vector<zaklad::Bajty> ZabalVypisPoCastech(std::string_view cesta, std::span<const Polozka> polozky, bool oriznuto);
std::optional<Vypis> RozbalVypisCast(zaklad::Pohled zprava);

struct VypisChyba {
  std::string Cesta;  // empty for a place
  std::string Chyba;

  bool operator==(const VypisChyba&) const = default;
};
zaklad::Bajty ZabalVypisChybu(std::string_view cesta, std::string_view chyba);
std::optional<VypisChyba> RozbalVypisChybu(zaklad::Pohled zprava);

// ---- "FV", "FW": free space ----

zaklad::Bajty ZabalVolnoZadost(std::string_view cesta);
std::optional<std::string> RozbalVolnoZadost(zaklad::Pohled zprava);

struct Volno {
  std::uint64_t Bajtu = 0;
  std::string Cesta;

  bool operator==(const Volno&) const = default;
};
zaklad::Bajty ZabalVolnoOdpoved(std::uint64_t bajtu, std::string_view cesta);
std::optional<Volno> RozbalVolnoOdpoved(zaklad::Pohled zprava);

// ---- "FZ", "FG", "FR", "FA": delete, download, rename and their result ----

struct SouborVeSlozce {
  std::string Jmeno;
  std::string Slozka;

  bool operator==(const SouborVeSlozce&) const = default;
};
zaklad::Bajty ZabalSmaz(std::string_view jmeno, std::string_view slozka);
zaklad::Bajty ZabalStahni(std::string_view jmeno, std::string_view slozka);
std::optional<SouborVeSlozce> RozbalSmaz(zaklad::Pohled zprava);
std::optional<SouborVeSlozce> RozbalStahni(zaklad::Pohled zprava);

struct Prejmenovani {
  std::string Stare;
  std::string Nove;
  std::string Slozka;

  bool operator==(const Prejmenovani&) const = default;
};
zaklad::Bajty ZabalPrejmenuj(const Prejmenovani& p);
std::optional<Prejmenovani> RozbalPrejmenuj(zaklad::Pohled zprava);

struct VysledekOperace {
  bool Uspech = false;  // only a result byte of exactly 1
  std::string Chyba;    // empty on success

  bool operator==(const VysledekOperace&) const = default;
};
// The text goes only with a failure.
zaklad::Bajty ZabalVysledek(bool uspech, std::string_view chyba = {});
std::optional<VysledekOperace> RozbalVysledek(zaklad::Pohled zprava);

// ---- "FU", "FO": an upload is coming ----

struct Ulozeni {
  std::uint64_t Velikost = 0;
  std::string Podslozka;  // "FO" only: a sub-folder of the target
  std::string Jmeno;
  std::string Slozka;

  bool operator==(const Ulozeni&) const = default;
};
zaklad::Bajty ZabalUloz(std::uint64_t velikost, std::string_view jmeno, std::string_view slozka);
std::optional<Ulozeni> RozbalUloz(zaklad::Pohled zprava);
zaklad::Bajty ZabalUlozDo(const Ulozeni& u);
std::optional<Ulozeni> RozbalUlozDo(zaklad::Pohled zprava);

// ---- "FH", "FD", "FK": a version-1 transfer ----

struct Zacatek {
  std::uint64_t Velikost = 0;
  std::string Jmeno;

  bool operator==(const Zacatek&) const = default;
};
zaklad::Bajty ZabalZacatek(std::uint64_t velikost, std::string_view jmeno);
std::optional<Zacatek> RozbalZacatek(zaklad::Pohled zprava);
// At most DelkaKusu bytes, never empty; the reader takes any length. The sender reads the file
// straight into its message: the header of "FD" takes the first HlavickaKusu bytes, the data follow.
inline constexpr std::size_t HlavickaKusu = 2;
void ZapisHlavickuKusu(std::span<std::uint8_t, HlavickaKusu> kam);
std::optional<zaklad::Pohled> RozbalKus(zaklad::Pohled zprava);  // a view into the message
zaklad::Bajty ZabalKonec();
bool JeKonec(zaklad::Pohled zprava);

// ---- "FB", "FC", "FI": a version-2 transfer ----

// Directions of a transfer.
inline constexpr std::uint8_t SmerKTechnikovi = 0;
inline constexpr std::uint8_t SmerKeStroji = 1;
inline constexpr std::uint8_t AlgoritmusSha256 = 1;

struct Manifest {
  IdPrenosu Id{};
  std::uint8_t Smer = SmerKTechnikovi;
  bool Obnova = false;  // only a byte of exactly 1
  std::uint64_t Velikost = 0;
  std::int64_t Zmeneno = 0;
  std::uint8_t Algoritmus = AlgoritmusSha256;
  std::uint32_t Blok = BlokObnovy;
  std::uint64_t Offset = 0;
  std::string Jmeno;
  std::string Cesta;  // the sender's folder; never cut

  bool operator==(const Manifest&) const = default;
};
zaklad::Bajty ZabalZahajeni(const Manifest& m);
std::optional<Manifest> RozbalZahajeni(zaklad::Pohled zprava);

struct KusV2 {
  IdPrenosu Id{};
  std::uint64_t Offset = 0;
  zaklad::Pohled Data;  // a view into the message
};
// The header of "FC" (tag, id, offset) for a message whose data follow it in the same buffer.
inline constexpr std::size_t HlavickaKusuV2 = 2 + DelkaIdPrenosu + 8;
void ZapisHlavickuKusuV2(std::span<std::uint8_t, HlavickaKusuV2> kam, const IdPrenosu& id, std::uint64_t offset);
std::optional<KusV2> RozbalKusV2(zaklad::Pohled zprava);

struct Dokonceni {
  IdPrenosu Id{};
  bool ZdrojSeZmenil = false;  // only a byte of exactly 1
  std::uint64_t Odeslano = 0;
  Sha256 Otisk{};

  bool operator==(const Dokonceni&) const = default;
};
zaklad::Bajty ZabalDokonceni(const Dokonceni& d);
std::optional<Dokonceni> RozbalDokonceni(zaklad::Pohled zprava);

// ---- "FQ", "FJ": resuming ----

struct OverPredponu {
  IdPrenosu Id{};
  std::uint64_t Offset = 0;
  Sha256 Otisk{};  // of the first Offset bytes

  bool operator==(const OverPredponu&) const = default;
};
zaklad::Bajty ZabalOverPredponu(const OverPredponu& o);
std::optional<OverPredponu> RozbalOverPredponu(zaklad::Pohled zprava);

// Answers: resume at the offset; the prefix differs, from zero; the source changed, again;
// cannot be resumed. The offset is 0 for all but the first.
inline constexpr std::uint8_t PredponaNavaz = 1;
inline constexpr std::uint8_t PredponaJina = 2;
inline constexpr std::uint8_t PredponaZdrojZmenen = 3;
inline constexpr std::uint8_t PredponaNelze = 4;

struct OdpovedPredpony {
  IdPrenosu Id{};
  std::uint8_t Kod = PredponaNelze;
  std::uint64_t Offset = 0;

  bool operator==(const OdpovedPredpony&) const = default;
};
zaklad::Bajty ZabalOdpovedPredpony(const OdpovedPredpony& o);
std::optional<OdpovedPredpony> RozbalOdpovedPredpony(zaklad::Pohled zprava);

// ---- "F1", "F2": this session's unfinished transfers ----

struct Nedokonceny {
  IdPrenosu Id{};
  std::uint8_t Smer = SmerKTechnikovi;
  std::string Jmeno;
  std::uint64_t Velikost = 0;
  std::uint64_t Doslo = 0;  // resumable bytes, a multiple of BlokObnovy
  std::int64_t Pohyb = 0;   // last progress, Unix seconds

  bool operator==(const Nedokonceny&) const = default;
};
zaklad::Bajty ZabalNedokonceneZadost();
bool JeNedokonceneZadost(zaklad::Pohled zprava);
// The first NejviceNedokoncenych entries.
zaklad::Bajty ZabalNedokonceneSeznam(std::span<const Nedokonceny> seznam);
// An entry whose name is not valid UTF-8 spoils the whole list.
std::optional<std::vector<Nedokonceny>> RozbalNedokonceneSeznam(zaklad::Pohled zprava);

// ---- "FX", "FY": problems and stopping ----

// "FY": stop the transfer in progress.
inline constexpr std::uint8_t RizeniZrusit = 1;
inline constexpr std::uint8_t RizeniPozastavit = 2;
zaklad::Bajty ZabalRizeni(std::uint8_t kod);
// Exactly 3 bytes with code 1 or 2.
std::optional<std::uint8_t> RozbalRizeni(zaklad::Pohled zprava);

// "FX": a problem or refusal of the transfer in progress; the text is cut to 200 bytes at a
// character boundary.
zaklad::Bajty ZabalSelhani(std::string_view text);
// The rest of the message, which must be valid UTF-8.
std::optional<std::string> RozbalSelhani(zaklad::Pohled zprava);

// ---- One decoder for the whole channel ----

// An unknown tag, or a message its unpacker refuses: the tag it came with (empty when the message
// is shorter than one).
struct NeznamaZpravaSouboru {
  std::string Tag;
  bool operator==(const NeznamaZpravaSouboru&) const = default;
};

// Kinds whose fields another kind shares, told apart by their tags.
struct ZadostSchopnosti {  // "FN"
  Schopnosti Obsah;
  bool operator==(const ZadostSchopnosti&) const = default;
};
struct OdpovedSchopnosti {  // "FM"
  Schopnosti Obsah;
  bool operator==(const OdpovedSchopnosti&) const = default;
};
struct CelyVypis {  // "FS"
  Vypis Obsah;
  bool operator==(const CelyVypis&) const = default;
};
struct CastVypisu {  // "FT"
  Vypis Obsah;
  bool operator==(const CastVypisu&) const = default;
};
struct Smazani {  // "FZ"
  SouborVeSlozce Obsah;
  bool operator==(const Smazani&) const = default;
};
struct Stazeni {  // "FG"
  SouborVeSlozce Obsah;
  bool operator==(const Stazeni&) const = default;
};
struct UlozeniSem {  // "FU"
  Ulozeni Obsah;
  bool operator==(const UlozeniSem&) const = default;
};
struct UlozeniDo {  // "FO"
  Ulozeni Obsah;
  bool operator==(const UlozeniDo&) const = default;
};

// Kinds whose unpackers give no record of their own.
struct ZadostVolna {  // "FV"
  std::string Cesta;
  bool operator==(const ZadostVolna&) const = default;
};
struct Kus {            // "FD"
  zaklad::Pohled Data;  // a view into the message
};
struct Konec {  // "FK"
  bool operator==(const Konec&) const = default;
};
struct ZadostNedokoncenych {  // "F1"
  bool operator==(const ZadostNedokoncenych&) const = default;
};
struct SeznamNedokoncenych {  // "F2"
  std::vector<Nedokonceny> Prenosy;
  bool operator==(const SeznamNedokoncenych&) const = default;
};
struct Rizeni {  // "FY"
  std::uint8_t Kod = RizeniZrusit;
  bool operator==(const Rizeni&) const = default;
};
struct Selhani {  // "FX"
  std::string Text;
  bool operator==(const Selhani&) const = default;
};

// Either direction: every tag names one kind wherever it comes from; each end takes its own.
using ZpravaSouboru =
    std::variant<NeznamaZpravaSouboru, ZadostSchopnosti, OdpovedSchopnosti, VypisZadost, ZadostMista, CelyVypis,
                 CastVypisu, VypisChyba, ZadostVolna, Volno, Smazani, Stazeni, Prejmenovani, VysledekOperace,
                 UlozeniSem, UlozeniDo, Zacatek, Kus, Konec, Manifest, KusV2, Dokonceni, OverPredponu, OdpovedPredpony,
                 ZadostNedokoncenych, SeznamNedokoncenych, Rizeni, Selhani>;

// Views (Kus, KusV2) point into `zprava`.
ZpravaSouboru RozbalSoubory(zaklad::Pohled zprava);

}  // namespace prenos
