/*
 * Decides which keyboard shortcuts a user may assign and which combination an action has now. A
 * fixed catalogue holds the actions with their defaults, and the Zkratky map holds the user's
 * overrides, so a lookup tries the map first and falls back to the catalogue. A new combination
 * must pass the check of what can be captured and then the check against the other actions'
 * current combinations before it is stored. A refusal comes back as a sentence for the user, an
 * empty string means success.
 */
#include "nastaveni/nastaveni.hpp"

namespace nastaveni {

namespace {

const std::vector<PopisZkratky>& katalog() {
  static const std::vector<PopisZkratky> k = {
      {"hledat", "Hledat stroj nebo vložit kód", false, JednaKlavesa, {true, false, false, 75}},
      {"zalozky", "Přepínat záložky", false, Cislice, {true, false, false, 0}},
      {"zavrit", "Zavřít záložku relace", false, JednaKlavesa, {true, false, false, 87}},
      {"monitory", "Přepínat monitory", true, Sipky, {true, true, false, 0}},
      {"cela_obrazovka", "Celá obrazovka", true, JednaKlavesa, {false, false, false, 122}},
  };
  return k;
}

// The pointer leads into the static catalogue, so it stays valid after the call; an unknown id
// gives null.
const PopisZkratky* najdi(std::string_view id) {
  for (const auto& p : katalog()) {
    if (p.Id == id) return &p;
  }
  return nullptr;
}

bool jeFunkcni(int kod) { return kod >= 112 && kod <= 123; }  // F1..F12

bool jdeKlavesa(int kod) {
  return (kod >= 48 && kod <= 57) || (kod >= 65 && kod <= 90) || jeFunkcni(kod) || kod == 37 || kod == 39;
}

bool systemSiBere(bool ctrl, bool alt, int kod) {
  if (alt && !ctrl && (kod == 9 || kod == 27 || kod == 115)) return true;  // Alt+Tab, Alt+Esc, Alt+F4
  if (ctrl && kod == 27) return true;                                      // Ctrl+Esc
  return ctrl && alt && kod == 46;                                         // Ctrl+Alt+Delete
}

bool vRozsahu(int kod, Rozsah r) {
  // Digits 1 to 9 only: code 48, the zero, is outside, so Ctrl+0 does not clash with switching
  // tabs.
  if (r == Cislice) return kod >= 49 && kod <= 57;
  if (r == Sipky) return kod == 37 || kod == 39;
  return false;
}

}  // namespace

std::vector<PopisZkratky> KatalogZkratek() { return katalog(); }

std::string zkratkaJdeZachytit(bool ctrl, bool, bool alt, int kod, Rozsah rozsah) {
  if (systemSiBere(ctrl, alt, kod)) return "Tuhle kombinaci si bere systém — do aplikace se nedostane.";
  if (rozsah == JednaKlavesa) {
    // Shift does not count as a modifier here; function keys may stand alone, as F11 (122) does by
    // default.
    if (!ctrl && !alt && !jeFunkcni(kod)) return "Zkratka potřebuje Ctrl nebo Alt — jinak by se spouštěla při psaní.";
    if (!jdeKlavesa(kod)) return "Tuhle klávesu se zkratkou použít nejde.";
    return "";
  }
  if (!ctrl && !alt) return "Pro tuhle zkratku je potřeba Ctrl nebo Alt — jinak by přepínala při psaní.";
  return "";
}

// Modifiers must match exactly, so Ctrl+5 and Ctrl+Shift+5 can coexist. A single key clashes with
// a range that contains it: Ctrl+5 (53) hits the tabs' Ctrl+digit.
bool prekryvaSe(const nastaveni::Zkratka& a, Rozsah ra, const nastaveni::Zkratka& b, Rozsah rb) {
  if (a.Ctrl != b.Ctrl || a.Shift != b.Shift || a.Alt != b.Alt) return false;
  if (ra == JednaKlavesa && rb == JednaKlavesa) return a.Kod == b.Kod;
  if (ra != JednaKlavesa && rb != JednaKlavesa) return ra == rb;
  return ra == JednaKlavesa ? vRozsahu(a.Kod, rb) : vRozsahu(b.Kod, ra);
}

nastaveni::Zkratka Nastaveni::Zkratka(std::string_view id) const {
  const PopisZkratky* p = najdi(id);
  if (!p) return {};
  // A stored but empty combination counts as no override.
  if (auto it = Zkratky.find(std::string(id)); it != Zkratky.end() && !it->second.Prazdna()) return it->second;
  return p->Vychozi;
}

bool Nastaveni::ZkratkaJeZmenena(std::string_view id) const {
  const PopisZkratky* p = najdi(id);
  return p && Zkratka(id) != p->Vychozi;
}

void Nastaveni::VratZkratku(std::string_view id) { Zkratky.erase(std::string(id)); }

void Nastaveni::VratVsechnyZkratky() { Zkratky.clear(); }

std::string Nastaveni::NastavZkratku(std::string_view id, bool ctrl, bool shift, bool alt, int kod) {
  const PopisZkratky* p = najdi(id);
  if (!p) return "Tahle zkratka v aplikaci není.";
  // A range has no key of its own; zero matches the catalogue's defaults, so the comparison with
  // the default below works.
  if (p->Rozsah != JednaKlavesa) kod = 0;
  if (auto proc = zkratkaJdeZachytit(ctrl, shift, alt, kod, p->Rozsah); !proc.empty()) return proc;
  const nastaveni::Zkratka nova{ctrl, shift, alt, kod};
  for (const auto& jina : katalog()) {
    // Without this skip, saving an unchanged combination would clash with itself.
    if (jina.Id == id) continue;
    if (prekryvaSe(nova, p->Rozsah, Zkratka(jina.Id), jina.Rozsah)) return "Tuhle zkratku už má „" + jina.Co + "“.";
  }
  if (nova == p->Vychozi) Zkratky.erase(p->Id);
  else Zkratky[p->Id] = nova;
  return "";
}

}  // namespace nastaveni
