// The program's X display connections. Xlib's default handlers exit on any error and on a lost
// server, so one process-wide pair of handlers, installed with the first connection, takes over:
// a protocol error on one of our connections is recorded for its caller (or caught by a trap of
// the thread that caused it), a lost server marks the connection dead, and every other
// connection's errors go on to the handlers installed before ours. Each thread opens its own.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct _XDisplay;

namespace x11 {

// A protocol error: its code and the major and minor code of the request that caused it.
struct ChybaX {
  int kod = 0;
  int pozadavek = 0;
  int vedlejsi = 0;
};

class Spojeni {
 public:
  // Told of each protocol error on the connection that no trap caught. Called inside Xlib with
  // the display locked: it must not call Xlib.
  using Hlaseni = std::function<void(const ChybaX&)>;

  // Nothing when the display cannot be opened (`jmeno` empty: $DISPLAY). Calls XInitThreads first.
  static std::unique_ptr<Spojeni> otevri(const std::string& jmeno = {}, Hlaseni hlaseni = {});
  ~Spojeni();
  Spojeni(const Spojeni&) = delete;
  Spojeni& operator=(const Spojeni&) = delete;

  _XDisplay* d() const { return d_; }
  // The server went away: the connection is dead and must not be used.
  bool mrtve() const { return mrtve_.load(); }
  // The code of the first X error since the last take (0 = none, -1 = dead); syncs first.
  int vezmiChybu();
  // The first X error received so far, taken without a round trip (and never -1): for a caller
  // that synced itself or whose last request waited for its reply.
  int vezmiPrijatouChybu();

 private:
  explicit Spojeni(_XDisplay* d, Hlaseni h) : d_(d), hlaseni_(std::move(h)) {}
  friend struct Obsluhy;
  static void odpadlo(_XDisplay*, void* ja);

  _XDisplay* d_;
  Hlaseni hlaseni_;
  std::atomic<bool> mrtve_{false};
  int chyba_ = 0;  // the first unread error, under the registry's lock
};

// For an event loop about to sleep in poll() on the connection: sends what is still buffered and
// says whether it may sleep. Sending also moves events that came meanwhile into Xlib's queue, where
// poll() no longer sees them; a loop that slept with them there would wait for the next event to
// come, perhaps for ever. False: handle the queue first.
bool lzeUsnout(_XDisplay* d);

// Catches the protocol errors that the calling thread causes on `d` while it lives, ahead of the
// connection's record; traps nest. Errors of requests sent before the trap are not its own.
class ZachytChyb {
 public:
  explicit ZachytChyb(_XDisplay* d);
  ~ZachytChyb();
  ZachytChyb(const ZachytChyb&) = delete;
  ZachytChyb& operator=(const ZachytChyb&) = delete;
  // The first error code caught so far (after an XSync), 0 when none.
  int kod();

 private:
  _XDisplay* d_;
  int kod_ = 0;
};

}  // namespace x11
