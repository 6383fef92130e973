// Test helper: the process's diagnostic lines, captured while the object lives (and still shown
// on standard error, for failed runs).
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/log.hpp"

namespace zobrazovac {

class ZachytLogu {
 public:
  ZachytLogu() {
    zaklad::chyby().nastavCil([this](std::string_view r) {
      [[maybe_unused]] const ssize_t n = ::write(2, r.data(), r.size());
      if (!r.empty() && r.back() == '\n') r.remove_suffix(1);
      std::lock_guard l(m_);
      radky_.emplace_back(r);
      zmena_.notify_all();
    });
  }
  ~ZachytLogu() { zaklad::chyby().nastavCil(nullptr); }
  ZachytLogu(const ZachytLogu&) = delete;
  ZachytLogu& operator=(const ZachytLogu&) = delete;

  std::vector<std::string> radky() {
    std::lock_guard l(m_);
    return radky_;
  }
  void smaz() {
    std::lock_guard l(m_);
    radky_.clear();
  }
  // Waits until a line contains `cast`; false after the time-out.
  bool cekej(std::string_view cast, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock l(m_);
    return zmena_.wait_for(l, limit, [&] {
      for (const auto& r : radky_) {
        if (r.find(cast) != std::string::npos) return true;
      }
      return false;
    });
  }
  bool obsahuje(std::string_view cast) { return cekej(cast, std::chrono::milliseconds(0)); }

 private:
  std::mutex m_;
  std::condition_variable zmena_;
  std::vector<std::string> radky_;
};

}  // namespace zobrazovac
