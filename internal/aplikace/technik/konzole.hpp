// The console's portal actions: the machine list, notes, invitations, the organisation switches
// and the overview.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "aplikace/technik/stroje.hpp"
#include "aplikace/technik/ucet.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/zaznamy.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"

namespace aplikace {

// What the console's actions ask of the window and the rest of the controller. Every entry may be empty.
struct OknoKonzole {
  std::function<void(const std::string&)> stav;          // the status line
  std::function<void(const std::string&)> selhani;       // a failure on the status line ("✗ " goes before it)
  std::function<void(const zaklad::Chyba*)> ohlasDotaz;  // the server-state indicator (null: answered)
  std::function<void(const std::vector<okno::Stroj>&)> stroje;
  std::function<std::set<std::int64_t>()> beziciStroje;  // machines with a session tab here
  // For each listed machine (id, name, reachable): the start of its wake-up while it sleeps, zero
  // otherwise; a machine that woke leaves its wake-up here.
  std::function<zaklad::Cas(std::int64_t, const std::string&, bool)> probouzimOd;
  // After each load, for every listed machine: its colleagues text and whether this technician may
  // end the whole support (only in a session of its own), for that machine's session tabs.
  std::function<void(std::int64_t, const std::string&, bool)> kolegove;
  std::function<void(const std::string&)> pozvanka;  // the invitation text shown
  std::function<void(const std::string&)> doSchranky;
  std::function<void(std::string_view, const portal::VolbaOrganizace&)> volbaOrganizace;
  std::function<void(const okno::Prehled&, const std::vector<std::int64_t>&)> prehled;
  // The sessions page's query, and where its rows go (rows, total, customers, technicians).
  std::function<okno::DotazRelaci()> dotazRelaci;
  std::function<void(const std::vector<okno::MinulaRelace>&, int, const std::vector<std::string>&,
                     const std::vector<std::string>&)>
      relace;
  // This technician's session deadlines by machine: restoring until, waiting for the customer until.
  std::function<std::pair<std::map<std::int64_t, zaklad::Cas>, std::map<std::int64_t, zaklad::Cas>>()> lhutyRelaci;
  // Runs work in a task of its own; empty runs it at once.
  std::function<void(std::function<void()>)> uloha;
};

class Konzole {
 public:
  Konzole(Prihlaseni& prihlaseni, OknoKonzole okno, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

  // Loads the machines and sends their rows; whether anything visible changed. `hlasit`: a
  // failure goes to the status line too.
  bool nactiStrojeSHlasenim(bool hlasit);
  bool nactiStroje() { return nactiStrojeSHlasenim(true); }
  void ulozPoznamku(std::int64_t stroj, std::string_view text);
  void pozviPocitac();
  void prepniSouboryVsude();
  void prepniNahravaniVsude();
  // A machine's automatic-recording flag in the loaded list, before the portal has stored it.
  void nastavAutomatickeNahravaniStroje(std::int64_t stroj, bool zapnout);
  // Loads the overview; whether it changed.
  bool nactiPrehled();

  // The history page the window asks for; only the newest request's answer reaches the window.
  void nactiStrankuRelaci();
  // The visible section (0 overview, 1 machines, 2 sessions, 3 settings); the history loads while it shows.
  void prepnutaSekce(int sekce);
  void nactiRelaceKdyzJsouVidet();

  std::vector<portal::Stroj> stroje() const;

 private:
  void prepni(bool soubory);
  void uloha(std::function<void()> f);

  Prihlaseni& prihlaseni_;
  OknoKonzole okno_;
  zaklad::Hodiny& hodiny_;
  Otisky otisky_;

  mutable std::mutex zamekStroju_;
  std::vector<portal::Stroj> stroje_;
  std::mutex zamekRelace_;
  int dostupnych_ = 0, celkem_ = 0;
  std::map<std::int64_t, bool> dostupne_;
  int otevrenaSekce_ = 0;
  std::uint64_t poradiRelaci_ = 0;
};

}  // namespace aplikace
