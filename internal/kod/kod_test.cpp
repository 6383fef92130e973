#include "kod/kod.hpp"

#include <gtest/gtest.h>

namespace {

struct Pripad {
  const char* text;
  const char* kod;
};

TEST(VytahniKod, NajdeKodVeVlozenemTextu) {
  const Pripad pripady[] = {
      {"abcd2345", "abcd2345"},
      {"ABCD2345", "abcd2345"},
      {"abcd2345.", "abcd2345"},
      {"Kód je abcd2345. Díky", "abcd2345"},
      {"abcd2345.cz", ""},
      {"abcd2345:80", ""},
      {"abcd2345: hotovo", "abcd2345"},
      {"abcd23456", ""},  // nine characters: never cut
      {"abcd2340", ""},   // zero
      {"abcd2341", ""},   // one
      {"abcdi345", ""},
      {"abcdl345", ""},
      {"abcdo345", ""},
      {"xyz abcd2345 efgh6789", "abcd2345"},
      {"abcd2345 pozvanka efgh6789", "efgh6789"},
      {"pozvanka abcd2345 pozvanka", "abcd2345"},
      {"https://vorlanex.example/pozvanka/efgh6789?x=abcd2345", "efgh6789"},
      {"POZVANKA/efgh6789", "efgh6789"},
      {"- vorlanex -", ""},
      {"", ""},
      {"žluťouč abcd2345", "abcd2345"},
      {"abcd2345ž", "abcd2345"},  // a non-ASCII character separates
      {"\xE2\x84\xAA"
       "bcd2345",
       "kbcd2345"},  // the Kelvin sign lowers to k
      {"\xC4\xB0"
       "bcd2345",
       ""},  // İ lowers to i and a combining dot
      {"ab\xFF"
       "cd2345",
       ""},  // an invalid byte separates too
  };
  for (const auto& p : pripady) { EXPECT_EQ(kod::VytahniKodPozvanky(p.text), p.kod) << p.text; }
}

TEST(VytahniKod, DelkaAAbecedaOdVolajiciho) {
  EXPECT_EQ(kod::VytahniKod("x 1234 abcd", 4, "0123456789"), "1234");
  EXPECT_EQ(kod::VytahniKod("x 1234 abcd", 0, "0123456789"), "");
}

}  // namespace
