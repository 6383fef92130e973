// The window thread's loop: one poll() over the X connection, an eventfd that other threads ring
// when they posted something, one timerfd per window timer and further descriptors (the hand-off
// listener). Handlers only mark what changed; the owner paints once per turn.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "zaklad/cas.hpp"

namespace okno {

class Smycka {
 public:
  Smycka();
  ~Smycka();
  Smycka(const Smycka&) = delete;
  Smycka& operator=(const Smycka&) = delete;

  // Any thread: wakes the loop, which then runs `priProbuzeni` on its own thread.
  void probud();

  // ---- window thread only
  // Starts (or restarts) timer `id`: `akce` after `za`, then every `za` while `opakovat`.
  void spustCasovac(int id, zaklad::Trvani za, bool opakovat, std::function<void()> akce);
  void zrusCasovac(int id);
  bool bezi(int id) const { return casovace_.contains(id); }
  // A descriptor whose readiness to read runs `akce` (until odeberFd).
  void pridejFd(int fd, std::function<void()> akce);
  void odeberFd(int fd);

  // Runs turns until `skonci`: each turn drains `udalosti` (the X queue, before waiting, since Xlib
  // may hold events already read), runs what became ready, then `poKole` (the paint, which drains
  // again what its own round trips read), then waits.
  // `xfd` is the X connection's descriptor (-1: none). `zamek` (may be null) is held for all the
  // turn's work and let go while waiting.
  void bez(int xfd, std::mutex* zamek, const std::function<void()>& udalosti, const std::function<void()>& priProbuzeni,
           const std::function<void()>& poKole);
  void skonci() { konec_ = true; }
  bool skoncila() const { return konec_; }

 private:
  struct Casovac {
    int fd = -1;
    bool opakovat = false;
    std::function<void()> akce;
  };
  int eventfd_ = -1;
  bool konec_ = false;
  std::map<int, Casovac> casovace_;
  std::map<int, std::function<void()>> fd_;
};

}  // namespace okno
