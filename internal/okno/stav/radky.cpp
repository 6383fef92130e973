/*
 * Copies machine, session and tab records into fixed arrays and answers from them what the window
 * paints: pages, filters, choices, groups and card rows. A refill sets the row count, and readers
 * check an index against it because older rows stay behind it. Setters that change a filter or a
 * page size also return their list to its first page and scroll offset. Filters by group and
 * technician hold 1-based places in lists collected from the rows, so seberSkupiny and the
 * technician choices must be ready before strojVyhovuje and shrnSkupinu run.
 */
#include <algorithm>

#include <fmt/format.h>

#include "cestina/cestina.hpp"
#include "okno/stav/stav.hpp"
#include "okno/stav/vnitrni.hpp"

namespace okno {

namespace {

// The page sizes on offer. strankuj replaces another number by 10, while the two setters ignore it
// and keep the size they have.
bool jeVelikostStranky(int n) { return n == 10 || n == 20 || n == 50 || n == 100; }

// The record holds views meant for one call, so the texts are copied, and a text too long for its
// field is cut there. A field added to both structs must be added here too, or a refilled row
// would keep the value of the machine that stood in it before.
void zeZaznamu(RadekStroje& r, const StrojProOkno& z) {
  r.nazev.nastav(z.nazev);
  r.popis.nastav(z.popis);
  r.pocitac.nastav(z.pocitac);
  r.system.nastav(z.system);
  r.typ.nastav(z.typ);
  r.zakaznik.nastav(z.zakaznik);
  r.naposledy.nastav(z.naposledy);
  r.technici.nastav(z.technici);
  r.glyf.nastav(z.glyf);
  r.skupina.nastav(z.skupina);
  r.stavText.nastav(z.stavText);
  r.akce.nastav(z.akce);
  r.bublina.nastav(z.bublina);
  r.varovani.nastav(z.varovani);
  r.verze.nastav(z.verze);
  r.druhVerze = z.druhVerze;
  r.podStavem.nastav(z.podStavem);
  r.disk.nastav(z.disk);
  r.nabehl.nastav(z.nabehl);
  r.prihlasen.nastav(z.prihlasen);
  r.poznamka.nastav(z.poznamka);
  r.zakazano = z.zakazano;
  // Kept as a 0/1 number, which kresleniPrepniAutomatickeNahravani flips and returns.
  r.automatickyNahravat = z.automatickyNahravat ? 1 : 0;
  r.smiNahravat = z.smiNahravat ? 1 : 0;
  r.id = z.id;
  r.dostupny = z.dostupny;
  r.bezi = z.bezi;
  r.druhAkce = z.druhAkce;
  r.znak = z.znak;
}

// The zakaznik and technik copied here are the texts kresleniSestavVolbyFiltru later collects as
// choices.
void zeZaznamu(RadekRelace& r, const RelaceProOkno& z) {
  r.nazev.nastav(z.nazev);
  r.popis.nastav(z.popis);
  r.stav.nastav(z.stav);
  r.kod.nastav(z.kod);
  r.zakaznik.nastav(z.zakaznik);
  r.kdy.nastav(z.kdy);
  r.trvani.nastav(z.trvani);
  r.duvod.nastav(z.duvod);
  r.druh.nastav(z.druh);
  r.glyf.nastav(z.glyf);
  r.stavText.nastav(z.stavText);
  r.cas.nastav(z.cas);
  r.casBezi = z.casBezi;
  r.akce.nastav(z.akce);
  r.druha.nastav(z.druha);
  r.bublina.nastav(z.bublina);
  r.zakazano = z.zakazano;
  r.kryti = z.kryti;
  r.technik.nastav(z.technik);
  r.dni = z.dni;
  r.cizi = z.cizi;
  r.strojId = z.strojId;
  r.dostupny = z.dostupny;
  r.druhAkce = z.druhAkce;
  r.znak = z.znak;
}

void zeZaznamu(ZaznamZalozky& r, const ZalozkaProOkno& z) {
  r.nazev.nastav(z.nazev);
  r.cas.nastav(z.cas);
  r.sledovani = z.sledovani;
  r.maUkoncit = z.maUkoncit;
  r.maOdejit = z.maOdejit;
  r.odKdy = z.odKdy;
  r.soubory = z.soubory;
}

// Rows at and beyond the new count keep their old contents and are not shown.
template <class Radek, std::size_t N, class Zaznam>
int vyplnRadky(std::array<Radek, N>& radky, std::span<const Zaznam> zaznamy) {
  // The minimum is taken before the cast, so the result lies in 0..N: 650 records for 600 rows
  // give 600, and the last 50 are dropped.
  const int n = static_cast<int>(std::min(zaznamy.size(), N));
  for (int i = 0; i < n; ++i) zeZaznamu(radky[i], zaznamy[i]);
  return n;
}

// Appends a choice when it is not empty and the list has room; with `jedinecne` only when new.
template <std::size_t M, std::size_t N>
void pridejVolbu(std::array<Text<M>, N>& volby, int& pocet, std::string_view t, bool jedinecne) {
  if (t.empty() || pocet >= static_cast<int>(N)) return;
  // The comparison is exact, so "A" and "a" become two choices.
  if (jedinecne && std::any_of(volby.begin(), volby.begin() + pocet, [&](auto& v) { return v == t; })) return;
  volby[pocet++].nastav(t);
}

// n counts from 1; 0 or a number past the list clears the filter. The filter takes the text and
// not the number, so it keeps its meaning when the choices are collected again in another order.
template <std::size_t M, std::size_t N>
void vyberVolbu(Text<M>& filtr, const std::array<Text<M>, N>& volby, int pocet, int n) {
  if (n >= 1 && n <= pocet) filtr = volby[n - 1];
  else filtr.vyprazdni();
}

// A technician line as the choices keep it (cut to 95 units), so a longer name still matches.
bool jeTechnik(std::string_view radek, std::string_view volba) {
  // Only a line longer than the choice can have been cut to it, so a shorter or equal one is
  // compared as it is.
  if (radek.size() <= volba.size()) return radek == volba;
  // Repeats the cut the choice went through: a 120-letter name becomes 95 letters and matches,
  // while "Jan Novák" stays whole and still differs from "Jan".
  Text<96> t;
  t.nastav(radek);
  return t == volba;
}

constexpr std::string_view Pomlcka = "—";
std::string_view neboPomlcka(std::string_view s) { return s.empty() ? Pomlcka : s; }

}  // namespace

// The walk goes on after n lines are taken, because the remaining non-empty ones are counted for
// the result: "a\n\nb\nc" with n = 2 gives "a  b" and 1.
int spojRadky(MoznyText text, int n, std::string& cil) {
  constexpr std::size_t Radek = 95;
  cil.clear();
  int vynechano = 0;
  std::string_view zbytek = text.value_or("");
  while (!zbytek.empty()) {
    const std::string_view radek = vezmiRadek(zbytek);
    if (radek.empty()) continue;
    if (n <= 0) {
      ++vynechano;
      continue;
    }
    if (!cil.empty()) cil += "  ";
    const std::size_t od = cil.size();
    // One UTF-16 unit needs at most 3 bytes of UTF-8, so this is room for the longest cut line;
    // the second resize drops what the copy did not use. The start is kept as an offset and data()
    // is read after growing, since resize may move the buffer.
    cil.resize(od + 3 * Radek);
    cil.resize(od + zaklad::kopirujJednotky(radek, Radek, cil.data() + od));
    --n;
  }
  return vynechano;
}

// For 23 items by 10 at page 7: stran = (23 + 9) / 10 = 3, strana is clamped to 2, od = 20 and
// pocet = 3.
Stranka strankuj(int polozek, int naStranku, int strana, int nejvic) {
  Stranka s;
  // The cap comes after the size check, so the result may be a size that is not on offer: 20 with
  // room for 15 gives 15, and the next page starts at 15 with nothing skipped. The lower bound of
  // 1 keeps the division below from dividing by zero.
  s.naStranku = std::min(jeVelikostStranky(naStranku) ? naStranku : 10, std::max(1, nejvic));
  polozek = std::max(0, polozek);
  // An empty list still has one page, which keeps the clamp range below valid (0..0).
  s.stran = std::max(1, (polozek + s.naStranku - 1) / s.naStranku);
  s.strana = std::clamp(strana, 0, s.stran - 1);
  s.od = s.strana * s.naStranku;
  s.pocet = std::clamp(polozek - s.od, 0, s.naStranku);
  return s;
}

// Parts equal to zero are left out, and zero or negative seconds give an empty text. 3725 has 1
// hour, 125 / 60 = 2 minutes and 5 seconds: "1h 2min 5s". The cut to `jednotek` ignores where a
// part ends, so 4 units leave "1h 2".
std::string kresleniTrvani(std::int64_t s, std::size_t jednotek) {
  if (s <= 0) return {};
  std::string t;
  const auto cast = [&](std::string_view f, std::int64_t v) {
    if (!t.empty()) t += ' ';
    t += fmt::format(fmt::runtime(f), v);
  };
  // Hours are not split into days: 90000 seconds give "25h".
  if (s >= 3600) cast("{}h", s / 3600);
  if (s % 3600 >= 60) cast("{}min", s % 3600 / 60);
  if (s % 60 != 0) cast("{}s", s % 60);
  t.resize(std::min<std::size_t>({t.size(), 79, jednotek}));  // ASCII only: bytes are units
  return t;
}

// vybranyStroj is a 1-based row number, so after a refill it is looked up again by the remembered
// id: id 12 moves from row 3 of ids 10..14 to row 2 of ids 11..15. poznamkaKarty is left alone, so
// a note being typed is not replaced.
void StavKresleni::kresleniNastavStrojeZ(std::span<const StrojProOkno> zaznamy) {
  pocetStroju = vyplnRadky(stroje, zaznamy);
  // An open card stays with its machine, wherever the refill put it, or closes when it is gone.
  if (vybranyStroj > 0) {
    vybranyStroj = 0;
    for (int i = 0; i < pocetStroju; ++i)
      if (stroje[i].id == otevrenyStrojIdKarty) {
        vybranyStroj = i + 1;
        break;
      }
  }
}

// The filter choices are not touched here; kresleniSestavVolbyFiltru collects them from these rows
// when asked.
void StavKresleni::kresleniNastavRelaceZ(std::span<const RelaceProOkno> zaznamy) {
  pocetRelaci = vyplnRadky(relace, zaznamy);
}

// The active index is stored as given, even past the count, so whoever reads it has to check the
// range.
void StavKresleni::kresleniZalozky(std::span<const ZalozkaProOkno> zaznamy, int aktivni) {
  pocetZalozek = vyplnRadky(zalozky, zaznamy);
  aktivniZalozka = aktivni;
}

void StavKresleni::kresleniZalozkyVytrzene(std::span<const ZalozkaProOkno> zaznamy, int aktivni) {
  pocetVytrzenych = vyplnRadky(vytrzeneZalozky, zaznamy);
  aktivniVytrzena = aktivni;
}

bool StavKresleni::kresleniJeZalozkaSouboruI(int i) const { return i >= 0 && i < pocetZalozek && zalozky[i].soubory; }

// The range test must come first: index 9 with 8 tabs gives false without reading the array.
bool StavKresleni::kresleniJeVytrzenaSoubory() const {
  return aktivniVytrzena >= 0 && aktivniVytrzena < pocetVytrzenych && vytrzeneZalozky[aktivniVytrzena].soubory;
}

// Reads lines of key, tab and label. Only the first tab splits, so a later one stays in the label.
void StavKresleni::kresleniNabidkaStavu(MoznyText text) {
  pocetPolozekStavu = 0;
  if (!text) return;
  std::string_view zbytek = *text;
  while (pocetPolozekStavu < MaxPolozekStavu && !zbytek.empty()) {
    const std::string_view radek = vezmiRadek(zbytek);
    const auto tab = radek.find('\t');
    // A line without a tab is skipped and takes no place among the choices.
    if (tab == std::string_view::npos) continue;
    auto& p = polozkyStavu[pocetPolozekStavu++];
    p.klic.nastav(radek.substr(0, tab));
    p.popisek.nastav(radek.substr(tab + 1));
  }
  // The filter is a 1-based place in this list: 16 stays with 16 choices but becomes 0 with 2,
  // where no machine could match it.
  if (filtrStavu > pocetPolozekStavu) filtrStavu = 0;
  strankaStroju = 0;
  posunStroju = 0;
}

// Sets the filter and the open group together and rewinds both machines and sessions;
// kresleniSkupinaStroju does the same but rewinds machines only.
void StavKresleni::kresleniVyberSkupinu(int n) {
  filtrSkupiny = otevrenaSkupina = std::max(0, n);
  strankaStroju = stranaRelaci = 0;
  posunStroju = posunRelaci = 0;
}

// Adds the name without looking for a duplicate, which is left to the caller; seberTechniky checks
// first. False means the list is full.
bool StavKresleni::kresleniVolbaTechniku(std::string_view jmeno) {
  if (pocetVolebTechniku < 0 || pocetVolebTechniku >= MaxVolebTechniku) return false;
  volbyTechniku[pocetVolebTechniku++].nastav(jmeno);
  return true;
}

std::string_view StavKresleni::kresleniTechnikVolby(int t) const {
  return t >= 1 && t <= pocetVolebTechniku ? volbyTechniku[t - 1].pohled() : std::string_view{};
}

void StavKresleni::kresleniZrusFiltryStroju() {
  filtrStavu = filtrSkupiny = filtrTechnika = otevrenaSkupina = 0;
  hledani.vyprazdni();
  strankaStroju = 0;
  posunStroju = 0;
}

void StavKresleni::kresleniSkupinaStroju(int n) {
  otevrenaSkupina = filtrSkupiny = std::max(0, n);
  strankaStroju = 0;
  posunStroju = 0;
}

// Leaving the grouped view closes the open group but keeps filtrSkupiny, so the list stays
// narrowed to that group.
void StavKresleni::kresleniZobrazeniStroju(bool skupiny, bool dlazd) {
  if (!skupiny) otevrenaSkupina = 0;
  seznamSkupin = skupiny;
  dlazdice = dlazd;
  strankaStroju = 0;
  posunStroju = 0;
}

void StavKresleni::kresleniStrojeNaStrance(int n) {
  if (!jeVelikostStranky(n)) return;
  strojuNaStranku = n;
  strankaStroju = 0;
  posunStroju = 0;
}

// Only the lower end is held here, as the number of pages depends on what passes the filters;
// strankuj brings a page past the end back to the last one.
void StavKresleni::kresleniStrankaStroju(int n) {
  strankaStroju = std::max(0, n);
  posunStroju = 0;
}

// n is a 1-based row and 0 or less closes the card. A number above the count is kept, but with an
// empty note and id 0, so nothing of an old row behind the count gets onto the card.
void StavKresleni::kresleniOtevriStroj(int n) {
  vybranyStroj = std::max(0, n);
  // Typing goes to a note only after its edit button on this card.
  poznamkaZmenena = upravaPoznamky = false;
  if (vybranyStroj >= 1 && vybranyStroj <= pocetStroju) {
    poznamkaKarty = stroje[vybranyStroj - 1].poznamka;
    otevrenyStrojIdKarty = stroje[vybranyStroj - 1].id;
  } else {
    poznamkaKarty.vyprazdni();
    otevrenyStrojIdKarty = 0;
  }
  strankaStroju = 0;
  posunStroju = 0;
}

// The count is checked because rows behind it still carry ids of earlier machines.
std::int32_t StavKresleni::kresleniVybranyStrojId() const {
  return vybranyStroj >= 1 && vybranyStroj <= pocetStroju ? stroje[vybranyStroj - 1].id : 0;
}

// Returns the new value, or -1 when no listed machine is open. The change lives in the row only,
// so the next refill overwrites it with the record's value.
int StavKresleni::kresleniPrepniAutomatickeNahravani() {
  if (vybranyStroj < 1 || vybranyStroj > pocetStroju) return -1;
  auto& r = stroje[vybranyStroj - 1];
  r.automatickyNahravat = r.automatickyNahravat ? 0 : 1;
  return r.automatickyNahravat;
}

void StavKresleni::kresleniZavriHledani() {
  pocetVysledku = 0;
  hledaniZavreno = true;
}

// Results hold 0-based rows while kresleniOtevriStroj counts from 1, hence the + 1. A result of -1
// becomes 0, which closes the card, and the call still returns true.
bool StavKresleni::kresleniOtevriPrvniVysledek() {
  if (pocetVysledku <= 0) return false;
  kresleniOtevriStroj(vysledkyHledani[0] + 1);  // a result below 0 opens nothing
  kresleniZavriHledani();
  return true;
}

void StavKresleni::kresleniFiltrKdyNastav(int n) {
  filtrKdy = n >= 0 && n <= 3 ? n : 0;
  stranaRelaci = 0;
  posunRelaci = 0;
}

void StavKresleni::kresleniVyberZakaznikaRelaci(int n) {
  // One pass fills both lists, so two zero counts mean nothing has been collected yet, and n needs
  // a list to point into.
  if (pocetVolebZakaznikuRelaci == 0 && pocetVolebTechnikuRelaci == 0) kresleniSestavVolbyFiltru();
  vyberVolbu(filtrZakaznika, volbyZakaznikuRelaci, pocetVolebZakaznikuRelaci, n);
  stranaRelaci = 0;
  posunRelaci = 0;
}

void StavKresleni::kresleniVyberTechnikaRelaci(int n) {
  if (pocetVolebZakaznikuRelaci == 0 && pocetVolebTechnikuRelaci == 0) kresleniSestavVolbyFiltru();
  vyberVolbu(filtrTechnikaRelaci, volbyTechnikuRelaci, pocetVolebTechnikuRelaci, n);
  stranaRelaci = 0;
  posunRelaci = 0;
}

// hledani is cleared too, because kresleniPrepniVseRelaci counts it as a filter and would
// otherwise come back here instead of setting 3.
void StavKresleni::kresleniZrusFiltryRelaci() {
  filtrKdy = filtrKonce = 0;
  filtrZakaznika.vyprazdni();
  filtrTechnikaRelaci.vyprazdni();
  hledani.vyprazdni();
  naPrvniStranky();
}

// A toggle: with no filter set it puts filtrKdy to 3, otherwise it clears them all. Two calls from
// a clear state return 3 and then 0.
int StavKresleni::kresleniPrepniVseRelaci() {
  if (hledani.prazdny() && filtrKdy == 0 && filtrKonce == 0 && filtrZakaznika.prazdny() &&
      filtrTechnikaRelaci.prazdny()) {
    filtrKdy = 3;
    stranaRelaci = 0, posunRelaci = 0;
    return 3;
  }
  kresleniZrusFiltryRelaci();
  return 0;
}

void StavKresleni::kresleniRelaceNaStrance(int n) {
  if (!jeVelikostStranky(n)) return;
  relaciNaStranku = n;
  stranaRelaci = 0;
  posunRelaci = 0;
}

// The sizes must agree with jeVelikostStranky, or kresleniRelaceNaStrance would ignore the pick;
// it ignores the 0 for a bad k as well.
int StavKresleni::kresleniRelaceNaStranceVolba(int k) {
  constexpr int velikosti[] = {10, 20, 50, 100};
  return k >= 0 && k <= 3 ? velikosti[k] : 0;
}

void StavKresleni::kresleniStranaRelaci(int n) {
  stranaRelaci = std::max(0, n);
  posunRelaci = 0;
}

// Has to come before the two appending calls. From here on kresleniSestavVolbyFiltru returns at
// once, even if the lists handed over stay empty.
void StavKresleni::kresleniVolbyRelaciZacni() {
  pocetVolebZakaznikuRelaci = pocetVolebTechnikuRelaci = 0;
  volbyDany = true;
}

// Duplicates are kept, as the list is taken the way it is handed over.
void StavKresleni::kresleniVolbaZakaznikaRelaci(MoznyText t) {
  pridejVolbu(volbyZakaznikuRelaci, pocetVolebZakaznikuRelaci, t.value_or(""), false);
}

void StavKresleni::kresleniVolbaTechnikaRelaci(MoznyText t) {
  pridejVolbu(volbyTechnikuRelaci, pocetVolebTechnikuRelaci, t.value_or(""), false);
}

void StavKresleni::kresleniRelaceStranka(int celkem, bool nejake) {
  relaciCelkem = std::max(0, celkem);
  nejakeRelace = nejake;
}

// Starts from zero so that a repeated call does not append twice, and keeps the order of first
// appearance: A, B, A, a gives A, B, a.
void StavKresleni::kresleniSestavVolbyFiltru() {
  if (volbyDany) return;
  pocetVolebZakaznikuRelaci = pocetVolebTechnikuRelaci = 0;
  for (int i = 0; i < pocetRelaci; ++i) {
    pridejVolbu(volbyZakaznikuRelaci, pocetVolebZakaznikuRelaci, relace[i].zakaznik.pohled(), true);
    pridejVolbu(volbyTechnikuRelaci, pocetVolebTechnikuRelaci, relace[i].technik.pohled(), true);
  }
}

// The order of the calls below is the order of the rows, and druh tells them apart: several
// groups, wide, with technicians and version give 0, 2, 2, 1, 7, 10, 9. The texts are views into
// the row, so `cil` is valid only until the next refill.
int StavKresleni::kresleniRadkyKartyStroje(int i, bool jednaSkupina, bool siroke, bool technici, bool verzeRadek,
                                           std::span<RadekKarty> cil) const {
  if (i < 0 || i >= pocetStroju) return 0;
  const RadekStroje& r = stroje[i];
  int n = 0;
  const auto pridej = [&](RadekKarty k) {
    // Rows that do not fit are dropped and not counted, so the result is the number written.
    if (n < static_cast<int>(cil.size())) cil[n++] = k;
  };
  pridej({.text = r.nazev.pohled(), .druh = 0});
  pridej({.text = neboPomlcka(r.system.pohled()), .druh = 2});
  pridej({.text = neboPomlcka(r.typ.pohled()), .druh = 2});
  if (!(jednaSkupina && !siroke)) {
    pridej({.text = neboPomlcka(r.zakaznik.pohled()), .druh = 1});
    if (!jednaSkupina && siroke && technici) pridej({.text = r.technici.pohled(), .druh = 7});
  }
  if ((jednaSkupina || siroke) && verzeRadek) {
    // An empty version stays Tlumena whatever druhVerze says.
    BarvaRadku b = BarvaRadku::Tlumena;
    if (!r.verze.prazdny()) {
      if (r.druhVerze == 3) b = BarvaRadku::Chyba;
      else if (r.druhVerze == 2) b = BarvaRadku::Pozor;
      else if (r.druhVerze == 1) b = BarvaRadku::Uspech;
    }
    pridej({.text = neboPomlcka(r.verze.pohled()), .barva = b, .druh = 10});
  }
  pridej({.text = r.stavText.pohled(),
          .glyf = r.glyf.pohled(),
          .druhyRadek = r.podStavem.pohled(),
          .varovani = r.varovani.pohled(),
          .druh = 9,
          .znak = r.znak});
  return n;
}

// The technicians row is a view into `buf`, so the caller must keep `buf` unchanged as long as it
// uses `cil`.
int StavKresleni::kresleniRadkyDetailuStroje(int i, std::span<RadekDetailu> cil, Text<256>& buf) const {
  if (i < 0 || i >= pocetStroju) return 0;
  const RadekStroje& r = stroje[i];
  int n = 0;
  const auto pridej = [&](RadekDetailu d) {
    if (n < static_cast<int>(cil.size())) cil[n++] = d;
  };
  // A value or the dash, and which of them it is.
  const auto hodnota = [&](std::string_view popisek, std::string_view h, int druh) {
    pridej({.popisek = popisek, .hodnota = neboPomlcka(h), .druh = druh, .bezHodnoty = h.empty()});
  };
  pridej({"Stroj", r.nazev.pohled(), {}, {}, 0});
  hodnota("OS", r.system.pohled(), 4);
  hodnota("Typ", r.typ.pohled(), 4);
  hodnota("Skupina", r.zakaznik.pohled(), 2);
  if (spravce) {
    const int dalsich = kresleniSpojRadky(r.technici.pohled(), 1, buf);
    // fmt::format builds its own string before nastav overwrites `buf`, so `buf` can be both
    // source and target. The name has at most 95 units, which leaves room for the count.
    if (dalsich > 0) buf.nastav(fmt::format("{} +{}", buf.pohled(), dalsich));
    hodnota("Technici", buf.pohled(), 3);
  }
  hodnota("Verze", r.verze.pohled(), 5);
  pridej({"Stav", r.stavText.pohled(), r.glyf.prazdny() ? std::string_view("○") : r.glyf.pohled(), r.podStavem.pohled(),
          1, r.znak});
  return n;
}

// A group that is not listed gives 0, which cannot equal a set filter, so its machines fail
// strojVyhovuje.
int SeznamSkupin::misto(std::string_view zakaznik) const {
  for (int g = 0; g < pocet; ++g)
    if (skupiny[static_cast<std::size_t>(g)] == zakaznik) return g + 1;
  return 0;
}

// The first 24 distinct groups in row order are taken and only then sorted, so the row order
// decides which are left out: Z29 down to Z00 leaves Z06..Z29.
SeznamSkupin StavKresleni::seberSkupiny() const {
  SeznamSkupin sk;
  for (int i = 0; i < pocetStroju && sk.pocet < MaxSkupinStroju; ++i) {
    const std::string_view z = stroje[i].zakaznik.pohled();
    if (!z.empty() && sk.misto(z) == 0) sk.skupiny[static_cast<std::size_t>(sk.pocet++)] = z;
  }
  std::stable_sort(sk.skupiny.begin(), sk.skupiny.begin() + sk.pocet,
                   [](std::string_view a, std::string_view b) { return cestina::porovnej(a, b) < 0; });
  return sk;
}

bool StavKresleni::obsahujeHledani(MoznyText text) const {
  if (hledani.prazdny()) return true;
  return text && cestina::najde(*text, hledani.pohled());
}

// The first choice with the machine's key wins: if choices 1 and 3 share a key, the answer is 1
// and a filter on 3 finds nothing.
int StavKresleni::volbaStavuStroje(int i) const {
  if (i < 0 || i >= pocetStroju || stroje[i].skupina.prazdny()) return 0;
  for (int k = 0; k < pocetPolozekStavu; ++k)
    if (polozkyStavu[k].klic == stroje[i].skupina) return k + 1;
  return 0;
}

bool StavKresleni::maTechnika(int i, int t) const {
  if (i < 0 || i >= pocetStroju || t < 1 || t > pocetVolebTechniku) return false;
  std::string_view zbytek = stroje[i].technici.pohled();
  while (!zbytek.empty())
    if (jeTechnik(vezmiRadek(zbytek), volbyTechniku[t - 1].pohled())) return true;
  return false;
}

// Every filter that is set must pass. `skupiny` must come from seberSkupiny over the current rows,
// since filtrSkupiny is a place in it; an empty `otevrena` means no open group.
bool StavKresleni::strojVyhovuje(int i, std::string_view otevrena, const SeznamSkupin& skupiny) const {
  if (i < 0 || i >= pocetStroju) return false;
  const RadekStroje& r = stroje[i];
  if (filtrStavu > 0 && volbaStavuStroje(i) != filtrStavu) return false;
  if (!obsahujeHledani(r.nazev.pohled()) && !obsahujeHledani(r.pocitac.pohled())) return false;
  if (filtrSkupiny > 0 && skupiny.misto(r.zakaznik.pohled()) != filtrSkupiny) return false;
  if (filtrTechnika > 0 && !maTechnika(i, filtrTechnika)) return false;
  return otevrena.empty() || r.zakaznik == otevrena;
}

SouhrnSkupiny StavKresleni::shrnSkupinu(std::string_view skupina, const SeznamSkupin& skupiny) const {
  SouhrnSkupiny v;
  struct Znak {
    std::string_view glyf;
    int pocet = 0;
  };
  std::array<Znak, MaxZnakuSouhrnu> znaky{};
  int pocetZnaku = 0;
  for (int i = 0; i < pocetStroju; ++i) {
    const RadekStroje& r = stroje[i];
    if (r.zakaznik != skupina || !strojVyhovuje(i, {}, skupiny)) continue;
    ++v.stroju;
    if (r.skupina == "v_relaci") v.vRelaci = true;
    if (v.technici.empty()) v.technici = r.technici.pohled();
    const std::string_view g = r.glyf.prazdny() ? std::string_view("○") : r.glyf.pohled();
    auto z = std::find_if(znaky.begin(), znaky.begin() + pocetZnaku, [&](const Znak& x) { return x.glyf == g; });
    if (z == znaky.begin() + pocetZnaku) {
      if (pocetZnaku == MaxZnakuSouhrnu) continue;  // a 17th glyph is not counted
      z->glyf = g;
      ++pocetZnaku;
    }
    ++z->pocet;
  }
  std::string souhrn;
  // Zeroing the count marks the glyph as written, so neither another choice with the same glyph
  // nor the last loop adds it again.
  const auto pridej = [&](Znak& z) {
    if (!souhrn.empty()) souhrn += '\n';
    souhrn += fmt::format("{} {}", z.glyf, z.pocet);
    z.pocet = 0;
  };
  // A choice's label starts with its glyph, as in "● Online", and that gives the order; glyphs
  // without a choice follow in the order they were met.
  for (int k = 0; k < pocetPolozekStavu; ++k)
    for (int j = 0; j < pocetZnaku; ++j)
      if (znaky[j].pocet > 0 && polozkyStavu[k].popisek.pohled().starts_with(znaky[j].glyf)) pridej(znaky[j]);
  for (int j = 0; j < pocetZnaku; ++j)
    if (znaky[j].pocet > 0) pridej(znaky[j]);
  v.souhrn.nastav(souhrn);
  return v;
}

void StavKresleni::seberTechniky() {
  kresleniVolbyTechnikuZacni();
  for (int i = 0; i < pocetStroju && pocetVolebTechniku < MaxVolebTechniku; ++i) {
    std::string_view zbytek = stroje[i].technici.pohled();
    while (!zbytek.empty() && pocetVolebTechniku < MaxVolebTechniku) {
      const std::string_view radek = vezmiRadek(zbytek);
      if (radek.empty()) continue;
      bool uz = false;
      // Compared through jeTechnik because the stored choice may be cut: two names that share
      // their first 95 units become one choice.
      for (int t = 1; t <= pocetVolebTechniku && !uz; ++t) uz = jeTechnik(radek, volbyTechniku[t - 1].pohled());
      if (!uz) kresleniVolbaTechniku(radek);
    }
  }
}

}  // namespace okno
