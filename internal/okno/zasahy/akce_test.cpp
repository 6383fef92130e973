#include "okno/zasahy/akce.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "okno/stav/stav_test.hpp"

namespace okno {
namespace {

TEST(Vlozeny, OdmitnutNaKazdeObrazovceSouhlasuAKonciRamce) {
  struct {
    int kde;
    bool odmita;
  } pripady[] = {
      {obrazovka::Domov, false},
      {obrazovka::Zadost, true},
      {2, false},
      {3, false},
      {obrazovka::Technik, false},
      {5, false},
      {obrazovka::OtazkaPozvani, true},
      {obrazovka::KodPozvanky, false},
      {obrazovka::Pristup, true},
      {obrazovka::NastaveniZakaznika, true},
      {obrazovka::ZadostNavic, true},
      {obrazovka::Nacitani, false},
      {obrazovka::KdoMaPristup, true},
      {obrazovka::DotazNahravani, true},
      {KonecRamce, true},
      {14, false},
  };
  for (auto& p : pripady) {
    EXPECT_EQ(odmitnoutVstup(p.kde, true), p.odmita) << p.kde;
    EXPECT_FALSE(odmitnoutVstup(p.kde, false)) << p.kde;  // the local user always answers
  }
}

struct Radky : SeStavem {};

TEST_F(Radky, RadekBezStrojeNedelaNic) {
  std::vector<StrojProOkno> stroje(2);
  stroje[0].id = 71, stroje[1].id = 72;
  s->kresleniNastavStrojeZ(stroje);
  std::vector<RelaceProOkno> relace(2);
  relace[0].strojId = 0, relace[1].strojId = 90;
  s->kresleniNastavRelaceZ(relace);
  struct {
    int id;
    std::optional<AkceStroje> akce;
  } pripady[] = {
      {165 + 1, AkceStroje{AkceStroje::Ukoncit, 72}},
      {765, AkceStroje{AkceStroje::Otevrit, 71}},
      {1365 + 1, AkceStroje{AkceStroje::Sledovat, 72}},
      {1965, AkceStroje{AkceStroje::ZKarty, 71}},
      {2565 + 1, AkceStroje{AkceStroje::Ukoncit, 90}},
      {2665 + 1, AkceStroje{AkceStroje::Otevrit, 90}},
      {165 + 2, std::nullopt},  // beyond the rows: no machine 0 to end
      {765 + 599, std::nullopt},
      {1365 + 5, std::nullopt},
      {1965 + 2, std::nullopt},
      {2565, std::nullopt},  // a session row of no machine
      {2665 + 99, std::nullopt},
      {164, std::nullopt},
      {2765, std::nullopt},
  };
  for (auto& p : pripady) {
    const auto a = akceStroje(*s, p.id);
    ASSERT_EQ(a.has_value(), p.akce.has_value()) << p.id;
    if (a) {
      EXPECT_EQ(a->druh, p.akce->druh) << p.id;
      EXPECT_EQ(a->stroj, p.akce->stroj) << p.id;
    }
  }
}

TEST(Monitory, TlacitkoVseNikdyNeniZalozkaAniMonitor) {
  struct {
    int id, pocet;
    std::optional<int> monitor;
  } pripady[] = {
      {145, 3, 0},
      {147, 3, 2},
      {148, 3, VsechnyMonitory},
      {145, 1, 0},
      {146, 1, VsechnyMonitory},
      {151, 8, 6},
      {152, 8, VsechnyMonitory},  // eight monitors: seven buttons, then "Vše"
      {152, 12, VsechnyMonitory},
      {153, 8, std::nullopt},
      {144, 3, std::nullopt},
  };
  for (auto& p : pripady) EXPECT_EQ(monitorZId(p.id, p.pocet), p.monitor) << p.id << "/" << p.pocet;
}

}  // namespace
}  // namespace okno
