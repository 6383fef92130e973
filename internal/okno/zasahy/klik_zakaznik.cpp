// The actions of the customer's screens and the sign-in: the number, the connection request, the
// invitation, the rights and who has access, settings and its menu, installation and the recording
// consent.
#include "okno/zasahy/klik.hpp"

#include <fmt/format.h>
#include <string.h>

#include <array>

#include "okno/most/zokna.hpp"
#include "okno/zasahy/idy.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

// A secret's bytes are overwritten before their memory goes back.
struct Tajne {
  std::string text;
  // A plain memset could be left out by the compiler, as nothing reads the text afterwards;
  // explicit_bzero may not be.
  ~Tajne() { explicit_bzero(text.data(), text.size()); }
};

// A field's text cut to 255 UTF-16 units, zero-terminated, overwritten when done.
struct TextPole {
  // A UTF-16 unit needs at most three bytes of UTF-8, and one more byte holds the closing zero.
  // Starting from zeros makes an empty text end at its first byte, which is what `prazdny` tests.
  std::array<char, 3 * 255 + 1> b{};
  explicit TextPole(std::string_view s) { zaklad::kopirujJednotky(s, 255, b.data()); }
  ~TextPole() { explicit_bzero(b.data(), b.size()); }
  bool prazdny() const { return b[0] == 0; }
};

}  // namespace

void Dispecer::kopirovatCislo(int, bool) {
  // At most 63 bytes, cut between characters. Before there is a number the click does nothing, not
  // even the toast.
  const std::string_view cislo = zaklad::orizniNaHraniciZnaku(s_.kod.pohled(), 63);
  if (cislo.empty()) return;
  k_.doSchranky(cislo);
  s_.kresleniToast("Zkopírováno");
  k_.casovac(1, 3100);
  k_.prekresli();
}

void Dispecer::trvalyPristup(int, bool) {
  if (h_.trvalyPristup) chceZrusitTrvalyZOkna();
  else chceTrvalyZOkna();
}

void Dispecer::prihlasitProhlizecem(int, bool) {
  // The previous code and its validity are cleared first, so they don't stay on the screen while
  // the portal is asked for a new one.
  s_.kresleniKodParovani("");
  s_.kresleniPlatnostKodu("");
  s_.kresleniStavPrihlaseni("Ptám se portálu na kód…");
  k_.ukazDomov(true);
  k_.prekresli();
  chcePrihlasitZOkna();
}

void Dispecer::odpovedNaZadost(int id, bool) {
  // Only the first answer to a request is sent, but the rest runs on every click, so the screen is
  // left either way.
  rozhodniZadost(id == idy::ZadostAno);
  // Home: an unlocked technician's is the console.
  k_.ukazDomov(false);
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  fokus(idy::KopirovatCislo);
  k_.prekresli();
}

void Dispecer::zapamatovatZadost(int, bool) {
  s_.kresleniNavratPoVypadku(!s_.kresleniJeNavratPoVypadku());
  k_.prekresli();
}

void Dispecer::odpovedNaPozvani(int id, bool) {
  k_.odpovezNaPozvani(id == idy::PozvaniAno ? 1 : id == idy::PozvaniNe ? 0 : 2);  // 2: PozvaniPozdeji
}

void Dispecer::prihlasEmailem(int, bool) {
  // A second click while a sign-in runs must not send the password again.
  if (h_.prihlasovani) return;
  // The temporary Tajne lives until the end of this statement: long enough for TextPole to copy
  // from it, and then the shell's string is overwritten too.
  const TextPole email(Tajne{k_.textPole(NativniPole::Email)}.text);
  const TextPole heslo(Tajne{k_.textPole(NativniPole::Heslo)}.text);
  if (!email.prazdny() && !heslo.prazdny()) {
    // Both are valid UTF-8 here: the copy turned any invalid byte into U+FFFD.
    chcePrihlasitHeslemZOkna(email.b.data(), heslo.b.data(), s_.kresleniJeZustatPrihlasen() ? 1 : 0);
    // Emptied only after the password was handed over. If the e-mail is missing, what the user
    // typed stays in the field.
    k_.vyprazdniPole(NativniPole::Heslo);
    return;
  }
  // With both fields empty, the e-mail is asked for first.
  const bool bezEmailu = email.prazdny();
  s_.kresleniStavPrihlaseni(bezEmailu ? "Vyplňte prosím e-mail." : "Vyplňte prosím heslo.");
  fokus(bezEmailu ? idy::PoleEmailu : idy::PoleHesla);
  k_.prekresli();
  k_.fokus(bezEmailu ? NativniPole::Email : NativniPole::Heslo);
}

