// Binary messages of the session's data channels and the records they carry.
// Packers (Zabal*) build one message; unpackers (Rozbal*) read one and refuse
// anything that is not exactly that message; the control channel's dispatchers read its messages
// through RozbalOvladani (zpravy_ovladani.hpp), which picks the unpacker by the tag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zaklad/bajty.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace prenos {

using zaklad::Bajty;
using zaklad::Pohled;

// Channel labels.
inline constexpr std::string_view KanalObrazu = "obraz";
inline constexpr std::string_view KanalZvuku = "zvuk";
inline constexpr std::string_view KanalOvladani = "ovladani";
inline constexpr std::string_view KanalSouboru = "soubory";
inline constexpr std::string_view KanalPulzu = "puls";

inline constexpr std::uint16_t VerzeOvladani = 3;
inline constexpr std::size_t DelkaHlavicky = 17;
inline constexpr std::size_t DelkaUdalosti = 16;
inline constexpr std::size_t NejdelsiTechnik = 128;
inline constexpr std::size_t NejdelsiHlaska = 400;
inline constexpr std::size_t NejdelsiSchranka = 262'144;
inline constexpr std::size_t NejdelsiJmenoMonitoru = 255;
inline constexpr std::uint8_t VsechnyMonitory = 255;

// Codec bits of "SK".
inline constexpr std::uint8_t KodekH264 = 1;
inline constexpr std::uint8_t KodekHevc = 2;

// Kinds of Udalost.
inline constexpr std::uint8_t UdalostPohyb = 1;
inline constexpr std::uint8_t UdalostTlacitko = 2;
inline constexpr std::uint8_t UdalostKolecko = 3;
inline constexpr std::uint8_t UdalostKlavesa = 4;
inline constexpr std::uint8_t UdalostZnak = 5;

// Modifier bits of a key event.
inline constexpr std::uint32_t ModShift = 1;
inline constexpr std::uint32_t ModCtrl = 2;
inline constexpr std::uint32_t ModAlt = 4;
inline constexpr std::uint32_t ModWin = 8;

// One input event; 16 bytes on the wire.
struct Udalost {
  std::uint8_t Druh = 0;
  std::uint16_t X = 0;  // 0..65535 across the shown picture
  std::uint16_t Y = 0;
  std::uint16_t Kod = 0;  // button number or USB HID usage
  bool Stisk = false;
  std::uint32_t Modifikatory = 0;  // key: modifier bits; character: the code point
  std::int16_t Svisle = 0;
  std::int16_t Vodorovne = 0;

  // Position on a pixel rectangle (left, top, width, height).
  std::pair<int, int> NaBodyVeVyrezu(int vlevo, int nahore, int sirka, int vyska) const;

  bool operator==(const Udalost&) const = default;
};

// A share of the picture (0..1) as a 0..65535 fraction.
std::uint16_t ZPodilu(double podil);

// The code point of a character event, when it is one.
std::optional<char32_t> ZnakZUdalosti(const Udalost& u);

// One monitor of the remote machine.
struct Monitor {
  std::uint8_t Index = 0;  // VsechnyMonitory = all monitors composed
  bool Primarni = false;
  std::uint16_t Sirka = 0;
  std::uint16_t Vyska = 0;
  std::int16_t X = 0;
  std::int16_t Y = 0;
  std::string Jmeno;

  bool operator==(const Monitor&) const = default;
};

// The transmitter's quality state ("SP").
struct StavKvality {
  std::uint8_t Rung = 0;
  std::uint8_t Strop = 0;
  std::uint16_t Sirka = 0;
  std::uint16_t Vyska = 0;
  std::uint16_t Kbitu = 0;
  std::uint8_t Fps = 0;
  std::uint8_t Duvod = 0;

  bool operator==(const StavKvality&) const = default;
};

// The receiver's measurements ("SL"); the round trip travels in whole milliseconds.
struct Telemetrie {
  zaklad::Trvani Odezva{};
  std::uint16_t ZtrataPromile = 0;
  std::uint8_t Snimku = 0;

  bool operator==(const Telemetrie&) const = default;
};

// One relay server.
struct TurnServer {
  std::string Url;
  std::string Uzivatel;
  std::string Heslo;

  bool operator==(const TurnServer&) const = default;
};

// ---- "obraz": video frames ----

struct Hlavicka {
  std::uint32_t Poradi = 0;
  std::uint64_t Odeslano = 0;  // Unix ns
  bool Klicovy = false;
  std::uint32_t Delka = 0;

  // Local time now minus the send time; includes the offset between the two clocks.
  zaklad::Trvani Zpozdeni(std::int64_t tedUnixNs) const;

  bool operator==(const Hlavicka&) const = default;
};

struct Snimek {
  prenos::Hlavicka Hlavicka;
  Pohled Data;  // view into the message
};

Bajty Zabal(std::uint32_t poradi, std::uint64_t odeslanoUnixNs, bool klicovy, Pohled data);
// When only the length field is wrong, the error carries the Hlavicka as its detail
// (zaklad::jako<Hlavicka>).
zaklad::Vysledek<Snimek> Rozbal(Pohled zprava);

// ---- "zvuk": sound batches ----

