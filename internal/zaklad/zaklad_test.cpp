#include <gtest/gtest.h>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

using namespace zaklad;

TEST(Trvani, JakoGo) {
  struct { Trvani d; const char* text; } pripady[] = {
      {0ns, "0s"}, {1ns, "1ns"}, {1500ns, "1.5µs"}, {1500us, "1.5ms"}, {35s, "35s"},
      {60s, "1m0s"}, {90s, "1m30s"}, {3600s, "1h0m0s"}, {1500ms, "1.5s"}, {-2s, "-2s"},
      {Trvani(3723'000'000'001), "1h2m3.000000001s"},
  };
  for (auto& p : pripady) EXPECT_EQ(trvani(p.d), p.text) << p.d.count();
}
