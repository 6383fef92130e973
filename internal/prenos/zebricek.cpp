/*
 * Chooses the video quality rung for each measurement window and turns the decision into sizes and
 * texts. Rung 0 is the best, so a larger index means lower quality. Krok first applies the outside
 * limits from StropRungu, then sorts the window into bad, unclean or clean; bad windows step down
 * and ban the rung left, clean ones gather towards a step up. Both kinds also feed the capacity
 * estimate, which returns as a limit in the next step. A default-constructed Okamzik stands for a
 * time not set.
 */
#include "prenos/zebricek.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace prenos {

using zaklad::Okamzik;
using zaklad::Trvani;
using namespace std::chrono_literals;

namespace {

// A queue between the two limits makes a window neither bad nor clean: at 60,000 the rung stays,
// but the run of clean windows starts again.
constexpr std::uint64_t FrontaSpatna = 131'072;
constexpr std::uint64_t FrontaNecista = 49'152;
constexpr Trvani KratkyPobyt = 120s;
constexpr Trvani PrvniZakaz = 30s;
constexpr Trvani NejdelsiZakaz = 600s;
constexpr Trvani OdstupVzhuru = 10s;
constexpr int CistychNaVzestup = 3;
// Round-trip growth below this never makes a window unclean: on a LAN or loopback with a baseline
// of a millisecond or two, ordinary jitter is already more than the share of the baseline.
constexpr Trvani NejmensiRustOdezvy = 10ms;

// Truncates toward zero, saturating instead of overflowing.
std::int64_t celych(double x) {
  if (std::isnan(x)) return 0;
  // Converting NaN or an out-of-range double to an integer is undefined in C++. The bounds lie
  // just inside the 64-bit range.
  if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

std::int64_t rychlostOkna(const Okno& o) {
  if (o.Trvani <= Trvani::zero()) return 0;
  // Bytes to kbit/s: 250,000 bytes in 2 s give 1000.
  return celych((8.0 * static_cast<double>(o.Bajtu) / 1000.0) / zaklad::sekundy(o.Trvani));
}

// The round trip above `kolikrat` times its baseline and, with `nejmene`, also more than that above it.
bool odezvaRoste(const Okno& o, double kolikrat, Trvani nejmene = Trvani::zero()) {
  // A zero time is unknown and never counts as growth. With a baseline of 2 ms, 5 ms is above 1.2
  // times, yet the growth of 3 ms is under the 10 ms minimum.
  return o.Odezva > Trvani::zero() && o.ZakladOdezvy > Trvani::zero() &&
         static_cast<double>(o.Odezva.count()) > kolikrat * static_cast<double>(o.ZakladOdezvy.count()) &&
         o.Odezva - o.ZakladOdezvy > nejmene;
}

// The reason code of a bad window, 0 when it is not bad.
std::uint8_t spatneOkno(const Okno& o) {
  const std::int64_t celkem = o.Odeslanych + o.Zahozenych;
  // The share of dropped frames is judged first: 11 of 101 is bad, exactly 10 of 100 is not.
  if (celkem > 0 && static_cast<double>(o.Zahozenych) / static_cast<double>(celkem) > 0.1) {
    return o.StrojNestiha ? DuvodStroj : DuvodZtraty;
  }
  // Tested before the empty-window return, so a window with no frames is still bad when its queue
  // is stuck.
  if (o.FrontaP90 > FrontaSpatna) return DuvodFronta;
  if (celkem == 0) return DuvodZadny;
  if (o.Ztrata >= 0 && o.Ztrata > 0.02) return DuvodZtraty;
  // Both conditions must hold: a rise from 20 to 60 ms triples the round trip but stays under 150
  // ms.
  if (odezvaRoste(o, 1.5) && o.Odezva > 150ms) return DuvodOdezva;
  return DuvodZadny;
}

// For a window with frames sent that is not bad.
bool cisteOkno(const Okno& o) {
  return o.Zahozenych == 0 && o.FrontaP90 < FrontaNecista && !odezvaRoste(o, 1.2, NejmensiRustOdezvy) &&
         !(o.Ztrata >= 0 && o.Ztrata > 0.005);
}

std::int64_t kbitu(int rung) { return TabulkaRungu[static_cast<std::size_t>(rung)].Kbitu; }

}  // namespace

Pasmo Rozsah(int volba) {
  switch (volba) {
    case KvalitaNizka: return {4, 7, 5};
    case KvalitaVysoka: return {0, 3, 1};
    default: return {0, 7, 1};
  }
}

std::string_view JmenoStupne(int volba) {
  switch (volba) {
    case KvalitaNizka: return "nízká";
    case KvalitaVysoka: return "vysoká";
    default: return "auto";
  }
}

std::int64_t OdhadKapacity::Strop(Okamzik ted) const {
  if (horni_ == 0) return 0;
  const double zmereny = 0.85 * static_cast<double>(horni_);
  if (kdy_ == Okamzik{} || ted - kdy_ < 60s) return celych(zmereny);
  // A quarter more for every full minute since the break. Past the top rung the growth
  // means nothing to the ladder and would soon overflow, so it stops there.
  const auto minut = static_cast<double>((ted - kdy_) / 60s);
  // With a break at 4000 kbit/s the ceiling is 3400 at first; after two full minutes it is 4000 ×
  // 1.5625 × 0.85, cut to 5312.
  const double x = static_cast<double>(horni_) * std::pow(1.25, minut);
  const double hranice = std::max(zmereny, static_cast<double>(TabulkaRungu[0].Kbitu));
  return celych(std::min(0.85 * x, hranice));
}

Zebricek NovyZebricek(int nej, int dno, int start, Okamzik ted) {
  Zebricek z;
  z.nej_ = nej;
  z.dno_ = dno;
  z.rung_ = start;
  z.zmeneno_ = ted;
  z.vstoupeno_ = ted;
  return z;
}

// Each limit can only push the ceiling to a worse rung, and the reason belongs to the last one
// that did. A capacity of 3400 kbit/s gives rung 3, the first that needs no more. A metered link
// also moves the floor, so a band of 0 to 3 becomes rung 4 alone.
StropADno Zebricek::StropRungu(Okamzik ted, const Okno& okno) const {
  StropADno r{nej_, dno_, DuvodNejvys};
  if (okno.Merene && r.Strop < 4) {
    r.Strop = 4;
    r.Dno = std::max(r.Dno, 4);
    r.Duvod = DuvodMerene;
  }
  if (okno.PresRelay && r.Strop < 3) {
    r.Strop = 3;
    r.Duvod = DuvodRelay;
  }
  if (const std::int64_t strop = kapacita_.Strop(ted); strop > 0) {
    int i = nej_;
    while (i < PocetRungu - 1 && kbitu(i) > strop) ++i;
    if (i > r.Strop) {
      r.Strop = i;
      r.Duvod = DuvodZtraty;
    }
  }
  // The ceiling may not pass the floor, even when the capacity asks for less than the band allows.
  r.Strop = std::min(r.Strop, r.Dno);
  return r;
}

bool Zebricek::Krok(Okamzik ted, const Okno& okno) {
  const StropADno s = StropRungu(ted, okno);
  const auto prejdi = [&](int novy) {
    novy = std::min(s.Dno, std::max(novy, nej_));
    if (novy == rung_) return false;
    presun(novy, ted);
    return true;
  };

  // A limit worse than the current rung applies at once, whatever the window looks like. Only a
  // loss-based limit bans the rung being left, so leaving a relay or metered link needs no ban to
  // run out.
  if (rung_ < s.Strop) {
    if (s.Duvod == DuvodZtraty) spal(ted);
    duvod_ = s.Duvod;
    return prejdi(s.Strop);
  }

  const std::int64_t rychlost = rychlostOkna(okno);
  if (const std::uint8_t verdikt = spatneOkno(okno); verdikt != DuvodZadny) {
    cistych_ = 0;
    // A machine that cannot keep up says nothing about the link.
    if (verdikt != DuvodStroj) {
      kapacita_.kdy_ = ted;
      if (rychlost > 0) {
        // Keeps the lowest rate that broke. A clean rate at or above it contradicts it and is
        // forgotten.
        if (kapacita_.horni_ == 0 || rychlost < kapacita_.horni_) kapacita_.horni_ = rychlost;
        if (kapacita_.dolni_ >= kapacita_.horni_) kapacita_.dolni_ = 0;
      }
    }
    duvod_ = verdikt;
    if (rung_ < s.Dno) {
      // The ban must come before the move, because it reads the rung and entry time that presun
      // overwrites.
      spal(ted);
      return prejdi(rung_ + 1);
    }
    return false;
  }

  // An empty window neither extends nor breaks the clean run.
  if (okno.Odeslanych == 0) return false;
  if (!cisteOkno(okno)) {
    cistych_ = 0;
    return false;
  }

  ++cistych_;
  // A rate under half of the rung's own says little about the link: on rung 3 it counts from 1500
  // kbit/s.
  if (rychlost > kapacita_.dolni_ && static_cast<double>(rychlost) >= 0.5 * static_cast<double>(kbitu(rung_))) {
    kapacita_.dolni_ = rychlost;
  }
  // The link has now carried what once broke it, so the ceiling is lifted.
  if (kapacita_.horni_ > 0 && kapacita_.dolni_ >= kapacita_.horni_) kapacita_.horni_ = 0;
  if (kapacita_.kdy_ == Okamzik{}) kapacita_.kdy_ = ted;

  if (s.Strop >= rung_) {
    duvod_ = s.Strop > nej_ ? s.Duvod : DuvodNejvys;
    return false;
  }
  // Climbs one rung at a time. The clean count keeps growing while the 10 s spacing or a ban holds
  // the step back.
  if (cistych_ >= CistychNaVzestup && ted - zmeneno_ >= OdstupVzhuru && !spaleny(rung_ - 1, ted)) {
    duvod_ = DuvodRezerva;
    return prejdi(rung_ - 1);
  }
  return false;
}

void Zebricek::presun(int novy, Okamzik ted) {
  rung_ = novy;
  zmeneno_ = ted;
  vstoupeno_ = ted;
  cistych_ = 0;
}

// Bans the rung being left: a rung that fails soon after it was entered again is
// banned four times longer each time.
void Zebricek::spal(Okamzik ted) {
  const auto i = static_cast<std::size_t>(rung_);
  Trvani delka = PrvniZakaz;
  // Repeated quick failures give bans of 30, 120, 480 and then 600 s; a stay of 120 s or more
  // returns to 30 s.
  if (ted - vstoupeno_ < KratkyPobyt && spalenoDelka_[i] > Trvani::zero()) delka = 4 * spalenoDelka_[i];
  delka = std::min(delka, NejdelsiZakaz);
  spalenoDelka_[i] = delka;
  spaleno_[i] = ted + delka;
}

bool Zebricek::spaleny(int rung, Okamzik ted) const {
  const Okamzik do_ = spaleno_[static_cast<std::size_t>(rung)];
  return do_ != Okamzik{} && ted < do_;
}

// Searches for the largest scale in thousandths whose sides, rounded down to even, fit the budget:
// 1920 × 1080 with 1,200,000 pixels gives 761 and 1460 × 820.
std::pair<int, int> RozmeryProRung(std::int64_t pixelu, int sirka, int vyska) {
  const std::int64_t w = sirka, h = vyska;
  if (w <= 0 || h <= 0 || pixelu <= 0 || w * h <= pixelu) return {0, 0};
  const auto rozmer = [&](std::int64_t k) {
    const std::int64_t cw = w * k / 1000, ch = h * k / 1000;
    return std::pair<std::int64_t, std::int64_t>{cw - cw % 2, ch - ch % 2};
  };
  std::int64_t lo = 1, hi = 1000;
  while (lo < hi) {
    // Rounding up lets lo advance when the two bounds are neighbours; otherwise the loop would not
    // end.
    const std::int64_t mid = (lo + hi + 1) / 2;
    const auto [cw, ch] = rozmer(mid);
    if (cw < 2 || ch < 2 || cw * ch > pixelu) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  const auto [cw, ch] = rozmer(lo);
  // A scale of 1 can be left over without having been tested, so the sides are checked once more.
  if (cw > 1 && ch > 1) return {static_cast<int>(cw), static_cast<int>(ch)};
  return {0, 0};
}

std::string PopisRychlosti(std::int64_t kbitu) {
  if (kbitu <= 0) return "";
  if (kbitu < 1000) return fmt::format("{} kbit/s", kbitu);
  if (kbitu % 1000 == 0) return fmt::format("{} Mbit/s", kbitu / 1000);
  // One decimal place is rounded, so 1999 reads "2,0 Mbit/s" while 2000 reads "2 Mbit/s".
  std::string s = fmt::format("{:.1f} Mbit/s", static_cast<double>(kbitu) / 1000.0);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string_view PopisDuvodu(std::uint8_t duvod) {
  switch (duvod) {
    case DuvodRezerva: return "zvyšuji — linka má rezervu";
    case DuvodZtraty: return "snižuji kvůli ztrátám";
    case DuvodFronta: return "snižuji — linka nestíhá";
    case DuvodOdezva: return "snižuji — roste odezva";
    case DuvodMerene: return "šetřím — měřené připojení";
    case DuvodRelay: return "šetřím — jede se přes přeposílání";
    case DuvodStroj: return "snižuji — stroj nestíhá";
    default: return "";
  }
}

// Empty parts are left out with their separator. Choice 0, height 720, 3000 kbit/s and DuvodMerene
// give "auto · 720p · 3 Mbit/s · šetřím — měřené připojení".
std::string PopisKvality(int volba, const StavKvality& stav, bool znamo) {
  if (!znamo || stav.Vyska == 0) return "";
  std::string s = fmt::format("{} · {}p", JmenoStupne(volba), stav.Vyska);
  if (std::string r = PopisRychlosti(stav.Kbitu); !r.empty()) s += " · " + r;
  if (std::string_view d = PopisDuvodu(stav.Duvod); !d.empty()) fmt::format_to(std::back_inserter(s), " · {}", d);
  return s;
}

}  // namespace prenos
