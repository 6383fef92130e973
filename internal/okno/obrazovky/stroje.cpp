/*
 * Draws the machines section: header, filter bar, and a body that is a flat list, a grouped list
 * or a message. kresliSekciStroju first gathers groups and technicians, resets filters that no
 * longer match them, and counts the machines, since everything drawn afterwards relies on valid
 * indices and on those counts. Filter value 0 means no restriction and value n picks entry n − 1,
 * in the chips as well as in the menus. While a menu is open, its rows are rebuilt during drawing
 * by the chip it belongs to.
 */
#include "okno/obrazovky/stroje.hpp"

#include <string>

#include <fmt/format.h>

#include "okno/obrazovky/karta_stroje.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/seznam_stroju.hpp"
#include "zaklad/text.hpp"

namespace okno {

namespace {

using tmava::Popredi, tmava::Druhotny, tmava::Slaby, tmava::Akcent, tmava::Karta;

// The section's counts: B the machines of the opened group (all without one), M those that pass.
struct Pocty {
  // The second is counted only among machines already in the first, so it cannot exceed it.
  int vSkupine = 0, vyhovuje = 0;
};

// A state label without its leading status glyph and the space after it.
std::string_view bezZnaku(std::string_view popisek) {
  // The glyphs take several bytes in UTF-8, so the cut goes by the glyph's byte length. A glyph
  // without a following space is left in place.
  for (std::string_view g : {"●", "◐", "○", "✕", "✓", "◑", "⚠"})
    if (popisek.starts_with(g) && popisek.substr(g.size()).starts_with(' ')) return popisek.substr(g.size() + 1);
  return popisek;
}

// A panel with a centred text: no machines, nothing passes, no groups.
void kresliPrazdno(Snimek& k, const Obdelnik& o, std::string_view text) {
  k.p.vyplnObd(obd(o), 12, rgb(Karta));
  k.p.obrysObd(obd(o), 12, 1, rgb(0x141B26));
  kresliText(k, text, slot::Text14, o, Druhotny, platno::Zarovnani::NaStred);
}

// The rows of the open menu of a drawn chip, counted over the machines of B (groups: over all
// machines). Another anchor's rows are left alone.
void radkyNabidky(Snimek& k, int kotva, const SeznamSkupin& skupiny, std::string_view otevrena, int vSkupine) {
  StavKresleni& s = k.s;
  if (kotva == 0 || s.kotvaNabidky != kotva) return;
  // The rows are refilled on each frame, so the old count must be dropped first.
  s.pocetPolozekNabidky = 0;
  // With no group open the name is empty and every machine belongs.
  const auto patri = [&](int i) {
    return otevrena.empty() || s.stroje[static_cast<std::size_t>(i)].zakaznik == otevrena;
  };
  // Each call scans all machines with the given test. The tests look at one property and leave the
  // other filters out, so the numbers show what a choice offers and not what currently passes.
  const auto pocet = [&](auto&& plati) {
    int n = 0;
    for (int i = 0; i < s.pocetStroju; ++i) n += plati(i) ? 1 : 0;
    return fmt::format("{}", n);
  };
  const std::string vse = fmt::format("{}", vSkupine);
  switch (kotva) {
    case idy::KotvyNabidek(0):
      s.kresleniPridejPolozkuNabidky("Všechny stavy", vse, idy::FiltrStroju(0), s.filtrStavu == 0, false, {});
      // Row 0 is taken by the entry for all states, so state c gets id and filter value c + 1: the
      // third state is filter 3.
      for (int c = 0; c < s.pocetPolozekStavu; ++c)
        s.kresleniPridejPolozkuNabidky(s.polozkyStavu[static_cast<std::size_t>(c)].popisek.pohled(),
                                       pocet([&](int i) { return patri(i) && s.volbaStavuStroje(i) == c + 1; }),
                                       idy::FiltrStroju(c + 1), s.filtrStavu == c + 1, false, {});
      break;
    case idy::KotvyNabidek(1):
      s.kresleniPridejPolozkuNabidky("Všechny skupiny", vse, idy::SkupinaZNabidky(0), s.filtrSkupiny == 0, false, {});
      // One id of the range belongs to the entry for all groups, so at most pocet − 1 groups are
      // listed. Without the cap the ids would run past their range.
      for (int g = 0; g < std::min(skupiny.pocet, idy::SkupinaZNabidky.pocet - 1); ++g)
        s.kresleniPridejPolozkuNabidky(
            skupiny[g], pocet([&](int i) { return s.stroje[static_cast<std::size_t>(i)].zakaznik == skupiny[g]; }),
            idy::SkupinaZNabidky(g + 1), s.filtrSkupiny == g + 1, false, {});
      break;
    case idy::KotvyNabidek(2):
      s.kresleniPridejPolozkuNabidky("Kdokoli", vse, idy::DruhyFiltrStroju(0), s.filtrTechnika == 0, false, {});
      // Capped like the groups, with technician t stored as filter value t + 1.
      for (int t = 0; t < std::min(s.pocetVolebTechniku, idy::DruhyFiltrStroju.pocet - 1); ++t)
        s.kresleniPridejPolozkuNabidky(s.volbyTechniku[static_cast<std::size_t>(t)].pohled(),
                                       pocet([&](int i) { return patri(i) && s.maTechnika(i, t + 1); }),
                                       idy::DruhyFiltrStroju(t + 1), s.filtrTechnika == t + 1, false, {});
      break;
    default: break;
  }
}

// The filter bar: search, the chips (their menus' rows while one is open) and "Zrušit filtry".
void kresliFiltry(Snimek& k, const Konzole& m, float y0, const SeznamSkupin& skupiny, std::string_view otevrena,
                  int vSkupine) {
  StavKresleni& s = k.s;
  const Obdelnik bar{m.L, y0, m.R, y0 + 58};
  k.p.vyplnObd(obd(bar), 12, rgb(Karta));
  k.p.obrysObd(obd(bar), 12, 1, rgb(0x141B26));
  const float y = y0 + 12;
  // x is the running left edge: the search field and the chips move it on by their width and a
  // gap, so a chip left out leaves no hole.
  float x = kresliHledani(k, m.L + 14, y, 260, "Hledat stroj…") + 20;
  // A state filter outside the known choices is labelled as all instead of being used as an index.
  const std::string_view stav =
      s.filtrStavu >= 1 && s.filtrStavu <= s.pocetPolozekStavu
          ? bezZnaku(s.polozkyStavu[static_cast<std::size_t>(s.filtrStavu - 1)].popisek.pohled())
          : std::string_view("vše");
  // Draws a chip and, if its menu is the open one, fills the rows at once. A chip that is not
  // drawn therefore supplies no rows for its menu.
  const auto cip = [&](const std::string& popisek, bool aktivni, int id) {
    x = kresliCipFiltru(k, x, y, popisek, aktivni, id) + 8;
    radkyNabidky(k, id, skupiny, otevrena, vSkupine);
  };
  cip(fmt::format("Stav: {}", stav), s.filtrStavu > 0, idy::KotvyNabidek(0));
  // With a single group there is nothing to choose from. The index is in range because
  // kresliSekciStroju has already reset a filter beyond the last group.
  if (skupiny.pocet > 1)
    cip(fmt::format("Skupina: {}", s.filtrSkupiny > 0 ? skupiny[s.filtrSkupiny - 1] : "všechny"), s.filtrSkupiny > 0,
        idy::KotvyNabidek(1));
  if (s.pocetVolebTechniku > 0)
    cip(fmt::format("Technik: {}", s.filtrTechnika > 0 ? s.kresleniTechnikVolby(s.filtrTechnika) : "kdokoli"),
        s.filtrTechnika > 0, idy::KotvyNabidek(2));
  // The link is drawn and registered only while a filter or a search is in effect, so it cannot be
  // clicked when there is nothing to clear.
  if (s.filtrStavu > 0 || s.filtrSkupiny > 0 || s.filtrTechnika > 0 || !s.hledani.prazdny()) {
    const Obdelnik o{m.R - 110, y, m.R - 14, y + 32};
    kresliText(k, "Zrušit filtry", slot::Text12, o, k.najeto() == idy::ZrusitFiltryStroju ? Popredi : Akcent,
               platno::Zarovnani::Vpravo);
    k.z.zaregistruj(idy::ZrusitFiltryStroju, o);
  }
}

}  // namespace

void kresliSekciStroju(Snimek& k, const Konzole& m) {
  StavKresleni& s = k.s;
  // Groups and technicians are gathered first, because the checks below compare the stored filters
  // with their counts.
  const SeznamSkupin skupiny = s.seberSkupiny();
  s.seberTechniky();
  // A group gone from the list is repaired before anything is drawn, so the list never misses a frame.
  if (s.filtrSkupiny > skupiny.pocet || s.otevrenaSkupina > skupiny.pocet) s.filtrSkupiny = s.otevrenaSkupina = 0;
  // If the third technician was chosen and only two remain, the filter falls back to none.
  if (s.filtrTechnika > s.pocetVolebTechniku) s.filtrTechnika = 0;
  const bool hledani = !s.hledani.prazdny();
  // A group counts as open only in grouped view and without a search. Typing a search therefore
  // looks across all groups, while the stored choice stays and applies again once the search is
  // cleared.
  const std::string_view otevrena =
      !hledani && s.seznamSkupin && s.otevrenaSkupina >= 1 && s.otevrenaSkupina <= skupiny.pocet
          ? skupiny[s.otevrenaSkupina - 1]
          : std::string_view{};
  Pocty n;
  for (int i = 0; i < s.pocetStroju; ++i) {
    // Machines outside the open group are left out of both counts.
    if (!otevrena.empty() && s.stroje[static_cast<std::size_t>(i)].zakaznik != otevrena) continue;
    ++n.vSkupine;
    if (s.strojVyhovuje(i, otevrena, skupiny)) ++n.vyhovuje;
  }

  // Title with the count line or the breadcrumb, the switches, "Pozvat počítač".
  std::string podtitulek;
  // Shows for example "3 ze 12" while filters hide something, otherwise the number of groups and
  // machines. With a group open it stays empty, because the breadcrumb takes that place.
  if (otevrena.empty() && s.pocetStroju > 0)
    podtitulek = n.vyhovuje != n.vSkupine ? fmt::format("{} ze {}", n.vyhovuje, n.vSkupine)
                                          : fmt::format("{} {} · {} {}", skupiny.pocet,
                                                        zaklad::tvar(skupiny.pocet, "skupina", "skupiny", "skupin"),
                                                        n.vyhovuje, slovoStroju(n.vyhovuje));
  const float y0 = kresliHlavickuStranky(k, m.L, m.R, "Stroje", podtitulek, {});
  if (!otevrena.empty()) {
    // The breadcrumb starts behind the title, so the title must be measured in the font it is
    // drawn with.
    const float x = m.L + k.p.zmer("Stroje", format(FormatNadpis19)) + 12;
    const float w = k.p.zmer("← Skupiny", format(slot::Text12));
    kresliText(k, "← Skupiny", slot::Text12, {x, 70, x + w + 4, 94},
               k.najeto() == idy::VsechnySkupiny ? Popredi : Akcent);
    k.z.zaregistruj(idy::VsechnySkupiny, {x, 70, x + w + 4, 94});
    kresliText(k, "/", slot::Text12, {x + w + 12, 70, x + w + 22, 94}, Slaby);
    kresliText(k, otevrena, FormatTucny14, {x + w + 26, 70, m.R, 94}, 0xC3CEDC);
  }
  // The controls are placed from the right edge inwards, each starting from the position the
  // previous one returned.
  const float x1 = kresliPrepinacZobrazeni(k, m.R, 64, s.dlazdice);
  const float x2 = kresliPrepinacSkupin(k, x1 - 10, 64, s.seznamSkupin);
  // Without the permission the button is neither drawn nor registered.
  if (s.smiPozvat) {
    const Obdelnik o{x2 - 162, 65, x2 - 14, 97};
    k.p.vyplnObd(obd(o), 8, rgb(k.najeto() == idy::Pozvat ? 0x141B26 : 0x18202D));
    kresliText(k, "Pozvat počítač", FormatTucny14, o, Popredi, platno::Zarovnani::NaStred);
    k.z.zaregistruj(idy::Pozvat, o);
  }

  // With no machines there is nothing to filter, so the message replaces the filter bar as well.
  if (s.pocetStroju == 0) {
    kresliPrazdno(k, {m.L, y0, m.R, y0 + 120},
                  "Zatím žádné bezobslužné stroje.\nTrvalý přístup si zapne zákazník sám — pošlete mu pozvánku.");
  } else {
    kresliFiltry(k, m, y0, skupiny, otevrena, n.vSkupine);
    const float y = y0 + 72;
    // The flat list serves three cases: grouping switched off, a search, or one opened group. Only
    // the remaining case shows the list of groups.
    if (!s.seznamSkupin || hledani || !otevrena.empty()) {
      if (n.vyhovuje > 0) {
        (s.dlazdice ? kresliDlazdiceStroju : kresliSeznamStroju)(k, m.L, y, m.C, otevrena, skupiny, n.vyhovuje,
                                                                 std::nullopt);
      } else if (hledani) {
        // The search text is shortened to 220 units so that a long one cannot stretch the message.
        // An empty result without a search gets its own advice about filters.
        kresliPrazdno(k, {m.L, y, m.R, y + 96},
                      fmt::format("Nic pro „{}“.\n\nZkuste kratší část názvu nebo jméno počítače.",
                                  zkratText(k.p, s.hledani.pohled(), format(slot::Text14), 220, 32)));
      } else {
        kresliPrazdno(k, {m.L, y, m.R, y + 96},
                      "Tomuhle výběru neodpovídá žádný stroj.\n\nZrušte filtry a uvidíte celý seznam.");
      }
    } else if (skupiny.pocet > 0) {
      (s.dlazdice ? kresliDlazdice : kresliSeznamPoSkupinach)(k, m.L, y, m.C, skupiny, std::nullopt);
    } else {
      // Grouping is on, but no group was found among the machines, so the text points to the
      // ungrouped view.
      kresliPrazdno(k, {m.L, y, m.R, y + 96}, "Žádné stroje nemají skupinu.\nPřepněte na „Vše“.");
    }
  }
  // The version strip and the machine card come last, so they lie over the list.
  kresliPruhVerze(k, m.L, m.R, m.H);
  kresliKartuStroje(k, m.S, m.W - m.S, m.H);
}

}  // namespace okno
