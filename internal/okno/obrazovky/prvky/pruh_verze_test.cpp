// The version strip, the page header and the stat card on the recording canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okno/obrazovky/prvky/konzole_test.hpp"

namespace okno {
namespace {

// The tooltip texts are written out again here, not taken from the painter, so a change of wording
// there has to be made here as well.
constexpr std::string_view TipPotize =
    "Poslední dotazy na portál se nepovedly. Stavy strojů v seznamu mohou být starší, než ukazují.";
constexpr std::string_view TipNedostupny =
    "Portál se neozývá. Běžící relace pokračují dál — jedou po vlastním spojení a portál v nich nefiguruje.";
constexpr std::string_view TipVerze =
    "Novější verze je připravená. „Aktualizovat“ ji nainstaluje a aplikace se spustí znovu.";

// Each case sets every state field the strip reads, paints once and compares the texts, the
// tooltips and the registered links. The exact rectangles are checked once, after the loop, on the
// case that shows the most.
TEST_F(PrvkyKonzole, PruhVerze) {
  struct Pripad {
    const char* jmeno;
    int portal, stavVerze;
    std::string textVerze, popisVerze, doplnek;
    bool instalace;
    // In drawing order, not from left to right: "Nápověda" comes before the install offer, which
    // stands to its left, and the device note is last. Empty texts are not recorded.
    std::vector<std::string> texty;
    bool aktualizovat;
    // The version's tooltip comes before the server's because the painter adds them in that order.
    std::vector<std::string_view> bubliny;
  };
  const Pripad pripady[] = {
      {"stav 5 je v pořádku, verze bez stavu",
       5,
       0,
       "Vorlanex 3.2",
       "",
       "",
       false,
       {"●", "Server v pořádku", "Vorlanex 3.2", "Nápověda"},
       false,
       {}},
      {"potíže, aktuální",
       1,
       1,
       "Vorlanex 3.2",
       "",
       "",
       false,
       {"◐", "Server má potíže", "Vorlanex 3.2", "· aktuální", "Nápověda"},
       false,
       {TipPotize}},
      {"nedostupný, novější, instalace a poznámka",
       2,
       2,
       "Vorlanex 3.2",
       "",
       "Linux · 64 bit",
       true,
       {"✕", "Server nedostupný", "Vorlanex 3.2", "· je novější verze", "Aktualizovat", "Nápověda",
        "Nainstalovat do počítače", "Linux · 64 bit"},
       true,
       {TipVerze, TipNedostupny}},
      {"bez textu verze popis zařízení",
       0,
       2,
       "",
       "3.2 (sestavení 7)",
       "",
       false,
       {"●", "Server v pořádku", "3.2 (sestavení 7)", "· je novější verze", "Aktualizovat", "Nápověda"},
       true,
       {TipVerze}},
      {"bez verze ani stav verze", 1, 2, "", "", "", false, {"◐", "Server má potíže", "Nápověda"}, false, {TipPotize}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    znovu();
    s->stavPortalu = c.portal;
    s->stavVerze = c.stavVerze;
    s->textVerze.nastav(c.textVerze);
    s->popisVerze.nastav(c.popisVerze);
    s->doplnekZarizeni.nastav(c.doplnek);
    s->nabidnoutInstalaci = c.instalace;
    kresliPruhVerze(k, 0, 1000, 500);
    EXPECT_EQ(p.texty(), c.texty);
    // Stops the test on a wrong count, since the loop below indexes the table by the expected
    // number.
    ASSERT_EQ(z.bublin, static_cast<int>(c.bubliny.size()));
    for (std::size_t i = 0; i < c.bubliny.size(); ++i) EXPECT_EQ(z.bubliny[i].text.pohled(), c.bubliny[i]);
    EXPECT_EQ(registrovano(idy::NovaVerze), c.aktualizovat);
    EXPECT_EQ(registrovano(idy::OtevritInstalaci), c.instalace);
    // The glyph is the first text drawn, so `texty[0]` finds it. State 5 expects the same green as
    // state 0.
    EXPECT_EQ(text(c.texty[0]).barva, rgb(c.portal == 1 ? 0xE9C46A : c.portal == 2 ? 0xE0574A : 0x3EDCB4));
  }
  // The last full line: band 472..494; "Server nedostupný" is 102 wide, so the version starts at 136,
  // its state at 214 and "Aktualizovat" at 332; from the right "Nápověda" takes 48 + 18, the offer
  // 144 + 4 + 18.
  znovu();
  s->stavPortalu = 2;
  s->textVerze.nastav("Vorlanex 3.2");
  s->doplnekZarizeni.nastav("Linux · 64 bit");
  s->nabidnoutInstalaci = true;
  kresliPruhVerze(k, 0, 1000, 500);
  const auto o = [](const Obdelnik& r) { return platno::Obd{r.vlevo, r.nahore, r.vpravo, r.dole}; };
  // 18 characters of 6 units from 214 end at 322, and the 4 spare units make 326. The link starts
  // 6 further on, at 332, and its 12 characters with 4 spare units reach 408.
  EXPECT_EQ(text("· je novější verze").obd, (platno::Obd{214, 472, 326, 494}));
  EXPECT_EQ(text("· je novější verze").barva, rgb(0xF0913C));
  EXPECT_EQ(o(slot(idy::NovaVerze)), (platno::Obd{332, 472, 408, 494}));
  // 1000 − 48 − 18 = 934 is the right edge; 24 characters and 4 spare units take 148, which gives
  // 786.
  EXPECT_EQ(o(slot(idy::OtevritInstalaci)), (platno::Obd{786, 472, 934, 494}));
  EXPECT_EQ(text("Linux · 64 bit").obd, (platno::Obd{0, 472, 768, 494})) << "the note up to the offer";
  EXPECT_EQ(text("Aktualizovat").barva, rgb(0x3FC3FF));
  // The point lies inside the link's rectangle from the paint above, 332 to 408 by 472 to 494, and
  // the next paint has to show it in the hover colour.
  nad(340, 480);
  znovu();
  kresliPruhVerze(k, 0, 1000, 500);
  EXPECT_EQ(text("Aktualizovat").barva, rgb(0xF2F6FB)) << "hovered";
}

// Checks the header's two heights through its return value and the title's rectangle, then the
// card's colours and inner margins.
TEST_F(PrvkyKonzole, HlavickaStrankyAKartaUdaje) {
  struct Pripad {
    int sekce;
    float nahore, obsah;
  };
  // Sections 0 and 3 lie on either side of the two list sections, so a condition widened in either
  // direction fails here.
  for (const auto& c : {Pripad{0, 112, 164}, Pripad{1, 60, 106}, Pripad{2, 60, 106}, Pripad{3, 112, 164}}) {
    SCOPED_TRACE(c.sekce);
    znovu();
    s->sekce = c.sekce;
    EXPECT_EQ(kresliHlavickuStranky(k, 20, 900, "Relace", "12 relací", "Nahrávání se nastavuje na webu"), c.obsah);
    EXPECT_EQ(text("Relace").obd, (platno::Obd{20, c.nahore, 900, c.nahore + 36}));
    // Six characters of 9.5 units make 57, so the subtitle starts at 89.
    EXPECT_EQ(text("12 relací").obd.l, 20 + 6 * 9.5f + 12) << "beside the title";
    EXPECT_EQ(text("Nahrávání se nastavuje na webu").zarovnani, platno::Zarovnani::Vpravo);
  }
  znovu();
  kresliHlavickuStranky(k, 20, 900, "Nastavení", "", "");
  // An empty subtitle and note must leave no trace in the recording, not even an empty text.
  EXPECT_EQ(p.texty(), std::vector<std::string>{"Nastavení"});

  znovu();
  kresliKartuUdaje(k, {40, 200, 300, 290}, "RELACE DNES", "7", 0x3EDCB4);
  // The first recorded stroke must be the card's fill, because the outline and texts go over it.
  EXPECT_EQ(p.tahy.at(0).barva, rgb(0x090F18));
  // The left inset is 18 and the right one 14: 40 + 18 = 58 and 300 − 14 = 286.
  EXPECT_EQ(text("RELACE DNES").obd, (platno::Obd{58, 210, 286, 228}));
  EXPECT_EQ(text("7").obd, (platno::Obd{58, 226, 286, 270}));
  EXPECT_EQ(text("7").barva, rgb(0x3EDCB4));
  EXPECT_EQ(text("7").pismo.vyska, 28);
}

}  // namespace
}  // namespace okno
