// The question dialog: its box and buttons laid out on the recording canvas, its message drawn for
// real.
#include "okno/obrazovky/prvky/otazka.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "okno/obrazovky/prvky/prvky_test.hpp"

namespace okno {
namespace {

using platno::Obd;
using Druh = platno::Zaznam::Druh;

struct Otazka : NaZaznamu {
  void otevri(std::array<const char*, 3> tlacitka, bool neptat) {
    s->kresleniSouboryOtevriOtazku("Přepsat soubor?", "Soubor už existuje.", tlacitka[0], tlacitka[1], tlacitka[2],
                                   neptat);
  }
  Obdelnik slot(int id) const { return z.hlavni().sloty[id]; }
  Obd obdSlotu(int id) const { return {slot(id).vlevo, slot(id).nahore, slot(id).vpravo, slot(id).dole}; }
};

constexpr int Prvni = 5112, Druhe = 5115, Treti = 5113, Neptat = 5114;

// The box's height by the check box, centred on the band (above its top when the band is lower);
// the buttons from the right in label order, 10 apart, an empty label skipped without a gap;
// only the drawn buttons are registered.
TEST_F(Otazka, RozvrzeniBoxuATlacitek) {
  struct Pripad {
    const char* jmeno;
    std::array<const char*, 3> tlacitka;
    bool neptat;
    float sirka, dole, nahore;
    float h;
  };
  // Slot 10: 6 units a character, so a button is 6 × its length + 32 wide.
  const Pripad pripady[] = {
      {"tři tlačítka", {"Přepsat", "Přeskočit", "Zrušit"}, false, 1000, 700, 85, 254},
      {"jen první", {"OK", "", ""}, false, 1000, 700, 41, 254},
      {"první a třetí", {"Ano", "", "Ne"}, true, 1000, 700, 85, 288},
      {"nižší pás", {"Ano", "Ne", ""}, true, 800, 285, 85, 288},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    z.zacniKresleni();
    p.tahy.clear();
    otevri(c.tlacitka, c.neptat);
    kresliOtazku(k, c.sirka, c.dole, c.nahore);
    const float l = (c.sirka - 500) / 2, t = c.nahore + (c.dole - c.nahore - c.h) / 2;
    const Obdelnik& d = s->soubory.otazka.dialog;
    EXPECT_EQ((Obd{d.vlevo, d.nahore, d.vpravo, d.dole}), (Obd{l, t, l + 500, t + c.h}));
    ASSERT_GE(p.tahy.size(), 3u);
    EXPECT_EQ(p.tahy[0].obd, (Obd{0, c.nahore, c.sirka, c.dole})) << "the dimmed band";
    EXPECT_EQ(p.tahy[0].barva, (platno::Barva{0, 0, 0}));
    EXPECT_FLOAT_EQ(p.tahy[0].pruhlednost, 0.55f);
    EXPECT_FLOAT_EQ(p.tahy[1].pruhlednost, 1) << "only the band is dimmed";
    EXPECT_EQ(p.tahy[1].barva, rgb(0x111925));
    EXPECT_EQ(p.tahy[1].polomer, 14);

    const float y = t + (c.neptat ? 228 : 194);
    float e = l + 476;
    const std::array<int, 3> ids{Prvni, Druhe, Treti};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string popisek = c.tlacitka[i];
      if (popisek.empty()) {
        EXPECT_EQ(slot(ids[i]).vpravo, 0) << ids[i] << " not registered";
        continue;
      }
      const float w = 6 * static_cast<float>(zaklad::pocetZnaku(popisek)) + 32;
      EXPECT_EQ(obdSlotu(ids[i]), (Obd{e - w, y, e, y + 36})) << popisek;
      EXPECT_EQ(p.najdiText(popisek)->barva, rgb(i == 0 ? 0xFFFFFF : 0xC3CEDC));
      e -= w + 10;
    }
    EXPECT_EQ(obdSlotu(Neptat), c.neptat ? (Obd{l + 24, t + 194, l + 224, t + 214}) : Obd{});
    EXPECT_EQ(p.najdiText("Příště se neptat") != nullptr, c.neptat);
  }
  EXPECT_LT(s->soubory.otazka.dialog.nahore, 85) << "a band lower than the box: the box reaches above it";
}

// Hover lights the secondary buttons and the check box's label, never the primary button; a ticked
// box is blue with its tick.
TEST_F(Otazka, NajetiAZaskrtnuti) {
  struct Pripad {
    int najeto;
    bool zaskrtnuto;
    std::uint32_t prvni, druhe, popisek, box;
  };
  const Pripad pripady[] = {
      {0, false, 0x1565C0, 0x18202D, 0xC3CEDC, 0x070C14},
      {Druhe, false, 0x1565C0, 0x202A38, 0xC3CEDC, 0x070C14},
      {Prvni, false, 0x1565C0, 0x18202D, 0xC3CEDC, 0x070C14},
      {Neptat, true, 0x1565C0, 0x18202D, 0xF2F6FB, 0x1565C0},
  };
  otevri({"Ano", "Ne", ""}, true);
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.najeto);
    s->soubory.otazka.neptat = c.zaskrtnuto;
    z.zacniKresleni();
    kresliOtazku(k, 1000, 700, 85);  // registers, so the mouse can be over an id
    if (c.najeto) {
      const Obdelnik r = slot(c.najeto);
      z.kresleniNastavNad(static_cast<int>(r.vlevo + 1), static_cast<int>(r.nahore + 1), false, false);
    } else {  // inside the box, on none of its controls (outside it counts as the third answer)
      const Obdelnik& d = s->soubory.otazka.dialog;
      z.kresleniNastavNad(static_cast<int>(d.vlevo + 5), static_cast<int>(d.nahore + 5), false, false);
    }
    ASSERT_EQ(z.najeto(), c.najeto);
    p.tahy.clear();
    kresliOtazku(k, 1000, 700, 85);
    auto vypln = [&](int id) {
      for (const auto& t : p.tahy)
        if (t.druh == Druh::Vypln && t.obd == obdSlotu(id)) return t.barva;
      return platno::Barva{1, 1, 1};
    };
    EXPECT_EQ(vypln(Prvni), rgb(c.prvni));
    EXPECT_EQ(vypln(Druhe), rgb(c.druhe));
    EXPECT_EQ(p.najdiText("Příště se neptat")->barva, rgb(c.popisek));
    const float l = 250, t = 85 + (700 - 85 - 288) / 2.0f;
    bool box = false;
    for (const auto& tah : p.tahy)
      if (tah.druh == Druh::Vypln && tah.obd == Obd{l + 24, t + 196, l + 40, t + 212}) box = tah.barva == rgb(c.box);
    EXPECT_TRUE(box);
    EXPECT_EQ(p.najdiText("✓") != nullptr, c.zaskrtnuto);
  }
}

