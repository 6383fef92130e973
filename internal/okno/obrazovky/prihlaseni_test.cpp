// The sign-in screens: the device code card, what the browser-link text moves, the footer without
// links, the e-mail screen's fields and its busy state.
#include "okno/obrazovky/prihlaseni.hpp"

#include <gtest/gtest.h>

#include "okno/obrazovky/zakaznicke_test.hpp"

namespace okno {
namespace {

using platno::Obd;
using platno::Zaznam;

using Prihlaseni = ObrazovkaZakaznika;

// The install offer is switched on first, so the missing link at the end of the first frame is due
// to the page's own footer and not to the absence of an offer.
TEST_F(Prihlaseni, ProhlizecKodAOdkaz) {
  s->kresleniNabidniInstalaci(true);
  Zaznam p = kresli(obrazovka::PrihlaseniProhlizecem);
  EXPECT_NE(p.najdiText("KÓD V APLIKACI"), nullptr);
  // Size 32 is used on this page for the code alone, so finding no such text proves that an empty
  // code draws nothing.
  for (const auto& t : p.tahy) EXPECT_NE(t.pismo.vyska, 32) << "no code: the card shows only its caption";
  EXPECT_EQ(zasah(idy::EmailemMisto), (Obd{26, 452, 434, 474}));
  EXPECT_EQ(zasah(idy::ProhlizecemMisto), (Obd{26, 390, 434, 438}));
  EXPECT_FALSE(z.hlavni().prazdny(idy::ZpetZPrihlaseni));
  EXPECT_TRUE(z.hlavni().prazdny(idy::OtevritInstalaci)) << "the footer without links";

  s->kresleniKodParovani("ABCD-1234");
  s->kresleniStavPrihlaseni("Čekám na prohlížeč");
  s->kresleniOdkazParovani("https://portal.example/zarizeni");
  p = kresli(obrazovka::PrihlaseniProhlizecem);
  EXPECT_EQ(p.najdiText("ABCD-1234")->obd, (Obd{26, 194, 434, 242}));
  EXPECT_EQ(p.najdiText("ABCD-1234")->barva, rgb(0x1E7BE8));
  EXPECT_EQ(p.najdiText("Čekám na prohlížeč")->barva, rgb(0x4C5B6C));
  EXPECT_EQ(p.najdiText("https://portal.example/zarizeni")->obd, (Obd{26, 454, 434, 472}));
  // The address moves the link and the button by the same 26 units, from 452 to 426 and from 390
  // to 364.
  EXPECT_EQ(zasah(idy::EmailemMisto), (Obd{26, 426, 434, 448}));
  EXPECT_EQ(zasah(idy::ProhlizecemMisto), (Obd{26, 364, 434, 412}));
}

// Draws the idle page and then the busy one from the same state, so the differences come from the
// flag alone.
TEST_F(Prihlaseni, EmailPoleAPrihlasovani) {
  s->kresleniNabidniInstalaci(true);
  s->kresleniStavPrihlaseni("Špatné heslo");
  Zaznam p = kresli(obrazovka::PrihlaseniEmailem);
  EXPECT_EQ(zasah(idy::PoleEmailu), (Obd{26, 150, 434, 194}));
  EXPECT_EQ(zasah(idy::PoleHesla), (Obd{26, 262, 434, 306}));
  EXPECT_EQ(zasah(idy::PrihlasitEmailem), (Obd{26, 326, 434, 374}));
  EXPECT_EQ(zasah(idy::PrihlasitProhlizecem), (Obd{26, 430, 434, 452}));
  EXPECT_EQ(p.najdiText("Špatné heslo")->barva, rgb(0xB25A2E));
  EXPECT_FALSE(z.hlavni().prazdny(idy::OtevritInstalaci)) << "the footer with its link";

  // The flag is set on `h`, not on the drawing state; it reaches the page as `bezi`.
  h.prihlasovani = true;
  p = kresli(obrazovka::PrihlaseniEmailem);
  EXPECT_TRUE(z.hlavni().prazdny(idy::PrihlasitEmailem));
  EXPECT_EQ(p.najdiText("Přihlašuji…")->barva, rgb(0x7C8CA0));
  // The link still reads "Přihlásit se v prohlížeči", so this holds because the search compares
  // whole texts and not beginnings.
  EXPECT_EQ(p.najdiText("Přihlásit se"), nullptr);
  // The checkbox and the way back to the browser must stay usable while a sign-in runs.
  EXPECT_FALSE(z.hlavni().prazdny(idy::ZapamatovatMe));
  EXPECT_FALSE(z.hlavni().prazdny(idy::PrihlasitProhlizecem));
}

}  // namespace
}  // namespace okno
