/*
 * Connects the edit fields' state to the main window. Keys and presses go into the editor, which
 * answers with an `Ucinek`, a list of wishes, and `proved` carries these out: repaint, clipboard,
 * search, rename, paste, action. Placement is refreshed from the hit table with each paint, so
 * presses are matched against the rectangles of the last frame.
 */
#include "okno/skorapka/pole_okna.hpp"

#include <cstdlib>

#include "okno/most/zokna.hpp"
#include "okno/skorapka/pole_kresba.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {
// A second press this soon and this near on a field is a double click (X has none of its own).
constexpr Time Dvojklik = 500;
// In pixels on each axis, and the limit itself still counts as near.
constexpr int BlizkoDvojkliku = 4;
}  // namespace

// The one-pixel image is never shown; it only lends its surface for measuring text outside a
// paint.
PoleHlavnihoOkna::PoleHlavnihoOkna(HlavniOkno& o, HakyPoli h)
    : o_(&o),
      h_(std::move(h)),
      e_(o.stav()),
      klavesnice_(Klavesnice::zX(o.displej())),
      meridlo_(std::make_unique<platno::Obraz>(1, 1)) {
  o.pridejObsluhu([this](XEvent& e) { return udalost(e); });
}

int PoleHlavnihoOkna::sirka(DruhPole p, std::string_view t) {
  return meridlo_->platno().sirkaTextu(t, pismoPoleNaMeritku(p, o_->stav().kresleniMeritko()));
}

void PoleHlavnihoOkna::rozmisti() {
  const float m = o_->stav().kresleniMeritko();
  e_.rozmisti(
      [this](int id) -> std::optional<UmisteniPole> {
        const std::optional<ObdelnikPixelu> r = o_->zasahy().kresleniObdelnikPrvku(id);
        if (!r) return std::nullopt;
        return UmisteniPole{true, r->vlevo, r->nahore, r->vpravo - r->vlevo, r->dole - r->nahore};
      },
      [m](int pismo) { return vyskaRadkuPisma(pismo, m); });
}

void PoleHlavnihoOkna::kresli(platno::Platno& p) {
  rozmisti();
  kresliPole(p, e_, o_->stav().kresleniMeritko());
}

HlavniOkno::Kresli PoleHlavnihoOkna::sPoli(HlavniOkno::Kresli ramec, std::function<bool()> zakryto) {
  return [this, ramec = std::move(ramec), zakryto = std::move(zakryto)](platno::Platno& p, int sirka, int vyska) {
    if (ramec) ramec(p, sirka, vyska);
    if (zakryto && zakryto()) rozmisti();
    else kresli(p);
  };
}

bool PoleHlavnihoOkna::klavesa(unsigned kod, unsigned drzene, unsigned zachycene, unsigned zamcene, int skupina) {
  if (!e_.fokus() || !klavesnice_) return false;
  Ucinek u = e_.klavesa(klavesnice_->stisk(kod, drzene, zachycene, zamcene, skupina));
  // Read before the move below, which leaves `u` unusable.
  const bool vzato = u.zpracovano;
  proved(std::move(u));
  return vzato;
}

void PoleHlavnihoOkna::fokusNa(int id) {
  const std::optional<DruhPole> p = poleProId(id);
  // An id with no field, or a field that is not placed as visible, clears the focus.
  proved(e_.nastavFokus(p && e_.umisteni(*p).videt ? p : std::nullopt));
}

void PoleHlavnihoOkna::zacniPrejmenovani() {
  if (!e_.zacniPrejmenovani()) return;
  o_->obnov();
}

// Needs no focused field: the wish is built by hand and takes the same road as a paste asked for
// by a field.
void PoleHlavnihoOkna::vlozKodZeSchranky() { proved({.vlozit = CilVlozeni::Cislo}); }

bool PoleHlavnihoOkna::udalost(XEvent& e) {
  if (e.type == MappingNotify && klavesnice_) klavesnice_->obnov();
  return false;
}

bool PoleHlavnihoOkna::stisk(int x, int y, bool shift, Time cas) {
  // A stored time of 0 means there is no earlier press. `Time` is unsigned, so an earlier `cas`
  // gives a huge difference and no double click.
  const bool dvoj = posledniKlik_ != 0 && cas - posledniKlik_ < Dvojklik && std::abs(x - klikX_) <= BlizkoDvojkliku &&
                    std::abs(y - klikY_) <= BlizkoDvojkliku;
  Ucinek u;
  if (!e_.stiskMysi(
          x, y, shift, dvoj, [this](DruhPole p, std::string_view t) { return sirka(p, t); }, u))
    return false;
  // A double click clears the time, so a third press starts afresh: presses at 1000, 1200 and 1400
  // ms on one spot are single, double, single. Presses outside the fields return above and leave
  // the stored one alone.
  posledniKlik_ = dvoj ? 0 : cas;
  klikX_ = x, klikY_ = y;
  proved(std::move(u));
  return true;
}

void PoleHlavnihoOkna::tah(int x) {
  if (e_.tahMysi(x, [this](DruhPole p, std::string_view t) { return sirka(p, t); })) o_->obnov();
}

// Each wish is independent and several may come at once. Hooks left empty are skipped, so a window
// can be wired with only some of them.
void PoleHlavnihoOkna::proved(Ucinek u) {
  if (u.prekreslit || u.rozmistit) o_->obnov();
  if (u.doSchranky && h_.doSchranky) h_.doSchranky(std::move(*u.doSchranky));
  if (u.hledani) chceHledatSouboryZOkna(u.panelHledani, zaklad::naUtf16(*u.hledani).c_str());
  if (u.prejmenovat) chcePrejmenovatZOkna(u.prejmenovat->panel, u.prejmenovat->stare, u.prejmenovat->nove);
  if (u.vlozit != CilVlozeni::Nic && h_.zeSchranky) {
    // The callback may run after this method has returned, so the target is captured by value and
    // the object has to be alive still. The pasted text yields a new `Ucinek`, which goes through
    // `proved` again.
    h_.zeSchranky([this, cil = u.vlozit](std::string text) {
      // The invitation code is whatever code the application finds in the text.
      if (cil == CilVlozeni::Pozvanka) text = vytahniKodPozvankyZOkna(text.c_str());
      proved(e_.vlozeno(cil, text));
    });
  }
  if (u.akce != 0 && h_.provedAkci) h_.provedAkci(u.akce);
}

}  // namespace okno
