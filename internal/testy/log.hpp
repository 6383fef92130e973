// The process log (zaklad::chyby) caught in memory while a test runs.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/log.hpp"

namespace testy {

// Lines written to zaklad::chyby() while it lives, each with its line feed.
class ZachytLogu {
 public:
  ZachytLogu() {
    zaklad::chyby().nastavCil([this](std::string_view r) {
      std::lock_guard l(m_);
      radky_.emplace_back(r);
    });
  }
  ~ZachytLogu() { zaklad::chyby().nastavCil({}); }
  ZachytLogu(const ZachytLogu&) = delete;
  ZachytLogu& operator=(const ZachytLogu&) = delete;

  std::vector<std::string> radky() {
    std::lock_guard l(m_);
    return radky_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> radky_;
};

}  // namespace testy
