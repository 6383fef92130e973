/*
 * Parses and writes JSON text and RFC 3339 times, and does the work behind the lenient record
 * reader that does not depend on the field's type. Times go through one parser that takes any
 * four-digit year; ctiRfc3339 then refuses those outside the readable range, while
 * detail_json::cas turns times before 1900 into an unset value. JsonCtenar looks up keys, builds
 * the paths used in messages and records failures in a slot shared with its nested readers, so the
 * first failure met in the whole document is the one reported.
 */
#include "zaklad/json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>

#include "zaklad/text.hpp"

namespace zaklad {

namespace {

// Folds only ASCII letters, independently of the locale: "JMENO" equals "jmeno", but accented
// letters in UTF-8 must match byte for byte.
bool stejneBezVelikosti(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view druhHodnoty(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "pravdivostní hodnota";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "seznam";
    case Json::value_t::object: return "objekt";
    case Json::value_t::number_float: return "číslo s desetinnou částí";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "číslo";
    default: return "jiná hodnota";
  }
}

// Reads exactly `n` digits at `s[i]`.
bool cislice(std::string_view s, std::size_t i, std::size_t n, int& v) {
  // Checked before any digit is read, so a text that is too short fails without reading past its
  // end. On failure `v` may hold a partial number.
  if (i + n > s.size()) return false;
  v = 0;
  for (std::size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  return true;
}

bool prestupny(int r) { return (r % 4 == 0 && r % 100 != 0) || r % 400 == 0; }

}  // namespace

namespace {

// An RFC 3339 text as Unix seconds and nanoseconds, whatever its year.
std::optional<std::pair<std::int64_t, std::int64_t>> rozeberRfc3339(std::string_view s) {
  int rok, mes, den, hod, min, sek;
  // The order of these tests matters: the length must be known to be at least 20 before s[4], s[7]
  // and the rest are indexed directly. Twenty is 19 characters of date and time plus at least a
  // one-letter zone.
  if (!cislice(s, 0, 4, rok) || s.size() < 20 || s[4] != '-' || !cislice(s, 5, 2, mes) || s[7] != '-' ||
      !cislice(s, 8, 2, den) || (s[10] != 'T' && s[10] != 't') || !cislice(s, 11, 2, hod) || s[13] != ':' ||
      !cislice(s, 14, 2, min) || s[16] != ':' || !cislice(s, 17, 2, sek)) {
    return std::nullopt;
  }
  static constexpr int dnu[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes `dnu`. February gets its 29th day only in a leap
  // year, and a leap second (60) is refused.
  if (mes < 1 || mes > 12 || den < 1 || den > dnu[mes - 1] + (mes == 2 && prestupny(rok) ? 1 : 0) || hod > 23 ||
      min > 59 || sek > 59) {
    return std::nullopt;
  }
  std::size_t i = 19;
  std::int64_t nano = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t zacatek = i;
    // Weight of the next digit in nanoseconds: ".5" gives 5 * 100'000'000. After nine digits it
    // reaches 0, so further digits are consumed but add nothing.
    std::int64_t rad = 100'000'000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      nano += (s[i] - '0') * rad;
      rad /= 10;
      ++i;
    }
    if (i == zacatek) return std::nullopt;
  }
  int posun = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int ph, pm;
    // `i` stands on the sign, so the hours are at i + 1, the colon at i + 3 and the minutes at i +
    // 4. The length is tested before the colon is read.
    if (!cislice(s, i + 1, 2, ph) || i + 3 >= s.size() || s[i + 3] != ':' || !cislice(s, i + 4, 2, pm) || ph > 23 ||
        pm > 59) {
      return std::nullopt;
    }
    posun = (ph * 60 + pm) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Anything after the zone makes the whole text invalid.
  if (i != s.size()) return std::nullopt;
  using namespace std::chrono;
  const sys_days d = year_month_day{year{rok}, month{static_cast<unsigned>(mes)}, day{static_cast<unsigned>(den)}};
  // The offset is subtracted to get UTC: 15:04:05+02:00 becomes 13:04:05.
  const sys_seconds kdy = d + hours(hod) + minutes(min) + seconds(sek) - minutes(posun);
  return std::pair{kdy.time_since_epoch().count(), nano};
}

// The first second this system reads (1900-01-01T00:00:00Z).
constexpr std::int64_t Rok1900 = -2'208'988'800;

}  // namespace

std::optional<Cas> ctiRfc3339(std::string_view s) {
  const auto r = rozeberRfc3339(s);
  // The range is checked on whole seconds, before the conversion to Cas, because a year such as
  // 9999 would overflow its nanoseconds.
  if (!r || !jeCteny(r->first)) return std::nullopt;
  return Cas(std::chrono::seconds(r->first)) + std::chrono::nanoseconds(r->second);
}

std::string rfc3339(Cas c, bool mistni) {
  using namespace std::chrono;
  // Rounds down rather than towards zero, so half a second before 1970 prints as 23:59:59 of the
  // previous day.
  const auto s = floor<seconds>(c);
  long posun = 0;
  if (mistni) {
    const std::time_t t = s.time_since_epoch().count();
    std::tm tm{};
    localtime_r(&t, &tm);
    // The offset valid at that very moment, so summer time is taken into account.
    posun = tm.tm_gmtoff;
  }
  const auto mistniSekundy = s + seconds(posun);
  const auto dny = floor<days>(mistniSekundy);
  const year_month_day ymd(dny);
  const hh_mm_ss hms(mistniSekundy - dny);
  std::string z = "Z";
  // A zero offset stays "Z", for local time too. The sign is split off first so that the divisions
  // work on a positive number: -5400 gives "-01:30".
  if (posun != 0) {
    const long a = posun < 0 ? -posun : posun;
    z = fmt::format("{}{:02}:{:02}", posun < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), z);
}

Vysledek<Json> ctiJson(std::string_view text) {
  // With exceptions turned off, a syntax error comes back as a discarded value.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    if (orizniMezery(text).empty()) return selhani("json: prázdný vstup");
    return selhani("json: neplatný zápis JSON");
  }
  return j;
}

