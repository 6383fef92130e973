// The window state: everything the screens are painted from, in one record, `StavKresleni`.
// Written and read only on the window thread; logic threads post their changes (zmeny.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "okno/stav/radky.hpp"
#include "okno/stav/soubory.hpp"
#include "okno/stav/text.hpp"
#include "okno/stav/vstupy.hpp"
#include "zaklad/cas.hpp"

namespace okno {

// Screen numbers; 4 is the technician console, every other a customer screen.
namespace obrazovka {
inline constexpr int Domov = 0, Zadost = 1, PrihlaseniProhlizecem = 2, PrihlaseniEmailem = 3, Technik = 4,
                     Instalace = 5, OtazkaPozvani = 6, KodPozvanky = 7, Pristup = 8, NastaveniZakaznika = 9,
                     ZadostNavic = 10, Nacitani = 11, KdoMaPristup = 12, DotazNahravani = 13;
}

inline constexpr int MaxPosledni = 12;
inline constexpr int MaxPrav = 4;
inline constexpr int MaxPravNavic = 8;
inline constexpr int MaxBoduSouhlasu = 6;
inline constexpr int MaxKrokuInstalace = 8;
inline constexpr int MaxKdoMaPristup = 12;
inline constexpr int MaxMonitoru = 8;
inline constexpr int MaxRadkuNabidky = 50;
inline constexpr int VyskaHlavicky = 85;
inline constexpr zaklad::Trvani DelkaToastu = std::chrono::milliseconds(3000);

// A keyboard shortcut; key is a Windows virtual-key code, as the settings keep it.
struct ZkratkaSlot {
  std::int32_t ctrl = 0, shift = 0, alt = 0, klavesa = 0;
  std::int32_t druh = 0;  // 0 one key, 1 the digits 1 to 9, 2 the left and right arrows
  std::int32_t zmenena = 0;
};

struct RadekPrava {
  Text<32> klic;
  Text<96> nazev;
  Text<192> popis;
  bool zapnuto = false, platne = false;
};

struct RadekPravaNavic {
  Text<96> nazev;
  Text<192> popis;
  bool platne = false;
};

struct KdoMaPristup {
  Text<128> jmeno;
  Text<64> naposledy;
  bool odebran = false;
  std::int32_t maska = 0;
};

// An organisation-wide option of the settings page.
struct VolbaOrganizace {
  bool zapnuto = false, odSpravce = false;
  Text<128> rozsah;
};

// A row of the open popup menu, rebuilt on every paint by the painter of the menu's anchor.
struct PolozkaNabidky {
  Text<96> text;        // may begin with a status glyph and a space
  Text<12> napoveda;    // right-hand hint, may be empty
  std::int32_t id = 0;  // what a click on the row performs
  bool zaskrtnuto = false, zakazano = false;
  Text<128> duvod;  // why it is disabled: the row's tooltip
};

// Duration of a running session ("1h 2min 5s"), empty for s <= 0; at most `jednotek` units.
std::string kresleniTrvani(std::int64_t s, std::size_t jednotek = 79);

// One page of a list, for the pager and the painter alike, so they never disagree.
struct Stranka {
  int naStranku = 10;  // items on a page: the page size, at most what one paint draws
  int stran = 1;       // at least 1
  int strana = 0;      // clamped to 0..stran − 1
  int od = 0;          // first item of the page
  int pocet = 0;       // items on this page
};
// polozek items; naStranku the chosen size (10, 20, 50 or 100, anything else 10); nejvic the most
// one paint draws (tiles 15, list 100): a page never holds more than is drawn, so no item is left
// off every page.
Stranka strankuj(int polozek, int naStranku, int strana, int nejvic);
inline constexpr int DlazdicNaStranku = 15;
inline constexpr int RadkuSeznamuNaStranku = 100;

class StavKresleni {
 public:
  explicit StavKresleni(zaklad::Hodiny& hodiny) : hodiny_(&hodiny) {}
  StavKresleni(const StavKresleni&) = delete;
  StavKresleni& operator=(const StavKresleni&) = delete;

  // ---- window and screen
  // Resets the record to its defaults and keeps the window. The renderer is the shell's.
  bool kresleniPripojOkno(std::uintptr_t okno);
  void kresleniNastavObrazovku(int n) { obrazovka = n; }
  int kresleniObrazovka() const { return obrazovka; }
  void kresleniSekce(int n);
  int kresleniSekceCislo() const { return sekce; }
  bool kresleniJeTechnik() const { return obrazovka == obrazovka::Technik; }

