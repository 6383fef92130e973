// X error handling for the display connections of this package: protocol errors are caught by
// the call that caused them or logged, and a lost connection never ends the process.
#pragma once

#include <X11/Xlib.h>

namespace zobrazovac {

// Opens a connection (XInitThreads first) that this package watches; nullptr on failure.
Display* otevriSpojeni(const char* jmeno);
// Closes a connection opened by otevriSpojeni.
void zavriSpojeni(Display* d);
// Whether the connection has failed (I/O error).
bool spojeniMrtve(Display* d);

// Catches the protocol errors of the calling thread while it lives; kod() syncs first.
class ZachytChyb {
 public:
  explicit ZachytChyb(Display* d);
  ~ZachytChyb();
  ZachytChyb(const ZachytChyb&) = delete;
  ZachytChyb& operator=(const ZachytChyb&) = delete;
  // The first error code caught so far (after an XSync), 0 when none.
  int kod();

 private:
  Display* d_;
  int kod_ = 0;
};

}  // namespace zobrazovac