void Dispecer::pozvat(int, bool) {
  if (h_.smiPozvat) chcePozvatZOkna();
}

void Dispecer::emailemMisto(int, bool) {
  // The wait for the browser's confirmation ends before the e-mail form replaces it.
  opustilParovaniZOkna();
  s_.kresleniStavPrihlaseni("");
  s_.kresleniNastavObrazovku(obrazovka::PrihlaseniEmailem);
  fokus(idy::PoleEmailu);
  k_.prekresli();
  k_.fokus(NativniPole::Email);
}

void Dispecer::kodPozvankyOtevrit(int, bool) {
  s_.kresleniStavPozvanky("");
  s_.kresleniPozvankaVymaz();
  s_.kresleniKodPozvankyPozdeji(false);
  s_.kresleniNastavObrazovku(obrazovka::KodPozvanky);
  fokus(idy::PoleKoduPozvanky);
  k_.prekresli();
  // The native fields are placed for the new screen before one of them gets the focus.
  k_.umistiPole();
  k_.fokus(NativniPole::KodPozvanky);
}

void Dispecer::kodPozvanky(int, bool) {
  if (s_.kresleniPozvankaUplna()) {
    // A local copy keeps the pointer passed below valid for the whole call.
    const std::string kod = s_.kresleniPozvankaText();
    s_.kresleniStavPozvanky("Ptám se portálu…");
    k_.prekresli();
    chceKodPozvankyZOkna(kod.c_str());
    return;
  }
  int prazdnych = 0;
  // A box whose character is 0 is empty: "abcde" leaves 3 of 8.
  for (int i = 0; i < 8; ++i) prazdnych += s_.kresleniPozvankaZnakNa(i) == 0 ? 1 : 0;
  s_.kresleniStavPozvanky(prazdnych == 1 ? fmt::format("Kód má {} znaků — jedno okénko ještě čeká.", 8)
                                         : fmt::format("Kód má {} znaků — {} okének ještě čeká.", 8, prazdnych));
  k_.prekresli();
  k_.fokus(NativniPole::KodPozvanky);
}

// Shared by several back buttons. Each id clears what its own screen left behind, then all of them
// go home, which is the console for an unlocked technician.
void Dispecer::zpet(int id, bool) {
  if (id == idy::ZpetZPrihlaseni || id == idy::ZpetZHesla) s_.kresleniStavPrihlaseni("");
  // Nobody waits for the browser's confirmation any more: its polling at the portal ends.
  if (id == idy::ZpetZPrihlaseni) opustilParovaniZOkna();
  if (id == idy::ZpetZPozvanky) s_.kresleniStavPozvanky("");
  if (id == idy::ZpetZHesla) k_.vyprazdniPole(NativniPole::Heslo);
  k_.ukazDomov(false);
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  k_.prekresli();
}

void Dispecer::pravoZakaznika(int id, bool) {
  // The state refuses a right that isn't applicable, and then there is nothing to repaint.
  if (s_.kresleniPrepniPravo(idy::PravaZakaznika.index(id))) k_.prekresli();
}

void Dispecer::navic(int id, bool) { chceNavicZOkna(id == idy::NavicAno ? 1 : 0); }

void Dispecer::ulozitPrava(int, bool) {
  s_.kresleniPristupHlaska("Ukládám…", true);
  k_.prekresli();
  int maska = 0;
  // Bit n stands for right n: with 0, 1 and 3 on, the mask is 1 + 2 + 8 = 11.
  for (int n = 0; n < MaxPrav; ++n) maska |= s_.kresleniJePravo(n) ? 1 << n : 0;
  chcePristupZOkna(maska, s_.kresleniPristupKlic() ? 1 : 0);
}