  // ---- customer screens
  void kresleniKod(MoznyText t) { kod.nastavNeboNech(t); }
  // The digits of the support number in pairs ("12 34 56") into cil, terminated; the digit count.
  int kresleniKodProSchranku(std::span<char> cil) const;
  void kresleniKodParovani(MoznyText t) { kodParovani.nastavNeboNech(t); }
  // The status line; `varovani` draws it in the warning colour.
  void kresleniStav(MoznyText t, bool varovani = false);
  // A notice kept on the console until closed: each text once, on a line of its own.
  void kresleniPridejUpozorneni(std::string_view t);
  void kresleniZavriUpozorneni() { upozorneni.vyprazdni(); }
  void kresleniStavPrihlaseni(MoznyText t) { stavPrihlaseni.nastavNeboNech(t); }
  void kresleniPlatnostKodu(MoznyText t) { platnostKodu.nastavNeboNech(t); }
  void kresleniOdkazParovani(MoznyText t) { odkazParovani.nastavNeboNech(t); }
  void kresleniTextVerze(MoznyText t) { textVerze.nastavNeboNech(t); }
  void kresleniStavPozvanky(MoznyText t) { stavPozvanky.nastavNeboNech(t); }
  void kresleniHlaskaRelace(MoznyText t) { hlaskaRelace.nastav(t.value_or("")); }
  void kresleniMetrikyRelace(MoznyText t) { metrikyRelace.nastavNeboNech(t); }
  void kresleniSouhrn(MoznyText titulek, MoznyText veta);
  void kresleniZadost(MoznyText t);
  void kresleniNavratPoVypadku(bool b) { navratPoVypadku = b; }
  bool kresleniJeNavratPoVypadku() const { return navratPoVypadku; }
  void kresleniPodrobnostiZadosti(MoznyText technik, MoznyText puvod);
  void kresleniOtazkaPozvani(MoznyText a, MoznyText b, MoznyText c);
  void kresleniPristupZacni();
  void kresleniPristupPravo(MoznyText klic, MoznyText nazev, MoznyText popis, bool zapnuto, bool platne);
  void kresleniPristupHlaska(MoznyText t, bool zaneprazdneno);
  bool kresleniPrepniPravo(int i);
  bool kresleniJePravo(int i) const;
  bool kresleniPristupKlic() const { return pristupProZapnuti; }
  void kresleniPristupProZapnuti(bool b) { pristupProZapnuti = b; }
  void kresleniNastaveniZakaznika(bool spustitPoPrihlaseni, bool nainstalovano, MoznyText souhrn);
  void kresleniNavicZacni(MoznyText titulek);
  void kresleniNavicRadek(MoznyText nazev, MoznyText popis, bool platne);
  void kresleniZneniSouhlasu(MoznyText titulek, MoznyText text, MoznyText ano, MoznyText ne);
  void kresleniBodSouhlasu(MoznyText t);
  void kresleniKdoMaPristupZacni(MoznyText titulek, MoznyText text);
  void kresleniKdoMaPristupRadek(MoznyText jmeno, MoznyText naposledy, bool odebran, std::int32_t maska);
  void kresleniPrehled(int dnes, int vcera, MoznyText cas, int dostupnych, int celkem);
  void kresleniPozvanka(MoznyText t) { pozvanka.nastav(t.value_or("")); }
  void kresleniKodPozvankyPozdeji(bool b) { kodPozvankyPozdeji = b; }
  void kresleniNabidniInstalaci(bool b) { nabidnoutInstalaci = b; }
  void kresleniFazeInstalace(int faze);
  int kresleniJeFazeInstalace() const { return fazeInstalace; }
  void kresleniKrokInstalace(MoznyText t);
  void kresleniInstalaceStroj(MoznyText t) { instalaceStroj.nastav(t.value_or("")); }
  void kresleniInstalaceProTrvaly(bool b) { instalaceProTrvaly = b; }
  void kresleniNezdarInstalace(MoznyText titulek, MoznyText text, MoznyText rada, MoznyText detail, bool prvni,
                               bool druhy);
  void kresleniVolbaInstalace(int id, bool hodnota);
  bool kresleniJeVolbaInstalace(int id) const;
  void kresleniToast(MoznyText t);
  void kresleniSkryjToast();
  // Whether the toast is set and its time has not run out.
  bool kresleniToastPlati() const;

