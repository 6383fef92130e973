#include "prikazy/vysilac/vysilac_relace.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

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
  vlakna.clear();
  EXPECT_EQ(poradi, (std::vector<std::string>{"pred", "po"}));
  EXPECT_TRUE(r.Konec().zavreny());
}

TEST(KonecVysilace, TichoNaPulsuAKonecDrivNezTicho) {
  zaklad::FalesneHodiny h;
  std::atomic<std::int64_t> puls{h.unixNs()};
  zaklad::Signal konec;
  auto ticho = std::async(std::launch::async, [&] { return cekejNaKonecNeboTicho(konec, puls, 10s, h); });
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(6s);
  puls = h.unixNs();  // a pulse renews the limit
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(6s);
  EXPECT_EQ(ticho.wait_for(100ms), std::future_status::timeout);
  h.posun(5s);
  ASSERT_EQ(ticho.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(ticho.get());

  auto konci = std::async(std::launch::async, [&] { return cekejNaKonecNeboTicho(konec, puls, 10s, h); });
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  konec.zavri();
  ASSERT_EQ(konci.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(konci.get());
}

}  // namespace
}  // namespace prikazy
