/*
 * Times the phases of connecting, keeps samples of long measurement series and formats the closing
 * statistics. Phases are recorded as end times under a mutex, which lets one thread show progress
 * while another records; making the summary also ends that display. Samples go into a bounded
 * store whose percentiles the statistics text reads at the end. That store has no lock, so adding
 * samples and formatting must not overlap.
 */
#include "prikazy/spolecne/mereni.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zaklad/casovac.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Trvani;
using zaklad::zaokrouhli;
using zaklad::zaokrouhliNa;

mereni::mereni(zaklad::Hodiny& hodiny) : hodiny_(hodiny), zacatek_(hodiny.ted()) {}

// The clock is read before the lock, so waiting for the mutex doesn't lengthen the phase.
void mereni::Zapis(std::string_view nazev) {
  const zaklad::Okamzik ted = hodiny_.ted();
  std::lock_guard l(zamek_);
  faze_.push_back({std::string(nazev), ted});
}

Trvani mereni::Uplynulo() {
  const zaklad::Okamzik ted = hodiny_.ted();
  std::lock_guard l(zamek_);
  return ted - zacatek_;
}

std::string mereni::PosledniFaze() {
  std::lock_guard l(zamek_);
  return faze_.empty() ? std::string() : faze_.back().nazev;
}

bool mereni::Hotovo() {
  std::lock_guard l(zamek_);
  return shrnuto_;
}

// A phase lasts from the end of the previous one, the first from construction: ends at 2 s and 5 s
// give 2 s (40 %) and 3 s (60 %). A call before the first phase returns an empty text without
// using up the single summary. A total of zero prints 0 % instead of dividing by it.
std::string mereni::Shrn() {
  std::lock_guard l(zamek_);
  if (shrnuto_ || faze_.empty()) return {};
  shrnuto_ = true;
  const Trvani celkem = faze_.back().kdy - zacatek_;
  std::string s = fmt::format("\nčas k prvnímu obrazu: {}\n", zaokrouhli(celkem));
  zaklad::Okamzik predtim = zacatek_;
  for (const fazeMereni& f : faze_) {
    const Trvani d = f.kdy - predtim;
    predtim = f.kdy;
    const double podil = celkem > Trvani::zero() ? 100.0 * zaklad::sekundy(d) / zaklad::sekundy(celkem) : 0.0;
    s += fmt::format("  {} {}  {:4.0f} %\n", zaklad::vlevo(f.nazev, 28), zaklad::vpravo(zaokrouhli(d), 8), podil);
  }
  return s;
}

// The mutex is free while `cekani` runs, so the callback may use this object. Until a phase is
// recorded the text says "připojuji".
void mereni::UkazujCekani(const std::function<void(std::string_view, std::int64_t)>& cekani,
                          const zaklad::Signal& stop) {
  std::int64_t krok = 0;
  zaklad::tikej(hodiny_, 120ms, stop.token(), [&] {
    if (Hotovo()) return false;
    std::string faze = PosledniFaze();
    if (faze.empty()) faze = "připojuji";
    cekani(fmt::format("{}… {}", faze, zaokrouhli(Uplynulo())), krok++);
    return true;
  });
  cekani("", -1);
}

// One draw gives 32 bits, so two are joined for the 64-bit seed.
Vzorky NoveVzorky() {
  std::random_device zdroj;
  const std::uint64_t seme = (std::uint64_t{zdroj()} << 32) | zdroj();
  return Vzorky(seme);
}

// The first sample sets both extremes; otherwise their initial zeros would win. Once the store is
// full, the new sample replaces a random slot with probability 10,000 / (n + 1): the 20,000th is
// kept half the time. Since the slot is random, the sorting done by Percentil doesn't skew this.
void Vzorky::Pridej(std::int64_t x) {
  if (pocet_ == 0 || x < nejlepsi_) nejlepsi_ = x;
  if (pocet_ == 0 || x > nejhorsi_) nejhorsi_ = x;
  const std::int64_t n = pocet_++;
  if (zasoba_.size() < Nejvic) {
    zasoba_.push_back(x);
    return;
  }
  const auto j = std::uniform_int_distribution<std::int64_t>(0, n)(nahoda_);
  if (j < static_cast<std::int64_t>(Nejvic)) zasoba_[static_cast<std::size_t>(j)] = x;
}

