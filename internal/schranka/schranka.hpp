// Clipboard exchange: the watcher that mirrors text between the local clipboard and the peer
// (both ends use it), and the clipboard itself (text only; other formats are ignored).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "prenos/zpravy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace schranka {

// One clipboard: its change counter and its text.
class Schranka {
 public:
  virtual ~Schranka() = default;
  // Grows with every change of the clipboard's owner or content; 0 when it cannot be read.
  virtual std::uint32_t poradi() = 0;
  // The clipboard's text; empty with no error when it holds no text.
  virtual zaklad::Vysledek<std::string> text() = 0;
  // Replaces the clipboard's content with the text.
  virtual zaklad::Vysledek<void> nastavText(std::string_view text) = 0;
  // Before the process goes: the text we own is handed to the clipboard manager, so that it stays on
  // the clipboard. False when there is nothing to hand over (not ours, no manager runs).
  virtual zaklad::Vysledek<bool> predejSpravci() { return false; }
};

// The CLIPBOARD selection of one X display (`displej` empty: $DISPLAY), served by a thread of its own
// for as long as the object lives.
zaklad::Vysledek<std::unique_ptr<Schranka>> otevriX11(const std::string& displej = {});

// The process's clipboard (on $DISPLAY), opened on first use and again after a failure.
Schranka& systemova();

// The clipboard's text; empty with no error when it holds none.
zaklad::Vysledek<std::string> Text();
// The process's clipboard to the clipboard manager (see Schranka::predejSpravci); false when the
// process never used its clipboard.
zaklad::Vysledek<bool> PredejSpravci();

// Watches the local clipboard, sends its changes through `Posli` and sets what the peer sends
// without sending it back.
class Hlidac {
 public:
  // Called with each local change (may be empty: then changes are only noted).
  std::function<void(const std::string&)> Posli;
  // Poll period; 0 or less means 300 ms.
  zaklad::Trvani Perioda{};
  // The clipboard watched; nullptr means the process's clipboard.
  Schranka* schranka = nullptr;
  zaklad::Hodiny* hodiny = &zaklad::skutecneHodiny();

  Hlidac() = default;
  Hlidac(const Hlidac&) = delete;
  Hlidac& operator=(const Hlidac&) = delete;
  ~Hlidac() { Zastav(); }

  // Starts polling (what is on the clipboard now is not sent); a second call while running does nothing.
  void Spust();
  // Stops polling; does nothing when not running.
  void Zastav();
  // Sets a text received from the peer; an empty text and the echo of our own are ignored.
  zaklad::Vysledek<void> Prijmi(const std::string& text);

 private:
  Schranka& cil();
  void kontrola();

  std::mutex zamek;
  std::string posledni;
  std::uint32_t naposledy = 0;
  bool bezi = false;
  std::mutex mBehu;  // a start and a stop never overlap; held while the poll task is joined
  // A change check and a received text never interleave: otherwise a tick between setting the
  // peer's text and noting its counter would send that text straight back.
  std::mutex mZmen;
  std::jthread uloha_;
};

// ---- the transmitter's use on its control channel ----

// Sends one control message on the channel.
using PosliZpravu = std::function<zaklad::Vysledek<void>(const prenos::Bajty&)>;

// The watcher's `Posli` of the transmitter: a text of 1 to 262,144 bytes goes to the technician as
// "SC", a longer one is not sent; each outcome is written to standard error.
std::function<void(const std::string&)> posilaniTechnikovi(PosliZpravu posli);
// After a valid hello: starts mirroring, except in watch-only sessions.
void zapniZrcadleni(Hlidac& h, bool sledovani);
// A clipboard text from the technician: dropped in watch-only sessions, else set on the clipboard.
void prijmiOdTechnika(Hlidac& h, const std::string& text, bool sledovani);

}  // namespace schranka
