// The hit tables of both windows: painters register the rectangle of every clickable element on
// every paint; between paints mouse positions become ids here, with hover, press, keyboard focus,
// Tab order and the cursor kind. Window thread only, like the state it reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "okno/stav/stav.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {

// One window's table: the header and a rectangle (design units) per id; right <= left is empty.
struct TabulkaZasahu {
  std::int32_t stisknuto = 0;  // id under the last left press, 0 while no button is held
  std::int32_t fokus = 0;
  bool fokusKruh = false;  // focus set from the keyboard: painters draw the ring
  std::array<Obdelnik, idy::PocetSlotu> sloty{};

  bool prazdny(int id) const { return sloty[id].vpravo <= sloty[id].vlevo; }
};

// A rectangle in pixels of the main window.
struct ObdelnikPixelu {
  std::int32_t vlevo = 0, nahore = 0, vpravo = 0, dole = 0;
};

// Edges included; an empty rectangle contains nothing.
inline bool obsahujeBod(const Obdelnik& o, float x, float y) {
  return o.vpravo > o.vlevo && x >= o.vlevo && x <= o.vpravo && y >= o.nahore && y <= o.dole;
}

// A tooltip of the current frame: where it shows and its text.
struct Bublina {
  Obdelnik obdelnik;
  Text<192> text;
};
inline constexpr int MaxBublin = 32;

class Zasahy {
 public:
  explicit Zasahy(StavKresleni& stav) : s_(&stav) {}
  Zasahy(const Zasahy&) = delete;
  Zasahy& operator=(const Zasahy&) = delete;

  // ---- painting
  // Start of a paint of the window `stav.kreslimVytrzene` names: its slots zeroed, header kept;
  // the main window's also drops the per-frame geometry below.
  void zacniKresleni();
  // Registers element `id` in the table being drawn, cut to the clip band while one is set.
  void zaregistruj(int id, Obdelnik o);
  void nastavKlip(Obdelnik o) { klip_ = o, klipAktivni_ = true, pasSeznamu = o; }
  void zrusKlip() { klipAktivni_ = false; }

  // Per-frame geometry the painters write for the hit test (main window).
  struct RadekNabidky {
    std::int32_t id = 0;
    Obdelnik obdelnik;
  };
  std::array<RadekNabidky, MaxRadkuNabidky> radkyNabidky{};  // as many as the menu's row count
  std::array<Obdelnik, MaxVysledkuHledani> vysledky{};       // quick-search results
  Obdelnik panelVysledku;
  Obdelnik karta, pozadiKarty;  // open machine card and its backdrop
  Obdelnik pasUpozorneni;       // the console's notice strip over the sections' foot
  // The last frame showed the application's question: only then does it take the window's input.
  bool otazkaVidet = false;
  Obdelnik pasSeznamu;  // the band the last clipped list of the frame shows through
  // How far the list must scroll (design units, down for > 0) to show element `id` whole: 0 when it
  // shows, or when it is not in the scrolled list.
  float kresleniOdhal(int id) const;
  // PageUp/PageDown: the height of the list's band, less a row's overlap.
  float kresleniStrankaSeznamu() const;
  std::array<Bublina, MaxBublin> bubliny{};
  int bublin = 0;  // tooltips registered in the last frame
  // Adds a tooltip of this frame while fewer than 32 are listed; an empty text adds nothing.
  bool pridejBublinu(Obdelnik o, std::string_view text);

  // ---- between paints
  int kresleniCoJePod(int x, int y) const;
  int kresleniCoJePodVytrzenym(int x, int y, float meritko) const;
  bool kresleniNastavNad(int x, int y, bool dole, bool nahoreNeboPryc);
  bool kresleniNastavNadVytrzenym(int id);
  bool kresleniNastavFokus(int id);
  bool kresleniNastavFokusMysi(int id);
  int kresleniFokus() const { return hlavni_.fokus; }
  int kresleniDalsiFokus(int aktualni, bool zpet) const;
  // Whether element `id` of the main window takes the keyboard's focus: drawn on the canvas, and
  // not hidden by the outage notice.
  bool kresleniMuzeFokus(int id) const;
  // The detached window's keyboard focus, its own: `kruh` when it came from the keyboard.
  bool kresleniNastavFokusVytrzenym(int id, bool kruh);
  int kresleniFokusVytrzeneho() const { return vytrzena_.fokus; }
  // Whether element `id` takes the detached window's focus: drawn there, something to press, and
  // not under its question; while it shows its popup menu (`nabidka`), only the rows to choose.
  bool kresleniMuzeFokusVytrzenym(int id, bool nabidka) const;
  // Tab in the detached window: the next stop in reading order (lines from the top, each from the
  // left), wrapping; from no stop the first (backwards the last); 0 when there is none.
  int kresleniDalsiFokusVytrzenym(int aktualni, bool zpet, bool nabidka) const;
  std::optional<ObdelnikPixelu> kresleniObdelnikPrvku(int id) const;
  // 0 arrow, 1 hand, 2 text beam.
  static int kresleniDruhKurzoru(int id);

  int najeto() const { return najeto_; }
  int najetoVytrzene() const { return najetoVytrzene_; }
  const TabulkaZasahu& hlavni() const { return hlavni_; }
  const TabulkaZasahu& vytrzena() const { return vytrzena_; }
  TabulkaZasahu& hlavni() { return hlavni_; }

 private:
  TabulkaZasahu& kreslena() { return s_->kreslimVytrzene ? vytrzena_ : hlavni_; }
  const TabulkaZasahu& kreslena() const { return s_->kreslimVytrzene ? vytrzena_ : hlavni_; }
  bool obsahuje(int id, float x, float y) const { return obsahujeBod(kreslena().sloty[id], x, y); }
  int vNavrhu(float x, float y) const;

  StavKresleni* s_;
  TabulkaZasahu hlavni_, vytrzena_;
  // Where the main window's elements cut by the clip band lie whole: Tab reaches them by scrolling.
  std::array<Obdelnik, idy::PocetSlotu> neorezane_{};
  // When each element of the main window was registered in the frame (1 the first; later lies on
  // top, as painters register what they have just drawn).
  std::array<std::uint32_t, idy::PocetSlotu> poradi_{};
  std::uint32_t registraci_ = 0;
  int najeto_ = 0, najetoVytrzene_ = 0;
  Obdelnik klip_;
  bool klipAktivni_ = false;
};

}  // namespace okno
