// A serial executor: tasks run one at a time, in order, on a thread of its own.
// Every user callback of the layer runs on one, so no lock of the layer is held while it runs.
// When the process exits (from its main thread), every executor is stopped and its thread waited
// for before any object of static storage goes: a thread that stopped itself, or one whose owner
// lives to the end, never runs into what the exit already destroyed.
#pragma once

#include <functional>
#include <memory>

namespace webrtc {

class ExecutorThreads;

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

 private:
  friend class ExecutorThreads;
  struct State;
  std::shared_ptr<State> s_;
};

}  // namespace webrtc
