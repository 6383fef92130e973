#include "okno/zasahy/vstup.hpp"

#include <cstdlib>
#include <utility>

#include "okno/most/zokna.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {

// The caption of 41 design units; the band of the frame's width and its padding, 4 + 4 pixels at
// 96 DPI; the console never smaller than 1000 × 700 design units.
int vyskaTitulku(float meritko) { return static_cast<int>(41 * meritko); }
int sirkaOkraje(float meritko) { return static_cast<int>(8 * meritko); }
Velikost nejmensiKonzole(float meritko) { return {static_cast<int>(1000 * meritko), static_cast<int>(700 * meritko)}; }

namespace {
// Two caption presses make a double click within this time and distance.
constexpr std::uint32_t DvojklikMs = 500;
constexpr int DvojklikPixelu = 2;

bool modifikator(std::int32_t k) {
  return k == vk::Shift || k == vk::Ctrl || k == vk::Alt || k == vk::LevyWin || k == vk::PravyWin;
}

// The keyboard field of an element that is one.
std::optional<NativniPole> poleProvku(int id) {
  switch (id) {
    case idy::PoleEmailu: return NativniPole::Email;
    case idy::PoleHesla: return NativniPole::Heslo;
    case idy::PoleKoduPozvanky: return NativniPole::KodPozvanky;
    case idy::PoleCisla: return NativniPole::Cislo;
    default: return std::nullopt;
  }
}
}  // namespace

// ---- pointer

void VstupOkna::najeto(const UdalostMysi& u) {
  if (z_.kresleniNastavNad(u.x, u.y, false, false)) k_.prekresli();
}

void VstupOkna::pohyb(const UdalostMysi& u, bool levePodrzeno) {
  if (levePodrzeno) {
    if (s_.tahZalozky.ceka || s_.soubory.posuvnik) {
      if (s_.tahZalozky.ceka) s_.kresleniTahZalozky(static_cast<float>(u.x), false, 0);
      else s_.kresleniSouboryPosuvnik(static_cast<float>(u.x), static_cast<float>(u.y));
      k_.prekresli();
      return;
    }
    if (s_.soubory.tahCeka && s_.kresleniSouboryTah(static_cast<float>(u.x), static_cast<float>(u.y))) k_.prekresli();
  }
  najeto(u);
}

void VstupOkna::stisk(const UdalostMysi& u) {
  if (odmitnout(u.vlozena)) return;
  const int id = z_.kresleniCoJePod(u.x, u.y);
  verzePriStisku_ = s_.verzeObrazovky;
  // A field keeps the keyboard only while its own element is pressed.
  const NativniPole f = k_.fokusovane();
  const bool hledani = f == NativniPole::HledaniVlevo || f == NativniPole::HledaniVpravo;
  if (f == NativniPole::Prejmenovani || (hledani && !idy::PoleHledaniPanelu.obsahuje(id)) ||
      (f == NativniPole::Cislo && id != idy::PoleCisla) ||
      (f == NativniPole::KodPozvanky && id != idy::PoleKoduPozvanky))
    k_.fokus(NativniPole::Okno);
  const float x = static_cast<float>(u.x), y = static_cast<float>(u.y);
  z_.kresleniNastavNad(u.x, u.y, true, false);
  z_.kresleniNastavFokusMysi(id);
  s_.kresleniZacniTahZalozky(x, y, false, 0, id);
  if (s_.kresleniJeTechnik() && s_.kresleniJeZalozkaSouboru() && !s_.kresleniSouboryZacniPosuvnik(x, y, id))
    s_.kresleniSouboryZacniTah(x, y, id);
  k_.prekresli();
}

