/*
 * Runs all callbacks on the thread that called bez, and rebuilds the poll list from casovace_ and
 * fd_ in each turn, so what a callback adds or removes counts from the next wait. Because the maps
 * can change while ready descriptors are being served, each entry is looked up again before its
 * action runs. Only probud works without touching the maps.
 */
#include "okno/skorapka/smycka.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace okno {

Smycka::Smycka() : eventfd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Smycka::~Smycka() {
  for (auto& [id, c] : casovace_) ::close(c.fd);
  if (eventfd_ >= 0) ::close(eventfd_);
}

// Writes add up in the eventfd's counter, so several calls before the loop reads it give one
// wake-up.
void Smycka::probud() {
  const std::uint64_t jedna = 1;
  // A full counter still wakes the loop; nothing to do on failure.
  [[maybe_unused]] auto n = ::write(eventfd_, &jedna, sizeof jedna);
}

void Smycka::spustCasovac(int id, zaklad::Trvani za, bool opakovat, std::function<void()> akce) {
  zrusCasovac(id);
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(za).count();
  // A zero it_value would disarm the timer instead of firing it at once.
  if (ns <= 0) ns = 1;
  itimerspec t{};
  t.it_value.tv_sec = ns / 1'000'000'000;
  t.it_value.tv_nsec = ns % 1'000'000'000;
  if (opakovat) t.it_interval = t.it_value;
  ::timerfd_settime(fd, 0, &t, nullptr);
  casovace_[id] = Casovac{fd, opakovat, std::move(akce)};
}

void Smycka::zrusCasovac(int id) {
  auto it = casovace_.find(id);
  if (it == casovace_.end()) return;
  ::close(it->second.fd);
  casovace_.erase(it);
}

// The descriptor stays the caller's: neither odeberFd nor the destructor closes it.
void Smycka::pridejFd(int fd, std::function<void()> akce) { fd_[fd] = std::move(akce); }
void Smycka::odeberFd(int fd) { fd_.erase(fd); }

void Smycka::bez(int xfd, std::mutex* zamek, const std::function<void()>& udalosti,
                 const std::function<void()>& priProbuzeni, const std::function<void()>& poKole) {
  konec_ = false;
  std::vector<pollfd> p;
  std::vector<int> idCasovacu;
  std::unique_lock<std::mutex> z;
  if (zamek) z = std::unique_lock(*zamek);
  while (!konec_) {
    udalosti();
    if (konec_) break;
    poKole();
    if (konec_) break;

    p.clear();
    idCasovacu.clear();
    p.push_back({eventfd_, POLLIN, 0});
    if (xfd >= 0) p.push_back({xfd, POLLIN, 0});
    // With an X descriptor and two timers, the timers sit at 2 and 3 and the further descriptors
    // start at 4; without X each index is one lower.
    const std::size_t prvniCasovac = p.size();
    for (auto& [id, c] : casovace_) {
      p.push_back({c.fd, POLLIN, 0});
      idCasovacu.push_back(id);
    }
    const std::size_t prvniFd = p.size();
    std::vector<int> dalsi;
    for (auto& [fd, a] : fd_) {
      p.push_back({fd, POLLIN, 0});
      dalsi.push_back(fd);
    }
    if (zamek) z.unlock();
    const int r = ::poll(p.data(), p.size(), -1);
    // Saved before the mutex is locked again, which could change errno.
    const int chyba = errno;
    if (zamek) z.lock();
    if (r < 0) {
      if (chyba == EINTR) continue;
      break;
    }
    if (p[0].revents) {
      std::uint64_t n;
      [[maybe_unused]] auto r = ::read(eventfd_, &n, sizeof n);
      priProbuzeni();
      // Painted before any input of this wake-up is hit-tested: the hit table is the new state's.
      poKole();
      if (konec_) break;
    }
    for (std::size_t i = 0; i < idCasovacu.size(); ++i) {
      if (!p[prvniCasovac + i].revents) continue;
      auto it = casovace_.find(idCasovacu[i]);
      if (it == casovace_.end() || it->second.fd != p[prvniCasovac + i].fd) continue;  // stopped or restarted
      std::uint64_t n;
      // One read takes all expirations so far, so missed periods give a single call; a descriptor
      // with none fails at once, being non-blocking, and is skipped.
      if (::read(it->second.fd, &n, sizeof n) != sizeof n) continue;
      auto akce = it->second.akce;  // the action may stop or restart its own timer
      // Removed before the action runs, so the action can start the same id again without losing
      // the new timer.
      if (!it->second.opakovat) zrusCasovac(idCasovacu[i]);
      akce();
    }
    for (std::size_t i = 0; i < dalsi.size(); ++i) {
      if (!p[prvniFd + i].revents) continue;
      auto it = fd_.find(dalsi[i]);
      if (it == fd_.end()) continue;
      // A copy, since the action may call odeberFd on itself and destroy the stored function while
      // it runs.
      auto akce = it->second;
      akce();
    }
  }
}

}  // namespace okno
