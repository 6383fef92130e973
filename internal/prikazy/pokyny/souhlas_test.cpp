/*
 * Pins down the one-line messages for the recording question, its withdrawal, the answer and the
 * finished transfer, both as written and as read back. The first test compares exact output and
 * feeds it to the readers; the others mainly run good and bad lines through the readers. A line
 * counts only when all of it, bar whitespace at its ends, fits the format, so other output quoting
 * a marker is refused.
 */
#include "prikazy/pokyny/souhlas.hpp"

#include <gtest/gtest.h>

namespace prikazy {
namespace {

TEST(Souhlas, Radky) {
  // CR and LF each turn into one space, hence the two before Novák; a break left in the name would
  // cut the message in two. The leading newline puts the marker at the start of a line even after
  // unfinished output, as the reader demands.
  EXPECT_EQ(RadekDotazuNahravani(1, "Servis\r\nNovák"), "\nvorlanex-dotaz-nahravani:1:Servis  Novák\n");
  EXPECT_EQ(RadekZruseniDotazuNahravani(12), "\nvorlanex-zrus-dotaz-nahravani:12\n");
  EXPECT_EQ(OdpovedNaDotazNahravani(3, true), "vorlanex-odpoved-nahravani:3:ano\n");
  EXPECT_EQ(OdpovedNaDotazNahravani(4, false), "vorlanex-odpoved-nahravani:4:ne\n");
  // What one side writes the other reads back.
  auto d = RozeberDotazNahravani(RadekDotazuNahravani(9, "Eva: servis\n"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Id, 9u);
  // Only the colon after the number separates, so the name may hold colons itself; its final
  // newline does not survive the trip.
  EXPECT_EQ(d->Technik, "Eva: servis");
  EXPECT_EQ(RozeberZruseniDotazuNahravani(RadekZruseniDotazuNahravani(9)), 9u);
  auto o = RozeberOdpovedNahravani(OdpovedNaDotazNahravani(9, false));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Id, 9u);
  EXPECT_FALSE(o->Ano);
}

TEST(Souhlas, RozborDotazuAZruseni) {
  // An empty id marks a line that must be refused; technik is then not compared.
  struct Pripad {
    const char* radek;
    std::optional<std::uint64_t> id;
    const char* technik;
  };
  const Pripad dotazy[] = {
      {"vorlanex-dotaz-nahravani:7:Eva Nováková   \r", 7, "Eva Nováková"},
      {"vorlanex-dotaz-nahravani:7:", 7, ""},
      // Not lines written for the question: other output before the marker (a file name or a log
      // line quoting it), two lines in one, no colon before the name.
      {"[vysilac] neco vorlanex-dotaz-nahravani:7:Eva Nováková", std::nullopt, ""},
      {"soubory: uloženo jako \"/tmp/vorlanex-dotaz-nahravani:7:Eva\"", std::nullopt, ""},
      {"vorlanex-dotaz-nahravani:7:Eva\nvorlanex-dotaz-nahravani:8:Petr", std::nullopt, ""},
      {"vorlanex-dotaz-nahravani:7", std::nullopt, ""},
      {"vorlanex-dotaz-nahravani:x7:Eva", std::nullopt, ""},
      {"vorlanex-dotaz-nahravani:-7:Eva", std::nullopt, ""},
      {"vorlanex-dotaz-nahravani::Eva", std::nullopt, ""},
      {"vorlanex-dotaz-nahravani: 7:Eva", std::nullopt, ""},
      {"vorlanex-zrus-dotaz-nahravani:7", std::nullopt, ""},  // a withdrawal is no question
      {"nic", std::nullopt, ""},
  };
  for (const auto& p : dotazy) {
    SCOPED_TRACE(p.radek);
    auto d = RozeberDotazNahravani(p.radek);
    // A mismatch leaves the whole test, since d and p.id are both dereferenced below and must
    // agree on being set.
    ASSERT_EQ(d.has_value(), p.id.has_value());
    if (!d) continue;
    EXPECT_EQ(d->Id, *p.id);
    EXPECT_EQ(d->Technik, p.technik);
  }
  // Spaces before the number pass here, while the question's reader refuses them; a colon after
  // the number is refused.
  const std::pair<const char*, std::optional<std::uint64_t>> zruseni[] = {
      {"vorlanex-zrus-dotaz-nahravani:  12 \t", 12},      {"chyba pred vorlanex-zrus-dotaz-nahravani:3", std::nullopt},
      {"vorlanex-zrus-dotaz-nahravani:3:", std::nullopt}, {"vorlanex-zrus-dotaz-nahravani:", std::nullopt},
      {"vorlanex-dotaz-nahravani:3:Eva", std::nullopt},
  };
  for (const auto& [radek, id] : zruseni) EXPECT_EQ(RozeberZruseniDotazuNahravani(radek), id) << radek;
}

// The finished-transfer line is exactly its marker on a line of its own; log lines that speak of
// files, or quote the marker, are not it.
TEST(Souhlas, RadekPrenosuHotovo) {
  EXPECT_EQ(RadekPrenosuHotovo(), "\nvorlanex-prenos-hotov\n");
  EXPECT_TRUE(JeRadekPrenosuHotovo("vorlanex-prenos-hotov"));
  EXPECT_TRUE(JeRadekPrenosuHotovo("  vorlanex-prenos-hotov\r"));
  // Whitespace at the ends is tolerated above, but a suffix such as :1, a second marker line or an
  // empty string is not.
  for (const char* r : {"soubory: uloženo jako /tmp/x", "soubory: \"a\" odesláno, 1 B",
                        "soubory: uloženo jako \"vorlanex-prenos-hotov\"", "vorlanex-prenos-hotov:1",
                        "vorlanex-prenos-hotov\nvorlanex-prenos-hotov", ""}) {
    EXPECT_FALSE(JeRadekPrenosuHotovo(r)) << r;
  }
}

TEST(Souhlas, RozborOdpovedi) {
  // The words ano and ne are matched exactly, case included; ANO yields no answer rather than
  // counting as ne.
  const std::pair<const char*, std::optional<bool>> pripady[] = {
      {"vorlanex-odpoved-nahravani:1:ano", true},
      {"  vorlanex-odpoved-nahravani:1:ne \r", false},
      {"vorlanex-odpoved-nahravani:1:ANO", std::nullopt},
      {"vorlanex-odpoved-nahravani:1:ano ne", std::nullopt},
      {"vorlanex-odpoved-nahravani:x:ano", std::nullopt},
      {"vorlanex-odpoved-nahravani::ano", std::nullopt},
      {"vorlanex-odpoved-nahravani:1", std::nullopt},
      {"vorlanex-odpoved-nahravani:", std::nullopt},
      {"jiny text vorlanex-odpoved-nahravani:1:ano", std::nullopt},  // must begin the line
  };
  for (const auto& [radek, ano] : pripady) {
    SCOPED_TRACE(radek);
    auto o = RozeberOdpovedNahravani(radek);
    ASSERT_EQ(o.has_value(), ano.has_value());
    if (o) {
      EXPECT_EQ(o->Id, 1u);
      EXPECT_EQ(o->Ano, *ano);
    }
  }
}

}  // namespace
}  // namespace prikazy
