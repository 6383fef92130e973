// Tests only: commands run with an argument vector, and a private network namespace.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace webrtc::test {

// Starts a program (no shell); returns its pid or -1.
inline pid_t spawn(const std::vector<std::string>& args, bool quiet = true) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (quiet) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Runs a program to its end; true when it exits with 0.
inline bool run(const std::vector<std::string>& args) {
  pid_t pid = spawn(args, false);
  if (pid < 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Moves the calling thread (and every thread and process it starts later) into a new network
// namespace with only loopback up. Needs root; false when not allowed.
inline bool privateNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return run({"ip", "link", "set", "lo", "up"});
}

}  // namespace webrtc::test
