// X display connections of our own that a lost or unhappy server cannot take the process down with:
// Xlib's default handlers exit on any error, so errors on our connections are noted instead.
// Shared by the session guards, the clipboard and the overlay.
#pragma once

#include <atomic>
#include <memory>
#include <string>

struct _XDisplay;

namespace bdeni {

class SpojeniX {
 public:
  // Nothing when the display cannot be opened (`jmeno` empty: $DISPLAY). Calls XInitThreads first.
  static std::unique_ptr<SpojeniX> otevri(const std::string& jmeno = {});
  ~SpojeniX();
  SpojeniX(const SpojeniX&) = delete;
  SpojeniX& operator=(const SpojeniX&) = delete;

  _XDisplay* d() const { return d_; }
  // The server went away: the connection is dead and must not be used.
  bool mrtve() const { return mrtve_.load(); }
  // The code of the first X error since the last call (0 = none); syncs first.
  int vezmiChybu();

 private:
  explicit SpojeniX(_XDisplay* d) : d_(d) {}
  static void odpadlo(_XDisplay*, void* ja);

  _XDisplay* d_;
  std::atomic<bool> mrtve_{false};
};

}  // namespace bdeni
