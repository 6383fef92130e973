#include "prenos/zpravy_soubory.hpp"

#include <gtest/gtest.h>

#include <string>

namespace prenos {
namespace {

zaklad::Bajty b(std::string_view s) { return zaklad::Bajty(s.begin(), s.end()); }

TEST(ZpravySouboru, RizeniPrijimaJenKody1a2PriDelce3) {
  EXPECT_EQ(ZabalRizeni(RizeniZrusit), b("FY\x01"));
  EXPECT_EQ(RozbalRizeni(ZabalRizeni(RizeniPozastavit)), RizeniPozastavit);
  using namespace std::string_view_literals;
  for (auto spatna : {b("FY\x03"sv), b("FY\x00"sv), b("FY"sv), b("FY\x01\x00"sv), b("FX\x01"sv)}) {
    EXPECT_FALSE(RozbalRizeni(spatna)) << spatna.size();
  }
}

TEST(ZpravySouboru, SelhaniOrizneNaHraniciZnakuAOdmitneNeplatneUtf8) {
  EXPECT_EQ(RozbalSelhani(ZabalSelhani("zákazník přenos souborů vypnul")), "zákazník přenos souborů vypnul");
  EXPECT_EQ(RozbalSelhani(b("FX")), "");
  // 199 ASCII bytes and a two-byte character across the 200th byte: the character goes whole.
  const std::string dlouhy = std::string(199, 'a') + "ž" + "konec";
  EXPECT_EQ(ZabalSelhani(dlouhy), b("FX" + std::string(199, 'a')));
  EXPECT_EQ(ZabalSelhani(std::string(300, 'b')).size(), 202u);
  EXPECT_FALSE(RozbalSelhani(b("FX\xc3")));
  EXPECT_FALSE(RozbalSelhani(b("F")));
  EXPECT_FALSE(RozbalSelhani(b("FYtext")));
}

}  // namespace
}  // namespace prenos
