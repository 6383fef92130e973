// The test programs' main: GoogleTest's, plus a watchdog. A test that hangs is otherwise killed by
// the runner without a word; here, once one test has run shortly less than the runner's limit,
// every thread's stack is printed and the program aborts, so the log shows where it stood.
#include <gtest/gtest.h>

#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

std::atomic<pid_t> vypisuje{0};
// When the running test started (steady clock, nanoseconds); 0 between tests.
std::atomic<std::int64_t> zacatekTestu{0};
// Set once the watchdog runs.
std::atomic<bool> hlidacBezi{false};

std::int64_t ted() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

struct Stopky : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { zacatekTestu.store(ted()); }
  void OnTestEnd(const ::testing::TestInfo&) override { zacatekTestu.store(0); }
  // The program's own end (static objects, threads still running) is watched like a test.
  void OnTestProgramEnd(const ::testing::UnitTest&) override { zacatekTestu.store(ted()); }
};

void vypisZasobnik(int) {
  const pid_t ja = static_cast<pid_t>(::syscall(SYS_gettid));
  std::fprintf(stderr, "--- vlákno %d\n", ja);
  if (__sanitizer_print_stack_trace) {
    __sanitizer_print_stack_trace();
  } else {
    void* adresy[64];
    backtrace_symbols_fd(adresy, backtrace(adresy, 64), 2);
  }
  vypisuje.store(0);
}

// Seconds from VORLANEX_TEST_LHUTA, else 280 (the test runner cuts off at 300).
int lhuta() {
  const char* t = std::getenv("VORLANEX_TEST_LHUTA");
  const int s = t ? std::atoi(t) : 0;
  return s > 0 ? s : 280;
}

[[noreturn]] void vypisVseAUkonci(int sekund) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string co = test ? std::string("test ") + test->test_suite_name() + "." + test->name()
                              : std::string("konec programu po testech");
  std::fprintf(stderr, "\n*** %s trvá déle než %d s — zásobníky všech vláken:\n", co.c_str(), sekund);
  const int signal = SIGRTMIN + 5;
  struct sigaction sa {};
  sa.sa_handler = vypisZasobnik;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, nullptr);
  const pid_t ja = static_cast<pid_t>(::syscall(SYS_gettid));
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d)) {
      const pid_t tid = std::atoi(e->d_name);
      if (tid <= 0 || tid == ja) continue;
      vypisuje.store(tid);
      if (::syscall(SYS_tgkill, ::getpid(), tid, signal) != 0) continue;
      // A thread that blocks the signal never answers: two seconds each at most.
      for (int i = 0; i < 200 && vypisuje.load() == tid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::closedir(d);
  }
  std::fflush(stderr);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Stopky);
  const int sekund = lhuta();
  std::thread([sekund] {
    hlidacBezi.store(true);
    hlidacBezi.notify_one();
    const std::int64_t mez = std::chrono::nanoseconds(std::chrono::seconds(sekund)).count();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::int64_t z = zacatekTestu.load();
      if (z != 0 && ted() - z > mez) vypisVseAUkonci(sekund);
    }
  }).detach();
  // Tests fork. A thread still starting takes the allocator's locks (the sanitizers' too); a fork
  // at that moment gives a child whose first allocation waits for ever. So no test runs before
  // the watchdog runs, and from then on it allocates nothing.
  hlidacBezi.wait(false);
  return RUN_ALL_TESTS();
}
