/*
 * Draws the installation screen in one of four forms chosen by fazeInstalace: the offer, the
 * progress, the success and, for any other value, the failure. kresliInstalaci paints the common
 * title and then hands the rest to one painter. The painters only read the state, so a change of
 * phase or option shows on the next paint. Buttons are tied to actions by hit ids, and
 * DokoncitInstalaci serves both the success and the failure form.
 */
#include "okno/obrazovky/instalace.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "okno/obrazovky/prvky/zakaznik.hpp"
#include "okno/obrazovky/zakaznicke.hpp"

namespace okno {

namespace {

constexpr auto Stred = platno::Zarovnani::NaStred;

// The failure's own title may point into `s`, so the result is good only while that state stays
// unchanged.
std::string_view titulek(const StavKresleni& s) {
  switch (s.fazeInstalace) {
    case 0: return "Nainstalovat Vorlanex";
    case 1: return "Instaluji…";
    case 2: return "Hotovo";
    default: return s.nezdarTitulek.prazdny() ? "Instalace se nedokončila" : s.nezdarTitulek.pohled();
  }
}

void kresliNabidkuInstalace(Snimek& k) {
  const StavKresleni& s = k.s;
  // Asking on behalf of permanent access changes the wording only; the options, positions and hit
  // ids are the same in both cases.
  const bool trvaly = s.instalaceProTrvaly;
  kresliText(k,
             trvaly ? "Trvalý přístup potřebuje, aby program v počítači zůstal."
                    : "Program zůstane v počítači, ať ho příště nemusíte stahovat.",
             slotPisma(14, 400), {24, 60, 436, 82}, barvy::Druhotna, Stred);
  struct Volba {
    int id;
    std::string_view text;
    float nahore;
  };
  // Rows are in display order, which is not the order of the option indexes (1, 0, 2), so an id
  // must not be worked out from the row's position.
  static constexpr Volba Volby[] = {{idy::VolbyInstalace(1), "Přidat do nabídky aplikací", 110},
                                    {idy::VolbyInstalace(0), "Umístit zástupce na plochu", 136},
                                    {idy::VolbyInstalace(2), "Spouštět po přihlášení do systému", 162}};
  for (const Volba& v : Volby)
    kresliZaskrtavatko(k, v.id, s.kresleniJeVolbaInstalace(v.id), v.text, 24, v.nahore, 412 - 24);
  const Obdelnik info{24, 196, 436, 244};
  k.p.vyplnObd(obd(info), 10, rgb(barvy::Bila));
  k.p.obrysObd(obd(info), 10, 1, rgb(barvy::OkrajPrvku));
  kresliText(k,
             trvaly ? "Potom se technik bude moci připojit i bez vás. Uvidíte to stejně jako teď a kdykoliv to můžete "
                      "vypnout."
                    : "Instalace neznamená přístup k počítači. Připojit se dá pořád jen s vaším číslem a s vaším "
                      "potvrzením.",
             slotPisma(12, 400), {38, 202, 422, 240}, barvy::Druhotna);
  kresliTlacitko(k, idy::SpustitInstalaci, trvaly ? "Nainstalovat a pokračovat" : "Nainstalovat", {24, 288, 436, 324});
  kresliText(k, "Teď ne", slotPisma(14, 400), {24, 330, 436, 354}, barvy::Tlumena, Stred);
  // A fixed band round the centre, not the whole width.
  k.z.zaregistruj(idy::OpustitInstalaci, {230 - 68.667f, 328, 230 + 68.667f, 354});
}

void kresliPrubeh(Snimek& k) {
  const StavKresleni& s = k.s;
  // The count is clamped because it bounds the index into krokyInstalace; a negative one counts as
  // no steps.
  const int kroku = std::clamp(s.pocetKrokuInstalace, 0, MaxKrokuInstalace);
  // Before the first listed step, a single line shows krokInstalace or a stock text; once steps
  // exist, krokInstalace is not drawn here.
  if (kroku == 0) {
    kresliText(k, s.krokInstalace.prazdny() ? "Připravuji…" : s.krokInstalace.pohled(), slotPisma(14, 400),
               {50, 124, 436, 146}, barvy::Druhotna);
    return;
  }
  for (int i = 0; i < kroku; ++i) {
    const float y = 100 + 24 * static_cast<float>(i);
    // The last listed step is the one under way and the earlier ones are done: three steps give
    // ticks at y 100 and 124 and a bullet at 148.
    const bool posledni = i == kroku - 1;
    kresliText(k, posledni ? "•" : "✓", slotPisma(14, 400), {28, y, 48, y + 22},
               posledni ? barvy::Akcent : barvy::Uspech);
    kresliText(k, s.krokyInstalace[static_cast<std::size_t>(i)].pohled(), slotPisma(14, 400), {50, y, 436, y + 22},
               posledni ? barvy::Text : barvy::Tlumena);
  }
}

void kresliHotovo(Snimek& k) {
  const StavKresleni& s = k.s;
  k.p.vyplnKruh(230, 108, 26, rgb(barvy::Uspech));
  kresliText(k, "✓", slotPisma(19, 700), {204, 82, 256, 134}, barvy::Bila, Stred);
  // In this phase krokInstalace carries the closing sentence, not a step.
  kresliText(k, s.krokInstalace.prazdny() ? "Najdete ho v nabídce aplikací." : s.krokInstalace.pohled(),
             slotPisma(14, 400), {24, 160, 436, 184}, barvy::Druhotna, Stred);
  if (!s.instalaceStroj.prazdny()) {
    Text<160> stroj;
    stroj.nastav(fmt::format("Technikovi se hlásí jako {}", s.instalaceStroj.pohled()));
    kresliText(k, stroj.pohled(), slotPisma(11, 400), {24, 188, 436, 210}, barvy::Tlumena, Stred);
  }
  kresliTlacitko(k, idy::DokoncitInstalaci,
                 s.instalaceProTrvaly ? "Zapnout trvalý přístup" : "Spustit nainstalovanou verzi", {24, 288, 436, 324});
}

// The text and the advice flow down from the top, while the detail and the buttons are placed from
// the bottom edge at 482. Each of the three texts may be empty and then takes no room.
void kresliNezdar(Snimek& k) {
  const StavKresleni& s = k.s;
  const platno::Pismo& text14 = format(slotPisma(14, 400));
  float y = 106;
  if (!s.nezdarText.prazdny()) {
    // Heights are measured at the width of the box drawn into (412 = 436 − 24, and 380 = 420 − 40
    // for the advice); change both together or the wrapped lines won't match the room kept. A
    // 40-high text puts the advice at 146.
    const float h1 = k.p.zmerVysku(s.nezdarText.pohled(), text14, 412);
    kresliText(k, s.nezdarText.pohled(), slotPisma(14, 400), {24, 88, 436, 92 + h1}, barvy::Druhotna);
    y = 106 + h1;
  }
  if (!s.nezdarRada.prazdny()) {
    const float h2 = k.p.zmerVysku(s.nezdarRada.pohled(), text14, 380);
    k.p.vyplnObd({24, y, 436, y + h2 + 28}, 12, rgb(barvy::Tonovana));
    kresliText(k, s.nezdarRada.pohled(), slotPisma(14, 400), {40, y + 13, 420, y + h2 + 18}, barvy::Text);
  }
  float bt = 434;
  if (!s.nezdarDetail.prazdny()) {
    // Capped at 48 so that a long detail cannot push the buttons higher than 368.
    const float hb = std::min(48.0f, k.p.zmerVysku(s.nezdarDetail.pohled(), format(slotPisma(11, 400)), 412));
    kresliText(k, s.nezdarDetail.pohled(), slotPisma(11, 400), {24, 482 - hb, 436, 482}, barvy::Popisek);
    // Buttons are 48 high, which leaves 18 above the detail: with hb = 48 they span 368 to 416 and
    // the detail starts at 434. Without a detail they end at 482 themselves.
    bt = 416 - hb;
  }
  // With no second button, the full width goes to DokoncitInstalaci; only its label depends on
  // nezdarPrvni.
  if (!s.nezdarDruhy) {
    kresliTlacitko(k, idy::DokoncitInstalaci, s.nezdarPrvni ? "Zavřít" : "Zpět", {24, bt, 436, bt + 48});
    return;
  }
  kresliTlacitko(k, idy::Instalovat, "Zkusit znovu", {24, bt, 330, bt + 48});
  const Obdelnik zpet{340, bt, 436, bt + 48};
  // This button is painted by hand, so its hover fill, focus ring and hit area are all set here;
  // the area must stay equal to the drawn box.
  k.p.vyplnObd(obd(zpet), 12, rgb(k.najeto() == idy::DokoncitInstalaci ? barvy::Najeti : barvy::Bila));
  k.p.obrysObd(obd(zpet), 12, 1, rgb(barvy::OkrajPrvku));
  kresliText(k, "Zpět", slotPisma(14, 600), {340, bt + 14, 436, bt + 48}, barvy::Druhotna, Stred);
  kresliKruhFokusu(k, idy::DokoncitInstalaci, {337, bt - 3, 439, bt + 51}, 14);
  k.z.zaregistruj(idy::DokoncitInstalaci, zpet);
}

}  // namespace

void kresliInstalaci(Snimek& k) {
  const StavKresleni& s = k.s;
  // A failure's title is in the caution colour, or in the text colour once the program is in place.
  const bool nezdar = s.fazeInstalace == 3 && !s.nezdarPrvni;
  kresliText(k, titulek(s), slotPisma(19, 700), {24, 26, 436, 60}, nezdar ? barvy::Pozor : barvy::Text, Stred);
  // The default matches the one in titulek, so an unexpected phase gets a failure title together
  // with the failure body.
  switch (s.fazeInstalace) {
    case 0: return kresliNabidkuInstalace(k);
    case 1: return kresliPrubeh(k);
    case 2: return kresliHotovo(k);
    default: return kresliNezdar(k);
  }
}

}  // namespace okno
