// The sessions section (sekce 2): the history one page at a time, with the count line, the filter
// bar (search, up to four chips and their menus), the table, plain or scrolled, the pager and the
// empty states.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/technik.hpp"

namespace okno {

namespace {

using platno::Zarovnani;

using tmava::Karta;

// Returns a view of one of its arguments, so the chosen text must outlive the use of the result.
std::string_view nebo(std::string_view text, std::string_view misto) { return text.empty() ? misto : text; }

// Counts from 0 to 5. The period's value 0 means the last seven days and is the default, so it
// does not count as a filter; a search text does.
int aktivnichFiltru(const StavKresleni& s) {
  return (s.filtrKdy != 0) + (s.filtrKonce != 0) + !s.filtrZakaznika.prazdny() + !s.filtrTechnikaRelaci.prazdny() +
         !s.hledani.prazdny();
}

std::string radekPoctu(const StavKresleni& s, int prosly, int aktivnich) {
  // With no filter, or only the period, the line names the period, and every case returns. Any
  // further filter switches to the form "12 z 80", passed out of loaded rows.
  if (aktivnich == 0 || (aktivnich == 1 && s.filtrKdy != 0)) switch (s.filtrKdy) {
      // Czech needs "relace" for 1 to 4 and "relací" otherwise: "3 relace", but "0 relací" and "5
      // relací".
      case 3: return fmt::format("{} {}", prosly, prosly >= 1 && prosly <= 4 ? "relace" : "relací");
      case 2: return fmt::format("{} za posledních 30 dní", prosly);
      case 1: return fmt::format("{} dnes", prosly);
      default: return fmt::format("{} za posledních 7 dní", prosly);
    }
  return fmt::format("{} z {}", prosly, s.pocetRelaci);
}

struct Cip {
  std::string text;
  bool aktivni = false;
  int id = 0;
  // x is an absolute position, while radek is a vertical offset from the first line (0, 44, 88),
  // not a line number.
  float x = 0, radek = 0;
};

// The chips with their places: from L + 285 on line 0, a chip that would pass R − 132 starts the
// next line 44 lower at L + 14.
std::vector<Cip> cipy(Snimek& k, const Konzole& m) {
  const StavKresleni& s = k.s;
  static constexpr std::array<const char*, 4> Kdy{"7 dní", "dnes", "30 dní", "vše"};
  static constexpr std::array<const char*, 5> Konec{"vše", "dokončené", "nepovedené", "bez odezvy", "probíhá"};
  // An empty choice means that the filter is off and shows the word for all; a chosen name is
  // shortened so that one long name cannot fill the bar.
  const auto volba = [&](std::string_view vybrana, std::string_view vse) {
    return vybrana.empty() ? std::string(vse) : zkratText(k.p, vybrana, format(slot::Text12), 180, 64);
  };
  std::vector<Cip> v;
  v.push_back(
      {fmt::format("Kdy: {}", Kdy[static_cast<std::size_t>(s.filtrKdy >= 1 && s.filtrKdy <= 3 ? s.filtrKdy : 0)]),
       s.filtrKdy != 0, idy::KotvyNabidek(3)});
  v.push_back({fmt::format("Stav: {}",
                           Konec[static_cast<std::size_t>(s.filtrKonce >= 1 && s.filtrKonce <= 4 ? s.filtrKonce : 0)]),
               s.filtrKonce != 0, idy::KotvyNabidek(4)});
  // With a single choice there is nothing to pick, so the chip is left out, unless its filter is
  // set: then it must stay visible to be changed. The technician chip below follows the same rule,
  // but for s.spravce only.
  if (s.pocetVolebZakaznikuRelaci > 1 || !s.filtrZakaznika.prazdny())
    v.push_back({fmt::format("Skupina: {}", volba(s.filtrZakaznika.pohled(), "všechny")), !s.filtrZakaznika.prazdny(),
                 idy::KotvyNabidek(5)});
  if (s.spravce && (s.pocetVolebTechnikuRelaci > 1 || !s.filtrTechnikaRelaci.prazdny()))
    v.push_back({fmt::format("Technik: {}", volba(s.filtrTechnikaRelaci.pohled(), "kdokoli")),
                 !s.filtrTechnikaRelaci.prazdny(), idy::KotvyNabidek(6)});
  float x = m.L + 285, radek = 0;
  for (Cip& c : v) {
    const float w = k.p.zmer(c.text, format(slot::Text12)) + 34;
    // The limit R − 132 holds on every line, because the clear button sits on the last one, from R
    // − 124. With L = 268 and R = 1260, four chips 150 wide start at 553, 711 and 869; the fourth
    // would start at 1027 and end at 1177, past 1128, so it moves to x = 282, offset 44.
    if (x + w > m.R - 132) x = m.L + 14, radek += 44;
    c.x = x, c.radek = radek;
    x += w + 8;
  }
  return v;
}

// The open chip's menu rows; the counts run over all loaded rows.
void vyplnNabidku(StavKresleni& s, int kotva) {
  // The menu is rebuilt from nothing on each call, so rows of another chip or of the previous
  // drawing do not remain.
  s.pocetPolozekNabidky = 0;
  // Other active filters are ignored here, so the number beside a choice can be higher than the
  // rows left after picking it.
  const auto pocet = [&](auto podminka) {
    int n = 0;
    for (int i = 0; i < s.pocetRelaci; ++i) n += podminka(s.relace[static_cast<std::size_t>(i)]) ? 1 : 0;
    return n;
  };
  const auto radek = [&](std::string_view text, int n, int id, bool zaskrtnuto) {
    s.kresleniPridejPolozkuNabidky(text, fmt::format("{}", n), id, zaskrtnuto, false, "");
  };
  if (kotva == idy::KotvyNabidek(3)) {
    struct Obdobi {
      const char* text;
      int v;
    };
    // The display order differs from the filter values, so each entry carries its own value for
    // the id and the check mark.
    for (const Obdobi o :
         {Obdobi{"Dnes", 1}, {"Posledních 7 dní", 0}, {"Posledních 30 dní", 2}, {"Celá historie", 3}}) {
      const int n = pocet([&](const RadekRelace& r) {
        // Both ends count: "7 days" takes ages 0 to 7 and "30 days" 0 to 30, so a row 8 days old
        // appears only in the latter and in the whole history.
        return o.v == 1 ? r.dni == 0 : o.v == 0 ? r.dni < 8 : o.v == 2 ? r.dni < 31 : true;
      });
      radek(o.text, n, idy::ObdobiRelaci(o.v), s.filtrKdy == o.v);
    }
  } else if (kotva == idy::KotvyNabidek(4)) {
    static constexpr std::array<const char*, 5> Texty{"Všechny", "✓ dokončené", "✕ nepovedené", "○ bez odezvy",
                                                      "◐ probíhá"};
    for (int v = 0; v < 5; ++v) {
      // Value 0 stands for no filter and takes the full count; 1 to 4 are compared with druhKonce
      // and follow the same order as the labels in cipy.
      const int n = v == 0 ? s.pocetRelaci : pocet([&](const RadekRelace& r) { return druhKonce(r.znak) == v; });
      radek(Texty[static_cast<std::size_t>(v)], n, idy::FiltrRelaci(v), s.filtrKonce == v);
    }
  } else if (kotva == idy::KotvyNabidek(5) || kotva == idy::KotvyNabidek(6)) {
    // "all" first, then each choice with the rows naming it
    const bool zakaznik = kotva == idy::KotvyNabidek(5);
    const idy::Rozsah ids = zakaznik ? idy::ZakaznikRelaci : idy::TechnikRelaci;
    const std::string_view vybrany = zakaznik ? s.filtrZakaznika.pohled() : s.filtrTechnikaRelaci.pohled();
    // Offset 0 of the id range is "all", so choice c gets ids(c + 1): the first name has offset 1.
    // Reordering the choices changes which name an id stands for.
    radek(zakaznik ? "Všechny skupiny" : "Kdokoli", s.pocetRelaci, ids(0), vybrany.empty());
    const int voleb = zakaznik ? s.pocetVolebZakaznikuRelaci : s.pocetVolebTechnikuRelaci;
    for (int c = 0; c < voleb; ++c) {
      const std::size_t i = static_cast<std::size_t>(c);
      const std::string_view v = zakaznik ? s.volbyZakaznikuRelaci[i].pohled() : s.volbyTechnikuRelaci[i].pohled();
      radek(v, pocet([&](const RadekRelace& r) { return (zakaznik ? r.zakaznik.pohled() : r.technik.pohled()) == v; }),
            ids(c + 1), v == vybrany);
    }
  }
}

// The panel when no row passes, with its button; the button's label depends on the filters.
void kresliNicNeproslo(Snimek& k, const Konzole& m, float t0, int aktivnich) {
  const StavKresleni& s = k.s;
  kresliKartu(k, {m.L, t0, m.R, t0 + 200}, 12, Karta);
  kresliText(k, "○", FormatNadpis19, {m.L, t0 + 24, m.R, t0 + 60}, 0x5A6B80, Zarovnani::NaStred);
  kresliText(k, "Žádná relace neodpovídá filtrům", FormatTucny14, {m.L, t0 + 66, m.R, t0 + 92}, 0xF2F6FB,
             Zarovnani::NaStred);
  std::string vysvetleni;
  // The advice fits the cause: a lone search quotes its text, other filters are counted with the
  // Czech plural (2 to 4 "filtry", 5 "filtrů"). Zero is reached when rows are loaded but none
  // passes the default seven days.
  if (aktivnich == 1 && !s.hledani.prazdny())
    vysvetleni = fmt::format("Nic pro „{}“. Zkuste kratší část názvu nebo kódu.",
                             zkratText(k.p, s.hledani.pohled(), format(slot::Text14), 220, 32));
  else if (aktivnich == 1) vysvetleni = "Zapnutý je jeden filtr. Zkuste ho zrušit.";
  else if (aktivnich >= 2 && aktivnich <= 4)
    vysvetleni = fmt::format("Zapnuty jsou {} filtry. Zkuste některý zrušit.", aktivnich);
  else if (aktivnich >= 5) vysvetleni = fmt::format("Zapnuto je {} filtrů. Zkuste některý zrušit.", aktivnich);
  else vysvetleni = "Za posledních 7 dní žádná relace nebyla.";
  kresliText(k, vysvetleni, slot::Text14, {m.L + 20, t0 + 98, m.R - 20, t0 + 124}, 0x8494A8, Zarovnani::NaStred);
  const std::string_view popisek = aktivnich > 0 ? "Zrušit filtry" : "Ukázat celou historii";
  // h is half the button's width, the label plus 32 of padding: a label 100 wide gives h = 66 and
  // a button of 132 centred in the panel.
  const float h = (k.p.zmer(popisek, format(slot::Text12)) + 32) / 2, stred = (m.L + m.R) / 2;
  const Obdelnik tlacitko{stred - h, t0 + 140, stred + h, t0 + 174};
  if (k.najeto() == idy::ZrusitHledaniAFiltry) k.p.vyplnObd(obd(tlacitko), 8, rgb(0x0C121C));
  k.p.obrysObd(obd(tlacitko), 8, 1, rgb(0x141B26));
  kresliText(k, popisek, slot::Text12, tlacitko, 0x8494A8, Zarovnani::NaStred);
  k.z.zaregistruj(idy::ZrusitHledaniAFiltry, tlacitko);
}

// The table of the page's rows from t0, clipped and scrolled when it does not fit, and the pager.
void kresliTabulkuRelaci(Snimek& k, const Konzole& m, float t0, int prosly) {
  StavKresleni& s = k.s;
  std::vector<SloupecTabulky> sloupce{{"Stroj", 1.5f}};
  // This condition must match the one that adds the technician cell below; each row has to supply
  // one cell per column, in column order.
  if (s.spravce) sloupce.push_back({"Technik", 0.9f});
  sloupce.insert(sloupce.end(), {{"Kdy", 1.0f}, {"Trvání", 0.7f}, {"Druh", 0.9f}, {"Stav", 1.2f}});

  // When the page comes from the server, the loaded rows are already that page: the total is taken
  // from relaciCelkem, replacing the count set by kresliSekciRelaci, and no rows are skipped.
  const bool zeServeru = s.strankaZeServeru();
  const int celkem = zeServeru ? s.relaciCelkem : prosly;
  if (zeServeru) s.relaciVeFiltru = celkem;
  const Stranka st = strankuj(celkem, s.relaciNaStranku, s.stranaRelaci, RadkuSeznamuNaStranku);
  // The page that strankuj settled on is stored back, so the state, the rows and the pager agree
  // on it.
  s.stranaRelaci = st.strana;
  const int preskocit = zeServeru ? 0 : st.od;

  std::vector<BunkaTabulky> bunky;
  std::vector<RadekTabulky> radky;
  for (int i = 0, proslo = 0; i < s.pocetRelaci && static_cast<int>(radky.size()) < st.naStranku; ++i) {
    // proslo grows only for rows that pass the filter, since || stops at the first true side. With
    // preskocit = 20, the passing rows numbered 0 to 19 are skipped and the 21st opens the page.
    if (!relaceProjdeFiltrem(s, i) || proslo++ < preskocit) continue;
    const RadekRelace& r = s.relace[static_cast<std::size_t>(i)];
    bunky.push_back({.text = r.nazev.pohled(), .druhyRadek = r.strojId == 0 ? "jednorázový kód" : "", .druh = 0});
    if (s.spravce) bunky.push_back({.text = nebo(r.technik.pohled(), "—"), .druh = 1});
    bunky.push_back({.text = nebo(r.kdy.pohled(), "—"), .druh = 2});
    bunky.push_back({.text = nebo(r.trvani.pohled(), relaceBezi(r) ? "probíhá" : "—"), .druh = 2});
    bunky.push_back({.text = nebo(r.druh.pohled(), "—"), .druh = 1});
    bunky.push_back({.text = r.stavText.pohled(), .glyf = r.glyf.pohled(), .druh = 9, .znak = r.znak});
    const std::string_view akce = r.akce.pohled();
    // The action id is built from i, the index in s.relace, not from the position on the page, so
    // it names the same session on any page. A row without an action gets id 0.
    radky.push_back({.akce = akce,
                     .primarni = r.druhAkce == DruhTlacitka::Pripojit && r.zakazano == 0,
                     .idAkce = r.druhAkce == DruhTlacitka::Zadne ? 0 : idy::OtevritRelaci(i),
                     .zakazano = r.zakazano != 0,
                     .bublina = r.bublina.pohled(),
                     .zvyrazneno = r.stav == "running",
                     .vybledni = r.kryti});
  }
  const float obsah = vyskaTabulky(static_cast<int>(radky.size()));
  // Leaves 96 below the table for the pager, which starts 8 under it, and the version strip.
  const float misto = m.H - t0 - 96;
  if (misto >= obsah) {
    // The scroll is cleared when everything fits, otherwise an old offset would return once the
    // table grew again.
    s.posunRelaci = 0;
    s.mezPosunuRelaci = 0;
    kresliTabulku(k, m.L, t0, m.C, sloupce, bunky, radky);
  } else {
    s.mezPosunuRelaci = obsah - misto;
    // A filter change or a taller window can leave the old offset too large: content 600 in a
    // space of 404 allows 196, so 250 becomes 196.
    s.posunRelaci = std::clamp(s.posunRelaci, 0.0f, s.mezPosunuRelaci);
    const Obdelnik pas{m.L, t0, m.R, t0 + misto};
    k.p.uloz();
    k.p.orez(obd(pas));
    // The painter's clip hides scrolled rows, but ids are clipped separately; without this,
    // buttons scrolled out of the band would still respond over the filter bar or pager. Both
    // clips end before the scrollbar is drawn.
    k.z.nastavKlip(pas);
    kresliTabulku(k, m.L, t0 - s.posunRelaci, m.C, sloupce, bunky, radky);
    k.z.zrusKlip();
    k.p.obnov();
    kresliPosuvnik(k, m.R - 10, t0, misto, obsah, s.posunRelaci, s.mezPosunuRelaci);
  }
  kresliStrankovani(k, m.L, t0 + std::min(misto, obsah) + 8, m.C, celkem, st.naStranku, st.stran, st.strana,
                    celkem == 1 ? "relace" : "relací", StrankovaniRelaci);
}

}  // namespace

void kresliSekciRelaci(Snimek& k, const Konzole& m) {
  StavKresleni& s = k.s;
  // Has to come before cipy and vyplnNabidku, which read the choice lists and their counts.
  s.kresleniSestavVolbyFiltru();
  int prosly = 0;
  for (int i = 0; i < s.pocetRelaci; ++i) prosly += relaceProjdeFiltrem(s, i) ? 1 : 0;
  s.relaciVeFiltru = prosly;
  const int aktivnich = aktivnichFiltru(s);
  const float y0 =
      kresliHlavickuStranky(k, m.L, m.R, "Relace", s.pocetRelaci > 0 ? radekPoctu(s, prosly, aktivnich) : "",
                            "Nahrávání relací a export se nastavuje na webu");
  // Only an unfiltered empty history ends here. With a filter set, the bar below must still be
  // drawn, or the filter could not be cleared.
  if (s.pocetRelaci == 0 && aktivnich == 0) {
    const Obdelnik panel{m.L, y0, m.R, y0 + 96};
    kresliKartu(k, panel, 12, Karta);
    kresliText(k, "Zatím žádné relace.\nAž se k někomu připojíte, najdete to tady.", slot::Text14, panel, 0x8494A8,
               Zarovnani::NaStred);
    kresliPruhVerze(k, m.L, m.R, m.H);
    return;
  }

  const std::vector<Cip> seznam = cipy(k, m);
  // Chip offsets never decrease, so the last chip's offset is the extra height of the bar: one
  // wrapped line gives 58 + 44 = 102.
  const float d = seznam.empty() ? 0 : seznam.back().radek;
  kresliKartu(k, {m.L, y0, m.R, y0 + 58 + d}, 12, Karta);
  const float y = y0 + 12;
  const float x3 = kresliHledani(k, m.L + 14, y, 250, "Hledat stroj, kód nebo popis…");
  k.p.vyplnObd({x3 + 10, y + 6, x3 + 11, y + 28}, 0, rgb(0x141B26));
  for (const Cip& c : seznam) {
    // The menu is filled just before its own chip is drawn, from the rows loaded now, so its
    // counts follow the data while it is open.
    if (s.kotvaNabidky == c.id) vyplnNabidku(s, c.id);
    kresliCipFiltru(k, c.x, y + c.radek, c.text, c.aktivni, c.id);
  }
  if (aktivnich > 0) {
    const Obdelnik zrusit{m.R - 124, y + d, m.R - 14, y + d + 32};
    kresliText(k, "Zrušit filtry", slot::Text12, zrusit, k.najeto() == idy::ZrusitFiltryRelaci ? 0xF2F6FB : 0x3FC3FF,
               Zarovnani::Vpravo);
    k.z.zaregistruj(idy::ZrusitFiltryRelaci, zrusit);
  }

  // Everything under the bar moves down with the wrapped chips through d, keeping a gap of 14.
  const float t0 = y0 + 58 + d + 14;
  if (prosly > 0) kresliTabulkuRelaci(k, m, t0, prosly);
  else kresliNicNeproslo(k, m, t0, aktivnich);
  kresliPruhVerze(k, m.L, m.R, m.H);
}

}  // namespace okno
