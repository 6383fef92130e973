// A technician session in a tab: its receiver on a thread of its own with the view a child of the
// main window, the portal's answer supplied while the receiver prepares its connection, the
// per-machine deadlines the console shows, and the hooks through which the views reach the tabs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aplikace/technik/zalozky.hpp"
#include "portal/zaznamy.hpp"
#include "prenos/spojeni.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// The portal call that asks for the session (the caller supplies it).
using DotazNaRelaci = std::function<zaklad::Vysledek<portal::Relace>()>;

// What the caller adds to a session besides the portal call.
struct VolbyRelace {
  // After the first picture, on a task of its own, with the portal's answer (the report that the
  // session runs).
  std::function<void(const portal::Relace&)> poPrvnimObrazu;
  // The machine's answers the session controls handle besides what the tab stores: the control
  // channel's sender (empty when it closed), an end of support, the colleague count. Without the
  // end-of-support handler an accepted end closes the tab.
  std::function<void(std::function<zaklad::Vysledek<void>(zaklad::Pohled)>)> priOvladani;
  std::function<void(bool)> priKonciPodpory;
  std::function<void(std::int64_t)> priKolezich;
  // Tests and benchmarks only: the stack's tuning (pinned local addresses), and a shared signalling
  // folder used when the portal's answer names no service.
  std::optional<prenos::LadeniIce> ladeni;
  std::string adresar;
};

inline constexpr std::string_view BezOkna = "okno aplikace ještě nevzniklo";

// Runs the session's receiver in its tab until the session ends; the receiver's error.
zaklad::Vysledek<void> spustPlochuRelace(Aplikace& a, const RelacePtr& r, DotazNaRelaci dotaz, VolbyRelace volby = {});

// The relay servers of the portal's offer and a problem text for each entry that could not be
// read; none when the offer is not complete.
std::pair<std::vector<prenos::TurnServer>, std::vector<std::string>> turnZRelace(const portal::Relace& r);

// Machine 0: nothing; a zero moment removes the machine.
void zapisLhutuStroje(Aplikace& a, std::map<int, zaklad::Okamzik>& mapa, int stroj, zaklad::Okamzik kdy);
void obnovujiSpojeniStroje(Aplikace& a, int stroj, zaklad::Okamzik kdy);
// A message about one session: the session bar when it is the visible one, else the status line.
void hlaska(Aplikace& a, const RelacePtr& r, const std::string& text);

// The views' and the window's tab hooks; once at start, before the window exists.
void napojHackyRelaci(const std::shared_ptr<Aplikace>& a);

}  // namespace aplikace
