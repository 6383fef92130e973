// The graphical application's start and shutdown: flags, the application record, the window's
// callback table, then the window's loop on the calling thread (the process's main thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace aplikace {

// What the program hands in of the window: the controller sees no more of the shell than this.
struct Skorapka {
  // Runs the window until the main window is closed, listening for later starts of the instance
  // `jmeno`; the exit code. Gets the program's arguments.
  std::function<int(const std::vector<std::string>& argumenty, const std::string& jmeno)> spust;
  // Hands a link (empty: only "show the window") to the running instance `jmeno`; whether it took it.
  std::function<bool(const std::string& jmeno, const std::string& odkaz)> predej;
  // Installs the window of the instance `jmeno` before the start posts to it, so what it keeps
  // before it exists is replayed (may be empty).
  std::function<void(const std::string& jmeno)> priprav;
};

// `argumenty`: the program's arguments after its name. The exit code.
int Spust(const std::vector<std::string>& argumenty, const Skorapka& skorapka);

}  // namespace aplikace
