// The customer's overlay: while a technician is connected to a visible session, a red glow along the
// edges of every monitor, a session panel at the top of the screen with the end button, and under
// permanent access a dialog asking how to end. The windows never take the focus, let clicks through
// except on the end button and the dialog, and refuse clicks that came from injected input.
// A native part runs all of it on a thread of its own; this is the logic's side.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ukazatel {

// Switches the overlay on with the panel text (only the text is replaced when it is on already).
void Zapni(std::string_view text, bool sTlacitkem);
// Switches it off (waits up to 3 s for its thread).
void Vypni();
// The organisation of the connected technician (empty: none). Only while the overlay is on.
void Technik(std::string_view organizace);
// The recording mark in the panel.
void Nahrava(bool nahrava);
// Whether the overlay's thread and its host window exist.
bool UmiNahravani();
// Whether the end button asks how to end (sessions under permanent access).
void SDotazem(bool sDotazem);
// True once per click of the customer that ended the session.
bool ChceUkoncit();
// True once per click of the customer that ended the session and removed the access.
bool ChceOdebrat();

// The transmitter's switch for the overlay: on at most once, never after the session ended.
struct panelRelace {
  std::function<void(std::string_view, bool)> zapnout;
  std::function<void()> vypnout;
  std::mutex zamek;
  bool bezi = false;
  bool skoncila = false;

  // False (and nothing done) when the overlay is on already or the session has ended.
  bool zapni(std::string_view text, bool sTlacitkem);
  // Marks the session ended and switches the overlay off when it was on.
  void zhasni();
};

// The native part's log: one line to standard error behind the local date and time.
void zapisZUkazatele(const char* radek);

}  // namespace ukazatel
