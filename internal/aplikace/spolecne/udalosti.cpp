/*
 * Decides when reloads run and when the window hears about the server. An event goes from
 * zpracujUdalost to the debouncer of its kind, which calls dotahniKUdalosti at once or from a
 * delayed task. Portal answers take a separate path through ohlasDotaz, which touches the window
 * only when the indicator changes state. Tasks hold `this`, so these objects must outlive the task
 * group's work.
 */
#include "aplikace/spolecne/udalosti.hpp"

#include <algorithm>

#include "okno/most/obrazovka.hpp"
#include "okno/most/texty.hpp"
#include "portal/klient.hpp"

namespace aplikace {

bool JednouBezici::spust(zaklad::SkupinaUloh& ulohy, std::function<void()> f) {
  bool cekano = false;
  // Test and set are one atomic step, so two simultaneous callers cannot both start a run.
  if (!bezi_.compare_exchange_strong(cekano, true)) return false;
  bool spusteno = ulohy.spust([this, f = std::move(f)] {
    f();
    bezi_.store(false);
  });
  if (!spusteno) {
    // The task never ran, so the flag must be cleared here or no later call could start.
    bezi_.store(false);
    return false;
  }
  return true;
}

SlevacUdalosti::SlevacUdalosti(std::function<void()> prace, zaklad::Hodiny& hodiny, zaklad::SkupinaUloh& ulohy,
                               zaklad::Trvani zaklad, zaklad::Trvani strop)
    : prace_(std::move(prace)), hodiny_(hodiny), ulohy_(ulohy), zaklad_(zaklad), strop_(strop), okno_(zaklad) {}

// Example with the 1 s base: a reload at 0 s and an event at 0.3 s give a reload at 1 s and a 2 s
// window; an event at 1.5 s then reloads at 3 s.
void SlevacUdalosti::Prisla() {
  std::unique_lock z(zamek_);
  auto ted = hodiny_.ted();
  auto uplynulo = ted - posledni_;
  if (uplynulo >= okno_) {
    posledni_ = ted;
    okno_ = zaklad_;
    // The work runs unlocked, since it may take long or bring in another event.
    z.unlock();
    prace_();
    return;
  }
  if (ceka_) return;
  ceka_ = true;
  // The deadline is fixed now: the task may start late, and its run must still end the window.
  auto kdy = ted + (okno_ - uplynulo);
  z.unlock();
  bool spusteno = ulohy_.spust([this, kdy](std::stop_token stop) {
    if (!hodiny_.spiDo(kdy, stop)) return;
    {
      std::lock_guard z2(zamek_);
      ceka_ = false;
      // Measured from the actual run, so a late task does not shorten the next window.
      posledni_ = hodiny_.ted();
      okno_ = std::min(okno_ * 2, strop_);
    }
    prace_();
  });
  if (!spusteno) {
    std::lock_guard z2(zamek_);
    ceka_ = false;
  }
}

zaklad::Trvani dalsiCekaniKanalu(zaklad::Trvani cekani) {
  return std::min<zaklad::Trvani>(cekani * 2, std::chrono::seconds(60));
}

// Without a channel the waits run 15, 30, 45, 60, 60 s; a change returns to 15.
zaklad::Trvani dalsiCekaniDorovnani(zaklad::Trvani cekani, bool zmena, bool maKanal) {
  if (zmena) return KrokDorovnani;
  zaklad::Trvani strop = maKanal ? std::chrono::seconds(300) : std::chrono::seconds(60);
  return std::min(cekani + KrokDorovnani, strop);
}

std::optional<UkazatelServeru::Zmena> UkazatelServeru::ohlas(bool uspech) {
  auto ted = hodiny_.ted();
  auto tedCas = zaklad::tedCas(hodiny_);
  std::lock_guard z(zamek_);
  StavServeru novy;
  if (uspech) {
    posledniUspech_ = ted;
    posledniOzvani_ = tedCas;
    novy = Funguje;
  } else if (!posledniUspech_ || ted - *posledniUspech_ > TichoPortalu) {
    novy = Nedostupny;
  } else {
    novy = Potize;
  }
  auto predchozi = stav_;
  stav_ = novy;
  if (novy == predchozi) return std::nullopt;
  return Zmena{novy, posledniOzvani_, tedCas};
}

StavServeru UkazatelServeru::stav() {
  std::lock_guard z(zamek_);
  return stav_;
}

int druhVypadku(const zaklad::Chyba& c) {
  if (auto* p = zaklad::jako<portal::Chyba>(c); p && p->JePoruchaServeru()) return VypadekPortalu;
  if (auto* s = zaklad::jako<portal::ChybaSpojeni>(c)) return static_cast<int>(s->Druh);
  return 0;
}

void ohlasDotaz(UkazatelServeru& u, const std::optional<zaklad::Chyba>& chyba, bool maToken) {
  auto z = u.ohlas(!chyba);
  if (!z) return;
  okno::NastavStavServeru(z->stav);
  if (z->stav != Nedostupny) {
    okno::SkryjBezSite();
    return;
  }
  // `chyba` holds a value here, because only a failure can lead to Nedostupny.
  okno::UkazBezSite(okno::ProVypadek(druhVypadku(*chyba), z->posledniOzvani, z->ted, maToken));
}

void dotahniKUdalosti(const std::string& druh, const ObnovyUdalosti& o) {
  if (druh == "ucet") {
    o.kontrolaVerze();
    o.stroje();
  } else if (druh == "stroje") {
    o.stroje();
  } else {
    o.stroje();
    o.prehled();
    o.historieKdyzViditelna();
  }
}

// The lock covers just the map. The reference stays valid because entries are never erased, and
// Prisla runs after the lock is released.
SlevacUdalosti& Udalosti::slevac(const std::string& druh) {
  std::lock_guard z(zamekSlevacu_);
  auto& s = slevace_[druh];
  if (!s) s = std::make_unique<SlevacUdalosti>([this, druh] { dotahniKUdalosti(druh, obnovy_); }, hodiny_, ulohy_);
  return *s;
}

void Udalosti::zpracujUdalost(const std::string& druh) { slevac(druh).Prisla(); }

}  // namespace aplikace
