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

  struct State;  // known to executor.cpp alone

 private:
  std::shared_ptr<State> s_;
};

// While one is alive on a thread, a post from that thread to an idle executor queues the task but
// leaves the wake-up for later: flush() or the outermost one's end wakes each such executor once.
// The ICE thread holds one and flushes it once per turn of its loop, so a burst of messages from the
// peer wakes the thread that takes them once, not once each. A thread holding one must flush
// before it waits for anything an executor does.
class DeferredWakes {
 public:
  DeferredWakes();
  ~DeferredWakes();
  DeferredWakes(const DeferredWakes&) = delete;
  DeferredWakes& operator=(const DeferredWakes&) = delete;
  static void flush();
  static bool pending();
};

}  // namespace webrtc