struct DavkaZvuku {
  bool Cislovana = false;  // false: an older sender's bare samples
  std::uint32_t Poradi = 0;
  Pohled Vzorky;  // view into the message
};

Bajty ZabalDavkuZvuku(std::uint32_t poradi, Pohled vzorky);
// Every message is a batch: a numbered one or, in any other form, bare samples.
DavkaZvuku RozbalDavkuZvuku(Pohled zprava);

// ---- "puls" ----

Bajty ZabalPulz(std::int64_t odeslanoUnixNs);
// The round trip: local time now minus the carried time.
std::optional<zaklad::Trvani> RozbalPulz(Pohled zprava, std::int64_t tedUnixNs);

// ---- "ovladani": technician to machine ----

Bajty ZabalOhlaseni();
std::optional<std::uint16_t> RozbalOhlaseni(Pohled zprava);

// No message for an empty name; a long one is cut at a character boundary.
std::optional<Bajty> ZabalTechnika(std::string_view jmeno);
std::optional<std::string> RozbalTechnika(Pohled zprava);

Bajty ZabalUmimKodeky(std::uint8_t kodeky);
std::optional<std::uint8_t> RozbalUmimKodeky(Pohled zprava);

Bajty ZabalKvalitu(std::uint8_t volba);
std::optional<std::uint8_t> RozbalKvalitu(Pohled zprava);

Bajty ZabalPraniZvuku(std::uint8_t prani);
std::optional<std::uint8_t> RozbalPraniZvuku(Pohled zprava);

Bajty ZabalVyberMonitoru(std::uint8_t index);
std::optional<std::uint8_t> RozbalVyberMonitoru(Pohled zprava);

Bajty ZabalTelemetrii(const Telemetrie& t);
std::optional<Telemetrie> RozbalTelemetrii(Pohled zprava);

Bajty ZabalZadostOKlicovy(std::uint32_t prvniChybejici);
std::optional<std::uint32_t> RozbalZadostOKlicovy(Pohled zprava);

Bajty ZabalKonecRelace();
bool RozbalKonecRelace(Pohled zprava);

Bajty ZabalNahravani(bool zacit);
std::optional<bool> RozbalNahravani(Pohled zprava);

// Both directions. No message for an empty text or one over NejdelsiSchranka.
std::optional<Bajty> ZabalSchranku(std::string_view text);
std::optional<std::string> RozbalSchranku(Pohled zprava);

// The file layer's transfer wish "SO": mode (0 balanced, 1 highest speed, 2 full picture) and
// whether the technician sees the picture.
inline constexpr std::uint8_t RezimVyvazeny = 0;
inline constexpr std::uint8_t RezimRychlost = 1;
inline constexpr std::uint8_t RezimPlnyObraz = 2;
// "vyvážený", "nejvyšší rychlost", "plný obraz"; a mode above 2 counts as 0.
std::string_view JmenoRezimuPrenosu(std::uint8_t rezim);
struct PraniPrenosu {
  std::uint8_t Rezim = 0;
  bool Obraz = true;

  bool operator==(const PraniPrenosu&) const = default;
};
Bajty ZabalPraniPrenosu(std::uint8_t rezim, bool obraz);
// A mode of 3 or more reads as 0.
std::optional<PraniPrenosu> RozbalPraniPrenosu(Pohled zprava);

Bajty ZabalUdalost(const Udalost& u);
zaklad::Vysledek<Udalost> RozbalUdalost(Pohled zprava);

// ---- "ovladani": machine to technician ----

// Counts outside 0..255 are clamped.
Bajty ZabalKolegy(std::int64_t pocet);
std::optional<std::uint8_t> RozbalKolegy(Pohled zprava);

// true: the end of support was accepted; false: refused.
Bajty ZabalKonecOdpoved(bool prijato);
std::optional<bool> RozbalKonecOdpoved(Pohled zprava);

// Answers to a recording request, 0..6.
inline constexpr std::uint8_t NahravaniOdmitnuto = 0;
inline constexpr std::uint8_t NahravaniPredemPovoleno = 1;
inline constexpr std::uint8_t NahravaniOdsouhlaseno = 2;
inline constexpr std::uint8_t NahravaniSePta = 3;
inline constexpr std::uint8_t NahravaniNelzeUkazat = 4;
inline constexpr std::uint8_t NahravaniBezOdpovedi = 5;
inline constexpr std::uint8_t NahravaniNikdoPrihlasen = 6;
Bajty ZabalOdpovedNahravani(std::uint8_t kod);
std::optional<std::uint8_t> RozbalOdpovedNahravani(Pohled zprava);

Bajty ZabalHlasku(std::string_view text);
// The text comes back without leading and trailing white space.
std::optional<std::string> RozbalHlasku(Pohled zprava);

Bajty ZabalSeznamMonitoru(std::span<const Monitor> monitory);
std::optional<std::vector<Monitor>> RozbalSeznamMonitoru(Pohled zprava);

Bajty ZabalStavKvality(const StavKvality& s);
std::optional<StavKvality> RozbalStavKvality(Pohled zprava);

// "H.264 i HEVC", "jen HEVC", "jen H.264" or "nic".
std::string_view PopisKodeku(std::uint8_t kodeky);

}  // namespace prenos