// A message taller than its rectangle shows its first lines and is cut at the rectangle's bottom,
// above the buttons; a short one stays centred in it.
TEST_F(Otazka, DlouhaZpravaZacinaNahoreAJeOriznuta) {
  platno::Obraz obraz(600, 400);
  Snimek kk{*s, z, obraz.platno()};
  std::string zprava;
  while (zprava.size() < 780) zprava += "Soubor už existuje, přepsat? ";
  s->kresleniSouboryOtevriOtazku("", zprava, "Ano", "", "", false);
  obraz.platno().vymaz({255, 255, 255});
  kresliOtazku(kk, 600, 400, 60);
  const Obdelnik d = s->soubory.otazka.dialog;
  auto textVPasu = [&](float od, float po) {
    for (int y = static_cast<int>(od); y < static_cast<int>(po); ++y)
      for (int x = static_cast<int>(d.vlevo + 24); x < static_cast<int>(d.vlevo + 476); ++x)
        if (obraz.pixel(x, y) != rgb(0x111925)) return true;
    return false;
  };
  EXPECT_TRUE(textVPasu(d.nahore + 58, d.nahore + 66)) << "the first line at the top";
  EXPECT_FALSE(textVPasu(d.nahore + 179, d.nahore + 194)) << "nothing below the message's rectangle";
  EXPECT_FALSE(textVPasu(d.nahore + 40, d.nahore + 57)) << "nothing above it";

  s->kresleniSouboryOtevriOtazku("", "Krátká zpráva.", "Ano", "", "", false);
  p.tahy.clear();
  kresliOtazku(k, 600, 400, 60);
  EXPECT_EQ(p.najdiText("Krátká zpráva.")->obd, (Obd{d.vlevo + 24, d.nahore + 58, d.vlevo + 476, d.nahore + 178}));
}

}  // namespace
}  // namespace okno
