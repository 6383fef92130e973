// The technician's settings page as one table: each control is one entry (what it changes, how it
// is drawn, its texts), in the order of its hit ids. The painter draws the rows from it, the hit
// table takes the ids from it, the bridge turns a click into a `ZmenaVNastaveni` by it and the
// controller applies that by the setting, so adding or moving a row is one edit here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace okno {

// What a control of the settings page changes or starts.
enum class Nastaveni {
  SpoustetPoStartu,
  NaPozadi,
  ZvukNaZadost,
  Kvalita,
  Vzhled,
  VychoziSlozka,
  SeznamSkupin,
  ZobrazeniStroju,
  StrojuNaStrance,
  RelaciNaStrance,
  KontrolaVerze,
  OdhlasitKonzoli,
  OtevritPortal,
  PrenosVsude,
  RezimPrenosu,
  NahravaniVsude,
  ZachytitZkratku,  // the window's own: it waits for the keys, the application gets the combination
  VratitZkratku,
  VratitZkratky,
  PtatSePredPrepsanim,
  Odhlasit,
  AutomatickeAktualizace,
};

// How a control is drawn: a switch, one chip per choice, the organisation's switch, a button, a
// shortcut row (one per catalogue slot), or a control drawn outside the page's cards.
enum class DruhNastaveni { Prepinac, Volby, Organizace, Tlacitko, Zkratka, Jinde };

// One control: its setting, how it is drawn, how many ids it holds (a choice row one per choice,
// a shortcut row one per slot), its texts (a button's label; a choice row's choices).
struct RadekNastaveni {
  Nastaveni nastaveni;
  DruhNastaveni druh;
  int idu = 1;
  std::string_view titulek{}, popis{}, tlacitko{};
  std::span<const std::string_view> volby{};
};

// A click of the settings page: the setting and, for a choice or a shortcut slot, which one.
struct ZmenaVNastaveni {
  Nastaveni nastaveni;
  int volba = 0;
  bool operator==(const ZmenaVNastaveni&) const = default;
};

// The first hit id of the settings page; the controls' ids follow in the table's order.
inline constexpr int PrvniIdNastaveni = 2984;
inline constexpr int PocetZkratek = 5;

namespace volby_nastaveni {
inline constexpr std::array<std::string_view, 3> Kvalita{"Auto", "Nízká", "Vysoká"};
inline constexpr std::array<std::string_view, 2> Vzhled{"Podle systému", "Tmavý"};
inline constexpr std::array<std::string_view, 5> Slozka{"Disky", "Domů", "Stažené", "Plocha", "Dokumenty"};
inline constexpr std::array<std::string_view, 2> Zobrazeni{"Seznam", "Dlaždice"};
inline constexpr std::array<std::string_view, 4> Stranky{"10", "20", "50", "100"};
inline constexpr std::array<std::string_view, 3> RezimPrenosu{"Vyvážený", "Nejvyšší rychlost", "Plný obraz"};
}  // namespace volby_nastaveni

