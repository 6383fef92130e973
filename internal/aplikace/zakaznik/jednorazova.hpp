// The transmitter as the application's child for one session of one-off help: its arguments and
// environment, its output logged and counted, the customer's recording answers, how it ended.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "portal/zaznamy.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

struct Aplikace;

// How the transmitter is started for a session.
struct SpusteniVysilace {
  std::string program;
  std::vector<std::string> argumenty;  // after the program's name
};
// The program (`vysilac` when set, else this executable with the role word) and its arguments.
SpusteniVysilace argumentyVysilace(const Aplikace& a, const portal::Relace& r, const std::string& jmeno);
// The relay entries of the child's environment, in this order: the session's offer, never inherited.
inline constexpr std::array<std::string_view, 3> PromenneTurn = {"VORLANEX_TURN", "VORLANEX_TURN_UZIVATEL",
                                                                 "VORLANEX_TURN_HESLO"};
// The relay entries added to the child's environment: none unless the offer is complete.
std::vector<std::pair<std::string, std::string>> promenneTurn(const std::optional<portal::TurnNabidka>& t);

// The child's output as lines: the transmitter's line for a finished transfer is counted, every other
// whole line goes to `priRadku` in order. A line longer than 4096 bytes keeps only its last 1024 and
// is no whole line (its kept tail could begin with anything): neither counted nor passed on.
class PocetPrenosu {
 public:
  explicit PocetPrenosu(std::function<void(std::string_view radek)> priRadku) : priRadku_(std::move(priRadku)) {}
  // Takes any piece of output; always all of it.
  std::size_t Write(std::string_view bajty);
  int kolik();

 private:
  std::mutex zamek_;
  std::string zbytek_;
  bool zkraceny_ = false;  // zbytek_ lost the beginning of its line
  int pocet_ = 0;
  std::function<void(std::string_view)> priRadku_;
};

// Runs the session's transmitter and returns when it has ended: none when it exited with 0,
// UkoncilZakaznik when the customer ended it from the window or from the transmitter's panel (its
// exit code), otherwise why it failed (the customer's X server gone among them).
zaklad::Vysledek<void> vysilejDo(Aplikace& a, portal::Relace r);
// Ends the one-off session at the application's end: as the customer's (closing the application is
// the customer's doing), but as a failure when the customer's X server went away.
void ukonciRelaciNaKonci(Aplikace& a);

}  // namespace aplikace
