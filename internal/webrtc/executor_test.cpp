#include "webrtc/executor.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "testy/cekani.hpp"

namespace webrtc {
namespace {

// What the exiting child shares with its executor's thread; never destroyed, so a thread still
// running at the very end finds it.
struct Konec {
  std::mutex m;
  std::condition_variable cv;
  bool bezi = false, pust = false;
  std::atomic<bool> dobehlo{false};
};
Konec& konec() {
  static auto* k = new Konec();
  return *k;
}

// A task that waits until the exit has begun, then finishes.
void dobehniPoZacatkuKonce() {
  auto& k = konec();
  std::unique_lock l(k.m);
  k.bezi = true;
  k.cv.notify_all();
  k.cv.wait(l, [&] { return k.pust; });
  k.dobehlo = true;
}

// An object of static storage that tells, as it goes, whether the thread was done by then.
struct Statika {
  ~Statika() { std::fputs(konec().dobehlo ? "vlákno skončilo dřív\n" : "vlákno ještě běží\n", stderr); }
};

// Lets the task go as the main thread's own objects go, the first step of the exit.
struct Pust {
  ~Pust() {
    auto& k = konec();
    std::lock_guard l(k.m);
    k.pust = true;
    k.cv.notify_all();
  }
};

[[noreturn]] void skonciBehemUlohy(bool zastaviSeSamo) {
  static Executor zije;  // made before the object it must not outlive
  static Statika statika;
  if (zastaviSeSamo) {
    auto* ex = new Executor();
    ex->post([ex] {
      delete ex;  // stopped from its own thread: the thread finishes this task on its own
      dobehniPoZacatkuKonce();
    });
  } else {
    zije.post(dobehniPoZacatkuKonce);
  }
  {
    auto& k = konec();
    std::unique_lock l(k.m);
    k.cv.wait(l, [&] { return k.bezi; });
  }
  static thread_local Pust pust;
  std::exit(0);
}

// The exit waits for an executor's thread, whether it stopped itself or its owner lives to the
// end, before objects of static storage go.
TEST(Executor, ExitWaitsForItsThreadsBeforeStaticsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool samo : {true, false}) {
    EXPECT_EXIT(skonciBehemUlohy(samo), ::testing::ExitedWithCode(0), "vlákno skončilo dřív") << samo;
  }
}

// The exit waits for an executor's thread only until it leaves the registry; an exit that then
// cleans OpenSSL up before the thread's own end would lose the thread's OpenSSL state (its error
// queue), so the state is gone by then. Seen from the thread's last objects, which go after that.
TEST(Executor, OpenSslStateGoesBeforeTheThreadLeaves) {
  static std::promise<unsigned long> chybaNaKonci;
  struct NaKonci {
    ~NaKonci() { chybaNaKonci.set_value(ERR_peek_error()); }
  };
  auto* ex = new Executor();
  ex->post([ex] {
    static thread_local NaKonci naKonci;
    (void)&naKonci;
    ERR_raise(ERR_LIB_SSL, SSL_R_BAD_PACKET);
    ASSERT_NE(ERR_peek_error(), 0u);
    delete ex;  // stopped from its own thread, which ends on its own
  });
  auto f = chybaNaKonci.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(f.get(), 0u);
}

// A thread holding DeferredWakes (the ICE thread) posts without waking the executors; the wake-up
// each one is owed comes at flush() or at the outermost holder's end, never at a nested one's, and
// no task is lost or reordered on the way.
TEST(Executor, WakeUpsHeldBackComeAtFlushOrTheOutermostEnd) {
  Executor a, b;
  std::mutex m;
  std::vector<int> ranA, ranB;
  std::promise<void> flushed;
  const auto post = [&](Executor& e, std::vector<int>& ran, int i) {
    e.post([&, i] {
      std::lock_guard l(m);
      ran.push_back(i);
    });
  };
  {
    DeferredWakes outer;
    post(a, ranA, 0);
    EXPECT_TRUE(DeferredWakes::pending());
    a.post([&] { flushed.set_value(); });
    DeferredWakes::flush();
    EXPECT_FALSE(DeferredWakes::pending());
    EXPECT_EQ(flushed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (int i = 1; i <= 50; ++i) {
      DeferredWakes inner;
      post(a, ranA, i);
      post(b, ranB, i);
    }
    EXPECT_TRUE(DeferredWakes::pending());
  }
  EXPECT_FALSE(DeferredWakes::pending());
  const auto done = [&] {
    std::lock_guard l(m);
    return ranA.size() == 51 && ranB.size() == 50;
  };
  ASSERT_TRUE(testy::pockej(done));
  std::lock_guard l(m);
  ASSERT_EQ(ranA.size(), 51u);
  ASSERT_EQ(ranB.size(), 50u);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(ranA[static_cast<std::size_t>(i)], i);
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(ranB[static_cast<std::size_t>(i - 1)], i);
}

}  // namespace
}  // namespace webrtc