void VstupOkna::uvolneni(const UdalostMysi& u) {
  if (odmitnout(u.vlozena)) return;  // the grab ends by itself
  const auto stisknutoNa = std::exchange(verzePriStisku_, std::nullopt);
  const int id = z_.kresleniCoJePod(u.x, u.y);
  const float x = static_cast<float>(u.x), y = static_cast<float>(u.y);
  z_.kresleniNastavNad(u.x, u.y, false, true);
  k_.prekresli();
  // A press this window never saw (it began in the session view, whose grab a question or another
  // screen ended) or one on a screen a post has replaced since: the user answered nothing seen.
  if (!stisknutoNa || *stisknutoNa != s_.verzeObrazovky) return;
  int od = 0, kam = 0;
  if (s_.kresleniPustZalozku(od, kam) && od != kam) {
    zalozkaPresunutaZOkna(od, kam);
    k_.prekresli();
    return;
  }
  if (s_.kresleniSouboryPustPosuvnik() || d_.dokonciTah(x, y, id)) return;
  if (id == 0) {
    if (!podOtazkou()) d_.dokonciUpravy(0);  // a click on the question's box ends no edit under it
    s_.kresleniZavriNabidku();
    k_.prekresli();
    return;
  }
  if (id == idy::PoleKoduPozvanky) {
    if (const int box = s_.kresleniPozvankaPodBodem(x, y); box >= 0) s_.kresleniPozvankaKurzor(box);
  } else if (id == idy::PoleCisla) {
    if (const int box = s_.kresleniCisloPodBodem(x, y); box >= 0) s_.kresleniCisloKurzor(box);
  }
  // The action of what is under the pointer at release, wherever the press was.
  d_.provedAkci(id, u.mod.ctrl);
}

void VstupOkna::pravaUvolneni(const UdalostMysi& u) {
  if (!s_.kresleniJeTechnik() || !s_.kresleniJeZalozkaSouboru()) return;
  const int id = z_.kresleniCoJePod(u.x, u.y);
  if (!s_.kresleniSouboryNabidka(static_cast<float>(u.x), static_cast<float>(u.y), id)) return;
  z_.kresleniNastavNad(u.x, u.y, false, false);
  k_.prekresli();
}

void VstupOkna::kolecko(const UdalostMysi& u, int delta) {
  // Scrolling a consent screen's list is no answer, but what the customer is shown is the customer's.
  if (odmitnout(u.vlozena)) return;
  // Less than a notch (a fine wheel's part-turn) scrolls nothing; what a question covers neither.
  if ((delta > -120 && delta < 120) || podOtazkou()) return;
  if (!s_.kresleniKolecko(delta / 120)) return;
  z_.kresleniNastavNad(u.x, u.y, false, false);
  k_.prekresli();
}

void VstupOkna::opusteni() {
  z_.kresleniNastavNad(-1, -1, false, true);
  k_.prekresli();
}

// ---- keys

bool VstupOkna::klavesa(const UdalostKlavesy& u) {
  if (odmitnout(u.vlozena)) return false;
  const bool klavesa = klavesaDole(u);
  const bool znakPouzit = u.znak != 0 && znak(u.znak);
  return klavesa || znakPouzit;
}

void VstupOkna::dalsiFokus(bool zpet) {
  const int id = z_.kresleniDalsiFokus(z_.kresleniFokus(), zpet);
  // A stop the list's band cuts scrolls into view: what has the focus is seen.
  if (const float o = z_.kresleniOdhal(id); o != 0) s_.kresleniPosunSeznamu(o);
  s_.kresleniOdhalPolozkuNabidky(id);  // a menu taller than the window: its row comes into view
  z_.kresleniNastavFokus(id);
  k_.prekresli();
  // Tab into an edit field gives it the keyboard, out of one takes it back.
  if (const auto pole = poleProvku(id)) k_.fokus(*pole);
  else if (k_.fokusovane() != NativniPole::Okno) k_.fokus(NativniPole::Okno);
}

void VstupOkna::zavriHledani() {
  s_.kresleniHledaniAktivni(false);
  s_.kresleniZavriHledani();
}

bool VstupOkna::zkratka(const UdalostKlavesy& u) {
  const auto [ctrl, shift, alt] = u.mod;
  const std::int32_t k = u.klavesa;
  if (s_.kresleniJeZkratka(0, k, ctrl, shift, alt)) {
    // As a click on the field: it takes the keyboard from an edit field and ends the note's edit.
    // Where no search is drawn (a tab in front), there is nothing to type into.
    if (!s_.kresleniUkazujeHledani()) return true;
    if (k_.fokusovane() != NativniPole::Okno) k_.fokus(NativniPole::Okno);
    d_.provedAkci(idy::PoleHledani);
    return true;
  }
  if (s_.kresleniJeZkratka(1, k, ctrl, shift, alt)) {
    const int cislo = k - '0';
    if (cislo == 1) d_.vyberZalozku(-1);
    else if (cislo >= 2 && cislo <= 9 && cislo - 2 < s_.kresleniPocetZalozek()) d_.vyberZalozku(cislo - 2);
    return true;
  }
  if (s_.kresleniJeZkratka(2, k, ctrl, shift, alt)) {
    const int i = s_.kresleniAktivniZalozka();
    if (i >= 0) zavritZalozkuZOkna(i, s_.kresleniJeZalozkaSouboruI(i) ? 1 : 0);
    return true;
  }
  return false;
}

