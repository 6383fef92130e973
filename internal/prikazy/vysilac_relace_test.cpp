/*
 * Checks how a session's end is recorded, announced and explained. The cases cover which exit code
 * wins when several are stored, the single run of the end steps under competing threads, the
 * mapping from codes to reasons and report fields, and the wait for silence, driven by a fake
 * clock so that no test sleeps for the real limit.
 */
#include "prikazy/vysilac_relace.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace prikazy {
namespace {

TEST(RelaceVysilace, ZtrataSpojeniNeprepiseDrivejsiDuvodAleTechnikPrepiseZtratu) {
  RelaceVysilace r;
  r.UlozZtratuSpojeni();
  r.UlozKod(KodTechnikUkoncilPodporu);
  EXPECT_EQ(r.Kod(), 5);
  r.UlozZtratuSpojeni();
  EXPECT_EQ(r.Kod(), 5);

  RelaceVysilace s;
  s.UlozZtratuSpojeni();
  EXPECT_EQ(s.Kod(), 6);
}

TEST(RelaceVysilace, KrokKonceProbehneJednouVPoradi) {
  RelaceVysilace r;
  std::vector<std::string> poradi;
  std::mutex m;
  r.NastavKrokKonce(
      [&] {
        std::lock_guard z(m);
        poradi.push_back(r.Konec().zavreny() ? "pred-zavreno" : "pred");
      },
      [&] {
        std::lock_guard z(m);
        poradi.push_back(r.Konec().zavreny() ? "po" : "po-otevreno");
      });
  std::vector<std::jthread> vlakna;
  for (int i = 0; i < 8; ++i) vlakna.emplace_back([&] { r.Ukonci(); });
  // Destroying the jthreads joins them, so all eight calls have returned before poradi is read
  // without the mutex.
  vlakna.clear();
  EXPECT_EQ(poradi, (std::vector<std::string>{"pred", "po"}));
  EXPECT_TRUE(r.Konec().zavreny());
}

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
  // Codes on both sides of the 3 to 7 range carry the detail but match no reason.
  for (int kod : {1, 2, 8, -1}) EXPECT_FALSE(konecZKodu(chybaKonceProcesu(kod))) << kod;
  EXPECT_FALSE(konecZKodu(zaklad::Chyba("relaci ukončil zákazník")));  // the same text is not the reason
  auto j = jakSkoncila(zaklad::Chyba("snímání se nerozjelo"));
  EXPECT_EQ(j.Kdo, "snímání se nerozjelo");
  EXPECT_EQ(j.Podrobnost, "");
}

TEST(KonecVysilace, TichoNaPulsuAKonecDrivNezTicho) {
  zaklad::FalesneHodiny h;
  std::atomic<std::int64_t> puls{h.unixNs()};
  zaklad::Signal konec;
  auto ticho = std::async(std::launch::async, [&] { return cekejNaKonecNeboTicho(konec, puls, 10s, h); });
  ASSERT_TRUE(h.pockejNaSpici(1));
  h.posun(6s);
  puls = h.unixNs();  // a pulse renews the limit
  ASSERT_TRUE(h.pockejNaSpici(1));
  h.posun(6s);
  // The clock stands at 12 s and the pulse at 6 s, so 6 s of silence is under the limit; the next
  // 5 s make it 11 s and end the wait.
  EXPECT_EQ(ticho.wait_for(100ms), std::future_status::timeout);
  h.posun(5s);
  ASSERT_EQ(ticho.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(ticho.get());

  // The pulse is already 11 s old here, but the wait sleeps one period before its first check. The
  // fake clock stays still, so closing the signal is what ends it, with false.
  auto konci = std::async(std::launch::async, [&] { return cekejNaKonecNeboTicho(konec, puls, 10s, h); });
  ASSERT_TRUE(h.pockejNaSpici(1));
  konec.zavri();
  ASSERT_EQ(konci.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(konci.get());
}

}  // namespace
}  // namespace prikazy
