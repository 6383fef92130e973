// The machine's sound on "zvuk": a queue of at most five 20 ms batches between the capture thread
// and one sender task. Latency stays bounded: a full queue drops its oldest batch, and a batch that
// finds more than 32 KiB waiting in the channel is not sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "prikazy/vysilac/vysilac_kanal.hpp"
#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

inline constexpr int HloubkaZvuku = 5;
// Above this many bytes waiting in the channel a batch is not sent.
inline constexpr std::uint64_t StropKanaluZvuku = 32'768;

class frontaZvuku {
 public:
  // Used as the capture's batch handler: never blocks.
  void Vloz(zaklad::Bajty davka);
  // The oldest batch, or nothing when the queue is empty.
  std::optional<zaklad::Bajty> Vyber();
  // Signals that something arrived; closed when the queue closes.
  zaklad::Fronta<char>& Probuzeni() { return probuz_; }
  std::int64_t Zahozeno() const;
  std::int64_t Nejvic() const;
  // Discards waiting batches and wakes the sender; a second call does nothing.
  void Zavri();

 private:
  mutable std::mutex zamek_;
  const int hloubka_ = HloubkaZvuku;
  std::deque<zaklad::Bajty> ceka_;
  zaklad::Fronta<char> probuz_{1};
  bool zavreno_ = false;
  std::int64_t zahozeno_ = 0;
  std::int64_t nejvic_ = 0;
};

std::shared_ptr<frontaZvuku> novaFrontaZvuku();

// One listening: the queue, its sender task and the counts.
class odposlech {
 public:
  ~odposlech();

  // Closes the queue; the sender then writes its summary and ends.
  void Zastav();
  // "zvuk: odesláno …, … zahozeno plnou frontou, … zahozeno plnou linkou, nejhlubší fronta …/5"
  std::string popis() const;
  void souhrn() const;

  frontaZvuku& Fronta() { return *fronta_; }
  // Closed when the sender task has ended.
  const zaklad::Signal& Hotovo() const { return hotovo_; }
  std::int64_t Odeslano() const { return odeslano_.load(); }

 private:
  friend zaklad::Vysledek<std::shared_ptr<odposlech>> spustOdposlech(
      std::shared_ptr<odesilatelZvuku>,
      const std::function<zaklad::Vysledek<void>(std::function<void(zaklad::Bajty)>)>&, zaklad::Log&);
  explicit odposlech(zaklad::Log& log) : log_(log) {}
  void odesilej(odesilatelZvuku& kanal);

  std::shared_ptr<frontaZvuku> fronta_ = novaFrontaZvuku();
  zaklad::Signal hotovo_;
  std::atomic<std::int64_t> odeslano_{0};
  std::atomic<std::int64_t> zahozenoStropem_{0};
  zaklad::Log& log_;
  std::jthread odesilatel_;
};

// Starts the sender on `kanal` and the capture with the queue as its batch handler (`start` is
// zvuk::Snimej in the transmitter). A capture that does not start closes the queue and returns its error.
zaklad::Vysledek<std::shared_ptr<odposlech>> spustOdposlech(
    std::shared_ptr<odesilatelZvuku> kanal,
    const std::function<zaklad::Vysledek<void>(std::function<void(zaklad::Bajty)>)>& start,
    zaklad::Log& log = zaklad::chyby());

}  // namespace prikazy
