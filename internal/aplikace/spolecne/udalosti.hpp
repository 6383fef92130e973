// The event channel's time rules: run-once guards, per-kind debounce, the polling net's cadence,
// the listener's back-off and the three-state server indicator.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

// Runs a function in a task of its own at most once at a time (the listener, the polling task).
class JednouBezici {
 public:
  // True when the function was started; false, and nothing starts, while an earlier run goes on.
  // The flag clears when the function returns, so a later call starts it again.
  bool spust(zaklad::SkupinaUloh& ulohy, std::function<void()> f);
  bool bezi() const { return bezi_.load(); }

 private:
  std::atomic<bool> bezi_{false};
};

// Debounce of one event kind: the first event after a quiet spell reloads at once, further events
// within the window cause one reload at its end, and continuous bursts space the reloads 1, 2, 4, 8, 8 … s.
class SlevacUdalosti {
 public:
  SlevacUdalosti(std::function<void()> prace, zaklad::Hodiny& hodiny, zaklad::SkupinaUloh& ulohy,
                 zaklad::Trvani zaklad = std::chrono::seconds(1), zaklad::Trvani strop = std::chrono::seconds(8));
  // One event arrived: reloads at once in the calling task, absorbs it, or schedules one delayed reload.
  void Prisla();

 private:
  std::function<void()> prace_;
  zaklad::Hodiny& hodiny_;
  zaklad::SkupinaUloh& ulohy_;
  const zaklad::Trvani zaklad_, strop_;
  std::mutex zamek_;
  zaklad::Trvani okno_;
  zaklad::Okamzik posledni_{};
  bool ceka_ = false;
};

// The listener's wait after a failure: 2 s, doubling up to 60 s.
inline constexpr zaklad::Trvani PrvniCekaniKanalu = std::chrono::seconds(2);
zaklad::Trvani dalsiCekaniKanalu(zaklad::Trvani cekani);
// A token refused this soon after its channel was taken into use is likely held by someone else.
inline constexpr zaklad::Trvani PropadlHned = std::chrono::seconds(10);

// The polling net's next wait: 15 s after a change, else 15 s longer up to 300 s with a usable
// channel and 60 s without one.
inline constexpr zaklad::Trvani KrokDorovnani = std::chrono::seconds(15);
inline constexpr zaklad::Trvani KontrolaVerzeDorovnanim = std::chrono::seconds(600);
zaklad::Trvani dalsiCekaniDorovnani(zaklad::Trvani cekani, bool zmena, bool maKanal);

// Server state shown by the window: 0 fine, 1 trouble, 2 unreachable.
enum StavServeru : int { Funguje = 0, Potize = 1, Nedostupny = 2 };
// How long the portal may stay silent before the outage notice.
inline constexpr zaklad::Trvani TichoPortalu = std::chrono::seconds(120);

// The server-state indicator: fed by every portal answer of the machine list, the silent sign-in and
// the customer's connection.
class UkazatelServeru {
 public:
  explicit UkazatelServeru(zaklad::Hodiny& hodiny) : hodiny_(hodiny) {}
  struct Zmena {
    StavServeru stav;
    zaklad::Cas posledniOzvani;  // zero when the portal never answered
    zaklad::Cas ted;
  };
  // The new state when it differs from the previous one; nothing when it stayed.
  std::optional<Zmena> ohlas(bool uspech);
  StavServeru stav();

 private:
  zaklad::Hodiny& hodiny_;
  std::mutex zamek_;
  std::optional<zaklad::Okamzik> posledniUspech_;
  zaklad::Cas posledniOzvani_{};
  StavServeru stav_ = Funguje;
};

// The outage kind for the notice: a portal failing itself (status 500 or above, or 429) wins, else the
// kind of a connection failure in the chain (1 to 5), else 0.
inline constexpr int VypadekPortalu = 6;
int druhVypadku(const zaklad::Chyba& c);

// Tells the window a change of the server state: the state, and the outage notice shown (state 2)
// or hidden (0, 1). `chyba` is the failure of the portal answer, none on success; `maToken`: a login
// token is stored.
void ohlasDotaz(UkazatelServeru& u, const std::optional<zaklad::Chyba>& chyba, bool maToken);

// The reloads an event can ask for.
struct ObnovyUdalosti {
  std::function<void()> kontrolaVerze;
  std::function<void()> stroje;  // quiet: no failure text in the status line
  std::function<void()> prehled;
  std::function<void()> historieKdyzViditelna;
};
// The reload for an event kind: "ucet" the version check and the machine list, "stroje" the machine
// list, every other kind the machine list, the overview and the visible history.
void dotahniKUdalosti(const std::string& druh, const ObnovyUdalosti& o);

// One debouncer per event kind, made on the kind's first event and kept for the life of the process.
class Udalosti {
 public:
  Udalosti(ObnovyUdalosti obnovy, zaklad::Hodiny& hodiny, zaklad::SkupinaUloh& ulohy)
      : obnovy_(std::move(obnovy)), hodiny_(hodiny), ulohy_(ulohy) {}
  void zpracujUdalost(const std::string& druh);

 private:
  SlevacUdalosti& slevac(const std::string& druh);

  ObnovyUdalosti obnovy_;
  zaklad::Hodiny& hodiny_;
  zaklad::SkupinaUloh& ulohy_;
  std::mutex zamekSlevacu_;
  std::map<std::string, std::unique_ptr<SlevacUdalosti>> slevace_;
};

}  // namespace aplikace
