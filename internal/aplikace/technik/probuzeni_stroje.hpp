// Waking a sleeping machine through the portal: a paired neighbour sends the wake-on-LAN packet,
// the console polls the machine list until the machine answers, for at most three minutes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "portal/klient.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

struct Aplikace;

// The signed-in technician's client (empty: nobody is signed in) and the console's machine list,
// read from their one owner each.
std::shared_ptr<const portal::Klient> klientTechnika(const Aplikace& a);
std::vector<portal::Stroj> strojeKonzole(const Aplikace& a);

inline constexpr zaklad::Trvani KrokProbouzeni = std::chrono::seconds(5);
inline constexpr zaklad::Trvani LhutaProbouzeni = std::chrono::seconds(180);

// What the wake-up asks of the window and the rest of the controller. Every entry may be empty.
struct OknoProbouzeni {
  std::function<void(const std::string&)> stav;  // the status line
  // Reloads the machine list; `hlasit`: a failure goes to the status line too.
  std::function<void(bool hlasit)> nactiStroje;
  // Runs work in a task of its own; empty runs it at once.
  std::function<void(std::function<void()>)> uloha;
};

// Reads and writes the record's `probouzim` (and the machine list) under `zamekStroju`; the portal
// and the window are called without it.
class Probouzeni {
 public:
  Probouzeni(Aplikace& a, OknoProbouzeni okno, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

  // The machine is listed, not reachable, can be woken and has no session.
  bool maSeProbudit(std::int64_t stroj);
  // Cancels a wake-up in progress ("Probouzení zrušeno." and a list reload); whether there was one.
  bool zrusProbouzeni(std::int64_t stroj);
  // For each machine as the list builds its rows: the moment of its wake-up request while it
  // sleeps, zero otherwise; a woken machine leaves the wake-up with "%s se probudil a je k zastižení.".
  zaklad::Okamzik probouzimOd(std::int64_t stroj, const std::string& nazev, bool dostupny);
  // The wake-up; returns when the machine woke, the wake-up was cancelled or given up, or `stop`.
  void probud(std::int64_t stroj, std::stop_token stop = {});
  // The same on a task of its own, stopped and joined by zastav or when this object goes.
  void spustProbuzeni(std::int64_t stroj);
  // Stops the wake-ups under way and waits for them; none starts afterwards (the application's end).
  void zastav();

 private:
  void uloha(std::function<void()> f);
  // Removes the machine's wake-up when it is still the one numbered `kolo`; whether it was.
  bool odeberKolo(std::int64_t stroj, std::uint64_t kolo);

  Aplikace& a_;
  OknoProbouzeni okno_;
  zaklad::Hodiny& hodiny_;
  zaklad::SkupinaUloh ulohy_;  // last: its tasks stop before the fields above go
};

}  // namespace aplikace
