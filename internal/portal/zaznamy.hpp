// The portal's records as the client decodes (and, where they are stored or passed on, writes) them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/json.hpp"

namespace portal {

using Prava = std::map<std::string, bool>;

// A relay server offer.
struct TurnNabidka {
  std::string Url, Uzivatel, Heslo;
  // All three are set; an offer that is not full counts as none.
  bool Plna() const { return !Url.empty() && !Uzivatel.empty() && !Heslo.empty(); }
};

// A published build.
struct Sestaveni {
  std::string Verze, Otisk, Postaveno, Soubor, Soucet, Nejstarsi;
  // Whether this build is later than the running build's time (both must parse as RFC 3339).
  bool Novejsi(std::string_view postavenoBeziciho) const;
  // "1.4.2 · 1a2b3c · 3. 9. 2026 15:04", or "neznámé" without a version.
  std::string Popis() const;
};
// The same for a record that may be absent ("neznámé" / never newer).
bool Novejsi(const std::optional<Sestaveni>& s, std::string_view postavenoBeziciho);
std::string Popis(const std::optional<Sestaveni>& s);

struct VolbaOrganizace {
  bool Hodnota = false;
  std::string Rezim;
  bool SmiMenit = false;
};

struct OrganizaceUctu {
  bool SouboryVsude = false;
  bool NahravaniVsude = false;
  std::map<std::string, VolbaOrganizace> Volby;
};

// The technician's event channel.
struct Kanal {
  std::string Sluzba, Kdo, Token;
  std::uint64_t Poradi = 0;
  std::int64_t Platnost = 0;
  bool Pouzitelny() const { return !Sluzba.empty() && !Kdo.empty() && !Token.empty(); }
};

// The technician's account.
struct Ucet {
  std::string Jmeno, Email;
  bool Admin = false;
  std::optional<portal::Sestaveni> Sestaveni;
  bool AktualizovatSamo = false;
  std::optional<portal::Kanal> Kanal;
  std::optional<OrganizaceUctu> Organizace;
  std::string Firma;
  std::optional<bool> SmiPozvat;  // absent counts as allowed

  // An organisation switch: its own entry, or one built from the flat flags.
  VolbaOrganizace Volba(std::string_view nazev) const;
};

struct RelaceStroje {
  std::string Technik;
  bool Moje = false;
  std::string Od;
  bool SmimUkoncit = false;
};

// A machine of the technician's list.
struct Stroj {
  std::int64_t Id = 0;
  std::string Nazev, Uid, Platforma, System, Pocitac, Zakaznik;
  bool Dostupny = false;
  std::string TypZarizeni, TypNazev;
  zaklad::Cas Naposledy{};
  std::vector<std::string> Technici;
  std::string Verze, VerzeOtisk;
  bool Zastaraly = false;
  std::string StavVerze, Poznamka;
  bool AutomatickyNahravat = false, SmiNahravat = false;
  std::int64_t DiskVolne = 0, DiskCelkem = 0;
  std::string Nabehl;
  std::optional<std::string> Prihlasen;
  bool AktualizujeSe = false;
  std::string AktualizaceDuvod, ProcNe;
  bool Probudim = false, UspavaSe = false, SifrovanyDisk = false;
  std::string Stav;
  std::optional<RelaceStroje> Relace;
  std::vector<RelaceStroje> RelaceDalsi;
  bool PripojitSe = false;
};

struct MinulaRelace {
  std::int64_t Id = 0;
  std::string Nazev, Zakaznik, Stav, Duvod;
  std::int64_t StrojId = 0;
  std::string Kod, Kdy;
  std::int64_t Trvani = 0;  // seconds
  std::string Druh, DuvodKod, Ukoncil, Technik;
  bool Cizi = false;
};

struct StrankaRelaci {
  std::vector<MinulaRelace> Relace;
  std::int64_t Celkem = 0;
  std::vector<std::string> Zakaznici, Technici;
};

struct Prehled {
  std::int64_t RelaciDnes = 0, RelaciVcera = 0, VterinyDnes = 0, Bezicich = 0;
  std::vector<MinulaRelace> Posledni;
  std::vector<std::int64_t> PosledniStroje;
};

struct Pozvanka {
  std::string Kod, Odkaz, Vyprsi, Skupina;
};

// A browser pairing request.
struct Parovani {
  std::string Kod, Tajemstvi, Odkaz, Vyprsi;
  // Time left until "vyprsi": zero when it is empty or does not parse, negative once it passed.
  zaklad::Trvani PlatnostZadosti() const;
  zaklad::Trvani PlatnostZadosti(zaklad::Cas ted) const;
};

// A session the portal grants.
struct Relace {
  std::int64_t Id = 0;
  std::string NazevRelace;  // "relace": the session name on the signalling service
  std::string Sluzba, Klic;
  std::optional<TurnNabidka> Turn;
  std::vector<std::string> Prekazky;
  bool Cekame = false;
  std::string Zadost;
  bool Sledovani = false;
  // The number under which session reports and recordings are filed.
  std::int64_t Zaznam() const { return Id; }
};

// One file transfer of a session's log.
struct PrenosSouboru {
  std::string Smer, Jmeno;
  std::uint64_t Velikost = 0;  // omitted when 0
  std::string Vysledek;
  std::string Hlaska;  // omitted when empty
};

// The portal's answer to the machine's version report.
struct Nabidka {
  std::string Verze, Otisk, Postaveno, Soubor, Soucet;
  bool Vyzadano = false;
  std::optional<bool> Automaticky, Viditelna, Soubory;
  std::optional<TurnNabidka> Turn;

