// The technician's file panel and its transfer log as one record (a member of `Aplikace`, made with
// it, after the technician's record, so it goes first), and what they take of the technician's side:
// hooks set by its wiring (zapoj, aplikace/technik/napojeni.hpp) before the panel is made, then only
// read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "aplikace/soubory/zaznam_prenosu.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "zaklad/chyba.hpp"

namespace portal {
struct PrenosSouboru;
}
namespace zaklad {
class SkupinaUloh;
}

namespace aplikace {

class PanelSouboru;

struct NapojeniSouboru {
  // The visible session takes the panel (false: none to show, or another's transfer runs); the
  // name and machine of the session that owns the panel.
  std::function<bool()> pripravRelaci;
  std::function<std::string()> nazevStroje;
  std::function<int()> stroj;
  // The portal id of the session that owns the panel (0: none), and a transfer's record sent to
  // that session's log (nothing while no technician is signed in).
  std::function<std::int64_t()> idRelace;
  std::function<zaklad::Vysledek<void>(std::int64_t relace, const portal::PrenosSouboru&)> zapisPrenosu;
  // The settings page shown again after the panel changed a setting.
  std::function<void()> posliNastaveni;
  // The sessions' short tasks (the technician's record owns them and outlives this one).
  zaklad::SkupinaUloh* ulohy = nullptr;
};

struct SouboryTechnika {
  // The technician's file side: the current file channel, the panel's callbacks, the transfers in
  // progress (own lock; owner: prikazy/soubory). Made with this record, so it exists before any tab
  // or panel; a test may put its own (with its clock or folders) before zapoj, then it is only read.
  // The tabs make a session's channel current in it, the panel asks through it.
  std::shared_ptr<prikazy::StavSouboruTechnika> stav = std::make_shared<prikazy::StavSouboruTechnika>();
  NapojeniSouboru napojeni;
  // The portal log's state (owner: zaznam_prenosu; its own lock).
  EvidencePrenosu evidence;
  // The panel: panes, transfer queue and bar (owner: panel_souboru; made by zapojPanelSouboru at
  // start before the window's first action, then only read; its own locks).
  std::shared_ptr<PanelSouboru> panel;
};

}  // namespace aplikace