bool VstupOkna::klavesaDole(const UdalostKlavesy& u) {
  const std::int32_t k = u.klavesa;
  const bool technik = s_.kresleniJeTechnik();
  // The application's question answers keys only where the last frame showed it.
  const bool otazka = s_.kresleniSouboryJeOtazka() && z_.otazkaVidet;
  auto odpovez = [&] {
    if (k == vk::Enter) d_.odpovezNaOtazku(0);
    if (k == vk::Escape) d_.odpovezNaOtazku(2);
    return true;  // every other key waits for the answer
  };
  // A held key's repeats answer no question: it was pressed before the question could be seen.
  if (u.opakovana && (podOtazkou() || odmitnoutVstup(s_.kresleniObrazovka(), true))) return true;
  if (s_.kresleniObrazovka() == obrazovka::DotazNahravani && k == vk::Escape) {
    d_.provedAkci(idy::SouhlasNahravani(1));
    return true;
  }
  const bool soubory = technik && s_.kresleniJeZalozkaSouboru();
  if (technik && !soubory && otazka) return odpovez();
  // A question on the files tab holds every key, but the Escape that closes a menu left under it.
  if (soubory && s_.kresleniSouboryOtazkaOtevrena() && !(k == vk::Escape && s_.kresleniSouboryJeNabidka())) {
    if (otazka) return odpovez();
    if (k == vk::Enter) d_.potvrdSmazani();
    if (k == vk::Escape) s_.kresleniSouboryZavriOtazku(), k_.prekresli();
    return true;
  }
  if (technik && s_.kresleniZachytavanaZkratka() >= 0) {
    if (modifikator(k)) return true;
    const int slot = s_.kresleniZachytavanaZkratka();
    s_.kresleniZachytavejZkratku(-1);
    if (k != vk::Escape) zkratkaZachycenaZOkna(slot, k, u.mod.ctrl, u.mod.shift, u.mod.alt);
    k_.prekresli();
    return true;
  }
  if (technik && zkratka(u)) return true;
  if (u.mod.ctrl && !u.mod.alt && k == vk::V && !s_.kresleniJeHledaniAktivni() && s_.kresleniMuzeVlozitKod() &&
      !z_.hlavni().prazdny(idy::PoleCisla)) {
    k_.fokus(NativniPole::Cislo);
    k_.vlozKodZeSchranky();
    return true;
  }
  if (technik && s_.kresleniJeHledaniAktivni()) {
    switch (k) {
      case vk::Backspace:
      case vk::Mezernik: return true;  // their characters edit the text
      case vk::Tab: zavriHledani(); return k_.prekresli(), true;
      case vk::Enter:
        s_.kresleniOtevriPrvniVysledek();
        zavriHledani();
        return k_.prekresli(), true;
      case vk::Escape:
        if (!s_.kresleniJeHledani()) zavriHledani();
        else {
          s_.kresleniHledaniVymaz();
          if (s_.kresleniSekceCislo() == 2) relaceZnovuZOkna();
        }
        return k_.prekresli(), true;
      default: break;
    }
  }
  if (soubory) {
    if (k == vk::Escape && s_.kresleniSouboryJeNabidka()) {
      s_.kresleniSouboryZavriNabidku();
      return k_.prekresli(), true;
    }
    if (s_.kresleniSouboryOtazkaOtevrena()) return true;
    if (k == vk::Delete) return d_.smazVybrane(), true;
    if (k == vk::F2) return k_.zacniPrejmenovani(), true;
  }
  switch (k) {
    case vk::Tab: return dalsiFokus(u.mod.shift), true;
    case vk::PageUp:
    case vk::PageDown:
      if (s_.kresleniPosunSeznamu(k == vk::PageDown ? z_.kresleniStrankaSeznamu() : -z_.kresleniStrankaSeznamu()))
        k_.prekresli();
      return true;
    case vk::Enter:
    case vk::Mezernik:
      // Extra rights are granted only after each was in sight: before, the key pages the list on.
      if (s_.kresleniObrazovka() == obrazovka::ZadostNavic && z_.kresleniFokus() == idy::NavicAno &&
          s_.kresleniPosunSeznamu(z_.kresleniStrankaSeznamu())) {
        k_.prekresli();
        return true;
      }
      // A focus the wheel has scrolled out of sight is brought back first, not pressed unseen.
      if (s_.kresleniOdhalPolozkuNabidky(z_.kresleniFokus())) return k_.prekresli(), true;
      if (const float o = z_.kresleniOdhal(z_.kresleniFokus()); o != 0 && z_.hlavni().prazdny(z_.kresleniFokus())) {
        if (s_.kresleniPosunSeznamu(o)) k_.prekresli();
        return true;
      }
      // A focus left on what the outage notice now hides does nothing.
      if (z_.kresleniMuzeFokus(z_.kresleniFokus())) d_.provedAkci(z_.kresleniFokus(), u.mod.ctrl);
      return true;
    case vk::Escape:
      if (!soubory && s_.kresleniObrazovka() == obrazovka::Zadost) d_.provedAkci(idy::ZadostNe);
      return true;
    default: return false;
  }
}

