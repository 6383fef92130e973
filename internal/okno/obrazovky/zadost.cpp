/*
 * Paints two prompts that ask the customer for consent, one for a connection and one for screen
 * recording. Both use fixed coordinates between 24 and 436 and the same pieces: a heading built
 * from a pattern and a name, a white card of two texts, an answer pair and a centred note. The
 * state is only read here; each answer is tied to an id handed to its button.
 */
#include "okno/obrazovky/zadost.hpp"

#include <fmt/format.h>

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zakaznicke.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

namespace {

// The requester's name in the question, "Technik" without one, at most 191 units.
std::string otazka(std::string_view jmeno, std::string_view vzor) {
  Text<192> t;
  // The pattern arrives as a parameter, so fmt checks it only at run time: a malformed one throws
  // instead of failing the build.
  t.nastav(fmt::format(fmt::runtime(vzor), jmeno.empty() ? "Technik" : jmeno));
  return std::string(t.pohled());
}

// The answer pair at `nahore`..`dole`: the primary fills up to 10 units before the secondary, which
// ends at the right margin and is as wide as its label needs.
void kresliOdpovedi(Snimek& k, int ano, std::string_view textAno, int ne, std::string_view textNe, float nahore,
                    float dole) {
  // The secondary is measured first because both boxes depend on it: at a width of 120 the primary
  // spans 24 to 306 and the secondary 316 to 436.
  const float w = sirkaVedlejsiOdpovedi(k, textNe);
  kresliTlacitko(k, ano, textAno, {24, nahore, 426 - w, dole});
  kresliVedlejsiTlacitko(k, ne, textNe, {436 - w, nahore, 436, dole}, barvy::Text);
}

void kresliKartuZadosti(Snimek& k, float dole, std::string_view prvni, std::string_view druhy) {
  const Obdelnik karta{24, 94, 436, dole};
  k.p.vyplnObd(obd(karta), 12, rgb(barvy::Bila));
  k.p.obrysObd(obd(karta), 12, 1, rgb(barvy::OkrajKarty));
  kresliText(k, prvni, slotPisma(13, 600), {40, 106, 420, 128}, barvy::Text);
  kresliText(k, druhy, slotPisma(14, 400), {40, 132, 420, dole - 10}, barvy::Druhotna);
}

void kresliPoznamku(Snimek& k, std::string_view text, float y) {
  kresliText(k, text, slotPisma(14, 400), {24, y, 436, y + 40}, barvy::Tlumena, platno::Zarovnani::NaStred);
}

}  // namespace

// Takes the first character of the first two space-separated words, so "Jan  Novák ml." gives
// "JN". Repeated or leading spaces add nothing, and an empty name gives an empty string.
std::string inicialy(std::string_view jmeno) {
  std::string v;
  int pocet = 0;
  bool poMezere = true;
  for (std::size_t i = 0; i < jmeno.size() && pocet < 2;) {
    const std::size_t od = i;
    // This call moves i past the whole character, which is why the loop has no increment; copying
    // od to i keeps a multi-byte letter such as "Š" intact.
    const std::int32_t znak = zaklad::dalsiZnak(jmeno, i);
    const bool mezera = znak == ' ';
    if (!mezera && poMezere) {
      v += jmeno.substr(od, i - od);
      ++pocet;
    }
    poMezere = mezera;
  }
  return v;
}

void kresliZadost(Snimek& k) {
  const StavKresleni& s = k.s;
  k.p.vyplnKruh(46, 52, 22, rgb(barvy::Text));
  kresliText(k, inicialy(s.zadost.pohled()), slotPisma(14, 700), {24, 30, 68, 74}, 0x3FC3FF,
             platno::Zarovnani::NaStred);
  const std::string_view technik = s.zadostTechnik.pohled(), puvod = s.zadostPuvod.pohled();
  const bool podrobnosti = !technik.empty() || !puvod.empty();
  kresliText(k, otazka(s.zadost.pohled(), "{} se chce připojit"), slotPisma(19, 700),
             {81, 30, 436, podrobnosti ? 60.0f : 74.0f}, barvy::Text);
  if (podrobnosti) {
    Text<224> radek;
    if (!technik.empty() && !puvod.empty()) radek.nastav(fmt::format("{} · připojuje se z {}", technik, puvod));
    else if (!technik.empty()) radek.nastav(technik);
    else radek.nastav(fmt::format("Připojuje se z {}", puvod));
    kresliText(k, radek.pohled(), slotPisma(14, 400), {81, 56, 436, 78}, barvy::Druhotna);
  }
  kresliKartuZadosti(k, 170, "Uvidí vaši obrazovku a bude ji moci ovládat.",
                     "Kdykoliv to můžete ukončit zavřením tohoto okna.");
  kresliZaskrtavatko(k, idy::ZapamatovatZadost, s.navratPoVypadku, "Povolit návrat po výpadku spojení (3 hodiny)", 24,
                     178, 412 - 24);
  kresliOdpovedi(k, idy::ZadostAno, "Povolit", idy::ZadostNe, "Odmítnout", 208, 254);
  kresliPoznamku(k, "Odmítnutí je v pořádku — nic se nerozbije a číslo dál platí.", 266);
}

void kresliDotazNahravani(Snimek& k) {
  const StavKresleni& s = k.s;
  k.p.vyplnKruh(46, 52, 22, rgb(0xFEE2E2));
  k.p.vyplnKruh(46, 52, 8, rgb(0xDC2626));
  kresliText(k, otazka(s.dotazTechnik.pohled(), "{} chce nahrávat obrazovku"), slotPisma(19, 700), {81, 30, 436, 74},
             barvy::Text);
  kresliKartuZadosti(k, 198, "Záznam obrazovky a zvuku se uloží k této relaci.",
                     "Dokud se nahrává, ukazuje to panel vzdálené podpory. Technik za vás na tato tlačítka kliknout "
                     "nemůže.");
  kresliOdpovedi(k, idy::SouhlasNahravani(0), "Povolit nahrávání", idy::SouhlasNahravani(1), "Nepovolit", 210, 256);
  float y = 268;
  // The optional third button and its note take 268 to 366, so the closing note moves down from
  // 268 to 370.
  if (s.dotazVzdyNabizet) {
    kresliVedlejsiTlacitko(k, idy::SouhlasNahravani(2), "Povolit vždy — příště se neptat", {24, 268, 436, 314},
                           barvy::Text);
    kresliPoznamku(k,
                   "„Povolit vždy“ platí pro tento počítač. Vzít ho zpět jde v nastavení přístupu (Nahrávat "
                   "relace).",
                   326);
    y = 370;
  }
  kresliPoznamku(k, "Nepovolit je v pořádku — technik může pracovat dál, jen bez záznamu.", y);
}

}  // namespace okno