inline constexpr std::array<RadekNastaveni, 22> RadkyNastaveni{{
    {Nastaveni::SpoustetPoStartu, DruhNastaveni::Prepinac, 1, "Spouštět při startu systému",
     "Aby stroje byly k zastižení i po restartu"},
    {Nastaveni::NaPozadi, DruhNastaveni::Prepinac, 1, "Zavřením okna běžet dál na pozadí",
     "Ikona zůstane v liště systému"},
    {Nastaveni::ZvukNaZadost, DruhNastaveni::Prepinac, 1, "Zvuk a upozornění na žádost",
     "Aby vám zákazník neutekl, když je okno na pozadí"},
    {Nastaveni::Kvalita,
     DruhNastaveni::Volby,
     3,
     "Výchozí kvalita obrazu",
     "Dá se změnit i během relace",
     {},
     volby_nastaveni::Kvalita},
    {Nastaveni::Vzhled,
     DruhNastaveni::Volby,
     2,
     "Vzhled",
     "Zatím jen tmavý, světlý režim se chystá",
     {},
     volby_nastaveni::Vzhled},
    {Nastaveni::VychoziSlozka,
     DruhNastaveni::Volby,
     5,
     "Výchozí složka v přenosu souborů",
     "Kde oba panely začínají",
     {},
     volby_nastaveni::Slozka},
    {Nastaveni::SeznamSkupin, DruhNastaveni::Prepinac, 1, "Stroje po skupinách", "Vypnuto ukáže rovnou všechny stroje"},
    {Nastaveni::ZobrazeniStroju,
     DruhNastaveni::Volby,
     2,
     "Jak ukazovat stroje",
     "Platí po spuštění i po aktualizaci",
     {},
     volby_nastaveni::Zobrazeni},
    {Nastaveni::StrojuNaStrance,
     DruhNastaveni::Volby,
     4,
     "Strojů na stránku",
     "Zbytek se listuje pod seznamem",
     {},
     volby_nastaveni::Stranky},
    {Nastaveni::RelaciNaStrance,
     DruhNastaveni::Volby,
     4,
     "Relací na stránku",
     "Delší stránka se roluje",
     {},
     volby_nastaveni::Stranky},
    {Nastaveni::KontrolaVerze, DruhNastaveni::Tlacitko, 1, "Aktualizace", "", "Zkontrolovat aktualizace"},
    {Nastaveni::OdhlasitKonzoli, DruhNastaveni::Jinde},  // the console's account box
    {Nastaveni::OtevritPortal, DruhNastaveni::Jinde},    // the page head's "Otevřít portál ↗"
    {Nastaveni::PrenosVsude, DruhNastaveni::Organizace, 1, "Přenos souborů na všech strojích",
     "Platí pro celou organizaci, i pro nové stroje"},
    {Nastaveni::RezimPrenosu, DruhNastaveni::Volby, 3, "Přenos souborů", "", {}, volby_nastaveni::RezimPrenosu},
    {Nastaveni::NahravaniVsude, DruhNastaveni::Organizace, 1, "Nahrávání na všech strojích",
     "Nahrávky jsou na portálu u relace, ve sloupci Video"},
    {Nastaveni::ZachytitZkratku, DruhNastaveni::Zkratka, PocetZkratek},
    {Nastaveni::VratitZkratku, DruhNastaveni::Zkratka, PocetZkratek},
    {Nastaveni::VratitZkratky, DruhNastaveni::Tlacitko, 1, "Vrátit výchozí zkratky",
     "Přenastavené se zahodí, platit budou zase ty z návodu", "Vrátit výchozí"},
    {Nastaveni::PtatSePredPrepsanim, DruhNastaveni::Prepinac, 1, "Ptát se před přepsáním souboru",
     "Přepsaný soubor u zákazníka se nedá vrátit"},
    {Nastaveni::Odhlasit, DruhNastaveni::Tlacitko, 1, "Odhlásit z tohoto počítače",
     "Běžící relace se ukončí a přihlášení se z disku smaže", "Odhlásit"},
    {Nastaveni::AutomatickeAktualizace, DruhNastaveni::Prepinac, 1, "Automatické aktualizace",
     "Nová verze se nainstaluje sama. Vypnuté: při spuštění se zeptá a jde to odložit."},
}};

constexpr const RadekNastaveni& radekNastaveni(Nastaveni n) { return RadkyNastaveni[static_cast<std::size_t>(n)]; }

// The hit id of a control, and of its choice or slot `volba`.
constexpr int idNastaveni(Nastaveni n, int volba = 0) {
  int id = PrvniIdNastaveni;
  for (const RadekNastaveni& r : RadkyNastaveni) {
    if (r.nastaveni == n) break;
    id += r.idu;
  }
  return id + volba;
}
// Every id of the page: from PrvniIdNastaveni up to this one, excluded.
inline constexpr int KonecIdNastaveni = idNastaveni(Nastaveni::AutomatickeAktualizace) + 1;

// The control a hit id belongs to, and its choice; nothing outside the page.
constexpr std::optional<ZmenaVNastaveni> zmenaZId(int id) {
  int od = PrvniIdNastaveni;
  for (const RadekNastaveni& r : RadkyNastaveni) {
    if (id >= od && id < od + r.idu) return ZmenaVNastaveni{r.nastaveni, id - od};
    od += r.idu;
  }
  return std::nullopt;
}

// The table lists every setting once, in the enum's order.
consteval bool tabulkaNastaveniVPoradi() {
  for (std::size_t i = 0; i < RadkyNastaveni.size(); ++i)
    if (RadkyNastaveni[i].nastaveni != static_cast<Nastaveni>(i) || RadkyNastaveni[i].idu < 1) return false;
  return static_cast<int>(Nastaveni::AutomatickeAktualizace) + 1 == static_cast<int>(RadkyNastaveni.size());
}
static_assert(tabulkaNastaveniVPoradi());

}  // namespace okno