  // ---- console and window flags
  void kresleniRezimTechnika(bool b) { rezimTechnika = b; }
  void kresleniTrvaly(bool b) { trvaly = b; }
  void kresleniTrvalyCeka(bool b) { trvalyCeka = b; }
  void kresleniStavVerze(int n) { stavVerze = n; }
  void kresleniSpravce(bool b) { spravce = b; }
  void kresleniSmiPozvat(bool b) { smiPozvat = b; }
  void kresleniMaximalizovano(bool b) { maximalizovano = b; }
  void kresleniVytrzeneMaximalizovano(bool b) { vytrzeneMaximalizovano = b; }
  void kresleniZustatPrihlasen(bool b) { zustatPrihlasen = b; }
  bool kresleniJeZustatPrihlasen() const { return zustatPrihlasen; }
  void kresleniUcet(MoznyText uzivatel, MoznyText organizace);
  // In order: start after sign-in, run in background, sound on request, quality, appearance,
  // default folder, grouped list, tiles, machines per page, sessions per page, transfer mode,
  // ask before overwrite.
  void kresleniNastavPredvolby(bool spustit, bool naPozadi, bool zvukNaZadost, int kvalita, bool vzhled, int slozka,
                               bool skupiny, bool dlazdice, int strojuNaStranku, int relaciNaStranku, int rezimPrenosu,
                               bool ptatSe);
  void kresleniAutoAktualizace(bool znama, bool zapnuta);
  void kresleniSouboryVsude(bool zapnuto, bool odSpravce, std::string_view rozsah);
  void kresleniNahravaniVsude(bool zapnuto, bool odSpravce, std::string_view rozsah);
  void kresleniPodsekceNastaveni(int n);
  void kresleniPortalDostupny(bool b) { portalDostupny = b; }
  int kresleniStavPortalu(int n);
  void kresleniBezSite(MoznyText titulek, MoznyText vysvetleni, MoznyText rada, MoznyText dopad, MoznyText stari);
  void kresleniSkryjBezSite() { bezSite = false; }
  // Whether the outage notice covers the window: not over the request, the e-mail sign-in, the
  // installation and the recording question, nor over a session tab.
  bool kresleniUkazVypadek() const;
  void kresleniPosledniStroje(const std::int32_t* idy, int n);
  void kresleniMonitory(int pocet, int aktualni);
  int kresleniPocetMonitoru() const { return pocetMonitoru; }
  void kresleniCekaniRelace(MoznyText t, int hodnota);
  void kresleniNahravani(int stav, MoznyText t);
  void kresleniDotazNahravani(MoznyText jmeno, bool vzdyNabizet);
  void kresleniNacitani(MoznyText titulek, MoznyText text);
  void kresleniNacitaniKrok(int n) { nacitaniKrok = n; }
  void kresleniKlavesniceRelace(bool b) { klavesniceRelace = b; }
  void kresleniKvalitaRelace(int n) { kvalitaRelace = n; }
  void kresleniZvukRelace(int n) { zvukRelace = n; }
  int kresleniJeZvukRelace() const { return zvukRelace; }
  // Wall-clock time in Unix seconds (the running session's duration).
  std::int64_t kresleniTedUnix() const { return hodiny_->unixNs() / 1'000'000'000; }
  void kresleniCelaObrazovka(bool b) { celaObrazovka = b; }
  bool kresleniJeCelaObrazovka() const { return celaObrazovka; }
  void kresleniVytrzeno(bool b) { vytrzeno = b; }
  bool kresleniJeVytrzeno() const { return vytrzeno; }
  void kresleniRoztazeno(bool b) { roztazeno = b; }
  void kresleniVytrzenaRelace(MoznyText titulek, bool sledovani, bool muzeUkoncit, bool muzeOdejit, std::int64_t odKdy);
  bool kresleniJeZalozkaSouboru() const;
  bool kresleniMuzeVlozitKod() const;
  // The console shows the quick search's field: its home with no tab in front (every section has it).
  bool kresleniUkazujeHledani() const;
  float kresleniMeritko() const { return meritko > 0 ? meritko : 1.0f; }

  // ---- rows, filters and paging (radky.cpp)
  void kresleniNastavStrojeZ(std::span<const StrojProOkno> zaznamy);
  void kresleniNastavRelaceZ(std::span<const RelaceProOkno> zaznamy);
  void kresleniZalozky(std::span<const ZalozkaProOkno> zaznamy, int aktivni);
  void kresleniZalozkyVytrzene(std::span<const ZalozkaProOkno> zaznamy, int aktivni);
  void kresleniVyberZalozkuHlavni(int i) { aktivniZalozka = i; }
  void kresleniVyberZalozkuVytrzene(int i) { aktivniVytrzena = i; }
  int kresleniAktivniZalozka() const { return aktivniZalozka; }
  int kresleniPocetZalozek() const { return pocetZalozek; }
  bool kresleniJeZalozkaSouboruI(int i) const;
  bool kresleniJeVytrzenaSoubory() const;

  void kresleniVyberStav(int n) { filtrStavu = std::max(0, n); }
  void kresleniNabidkaStavu(MoznyText text);
  void kresleniVyberSkupinu(int n);
  void kresleniVyberTechnikaStroju(int n) { filtrTechnika = std::max(0, n); }
  // The machine list's technician choices, rebuilt by its painter on every paint: empties them.
  void kresleniVolbyTechnikuZacni() { pocetVolebTechniku = 0; }
  // Appends a name while fewer than 24 are listed; false when it did not fit.
  bool kresleniVolbaTechniku(std::string_view jmeno);
  // The name of technician choice t (1-based); empty for 0 (all) and outside the list.
  std::string_view kresleniTechnikVolby(int t) const;
  void kresleniZrusFiltryStroju();
  void kresleniSkupinaStroju(int n);
  void kresleniZobrazeniStroju(bool skupiny, bool dlazd);
  bool kresleniJeSeznamSkupin() const { return seznamSkupin; }
  bool kresleniJeDlazdice() const { return dlazdice; }
  void kresleniStrojeNaStrance(int n);
  void kresleniStrankaStroju(int n);
  int kresleniKteraStrankaStroju() const { return strankaStroju; }
  void kresleniStrankaStrojuOd(int k) { kresleniStrankaStroju(zacatekStranekStroju + k); }
  void kresleniOtevriStroj(int n);
  bool kresleniJeVybranStroj() const { return vybranyStroj > 0; }
  std::int32_t kresleniVybranyStrojId() const;
  int kresleniPrepniAutomatickeNahravani();
  std::int32_t kresleniIdStroje(int i) const { return i >= 0 && i < pocetStroju ? stroje[i].id : 0; }
  std::int32_t kresleniStrojRelace(int i) const { return i >= 0 && i < pocetRelaci ? relace[i].strojId : 0; }
  int kresleniVysledekHledani(int i) const { return i >= 0 && i < pocetVysledku ? vysledkyHledani[i] : -1; }
  void kresleniZavriHledani();
  bool kresleniOtevriPrvniVysledek();

  void kresleniFiltrKdyNastav(int n);
  void kresleniNastavFiltrKonce(int n) { filtrKonce = n, stranaRelaci = 0, posunRelaci = 0; }
  void kresleniVyberZakaznikaRelaci(int n);
  void kresleniVyberTechnikaRelaci(int n);
  std::string_view kresleniFiltrZakaznikaRelace() const { return filtrZakaznika.pohled(); }
  std::string_view kresleniFiltrTechnikaRelace() const { return filtrTechnikaRelaci.pohled(); }
  void kresleniZrusFiltryRelaci();
  int kresleniPrepniVseRelaci();
  void kresleniRelaceNaStrance(int n);
  static int kresleniRelaceNaStranceVolba(int k);
  void kresleniStranaRelaci(int n);
  int kresleniKteraRelaceStrana() const { return stranaRelaci; }
  void kresleniStranaRelaciOd(int k) { kresleniStranaRelaci(prvniStranaRelaci + k); }
  void kresleniVolbyRelaciZacni();
  void kresleniVolbaZakaznikaRelaci(MoznyText t);
  void kresleniVolbaTechnikaRelaci(MoznyText t);
  void kresleniRelaceStranka(int celkem, bool nejake);
  // The portal sent the rows as one page with a total count: they are already filtered.
  bool strankaZeServeru() const { return relaciCelkem > 0; }
  void kresleniSestavVolbyFiltru();

  // Rows of machine row i's tile into `cil` (at least 7); their number.
  int kresleniRadkyKartyStroje(int i, bool jednaSkupina, bool siroke, bool technici, bool verze,
                               std::span<RadekKarty> cil) const;
  // Rows of machine row i's detail into `cil` (at least 7); the technicians text goes into `buf`.
  int kresleniRadkyDetailuStroje(int i, std::span<RadekDetailu> cil, Text<256>& buf) const;

  // ---- machine groups and filters (radky.cpp)
  // The distinct non-empty groups of the rows in row order, at most 24, then sorted by Czech
  // collation ignoring case; groups differing only in case stay apart, in their first order.
  SeznamSkupin seberSkupiny() const;
  // Whether machine row i passes the state, search, group and technician filters and, when
  // `otevrena` is not empty, belongs to that group.
  bool strojVyhovuje(int i, std::string_view otevrena, const SeznamSkupin& skupiny) const;
  // The group's machines that pass the filters (no group opened), summed up.
  SouhrnSkupiny shrnSkupinu(std::string_view skupina, const SeznamSkupin& skupiny) const;
  // Whether the search text is in `text`, case folded (an empty search is in everything, nothing
  // is in a missing text).
  bool obsahujeHledani(MoznyText text) const;
  // Rebuilds the machine list's technician choices from the rows' `technici` lines: every
  // non-empty line (cut to 95 units) not yet listed, in row order, at most 24.
  void seberTechniky();
  // Whether a line of row i's `technici` is the technician choice t (1-based), compared as the
  // choices keep names (cut to 95 units); false outside the choices.
  bool maTechnika(int i, int t) const;
  // The 1-based state choice machine row i counts for: the first whose key is its `skupina`; 0 none.
  int volbaStavuStroje(int i) const;

  // ---- input helpers (vstupy.cpp)
  // Scrolls the list under the mouse by wheel notches (positive: away from the user); changed.
  bool kresleniKolecko(int zarazek);
  // Moves the list the screen scrolls (not the files panes) by `o` design units, down for o > 0,
  // within its limits; false when nothing moved.
  bool kresleniPosunSeznamu(float o);

  void kresleniCisloKurzor(int pozice);
  void kresleniCisloFokus(bool b) { cislo.fokus = b; }
  void kresleniCisloZnak(char32_t znak);
  void kresleniCisloZpet();
  void kresleniCisloSmaz() { kresleniCisloZpet(); }
  void kresleniCisloVlevo();
  void kresleniCisloVpravo();
  void kresleniCisloVloz(std::string_view schranka);
  bool kresleniCisloUplne() const;
  std::string kresleniCisloText() const;  // ten characters, an empty box a space
  int kresleniCisloPodBodem(float x, float y) const;
  void kresleniCisloNastavStav(MoznyText t, bool selhani = false) {
    cislo.stav.nastav(t.value_or(""));
    cislo.stavSelhani = selhani;
  }

  void kresleniPozvankaVymaz();
  void kresleniPozvankaKurzor(int pozice) { pozvankaPole.kurzor = std::clamp(pozice, 0, 7); }
  void kresleniPozvankaFokus(bool b) { pozvankaPole.fokus = b; }
  void kresleniPozvankaZnak(char32_t znak);
  void kresleniPozvankaZpet();
  void kresleniPozvankaSmaz();
  void kresleniPozvankaVlevo();
  void kresleniPozvankaVpravo();
  void kresleniPozvankaVloz(std::string_view text);
  bool kresleniPozvankaUplna() const;
  std::string kresleniPozvankaText() const;  // eight characters, an empty box a space
  int kresleniPozvankaPodBodem(float x, float y) const;
  char kresleniPozvankaZnakNa(int i) const;

  void kresleniHledaniAktivni(bool b) { hledaniAktivni = b; }
  bool kresleniJeHledaniAktivni() const { return hledaniAktivni; }
  bool kresleniJeHledani() const { return !hledani.prazdny(); }
  void kresleniHledaniZnak(char32_t znak);
  void kresleniHledaniZpet();
  void naPrvniStranky();
  void kresleniHledaniVymaz() { hledani.vyprazdni(), naPrvniStranky(); }
  std::string_view kresleniHledaniText() const { return hledani.pohled(); }

  void kresleniUpravaPoznamky(bool b) { upravaPoznamky = b; }
  bool kresleniJeUpravaPoznamky() const { return upravaPoznamky; }
  void kresleniPoznamkaZnak(char32_t znak);
  void kresleniPoznamkaZpet() { poznamkaKarty.odeberPosledni(); }
  std::string_view kresleniPoznamkaText() const { return poznamkaKarty.pohled(); }
  std::string_view kresleniPoznamkaPuvodni() const;

  void kresleniNastavZkratku(int slot, bool ctrl, bool shift, bool alt, std::int32_t klavesa, int druh, bool zmenena);
  bool kresleniJeZkratka(int slot, std::int32_t klavesa, bool ctrl, bool shift, bool alt) const;
  void kresleniZachytavejZkratku(int slot) { zachytavanaZkratka = slot >= 0 && slot <= 4 ? slot : -1; }
  int kresleniZachytavanaZkratka() const { return zachytavanaZkratka; }
  std::string kresleniPopisZkratky(int slot) const;

  // Press on a tab: `idPodBodem` is the hit id under the point in that window (the hit table's).
  bool kresleniZacniTahZalozky(float x, float y, bool vytrzene, float meritkoVytrzeneho, int idPodBodem);
  bool kresleniTahZalozky(float x, bool vytrzene, float meritkoVytrzeneho);
  // Release: true when a moving drag ended; from and to as the tab table was reordered.
  bool kresleniPustZalozku(int& od, int& kam);
  // Another question before the user: the version grows, and a drag under way (a tab, a pane's
  // scroll bar, files) ends where it began: nothing moves under the new question, and the release
  // finds no drag to finish in place of the next click.
  void kresleniNovaVerzeObrazovky();

  // ---- file panels (soubory.cpp); panes are 0 (this computer) and 1 (the machine)
  void kresleniSouboryOtevri(MoznyText relace);
  // Replaces a pane's listing; the old one is freed here, between two paints.
  void kresleniSouboryPanel(int panel, MoznyText cesta, VypisPanelu vypis, MoznyText hlaska);
  void kresleniSouboryVolno(int panel, MoznyText t);
  void kresleniSouboryRychlost(MoznyText t) { soubory.rychlost.nastav(t.value_or("")); }
  void kresleniSouboryMisto(int panel, int misto);
  void kresleniPrenos(MoznyText soubor, MoznyText detail, int promile);
  void kresleniStavPrenosu(int stav, bool navazatelny);
  void kresleniSouboryOtevriOtazku(MoznyText titulek, MoznyText text, MoznyText a, MoznyText b, MoznyText c,
                                   bool nabidnoutNeptat);
  bool kresleniSouboryJeOtazka() const { return soubory.otazka.otevrena && soubory.otazka.odAplikace; }
  void kresleniSouboryMazatBezPtani(bool b) { soubory.mazatBezPtani = b; }

  int kresleniSouboryRadek(int panel, int posun) const;
  // The row's name and whether it is a folder; false outside the rows.
  // The row's name as on disk (what stepping into the folder sends) and whether it is a folder.
  bool kresleniSouboryPolozka(int panel, int radek, std::string_view& jmeno, bool& slozka) const;
  void kresleniSouboryKlik(int panel, int radek, bool ctrl);
  void kresleniSouboryZrusVyber(int panel);
  void kresleniSouboryAktivni(int panel) { soubory.aktivni = panel != 0 ? 1 : 0; }
  void kresleniSouboryRazeni(int panel, bool podleData);
  // The path up to and including breadcrumb segment n (its end in bytes, as the painter wrote it).
  std::optional<std::string_view> kresleniSouboryCestaDo(int panel, int segment) const;
  void kresleniSouborySkryte(bool b) { soubory.skryte = b; }
  bool kresleniJeSkryte() const { return soubory.skryte; }
  // Selected files of the active pane, in order.
  // The selected files of the active pane: their names as shown, or as on disk for an action.
  std::vector<std::string_view> kresleniSouboryVybrane(bool naDisku = false) const;
  void kresleniSouboryOtazkaMazani();
  bool kresleniSouboryOtazkaOtevrena() const { return soubory.otazka.otevrena; }
  void kresleniSouboryZavriOtazku() { soubory.otazka.otevrena = false; }
  bool kresleniSouboryPrepniNeptat() { return soubory.otazka.neptat = !soubory.otazka.neptat; }
  bool kresleniSouboryNeptat() const { return soubory.otazka.neptat; }
  bool kresleniSouboryJeMazatBezPtani() const { return soubory.mazatBezPtani; }
  // Right-button release at (x, y) pixels over hit id `id`.
  bool kresleniSouboryNabidka(float x, float y, int id);
  void kresleniSouboryZavriNabidku() { soubory.nabidka = false; }
  bool kresleniSouboryJeNabidka() const { return soubory.nabidka; }
  std::optional<std::string_view> kresleniSouboryZacniPrejmenovani();
  int kresleniSouboryPrejmenovaniPanel() const { return soubory.prejmenovaniPanel; }
  std::string_view kresleniSouboryPuvodniJmeno() const { return soubory.puvodniJmeno.pohled(); }
  std::string_view kresleniSouboryPuvodniNaDisku() const { return soubory.puvodniNaDisku; }
  void kresleniSouboryKonecPrejmenovani() { soubory.prejmenovaniPanel = -1; }
  // Height of pane `panel`'s scroll thumb from the track, visible height and rows the painter wrote.
  float kresleniPalecPosuvniku(int panel) const;
  bool kresleniSouboryZacniPosuvnik(float x, float y, int id);
  bool kresleniSouboryPosuvnik(float x, float y);
  bool kresleniSouboryPustPosuvnik();
  bool kresleniSouboryZacniTah(float x, float y, int id);
  bool kresleniSouboryTah(float x, float y);
  bool kresleniSouboryJeTah() const { return soubory.tahCeka && soubory.tahPohyb; }
  // The folder row under the dragged point in the other pane (id: the hit id under the point), its
  // name as shown or as on disk; empty for the pane's own folder.
  std::optional<std::string_view> kresleniSouboryCilTahu(int id, bool naDisku = false) const;
  // Drop: the number of dragged files (0 without a target), from-remote and the target folder's
  // name on disk.
  int kresleniSouboryPust(float x, float y, int id, bool& zeStroje, std::string_view& cilovaSlozka);
  // Dragged file n, its name as shown or as on disk.
  std::optional<std::string_view> kresleniSouboryTazena(int n, bool naDisku = false) const;
  void kresleniSouboryKonecTahu() { soubory.tahCeka = soubory.tahPohyb = false; }

  // ---- popup menu anchor (its rows are the painter's)
  void kresleniOtevriNabidku(int id);
  void kresleniZavriNabidku();
  // Moves the band of a menu taller than the window by `radku` rows (the wheel); false when it
  // stayed.
  bool kresleniPosunNabidky(int radku);
  // Moves the band so that the row of id `id` is shown (the keyboard's focus); false when it was.
  bool kresleniOdhalPolozkuNabidky(int id);
  // Appends a row while fewer than 50 are listed; false when it did not fit.
  bool kresleniPridejPolozkuNabidky(std::string_view text, std::string_view napoveda, std::int32_t id, bool zaskrtnuto,
                                    bool zakazano, std::string_view duvod);

  // ================= the record =================
  std::uintptr_t okno = 0;
  std::uint32_t dpi = 96;

  // screen
  int obrazovka = 0;
  // Grows whenever a post puts another question before the user (another screen, another
  // request): a press made on the one before is not an answer to this one.
  std::uint32_t verzeObrazovky = 0;
  int sekce = 0;  // 0 home, 1 machines, 2 sessions, 3 settings

  // machine and session rows (rows.cpp)
  std::array<RadekStroje, MaxStroju> stroje{};
  int pocetStroju = 0;
  std::array<RadekRelace, MaxRelaci> relace{};
  int pocetRelaci = 0;

  // recent machines
  std::array<std::int32_t, MaxPosledni> posledniStroje{};
  int pocetPoslednich = 0;
  bool rezimTechnika = false;

  // pointer (design units)
  float mysX = 0, mysY = 0;

  // input
  PoleCisla cislo;
  PolePozvanky pozvankaPole;
  TahZalozky tahZalozky;
  std::array<PasZalozek, 2> pasyZalozek{};  // main, detached

  // machine-list view
  int filtrStavu = 0;
  struct PolozkaStavu {
    Text<32> klic;
    Text<64> popisek;
  };
  std::array<PolozkaStavu, MaxPolozekStavu> polozkyStavu{};
  int pocetPolozekStavu = 0;
  int filtrKonce = 0;  // 0 all, 1 finished, 2 failed, 3 no response, 4 running
  int filtrSkupiny = 0, filtrTechnika = 0;
  int filtrKdy = 0;  // 0 seven days, 1 today, 2 thirty days, 3 all
  int relaciCelkem = 0;
  int relaciVeFiltru = 0;  // rows passing the filters (the portal's total under its paging), by the painter
  bool volbyDany = false, nejakeRelace = false;
  int relaciNaStranku = 10, stranaRelaci = 0;
  float posunRelaci = 0, mezPosunuRelaci = 0;
  int strojuNaStranku = 10, strankaStroju = 0;
  float posunStroju = 0, maxPosunStroju = 0;
  int zacatekStranekStroju = 0, prvniStranaRelaci = 0;  // written by the pagers
  Text<128> filtrZakaznika;
  Text<64> filtrTechnikaRelaci;
  std::array<Text<128>, MaxVolebRelaci> volbyZakaznikuRelaci{};
  int pocetVolebZakaznikuRelaci = 0;
  std::array<Text<64>, MaxVolebRelaci> volbyTechnikuRelaci{};
  int pocetVolebTechnikuRelaci = 0;
  std::array<Text<96>, MaxVolebTechniku> volbyTechniku{};  // the machine list's technician filter
  int pocetVolebTechniku = 0;
  Text<64> hledani;
  bool hledaniAktivni = false;
  Obdelnik obdelnikHledani;  // the search field last painted (the results open under it)

  // popup menu
  int kotvaNabidky = 0;
  Obdelnik obdelnikKotvy;
  bool nabidkaNahoru = false;
  // A menu longer than the window has room for shows a band of its rows: the first one shown, and
  // how many the last paint had room for.
  int prvniRadekNabidky = 0, viditelnychRadkuNabidky = 0;
  std::array<PolozkaNabidky, MaxRadkuNabidky> polozkyNabidky{};
  int pocetPolozekNabidky = 0;

  // quick search and machine detail
  std::array<int, MaxVysledkuHledani> vysledkyHledani{};
  int pocetVysledku = 0;
  bool hledaniZavreno = false;
  bool seznamSkupin = false, dlazdice = false;
  int otevrenaSkupina = 0;
  int vybranyStroj = 0;                   // 1-based, 0 none
  std::int32_t otevrenyStrojIdKarty = 0;  // the card follows its machine when the rows are refilled
  Text<512> poznamkaKarty;
  bool poznamkaZmenena = false;
  bool upravaPoznamky = false;

  // preferences
  bool spustitPoPrihlaseni = false, naPozadi = false, zvukNaZadost = false;
  VolbaOrganizace souboryVsude, nahravaniVsude;
  int kvalita = 0;
  bool vzhled = false;
  int vychoziSlozka = 0, rezimPrenosu = 0;
  bool ptatSePredPrepsanim = true;

  // automatic update
  bool aktualizaceZapnuta = false, aktualizaceZnama = false;

  // shortcuts
  std::array<ZkratkaSlot, 5> zkratky = vychoziZkratky();
  int zachytavanaZkratka = -1;
  int podsekceNastaveni = 0;
  int volbaStrankyStroju = 0, volbaStrankyRelaci = 0;

  // account and device
  Text<128> nazevZarizeni;
  Text<64> popisVerze, doplnekZarizeni;
  Text<96> uzivatel, organizace;

  // console flags
  bool spravce = false;
  int zobrazenoStroju = 0, zobrazenoSkupin = 0;  // written by the machine-list painters
  bool sloupecTechniku = false;                  // the machine list shows its technicians column
  bool smiPozvat = false, zustatPrihlasen = true, trvaly = false, trvalyCeka = false;
  int stavVerze = 0;
  bool maximalizovano = false;

  // session view
  Text<96> metrikyRelace;
  Text<200> hlaskaRelace;
  int nahravaniStav = 0;
  Text<96> nahravaniText;
  Text<128> dotazTechnik;
  bool dotazVzdyNabizet = false;
  Text<128> cekaniText;
  int cekaniHodnota = -1;
  Text<96> nacitaniTitulek;
  Text<192> nacitaniText;
  int nacitaniKrok = 0;
  int pocetMonitoru = 0, monitor = 0;
  bool klavesniceRelace = false;
  int kvalitaRelace = 0, zvukRelace = 0;
  bool celaObrazovka = false, vytrzeno = false, roztazeno = false;
  // The session timer's text box (design units) as the main window's last paint drew it; the
  // one-second repaint needs only this.
  Obdelnik obdelnikCasu;
  bool casNakreslen = false;

  // tabs
  std::array<ZaznamZalozky, MaxZalozek> zalozky{};
  int pocetZalozek = 0;
  std::array<ZaznamZalozky, MaxZalozek> vytrzeneZalozky{};
  int pocetVytrzenych = 0, aktivniVytrzena = -1;
  bool vytrzeneMaximalizovano = false;

  // file panels
  std::array<PanelSouboru, 2> panely{};
  StavSouboru soubory;

  // connection
  int aktivniZalozka = -1;
  bool portalDostupny = true;
  bool bezSite = false;
  Text<96> vypadekTitulek;
  Text<256> vypadekVysvetleni, vypadekRada, vypadekDopad;
  Text<96> vypadekStari;
  int stavPortalu = 0;  // 0 fine, 1 trouble, 2 unreachable

  // customer screens
  Text<64> kod, kodParovani;
  Text<512> stavText;
  bool stavVarovani = false;
  Text<256> stavPrihlaseni;
  Text<1024> upozorneni;  // the console's notices, one a line
  Text<64> platnostKodu;
  Text<256> odkazParovani;
  Text<64> textVerze;
  Text<128> souhrnTitulek;
  Text<256> souhrnVeta;
  Text<192> stavPozvanky;
  Text<128> zadost;
  std::array<RadekPrava, MaxPrav> prava{};
  int pocetPrav = 0;
  bool zakaznikSpustitPoPrihlaseni = false, zakaznikNainstalovano = false;
  Text<256> souhrnPristupu;
  Text<192> hlaskaPristupu;
  bool pristupZaneprazdnen = false, pristupProZapnuti = false;
  float posunPristupu = 0, mezPosunuPristupu = 0;  // screen 8, maximum set by its painter
  float posunNavic = 0, mezPosunuNavic = 0;        // screen 10, the same
  float posunZprav = 0, mezPosunuZprav = 0;        // screen 0's status and notices, the same
  Text<128> navicTitulek;
  std::array<RadekPravaNavic, MaxPravNavic> pravaNavic{};
  int pocetPravNavic = 0;
  Text<128> zadostTechnik;
  Text<64> zadostPuvod;
  Text<128> pozvaniA, pozvaniB;
  Text<256> pozvaniC;
  Text<128> souhlasTitulek;
  Text<256> souhlasText;
  Text<64> souhlasAno, souhlasNe;
  std::array<Text<320>, MaxBoduSouhlasu> bodySouhlasu{};
  int pocetBoduSouhlasu = 0;
  bool navratPoVypadku = false;
  Text<128> toast;
  zaklad::Okamzik toastDo{};
  Text<512> pozvanka;
  bool kodPozvankyPozdeji = false;
  std::array<Text<96>, MaxKrokuInstalace> krokyInstalace{};
  int pocetKrokuInstalace = 0;
  Text<96> instalaceStroj;
  Text<128> kdoMaPristupTitulek;
  Text<192> kdoMaPristupText;
  std::array<KdoMaPristup, MaxKdoMaPristup> kdoMaPristup{};
  int pocetKdoMaPristup = 0;
  float posunKdoMaPristup = 0, mezPosunuKdoMaPristup = 0;  // screen 12, the same
  int relaciDnes = 0, relaciVcera = 0, strojuDostupnych = 0, strojuCelkem = 0;
  Text<32> prehledCas;
  bool nabidnoutInstalaci = false;
  int fazeInstalace = 0;  // 0 choices, 1 running, 2 done, 3 failed
  Text<512> krokInstalace;
  Text<128> nezdarTitulek;
  Text<512> nezdarText, nezdarRada, nezdarDetail;
  bool nezdarPrvni = false, nezdarDruhy = false;
  std::array<bool, 3> volbyInstalace{false, true, false};  // desktop, Start menu, after sign-in
  bool instalaceProTrvaly = false;

  // detached window
  bool kreslimVytrzene = false;
  Text<128> vytrzenyTitulek;
  bool vytrzeneSledovani = false, vytrzeneMuzeUkoncit = false, vytrzeneMuzeOdejit = false;
  std::int64_t vytrzeneOdKdy = 0;

  // frame layout
  float meritko = 0, posunX = 0, posunY = 0, sirkaObsahu = 0, vyskaObsahu = 0;

 private:
  static std::array<ZkratkaSlot, 5> vychoziZkratky();
  float navrhX(float x) const { return (x - posunX) / kresleniMeritko(); }
  float navrhY(float y) const { return (y - posunY) / kresleniMeritko(); }
  // The pane and row of a file-row hit id, or pane −1.
  std::pair<int, int> radekZId(int id) const;

  zaklad::Hodiny* hodiny_;
};

}  // namespace okno
