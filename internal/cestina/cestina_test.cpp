/*
 * Checks upper-casing, list order and search through the three public functions, with literal
 * UTF-8 texts that include a stray byte. Order is tested by sorting a whole list, which shows more
 * rules at once than single compares would.
 */
#include "cestina/cestina.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cestina {
namespace {

TEST(Cestina, VelkaPismena) {
  struct Pripad {
    const char* z;
    const char* na;
  };
  // The last row's literals are split because a hex escape swallows every hex digit after it, so
  // "a" would join "\xff".
  for (const Pripad& p : std::vector<Pripad>{{"žluťoučký kůň", "ŽLUŤOUČKÝ KŮŇ"},
                                             {"straße", "STRASSE"},  // one letter becomes two
                                             {"ǆ", "Ǆ"},
                                             {"", ""},
                                             {"A1 ✓", "A1 ✓"},
                                             {"\xff"
                                              "a",
                                              "\xEF\xBF\xBD"
                                              "A"}})
    EXPECT_EQ(velkaPismena(p.z), p.na) << p.z;
}

// Czech order: "ch" after "h", háček letters after their base, case not counted.
TEST(Cestina, RazeniPodleCestiny) {
  std::vector<std::string> v{"Chata", "hrad", "čáp", "cukr", "Řeka", "rak", "ivan", "zebra", "Žák", "HRAD"};
  // "hrad" and "HRAD" compare equal, so only a stable sort fixes their order: "hrad" comes first
  // in the input.
  std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return porovnej(a, b) < 0; });
  EXPECT_EQ(v,
            (std::vector<std::string>{"cukr", "čáp", "hrad", "HRAD", "Chata", "ivan", "rak", "Řeka", "zebra", "Žák"}));
  EXPECT_EQ(porovnej("Praha", "praha"), 0);
  EXPECT_LT(porovnej("Praha", "Prahá"), 0);
}

TEST(Cestina, HledaniBezVelikostiPismen) {
  EXPECT_TRUE(najde("Účetní – PC Novák", "novák"));
  EXPECT_TRUE(najde("Účetní", "ÚČET"));
  EXPECT_TRUE(najde("cokoli", ""));
  EXPECT_FALSE(najde("Novak", "novák"));  // accents count
  EXPECT_FALSE(najde("", "a"));
}

}  // namespace
}  // namespace cestina
