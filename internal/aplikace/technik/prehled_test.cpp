/*
 * Checks the date, duration, history row and hash functions against fixed inputs, with the current
 * time passed in so that the results do not depend on the day of the run. The fixture fixes the
 * time zone before each of its tests, because the expected texts are local times. The cases gather
 * around boundaries: full minutes and hours, midnight, the start of summer time, id 0 and
 * unreadable texts. The hash needs no time zone and is tested without the fixture.
 */
#include "aplikace/technik/prehled.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "okno/most/popisy.hpp"

namespace aplikace {
namespace {

// Local time is Prague's in these tests (summer time included).
class Prehled : public ::testing::Test {
 protected:
  // The C library takes the zone from the environment, and tzset makes it read the new value.
  // Nothing restores the old one, so it stays set for later tests in the process.
  void SetUp() override {
    ::setenv("TZ", "Europe/Prague", 1);
    ::tzset();
  }
  static zaklad::Cas t(const char* rfc3339) { return cas(rfc3339); }
};

TEST_F(Prehled, Trvani) {
  // 59 and 3599 sit one second below a unit and show the rounding down; 7200 shows that zero
  // minutes are still written after the hours.
  const std::pair<std::int64_t, const char*> pripady[] = {
      {-5, "0 min"},    {0, "0 min"},        {59, "0 min"},       {60, "1 min"},
      {3599, "59 min"}, {3661, "1 h 1 min"}, {7200, "2 h 0 min"},
  };
  for (const auto& [s, text] : pripady) EXPECT_EQ(trvani(s), text) << s;
}

TEST_F(Prehled, DatumoveTexty) {
  EXPECT_EQ(kdyText("2026-03-05T08:07:00Z"), "5. 3. 09:07");
  EXPECT_EQ(kdyText("2026-07-05T22:30:00Z"), "6. 7. 00:30");  // summer time crosses midnight
  EXPECT_EQ(kdyText(""), "");
  EXPECT_EQ(kdyText("včera"), "");

  const auto ted = t("2026-03-10T10:00:00+01:00");
  const struct {
    const char* od;
    const char* text;
  } pripady[] = {
      {"2026-03-10T00:05:00+01:00", "od 00:05"},
      {"2026-03-09T23:50:00+01:00", "od včera 23:50"},
      {"2026-03-08T23:50:00+01:00", "od 8. 3. 23:50"},
      {"", ""},
      {"nesmysl", ""},
  };
  for (const auto& p : pripady) EXPECT_EQ(odKdyBezi(p.od, ted), p.text) << p.od;
  // Across the turn of the year the day before is not "včera".
  EXPECT_EQ(odKdyBezi("2025-12-31T20:00:00+01:00", t("2026-01-02T08:00:00+01:00")), "od 31. 12. 20:00");
}

TEST_F(Prehled, DniOd) {
  // The day that ended half an hour ago had only 23 hours. Counting elapsed time in 24-hour units
  // would give 0 for its first minutes, while the calendar gives 1.
  const auto ted = t("2026-03-30T00:30:00+02:00");  // the night after summer time began
  const struct {
    const char* kdy;
    int dni;
  } pripady[] = {
      {"2026-03-29T23:59:00+02:00", 1},
      {"2026-03-29T00:01:00+01:00", 1},
      {"2026-03-28T12:00:00+01:00", 2},
      {"2026-03-30T00:10:00+02:00", 0},
      {"2026-04-05T10:00:00+02:00", 0},  // in the future
      {"", -1},
      {"x", -1},
  };
  for (const auto& p : pripady) EXPECT_EQ(dniOd(p.kdy, ted), p.dni) << p.kdy;
}

TEST_F(Prehled, NedavneStroje) {
  portal::Prehled p;
  p.Posledni = {{.StrojId = 7}, {.StrojId = 0}, {.StrojId = 3}, {.StrojId = 7}, {.StrojId = 9}};
  EXPECT_EQ(nedavneStroje(p), (std::vector<std::int64_t>{7, 3, 9}));
  p.PosledniStroje = {4, 4, 1};
  EXPECT_EQ(nedavneStroje(p), (std::vector<std::int64_t>{4, 4, 1}));
}

TEST_F(Prehled, RadkyRelaci) {
  const auto ted = t("2026-03-10T10:00:00+01:00");
  const std::vector<portal::MinulaRelace> relace = {
      {.Id = 1, .Nazev = "A", .Zakaznik = "Novák", .StrojId = 1, .Kdy = "2026-03-09T09:07:00+01:00", .Trvani = 3725},
      {.Id = 2, .Nazev = "B", .StrojId = 0, .Kdy = ""},
      {.Id = 3, .Nazev = "C", .StrojId = 5, .Kdy = "2026-03-10T09:00:00+01:00"},
  };
  // Id 0 is put in both the map and the set on purpose: the second row must stay unreachable and
  // not Moje in spite of it.
  auto radky = radkyRelaci(relace, {{1, true}, {0, true}}, {1, 0, 5}, ted);
  ASSERT_EQ(radky.size(), 3u);
  EXPECT_TRUE(radky[0].Dostupny);
  EXPECT_FALSE(radky[1].Dostupny);  // without a machine
  EXPECT_FALSE(radky[2].Dostupny);  // a machine the list does not know
  EXPECT_TRUE(radky[0].Moje);
  EXPECT_FALSE(radky[1].Moje);
  EXPECT_EQ(radky[0].Kdy, "9. 3. 09:07");
  EXPECT_EQ(radky[0].Dni, 1);
  EXPECT_EQ(radky[1].Dni, -1);
  EXPECT_EQ(radky[1].Kdy, "");
  EXPECT_EQ(radky[0].Trvani, okno::TrvaniSloupce(3725));

  const auto za = [&](int s) { return ted + std::chrono::seconds(s); };
  // The deadline for id 0 must not reach the second row, since only rows marked Moje take
  // deadlines; each map fills its own field and leaves the other at zero.
  dopisLhutyRelaci(radky, {{1, za(30)}, {0, za(40)}}, {{5, za(50)}});
  EXPECT_EQ(radky[0].ObnovujeDo, za(30));
  EXPECT_EQ(radky[0].CekaDo, zaklad::Cas{});
  EXPECT_EQ(radky[1].ObnovujeDo, zaklad::Cas{});  // not this technician's
  EXPECT_EQ(radky[2].CekaDo, za(50));

  EXPECT_EQ(popisRelace(ted, radky[0]), "Novák · " + okno::ProRelaci(ted, radky[0]).Veta());
  EXPECT_EQ(popisRelace(ted, radky[1]), okno::ProRelaci(ted, radky[1]).Veta());
}

TEST(Fnv1a, ZnameHodnoty) {
  // Empty input skips the loop and gives the starting value, the same number that the
  // implementation writes in decimal.
  EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a("foobar"), 0x85944171f73967e8ull);
}

}  // namespace
}  // namespace aplikace
