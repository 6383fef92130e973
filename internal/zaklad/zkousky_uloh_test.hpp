// Tests only: how many tasks a group holds.
#pragma once

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "zaklad/ulohy.hpp"

namespace zaklad {

struct PruhledUloh {
  // Running ones and finished ones not yet let go; the finished ones are let go on the way.
  static std::size_t drzenych(SkupinaUloh& g) {
    std::vector<SkupinaUloh::uloha> hotove;
    std::size_t n;
    {
      std::lock_guard l(g.m_);
      hotove = g.vyberHotove();
      n = g.ulohy_.size();
    }
    for (auto& u : hotove) {
      if (!u.vlakno.joinable()) continue;
      if (u.vlakno.get_id() == std::this_thread::get_id()) u.vlakno.detach();
      else u.vlakno.join();
    }
    return n;
  }
  // Holds back every task the group would start until the lock goes.
  static std::unique_lock<std::mutex> zadrz(SkupinaUloh& g) { return std::unique_lock(g.m_); }
};

inline std::size_t drzenych(SkupinaUloh& g) { return PruhledUloh::drzenych(g); }

}  // namespace zaklad
