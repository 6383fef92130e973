/*
 * Holds link state in process-wide atomics, with the pause flag kept in the shared quality state.
 * Regulation reports capacity, rung rate and video flow; the technician's wish sets mode and
 * pause; the file senders read it all field by field, without a lock, so values may come from
 * different moments. A resume also arms a gate for frames, cleared by the first one let through.
 */
#include "prikazy/vysilac/vysilac_linka.hpp"

#include <algorithm>
#include <atomic>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_stav.hpp"

namespace prikazy {

namespace {

using namespace std::chrono_literals;

struct hodnotyLinky {
  std::atomic<std::int64_t> kapacita{0};
  std::atomic<std::int64_t> kbituRungu{0};
  std::atomic<bool> videoTece{false};
  std::atomic<int> rezim{prenos::RezimVyvazeny};
  std::atomic<bool> rezimZnam{false};
  std::atomic<zaklad::Okamzik::rep> obnoveno{0};  // resume time; 0 = none
};
hodnotyLinky& linka() {
  static hodnotyLinky s;
  return s;
}

}  // namespace

StavLinky linkaProSoubory() {
  const StavKvalityVysilace& k = kvalitaVysilace();
  StavLinky l;
  if (k.TelemetrieVidena.load()) l.Odezva = k.PosledniOdezva();
  l.ObrazTece = linka().videoTece.load();
  l.Kapacita = linka().kapacita.load();
  l.Kodek = linka().kbituRungu.load();
  l.Rezim = static_cast<std::uint8_t>(linka().rezim.load());
  l.BezObrazu = k.ObrazPozastaven.load();
  return l;
}

void ohlasLinkuSouborum(const prenos::Zebricek& zebricek, zaklad::Okamzik ted, const prenos::Okno& okno) {
  const prenos::OdhadKapacity& k = zebricek.Kapacita();
  linka().kapacita = std::max(k.Strop(ted), k.Zmereno().first);
  linka().kbituRungu = prenos::TabulkaRungu[static_cast<std::size_t>(mezRungu(zebricek.Rung()))].Kbitu;
  linka().videoTece = okno.Bajtu > 0;
}

void prijmiPraniPrenosu(int rezim, bool ukazan, const std::function<void()>& vynut, zaklad::Hodiny& hodiny,
                        zaklad::Log& log) {
  if (rezim < prenos::RezimVyvazeny || rezim > prenos::RezimPlnyObraz) rezim = prenos::RezimVyvazeny;
  const int predtim = linka().rezim.exchange(rezim);
  // The first wish after a reset is logged even if it equals the default mode.
  const bool znam = linka().rezimZnam.exchange(true);
  if (!znam || predtim != rezim) {
    log("soubory: technik zvolil režim přenosu „{}“", prenos::JmenoRezimuPrenosu(static_cast<std::uint8_t>(rezim)));
  }

  // The exchange yields the previous state, so repeated wishes trigger nothing; only a change
  // does.
  const bool bylPozastaven = kvalitaVysilace().ObrazPozastaven.exchange(!ukazan);
  if (bylPozastaven && ukazan) {
    log("obraz: technik se na relaci vrátil — vysílání obnoveno, vynucuji klíčový snímek");
    // Armed before the key frame is requested, so that frame finds the gate and clears it.
    linka().obnoveno = hodiny.ted().time_since_epoch().count();
    if (vynut) vynut();
  } else if (!bylPozastaven && !ukazan) {
    log("obraz: technik relaci nevidí — vysílání obrazu pozastaveno, soubory mají celou linku");
  }
}

bool propustSnimekPoObnoveni(bool klicovy, zaklad::Okamzik kdy) {
  const auto obnoveno = linka().obnoveno.load();
  if (obnoveno == 0) return true;
  // Resumed at 10.0 s: a non-key frame at 10.4 s is held, one at 11.2 s passes and clears the
  // gate.
  if (!klicovy && kdy - zaklad::Okamzik(zaklad::Okamzik::duration(obnoveno)) <= 1s) return false;
  linka().obnoveno = 0;
  return true;
}

// Capacity, rung rate and video flow stay, as they describe the link, not the wish.
void zapomenPraniPrenosu() {
  kvalitaVysilace().ObrazPozastaven = false;
  linka().obnoveno = 0;
  linka().rezim = prenos::RezimVyvazeny;
  linka().rezimZnam = false;
}

}  // namespace prikazy
