#include "webrtc/executor.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace webrtc {

struct Executor::State {
  std::mutex m;
  std::condition_variable_any cv;
  std::deque<std::function<void()>> tasks;
  bool stopped = false;
  std::thread::id id;
  std::jthread thread;
};

Executor::Executor() : s_(std::make_shared<State>()) {
  // The thread keeps the state alive, so stop() from inside a task may let it finish on its own.
  std::shared_ptr<State> s = s_;
  s->thread = std::jthread([s](std::stop_token st) {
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
  s->id = s->thread.get_id();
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
  if (wake) s_->cv.notify_one();
}

bool Executor::onOwnThread() const { return std::this_thread::get_id() == s_->id; }

void Executor::stop() {
  std::jthread t;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard l(s_->m);
    s_->stopped = true;
    dropped.swap(s_->tasks);
    t = std::move(s_->thread);
  }
  s_->cv.notify_all();
  dropped.clear();  // outside the lock: tasks may own objects whose destructors post here
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
  } else {
    t.request_stop();
    t.join();
  }
}

}  // namespace webrtc
