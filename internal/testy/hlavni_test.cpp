// The watchdog of every test program's main, tried on this program itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "testy/cekani.hpp"
#include "testy/program.hpp"
#include "zaklad/proces.hpp"

namespace {

// Run only by the test below: it hangs, with one more thread waiting beside it.
TEST(HlidacTestu, DISABLED_Visi) {
  std::thread vedle([] { testy::vyckej([] { return false; }, std::chrono::seconds(60)); });
  testy::vyckej([] { return false; }, std::chrono::seconds(60));
  vedle.join();
}

// A test that runs past the limit gets every thread's stack printed, its own body among them, and
// the program aborts long before the hang would have ended.
TEST(HlidacTestu, ZaseknutyTestVypiseZasobnikyAUkonci) {
  const auto ja = zaklad::vlastniProgram();
  ASSERT_TRUE(ja);
  testy::Program p({*ja, "--gtest_also_run_disabled_tests", "--gtest_filter=HlidacTestu.DISABLED_Visi"},
                   {"VORLANEX_TEST_LHUTA=1"});
  ASSERT_EQ(p.pockej(std::chrono::seconds(50)), 128 + SIGABRT) << p.oba();
  const std::string e = p.chyby();
  EXPECT_NE(e.find("*** test HlidacTestu.DISABLED_Visi trvá déle než 1 s — zásobníky všech vláken:"), std::string::npos)
      << e;
  std::size_t vlaken = 0;
  for (auto i = e.find("--- vlákno "); i != std::string::npos; i = e.find("--- vlákno ", i + 1)) ++vlaken;
  EXPECT_GE(vlaken, 2u) << e;
  EXPECT_NE(e.find("HlidacTestu_DISABLED_Visi_Test::TestBody"), std::string::npos) << e;
}

}  // namespace
