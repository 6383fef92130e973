// The posted updates of the technician's console: machines, sessions and their filters and pages,
// the overview and invitations.
#include "okno/skorapka/posty.hpp"

#include <fmt/format.h>

#include <vector>

namespace okno {

namespace {

// Translates the bridge's enum into the window's own. There is no default label, so a compiler
// that warns about unhandled enumerators will point here when AkceRadku grows. Zadna leaves
// through break and, like a value outside the enum, ends as Zadne, which means a row without a
// button action.
DruhTlacitka druhTlacitka(AkceRadku a) {
  switch (a) {
    case AkceRadku::Otevrit: return DruhTlacitka::Otevrit;
    case AkceRadku::Pripojit: return DruhTlacitka::Pripojit;
    case AkceRadku::Jina: return DruhTlacitka::Jine;
    case AkceRadku::Zadna: break;
  }
  return DruhTlacitka::Zadne;
}

// Built like druhTlacitka: Zadny and values outside the enum share the final return. The glyph's
// text travels separately in glyf, so a changed glyph does not alter the kind chosen here.
ZnakRadku znakRadku(ZnakStavu z) {
  switch (z) {
    case ZnakStavu::Zapnuto: return ZnakRadku::Zapnuto;
    case ZnakStavu::Probiha: return ZnakRadku::Probiha;
    case ZnakStavu::Vypnuto: return ZnakRadku::Vypnuto;
    case ZnakStavu::Selhani: return ZnakRadku::Selhani;
    case ZnakStavu::Hotovo: return ZnakRadku::Hotovo;
    case ZnakStavu::Zadny: break;
  }
  return ZnakRadku::Zadny;
}

// The bridge's rows as the state takes them (views into the message, which outlives the call).
std::vector<StrojProOkno> radkyStroju(const std::vector<StrojOkna>& v) {
  // Sized up front and then filled by index, so row i of the window is row i of the message. An
  // empty message gives an empty vector.
  std::vector<StrojProOkno> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const StrojOkna& a = v[i];
    StrojProOkno& b = r[i];
    // Fields are paired by name, one by one. A field added to both structs but not here would keep
    // its default in the window, and nothing would fail to compile.
    b.nazev = a.nazev, b.popis = a.popis, b.pocitac = a.pocitac, b.system = a.system, b.typ = a.typ;
    b.zakaznik = a.zakaznik, b.naposledy = a.naposledy, b.technici = a.technici, b.glyf = a.glyf;
    b.skupina = a.skupina, b.stavText = a.stavText, b.akce = a.akce, b.bublina = a.bublina;
    b.varovani = a.varovani, b.verze = a.verze, b.druhVerze = a.druhVerze, b.podStavem = a.podStavem;
    b.disk = a.disk, b.nabehl = a.nabehl, b.prihlasen = a.prihlasen, b.poznamka = a.poznamka;
    b.zakazano = a.zakazano, b.automatickyNahravat = a.automatickyNahravat, b.smiNahravat = a.smiNahravat;
    b.id = a.id, b.dostupny = a.dostupny, b.bezi = a.bezi;
    // These two cannot be plain copies, because the message and the window use different enum
    // types for them.
    b.druhAkce = druhTlacitka(a.druhAkce), b.znak = znakRadku(a.znak);
  }
  return r;
}

// Follows the pattern of radkyStroju, including its lifetime rule: the rows must not be used after
// the message they were made from is gone.
std::vector<RelaceProOkno> radkyRelaci(const std::vector<RelaceOkna>& v) {
  std::vector<RelaceProOkno> r(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const RelaceOkna& a = v[i];
    RelaceProOkno& b = r[i];
    b.nazev = a.nazev, b.popis = a.popis, b.stav = a.stav, b.kod = a.kod, b.zakaznik = a.zakaznik;
    b.kdy = a.kdy, b.trvani = a.trvani, b.duvod = a.duvod, b.druh = a.druh, b.glyf = a.glyf;
    b.stavText = a.stavText, b.cas = a.cas, b.casBezi = a.casBezi, b.akce = a.akce, b.druha = a.druha;
    b.bublina = a.bublina, b.zakazano = a.zakazano, b.kryti = a.kryti, b.technik = a.technik, b.dni = a.dni;
    b.cizi = a.cizi, b.strojId = a.strojId, b.dostupny = a.dostupny;
    b.druhAkce = druhTlacitka(a.druhAkce), b.znak = znakRadku(a.znak);
  }
  return r;
}

}  // namespace

// The same text goes to the clipboard and into the drawing state. Only an unlocked console is also
// switched to section 0; while it is locked the section stays as it was.
void Skorapka::zpracuj(zpravy::UkazPozvanku& z) {
  o_.doSchranky(z.text);
  s_.kresleniPozvanka(z.text);
  if (h_.technikOdemcen) s_.kresleniSekce(0);
}

void Skorapka::zpracuj(zpravy::StavPozvanky& z) { s_.kresleniStavPozvanky(z.text); }

void Skorapka::zpracuj(zpravy::NabidkaStavu& z) {
  std::string radky;
  // One line for each item, key and label parted by a tab: items (a, A) and (b, B) become
  // "a\tA\nb\tB\n". Neither part is escaped, so both must be free of tabs and newlines. No items
  // give an empty string.
  for (const auto& p : z.polozky) radky += fmt::format("{}\t{}\n", p.Klic, p.Stitek);
  s_.kresleniNabidkaStavu(radky);
}

// The temporary vector lives until the end of this full expression, so it covers the whole call
// but nothing after it.
void Skorapka::zpracuj(zpravy::Stroje& z) { s_.kresleniNastavStrojeZ(radkyStroju(z.stroje)); }

void Skorapka::zpracuj(zpravy::NastavPrehled& z) {
  s_.kresleniPrehled(z.relaciDnes, z.relaciVcera, z.cas, z.strojuDostupnych, z.strojuCelkem);
}

// The ids go over as a bare pointer and a count, valid only while the message lives. With no ids
// the count is 0 and the pointer must not be read.
void Skorapka::zpracuj(zpravy::Posledni& z) { s_.kresleniPosledniStroje(z.id.data(), static_cast<int>(z.id.size())); }

void Skorapka::zpracuj(zpravy::ZobrazeniStroju& z) { s_.kresleniZobrazeniStroju(z.skupiny, z.dlazdice); }

void Skorapka::zpracuj(zpravy::StrojuNaStrance& z) { s_.kresleniStrojeNaStrance(z.n); }

void Skorapka::zpracuj(zpravy::Relace& z) { s_.kresleniNastavRelaceZ(radkyRelaci(z.relace)); }

void Skorapka::zpracuj(zpravy::VolbyFiltru& z) {
  // The opening call has to come before the choices are added, and it is made even when both lists
  // are empty. Customers and technicians then go in one by one, in message order.
  s_.kresleniVolbyRelaciZacni();
  for (const auto& t : z.zakaznici) s_.kresleniVolbaZakaznikaRelaci(t);
  for (const auto& t : z.technici) s_.kresleniVolbaTechnikaRelaci(t);
}

void Skorapka::zpracuj(zpravy::CelkemRelaci& z) { s_.kresleniRelaceStranka(z.celkem, z.nejaka); }

void Skorapka::zpracuj(zpravy::RelaciNaStrance& z) { s_.kresleniRelaceNaStrance(z.n); }

}  // namespace okno
