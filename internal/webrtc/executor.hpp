// A serial executor: tasks run one at a time, in order, on a thread of its own.
// Every user callback of the layer runs on one, so no lock of the layer is held while it runs.
#pragma once

#include <functional>
#include <memory>

namespace webrtc {

class Executor {
 public:
  Executor();
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  void post(std::function<void()> task);
  // Drops what has not started yet and ends the thread once the running task returns.
  // Waits for that unless called from a task of this executor (close from a callback).
  void stop();
  bool onOwnThread() const;

 private:
  struct State;
  std::shared_ptr<State> s_;
};

}  // namespace webrtc