// The application's question where the last frame showed it, or the files tab's own on its tab.
bool VstupOkna::podOtazkou() const {
  return (s_.kresleniSouboryJeOtazka() && z_.otazkaVidet) ||
         (s_.kresleniJeTechnik() && s_.kresleniJeZalozkaSouboru() && s_.kresleniSouboryOtazkaOtevrena());
}

bool VstupOkna::znak(char32_t c) {
  if (c != vk::Backspace && c < 0x20) return false;
  if (podOtazkou()) return true;  // no character edits the text under the question
  const bool technik = s_.kresleniJeTechnik();
  if (s_.kresleniJeUpravaPoznamky() && s_.kresleniJeVybranStroj()) {
    if (c == vk::Backspace) s_.kresleniPoznamkaZpet();
    else s_.kresleniPoznamkaZnak(c);
    k_.prekresli();
    return true;
  }
  if (technik && s_.kresleniJeHledaniAktivni()) {
    if (c == vk::Backspace) s_.kresleniHledaniZpet();
    else s_.kresleniHledaniZnak(c);
    if (s_.kresleniSekceCislo() == 2) relaceZnovuZOkna();
    k_.prekresli();
    return true;
  }
  return false;
}

// ---- caption

Okraj VstupOkna::okraj(int x, int y, int sirka, int vyska, bool maximalizovano) const {
  if (!s_.kresleniJeTechnik() || s_.kresleniJeCelaObrazovka()) return Okraj::Klient;
  const float m = s_.kresleniMeritko();
  if (!maximalizovano) {
    const int b = sirkaOkraje(m);
    const bool l = x < b, r = x >= sirka - b, t = y < b, d = y >= vyska - b;
    if (t && l) return Okraj::VlevoNahore;
    if (t && r) return Okraj::VpravoNahore;
    if (d && l) return Okraj::VlevoDole;
    if (d && r) return Okraj::VpravoDole;
    if (t) return Okraj::Nahore;
    if (d) return Okraj::Dole;
    if (l) return Okraj::Vlevo;
    if (r) return Okraj::Vpravo;
  }
  // The caption's buttons and tabs are client: only its empty parts move the window.
  if (y < vyskaTitulku(m) && z_.kresleniCoJePod(x, y) == 0) return Okraj::Titulek;
  return Okraj::Klient;
}

bool VstupOkna::dvojklikTitulku(const UdalostMysi& u) {
  const bool dvojklik = byloTitulku_ && u.cas - posledniTitulek_.cas <= DvojklikMs &&
                        std::abs(u.x - posledniTitulek_.x) <= DvojklikPixelu &&
                        std::abs(u.y - posledniTitulek_.y) <= DvojklikPixelu;
  byloTitulku_ = !dvojklik;  // a third press starts the next pair
  posledniTitulek_ = u;
  return dvojklik;
}

}  // namespace okno