  bool SmiSam() const { return Automaticky.value_or(true); }
  bool SmiSoubory() const { return Soubory.value_or(false); }
  bool Novejsi(std::string_view postavenoBeziciho) const;
  // "žádná" without a version; an unparsable build time is shown as it came.
  std::string Popis() const;
};

struct Pravo {
  std::string Klic, Nazev, Popis;
  bool Zapnuto = false;
  bool Uplatnuje = false;  // "uplatnuje_se": in force on this machine
};

struct Pristup {
  std::vector<Pravo> Prava;
  // Every listed right's state, with `klic` switched on.
  portal::Prava SPravem(std::string_view klic) const;
};

struct PristupTechnik {
  std::string Jmeno, Naposledy;
  std::int64_t Id = 0;
  bool Odebrano = false;
  portal::Prava Prava;
  bool VlastniPrava = false;
};

struct KdoMaPristup {
  std::string Skupina;
  std::vector<PristupTechnik> Technici;
  std::string Firma, Rezim;
};

struct PravaRelace {
  bool Povoleno = false;
  std::string Duvod;
  portal::Prava Prava;
  std::optional<TurnNabidka> Turn;
  std::string Firma;
};

// A customer's choice of rights, or a technician's request for rights.
struct Volba {
  bool Vyplnena = false;
  portal::Prava Prava;
  // The keys the request switches on and this choice does not, in ascending byte order.
  std::vector<std::string> Navic(const Volba& zadost) const;
  // Every key of either side; on only where both switch it on.
  portal::Prava Prunik(const Volba& zadost) const;
};

// Who invites with a code.
struct Pozvani {
  std::string Kdo, Skupina, Firma, PristupPro;
  Volba Zadost;
  std::string Kod;  // the cleaned code (not part of the JSON)
  std::string FirmaProSouhlas() const;
};

// The machine identity ("stroj.json").
struct Totoznost {
  std::string Uid, Nazev, Klic;
  bool Uplna() const { return !Uid.empty() && !Klic.empty(); }
};

// The machine settings derived from the portal's offer ("nastaveni.json" of the machine).
struct NastaveniStroje {
  bool Automaticky = true;
  bool Viditelna = false;
  bool Soubory = false;
  std::string TurnUrl, TurnUzivatel, TurnHeslo;
  bool MaTurn() const { return !TurnUrl.empty() && !TurnUzivatel.empty() && !TurnHeslo.empty(); }
};

// The cached account ("ucet.json").
struct UlozenyUcet {
  std::string Jmeno, Email;
  bool Admin = false;
  std::string Firma;
  std::optional<bool> SmiPozvat;  // null when the portal did not say
};

// The customer's place in the waiting room.
struct MistoVCekarne {
  std::string Sluzba, Kdo, Token;
  bool Pouzitelne() const { return !Sluzba.empty() && !Kdo.empty() && !Token.empty(); }
};

// The answer to the customer's announcement.
struct Ohlaseni {
  std::string Kod, Tajemstvi, Vyprsi;
  std::optional<TurnNabidka> Turn;
  std::optional<MistoVCekarne> Cekarna;
};

// A technician's request as the customer receives it; all empty when none waits.
struct ZadostTechnika {
  std::string Id;  // "zadost_id"
  std::int64_t PlatiVterin = 0;
  std::string Kdo, Firma;
};

// One event of the technician's channel.
struct Udalost {
  std::uint64_t Poradi = 0;
  std::string Druh;
};

// The portal's answer to creating a recording.
struct NovyZaznam {
  std::int64_t Id = 0;
  std::int64_t KusBajtu = 0;
  std::optional<bool> Nahravej;
  std::string Duvod;
  bool NemaNahravat() const { return Nahravej.has_value() && !*Nahravej; }
};

// Decoders (lenient) and writers of the records.
void dekoduj(zaklad::JsonCtenar& r, TurnNabidka& z);
void dekoduj(zaklad::JsonCtenar& r, Sestaveni& z);
void dekoduj(zaklad::JsonCtenar& r, VolbaOrganizace& z);
void dekoduj(zaklad::JsonCtenar& r, OrganizaceUctu& z);
void dekoduj(zaklad::JsonCtenar& r, Kanal& z);
void dekoduj(zaklad::JsonCtenar& r, Ucet& z);
void dekoduj(zaklad::JsonCtenar& r, RelaceStroje& z);
void dekoduj(zaklad::JsonCtenar& r, Stroj& z);
void dekoduj(zaklad::JsonCtenar& r, MinulaRelace& z);
void dekoduj(zaklad::JsonCtenar& r, StrankaRelaci& z);
void dekoduj(zaklad::JsonCtenar& r, Prehled& z);
void dekoduj(zaklad::JsonCtenar& r, Pozvanka& z);
void dekoduj(zaklad::JsonCtenar& r, Parovani& z);
void dekoduj(zaklad::JsonCtenar& r, Relace& z);
void dekoduj(zaklad::JsonCtenar& r, PrenosSouboru& z);
void dekoduj(zaklad::JsonCtenar& r, Nabidka& z);
void dekoduj(zaklad::JsonCtenar& r, Pravo& z);
void dekoduj(zaklad::JsonCtenar& r, Pristup& z);
void dekoduj(zaklad::JsonCtenar& r, PristupTechnik& z);
void dekoduj(zaklad::JsonCtenar& r, KdoMaPristup& z);
void dekoduj(zaklad::JsonCtenar& r, PravaRelace& z);
void dekoduj(zaklad::JsonCtenar& r, Volba& z);
void dekoduj(zaklad::JsonCtenar& r, Pozvani& z);
void dekoduj(zaklad::JsonCtenar& r, Totoznost& z);
void dekoduj(zaklad::JsonCtenar& r, NastaveniStroje& z);
void dekoduj(zaklad::JsonCtenar& r, UlozenyUcet& z);
void dekoduj(zaklad::JsonCtenar& r, MistoVCekarne& z);
void dekoduj(zaklad::JsonCtenar& r, Ohlaseni& z);
void dekoduj(zaklad::JsonCtenar& r, Udalost& z);
void dekoduj(zaklad::JsonCtenar& r, NovyZaznam& z);

void to_json(zaklad::Json& j, const TurnNabidka& z);
void to_json(zaklad::Json& j, const Relace& z);
void to_json(zaklad::Json& j, const PrenosSouboru& z);
void to_json(zaklad::Json& j, const Pravo& z);
void to_json(zaklad::Json& j, const Pristup& z);
void to_json(zaklad::Json& j, const PristupTechnik& z);
void to_json(zaklad::Json& j, const KdoMaPristup& z);
void to_json(zaklad::Json& j, const PravaRelace& z);
void to_json(zaklad::Json& j, const Volba& z);
void to_json(zaklad::Json& j, const Pozvani& z);
void to_json(zaklad::Json& j, const Totoznost& z);
void to_json(zaklad::Json& j, const NastaveniStroje& z);
void to_json(zaklad::Json& j, const UlozenyUcet& z);

}  // namespace portal