// The index is p times the count, rounded down: 4 samples at 0.5 give index 2, the upper of the
// middle two. The clamp keeps p = 1 on the last sample.
std::int64_t Vzorky::Percentil(double p) {
  if (zasoba_.empty()) return 0;
  std::sort(zasoba_.begin(), zasoba_.end());
  const auto pocet = static_cast<std::int64_t>(zasoba_.size());
  auto i = static_cast<std::int64_t>(static_cast<double>(pocet) * p);
  i = std::clamp<std::int64_t>(i, 0, pocet - 1);
  return zasoba_[static_cast<std::size_t>(i)];
}

namespace {

std::string desetinaMs(std::int64_t ns) { return zaklad::trvani(zaokrouhliNa(Trvani(ns), 100us)); }
std::string desetinaMs(Trvani d) { return zaklad::trvani(zaokrouhliNa(d, 100us)); }

}  // namespace

// The share of loss is taken from received and lost together: 95 received and 5 lost give 5.00 %.
// `u` is const, but the stores behind its pointers still get sorted by their percentiles.
std::string statistikaRelace(const udajeStatistiky& u) {
  const double d = zaklad::sekundy(u.trvani);
  // A session whose only frames came at one instant has no rate to speak of.
  auto zaVterinu = [d](double x) { return d > 0 ? x / d : 0.0; };
  const double ztrataProcent =
      u.ztraceno + u.snimku > 0 ? 100.0 * static_cast<double>(u.ztraceno) / static_cast<double>(u.ztraceno + u.snimku)
                                : 0.0;
  std::string s =
      fmt::format("\n  přijato          {} snímků, {} ztraceno ({:.2f} %)\n", u.snimku, u.ztraceno, ztrataProcent);
  s += fmt::format("  objem            {:.1f} MB = {:.0f} kB/s\n", static_cast<double>(u.bajtu) / 1048576.0,
                   zaVterinu(static_cast<double>(u.bajtu) / 1024.0));
  s += fmt::format("  snímků za vteřinu {:.1f}\n", zaVterinu(static_cast<double>(u.snimku)));
  s += fmt::format("  klíčových        {} ({:.2f} za vteřinu)\n", u.klicovych,
                   zaVterinu(static_cast<double>(u.klicovych)));
  if (u.bezZadosti) {
    s += fmt::format("  vyžádání klíčového snímku {} (neodeslaná, běží -bez-zadosti)\n", u.zadosti);
  } else {
    s += fmt::format("  vyžádání klíčového snímku {}\n", u.zadosti);
  }
  if (!u.rozbito.empty()) {
    // Sorted as a copy, because the caller's list is const.
    std::vector<Trvani> doby = u.rozbito;
    std::sort(doby.begin(), doby.end());
    s += fmt::format("  rozbitý obraz    {}x · nejlepší {} · medián {} · nejhorší {}\n", doby.size(),
                     desetinaMs(doby.front()), desetinaMs(doby[doby.size() / 2]), desetinaMs(doby.back()));
  }
  if (u.odezvy && u.odezvy->Pocet() > 0) {
    s += fmt::format("  odezva tam a zpět nejlepší {} · medián {} · nejhorší {} ({} měření)\n",
                     desetinaMs(u.odezvy->Nejlepsi()), desetinaMs(u.odezvy->Median()), desetinaMs(u.odezvy->Nejhorsi()),
                     u.odezvy->Pocet());
  }
  if (u.zpozdeni && u.zpozdeni->Pocet() > 0) {
    const std::int64_t m = u.zpozdeni->Median();
    // A delay can't be negative, so a negative median shows that the two clocks disagree; its size
    // is printed in place of the percentiles.
    if (m < 0) {
      s += fmt::format("  zpoždění         neměřitelné — hodiny strojů se liší o {}\n", zaokrouhli(Trvani(-m)));
    } else {
      s += fmt::format("  zpoždění         medián {} · 90. percentil {} · nejhorší {}\n", desetinaMs(m),
                       desetinaMs(u.zpozdeni->Percentil(0.9)), desetinaMs(u.zpozdeni->Nejhorsi()));
    }
  }
  return s;
}

}  // namespace prikazy
