#include <gtest/gtest.h>

#include "cesty/cesty.hpp"
#include "testy/prostredi.hpp"

using testy::Promenna;

TEST(Cesty, SlozkyUzivatelePodleXdg) {
  struct {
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
    Promenna a("XDG_CONFIG_HOME", p.xdgConfig), b("XDG_DATA_HOME", p.xdgData), c("HOME", p.home);
    auto data = cesty::DataUzivatele();
    auto stare = cesty::StaraDataUzivatele();
    auto program = cesty::StaraSlozkaProgramuUzivatele();
    ASSERT_EQ(data.has_value(), p.data != nullptr);
    if (data) {
      EXPECT_EQ(*data, p.data);
      EXPECT_EQ(*stare, p.stare);
    } else {
      EXPECT_NE(data.error().text().find("XDG_CONFIG_HOME"), std::string::npos);
    }
    ASSERT_EQ(program.has_value(), p.program != nullptr);
    if (program) {
      EXPECT_EQ(*program, p.program);
    }
  }
}

TEST(Cesty, ZaznamyVCache) {
  Promenna home("HOME", "/home/eva");
  {
    Promenna cache("XDG_CACHE_HOME", "/x/cache");
    EXPECT_EQ(cesty::ZaznamyUzivatele().value(), "/x/cache/vorlanex/zaznamy");
  }
  Promenna cache("XDG_CACHE_HOME", std::nullopt);
  EXPECT_EQ(cesty::ZaznamyUzivatele().value(), "/home/eva/.cache/vorlanex/zaznamy");
}

TEST(Cesty, SlozkySluzbyAProgramu) {
  EXPECT_EQ(cesty::DataSluzby(), "/var/lib/vorlanex");
  EXPECT_EQ(cesty::StaraDataSluzby(), "/var/opt/vorlanex");
  EXPECT_EQ(*cesty::SlozkaProgramu(), "/opt/vorlanex");
  EXPECT_EQ(*cesty::Program(), "/opt/vorlanex/vorlanex");
  EXPECT_EQ(cesty::ProtokolSluzbyV("/var/lib/vorlanex"), "/var/lib/vorlanex/sluzba.log");
  EXPECT_EQ(cesty::ProtokolSluzbyV("/tmp/x/"), "/tmp/x/sluzba.log");
}
