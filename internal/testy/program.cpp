/*
 * Starts child programs and watches them from a test. The free functions handle a background
 * process: one spawns it, one reaps it, and two read a pipe into a buffer the caller keeps between
 * calls. Program runs one child with its output in two temporary files and pipes to its
 * descriptors 0 and 3; its waits read those files again and poll waitpid. In that class a positive
 * pid_ with kod_ below 0 means the child is not reaped yet, and signals go out only in that state,
 * so they cannot hit a pid since given to another process.
 */
#include "testy/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testy/cekani.hpp"

extern char** environ;

namespace testy {

namespace {

std::string precti(const std::string& cesta) {
  std::ifstream f(cesta);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

pid_t spustNaPozadi(const std::vector<std::string>& argv, int vystup, char** prostredi) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  // The copy dup2 makes has no close-on-exec flag, so it stays open in the child even when
  // `vystup` itself is closed at exec.
  if (vystup >= 0) posix_spawn_file_actions_adddup2(&akce, vystup, 1);
  else posix_spawn_file_actions_addopen(&akce, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&akce, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, a[0], &akce, nullptr, a.data(), prostredi ? prostredi : environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&akce);
  return pid;
}

int pockejNaKonec(pid_t pid) {
  int stav = 0;
  // waitpid takes -1 as any child and 0 as any in the process group, so the -1 of a failed start
  // must not reach it.
  if (pid <= 0 || ::waitpid(pid, &stav, 0) != pid) return -1;
  return WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
}

bool ctiDokud(int fd, std::string& precteno, const std::function<bool(std::string_view)>& staci,
              std::chrono::milliseconds max) {
  const auto konec = std::chrono::steady_clock::now() + max;
  while (!staci(precteno)) {
    const auto zbyva = std::chrono::duration_cast<std::chrono::milliseconds>(konec - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without end. The cast drops fractions, so 0.4 ms
    // left counts as none.
    if (zbyva.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(zbyva.count())) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    precteno.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ctiRadek(int fd, std::string& precteno, std::chrono::milliseconds max) {
  if (!ctiDokud(
          fd, precteno, [](std::string_view s) { return s.find('\n') != std::string_view::npos; }, max)) {
    return std::nullopt;
  }
  // With "ab\ncd" in the buffer this returns "ab" and leaves "cd" for the next call.
  const std::size_t konec = precteno.find('\n');
  std::string radek = precteno.substr(0, konec);
  precteno.erase(0, konec + 1);
  return radek;
}

Program::Program(std::vector<std::string> argv, std::vector<std::string> prostredi) {
  static int cislo = 0;
  const std::string zaklad =
      ::testing::TempDir() + "vorlanex-" + std::to_string(::getpid()) + "-" + std::to_string(++cislo);
  vystup_ = zaklad + ".out";
  chyby_ = zaklad + ".err";
  std::vector<std::string> env;
  auto vlastni = [&](std::string_view p) {
    for (const auto& v : prostredi) {
      // Names are compared together with their '=', so PATH=/bin matches PATH=/usr/bin but not
      // PATHEXT=x. An inherited entry left beside the new one would come first, where getenv finds
      // it.
      if (p.substr(0, p.find('=') + 1) == std::string_view(v).substr(0, v.find('=') + 1)) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    const std::string_view p(*e);
    if (p.starts_with("VORLANEX_") || p.starts_with("SEZNAMENI_KLIC=") || p.starts_with("DISPLAY=") || vlastni(p)) {
      continue;
    }
    env.emplace_back(p);
  }
  env.insert(env.end(), prostredi.begin(), prostredi.end());
  int vstup[2], povely[2];
  if (::pipe2(vstup, O_CLOEXEC) != 0 || ::pipe2(povely, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_adddup2(&akce, vstup[0], 0);
  posix_spawn_file_actions_addopen(&akce, 1, vystup_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&akce, 2, chyby_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // This comes after the copy to 0 because vstup[0] may itself be descriptor 3, which is replaced
  // here.
  posix_spawn_file_actions_adddup2(&akce, povely[0], 3);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  for (auto& s : env) e.push_back(s.data());
  a.push_back(nullptr);
  e.push_back(nullptr);
  if (::posix_spawn(&pid_, a[0], &akce, nullptr, a.data(), e.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&akce);
  ::close(vstup[0]);
  ::close(povely[0]);
  vstup_ = vstup[1];
  povely_ = povely[1];
}

Program::~Program() {
  zabij();
  if (vstup_ >= 0) ::close(vstup_);
  if (povely_ >= 0) ::close(povely_);
  // What it wrote was read through this object; nothing else looks for the files.
  ::unlink(vystup_.c_str());
  ::unlink(chyby_.c_str());
}

int Program::pockej(std::chrono::milliseconds max) {
  if (pid_ <= 0) return kod_;
  const auto skoncil = [&] {
    int st = 0;
    // A child can be reaped only once, so its code is kept in kod_ and waitpid is not asked again.
    // SIGKILL gives 128 + 9 = 137.
    if (kod_ < 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) kod_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return kod_ >= 0;
  };
  return testy::pockej(skoncil, max) ? kod_ : -1;
}

void Program::zabij() {
  if (pid_ > 0 && kod_ < 0) {
    ::kill(pid_, SIGKILL);
    pockej();
  }
}

bool Program::vypise(const std::string& text, std::chrono::milliseconds max, bool naChyby) {
  const auto ma = [&] { return (naChyby ? chyby() : vystup()).find(text) != std::string::npos; };
  // A program that ended has written all it will.
  testy::vyckej([&] { return ma() || pockej(std::chrono::milliseconds(0)) >= 0; }, max);
  // Text written after the last look but before the program ended would be missed without this
  // second look.
  return ma();
}

void Program::zastav() {
  if (pid_ > 0 && kod_ < 0) ::kill(pid_, SIGSTOP);
}

void Program::posli(int signal) {
  if (pid_ > 0 && kod_ < 0) ::kill(pid_, signal);
}

void Program::napis(std::string_view radek) { (void)!::write(vstup_, radek.data(), radek.size()); }
void Program::povel(std::string_view radek) { (void)!::write(povely_, radek.data(), radek.size()); }

std::string Program::vystup() const { return precti(vystup_); }
std::string Program::chyby() const { return precti(chyby_); }

}  // namespace testy
