/*
 * Runs a program with its output caught in a pipe and a limit on its time. The parent alternates
 * between draining the pipe and asking whether the child has ended; at the limit it kills the
 * child's process group. Then it drains what is left for a short while and fills in the exit code
 * or signal, which selhaniBehu puts into words.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "zaklad/proces.hpp"
#include "zaklad/soubor.hpp"

extern char** environ;

namespace zaklad {

namespace {

constexpr std::size_t StropVystupu = 64u << 10;

// Reads what is there now (non-blocking); false at end of file.
bool prectiCo(int fd, std::string& kam) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Beyond the cap the bytes are still read but dropped; left in the pipe they would fill it
      // and stall the program.
      if (kam.size() < StropVystupu)
        kam.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), StropVystupu - kam.size()));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0;  // EAGAIN: more may come; 0: the writers are gone
  }
}

}  // namespace

Vysledek<Beh> spustSLimitem(const std::vector<std::string>& argv, Trvani limit, Trvani dobeh) {
  using hodiny = std::chrono::steady_clock;
  int roura[2];
  if (::pipe2(roura, O_CLOEXEC | O_NONBLOCK) != 0) return selhani(chybaSystemu("roura", errno));
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&akce, roura[1], 1);
  posix_spawn_file_actions_adddup2(&akce, roura[1], 2);
  posix_spawnattr_t vlastnosti;
  posix_spawnattr_init(&vlastnosti);
  posix_spawnattr_setflags(&vlastnosti, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group numbered by the child's pid, which is what lets kill(-pid) reach its
  // descendants in that group.
  posix_spawnattr_setpgroup(&vlastnosti, 0);
  sigset_t zadne, vse;
  sigemptyset(&zadne);
  sigfillset(&vse);
  posix_spawnattr_setsigmask(&vlastnosti, &zadne);  // the service blocks its stop signals
  posix_spawnattr_setsigdefault(&vlastnosti, &vse);
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  pid_t pid = 0;
  const int e = ::posix_spawnp(&pid, a[0], &akce, &vlastnosti, a.data(), environ);
  posix_spawn_file_actions_destroy(&akce);
  // The parent's write end has to be closed as well, or the pipe would never report end of file.
  posix_spawnattr_destroy(&vlastnosti);
  ::close(roura[1]);
  if (e != 0) {
    ::close(roura[0]);
    return selhani(chybaCisla(e));
  }

  Beh b;
  const auto konec = hodiny::now() + limit;
  int stav = 0;
  bool skoncil = false, otevreno = true;
  while (!skoncil) {
    if (otevreno) otevreno = prectiCo(roura[0], b.vystup);
    const pid_t w = ::waitpid(pid, &stav, WNOHANG);
    if (w == pid) {
      skoncil = true;
      break;
    }
    const auto zbyva = std::chrono::duration_cast<std::chrono::milliseconds>(konec - hodiny::now());
    if (zbyva <= std::chrono::milliseconds::zero()) break;
    // Waits in steps of at most 20 ms, because the child's exit does not wake poll while a
    // descendant holds the pipe. After end of file this is a plain sleep.
    pollfd p{roura[0], POLLIN, 0};
    ::poll(&p, otevreno ? 1 : 0, static_cast<int>(std::min<std::int64_t>(zbyva.count(), 20)));
  }
  if (!skoncil) {
    // The child is not reaped yet, so its pid cannot have been reused. If it ended just before the
    // kill, an exit code may stand beside vyprselo.
    b.vyprselo = true;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &stav, 0);
  }
  // What the program (or a child still holding the pipe) wrote last.
  const auto doKdy = hodiny::now() + dobeh;
  while (otevreno) {
    otevreno = prectiCo(roura[0], b.vystup);
    const auto zbyva = std::chrono::duration_cast<std::chrono::milliseconds>(doKdy - hodiny::now());
    if (!otevreno || zbyva <= std::chrono::milliseconds::zero()) break;
    pollfd p{roura[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(zbyva.count(), 20)));
  }
  ::close(roura[0]);
  if (WIFEXITED(stav)) b.kod = WEXITSTATUS(stav);
  if (WIFSIGNALED(stav)) b.signal = WTERMSIG(stav);
  return b;
}

std::optional<Chyba> selhaniBehu(const Beh& b) {
  // Signal first: after one, kod is still -1 and would read as an exit code.
  if (b.signal != 0) return chybaf("ukončen signálem {}", b.signal);
  if (b.kod != 0) return chybaf("skončil s kódem {}", b.kod);
  return std::nullopt;
}

Vysledek<std::string> vlastniProgram() {
  std::error_code e;
  auto p = std::filesystem::read_symlink("/proc/self/exe", e);
  if (e) return selhani(chybaSystemu("/proc/self/exe", e.value()));
  return p.string();
}

}  // namespace zaklad
