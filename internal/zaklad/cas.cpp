/*
 * Turns time spans into text such as "1m0s" and back, rounds them, and supplies a real and a fake
 * clock behind one interface. The real clock sleeps on the system's steady clock. The fake one
 * keeps its time in fields guarded by one mutex, and its sleepers wait on a condition variable
 * until posun() moves that time to their deadline.
 */
#include "zaklad/cas.hpp"

#include <cmath>
#include <fmt/format.h>

#include "zaklad/text.hpp"

namespace zaklad {

namespace {

// Go's fmtFrac/fmtInt: v in units of 10^-prec, printed with the decimals it needs.
std::string sDesetinami(std::uint64_t v, int prec) {
  std::uint64_t cele = v;
  std::string zlomek;
  bool tisknout = false;
  // Digits come off the low end, and zeros are dropped until the first non-zero one: 1500 with
  // prec 3 drops two zeros, keeps 5 and leaves 1, giving "1.5".
  for (int i = 0; i < prec; ++i) {
    const auto cifra = cele % 10;
    tisknout = tisknout || cifra != 0;
    if (tisknout) zlomek.insert(zlomek.begin(), static_cast<char>('0' + cifra));
    cele /= 10;
  }
  std::string r = std::to_string(cele);
  if (!zlomek.empty()) r += "." + zlomek;
  return r;
}

}  // namespace

std::string trvani(Trvani d) {
  const std::int64_t ns = d.count();
  if (ns == 0) return "0s";
  const bool zaporne = ns < 0;
  // Careful with the most negative value: work in unsigned.
  std::uint64_t u = zaporne ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
  std::string r;
  if (u < 1'000'000'000ULL) {
    if (u < 1'000ULL) {
      r = std::to_string(u) + "ns";
    } else if (u < 1'000'000ULL) {
      r = sDesetinami(u, 3) + "µs";
    } else {
      r = sDesetinami(u, 6) + "ms";
    }
  } else {
    const std::uint64_t sekundy = u / 1'000'000'000ULL;
    const std::uint64_t zlomek = u % 1'000'000'000ULL;
    // The part within the minute, in nanoseconds: 90.5 s gives 90e9 % 60e9 + 0.5e9 = 30.5e9,
    // printed as "30.5s" behind "1m".
    std::string s = sDesetinami(sekundy * 1'000'000'000ULL % 60'000'000'000ULL + zlomek, 9) + "s";
    const std::uint64_t minuty = sekundy / 60;
    if (minuty > 0) {
      const std::uint64_t hodiny = minuty / 60;
      s = std::to_string(minuty % 60) + "m" + s;
      if (hodiny > 0) s = std::to_string(hodiny) + "h" + s;
    }
    r = s;
  }
  return zaporne ? "-" + r : r;
}

Vysledek<Trvani> ctiTrvani(std::string_view vstup) {
  const auto spatne = [&] { return selhani(Chyba("neplatná doba " + uvozovky(vstup))); };
  std::string_view s = vstup;
  bool zaporne = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    zaporne = s[0] == '-';
    s.remove_prefix(1);
  }
  // A bare zero, with or without a sign, is the one number accepted without a unit.
  if (s == "0") return Trvani{0};
  if (s.empty()) return spatne();
  long double celkem = 0;
  while (!s.empty()) {
    std::size_t i = 0;
    std::string cislo;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) cislo.push_back(s[i++]);
    if (cislo.empty() || cislo == "." || cislo.find('.') != cislo.rfind('.')) return spatne();
    s.remove_prefix(i);
    // The unit runs up to the next digit or point, which is how "1h30m" splits into two terms.
    std::size_t j = 0;
    while (j < s.size() && !((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
    const std::string_view jednotka = s.substr(0, j);
    s.remove_prefix(j);
    long double nasobek;
    if (jednotka == "ns") nasobek = 1;
    else if (jednotka == "us" || jednotka == "µs" || jednotka == "μs") nasobek = 1e3L;
    else if (jednotka == "ms") nasobek = 1e6L;
    else if (jednotka == "s") nasobek = 1e9L;
    else if (jednotka == "m") nasobek = 60e9L;
    else if (jednotka == "h") nasobek = 3600e9L;
    else return spatne();
    celkem += std::stold(cislo) * nasobek;
    // The bound lies just below the int64 limit of about 9.22e18, so the conversion after the loop
    // cannot overflow.
    if (celkem > 9.2e18L) return spatne();
  }
  const auto ns = static_cast<std::int64_t>(std::llround(static_cast<double>(celkem)));
  return Trvani{zaporne ? -ns : ns};
}

Trvani zaokrouhliNa(Trvani d, Trvani na) {
  if (na <= Trvani::zero()) return d;
  // The remainder takes the sign of `d`. With `na` = 1ms, 1.5ms leaves 0.5ms, whose double is not
  // below `na`, so the result is 2ms; -1.5ms likewise gives -2ms.
  Trvani zbytek = d % na;
  if (d < Trvani::zero()) {
    zbytek = -zbytek;
    return zbytek + zbytek < na ? d + zbytek : d - (na - zbytek);
  }
  return zbytek + zbytek < na ? d - zbytek : d + (na - zbytek);
}

std::string zaokrouhli(Trvani d) { return trvani(zaokrouhliNa(d, 1ms)); }

namespace {
class Skutecne final : public Hodiny {
 public:
  Okamzik ted() override { return std::chrono::steady_clock::now(); }
  std::int64_t unixNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  bool spiDo(Okamzik kdy, std::stop_token stop) override {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock l(m);
    // Nobody notifies this local variable and the predicate is always false, so only the deadline
    // or a stop request ends the wait.
    cv.wait_until(l, stop, kdy, [] { return false; });
    return !stop.stop_requested();
  }
};
}  // namespace

Hodiny& skutecneHodiny() {
  static Skutecne h;
  return h;
}

FalesneHodiny::FalesneHodiny(Okamzik start, std::int64_t unixStart) : ted_(start), unix_(unixStart) {}

Okamzik FalesneHodiny::ted() {
  std::lock_guard l(m_);
  return ted_;
}

std::int64_t FalesneHodiny::unixNs() {
  std::lock_guard l(m_);
  return unix_ + posun_;
}

bool FalesneHodiny::spiDo(Okamzik kdy, std::stop_token stop) {
  std::unique_lock l(m_);
  ++spicich_;
  cv_.notify_all();
  // Each look at the clock (under the lock) and the way out count as having seen its last move.
  std::uint64_t videno = generace_;
  // Several moves between two looks count as one, because each move resets `nevidelo_`. A sleeper
  // that arrives after a move starts with the current generation and owes no look for it.
  const auto uvidel = [&] {
    if (videno == generace_) return;
    videno = generace_;
    if (--nevidelo_ == 0) cv_.notify_all();
  };
  const bool dosel = cv_.wait(l, stop, [&] {
    uvidel();
    return ted_ >= kdy;
  });
  uvidel();
  --spicich_;
  return dosel;
}

void FalesneHodiny::posun(Trvani d) {
  {
    std::lock_guard l(m_);
    ted_ += d;
    posun_ += d.count();
    ++generace_;
    // Set under the same lock as the new time, so the count matches the sleepers present at this
    // move.
    nevidelo_ = spicich_;
  }
  cv_.notify_all();
}

}  // namespace zaklad
