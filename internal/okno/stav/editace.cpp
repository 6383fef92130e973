/*
 * Sends keys, pasted text and mouse input to the focused text field and returns the consequences
 * as a Ucinek: repaint, lay out again, run an id, search, rename or fetch the clipboard. Plain
 * fields keep their own text, while the two rows of code boxes live in StavKresleni and are edited
 * through it. A paste takes two steps: a key asks for the clipboard, and the caller brings the
 * text back through vlozeno. The layout step has to run before mouse input, since hits are tested
 * against the places it stored, and it takes the focus from a field that is no longer shown.
 */
#include "okno/stav/editace.hpp"

#include <algorithm>

namespace okno {

namespace {

// The position is the numeric value of DruhPole, so this list, the fields and their places must
// keep the enum's order. Id 18 stands at index 2, so poleProId(18) gives the kind with value 2.
constexpr std::array<int, PocetPoli> Idy{119, 120, 18, 5103, 5104, 5105, 121};
// Ids the dispatcher runs for Enter: the e-mail sign-in, the invitation code, connect by number.
constexpr int AkcePrihlaseni = 10, AkcePozvanky = 19, AkceCislem = 122;

int index(DruhPole p) { return static_cast<int>(p); }

bool jeHledani(DruhPole p) { return p == DruhPole::Hledani0 || p == DruhPole::Hledani1; }

// The field does not read the clipboard itself; its wish becomes a paste target that the caller
// answers through vlozeno. Members not set here keep what the caller put in.
void prevezmi(Ucinek& u, VysledekPole&& v) {
  u.zpracovano = v.zpracovano;
  u.prekreslit = v.prekreslit;
  u.doSchranky = std::move(v.doSchranky);
  if (v.chceSchranku) u.vlozit = CilVlozeni::Pole;
}

// A row of drawn code boxes behind an invisible catcher field: what its keys do.
struct RadaBoxu {
  // Pointers to StavKresleni methods let one key handler serve both rows, which differ only in
  // this table.
  void (StavKresleni::*zpet)();
  void (StavKresleni::*smaz)();
  void (StavKresleni::*vlevo)();
  void (StavKresleni::*vpravo)();
  void (StavKresleni::*kurzor)(int);
  void (StavKresleni::*znak)(char32_t);
  int posledni;      // End puts the caret here
  bool jenCislice;   // other characters are swallowed
  bool shiftInsert;  // Shift+Insert pastes as Ctrl+V does
  int enter;         // the id Enter dispatches
  CilVlozeni vlozeni;
};

constexpr RadaBoxu Pozvanka{&StavKresleni::kresleniPozvankaZpet,
                            &StavKresleni::kresleniPozvankaSmaz,
                            &StavKresleni::kresleniPozvankaVlevo,
                            &StavKresleni::kresleniPozvankaVpravo,
                            &StavKresleni::kresleniPozvankaKurzor,
                            &StavKresleni::kresleniPozvankaZnak,
                            7,
                            false,
                            false,
                            AkcePozvanky,
                            CilVlozeni::Pozvanka};
// Enter connects by number once all ten boxes are filled (the dispatcher checks).
constexpr RadaBoxu Cislo{&StavKresleni::kresleniCisloZpet,
                         &StavKresleni::kresleniCisloSmaz,
                         &StavKresleni::kresleniCisloVlevo,
                         &StavKresleni::kresleniCisloVpravo,
                         &StavKresleni::kresleniCisloKurzor,
                         &StavKresleni::kresleniCisloZnak,
                         9,
                         true,
                         true,
                         AkceCislem,
                         CilVlozeni::Cislo};

Ucinek klavesaBoxu(StavKresleni& st, const RadaBoxu& r, const Stisk& s) {
  Ucinek u{.prekreslit = true};
  switch (s.klavesa) {
    case KlavesaPole::Zpet: (st.*r.zpet)(); return u;
    case KlavesaPole::Smaz: (st.*r.smaz)(); return u;
    case KlavesaPole::Vlevo: (st.*r.vlevo)(); return u;
    case KlavesaPole::Vpravo: (st.*r.vpravo)(); return u;
    case KlavesaPole::Domu: (st.*r.kurzor)(0); return u;
    case KlavesaPole::Konec: (st.*r.kurzor)(r.posledni); return u;
    // Enter changes no box, so it asks for the action alone, without a repaint.
    case KlavesaPole::Enter: return {.akce = r.enter};
    case KlavesaPole::V:
    case KlavesaPole::Vlozit:
      // Ctrl+V works in both rows, Shift+Insert only where the row allows it. A plain v falls
      // through and is treated as typed text.
      if ((s.klavesa == KlavesaPole::V && s.ctrl) || (r.shiftInsert && s.klavesa == KlavesaPole::Vlozit && s.shift))
        return {.vlozit = r.vlozeni};
      break;
    default: break;
  }
  // Text typed with Ctrl or Alt is reported as not handled, which leaves shortcuts to the caller.
  if (s.text.empty() || s.ctrl || s.alt) return {.zpracovano = false};
  u.prekreslit = false;
  for (std::size_t i = 0; i < s.text.size();) {
    // The call moves i forward, as the loop has no step of its own. In a row of digits "1a2"
    // enters 1 and 2, while "a" alone enters nothing and leaves the repaint off.
    const std::int32_t z = zaklad::dalsiZnak(s.text, i);
    if (z <= 0 || (r.jenCislice && (z < '0' || z > '9'))) continue;
    (st.*r.znak)(static_cast<char32_t>(z));
    u.prekreslit = true;
  }
  return u;
}

}  // namespace

int idPole(DruhPole p) { return Idy[index(p)]; }

std::optional<DruhPole> poleProId(int id) {
  for (int i = 0; i < PocetPoli; ++i)
    if (Idy[i] == id) return static_cast<DruhPole>(i);
  return std::nullopt;
}

// These sizes must match the ones rozmisti measures, 13 for the rename and search fields and 15
// for the sign-in fields, or the text would not fit the placed height.
int pismoPole(DruhPole p) { return p == DruhPole::Prejmenovani || jeHledani(p) ? 13 : 15; }

bool tmavePole(DruhPole p) { return p == DruhPole::Prejmenovani || jeHledani(p); }

std::string_view napovedaPole(DruhPole p) {
  switch (p) {
    case DruhPole::Email: return NapovedaEmailu;
    case DruhPole::Pozvanka: return "například a7f3k9x2";
    case DruhPole::Hledani0:
    case DruhPole::Hledani1: return "Hledat ve složce";
    default: return {};
  }
}

// The code rows get a field here too, which keeps indexes equal to enum values, though their typed
// text goes to StavKresleni.
Editace::Editace(StavKresleni& s)
    : s_(&s), pole_{PoleEditace(JednotekPole), PoleEditace(JednotekPole, true), PoleEditace(JednotekPole),
                    PoleEditace(JednotekPole), PoleEditace(JednotekPole),       PoleEditace(JednotekPole),
                    PoleEditace(JednotekPole)} {}

// The old field lets go before the new one takes over. Setting the focus it already has does
// nothing, so a rename in progress is not ended by that.
Ucinek Editace::nastavFokus(std::optional<DruhPole> p) {
  Ucinek u;
  if (p == fokus_) return u;
  const std::optional<DruhPole> stary = fokus_;
  fokus_ = p;
  if (stary == DruhPole::Pozvanka) s_->kresleniPozvankaFokus(false), u.prekreslit = true;
  if (stary == DruhPole::Cislo) s_->kresleniCisloFokus(false), u.prekreslit = true;
  // Leaving the rename field by a focus change drops the typed name: the rename ends and none is
  // requested.
  if (stary == DruhPole::Prejmenovani) {
    s_->kresleniSouboryKonecPrejmenovani();
    u.prekreslit = u.rozmistit = true;
  }
  if (p == DruhPole::Pozvanka) s_->kresleniPozvankaFokus(true), u.prekreslit = true;
  if (p == DruhPole::Cislo) s_->kresleniCisloFokus(true), u.prekreslit = true;
  return u;
}

Ucinek Editace::klavesa(const Stisk& s) {
  Ucinek u;
  if (!fokus_) {
    u.zpracovano = false;
    return u;
  }
  const DruhPole p = *fokus_;
  switch (p) {
    case DruhPole::Email:
    case DruhPole::Heslo:
      if (s.klavesa == KlavesaPole::Enter) {
        u.akce = AkcePrihlaseni;
        return u;
      }
      prevezmi(u, pole(p).klavesa(s));
      return u;

    case DruhPole::Pozvanka: return klavesaBoxu(*s_, Pozvanka, s);
    case DruhPole::Cislo: return klavesaBoxu(*s_, Cislo, s);

    case DruhPole::Prejmenovani:
      if (s.klavesa == KlavesaPole::Enter) {
        const int panel = s_->kresleniSouboryPrejmenovaniPanel();
        // Unchanged is what the field was given; the file is named as on disk.
        const bool zmeneno = pole(p).text() != s_->kresleniSouboryPuvodniJmeno();
        // Both names are copied before ukonciPrejmenovani, which ends the rename state they are
        // read from.
        const std::string stare(s_->kresleniSouboryPuvodniNaDisku());
        const std::string nove(pole(p).text());
        u = ukonciPrejmenovani();
        // An empty or unchanged name, or a missing panel, ends the editing without a request. The
        // request is set after u was replaced, or it would be lost.
        if (panel >= 0 && !nove.empty() && zmeneno) u.prejmenovat = Ucinek::Prejmenovani{panel, stare, nove};
        return u;
      }
      if (s.klavesa == KlavesaPole::Escape) return ukonciPrejmenovani();
      prevezmi(u, pole(p).klavesa(s));
      return u;

    case DruhPole::Hledani0:
    case DruhPole::Hledani1: return hledani(p, s);
  }
  return u;
}

Ucinek Editace::hledani(DruhPole p, const Stisk& s) {
  Ucinek u;
  PoleEditace& f = pole(p);
  // A copy is needed, because the view from text() would not keep the old content once the field
  // changes.
  const std::string pred(f.text());
  if (s.klavesa == KlavesaPole::Enter) return u;
  if (s.klavesa == KlavesaPole::Escape) {
    f.vymaz();
    u.prekreslit = true;
  } else {
    prevezmi(u, f.klavesa(s));
  }
  // Only a changed text starts a search, so moving the caret does not. Clearing the field with
  // Escape reports an empty string if there was text before.
  if (f.text() != pred) {
    u.hledani = std::string(f.text());
    u.panelHledani = p == DruhPole::Hledani1 ? 1 : 0;
  }
  return u;
}

Ucinek Editace::vlozeno(CilVlozeni cil, std::string_view text) {
  Ucinek u;
  switch (cil) {
    case CilVlozeni::Nic: break;
    case CilVlozeni::Cislo:
      s_->kresleniCisloVloz(text);
      u.prekreslit = true;
      break;
    case CilVlozeni::Pozvanka:
      // An empty clipboard leaves the invitation boxes alone; any other text replaces their whole
      // content.
      if (!text.empty()) {
        s_->kresleniPozvankaVymaz();
        s_->kresleniPozvankaVloz(text);
      }
      u.prekreslit = true;
      break;
    case CilVlozeni::Pole: {
      // The focus may have moved since the paste was asked for. The text goes to the field focused
      // now, and is dropped if there is none or it is a code row.
      if (!fokus_ || *fokus_ == DruhPole::Pozvanka || *fokus_ == DruhPole::Cislo) break;
      PoleEditace& f = pole(*fokus_);
      const std::string pred(jeHledani(*fokus_) ? f.text() : std::string_view{});
      u.prekreslit = f.vloz(text);
      if (jeHledani(*fokus_) && f.text() != pred) {
        u.hledani = std::string(f.text());
        u.panelHledani = *fokus_ == DruhPole::Hledani1 ? 1 : 0;
      }
      break;
    }
  }
  return u;
}

bool Editace::stiskMysi(int x, int y, bool shift, bool dvojklik, const SirkaVPoli& sirka, Ucinek& u) {
  for (int i = 0; i < PocetPoli; ++i) {
    const UmisteniPole& k = kde_[i];
    const DruhPole p = static_cast<DruhPole>(i);
    // The code catchers are one pixel: their boxes take the clicks.
    if (!k.videt || p == DruhPole::Pozvanka || p == DruhPole::Cislo) continue;
    // The right and bottom edges are exclusive: a field at x 10 with width 100 takes 10 to 109.
    if (x < k.x || x >= k.x + k.sirka || y < k.y || y >= k.y + k.vyska) continue;
    // The focus moves before the caret is set, and its result is kept in u, since leaving a rename
    // also asks for a new layout.
    u = nastavFokus(p);
    PoleEditace& f = pole(p);
    // The field's left edge and its inner margin are subtracted, so the position is measured from
    // where the text starts.
    const std::size_t z = f.znakNaX(x - k.x - Okraj, [&](std::string_view t) { return sirka(p, t); });
    if (dvojklik) f.dvojklik(z);
    else f.stisk(z, shift);
    // A double click starts no drag, so a small movement after it does not disturb the selection
    // it made.
    tazene_ = dvojklik ? std::nullopt : std::optional(p);
    u.prekreslit = true;
    return true;
  }
  return false;
}

bool Editace::tahMysi(int x, const SirkaVPoli& sirka) {
  if (!tazene_) return false;
  const DruhPole p = *tazene_;
  PoleEditace& f = pole(p);
  const auto m = [&](std::string_view t) { return sirka(p, t); };
  const std::size_t pred = f.kurzor();
  f.tah(f.znakNaX(x - kde_[static_cast<int>(p)].x - Okraj, m));
  // The text is scrolled to keep the caret in view; the usable width leaves out the margin on both
  // sides.
  f.posunKKurzoru(m, kde_[static_cast<int>(p)].sirka - 2 * Okraj);
  return f.kurzor() != pred;
}

bool Editace::zacniPrejmenovani() {
  const std::optional<std::string_view> jmeno = s_->kresleniSouboryZacniPrejmenovani();
  if (!jmeno) return false;
  PoleEditace& f = pole(DruhPole::Prejmenovani);
  f.nastav(*jmeno);
  const std::size_t tecka = f.text().rfind('.');
  // The extension stays unselected, so typing replaces only the name: "zprava.pdf" selects 0 to 6
  // and "a.tar.gz" selects "a.tar". A name without a dot, or with its only dot in front, is
  // selected whole.
  f.vyber(0, tecka == std::string_view::npos || tecka == 0 ? f.text().size() : tecka);
  // The rename state was just set: the field that had the keyboard lets it go first.
  if (fokus_ != DruhPole::Prejmenovani) {
    // This is skipped when the rename field already has the focus, because taking it away would
    // end the rename that was just begun.
    nastavFokus(std::nullopt);
    fokus_ = DruhPole::Prejmenovani;
  }
  return true;
}

Ucinek Editace::ukonciPrejmenovani() {
  Ucinek u;
  s_->kresleniSouboryKonecPrejmenovani();
  // The focus is cleared directly, since nastavFokus would end the rename a second time.
  if (fokus_ == DruhPole::Prejmenovani) fokus_ = std::nullopt;
  u.rozmistit = u.prekreslit = true;
  return u;
}

void Editace::umisti(DruhPole p, const ObdelnikPrvku& prvek, int vyska, bool chteno) {
  UmisteniPole& kde = kde_[index(p)];
  const std::optional<UmisteniPole> o = chteno ? prvek(idPole(p)) : std::nullopt;
  if (!o) {
    kde.videt = false;
    return;
  }
  // The field is the text height plus 4, or 20 without a measurement, but no higher than its
  // control. A text of 17 in a control at y 100, 32 high, gives height 21 at y 105.
  const int h = std::min(vyska > 0 ? vyska + 4 : 20, o->vyska);
  kde = {.videt = true, .x = o->x, .y = o->y + (o->vyska - h) / 2, .sirka = o->sirka, .vyska = h};
}

void Editace::rozmisti(const ObdelnikPrvku& prvek, const std::function<int(int pismo)>& vyskaTextu) {
  const int obr = s_->kresleniObrazovka();
  // The catcher gets one pixel at the control's corner: enough to count as shown and keep the
  // focus, while the drawn boxes take the clicks.
  const auto lapac = [&](DruhPole p, bool chteno) {
    UmisteniPole& kde = kde_[index(p)];
    const std::optional<UmisteniPole> o = chteno ? prvek(idPole(p)) : std::nullopt;
    kde = o ? UmisteniPole{.videt = true, .x = o->x, .y = o->y, .sirka = 1, .vyska = 1} : UmisteniPole{};
  };
  lapac(DruhPole::Cislo, obr == obrazovka::Technik);
  lapac(DruhPole::Pozvanka, obr == obrazovka::KodPozvanky);

  const int v13 = vyskaTextu(13);
  umisti(DruhPole::Prejmenovani, prvek, v13, obr == obrazovka::Technik && s_->kresleniSouboryPrejmenovaniPanel() >= 0);
  umisti(DruhPole::Hledani0, prvek, v13, obr == obrazovka::Technik);
  umisti(DruhPole::Hledani1, prvek, v13, obr == obrazovka::Technik);

  const int v15 = vyskaTextu(15);
  for (DruhPole p : {DruhPole::Email, DruhPole::Heslo}) {
    umisti(p, prvek, v15, obr == obrazovka::PrihlaseniEmailem);
    UmisteniPole& kde = kde_[index(p)];
    // The text is inset by 12 on each side: x 100 and width 300 become 112 and 276.
    if (kde.videt) kde.x += 12, kde.sirka -= 24;
  }
  // A hidden field keeps no keyboard: keys typed blind would land where nobody sees them.
  if (fokus_ && !kde_[index(*fokus_)].videt) nastavFokus(std::nullopt);
}

}  // namespace okno
