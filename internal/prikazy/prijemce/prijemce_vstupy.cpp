// The receiver's own senders: the technician's input, the round-trip pulses and the scripted input test.
#include "prikazy/prijemce/prijemce_vstupy.hpp"

#include <algorithm>

#include "prikazy/prijemce/prijemce_relace.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

// Longest gap between two calls of Dozralo while the pump keeps up; input arriving in between is
// handled at once.
constexpr zaklad::Trvani TaktPumpy = 8ms;
// Bytes still waiting in the control channel's send buffer; above this the coalescer is told the
// channel is congested.
constexpr std::uint64_t Zahlceno = 8192;
constexpr zaklad::Trvani TaktPulzu = 200ms;

}  // namespace

// Only buttons and keys can be released: a move, wheel step or character with Stisk false does not
// count.
bool jeUvolneni(const prenos::Udalost& u) {
  return (u.Druh == prenos::UdalostTlacitko || u.Druh == prenos::UdalostKlavesa) && !u.Stisk;
}

// Returns false when the event was dropped. Kapacita is a soft limit: with 256 button presses
// queued, two releases still go in and the size becomes 258.
bool frontaVstupu::vloz(const prenos::Udalost& u) {
  {
    std::lock_guard l(m_);
    if (zavrena_) return false;
    if (q_.size() >= Kapacita) {
      // A stale pointer position is the cheapest loss; a release is never lost.
      auto pohyb =
          std::find_if(q_.begin(), q_.end(), [](const prenos::Udalost& e) { return e.Druh == prenos::UdalostPohyb; });
      if (pohyb != q_.end()) {
        // The search runs from the front, so the oldest move goes and the order of the rest stays.
        q_.erase(pohyb);
      } else if (!jeUvolneni(u)) {
        return false;
      }
    }
    q_.push_back(u);
  }
  cv_.notify_one();
  return true;
}

std::optional<prenos::Udalost> frontaVstupu::vezmi(zaklad::Trvani kolik, std::stop_token stop) {
  std::unique_lock l(m_);
  // The predicate decides the result, so an event already queued is returned even after a stop or
  // with a zero wait.
  if (!cv_.wait_for(l, stop, kolik, [&] { return !q_.empty(); })) return std::nullopt;
  prenos::Udalost u = q_.front();
  q_.pop_front();
  return u;
}

std::size_t frontaVstupu::velikost() const {
  std::lock_guard l(m_);
  return q_.size();
}

void frontaVstupu::zavri() {
  std::lock_guard l(m_);
  zavrena_ = true;
  q_.clear();
}

void pumpujVstupy(relacePrijmu& r) {
  // Nobody empties the queue after the pump: without this, releases (always kept) pile up for ever.
  // Nor does the surface take input past it (a closed picture channel leaves the window open).
  struct zavreni {
    // A destructor covers both ways out of the pump, the loop condition and the early return.
    relacePrijmu& r;
    ~zavreni() {
      r.vstupy.zavri();
      r.prestanBratVstupy();
    }
  } z{r};
  const std::stop_token konec = r.stav.konec.token();
  auto posli = [&r](const prenos::Udalost& u) { (void)r.posliOvladani(prenos::ZabalUdalost(u)); };
  auto tik = std::chrono::steady_clock::now() + TaktPumpy;
  while (!konec.stop_requested()) {
    const auto zbyva = tik - std::chrono::steady_clock::now();
    if (zbyva > zaklad::Trvani::zero()) {
      if (auto u = r.vstupy.vezmi(zbyva, konec)) {
        const bool zahlceno = r.ovladani->bufferedAmount() > Zahlceno;
        for (const prenos::Udalost& e : r.slucovac.Prisel(r.hodiny.ted(), zahlceno, *u)) posli(e);
        // Back to the deadline check: once the tick is due, the queue is skipped, so steady input
        // cannot hold up Dozralo.
        continue;
      }
      // An empty result means either timeout or stop; a stop must not lead to one more send.
      if (konec.stop_requested()) return;
      if (std::chrono::steady_clock::now() < tik) continue;
    }
    tik += TaktPumpy;
    // After a delay the missed ticks are skipped, not caught up: due at 100 ms but reached at 130,
    // the next is 138, not 108.
    if (const auto ted = std::chrono::steady_clock::now(); tik <= ted) tik = ted + TaktPumpy;
    if (auto e = r.slucovac.Dozralo(r.hodiny.ted())) posli(*e);
  }
}

void otevrenPuls(const std::shared_ptr<relacePrijmu>& r) {
  // The task holds its own shared_ptr, so the session outlives the callback that started it.
  r->ulohy.spust([r] {
    zaklad::tikej(r->hodiny, TaktPulzu, r->stav.stop.token(), [&r] {
      if (r->puls->readyState() != webrtc::DataChannelState::open) return false;
      (void)r->puls->send(prenos::ZabalPulz(r->hodiny.unixNs()));
      return true;
    });
  });
}

void zpravaPulzu(relacePrijmu& r, zaklad::Pohled zprava) {
  auto odezva = prenos::RozbalPulz(zprava, r.hodiny.unixNs());
  if (!odezva) return;
  // Taken only after decoding, so a malformed pulse never touches the shared samples.
  std::lock_guard l(r.stav.zamekPrijmu);
  r.stav.vzorkyOdezvy.Pridej(odezva->count());
  r.stav.odezvySekundy.push_back(*odezva);
}

// A stop during any of the sleeps ends the script without the closing message.
void poslizkousku(const PosliOvladani& posli, zaklad::Hodiny& hodiny, std::stop_token stop) {
  if (!hodiny.spi(1s, stop)) return;
  zaklad::vystup()("  posílám naskriptovaný pohyb myši…");
  for (const bodCesty& b : skriptovanaCesta) {
    prenos::Udalost u;
    u.Druh = prenos::UdalostPohyb;
    u.X = prenos::ZPodilu(b.x);
    u.Y = prenos::ZPodilu(b.y);
    (void)posli(prenos::ZabalUdalost(u));
    if (!hodiny.spi(400ms, stop)) return;
  }
  zaklad::vystup()("  ✓ vstupy odeslány");
}

}  // namespace prikazy
