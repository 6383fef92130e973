/*
 * Turns the portal's RFC 3339 texts, durations and session records into what the console shows. A
 * timestamp is parsed, broken into local calendar fields, and then either formatted or reduced to
 * a day number that can be compared. History rows go through stages: radkyRelaci builds them,
 * dopisLhutyRelaci adds deadlines to those it marked Moje, and serazeneRelace describes and sorts
 * them. The functions keep no state between calls; apart from their arguments the results depend
 * on the process's time zone.
 */
#include "aplikace/technik/prehled.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "okno/most/popisy.hpp"
#include "zaklad/json.hpp"

namespace aplikace {

namespace {

std::tm mistni(zaklad::Cas t) {
  const std::time_t s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  std::tm tm{};
  ::localtime_r(&s, &tm);
  return tm;
}

// Days since the epoch of the local calendar date (timegm of the local fields keeps DST out of it).
std::int64_t denCislo(const std::tm& tm) {
  std::tm d{};
  d.tm_year = tm.tm_year;
  d.tm_mon = tm.tm_mon;
  d.tm_mday = tm.tm_mday;
  // Noon UTC of the copied date lies in the middle of its 86400-second day, so 2 January 1970
  // gives 129600 / 86400 = 1.
  d.tm_hour = 12;
  return static_cast<std::int64_t>(::timegm(&d)) / 86400;
}

std::string hodinyMinuty(const std::tm& tm) { return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min); }

}  // namespace

zaklad::Cas cas(std::string_view text) {
  if (text.empty()) return {};
  return zaklad::ctiRfc3339(text).value_or(zaklad::Cas{});
}

std::string trvani(std::int64_t s) {
  if (s <= 0) return "0 min";
  // Seconds are cut off, not rounded: 3661 gives 3661 / 3600 = 1 h and 61 / 60 = 1 min.
  if (s >= 3600) return fmt::format("{} h {} min", s / 3600, s % 3600 / 60);
  return fmt::format("{} min", s / 60);
}

std::string kdyText(std::string_view rfc3339) {
  const auto t = zaklad::ctiRfc3339(rfc3339);
  if (rfc3339.empty() || !t) return {};
  const auto tm = mistni(*t);
  return fmt::format("{}. {}. {}", tm.tm_mday, tm.tm_mon + 1, hodinyMinuty(tm));
}

std::string odKdyBezi(std::string_view rfc3339, zaklad::Cas ted) {
  const auto t = zaklad::ctiRfc3339(rfc3339);
  if (rfc3339.empty() || !t) return {};
  const auto tm = mistni(*t);
  const auto dnes = denCislo(mistni(ted));
  const auto den = denCislo(tm);
  if (den == dnes) return "od " + hodinyMinuty(tm);
  // Calendar dates are compared, not elapsed hours, so 23:50 seen at 10:00 the next morning is
  // already "včera".
  if (den + 1 == dnes) return "od včera " + hodinyMinuty(tm);
  return "od " + kdyText(rfc3339);
}

int dniOd(std::string_view rfc3339, zaklad::Cas ted) {
  const auto t = zaklad::ctiRfc3339(rfc3339);
  if (rfc3339.empty() || !t) return -1;
  // A time in the future counts as today, which leaves −1 to mean only an unreadable text.
  return static_cast<int>(std::max<std::int64_t>(0, denCislo(mistni(ted)) - denCislo(mistni(*t))));
}

std::vector<std::int64_t> nedavneStroje(const portal::Prehled& p) {
  // The portal's own list is returned untouched, duplicates included; only the fallback below
  // filters.
  if (!p.PosledniStroje.empty()) return p.PosledniStroje;
  std::vector<std::int64_t> r;
  for (const auto& s : p.Posledni) {
    // Searching the result keeps the order of first use: machines 7, 0, 3, 7, 9 become 7, 3, 9.
    if (s.StrojId != 0 && std::find(r.begin(), r.end(), s.StrojId) == r.end()) r.push_back(s.StrojId);
  }
  return r;
}

std::string popisRelace(zaklad::Cas ted, const okno::MinulaRelace& r) {
  const auto veta = okno::ProRelaci(ted, r).Veta();
  return r.Zakaznik.empty() ? veta : fmt::format("{} · {}", r.Zakaznik, veta);
}

std::vector<okno::MinulaRelace> radkyRelaci(const std::vector<portal::MinulaRelace>& relace,
                                            const std::map<std::int64_t, bool>& dostupne,
                                            const std::set<std::int64_t>& bezici, zaklad::Cas ted) {
  std::vector<okno::MinulaRelace> r;
  r.reserve(relace.size());
  for (const auto& s : relace) {
    okno::MinulaRelace m;
    m.Nazev = s.Nazev;
    m.Stav = s.Stav;
    m.StrojId = static_cast<int>(s.StrojId);
    m.Kod = s.Kod;
    m.Zakaznik = s.Zakaznik;
    m.Duvod = s.Duvod;
    m.Druh = s.Druh;
    m.DuvodKod = s.DuvodKod;
    m.Ukoncil = s.Ukoncil;
    m.Technik = s.Technik;
    m.Cizi = s.Cizi;
    const auto d = dostupne.find(s.StrojId);
    // A session without a machine has id 0 and stays unreachable even if the map holds that key;
    // so does a machine missing from the map.
    m.Dostupny = s.StrojId != 0 && d != dostupne.end() && d->second;
    m.Kdy = kdyText(s.Kdy);
    m.Trvani = okno::TrvaniSloupce(s.Trvani);
    m.Dni = dniOd(s.Kdy, ted);
    m.Moje = s.StrojId != 0 && bezici.contains(s.StrojId);
    r.push_back(std::move(m));
  }
  return r;
}

void dopisLhutyRelaci(std::vector<okno::MinulaRelace>& radky, const std::map<std::int64_t, zaklad::Cas>& obnovujeDo,
                      const std::map<std::int64_t, zaklad::Cas>& cekaDo) {
  const auto lhuta = [](const auto& m, std::int64_t id) {
    const auto it = m.find(id);
    return it == m.end() ? zaklad::Cas{} : it->second;
  };
  for (auto& r : radky) {
    if (!r.Moje) continue;
    r.ObnovujeDo = lhuta(obnovujeDo, r.StrojId);
    r.CekaDo = lhuta(cekaDo, r.StrojId);
  }
}

std::vector<okno::MinulaRelace> serazeneRelace(std::vector<okno::MinulaRelace> radky, zaklad::Cas ted) {
  for (auto& r : radky) r.Popis = popisRelace(ted, r);
  return okno::SeradRelace(std::move(radky), ted);
}

std::uint64_t fnv1a(std::string_view data) {
  std::uint64_t h = 14695981039346656037ull;
  // Reading bytes as unsigned keeps those from 0x80 up from being sign-extended into the high bits
  // of the hash.
  for (const unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace aplikace
