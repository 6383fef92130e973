/*
 * Checks how an invitation code is cleaned, validated and found in links, file paths, download
 * attributes and the remembered file. The first three tests are tables of plain strings, while the
 * last builds a temporary folder and walks through the lookup order of NactiPozvanku. Its steps
 * depend on each other: the remembered code, the extended attributes and the list of asked codes
 * carry over from one expectation to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "portal/portal.hpp"
#include "testy/prostredi.hpp"

using namespace portal;

TEST(Pozvanky, UklidAPlatnost) {
  struct {
    const char* kod;
    const char* cisty;
    bool platny;
  } pripady[] = {
      {"  --AbCd1234..  ", "abcd1234", true},
      {"abc1234", "abc1234", false},
      {"abcd123č", "abcd123č", false},
      {"_._k3m9x2p7q4-_", "k3m9x2p7q4", true},
      {"ab-cd-1234", "ab-cd-1234", false},
      {"", "", false},
      {"\t\n", "", false},
  };
  // The cleaner gets the raw text, but the validator gets the expected clean form, so the second
  // column serves as output and as input.
  for (const auto& p : pripady) {
    EXPECT_EQ(UklidKodPozvanky(p.kod), p.cisty) << p.kod;
    EXPECT_EQ(JePlatnyKodPozvanky(p.cisty), p.platny) << p.kod;
  }
  // The length limits: the table refuses the 7 characters of "abc1234" and accepts the 8 of
  // "abcd1234"; here 64 still pass and 65 do not.
  EXPECT_TRUE(JePlatnyKodPozvanky(std::string(64, 'a')));
  EXPECT_FALSE(JePlatnyKodPozvanky(std::string(65, 'a')));
}

TEST(Pozvanky, ZOdkazu) {
  struct {
    const char* odkaz;
    const char* kod;
  } pripady[] = {
      {"vorlanex://pozvanka/abcd1234", "abcd1234"},
      {"  VORLANEX://POZVANKA/abcd1234/ ", "abcd1234"},
      {"vorlanex://pozvanka//AbCd1234//", "abcd1234"},
      {"vorlanex://jine/abcd1234", ""},
      {"vorlanex://pozvanka/abc", ""},
      {"vorlanex://pozvanka/", ""},
      {"https://pozvanka/abcd1234", ""},
      {"vorlanex://pozvank", ""},
  };
  for (const auto& p : pripady) EXPECT_EQ(KodZOdkazu(p.odkaz), p.kod) << p.odkaz;
  // The first pozvanka parameter wins over a later one, and the code comes back in lower case.
  EXPECT_EQ(kodZOdkazu(" https://portal.example/pozvi?x=1&pozvanka=AbCd1234&pozvanka=jiny12345 "), "abcd1234");
  // The escape %61 has to be decoded to "a" before the code is checked.
  EXPECT_EQ(kodZOdkazu("https://portal.example/pozvi?pozvanka=%61bcd1234"), "abcd1234");
  EXPECT_EQ(kodZOdkazu("https://portal.example/pozvi?pozvanka=kratky"), "");
  EXPECT_EQ(kodZOdkazu("https://portal.example/abcd1234"), "");
  EXPECT_EQ(kodZOdkazu(""), "");
  EXPECT_EQ(kodZOdkazu("není adresa"), "");
}

TEST(Pozvanky, ZCesty) {
  struct {
    const char* cesta;
    const char* kod;
  } pripady[] = {
      {"Vorlanex-k3m9x2p7q4 (2).exe", "k3m9x2p7q4"},
      {"/home/eva/Stažené/Vorlanex-k3m9x2p7q4.exe", "k3m9x2p7q4"},
      {"Vorlanex.exe", ""},
      {"Vorlanex-setup.exe", ""},
      {"C:\\Users\\eva\\Downloads\\Vorlanex-k3m9x2p7q4.exe", "k3m9x2p7q4"},
      // The file name first, then its folders from the nearest.
      {"/tmp/sklad-abcdefgh/Vorlanex-k3m9x2p7q4.exe", "k3m9x2p7q4"},
      {"/tmp/sklad-abcdefgh/zaloha-20250101/Vorlanex", "20250101"},
      {"/tmp/sklad-abcdefgh/Vorlanex", "abcdefgh"},
      {"/tmp/a.b-c/Vorlanex", ""},
      {"Vorlanex-ABCD1234", "abcd1234"},
      {"", ""},
  };
  // A folder part such as "20250101" counts as a code by its shape alone, which is why
  // NactiPozvanku asks about codes taken from a path.
  for (const auto& p : pripady) EXPECT_EQ(KodZCesty(p.cesta), p.kod) << p.cesta;
  EXPECT_EQ(kodZCasti("x-abcd1234.tar (1).gz"), "abcd1234");
}

TEST(Pozvanky, NactiPozvankuVPoradi) {
  testy::DocasnaSlozka slozka;
  NastavSlozkuTokenu(slozka / "profil");
  const std::string instalator = slozka / "Vorlanex-k3m9x2p7q4.exe";
  std::ofstream(instalator) << "x";
  // The portal of this test knows only the installer's code; every code of a path is asked about.
  std::vector<std::string> dotazy;
  // Recording each question lets the test prove which sources are confirmed through this callback
  // and which are returned unasked.
  const auto znamy = [&dotazy](const std::string& k) {
    dotazy.push_back(k);
    return k == "k3m9x2p7q4";
  };

  EXPECT_EQ(NactiPozvanku(slozka / "Vorlanex", znamy), "");
  ZapamatujPozvanku("zapamatovany1");
  EXPECT_EQ(NactiPozvanku(slozka / "Vorlanex", znamy), "zapamatovany1");
  EXPECT_EQ(NactiPozvanku(instalator, znamy), "k3m9x2p7q4");
  // A folder that merely ends like a code does not hide the remembered one.
  EXPECT_EQ(NactiPozvanku(slozka / "zaloha-20250101/Vorlanex", znamy), "zapamatovany1");
  // The remembered code was returned twice by now without appearing here.
  EXPECT_EQ(dotazy, (std::vector<std::string>{"k3m9x2p7q4", "20250101"}));

  const std::string odkazujici = "https://portal.example/stranka?pozvanka=referrer1";
  // This needs a file system with user extended attributes; without them the assertion ends the
  // test.
  ASSERT_EQ(::setxattr(instalator.c_str(), "user.xdg.referrer.url", odkazujici.data(), odkazujici.size(), 0), 0);
  EXPECT_EQ(kodZeStazeni(instalator), "referrer1");
  // The referrer attribute now beats the code in the file name, which won for the same path
  // before.
  EXPECT_EQ(NactiPozvanku(instalator, znamy), "referrer1");
  const std::string odkud = "https://portal.example/stahni?pozvanka=AbCd1234";
  ASSERT_EQ(::setxattr(instalator.c_str(), "user.xdg.origin.url", odkud.data(), odkud.size(), 0), 0);
  // With both attributes set, the origin address goes before the referrer.
  EXPECT_EQ(NactiPozvanku(instalator, znamy), "abcd1234");
  // Still two questions, so codes from the attributes are not asked about.
  EXPECT_EQ(dotazy.size(), 2u);

  // The remembered file is cleaned but not checked.
  ZapamatujPozvanku("-Kratky-");
  EXPECT_EQ(NactiPozvanku(slozka / "Vorlanex", znamy), "kratky");
  EXPECT_EQ(kodZeStazeni(slozka / "neni"), "");
}
