#include "testy/pulse.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace testy {

namespace {

using namespace std::chrono_literals;

pid_t spust(const std::vector<std::string>& argv, char** prostredi, int vystup = -1) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  if (vystup >= 0) posix_spawn_file_actions_adddup2(&akce, vystup, 1);
  else posix_spawn_file_actions_addopen(&akce, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&akce, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0], &akce, nullptr, a.data(), prostredi) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&akce);
  return pid;
}

// Standard output of a command (pactl).
std::string vystupPrikazu(const std::vector<std::string>& argv) {
  int r[2];
  if (pipe(r) != 0) return "";
  const pid_t pid = spust(argv, environ, r[1]);
  close(r[1]);
  std::string s;
  char buf[512];
  for (ssize_t n; (n = read(r[0], buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  close(r[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return s;
}

}  // namespace

PulseServer::PulseServer(const std::string& vystup)
    : socket_(slozka_ / "socket"), server_("PULSE_SERVER", "unix:" + socket_) {
  const std::string beh = slozka_ / "run";
  mkdir(beh.c_str(), 0700);
  std::vector<std::string> env = {"HOME=" + slozka_.cesta(), "XDG_RUNTIME_DIR=" + beh,
                                  "PULSE_RUNTIME_PATH=" + beh + "/pulse", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = spust({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                "--log-level=error", "-L", "module-null-sink sink_name=vystup " + vystup, "-L",
                "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
               envp.data());
  for (int i = 0; i < 100 && !pripraven(); ++i) std::this_thread::sleep_for(50ms);
}

PulseServer::~PulseServer() { zastav(); }

void PulseServer::zastav() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

bool PulseServer::pripraven() const {
  return vystupPrikazu({"pactl", "info"}).find("Default Sink: vystup") != std::string::npos;
}

bool PulseServer::pockejNaNizkouLatenci() const {
  for (int i = 0; i < 60; ++i) {
    const std::string s = vystupPrikazu({"pactl", "list", "sinks"});
    const auto k = s.find("\tLatency: ");
    if (k != std::string::npos && std::stol(s.substr(k + 10)) < 100'000) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

bool PulseServer::ztlumeny() const {
  return vystupPrikazu({"pactl", "get-sink-mute", "vystup"}).find("yes") != std::string::npos;
}

}  // namespace testy
