// How long each phase of connecting took (shown while connecting, summed up at the first picture),
// bounded reservoirs of delay samples, and the receiver's statistics at the end of a session.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/signal.hpp"

namespace prikazy {

struct fazeMereni {
  std::string nazev;
  zaklad::Okamzik kdy;  // when it ended
};

class mereni {
 public:
  explicit mereni(zaklad::Hodiny& hodiny = zaklad::skutecneHodiny());

  void Zapis(std::string_view nazev);
  zaklad::Trvani Uplynulo();
  std::string PosledniFaze();
  // The phase summary, only the first time and only once a phase is recorded.
  std::string Shrn();
  bool Hotovo();
  // Every 120 ms "<last phase>… <time since the start>" with a count 0, 1, …, until the summary
  // was made or `stop` closes; then once more an empty text and −1.
  void UkazujCekani(const std::function<void(std::string_view, std::int64_t)>& cekani, const zaklad::Signal& stop);

 private:
  zaklad::Hodiny& hodiny_;
  std::mutex zamek_;
  zaklad::Okamzik zacatek_;
  std::vector<fazeMereni> faze_;
  bool shrnuto_ = false;
};

// At most 10,000 samples of a long series, each offered sample equally likely to be kept; the count
// and the extremes cover every sample. No lock of its own.
class Vzorky {
 public:
  static constexpr std::size_t Nejvic = 10'000;

  void Pridej(std::int64_t x);
  // The kept sample at the share p of the sorted ones (0 when none is kept); sorts in place.
  std::int64_t Percentil(double p);
  std::int64_t Median() { return Percentil(0.5); }
  std::int64_t Pocet() const { return pocet_; }
  std::int64_t Nejlepsi() const { return nejlepsi_; }
  std::int64_t Nejhorsi() const { return nejhorsi_; }
  std::size_t Drzeno() const { return zasoba_.size(); }

 private:
  friend Vzorky NoveVzorky();
  explicit Vzorky(std::uint64_t seme) : nahoda_(seme) {}

  std::int64_t pocet_ = 0;
  std::int64_t nejlepsi_ = 0;
  std::int64_t nejhorsi_ = 0;
  std::vector<std::int64_t> zasoba_;
  std::mt19937_64 nahoda_;
};

// An empty reservoir seeded from the process's random source.
Vzorky NoveVzorky();

// What the statistics at the end of a session are made of.
struct udajeStatistiky {
  std::int64_t snimku = 0;
  std::int64_t klicovych = 0;
  std::int64_t bajtu = 0;
  std::int64_t ztraceno = 0;
  std::int64_t zadosti = 0;
  zaklad::Trvani trvani{};  // since the first frame
  bool bezZadosti = false;
  std::vector<zaklad::Trvani> rozbito;  // spells of broken picture
  Vzorky* odezvy = nullptr;
  Vzorky* zpozdeni = nullptr;
};

// The statistics block as written to standard output.
std::string statistikaRelace(const udajeStatistiky& u);

}  // namespace prikazy
