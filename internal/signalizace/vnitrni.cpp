/*
 * Small helpers for requests to the signalling service and for reading its answers. On the way out
 * they normalise the base address, add the key header and escape path segments. On the way back
 * ctiHttpDatum tries three date layouts with a throwaway cursor each, and slozit checks the fields
 * and turns them into a time. They share no mutable state, and bad input comes back as an error or
 * an empty optional.
 */
#include "signalizace/vnitrni.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "adresa/adresa.hpp"
#include "zaklad/text.hpp"

namespace signalizace::vnitrni {

zaklad::Vysledek<std::string> zakladAdresy(std::string_view adresa) {
  auto a = adresa::Zabezpec(zaklad::orizniMezery(adresa));
  if (!a) return a;
  while (!a->empty() && a->back() == '/') a->pop_back();
  return a;
}

zaklad::Vysledek<void> posliKlic(std::vector<zaklad::HttpHlavicka>& hlavicky, std::string_view klic) {
  // No key is a success that adds no header.
  if (klic.empty()) return zaklad::ok();
  // The bytes are read as unsigned: with a signed char the UTF-8 bytes from 0x80 up would be
  // negative and fail the < 0x20 test. The whole key is checked before the push, so a refusal
  // leaves the headers as they were.
  for (const unsigned char c : klic) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      return zaklad::selhani("klíč obsahuje řídicí znaky — v hlavičce X-Klic se poslat nedá");
    }
  }
  hlavicky.push_back({"X-Klic", std::string(klic), true});
  return zaklad::ok();
}

std::string usek(std::string_view s) {
  // As bare segments these two would mean the current and the parent level of the path; ".." comes
  // out as "%2E%2E".
  if (s == "." || s == "..") return s == "." ? "%2E" : "%2E%2E";
  return zaklad::escapujUsek(s);
}

namespace {

// The position is the month number from 0, as tm_mon and delky count it: "Mar" gives 2.
constexpr std::array<std::string_view, 12> mesice = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> dny = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> dnyDlouze = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// A cursor over a date text; every step is all or nothing.
struct Ctec {
  std::string_view s;

  bool text(std::string_view t) {
    if (!s.starts_with(t)) return false;
    s.remove_prefix(t.size());
    return true;
  }
  // Exactly `min`..`max` digits.
  bool cislo(int& n, std::size_t min, std::size_t max) {
    // Reading stops at max digits and leaves the rest for the next step: "123" with max 2 yields
    // 12 and leaves "3". On too few digits the cursor stays put, but n is already overwritten.
    std::size_t i = 0;
    n = 0;
    while (i < s.size() && i < max && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
    if (i < min) return false;
    s.remove_prefix(i);
    return true;
  }
  template <std::size_t N>
  bool jmeno(const std::array<std::string_view, N>& jmena, int* index = nullptr) {
    for (std::size_t i = 0; i < N; ++i) {
      if (text(jmena[i])) {
        if (index) *index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  bool mesic(int& m) { return jmeno(mesice, &m); }
  bool cas(int& h, int& min, int& sek) {
    // A failure midway leaves the parts already read consumed, so a caller has to drop the cursor,
    // not retry with it.
    return cislo(h, 2, 2) && text(":") && cislo(min, 2, 2) && text(":") && cislo(sek, 2, 2);
  }
  // A zone abbreviation (letters); only its presence matters, HTTP dates are in GMT.
  bool pasmo() {
    std::size_t i = 0;
    while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') ++i;
    if (i < 3) return false;
    s.remove_prefix(i);
    return true;
  }
};

bool prestupny(int r) { return (r % 4 == 0 && r % 100 != 0) || r % 400 == 0; }

// Expects mesic in 0..11, as jmeno delivers it, since it indexes delky unchecked.
std::optional<zaklad::Cas> slozit(int rok, int mesic, int den, int h, int m, int s) {
  static constexpr int delky[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int delka = delky[mesic] + (mesic == 1 && prestupny(rok) ? 1 : 0);
  // timegm would silently carry excess fields over, turning 30 February into a day in March, so
  // they are refused first. 29 February passes for 2024 but not for 2023; a leap second, 60, is
  // refused too.
  if (den < 1 || den > delka || h > 23 || m > 59 || s > 59) return std::nullopt;
  std::tm tm{};
  tm.tm_year = rok - 1900;
  tm.tm_mon = mesic;
  tm.tm_mday = den;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, whatever the machine's time zone; mktime would shift them.
  const std::time_t t = timegm(&tm);
  if (!zaklad::jeCteny(t)) return std::nullopt;
  return zaklad::Cas(std::chrono::seconds(t));
}

}  // namespace

// The layouts can't be confused: "Monday, ..." matches "Mon" in the first but then lacks ", ", and
// falls through to the second. Each demands that nothing is left over. The weekday must be a known
// name but isn't compared with the date. The third takes an optional second space, for days padded
// as "Jan  2".
std::optional<zaklad::Cas> ctiHttpDatum(std::string_view s) {
  int rok, mesic, den, h, m, sek;
  // Mon, 02 Jan 2006 15:04:05 GMT
  if (Ctec c{s}; c.jmeno(dny) && c.text(", ") && c.cislo(den, 2, 2) && c.text(" ") && c.mesic(mesic) && c.text(" ") &&
                 c.cislo(rok, 4, 4) && c.text(" ") && c.cas(h, m, sek) && c.text(" GMT") && c.s.empty()) {
    return slozit(rok, mesic, den, h, m, sek);
  }
  // Monday, 02-Jan-06 15:04:05 GMT
  if (Ctec c{s}; c.jmeno(dnyDlouze) && c.text(", ") && c.cislo(den, 2, 2) && c.text("-") && c.mesic(mesic) &&
                 c.text("-") && c.cislo(rok, 2, 2) && c.text(" ") && c.cas(h, m, sek) && c.text(" ") && c.pasmo() &&
                 c.s.empty()) {
    // Two-digit years pivot at 69: 69 to 99 mean 1969 to 1999, 00 to 68 mean 2000 to 2068.
    return slozit(rok >= 69 ? 1900 + rok : 2000 + rok, mesic, den, h, m, sek);
  }
  // Mon Jan  2 15:04:05 2006
  if (Ctec c{s}; c.jmeno(dny) && c.text(" ") && c.mesic(mesic) && c.text(" ") && (c.text(" "), true) &&
                 c.cislo(den, 1, 2) && c.text(" ") && c.cas(h, m, sek) && c.text(" ") && c.cislo(rok, 4, 4) &&
                 c.s.empty()) {
    return slozit(rok, mesic, den, h, m, sek);
  }
  return std::nullopt;
}

std::string casDne(zaklad::Cas c) {
  using namespace std::chrono;
  // floor, not a cast towards zero, keeps the milliseconds in 0..999 before the epoch too: -1 ms
  // gives second -1 and 999 ms.
  const auto sek = floor<seconds>(c);
  const auto ms = duration_cast<milliseconds>(c - sek).count();
  const std::time_t t = static_cast<std::time_t>(sek.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

}  // namespace signalizace::vnitrni
