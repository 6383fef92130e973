// The actions of the files tab: panes, rows, the question and its menu, and the drag between the
// panes.
#include "okno/zasahy/klik.hpp"

#include "okno/most/zokna.hpp"
#include "okno/zasahy/idy.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

// Cuts the text to `jednotek` UTF-16 units and widens it. The buffer holds three bytes for each
// unit, enough for every character: one of four UTF-8 bytes takes two units. The string is then
// shortened to the length the copy returned.
std::u16string doUtf16(std::string_view s, std::size_t jednotek) {
  std::string kratsi(3 * jednotek, '\0');
  kratsi.resize(zaklad::kopirujJednotky(s, jednotek, kratsi.data()));
  return zaklad::naUtf16(kratsi);
}

void Dispecer::odpovezNaOtazku(int volba) {
  // The box is read before the question closes, so the answer can't depend on what closing does to
  // it.
  const bool neptat = s_.kresleniSouboryNeptat();
  s_.kresleniSouboryZavriOtazku();
  chceOdpovedNaOtazkuZOkna(volba, neptat ? 1 : 0);
  k_.prekresli();
}

// Collects the selection in order until the next name would pass `Max`, counted in UTF-16 units
// with one separator between names. Names of 255 units: 32 take 32 * 255 + 31 = 8191 and fit, a
// 33rd would make 8447. The loop stops there, so a shorter name further on is not taken either.
std::vector<std::string_view> Dispecer::vybranaJmena() const {
  constexpr std::size_t Max = 8192;
  std::vector<std::string_view> jmena;
  std::size_t jednotek = 0;
  for (std::string_view j : s_.kresleniSouboryVybrane(true)) {
    const std::size_t oddelovac = jmena.empty() ? 0 : 1;
    if (jednotek + oddelovac + zaklad::jednotkyUtf16(j) > Max) break;  // a name never half
    jednotek += oddelovac + zaklad::jednotkyUtf16(j);
    jmena.push_back(j);
  }
  return jmena;
}

void Dispecer::potvrdSmazani() {
  // The names and the box are both read while the question is still open. A ticked box is kept
  // even when no name is selected.
  const std::vector<std::string_view> jmena = vybranaJmena();
  const bool neptat = s_.kresleniSouboryNeptat();
  s_.kresleniSouboryZavriOtazku();
  if (neptat) {
    s_.kresleniSouboryMazatBezPtani(true);
    chceMazatBezPtaniZOkna(1);
  }
  if (!jmena.empty()) {
    chceSmazatZOkna(s_.soubory.aktivni, jmena);
    // Cleared only after the request went out, because `jmena` holds views and not copies.
    s_.kresleniSouboryZrusVyber(s_.soubory.aktivni);
  }
  k_.prekresli();
}

void Dispecer::smazVybrane() {
  const std::vector<std::string_view> jmena = vybranaJmena();
  if (jmena.empty()) return;
  if (s_.kresleniSouboryJeMazatBezPtani()) {
    chceSmazatZOkna(s_.soubory.aktivni, jmena);
    s_.kresleniSouboryZrusVyber(s_.soubory.aktivni);
  } else {
    // The selection stays as it is: potvrdSmazani collects it again once the user agrees.
    s_.kresleniSouboryOtazkaMazani();
  }
  k_.prekresli();
}

// Returns true when the release ended a drag, and false when the caller has to handle it as a
// click. A drag dropped where nothing takes it gives n = 0: no transfer, the selection stays, yet
// the release is still used up.
bool Dispecer::dokonciTah(float x, float y, int id) {
  if (!s_.kresleniSouboryJeTah()) {
    s_.kresleniSouboryKonecTahu();  // a press that never moved is a click
    return false;
  }
  // Remembered before the drop, since the selection to clear is the source pane's and not the
  // target's.
  const int zdroj = s_.soubory.tahPanel;
  bool zeStroje = false;
  std::string_view cil;
  const int n = s_.kresleniSouboryPust(x, y, id, zeStroje, cil);
  for (int i = 0; i < n; ++i) {
    const auto jmeno = s_.kresleniSouboryTazena(i, true);
    if (!jmeno) break;
    chcePrenosZOkna(zeStroje ? 1 : 0, *jmeno, cil);
  }
  if (n > 0) s_.kresleniSouboryZrusVyber(zdroj);
  // The drag ends only after the loop, which still reads the dragged names from it.
  s_.kresleniSouboryKonecTahu();
  k_.prekresli();
  return true;
}

// ---- actions

