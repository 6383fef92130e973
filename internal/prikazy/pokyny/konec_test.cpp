#include "prikazy/pokyny/konec.hpp"

#include <gtest/gtest.h>

namespace prikazy {
namespace {

TEST(KonecVysilace, KodyDavajiPevneDuvodyAHlaseniPortalu) {
  struct Pripad {
    int kod;
    const zaklad::Chyba* duvod;
    JakSkoncila jak;
  };
  const Pripad pripady[] = {
      {3, &KonecZakaznik, {"zakaznik", "", false}},
      {4, &KonecZakaznikOdebral, {"zakaznik", "", true}},
      {5, &KonecTechnik, {"technik", "", false}},
      {6, &KonecZtrataSpojeni, {"spojení se přerušilo a nepodařilo se obnovit", "ztrata_spojeni", false}},
      {7, &KonecPristupOdebran, {"pristup_odebran", "pristup_odebran", false}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.kod);
    auto d = konecZKodu(chybaKonceProcesu(p.kod));
    ASSERT_TRUE(d);
    EXPECT_TRUE(*d == *p.duvod);
    auto j = jakSkoncila(*d);
    EXPECT_EQ(j.Kdo, p.jak.Kdo);
    EXPECT_EQ(j.Podrobnost, p.jak.Podrobnost);
    EXPECT_EQ(j.PristupOdebran, p.jak.PristupOdebran);
  }
  for (int kod : {1, 2, 8, -1}) EXPECT_FALSE(konecZKodu(chybaKonceProcesu(kod))) << kod;
  EXPECT_FALSE(konecZKodu(zaklad::Chyba("relaci ukončil zákazník")));  // the same text is not the reason
  auto j = jakSkoncila(zaklad::Chyba("snímání se nerozjelo"));
  EXPECT_EQ(j.Kdo, "snímání se nerozjelo");
  EXPECT_EQ(j.Podrobnost, "");
}

}  // namespace
}  // namespace prikazy
