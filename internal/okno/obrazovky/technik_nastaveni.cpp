// The settings section (sekce 3): the page head with "Otevřít portál ↗", six subsection tabs and
// the chosen subsection's cards of rows, each row carrying the id whose click changes its setting.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "okno/most/nastaveni_technika.hpp"
#include "okno/obrazovky/prvky/konzole.hpp"
#include "okno/obrazovky/technik.hpp"

namespace okno {

namespace {

using platno::Zarovnani;

constexpr int OtevritPortal = idNastaveni(Nastaveni::OtevritPortal);

// The position in this array is the subsection's number: it also picks the line in Popisy and the
// case in karty, so the three must change together.
constexpr std::array<std::string_view, 6> Zalozky{"Obecné",  "Zobrazení",     "Relace",
                                                  "Soubory", "Toto zařízení", "Zkratky"};
constexpr std::array<std::string_view, 6> Popisy{"Jen to, co se týká tohoto počítače", "Jak se ukazují seznamy",
                                                 "Výchozí hodnoty pro nové relace",    "Přenos souborů mezi počítači",
                                                 "Tento počítač a verze aplikace",     "Klávesové zkratky aplikace"};

// One row of a card: a control of the settings table with what the state says of it, or a value.
struct Radek {
  std::optional<Nastaveni> nastaveni;  // none: a value row
  bool zapnuto = false;
  int vybrana = 0;  // a choice row's choice; a shortcut row's slot
  // Width asked for the choice buttons; it also decides in vyskaRadku whether they fit beside the
  // text.
  float sirkaVoleb = 240;
  bool zakazano = false;
  // Not owned. It must be set for a row of the Organizace kind, since both the height and the
  // drawing dereference it.
  const VolbaOrganizace* organizace = nullptr;
  std::string_view popisek{}, hodnota{};  // a value row's
};

// Holds views and pointers into the paint state, not copies, so the cards are built anew for each
// paint and dropped after it.
struct KartaNastaveni {
  std::string_view titulek, odznak{}, poznamka{};
  std::vector<Radek> radky;
};

// Height of a row between x and q. The card's size and the step from row to row both come from
// here, so a change in what kresliRadek draws for a kind needs the same change in this function.
float vyskaRadku(Snimek& k, const Radek& r, float x, float q) {
  if (!r.nastaveni) return 46;
  const RadekNastaveni& n = radekNastaveni(*r.nastaveni);
  switch (n.druh) {
    // The row grows from 64 to 104 when the choices have to go under the text instead of beside
    // it.
    case DruhNastaveni::Volby: return volbyPodTextem(k, x, q, n.titulek, n.popis, r.sirkaVoleb) ? 104 : 64;
    // The extra 22 units make room for the scope text, when there is one.
    case DruhNastaveni::Organizace: return r.organizace->rozsah.prazdny() ? 64 : 86;
    case DruhNastaveni::Zkratka: return 38;
    default: return 64;
  }
}

// Draws one row with its top at y. The kind in the settings table, not the caller, decides which
// control appears, and the control carries the id of that setting.
void kresliRadek(Snimek& k, const Radek& r, float x, float q, float y) {
  if (!r.nastaveni) {
    kresliRadekHodnoty(k, x, q, y, r.popisek, r.hodnota);
    return;
  }
  const RadekNastaveni& n = radekNastaveni(*r.nastaveni);
  const int id = idNastaveni(n.nastaveni);
  switch (n.druh) {
    case DruhNastaveni::Prepinac:
      // The texts end at q − 70 and the switch begins at q − 44, so a long title stays clear of
      // it.
      kresliText(k, n.titulek, FormatTucny14, {x, y + 8, q - 70, y + 30}, 0xF2F6FB);
      kresliText(k, n.popis, slot::Text12, {x, y + 28, q - 70, y + 50}, 0x6B7C92);
      kresliPrepinac(k, {q - 44, y + 18, q - 4, y + 40}, r.zapnuto, false, id);
      break;
    case DruhNastaveni::Volby:
      kresliRadekVoleb(k, x, q, y, n.titulek, n.popis, n.volby, r.vybrana, id, r.sirkaVoleb, r.zakazano);
      break;
    case DruhNastaveni::Organizace:
      kresliRadekPrepinace(k, x, q, y, n.titulek, n.popis, r.organizace->rozsah.pohled(), r.organizace->zapnuto,
                           r.organizace->odSpravce, id);
      break;
    case DruhNastaveni::Tlacitko: kresliRadekTlacitka(k, x, q, y, n.titulek, n.popis, n.tlacitko, id); break;
    // Here vybrana is the shortcut's slot. The slot is handed over instead of the setting's id,
    // which is the same for all shortcut rows.
    case DruhNastaveni::Zkratka: kresliZkratkuRadek(k, x, q, y, r.vybrana); break;
    case DruhNastaveni::Jinde: break;
  }
}

Radek prepinac(Nastaveni n, bool zapnuto) { return {.nastaveni = n, .zapnuto = zapnuto}; }
Radek volby(Nastaveni n, int vybrana, float sirka = 240, bool zakazano = false) {
  return {.nastaveni = n, .vybrana = vybrana, .sirkaVoleb = sirka, .zakazano = zakazano};
}
Radek tlacitko(Nastaveni n) { return {.nastaveni = n}; }
Radek hodnota(std::string_view popisek, std::string_view h) { return {.popisek = popisek, .hodnota = h}; }
// Keeps the address of v, so pass something that outlives the paint, as the members of the paint
// state do, and not a temporary.
Radek organizace(Nastaveni n, const VolbaOrganizace& v) { return {.nastaveni = n, .organizace = &v}; }
// All shortcut rows share one setting and differ by their slot alone.
Radek zkratka(int slot) { return {.nastaveni = Nastaveni::ZachytitZkratku, .vybrana = slot}; }

// The cards of subsection n.
std::vector<KartaNastaveni> karty(Snimek& k, int n) {
  // Values are read from the state at each paint, so a changed setting shows in the next frame
  // without any update of the cards.
  const StavKresleni& s = k.s;
  using enum Nastaveni;
  switch (n) {
    case 0:
      return {{"CHOVÁNÍ APLIKACE",
               "",
               "",
               {prepinac(SpoustetPoStartu, s.spustitPoPrihlaseni), prepinac(NaPozadi, s.naPozadi),
                prepinac(ZvukNaZadost, s.zvukNaZadost)}},
              {"VZHLED", "", "", {volby(Vzhled, s.vzhled ? 1 : 0, 240, true)}}};
    case 1:
      return {{"SEZNAM STROJŮ",
               "",
               "",
               {volby(ZobrazeniStroju, s.dlazdice ? 1 : 0), prepinac(SeznamSkupin, s.seznamSkupin),
                volby(StrojuNaStrance, s.volbaStrankyStroju)}},
              {"SEZNAM RELACÍ", "", "", {volby(RelaciNaStrance, s.volbaStrankyRelaci)}}};
    case 2:
      return {{"OBRAZ", "", "", {volby(Kvalita, s.kvalita)}},
              {"NAHRÁVÁNÍ RELACÍ",
               "celá organizace",
               "Kde zákazník nepovolil předem, zeptá se ho.",
               {organizace(NahravaniVsude, s.nahravaniVsude)}}};
    case 3: {
      // Text width plus a margin, for a choice row as wide as its labels need. Labels measuring
      // 50, 60 and 70 give 180 + 94 = 274 in place of the default 240.
      const auto w = [&](std::string_view t, float okraj) { return k.p.zmer(t, format(slot::Text12)) + okraj; };
      const auto& r = volby_nastaveni::RezimPrenosu;
      const float sirkaRezimu = w(r[0], 30) + w(r[1], 32) + w(r[2], 32);
      return {{"PŘENOS SOUBORŮ", "celá organizace", "", {organizace(PrenosVsude, s.souboryVsude)}},
              {"VÝCHOZÍ HODNOTY",
               "",
               "",
               {volby(VychoziSlozka, s.vychoziSlozka, 400), volby(RezimPrenosu, s.rezimPrenosu, sirkaRezimu)}},
              {"OPATRNOST", "", "", {prepinac(PtatSePredPrepsanim, s.ptatSePredPrepsanim)}}};
    }
    case 4: {
      // Built step by step because the switch for automatic updates appears only when its state is
      // known; it then stands between the version and the check button.
      KartaNastaveni verze{"VERZE A AKTUALIZACE", "", "", {hodnota("Verze", s.popisVerze.pohled())}};
      if (s.aktualizaceZnama) verze.radky.push_back(prepinac(AutomatickeAktualizace, s.aktualizaceZapnuta));
      verze.radky.push_back(tlacitko(KontrolaVerze));
      return {{"TOTO ZAŘÍZENÍ",
               "",
               "",
               {hodnota("Název", s.nazevZarizeni.pohled()), hodnota("Moje číslo", s.kod.pohled())}},
              std::move(verze),
              {"PŘIHLÁŠENÍ", "", "", {tlacitko(Odhlasit)}}};
    }
    // Subsection 5, since the caller clamps the number to 0–5. Slots 0 to 2 and 3 to 4 make the
    // five shortcuts that the tab's badge counts.
    default:
      return {{"APLIKACE", "", "Klikněte na zkratku a zmáčkněte novou", {zkratka(0), zkratka(1), zkratka(2)}},
              {"V RELACI", "", "", {zkratka(3), zkratka(4)}},
              {"VŠECHNY ZKRATKY", "", "", {tlacitko(VratitZkratky)}}};
  }
}

// The six subsection tabs on the band from x0 = y1 − 6.
void kresliZalozkyNastaveni(Snimek& k, const Konzole& m, float pas) {
  const int vybrana = k.s.podsekceNastaveni;
  float x = m.L;
  for (int i = 0; i < 6; ++i) {
    const std::string_view popisek = Zalozky[static_cast<std::size_t>(i)];
    const bool vybrano = i == vybrana;
    const int id = idy::PodsekceNastaveni(i);
    // u ends the label's part of the tab and v the whole tab. They differ for the last tab, whose
    // badge adds its digit's width and 20; hover, underline and click area all reach to v.
    const float u = x + k.p.zmer(popisek, format(FormatTucny14)) + 28;
    const float b = i == 5 ? k.p.zmer("5", format(slot::Text12)) : 0;
    const float v = i == 5 ? u + b + 20 : u;
    if (!vybrano && k.najeto() == id) k.p.vyplnObd({x, pas + 2, v, pas + 42}, 8, rgb(0x0C121C));
    kresliText(k, popisek, FormatTucny14, {x, pas, u, pas + 41}, vybrano ? 0xF2F6FB : 0x6B7C92, Zarovnani::NaStred);
    if (i == 5) {
      const Obdelnik odznak{u - 6, pas + 12, u + b + 14, pas + 30};
      kresliKartu(k, odznak, 9, vybrano ? 0x090F18 : 0x070C14);
      kresliText(k, "5", slot::Text12, odznak, vybrano ? 0x8494A8 : 0x6B7C92, Zarovnani::NaStred);
    }
    if (vybrano) k.p.vyplnObd({x, pas + 42, v, pas + 44}, 0, rgb(0x1E7BE8));
    k.z.zaregistruj(id, {x, pas, v, pas + 44});
    // Tabs follow one another by measured width: a label 50 wide makes a tab of 78, and the next
    // one starts 80 further on.
    x = v + 2;
  }
  k.p.vyplnObd({m.L, pas + 43, m.R, pas + 44}, 0, rgb(0x141B26));
}

}  // namespace

void kresliNastaveniTechnika(Snimek& k, const Konzole& m) {
  // Clamped before use as an index into Popisy, so a number out of range shows the nearest
  // subsection.
  const int podsekce = std::clamp(k.s.podsekceNastaveni, 0, 5);
  const std::string_view portal = "Otevřít portál ↗";
  // Measured before the page head is drawn, because the head's text must end 16 before the button.
  const float b = k.p.zmer(portal, format(FormatTucny14)) + 28;
  const float y1 =
      kresliHlavickuStranky(k, m.L, m.R - b - 16, "Nastavení", Popisy[static_cast<std::size_t>(podsekce)],
                            m.W >= 1280 ? "Fakturace a licence, uživatelé a práva, skupiny a pozvánky" : "");
  const Obdelnik tlacitko{m.R - b, 115, m.R, 147};
  kresliKartu(k, tlacitko, 8, k.najeto() == OtevritPortal ? 0x0C121C : 0x090F18);
  kresliText(k, portal, FormatTucny14, tlacitko, 0xF2F6FB, Zarovnani::NaStred);
  k.z.zaregistruj(OtevritPortal, tlacitko);

  const float pas = y1 - 6;
  kresliZalozkyNastaveni(k, m, pas);

  // Cards stop growing at 940 units. In a window 1280 wide they run from 268 to 1208, with rows
  // from 288 to 1188.
  const float e = m.L + std::min(m.C, 940.0f), x = m.L + 20, q = e - 20;
  float y = pas + 62;
  for (const KartaNastaveni& karta : karty(k, podsekce)) {
    // 44 for the card's head and 12 below the last row; three switch rows give 56 + 3 · 64 = 248.
    // The sum comes first because the card's background must be painted before its rows.
    float vyska = 44 + 12;
    for (const Radek& r : karta.radky) vyska += vyskaRadku(k, r, x, q);
    float radek = kresliKartuNastaveni(k, {m.L, y, e, y + vyska}, karta.titulek, karta.odznak, karta.poznamka);
    for (const Radek& r : karta.radky) {
      kresliRadek(k, r, x, q, radek);
      // Same arguments as in the sum above, so the rows end exactly 12 before the card's foot.
      radek += vyskaRadku(k, r, x, q);
    }
    y += vyska + 16;
  }
  // Placed from the window's height rather than from y, so the number of cards does not move it.
  kresliPruhVerze(k, m.L, m.R, m.H);
}

}  // namespace okno
