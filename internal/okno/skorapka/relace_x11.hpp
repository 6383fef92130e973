// The session views the main window hosts: its children that are not the shell's own windows (the
// receiver makes and maps them on a connection of its own). While the window shows a screen other
// than the console they stay unmapped, hidden rather than covered: an unmapped view takes no click
// and no key, its pointer grab ends and the keyboard goes back to the window (the view lets go of
// what it holds on the remote machine). The controller maps the visible one again when the console
// reports its session area. Window thread only.
#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace okno {

class PlochyRelaci {
 public:
  // `smiVidet`: whether the window shows the console now.
  PlochyRelaci(Display* d, Window rodic, std::function<bool()> smiVidet);
  // After each paint: a screen other than the console unmaps every view at once.
  void posad();
  // A view mapped while such a screen shows goes again.
  void udalost(const XEvent& e);

 private:
  Display* d_;
  Window rodic_;
  std::function<bool()> smiVidet_;
  bool skryto_ = false;
};

}  // namespace okno
