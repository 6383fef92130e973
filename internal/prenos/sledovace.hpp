// Small state machines of the receiver: video sequence numbers, numbered sound
// batches and the thinning of mouse moves.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "prenos/zpravy.hpp"
#include "zaklad/cas.hpp"

namespace prenos {

// What one arrived frame asks of the receiver.
struct PrijetiSnimku {
  std::uint32_t Chybi = 0;  // first missing number
  bool Zadej = false;       // send "KS" with it now
};

// Follows the sequence numbers of "obraz": counts lost frames, notices a broken
// picture and paces key-frame requests.
class SledovacPoradi {
 public:
  std::uint32_t Tolerance = 2;                               // how late a frame may be before it counts as lost
  zaklad::Trvani Prodleva = std::chrono::milliseconds(250);  // least time between requests

  PrijetiSnimku Prijat(std::uint32_t n, bool klicovy, zaklad::Okamzik ted);

  std::int64_t Zadosti() const { return zadosti_; }
  std::int64_t Ztraceno() const { return ztraceno_; }
  std::vector<zaklad::Trvani> DobyRozbitehoObrazu() const { return {doby_.begin(), doby_.end()}; }

 private:
  void zapisPrijeti(std::uint32_t n);
  void sledujDiru(zaklad::Okamzik ted);
  bool plnoOdUzavreni() const;
  std::optional<std::uint32_t> uzavriMezery();
  void zapisKlicovy(std::uint32_t n, zaklad::Okamzik ted);
  bool zadej(zaklad::Okamzik ted);

  bool zapocato_ = false;
  std::uint32_t nejvyssi_ = 0;
  std::uint32_t uzavreno_ = 0;
  std::uint64_t okno_ = 0;
  bool melKlicovy_ = false;
  std::uint32_t posledniKlicovy_ = 0;
  bool cekamNaKlicovy_ = false;
  zaklad::Okamzik zadanoV_{};
  bool diraCeka_ = false;
  zaklad::Okamzik diraOd_{};
  bool rozbito_ = false;
  zaklad::Okamzik rozbitoOd_{};
  std::deque<zaklad::Trvani> doby_;
  std::int64_t ztraceno_ = 0;
  std::int64_t zadosti_ = 0;
};

struct StavZvuku {
  std::int64_t Prehrano = 0;
  std::int64_t Zahozeno = 0;
  std::int64_t Restartu = 0;
  std::int64_t Neznaceno = 0;

  bool operator==(const StavZvuku&) const = default;
};

// Drops sound batches that come late or twice; recognises a restarted sender.
class SledovacZvuku {
 public:
  // The batch to play, or nothing when it is dropped.
  std::optional<DavkaZvuku> Prijmi(Pohled zprava);
  StavZvuku Stav() const;

 private:
  mutable std::mutex zamek_;
  bool zna_ = false;
  std::uint32_t posledni_ = 0;
  StavZvuku stav_;
};

// Thins out mouse moves: at most one per `odstup`, none while the channel is
// congested, and a held-back move goes out before any later event.
class SlucovacPohybu {
 public:
  // The events to send now, in order (0, 1 or 2).
  std::vector<Udalost> Prisel(zaklad::Okamzik ted, bool zahlceno, const Udalost& u);
  // The held-back move once it is due.
  std::optional<Udalost> Dozralo(zaklad::Okamzik ted);

 private:
  friend SlucovacPohybu NovySlucovacPohybu();
  zaklad::Trvani odstup_ = std::chrono::milliseconds(8);
  bool cekaPohyb_ = false;
  Udalost pohyb_;
  zaklad::Okamzik naposledy_{};
};

SlucovacPohybu NovySlucovacPohybu();

}  // namespace prenos
