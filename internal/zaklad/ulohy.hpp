// A group of tasks: threads started for one session or role and ended together.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zaklad {

struct PruhledUloh;

// Every member may be called from any thread, also from the group's own tasks.
class SkupinaUloh {
 public:
  SkupinaUloh() = default;
  // Stops the group (zastav).
  ~SkupinaUloh();
  SkupinaUloh(const SkupinaUloh&) = delete;
  SkupinaUloh& operator=(const SkupinaUloh&) = delete;

  // Starts `uloha` on a thread of its own, with the task's stop token when it takes one; an exception
  // it lets out is logged and ends only it. False, and
  // nothing runs, once the group has stopped. Finished tasks are let go on the way, so a long run of
  // short tasks does not pile up threads.
  template <class F>
  bool spust(F&& uloha) {
    if constexpr (std::is_invocable_v<F&, std::stop_token>) {
      return spustFunkci(std::forward<F>(uloha));
    } else {
      return spustFunkci([u = std::forward<F>(uloha)](std::stop_token) mutable { u(); });
    }
  }
  // Takes a thread started elsewhere into the group. Once the group has stopped the thread is
  // stopped and joined here instead, and the answer is false.
  bool prevezmi(std::jthread vlakno);
  // Asks every task to stop and joins it, until no task is left (tasks started meanwhile too);
  // after that nothing starts. A task calling it is not waited for (it is let go instead).
  void zastav();

 private:
  friend struct PruhledUloh;  // tests count the tasks held
  struct uloha {
    std::jthread vlakno;
    std::shared_ptr<std::atomic<bool>> hotovo;  // none: a thread taken over, held to the end
  };

  bool spustFunkci(std::move_only_function<void(std::stop_token)> f);
  // Takes the finished tasks out of `ulohy_` (under the lock); they are joined outside it.
  std::vector<uloha> vyberHotove();

  std::mutex m_;
  bool zastaveno_ = false;
  std::vector<uloha> ulohy_;
};

}  // namespace zaklad