void Dispecer::zrusitPrava(int, bool) {
  s_.kresleniPristupHlaska("", false);
  chceOtevritPristupZOkna();
}

// In place of a right's number, which is 0 to 3 in kdoPravo, -1 asks for the technician to be
// removed.
void Dispecer::kdoOdebrat(int id, bool) { kdoTechnikZOkna(idy::KdoOdebrat.index(id), -1); }

void Dispecer::kdoPravo(int id, bool) {
  // Four rights belong to each technician: index 11 is technician 2, right 3.
  const int n = idy::KdoPravo.index(id);
  kdoTechnikZOkna(n / 4, n % 4);
}

void Dispecer::nastaveniZNabidky(int, bool) {
  zavriNabidku();
  chceNastaveniZOkna();
}

void Dispecer::napoveda(int, bool) {
  zavriNabidku();
  k_.prekresli();
  chceNapoveduZOkna();
}

void Dispecer::oAplikaci(int, bool) {
  zavriNabidku();
  ukazOAplikaci();
  k_.prekresli();
}

void Dispecer::ukoncit(int, bool) {
  zavriNabidku();
  k_.zavri();
}

void Dispecer::kopirovatVlastniCislo(int, bool) {
  std::array<char, 63> cislo{};
  s_.kresleniKodProSchranku(cislo);
  // Built from the pointer alone, so the text ends at the first zero and the rest of the buffer
  // isn't copied along.
  k_.doSchranky(std::string_view(cislo.data()));
  s_.kresleniToast("Vaše číslo je ve schránce");
  k_.prekresli();
}

void Dispecer::zapamatovatMe(int, bool) {
  s_.kresleniZustatPrihlasen(!s_.kresleniJeZustatPrihlasen());
  k_.prekresli();
}

void Dispecer::poleCisla(int, bool) {
  k_.prekresli();
  k_.fokus(NativniPole::Cislo);
}

// ---- installation

void Dispecer::otevritInstalaci(int, bool) { k_.ukazInstalaci(false); }

void Dispecer::opustInstalaci(int, bool) {
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  // The whole surface is kept only for an unlocked technician's console.
  k_.naCelouPlochu(h_.technikOdemcen);
  k_.umistiPole();
  k_.prekresli();
}

void Dispecer::volbaInstalace(int id, bool) {
  // The choice is stored under the widget's id itself, and `instalovat` reads it back by the same
  // ids.
  s_.kresleniVolbaInstalace(id, !s_.kresleniJeVolbaInstalace(id));
  k_.prekresli();
}

void Dispecer::instalovat(int, bool) {
  // The phase and the empty step are drawn before the request, so the screen has already changed
  // when the installation starts.
  s_.kresleniFazeInstalace(1);
  s_.kresleniKrokInstalace("");
  k_.prekresli();
  chceInstalovatZOkna(s_.kresleniJeVolbaInstalace(idy::VolbyInstalace(0)) ? 1 : 0,
                      s_.kresleniJeVolbaInstalace(idy::VolbyInstalace(1)) ? 1 : 0,
                      s_.kresleniJeVolbaInstalace(idy::VolbyInstalace(2)) ? 1 : 0);
}

void Dispecer::dokoncitInstalaci(int id, bool ctrl) {
  // In phase 2 the application finishes the installation. In any other phase this button only
  // leaves the screen.
  if (s_.kresleniJeFazeInstalace() == 2) return dokonciInstalaciZOkna();
  opustInstalaci(id, ctrl);
}

// ---- the recording consent

void Dispecer::souhlasNahravani(int id, bool) {
  // The answers in button order: the first gives 1, the second 0, the third 2. The index must stay
  // between 0 and 2, because the array isn't bounds-checked.
  constexpr std::array<int, 3> volby{1, 0, 2};
  k_.uzavriDotazNahravani(volby[idy::SouhlasNahravani.index(id)]);
}

}  // namespace okno
