#include "prenos/klavesy.hpp"

#include <gtest/gtest.h>

namespace prenos {
namespace {

TEST(Klavesy, HidAScancodeOboustranne) {
  EXPECT_EQ(HIDzeScancode(0xE048), 0x52);  // Up
  EXPECT_EQ(HIDzeScancode(0x54), 0);       // SysRq is not in the table
  EXPECT_FALSE(ScancodeZHID(0x48));        // Pause
  EXPECT_FALSE(ScancodeZHID(0x32));        // Non-US #
  int znamych = 0;
  for (int hid = 0; hid < 0x100; ++hid) {
    if (auto s = ScancodeZHID(static_cast<std::uint16_t>(hid))) {
      ++znamych;
      EXPECT_EQ(HIDzeScancode(*s), hid) << std::hex << hid;
    }
  }
  EXPECT_EQ(znamych, 104);
}

}  // namespace
}  // namespace prenos
