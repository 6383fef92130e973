/*
 * Tests the mask conversion on raw bytes, the refusal of an interface without a hardware address,
 * and the exact body that OhlasSit posts to a test portal.
 */
#include <gtest/gtest.h>

#include "portal/zkousky_test.hpp"

using namespace portal;

TEST(Sit, DelkaMasky) {
  struct {
    std::vector<unsigned char> maska;
    const char* delka;
  } pripady[] = {
      {{255, 255, 255, 0}, "/24"},     {{255, 255, 0, 255}, "/0"},
      {{255, 255, 255, 255}, "/32"},   {{0, 0, 0, 0}, "/0"},
      {{255, 240, 0, 0}, "/12"},       {{255, 255, 255, 252}, "/30"},
      {{255, 0b10100000, 0, 0}, "/0"}, {std::vector<unsigned char>(16, 255), "/128"},
  };
  // The "/0" rows differ in cause: a byte set after a zero byte, a real zero mask, and 10100000
  // with a one behind its first zero.
  for (const auto& p : pripady) EXPECT_EQ(maskaJakoDelka(p.maska), p.delka);
}

TEST(Sit, RozhraniBezFyzickeAdresy) {
  auto s = zjistiSitK("127.0.0.1");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "odchozí rozhraní lo nemá fyzickou adresu");
}

TEST(Sit, Ohlaseni) {
  zkousky::Portal p;
  // The four booleans are positional, in the order NahodnaMac, Uspava, Zhasina, Sifrovany;
  // reordering the structure's fields would silently change this report.
  ASSERT_TRUE(
      OhlasSit(p.adresa(), "u1", "k1", SitStroje{"5a:00:11:22:33:44", "192.168.1.0/24", true, false, true, false}));
  const auto q = p.posledni();
  EXPECT_EQ(q.cesta, "/api/stroj/sit");
  EXPECT_EQ(zkousky::telo(q), (nlohmann::json{{"stroj", "u1"},
                                              {"klic", "k1"},
                                              {"mac", "5a:00:11:22:33:44"},
                                              {"podsit", "192.168.1.0/24"},
                                              {"nahodna", "true"},
                                              {"uspava", "false"},
                                              {"zhasina", "true"},
                                              {"sifrovany", "false"}}));
}
