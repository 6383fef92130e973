#include "zaklad/ulohy.hpp"

#include <algorithm>
#include <exception>
#include <iterator>

#include "zaklad/log.hpp"

namespace zaklad {

namespace {

// A task's exception ends that task, never the program: it is logged and the others go on.
void spustSBarierou(std::move_only_function<void(std::stop_token)>& u, std::stop_token stop) {
  try {
    u(std::move(stop));
  } catch (const std::exception& e) { loguj("✗ úloha skončila chybou, program běží dál: {}", e.what()); } catch (...) {
    loguj("✗ úloha skončila neznámou chybou, program běží dál");
  }
}

// Joins, unless it is the calling thread itself: that one is let go.
void dokonci(std::jthread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) t.detach();
  else t.join();
}

}  // namespace

SkupinaUloh::~SkupinaUloh() { zastav(); }

std::vector<SkupinaUloh::uloha> SkupinaUloh::vyberHotove() {
  const auto hotova = [](const uloha& u) { return u.hotovo && u.hotovo->load(); };
  std::vector<uloha> hotove;
  const auto zbytek = std::stable_partition(ulohy_.begin(), ulohy_.end(), std::not_fn(hotova));
  std::move(zbytek, ulohy_.end(), std::back_inserter(hotove));
  ulohy_.erase(zbytek, ulohy_.end());
  return hotove;
}

bool SkupinaUloh::spustFunkci(std::move_only_function<void(std::stop_token)> f) {
  std::vector<uloha> hotove;
  {
    auto hotovo = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard l(m_);
    if (zastaveno_) return false;
    hotove = vyberHotove();
    // The task (and whatever it holds) is gone before it counts as finished: letting it go then
    // waits for nothing but the thread's return.
    ulohy_.push_back({std::jthread([f = std::move(f), hotovo](std::stop_token stop) mutable {
                        {
                          auto u = std::move(f);
                          spustSBarierou(u, std::move(stop));
                        }
                        hotovo->store(true);
                      }),
                      hotovo});
  }
  for (uloha& u : hotove) dokonci(u.vlakno);
  return true;
}

bool SkupinaUloh::prevezmi(std::jthread vlakno) {
  {
    std::lock_guard l(m_);
    if (!zastaveno_) {
      ulohy_.push_back({std::move(vlakno), nullptr});
      return true;
    }
  }
  vlakno.request_stop();
  dokonci(vlakno);
  return false;
}

void SkupinaUloh::zastav() {
  for (;;) {
    std::vector<uloha> ulohy;
    {
      std::lock_guard l(m_);
      if (ulohy_.empty()) {
        zastaveno_ = true;
        return;
      }
      ulohy.swap(ulohy_);
    }
    for (uloha& u : ulohy) u.vlakno.request_stop();
    for (uloha& u : ulohy) dokonci(u.vlakno);
  }
}

}  // namespace zaklad
