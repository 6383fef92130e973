/*
 * Applies clicks and captured shortcuts from the settings page to the stored settings and sends
 * the window the resulting state. A click takes one of three ways: an action run by the
 * controller, the switch for starting after login, or a change made by `pouzij` inside
 * `nastaveni::Zmen`. The page is then filled from freshly read values, so it shows what holds and
 * not what was clicked; signing out skips that refresh. A captured shortcut resends the shortcuts
 * alone.
 */
#include "aplikace/spolecne/akce_nastaveni.hpp"

#include <fmt/format.h>

#include <optional>

#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/obrazovka.hpp"
#include "system/system.hpp"
#include "verze/verze.hpp"

namespace aplikace {

// A stored choice wins. While none is stored the answer follows the sign-in: true with no
// technician signed in, false with one.
bool bezetNaPozadi(const nastaveni::Nastaveni& n, bool technikPrihlasen) {
  return n.BezetNaPozadi.value_or(!technikPrihlasen);
}

// Sends the values in effect: an unset background choice reaches the window already resolved to
// yes or no.
okno::zpravy::Predvolby predvolby(const nastaveni::Nastaveni& n, bool poPrihlaseni, bool technikPrihlasen) {
  return okno::zpravy::Predvolby{
      .poPrihlaseni = poPrihlaseni,
      .naPozadi = bezetNaPozadi(n, technikPrihlasen),
      .zvukZadosti = n.ZvukUZadosti,
      .kvalita = n.Kvalita,
      .vzhled = 0,
      .slozka = n.VychoziSlozka,
      .skupiny = n.SeznamSkupin,
      .dlazdice = n.Dlazdice,
      .strojuNaStrance = n.StrojuNaStrance,
      .relaciNaStrance = n.RelaciNaStrance,
      .rezimPrenosu = n.PrenosSouboru,
      .ptatSePrepsani = n.PtaSePredPrepsanim(),
  };
}

std::vector<okno::zpravy::Zkratka> zkratkyProOkno(const nastaveni::Nastaveni& n) {
  std::vector<okno::zpravy::Zkratka> v;
  // The slot is the position in the catalogue. The window sends it back when a shortcut is
  // captured or reset, so both directions must count in the same catalogue order.
  int slot = 0;
  for (const auto& p : nastaveni::KatalogZkratek()) {
    auto z = n.Zkratka(p.Id);
    v.push_back({slot++, z.Ctrl, z.Shift, z.Alt, z.Kod, static_cast<int>(p.Rozsah), n.ZkratkaJeZmenena(p.Id)});
  }
  return v;
}

// These numbers are separate from the catalogue slots; -1 marks a shortcut that is not passed to
// the session.
int slotVRelaci(std::string_view id) {
  if (id == "zavrit") return 0;
  if (id == "monitory") return 1;
  if (id == "cela_obrazovka") return 2;
  return -1;
}

void posliZkratky(const nastaveni::Nastaveni& n, const UkonyNastaveni& u) {
  auto katalog = nastaveni::KatalogZkratek();
  for (const auto& z : zkratkyProOkno(n)) {
    okno::NastavZkratku(z.slot, z.ctrl, z.shift, z.alt, z.klavesa, z.druh, z.zmenena);
    // In range, because `zkratkyProOkno` makes one entry per catalogue item, numbered from 0.
    const auto& p = katalog[static_cast<std::size_t>(z.slot)];
    if (int s = slotVRelaci(p.Id); s >= 0 && u.zkratkaDoRelace) u.zkratkaDoRelace(s, n.Zkratka(p.Id), p.Rozsah);
  }
}

void posliNastaveni(const UkonyNastaveni& u) {
  // One copy serves both the preferences and the shortcuts, so the two cannot come from different
  // states.
  const auto n = nastaveni::Ted();
  okno::NastavPredvolby(predvolby(n, u.spoustiSePoPrihlaseni(), u.technikPrihlasen()));
  posliZkratky(n, u);
  okno::NastavZarizeni(sys::JmenoPocitace(), verze::Popis(), "");
}

namespace {

using okno::ZmenaVNastaveni;
using enum okno::Nastaveni;

// Runs a controller action; the settings stay as they are.
std::optional<Ukon> ukonZmeny(okno::Nastaveni n) {
  switch (n) {
    case KontrolaVerze: return Ukon::KontrolaVerze;
    case OdhlasitKonzoli:
    case Odhlasit: return Ukon::Odhlaseni;
    case OtevritPortal: return Ukon::OtevritPortal;
    case PrenosVsude: return Ukon::PrenosVsude;
    case NahravaniVsude: return Ukon::NahravaniVsude;
    case AutomatickeAktualizace: return Ukon::AutomatickeAktualizace;
    // An action left out of this switch counts as a setting and goes on to `pouzij`.
    default: return std::nullopt;
  }
}

// Applies a click to the settings; true when they are to be saved. Every setting of the page is
// named here: a new one does not compile until it is.
bool pouzij(ZmenaVNastaveni z, nastaveni::Nastaveni& n, bool prihlasen, const UkonyNastaveni& u) {
  const int v = z.volba;
  switch (z.nastaveni) {
    // Flips the value in effect, not the stored one: unset with a technician signed in means off,
    // so the first click stores on. From then on the sign-in no longer decides.
    case NaPozadi: n.BezetNaPozadi = !bezetNaPozadi(n, prihlasen); return true;
    case ZvukNaZadost: n.ZvukUZadosti = !n.ZvukUZadosti; return true;
    case Kvalita: n.Kvalita = v; return true;
    case VychoziSlozka: n.VychoziSlozka = v; return true;
    case SeznamSkupin: n.SeznamSkupin = !n.SeznamSkupin; return true;
    case ZobrazeniStroju: n.Dlazdice = v == 1; return true;
    case StrojuNaStrance:
    // The hook changes the count itself, and its result decides whether the settings are saved.
    case RelaciNaStrance: return u.zmenaPoctuNaStrance(z, n);
    case RezimPrenosu: n.PrenosSouboru = v; return true;
    case VratitZkratku: {
      const auto katalog = nastaveni::KatalogZkratek();
      // The position comes from the window, so one outside the catalogue changes nothing and saves
      // nothing.
      if (v < 0 || v >= static_cast<int>(katalog.size())) return false;
      n.VratZkratku(katalog[static_cast<std::size_t>(v)].Id);
      return true;
    }
    case VratitZkratky: n.VratVsechnyZkratky(); return true;
    case PtatSePredPrepsanim: n.PtatPredPrepsanim = !n.PtaSePredPrepsanim(); return true;
    // Start after login belongs to the installation, the actions to the controller; the look has
    // one choice yet, and a shortcut is captured by the window.
    case SpoustetPoStartu:
    case Vzhled:
    case KontrolaVerze:
    case OdhlasitKonzoli:
    case OtevritPortal:
    case PrenosVsude:
    case NahravaniVsude:
    case ZachytitZkratku:
    case Odhlasit:
    case AutomatickeAktualizace: return false;
  }
  // Reached by a value that is none of the named settings; nothing is saved.
  return false;
}

}  // namespace

void zmenaNastaveni(ZmenaVNastaveni z, const UkonyNastaveni& u) {
  if (auto uk = ukonZmeny(z.nastaveni)) {
    u.proved(*uk);
    if (*uk != Ukon::Odhlaseni) u.posliNastaveni();
    return;
  }
  if (z.nastaveni == SpoustetPoStartu) {
    // The new state is the opposite of what the installation reports now. If the change fails, the
    // refresh below reads the state again, so the switch returns to the real one.
    if (auto v = u.nastavSpousteni(!u.spoustiSePoPrihlaseni()); !v) {
      u.stavovyRadek(fmt::format("Spouštění po přihlášení se nepodařilo změnit: {}", v.error()));
    }
    u.posliNastaveni();
    return;
  }
  // Called before the save and whatever its result, so the new mode is passed on even when writing
  // fails.
  if (z.nastaveni == RezimPrenosu) u.rezimPrenosu(z.volba);
  // Asked once before the change, so the callback works with a fixed answer.
  const bool prihlasen = u.technikPrihlasen();
  auto v = nastaveni::Zmen([&](nastaveni::Nastaveni& n) { return pouzij(z, n, prihlasen, u); });
  if (!v) {
    // The text is chosen at run time, hence `fmt::runtime`, which gives up the compile-time check;
    // each variant must keep its one placeholder for the error.
    std::string_view text = "Nastavení se nepodařilo uložit: {}";
    if (z.nastaveni == VratitZkratku) text = "Zkratku se nepodařilo uložit: {}";
    if (z.nastaveni == VratitZkratky) text = "Zkratky se nepodařilo uložit: {}";
    u.stavovyRadek(fmt::format(fmt::runtime(text), v.error()));
  }
  if (z.nastaveni == VratitZkratky) u.stavovyRadek("Zkratky jsou zase výchozí.");
  // These two settings alter how the machines are shown, so that view is refreshed besides the
  // settings page.
  if (z.nastaveni == SeznamSkupin || z.nastaveni == ZobrazeniStroju) u.obnovZobrazeniStroju();
  u.posliNastaveni();
}

void zachycenaZkratka(int slot, int kod, bool ctrl, bool shift, bool alt, const UkonyNastaveni& u) {
  auto katalog = nastaveni::KatalogZkratek();
  if (slot < 0 || slot >= static_cast<int>(katalog.size())) return;
  const std::string& id = katalog[static_cast<std::size_t>(slot)].Id;
  std::string odmitnuti;
  // An empty text from `NastavZkratku` means the shortcut was accepted. A refusal makes the
  // callback return false, so nothing is saved, and its text is carried out to the status line
  // below.
  auto v = nastaveni::Zmen([&](nastaveni::Nastaveni& n) {
    odmitnuti = n.NastavZkratku(id, ctrl, shift, alt, kod);
    return odmitnuti.empty();
  });
  if (!odmitnuti.empty()) u.stavovyRadek(odmitnuti);
  if (!v) u.stavovyRadek(fmt::format("Zkratku se nepodařilo uložit: {}", v.error()));
  // Memory holds the change even when writing failed; a refusal left the stored shortcuts as they were.
  posliZkratky(v ? *v : nastaveni::Ted(), u);
}

}  // namespace aplikace
