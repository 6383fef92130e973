// The session bar's controls of the visible session: the remote monitor, full screen, stretching,
// the remote keyboard mode, the quality and sound wishes and Ctrl+Alt+Del. Each stores the choice
// in the session's bar state (shown again when its tab is selected), passes it to the session's
// view (which forwards it to the machine) and updates the bar.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "aplikace/technik/zalozky.hpp"
#include "zobrazovac/plocha.hpp"

namespace aplikace {

// The rules, without the window.
bool platnyMonitor(int index, int monitoru);
// The monitor the neighbour key shows (the composed view counts as position 0), none at the ends
// and with fewer than two monitors.
std::optional<int> sousedniMonitor(int zobrazeny, int monitoru, int krok);

// The visible session as the controls see it.
struct VidetRelace {
  zobrazovac::PlochaPtr plocha;
  // The session's bar state (an aliasing pointer into its record).
  std::shared_ptr<StavListy> lista;
};

// What the controls ask of the window and of the tabs. Every entry may be empty.
struct OknoOvladani {
  std::function<std::optional<VidetRelace>()> videt;
  // The picture may go full screen: no session detached and a session tab selected.
  std::function<bool()> obrazNaCelou;
  std::function<void(int pocet, int zobrazeny)> monitory;
  std::function<void(int)> kvalita;
  std::function<void(int)> zvuk;
  std::function<void(bool)> roztazeni;
  std::function<void(bool)> klavesnice;
  std::function<void(bool)> celaObrazovka;
  std::function<bool()> jeCelaObrazovka;
};

class OvladaniRelace {
 public:
  OvladaniRelace(std::mutex& zamekZalozek, OknoOvladani okno);

  void prepniMonitor(int index);
  void prepniSousedniMonitor(int krok);
  void prepniCelouObrazovku();
  void nastavRoztazeniRelace(bool roztahnout);
  void prepnoutKlavesniciRelace();
  // The window's choice 0..2 (KvalitaObrazu, PraniZvuku); any other is ignored.
  void nastavKvalituRelace(int volba);
  void nastavZvukRelace(int volba);
  void posliCtrlAltDel();

 private:
  std::optional<VidetRelace> videt();
  template <class Volba>
  void nastavVolbu(Volba volba, Volba StavListy::*pole, const std::function<void(int)>& ukaz,
                   void (zobrazovac::Plocha::*posli)(int));

  std::mutex& zamek_;
  OknoOvladani okno_;
};

}  // namespace aplikace
