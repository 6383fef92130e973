// The transmitter's session as the whole process sees it: the exit code, the rights that change
// while it runs, the last pulse, the end signal and the end step that runs once. The control
// channel, the instruction reader, the overlay poll and the role all write here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "prikazy/pokyny/konec.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace webrtc {
class PeerConnection;
}

namespace prikazy {

class RelaceVysilace {
 public:
  // 3, 4, 5 and 7 overwrite whatever is stored.
  void UlozKod(int kod) { kod_.store(kod); }
  // 6 only while nothing else is stored, so a lost connection never hides an earlier reason.
  void UlozZtratuSpojeni() {
    int nula = 0;
    kod_.compare_exchange_strong(nula, KodZtrataSpojeni);
  }
  int Kod() const { return kod_.load(); }

  std::atomic<bool> SmiUkoncit{false};
  std::atomic<std::int64_t> PosledniPuls{0};  // Unix ns

  // Closed once, by the end step; every task of the session watches it.
  const zaklad::Signal& Konec() const { return konec_; }

  // What the end step does around closing the end signal: before it the held input is released
  // and the sound put back, after it the session panel goes off. Set by the role before any task
  // can end the session.
  void NastavKrokKonce(std::function<void()> predZavrenim, std::function<void()> poZavreni);
  // The end step: runs at most once, whoever calls first; later callers return at once.
  void Ukonci();

 private:
  friend struct Vynulovani;  // tests start from a fresh process's state
  std::atomic<int> kod_{0};
  zaklad::Signal konec_;
  std::mutex zamek_;
  bool probehl_ = false;
  std::function<void()> pred_, po_;
};

RelaceVysilace& relaceVysilace();

// The picture channel closed: the technician's side ended the session, or the connection failed
// under it (this side gave the association up, what arrived was not taken for too long), which is
// the connection lost (exit 6) with nothing to restore — every channel closed with it.
void poZavreniObrazu(RelaceVysilace& r, const webrtc::PeerConnection& spojeni, zaklad::Log& log = zaklad::chyby());

// True when `limit` passed without a pulse, false when the end signal closed first.
bool cekejNaKonecNeboTicho(const zaklad::Signal& konec, const std::atomic<std::int64_t>& posledniPuls,
                           zaklad::Trvani limit, zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

}  // namespace prikazy