std::string jsonText(const Json& j, int odsazeni) {
  return j.dump(odsazeni, ' ', false, Json::error_handler_t::replace);
}

JsonCtenar::JsonCtenar(const Json& uzel, std::string cesta, std::size_t stropSeznamu)
    : uzel_(uzel), cesta_(std::move(cesta)), chyba_(std::make_shared<std::optional<Chyba>>()), strop_(stropSeznamu) {}

bool JsonCtenar::vejdeSe(const Json& j, const std::string& kde) {
  // The limit itself is allowed: with a limit of 3, three elements pass and four fail.
  if (j.size() <= strop_) return true;
  selhal(Chyba::sDetailem(
      fmt::format("json: {} má {} prvků, nejvýš smí {}", kde.empty() ? "seznam" : uvozovky(kde), j.size(), strop_),
      PrilisMnohoPrvku{kde, j.size(), strop_}));
  return false;
}

// Scans all members until an exact match, so the order of keys cannot make an inexact match win
// over an exact one. The pointer leads into `uzel_`. A node that is not an object has no members,
// so every key counts as absent.
const Json* JsonCtenar::najdi(std::string_view klic) const {
  if (!uzel_.is_object()) return nullptr;
  const Json* nalezeny = nullptr;
  for (auto it = uzel_.begin(); it != uzel_.end(); ++it) {
    if (it.key() == klic) return &it.value();
    if (stejneBezVelikosti(it.key(), klic)) nalezeny = &it.value();  // the last one, as a later key overwrites
  }
  return nalezeny;
}

void JsonCtenar::selhal(Chyba c) {
  // Later failures are dropped here, which lets decoding go on after the first one.
  if (!chyba_->has_value()) *chyba_ = std::move(c);
}

std::string JsonCtenar::cestaK(std::string_view klic) const {
  // At the root there is no leading dot: "volitelny" first, then "volitelny.poradi" inside it.
  return cesta_.empty() ? std::string(klic) : cesta_ + "." + std::string(klic);
}

void JsonCtenar::spatnyTyp(const Json& j, std::string_view cekano, const std::string& kde) {
  if (kde.empty()) selhal(chybaf("json: čekal se {}, přišel {}", cekano, druhHodnoty(j)));
  else selhal(chybaf("json: u klíče {} se čekal {}, přišel {}", uvozovky(kde), cekano, druhHodnoty(j)));
}

namespace detail_json {
// Writes `cil` only on success, so a refused time leaves the field as it was.
Vysledek<void> cas(const Json& j, Cas& cil) {
  if (!j.is_string()) return selhani(chybaf("čas má být text, přišel {}", druhHodnoty(j)));
  const auto& s = j.get_ref<const std::string&>();
  const auto r = rozeberRfc3339(s);
  if (!r) return selhani(chybaf("čas {} není podle RFC 3339", uvozovky(s)));
  // Encoders write an unset time as their zero time ("0001-01-01T00:00:00Z"): no time before 1900
  // is a real one here.
  if (r->first < Rok1900) {
    cil = Cas{};
    return ok();
  }
  // Times before 1900 have already returned above, so the message needs to name only the upper
  // bound.
  if (!jeCteny(r->first)) return selhani(chybaf("čas {} je mimo rozsah (nejvýš rok 2189)", uvozovky(s)));
  cil = Cas(std::chrono::seconds(r->first)) + std::chrono::nanoseconds(r->second);
  return ok();
}
}  // namespace detail_json

}  // namespace zaklad
