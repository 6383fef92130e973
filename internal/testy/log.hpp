// Logs caught in memory while a test runs: the process log (zaklad::chyby) or a log of its own.
#pragma once

#include <algorithm>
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

// Lines written to a Log, for looking at.
class Zapisy {
 public:
  Zapisy() {
    log.nastavCil([this](std::string_view r) {
      std::lock_guard l(m_);
      radky_.emplace_back(r.substr(0, r.size() - 1));
    });
  }
  std::vector<std::string> radky() {
    std::lock_guard l(m_);
    return radky_;
  }
  // Lines that begin with `zacatek`.
  std::vector<std::string> zacinajici(std::string_view zacatek) {
    std::vector<std::string> v;
    for (auto& r : radky()) {
      if (r.starts_with(zacatek)) v.push_back(r);
    }
    return v;
  }
  bool obsahuje(std::string_view radek) {
    auto r = radky();
    return std::find(r.begin(), r.end(), radek) != r.end();
  }
  void vymaz() {
    std::lock_guard l(m_);
    radky_.clear();
  }

  zaklad::Log log;

 private:
  std::mutex m_;
  std::vector<std::string> radky_;
};

}  // namespace testy
