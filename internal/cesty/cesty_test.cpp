/*
 * Checks the folder getters against tables of environment values, then the fixed paths. Each table
 * row sets the variables through Promenna objects, calls the getters and compares the paths, with
 * nullptr marking a row where an error is expected. The getters read the process environment,
 * which the rows share, so each row states all the variables its getters depend on.
 */
#include <gtest/gtest.h>

#include "cesty/cesty.hpp"
#include "testy/prostredi.hpp"

using testy::Promenna;

TEST(Cesty, SlozkyUzivatelePodleXdg) {
  struct {
    // The rows cover absolute variables, unset ones, a relative and an empty one with a trailing
    // slash on HOME, nothing set at all, and a configuration variable without HOME.
    std::optional<std::string> xdgConfig, xdgData, home;
    const char* data;  // nullptr = error
    const char* stare;
    const char* program;
  } pripady[] = {
      {"/x/conf", "/x/data", "/home/eva", "/x/conf/vorlanex", "/x/conf/vorlanex-klient", "/x/data/vorlanex"},
      {std::nullopt, std::nullopt, "/home/eva", "/home/eva/.config/vorlanex", "/home/eva/.config/vorlanex-klient",
       "/home/eva/.local/share/vorlanex"},
      {"relativni", "", "/home/eva/", "/home/eva/.config/vorlanex", "/home/eva/.config/vorlanex-klient",
       "/home/eva/.local/share/vorlanex"},
      {std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr, nullptr},
      {"/x/conf", std::nullopt, std::nullopt, "/x/conf/vorlanex", "/x/conf/vorlanex-klient", nullptr},
  };
  for (const auto& p : pripady) {
    // Named objects, so they live to the end of the pass, past the calls under test.
    Promenna a("XDG_CONFIG_HOME", p.xdgConfig), b("XDG_DATA_HOME", p.xdgData), c("HOME", p.home);
    auto data = cesty::DataUzivatele();
    auto stare = cesty::StaraDataUzivatele();
    auto program = cesty::StaraSlozkaProgramuUzivatele();
    // ASSERT leaves the test on a mismatch, so a nullptr expectation is not compared as text
    // below.
    ASSERT_EQ(data.has_value(), p.data != nullptr);
    if (data) {
      EXPECT_EQ(*data, p.data);
      // No check of its own: both getters depend on XDG_CONFIG_HOME and HOME alone, so they
      // succeed or fail together.
      EXPECT_EQ(*stare, p.stare);
    } else {
      EXPECT_NE(data.error().text().find("XDG_CONFIG_HOME"), std::string::npos);
    }
    // Checked apart from data, because it rests on XDG_DATA_HOME: in the last row the first getter
    // succeeds and this one fails.
    ASSERT_EQ(program.has_value(), p.program != nullptr);
    if (program) { EXPECT_EQ(*program, p.program); }
  }
}

// The log, the run marker and the transfer records in the state folder, the recordings in the data
// folder, each from its XDG variable when that is absolute (a relative or empty one counts as unset,
// so the home's default applies), and where earlier versions kept them.
TEST(Cesty, StavAZaznamyPodleXdg) {
  struct {
    std::optional<std::string> stav, data, home;
    const char* slozkaStavu;  // nullptr = error
    const char* slozkaDat;
  } pripady[] = {
      {"/x/stav", "/x/data", "/home/eva", "/x/stav/vorlanex", "/x/data/vorlanex"},
      {std::nullopt, std::nullopt, "/home/eva", "/home/eva/.local/state/vorlanex", "/home/eva/.local/share/vorlanex"},
      {"stav", "", "/home/eva", "/home/eva/.local/state/vorlanex", "/home/eva/.local/share/vorlanex"},
      {std::nullopt, "/x/data", std::nullopt, nullptr, "/x/data/vorlanex"},
      {"/x/stav", std::nullopt, "relativni", "/x/stav/vorlanex", nullptr},
  };
  for (const auto& p : pripady) {
    // Rows that expect an error have no text to print, hence the substitute.
    SCOPED_TRACE(p.slozkaStavu ? p.slozkaStavu : "bez stavu");
    Promenna a("XDG_STATE_HOME", p.stav), b("XDG_DATA_HOME", p.data), c("HOME", p.home);
    const auto stav = cesty::StavUzivatele(), prenosy = cesty::PrenosyUzivatele();
    const auto prenosyStroje = cesty::PrenosyStrojeUzivatele(), zaznamy = cesty::ZaznamyUzivatele();
    ASSERT_EQ(stav.has_value(), p.slozkaStavu != nullptr);
    ASSERT_EQ(prenosy.has_value(), p.slozkaStavu != nullptr);
    ASSERT_EQ(zaznamy.has_value(), p.slozkaDat != nullptr);
    if (stav) {
      EXPECT_EQ(*stav, p.slozkaStavu);
      EXPECT_EQ(*prenosy, std::string(p.slozkaStavu) + "/prenosy");
      // Shares its base with stav, whose success was asserted above.
      EXPECT_EQ(*prenosyStroje, std::string(p.slozkaStavu) + "/prenosy-stroje");
    } else {
      EXPECT_NE(stav.error().text().find("XDG_STATE_HOME"), std::string::npos);
    }
    if (zaznamy) { EXPECT_EQ(*zaznamy, std::string(p.slozkaDat) + "/zaznamy"); }
  }
  // With XDG_CONFIG_HOME unset the former transfer folders come from HOME, while the former
  // recordings folder follows the absolute XDG_CACHE_HOME.
  Promenna home("HOME", "/home/eva"), conf("XDG_CONFIG_HOME", std::nullopt), cache("XDG_CACHE_HOME", "/x/cache");
  EXPECT_EQ(cesty::StarePrenosyUzivatele().value(), "/home/eva/.config/vorlanex/prenosy");
  EXPECT_EQ(cesty::StarePrenosyStrojeUzivatele().value(), "/home/eva/.config/vorlanex/prenosy-stroje");
  EXPECT_EQ(cesty::StareZaznamyUzivatele().value(), "/x/cache/vorlanex/zaznamy");
}

TEST(Cesty, SlozkySluzbyAProgramu) {
  EXPECT_EQ(cesty::DataSluzby(), "/var/lib/vorlanex");
  EXPECT_EQ(cesty::StaraDataSluzby(), "/var/opt/vorlanex");
  EXPECT_EQ(*cesty::SlozkaProgramu(), "/opt/vorlanex");
  EXPECT_EQ(*cesty::Program(), "/opt/vorlanex/vorlanex");
  EXPECT_EQ(cesty::ProtokolSluzbyV("/var/lib/vorlanex"), "/var/lib/vorlanex/sluzba.log");
  // A trailing slash is not doubled.
  EXPECT_EQ(cesty::ProtokolSluzbyV("/tmp/x/"), "/tmp/x/sluzba.log");
}