void Dispecer::skryteSoubory(int, bool) {
  s_.kresleniSouborySkryte(!s_.kresleniJeSkryte());
  chceSkryteZOkna(s_.kresleniJeSkryte() ? 1 : 0);
  k_.prekresli();
}

void Dispecer::nadrazenaSlozka(int id, bool) {
  const int p = idy::NadrazenaSlozka.index(id);
  s_.kresleniSouboryAktivni(p);
  chceSlozkuZOkna(p, "..");
  k_.prekresli();
}

void Dispecer::segmentCesty(int id, bool) {
  // Sixteen segments belong to each pane: index 18 is pane 1, segment 2.
  const int p = idy::SegmentCesty.index(id) / 16, seg = idy::SegmentCesty.index(id) % 16;
  const auto cesta = s_.kresleniSouboryCestaDo(p, seg);
  // A path of 1100 units or more is ignored whole, so the cut to 1099 below never opens a
  // shortened path.
  if (cesta && zaklad::jednotkyUtf16(*cesta) < 1100) {
    s_.kresleniSouboryAktivni(p);
    chceCestuZOkna(p, doUtf16(*cesta, 1099).c_str());
    k_.prekresli();
  }
}

void Dispecer::znameMisto(int id, bool) {
  // Six places belong to each pane: index 8 is pane 1, place 2.
  const int p = idy::ZnameMisto.index(id) / 6;
  s_.kresleniSouboryAktivni(p);
  chceMistoZOkna(p, idy::ZnameMisto.index(id) % 6);
  k_.prekresli();
}

void Dispecer::radekSouboru(int id, bool ctrl) {
  // A thousand ids belong to each pane: index 1002 is pane 1, position 2, which the state then
  // turns into a row of the listing.
  const int p = idy::RadekSouboru.index(id) / 1000;
  const int radek = s_.kresleniSouboryRadek(p, idy::RadekSouboru.index(id) % 1000);
  s_.kresleniSouboryAktivni(p);
  std::string_view jmeno;
  bool slozka = false;
  if (s_.kresleniSouboryPolozka(p, radek, jmeno, slozka)) {
    if (slozka) chceSlozkuZOkna(p, jmeno);
    else s_.kresleniSouboryKlik(p, radek, ctrl);
  }
  k_.prekresli();
}

void Dispecer::polePrejmenovani(int, bool) { k_.fokus(NativniPole::Prejmenovani); }

void Dispecer::poleHledaniPanelu(int id, bool) {
  const int p = idy::PoleHledaniPanelu.index(id);
  s_.kresleniSouboryAktivni(p);
  k_.prekresli();
  k_.fokus(p == 0 ? NativniPole::HledaniVlevo : NativniPole::HledaniVpravo);
}

void Dispecer::razeni(int id, bool) {
  const int p = idy::Razeni.index(id) / 2;
  const bool podleData = id % 2 == 1;
  s_.kresleniSouboryAktivni(p);
  s_.kresleniSouboryRazeni(p, podleData);
  chceRaditSouboryZOkna(p, podleData ? 1 : 0);
  k_.prekresli();
}

void Dispecer::prazdnaPlocha(int id, bool ctrl) {
  const int p = idy::PrazdnaPlocha.index(id);
  s_.kresleniSouboryAktivni(p);
  if (!ctrl) s_.kresleniSouboryZrusVyber(p);
  k_.prekresli();
}

// The question's answers and its don't-ask box, or those of the deletion's question.
void Dispecer::otazkaSouboru(int id, bool) {
  // Both questions use the same ids. When the application's question isn't open, the buttons
  // belong to the deletion's.
  const bool otazka = s_.kresleniSouboryJeOtazka();
  switch (id) {
    case idy::OtazkaSouboru(0):
      if (otazka) odpovezNaOtazku(0);
      else potvrdSmazani();
      return;
    case idy::OtazkaSouboru(1):
      if (otazka) {
        // The answer's number isn't the button's: button 1 answers 2 and button 3 answers 1.
        odpovezNaOtazku(2);
      } else {
        s_.kresleniSouboryZavriOtazku();
        k_.prekresli();
      }
      return;
    case idy::OtazkaSouboru(2):
      s_.kresleniSouboryPrepniNeptat();
      k_.prekresli();
      return;
    case idy::OtazkaSouboru(3): odpovezNaOtazku(1); return;
  }
}

void Dispecer::smazatZNabidky(int, bool) {
  s_.kresleniSouboryZavriNabidku();
  smazVybrane();
}

void Dispecer::prejmenovatZNabidky(int, bool) {
  s_.kresleniSouboryZavriNabidku();
  k_.zacniPrejmenovani();
}

}  // namespace okno
