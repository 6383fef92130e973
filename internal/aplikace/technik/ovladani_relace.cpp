// The visible session's controls and its windows.
#include "aplikace/technik/ovladani_relace.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "okno/most/obrazovka.hpp"

namespace aplikace {

// The composed view is accepted whatever the count, even with 0 monitors. With 2 monitors the
// indexes 0 and 1 pass, while 2 and -1 fail.
bool platnyMonitor(int index, int monitoru) { return index == VsechnyMonitory || (index >= 0 && index < monitoru); }

std::optional<int> sousedniMonitor(int zobrazeny, int monitoru, int krok) {
  if (monitoru < 2) return std::nullopt;
  // From the composed view with 2 monitors, a step of +1 gives 0 + 1 = 1 and a step of -1 gives
  // -1, which is no monitor. There is no wrap-around: from 1 of 2, +1 gives 2 and is refused.
  const int cil = (zobrazeny == VsechnyMonitory ? 0 : zobrazeny) + krok;
  if (cil < 0 || cil >= monitoru) return std::nullopt;
  return cil;
}

// Only a reference to the mutex is kept, so the mutex must outlive this object.
OvladaniRelace::OvladaniRelace(std::mutex& zamekZalozek, OknoOvladani okno)
    : zamek_(zamekZalozek), okno_(std::move(okno)) {}

// Either empty or with both pointers set, so callers use plocha and lista without checking them. A
// missing callback counts as no visible session. The returned pointers share ownership of the bar
// state, which therefore stays valid after a tab closes in the middle of an action.
std::optional<VidetRelace> OvladaniRelace::videt() {
  if (!okno_.videt) return std::nullopt;
  auto v = okno_.videt();
  if (v && (!v->plocha || !v->lista)) return std::nullopt;
  return v;
}

void OvladaniRelace::prepniMonitor(int index) {
  const auto v = videt();
  if (!v) return;
  int monitoru = 0;
  {
    // The index is checked and stored under one lock, so it is judged against the count that
    // belongs to it. The view and the window are called after the lock ends, because the mutex is
    // not recursive and code they reach may need it.
    std::lock_guard z(zamek_);
    monitoru = v->lista->monitoru;
    if (!platnyMonitor(index, monitoru)) return;
    v->lista->monitorVidet = index;
  }
  v->plocha->VyberMonitor(index);
  zavolej(okno_.monitory, monitoru, index);
}

void OvladaniRelace::prepniSousedniMonitor(int krok) {
  const auto v = videt();
  if (!v) return;
  std::optional<int> cil;
  {
    std::lock_guard z(zamek_);
    cil = sousedniMonitor(v->lista->monitorVidet, v->lista->monitoru, krok);
  }
  // Called after the lock is released, since prepniMonitor takes the same mutex. It checks the
  // index again, which covers a monitor count that changed in between.
  if (cil) prepniMonitor(*cil);
}

// Full screen can always be left, but it is entered only with a visible session whose picture is
// allowed to fill the screen. Entering also ends stretching, so the two modes are not on together.
void OvladaniRelace::prepniCelouObrazovku() {
  const bool zapnuta = okno_.jeCelaObrazovka && okno_.jeCelaObrazovka();
  const auto v = videt();
  // A missing obrazNaCelou callback counts as permission, whereas a missing jeCelaObrazovka above
  // counts as not being in full screen.
  const bool muze = v && (!okno_.obrazNaCelou || okno_.obrazNaCelou());
  if (!muze) {
    if (zapnuta) zavolej(okno_.celaObrazovka, false);
    return;
  }
  if (!zapnuta) {
    bool bylo = false;
    {
      std::lock_guard z(zamek_);
      // Reads and clears the flag in one locked step. The view and the bar are told only when
      // stretching was really on.
      bylo = std::exchange(v->lista->roztazeno, false);
    }
    if (bylo) {
      v->plocha->Roztahni(false);
      zavolej(okno_.roztazeni, false);
    }
  }
  zavolej(okno_.celaObrazovka, !zapnuta);
}

void OvladaniRelace::nastavRoztazeniRelace(bool roztahnout) {
  const auto v = videt();
  if (!v) return;
  // Only switching stretching on leaves full screen. Switching it off does not touch the screen
  // mode.
  if (roztahnout && okno_.jeCelaObrazovka && okno_.jeCelaObrazovka()) zavolej(okno_.celaObrazovka, false);
  v->plocha->Roztahni(roztahnout);
  {
    std::lock_guard z(zamek_);
    v->lista->roztazeno = roztahnout;
  }
  zavolej(okno_.roztazeni, roztahnout);
}

void OvladaniRelace::prepnoutKlavesniciRelace() {
  const auto v = videt();
  if (!v) return;
  // The new mode is the opposite of what the view reports, not of the stored klavesnice flag, so
  // the bar state follows the view.
  const bool vzdalena = !v->plocha->JeKlavesniceVzdalena();
  v->plocha->KlavesniceVzdalena(vzdalena);
  {
    std::lock_guard z(zamek_);
    v->lista->klavesnice = vzdalena;
  }
  zavolej(okno_.klavesnice, vzdalena);
}

void OvladaniRelace::nastavKvalituRelace(int volba) {
  // A choice outside the accepted range yields no value, and then nothing is stored, shown or
  // sent.
  if (const auto k = kvalitaZVolby(volba)) {
    nastavVolbu(*k, &StavListy::kvalita, okno_.kvalita, &zobrazovac::Plocha::VyberKvalitu);
  }
}

void OvladaniRelace::nastavZvukRelace(int volba) {
  if (const auto z = zvukZVolby(volba)) {
    nastavVolbu(*z, &StavListy::zvukPrani, okno_.zvuk, &zobrazovac::Plocha::VyberZvuk);
  }
}

// A choice: stored, shown in the bar, sent on.
template <class Volba>
void OvladaniRelace::nastavVolbu(Volba volba, Volba StavListy::*pole, const std::function<void(int)>& ukaz,
                                 void (zobrazovac::Plocha::*posli)(int)) {
  // The member pointers pole and posli select the field and the view's method, which lets quality
  // and sound share one sequence. Without a visible session the choice is dropped, not remembered
  // for later.
  const auto v = videt();
  if (!v) return;
  {
    std::lock_guard z(zamek_);
    (*v->lista).*pole = volba;
  }
  // The enum goes out as its number again: choice 1 reaches both the bar and the view as 1.
  zavolej(ukaz, std::to_underlying(volba));
  ((*v->plocha).*posli)(std::to_underlying(volba));
}

void OvladaniRelace::posliCtrlAltDel() {
  if (const auto v = videt()) v->plocha->PosliCtrlAltDel();
}

// The window's handlers reach the controls of the record (empty until the start made them).
void posliCtrlAltDel(Aplikace& a) {
  if (auto o = a.technik->ovladani) o->posliCtrlAltDel();
}
void prepniMonitor(Aplikace& a, int index) {
  if (auto o = a.technik->ovladani) o->prepniMonitor(index);
}
void prepnoutKlavesniciRelace(Aplikace& a) {
  if (auto o = a.technik->ovladani) o->prepnoutKlavesniciRelace();
}
void nastavKvalituRelace(Aplikace& a, int uroven) {
  if (auto o = a.technik->ovladani) o->nastavKvalituRelace(uroven);
}
void nastavZvukRelace(Aplikace& a, int volba) {
  if (auto o = a.technik->ovladani) o->nastavZvukRelace(volba);
}
void nastavRoztazeniRelace(Aplikace& a, bool roztahnout) {
  if (auto o = a.technik->ovladani) o->nastavRoztazeniRelace(roztahnout);
}
void prepniCelouObrazovku(Aplikace& a) {
  if (auto o = a.technik->ovladani) o->prepniCelouObrazovku();
}

// ---- placing the views and the detached window, on the tabs' record ----

namespace {

// Reads the tabs without locking, so the caller must hold their lock. File tabs are skipped, and
// -1 means the session has no tab, the same value vybrana holds when nothing is selected.
int indexVZalozkach(const StavZalozek& s, const RelacePtr& r) {
  for (std::size_t i = 0; i < s.zalozky.size(); ++i) {
    if (!s.zalozky[i].soubory && s.zalozky[i].relace == r) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void posadRelaci(Aplikace& a, int x, int y, int sirka, int vyska) {
  // The views are collected under the lock and moved after it. The detached session is left out
  // because its view sits in another window with its own area.
  std::vector<zobrazovac::PlochaPtr> plochy;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    for (const auto& t : a.technik->zalozky.zalozky) {
      if (!t.soubory && t.relace && t.relace != a.technik->zalozky.vytrzena && t.relace->plocha)
        plochy.push_back(t.relace->plocha);
    }
  }
  for (const auto& p : plochy) p->Posad(x, y, sirka, vyska);
  // The area is reported only while the console shows: the views it hid come back.
  ukazPlochy(a);
}

void posadObrazVeVytrzene(Aplikace& a, int x, int y, int sirka, int vyska) {
  RelacePtr r;
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    r = a.technik->zalozky.vytrzena;
  }
  if (r && r->plocha) r->plocha->Posad(x, y, sirka, vyska);
}

void obrazDoVytrzeneho(Aplikace& a, std::uintptr_t okno, int x, int y, int sirka, int vyska) {
  if (okno == 0) return;
  const auto r = videtRelace(a);
  if (!r || !r->plocha) return;
  r->plocha->Presad(okno, x, y, sirka, vyska);
  okno::Vytrzeno(true);
  {
    auto& s = a.technik->zalozky;
    std::lock_guard z(s.zamek);
    s.vytrzena = r;
    // Remembers which tab was selected before the selection is cleared. If vybrana is not a valid
    // index, the detached session's own tab is used; with one tab at 0, vybranaVytrzena becomes 0
    // and vybrana -1.
    s.vybranaVytrzena =
        s.vybrana >= 0 && s.vybrana < static_cast<int>(s.zalozky.size()) ? s.vybrana : indexVZalozkach(s, r);
    s.vybrana = -1;
  }
  ukazZalozky(a);
}

// Docks a detached session, or starts detaching the visible one. Detaching here only asks for the
// window; the view moves and the record changes in obrazDoVytrzeneho, once a window handle exists.
void prepniVytrzeni(Aplikace& a) {
  auto& s = a.technik->zalozky;
  RelacePtr vytrzena, videt;
  int relaci = 0;
  {
    std::lock_guard z(s.zamek);
    vytrzena = s.vytrzena;
    if (vytrzena) {
      // The tab is looked up afresh, as its index may have changed while the session was detached.
      s.vybrana = indexVZalozkach(s, vytrzena);
      s.vybranaVytrzena = -1;
      s.vytrzena = nullptr;
    } else {
      videt = videtRelaceBezZamku(s);
      for (const auto& t : s.zalozky) relaci += !t.soubory && t.relace;
    }
  }
  if (vytrzena) {
    ukazZalozky(a);
    if (const auto hlavni = okno::PopisovacOkna(); hlavni != 0) {
      const auto m = okno::MistoProRelaci();
      // The view moves to the main window before the detached one is closed, so it is no longer
      // inside the window that goes away.
      if (vytrzena->plocha) vytrzena->plocha->Presad(hlavni, m.x, m.y, m.sirka, m.vyska);
      okno::ZavriVytrzenou();
      okno::Vytrzeno(false);
      okno::Prekresli();
    }
    return;
  }
  if (!videt) return;
  if (relaci >= 2) {
    okno::HlaskaRelace("Vytrhnout do okna jde zatím jen tehdy, když běží jedna relace.");
    return;
  }
  okno::CelaObrazovka(false);
  const auto m = okno::MistoProRelaci();
  std::string nazev;
  bool smim = false;
  int kolegu = 0;
  {
    // These fields are copied together under the lock, and the window is then called without it.
    std::lock_guard z(s.zamek);
    nazev = videt->nazev;
    smim = videt->smimUkoncit;
    kolegu = videt->kolegu;
  }
  // odKdy holds whole seconds since the epoch. PlochaTechnika::Ukaz sets it at the first picture,
  // and until then it is 0.
  okno::VytrzenaRelace(nazev, videt->sledovani, smim, kolegu, zaklad::Cas{std::chrono::seconds(videt->odKdy.load())});
  okno::PozadejOVytrzeni(nazev, m.sirka, m.vyska);
}

}  // namespace aplikace
