#include "webrtc/executor.hpp"

#include <openssl/crypto.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace webrtc {

struct Executor::State {
  std::mutex m;
  std::condition_variable_any cv;
  std::deque<std::function<void()>> tasks;
  bool stopped = false;
  std::jthread thread;

  // Marks it stopped, takes its thread into `take` when given, and hands back what has not
  // started yet (to be dropped outside the lock: tasks may own objects whose destructors post here).
  std::deque<std::function<void()>> close(std::jthread* take = nullptr) {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard l(m);
      stopped = true;
      dropped.swap(tasks);
      if (take) *take = std::move(thread);
    }
    cv.notify_all();
    return dropped;
  }
};

// The executor threads that have not finished. Never destroyed: a thread leaves it as its very
// last step, which may come after the exit began.
class ExecutorThreads {
 public:
  static ExecutorThreads& get() {
    static auto* t = new ExecutorThreads();
    return *t;
  }
  void add(const std::shared_ptr<Executor::State>& s) {
    std::lock_guard l(m_);
    running_[s.get()] = s;
  }
  void remove(const Executor::State* s) {
    std::lock_guard l(m_);
    running_.erase(s);
    if (running_.empty()) cv_.notify_all();
  }
  // Stops every executor and waits up to `max` for their threads to finish the task they run.
  void stopAll(std::chrono::seconds max) {
    std::vector<std::shared_ptr<Executor::State>> all;
    {
      std::lock_guard l(m_);
      for (auto& [p, w] : running_)
        if (auto s = w.lock()) all.push_back(std::move(s));
    }
    for (auto& s : all) s->close();
    all.clear();
    std::unique_lock l(m_);
    cv_.wait_for(l, max, [&] { return running_.empty(); });
  }

 private:
  ExecutorThreads() {
    // A forked child has none of its parent's threads: it must not wait for them.
    pthread_atfork([] { get().m_.lock(); }, [] { get().m_.unlock(); },
                   [] {
                     get().running_.clear();
                     get().m_.unlock();
                   });
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::unordered_map<const Executor::State*, std::weak_ptr<Executor::State>> running_;
};

namespace {

// The main thread's objects of thread storage go when it exits the process, before any object of
// static storage does; this one is made on the main thread as the program loads.
struct StopAtExit {
  ~StopAtExit() { ExecutorThreads::get().stopAll(std::chrono::seconds(5)); }
};
[[maybe_unused]] const bool armed = [] {
  static thread_local StopAtExit s;
  (void)ExecutorThreads::get();
  return true;
}();

struct Deferred {
  int depth = 0;
  std::vector<std::shared_ptr<Executor::State>> wakes;
};
thread_local Deferred deferred;

}  // namespace

DeferredWakes::DeferredWakes() { ++deferred.depth; }

DeferredWakes::~DeferredWakes() {
  if (--deferred.depth == 0) flush();
}

void DeferredWakes::flush() {
  if (deferred.wakes.empty()) return;
  std::vector<std::shared_ptr<Executor::State>> wakes;
  wakes.swap(deferred.wakes);
  for (auto& s : wakes) s->cv.notify_one();
  wakes.clear();
  if (deferred.wakes.empty()) deferred.wakes.swap(wakes);  // keeps the capacity
}

bool DeferredWakes::pending() { return !deferred.wakes.empty(); }

Executor::Executor() : s_(std::make_shared<State>()) {
  // The thread keeps the state alive, so stop() from inside a task may let it finish on its own.
  std::shared_ptr<State> s = s_;
  ExecutorThreads::get().add(s);
  s->thread = std::jthread([s](std::stop_token st) {
    struct Leave {
      const State* s;
      ~Leave() {
        // Once the thread leaves the registry the exit may go on and clean OpenSSL up before this
        // thread's own end would free its per-thread state (DTLS's error queue): free it now.
        OPENSSL_thread_stop();
        ExecutorThreads::get().remove(s);
      }
    } leave{s.get()};
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock l(s->m);
        s->cv.wait(l, st, [&] { return s->stopped || !s->tasks.empty(); });
        if (s->stopped || st.stop_requested()) return;
        task = std::move(s->tasks.front());
        s->tasks.pop_front();
      }
      task();
    }
  });
}

Executor::~Executor() { stop(); }

void Executor::post(std::function<void()> task) {
  bool wake;
  {
    std::lock_guard l(s_->m);
    if (s_->stopped) return;
    // The thread sleeps only on an empty queue: a busy one needs no wake-up call.
    wake = s_->tasks.empty();
    s_->tasks.push_back(std::move(task));
  }
  if (!wake) return;
  if (deferred.depth > 0) {
    if (std::ranges::find(deferred.wakes, s_) == deferred.wakes.end()) deferred.wakes.push_back(s_);
    return;
  }
  s_->cv.notify_one();
}

void Executor::stop() {
  std::jthread t;
  s_->close(&t).clear();
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
  } else {
    t.request_stop();
    t.join();
  }
}

}  // namespace webrtc
