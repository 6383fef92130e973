// The connection request and the recording question: initials, the question and its details, the
// answer pair against the right margin, the third answer of the recording question. Slot 14 is
// seven units a character on the recording canvas.
#include "okno/obrazovky/zadost.hpp"

#include <gtest/gtest.h>

#include "okno/obrazovky/zakaznicke_test.hpp"

namespace okno {
namespace {

using platno::Obd;
using platno::Zaznam;

using Otazky = ObrazovkaZakaznika;

// The rows cover leading and doubled spaces, a name of spaces alone and a third word, which adds
// no initial. "ŠŘ" checks that letters longer than one byte in UTF-8 come through whole.
TEST(Inicialy, PrvniPismenaSlov) {
  struct Pripad {
    const char* jmeno;
    const char* cekam;
  };
  for (const auto& c : {Pripad{"Eva Nováková", "EN"},
                        {"Eva", "E"},
                        {"", ""},
                        {"   Petr  Malý ", "PM"},
                        {"Šárka Říhová Černá", "ŠŘ"},
                        {" ", ""}})
    EXPECT_EQ(inicialy(c.jmeno), c.cekam) << c.jmeno;
}

TEST_F(Otazky, OtazkaAPodrobnosti) {
  struct Pripad {
    const char* jmeno;
    const char* technik;
    const char* puvod;
    const char* titulek;
    // Bottom of the title's box: 74 when the title stands alone, 60 when a details line sits under
    // it at 56..78.
    float doleTitulku;
    const char* podrobnosti;  // null: no line
  };
  // An empty name falls back to "Technik". A place on its own starts the line with a capital
  // "Připojuje"; after the first part and " · " the same words go on in lower case.
  const Pripad pripady[] = {
      {"Eva", "", "", "Eva se chce připojit", 74, nullptr},
      {"", "", "", "Technik se chce připojit", 74, nullptr},
      {"Eva", "", "Brno", "Eva se chce připojit", 60, "Připojuje se z Brno"},
      {"Eva", "Servis s.r.o.", "", "Eva se chce připojit", 60, "Servis s.r.o."},
      {"Eva", "Servis s.r.o.", "Brno", "Eva se chce připojit", 60, "Servis s.r.o. · připojuje se z Brno"},
  };
  for (const auto& c : pripady) {
    // Four rows share one title, so the trace adds the other two values to tell them apart.
    SCOPED_TRACE(c.titulek + std::string(" / ") + c.technik + c.puvod);
    s->kresleniZadost(c.jmeno);
    s->kresleniPodrobnostiZadosti(c.technik, c.puvod);
    const Zaznam p = kresli(obrazovka::Zadost);
    const auto* t = p.najdiText(c.titulek);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->obd, (Obd{81, 30, 436, c.doleTitulku}));
    if (c.podrobnosti) {
      ASSERT_NE(p.najdiText(c.podrobnosti), nullptr);
      EXPECT_EQ(p.najdiText(c.podrobnosti)->obd, (Obd{81, 56, 436, 78}));
    }
  }
}

// "Odmítnout" and "Nepovolit": 9 characters, 63 + 44 wide; the primary ends 10 units before.
TEST_F(Otazky, DvojiceOdpovediURavehoOkraje) {
  s->kresleniZadost("Eva");
  // The offer is switched on so that the empty OtevritInstalaci slot checked below shows that this
  // screen leaves the link out even then.
  s->kresleniNabidniInstalaci(true);
  Zaznam p = kresli(obrazovka::Zadost);
  EXPECT_EQ(zasah(idy::ZadostAno), (Obd{24, 208, 319, 254}));
  // The left edge is 436 - (63 + 44) = 329, which puts the right edge of the primary at 329 - 10 =
  // 319.
  EXPECT_EQ(zasah(idy::ZadostNe), (Obd{329, 208, 436, 254}));
  EXPECT_FALSE(z.hlavni().prazdny(idy::ZapamatovatZadost));
  EXPECT_EQ(p.najdiText("Odmítnutí je v pořádku — nic se nerozbije a číslo dál platí.")->obd, (Obd{24, 266, 436, 306}));
  EXPECT_EQ(p.najdiText("Uvidí vaši obrazovku a bude ji moci ovládat.")->obd, (Obd{40, 106, 420, 128}));
  EXPECT_TRUE(z.hlavni().prazdny(idy::OtevritInstalaci)) << "no footer";
}

TEST_F(Otazky, DotazNahravaniSNabidkouVzdyABezNi) {
  const char* posledni = "Nepovolit je v pořádku — technik může pracovat dál, jen bez záznamu.";
  s->kresleniDotazNahravani("", false);
  Zaznam p = kresli(obrazovka::DotazNahravani);
  EXPECT_NE(p.najdiText("Technik chce nahrávat obrazovku"), nullptr);
  EXPECT_EQ(zasah(idy::SouhlasNahravani(0)), (Obd{24, 210, 319, 256}));
  EXPECT_EQ(zasah(idy::SouhlasNahravani(1)), (Obd{329, 210, 436, 256}));
  EXPECT_TRUE(z.hlavni().prazdny(idy::SouhlasNahravani(2)));
  EXPECT_EQ(p.najdiText(posledni)->obd, (Obd{24, 268, 436, 308}));

  // The third answer takes the place at 268 where the note stood, and the note moves down by 102
  // to 370.
  s->kresleniDotazNahravani("Eva", true);
  p = kresli(obrazovka::DotazNahravani);
  EXPECT_NE(p.najdiText("Eva chce nahrávat obrazovku"), nullptr);
  EXPECT_EQ(zasah(idy::SouhlasNahravani(2)), (Obd{24, 268, 436, 314}));
  EXPECT_EQ(p.najdiText(posledni)->obd, (Obd{24, 370, 436, 410}));
  // The recording mark instead of initials.
  EXPECT_EQ(p.tahy[1].druh, Zaznam::Druh::Kruh);
  // The indexes fix the paint order: the circle is the second recorded stroke and the red mark the
  // third, so a stroke added before them shifts both checks.
  EXPECT_EQ(p.tahy[2].barva, rgb(0xDC2626));
}

}  // namespace
}  // namespace okno
