// The service's one record of the technician sessions that run: the first session takes the
// machine-wide transmitter lock and notes whether the sound was muted, every change of membership
// tells each session how many colleagues it has, an end by the customer or by a technician is passed
// on to the other sessions, watch-only sessions left without a full-control colleague are ended, and
// rights changes wake every session's rights check. It also counts the sessions the waiting room has
// handed out, so the waiting room can wait for all of them at its end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bdeni/bdeni.hpp"
#include "zaklad/chyba.hpp"

namespace prikazy {

// A running session as the group reaches it: its name and its rights watch's two entries.
struct ClenSkupiny {
  std::string relace;
  // Queues an instruction line for the transmitter; never blocks.
  std::function<void(std::string)> posli;
  // Wakes the session's rights check (a pending wake-up is enough).
  std::function<void()> zazvon;
};

// The machine's mute state: (muted, known).
std::pair<bool, bool> zjistiZtlumeni();

class skupinaRelaci {
 public:
  using Zamykani = std::function<zaklad::Vysledek<bdeni::Uvolneni>()>;
  using Ztlumeni = std::function<std::pair<bool, bool>()>;

  explicit skupinaRelaci(Zamykani zamkni = bdeni::zamkniVysilac, Ztlumeni ztlumen = zjistiZtlumeni);
  skupinaRelaci(const skupinaRelaci&) = delete;
  skupinaRelaci& operator=(const skupinaRelaci&) = delete;

  // Counts one handled session until the returned function runs (once).
  std::function<void()> obsluhuj();
  // Sessions handled now (sent with every poll of the waiting room).
  int pocet() const { return obsluh_.load(); }
  // Waits until every handled session is done.
  void pockejNaVsechny();

  // Joins a session: the prior mute state ("ano", "ne" or empty), or the lock's error (the session
  // does not join).
  zaklad::Vysledek<std::string> zacni(const ClenSkupiny& clen, bool sledovani);
  // Leaves; true when this was the last running session.
  bool skonci(const ClenSkupiny& clen);
  // Passes an end on ("technik" or "zakaznik") to the other full-control sessions, or to all other
  // sessions with `vsem`.
  void ukonciOstatni(const ClenSkupiny& clen, std::string_view kdo, bool vsem);
  // Wakes the rights check of every running session.
  void zazvonVsem();

 private:
  void ohlasKolegy();
  void ukonciOsireleSledovani();

  std::mutex zamek_;
  std::map<const ClenSkupiny*, bool> bezi_;  // → watch-only
  bdeni::Uvolneni pustZamek_;
  std::string puvodniTicho_;
  bool bylaPlna_ = false;
  std::set<const ClenSkupiny*> uzKonci_;
  Zamykani zamkni_;
  Ztlumeni ztlumen_;

  std::atomic<int> obsluh_{0};
  std::mutex cekaniZamek_;
  std::condition_variable cekani_;
};

// The process's session group.
skupinaRelaci& skupina();

// Wakes the rights check of every running session of the service (after a pipe command changed the
// machine's rights or the customer's choice, and when the portal reports changed settings).
void ZmenilaSePrava();

}  // namespace prikazy
