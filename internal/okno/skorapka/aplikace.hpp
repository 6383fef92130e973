// The graphical application's start as far as the window goes: a later start hands its link (or
// a request to come up) to the running instance and ends; the first one runs the window on the
// calling thread (the process's main thread) until it closes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "okno/skorapka/predani.hpp"

namespace okno {

// `argumenty`: the program's arguments after its name; the first one holding "://" is the start
// link. `jmeno`: the instance (its hand-off socket, cestaPredani). The exit code.
int Aplikace(const std::vector<std::string>& argumenty, std::string_view jmeno = JmenoInstance);

// Installs the window of the instance `jmeno` before it runs, so the start's posts are kept for the
// replay; Aplikace then runs this window.
void PripravAplikaci(std::string_view jmeno = JmenoInstance);

}  // namespace okno
