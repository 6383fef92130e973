/*
 * Checks the version texts, the parsing of build times, the replacement of the built-in values,
 * and the ordering and matching of builds. Popis prints local time, so tests that compare its text
 * with a fixed one containing a time, or across zones, first set a zone with testy::Pasmo. The
 * rest work on moments or fields and need no zone.
 */
#include <gtest/gtest.h>

#include "testy/prostredi.hpp"
#include "verze/verze.hpp"

using verze::Hodnoty;

TEST(Verze, TextyRazitkovaneAVyvojove) {
  testy::Pasmo pasmo("Europe/Prague");
  // Prague is two hours ahead of UTC in September and one in December, so 13:04 becomes 15:04 and
  // 07:05:09 becomes 08:05, without the seconds. Lacking either the commit or the time is enough
  // for a development build.
  struct {
    Hodnoty h;
    bool vyvojova;
    const char* popis;
    const char* paticka;
  } pripady[] = {
      {{"1.4.2", "1a2b3c4d", "2026-09-03T13:04:00Z"}, false, "1.4.2 · 1a2b3c4d · 3. 9. 2026 15:04", "1.4.2"},
      {{"1.4.2", "1a2b3c4d", "2026-12-24T07:05:09Z"}, false, "1.4.2 · 1a2b3c4d · 24. 12. 2026 08:05", "1.4.2"},
      {{"1.4.2", "", "2026-09-03T13:04:00Z"}, true, "1.4.2 · vývojová", "1.4.2 · vývojová"},
      {{"1.4.2", "1a2b3c4d", ""}, true, "1.4.2 · vývojová", "1.4.2 · vývojová"},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(verze::Vyvojova(p.h), p.vyvojova) << p.popis;
    EXPECT_EQ(verze::Popis(p.h), p.popis);
    EXPECT_EQ(verze::ProPaticku(p.h), p.paticka);
  }
}

TEST(Verze, Kdy) {
  EXPECT_FALSE(verze::Kdy(Hodnoty{"1.0.0", "abc", ""}));
  // A text that is no time gives an empty result, just like a missing one.
  EXPECT_FALSE(verze::Kdy(Hodnoty{"1.0.0", "abc", "včera"}));
  auto k = verze::Kdy(Hodnoty{"1.0.0", "abc", "2026-09-03T13:04:00Z"});
  ASSERT_TRUE(k);
  EXPECT_EQ(zaklad::rfc3339(*k), "2026-09-03T13:04:00Z");
}

TEST(Verze, VestaveneHodnotyJdeZaZkouskuVymenit) {
  // The replacement lasts for the whole process, so the original values are kept here and put back
  // at the end for the tests that follow.
  const Hodnoty puvodni = verze::Vestavene();
  EXPECT_FALSE(puvodni.Verze.empty());
  verze::NastavVestavene({"9.9.9", "", ""});
  EXPECT_EQ(verze::Popis(), "9.9.9 · vývojová");
  EXPECT_TRUE(verze::Vyvojova());
  verze::NastavVestavene(puvodni);
  EXPECT_EQ(verze::Vestavene().Otisk, puvodni.Otisk);
}

TEST(Verze, Novejsi) {
  const verze::Hodnoty bezi{"1.9.0", "aaa", "2026-12-01T10:00:00Z"};
  // Each case changes what decides: a higher version wins despite an earlier time, a lower one
  // loses despite a later time, and equal versions go by time, where one second is enough.
  struct {
    verze::Hodnoty nova;
    bool novejsi;
  } pripady[] = {
      {{"1.10.0", "bbb", "2026-01-01T10:00:00Z"}, true},  // numbers, not text; the time does not matter
      {{"1.8.9", "bbb", "2027-01-01T10:00:00Z"}, false},
      {{"1.9.0", "bbb", "2026-12-01T10:00:01Z"}, true},
      {{"1.9.0", "bbb", "2026-12-01T10:00:00Z"}, false},
      {{"1.9", "bbb", "2026-12-01T12:00:00+01:00"}, true},  // 11:00 UTC
      {{"1.9.0", "", ""}, false},                           // no build time: never newer than the same version
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(verze::Novejsi(p.nova, bezi), p.novejsi) << p.nova.Verze << " " << p.nova.Postaveno;
  }
  // The reverse of the last case: a build with a time beats the same version without one.
  EXPECT_TRUE(verze::Novejsi({"1.9.0", "bbb", "2026-12-01T10:00:00Z"}, {"1.9.0", "", ""}));

  auto zpet = verze::ZeStrojovych(verze::Strojove(bezi));
  ASSERT_TRUE(zpet);
  EXPECT_EQ(verze::Popis(*zpet), verze::Popis(bezi));
  // A text in the form of Popis is not JSON and must be refused, not half read.
  EXPECT_FALSE(verze::ZeStrojovych("1.9.0 · aaa"));
}

// A build reported by another process in another time zone is still the same build: the fields
// compare as moments, and a text names its version and commit whatever its local time says.
TEST(Verze, StejneSestaveniVJinemPasmu) {
  const Hodnoty h{"1.4.2", "1a2b3c4d", "2026-09-03T13:04:00Z"};
  std::string tokio;
  {
    testy::Pasmo pasmo("Asia/Tokyo");
    tokio = verze::Popis(h);
  }
  testy::Pasmo pasmo("Europe/Prague");
  ASSERT_NE(tokio, verze::Popis(h));
  const Hodnoty zTextu = verze::ZPopisu(tokio);
  EXPECT_EQ(zTextu.Verze, "1.4.2");
  EXPECT_EQ(zTextu.Otisk, "1a2b3c4d");
  EXPECT_EQ(verze::ZPopisu("1.4.2 · vývojová").Otisk, "");
  EXPECT_EQ(verze::ZPopisu("1.4.2").Verze, "1.4.2");

  // Values read from a text have no time and match on version and commit alone. With times on both
  // sides, 15:04+02:00 equals 13:04Z, but one second more makes another build.
  struct {
    Hodnoty jina;
    bool stejne;
  } pripady[] = {
      {zTextu, true},
      {verze::ZPopisu(verze::Popis(h)), true},
      {{"1.4.2", "1a2b3c4d", "2026-09-03T15:04:00+02:00"}, true},
      {{"1.4.2", "1a2b3c4d", "2026-09-03T13:04:01Z"}, false},
      {{"1.4.2", "9f9f9f9f", "2026-09-03T13:04:00Z"}, false},
      {{"1.4.3", "1a2b3c4d", "2026-09-03T13:04:00Z"}, false},
      {verze::ZPopisu("1.4.2 · vývojová"), false},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(verze::StejneSestaveni(h, p.jina), p.stejne) << verze::Popis(p.jina) << " " << p.jina.Postaveno;
    // The answer must not depend on which side lacks the time.
    EXPECT_EQ(verze::StejneSestaveni(p.jina, h), p.stejne);
  }
}
