/*
 * Sends each code from 3 to 8 through chybaKonceProcesu and konecZKodu and expects its own fixed
 * reason back.
 */
#include "prikazy/pokyny/konec.hpp"

#include <gtest/gtest.h>

namespace prikazy {
namespace {

TEST(KonecVysilace, KodyDavajiPevneDuvody) {
  const std::pair<int, const zaklad::Chyba*> pripady[] = {
      {3, &KonecZakaznik},      {4, &KonecZakaznikOdebral}, {5, &KonecTechnik},
      {6, &KonecZtrataSpojeni}, {7, &KonecPristupOdebran},  {8, &KonecPravaZmenena},
  };
  for (const auto& [kod, duvod] : pripady) {
    SCOPED_TRACE(kod);
    auto d = konecZKodu(chybaKonceProcesu(kod));
    ASSERT_TRUE(d);
    EXPECT_TRUE(*d == *duvod);
  }
  // 2 and 9 lie just outside the known range; they must give none, not the nearest reason.
  for (int kod : {1, 2, 9, -1}) EXPECT_FALSE(konecZKodu(chybaKonceProcesu(kod))) << kod;
  EXPECT_FALSE(konecZKodu(zaklad::Chyba("relaci ukončil zákazník")));  // the same text is not the reason
}

}  // namespace
}  // namespace prikazy
