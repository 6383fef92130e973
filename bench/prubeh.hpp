// The end of a file transfer as the technician's progress reports it, for the benchmarks that run
// the technician's session in their own process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace role {

struct Prubeh {
  std::mutex m;
  std::condition_variable cv;
  int druh = 0;
  std::string text;

  void zapis(int d, const std::string& t) {
    if (d < 2) return;  // 2: paused or stopped, also by a closed channel
    std::lock_guard l(m);
    druh = d, text = t;
    cv.notify_all();
  }
  // The kind (5: done) and text of the end, or 0 after `max`; taken, so the next transfer waits
  // for its own.
  std::pair<int, std::string> pockej(std::chrono::seconds max) {
    std::unique_lock l(m);
    cv.wait_for(l, max, [&] { return druh != 0; });
    auto v = std::pair(druh, text);
    druh = 0;
    return v;
  }
};

}  // namespace role
