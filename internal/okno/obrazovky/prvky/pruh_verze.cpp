// The console sections' version strip, stat card and page header.
#include <array>
#include <string_view>

#include "okno/obrazovky/prvky/konzole.hpp"

namespace okno {

namespace {

using tmava::Popredi, tmava::Druhotny, tmava::Tlumeny, tmava::Slaby, tmava::Akcent;

// One state of the server as the strip shows it. The views point at literals, so the table owns
// nothing.
struct StavServeru {
  std::string_view glyf;
  ZnakRadku znak;  // the glyph's colour goes with it
  std::string_view text, bublina;
};
// The index is the value of `stavPortalu`, so the order of the entries matters. Entry 0 also
// serves as the fallback for values out of range.
constexpr std::array<StavServeru, 3> StavyServeru{{
    {"●", ZnakRadku::Zapnuto, "Server v pořádku", ""},
    {"◐", ZnakRadku::Probiha, "Server má potíže",
     "Poslední dotazy na portál se nepovedly. Stavy strojů v seznamu mohou být starší, než ukazují."},
    {"✕", ZnakRadku::Selhani, "Server nedostupný",
     "Portál se neozývá. Běžící relace pokračují dál — jedou po vlastním spojení a portál v nich nefiguruje."},
}};

// A link of the strip: accent, text colour while hovered, registered under its id.
void kresliOdkazPruhu(Snimek& k, std::string_view text, const Obdelnik& o, int id, platno::Zarovnani z) {
  kresliText(k, text, slot::Text12, o, k.najeto() == id ? Popredi : Akcent, z);
  k.z.zaregistruj(id, o);
}

bool sekceSeznamu(const StavKresleni& s) { return s.sekce == 1 || s.sekce == 2; }

}  // namespace

// Fills the strip from both ends: the state, the version and the update link run rightwards from
// `x`, each placed by the measured width of the text before it, while the links on the right move
// `r` leftwards. What `r` ends at is the right edge of the device note.
void kresliPruhVerze(Snimek& k, float x, float vpravo, float dole) {
  const float t = dole - 36, nahore = t + 8, spodek = t + 30;
  // Values outside 0 to 2 show as entry 0, so 5 reads "Server v pořádku".
  const StavServeru& st = StavyServeru[k.s.stavPortalu >= 0 && k.s.stavPortalu <= 2 ? k.s.stavPortalu : 0];

  kresliText(k, st.glyf, slot::Text12, {x + 2, nahore, x + 18, spodek}, barvaZnaku(k, st.znak));
  // `st` refers into the table, so comparing addresses tells whether it is the first entry; only
  // the other two get the brighter text.
  kresliText(k, st.text, slot::Text12, {x + 18, nahore, x + 200, spodek}, &st == &StavyServeru[0] ? Druhotny : Popredi);
  // Without either text the whole block is skipped, the update link included, even when
  // `stavVerze` is 2.
  const std::string_view verze = k.s.textVerze.prazdny() ? k.s.popisVerze.pohled() : k.s.textVerze.pohled();
  if (!verze.empty()) {
    const float vx = x + 18 + sirkaTextu(k, st.text, slot::Text12) + 16;
    kresliText(k, verze, slot::Text12, {vx, nahore, vx + 200, spodek}, Slaby);
    const float x2 = vx + sirkaTextu(k, verze, slot::Text12) + 6;
    if (k.s.stavVerze == 1 || k.s.stavVerze == 2) {
      const bool novejsi = k.s.stavVerze == 2;
      const std::string_view stav = novejsi ? "· je novější verze" : "· aktuální";
      const float w3 = sirkaTextu(k, stav, slot::Text12);
      const Obdelnik o{x2, nahore, x2 + w3 + 4, spodek};
      kresliText(k, stav, slot::Text12, o, novejsi ? 0xF0913C : 0x3EDCB4);
      if (novejsi) {
        const float x3 = o.vpravo + 6;
        kresliOdkazPruhu(k, "Aktualizovat", {x3, nahore, x3 + sirkaTextu(k, "Aktualizovat", slot::Text12) + 4, spodek},
                         idy::NovaVerze, platno::Zarovnani::Vlevo);
        if (k.bubliny)
          k.z.pridejBublinu(o,
                            "Novější verze je připravená. „Aktualizovat“ ji nainstaluje a aplikace se spustí znovu.");
      }
    }
  }
  if (k.bubliny) k.z.pridejBublinu({x, nahore, x + 200, spodek}, st.bublina);

  // With a right edge of 1000 and a label 48 wide, the link covers 948 to 1000 and `r` becomes
  // 934. An offer 144 wide then covers 786 to 934 and leaves `r` at 768.
  float r = vpravo;
  const float w4 = sirkaTextu(k, "Nápověda", slot::Text12);
  kresliOdkazPruhu(k, "Nápověda", {r - w4 - 4, nahore, r, spodek}, idy::Napoveda, platno::Zarovnani::Vpravo);
  r -= w4 + 18;
  if (k.s.nabidnoutInstalaci) {
    constexpr std::string_view Instalace = "Nainstalovat do počítače";
    const float w5 = sirkaTextu(k, Instalace, slot::Text12);
    kresliOdkazPruhu(k, Instalace, {r - w5 - 4, nahore, r, spodek}, idy::OtevritInstalaci, platno::Zarovnani::Vpravo);
    r -= w5 + 4 + 18;
  }
  kresliText(k, k.s.doplnekZarizeni.pohled(), slot::Text12, {x, nahore, r, spodek}, Tlumeny, platno::Zarovnani::Vpravo);
}

// Only the width of the texts follows the card; their vertical offsets are fixed from its top, so
// the value's rectangle needs a card at least 70 units high.
void kresliKartuUdaje(Snimek& k, const Obdelnik& o, std::string_view popisek, std::string_view hodnota,
                      std::uint32_t barva) {
  k.p.vyplnObd(obd(o), 12, rgb(0x090F18));
  k.p.obrysObd(obd(o), 12, 1, rgb(0x141B26));
  kresliText(k, popisek, slot::Text12, {o.vlevo + 18, o.nahore + 10, o.vpravo - 14, o.nahore + 28}, Tlumeny);
  kresliText(k, hodnota, FormatCislo28, {o.vlevo + 18, o.nahore + 26, o.vpravo - 14, o.nahore + 70}, barva);
}

// Returns the vertical position where the page's content starts, 106 in sections 1 and 2 and 164
// elsewhere, so callers need not know the height of the header. The title, subtitle and note share
// one line, and an empty one draws nothing.
float kresliHlavickuStranky(Snimek& k, float vlevo, float vpravo, std::string_view titulek, std::string_view podtitulek,
                            std::string_view poznamka) {
  const float t = sekceSeznamu(k.s) ? 60 : 112;
  kresliText(k, titulek, FormatNadpis19, {vlevo, t, vpravo, t + 36}, Popredi);
  // A title 57 wide at 20 puts the subtitle at 20 + 57 + 12 = 89.
  const float px = vlevo + sirkaTextu(k, titulek, FormatNadpis19) + 12;
  kresliText(k, podtitulek, slot::Text14, {px, t + 10, vpravo, t + 34}, Tlumeny);
  kresliText(k, poznamka, slot::Text12, {vlevo, t + 10, vpravo, t + 34}, Tlumeny, platno::Zarovnani::Vpravo);
  return sekceSeznamu(k.s) ? 106 : 164;
}

}  // namespace okno
