// Lenient JSON records: unknown keys ignored, keys matched without regard to letter case
// (an exact match first), absent keys leave the field as it was; plus RFC 3339 times.
//
// A record is read field by field by a function found by argument-dependent lookup:
//   void dekoduj(zaklad::JsonCtenar& r, Ucet& u) { r.pole("jmeno", u.Jmeno).pole("kanal", u.Kanal); }
// A value type of its own (a tolerant integer, ...) brings
//   zaklad::Vysledek<void> zJsonu(const zaklad::Json& j, Cislo& c);
// Records are written with nlohmann's own hook, to_json(zaklad::Json&, const T&), in field order.
#pragma once

#include <chrono>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace zaklad {

// Keeps the order of keys as written (records write their fields in declaration order).
using Json = nlohmann::ordered_json;

// Parses "2026-09-03T15:04:05Z", "2026-09-03T15:04:05.5+02:00", ...; nothing when it is not RFC 3339
// or not a time this system reads (zaklad::jeCteny). A time field of a record (JsonCtenar) reads a
// time before 1900, such as an encoder's "0001-01-01T00:00:00Z", as unset (Cas{}).
std::optional<Cas> ctiRfc3339(std::string_view s);
// "2026-09-03T13:04:05Z" (UTC) or with this machine's local offset ("2026-09-03T15:04:05+02:00").
// Whole seconds, without a fraction.
std::string rfc3339(Cas c, bool mistni = false);

// Parses a whole JSON text (one value, white space around it only).
Vysledek<Json> ctiJson(std::string_view text);
// Compact (odsazeni < 0) or indented text; invalid UTF-8 in texts becomes U+FFFD.
std::string jsonText(const Json& j, int odsazeni = -1);

class JsonCtenar;

template <class T>
concept JsonZaznam = requires(JsonCtenar& r, T& t) {
  dekoduj(r, t);
};
template <class T>
concept JsonHodnota = requires(const Json& j, T& t) {
  { zJsonu(j, t) } -> std::same_as<Vysledek<void>>;
};

// A list or map with more elements than the reader allows (a typed detail of Chyba): refused before
// anything is sized for it, since a small text can hold very many small elements.
struct PrilisMnohoPrvku {
  std::string kde;
  std::size_t prvku = 0, strop = 0;
};

inline constexpr std::size_t BezStropu = std::numeric_limits<std::size_t>::max();

// Reads the members of one JSON object into a record. Failures (a value of the wrong type)
// are collected: the first one is the result, the other fields are still read.
class JsonCtenar {
 public:
  // `uzel` must outlive the reader. Every list and map below it holds at most `stropSeznamu` elements.
  explicit JsonCtenar(const Json& uzel, std::string cesta = "", std::size_t stropSeznamu = BezStropu);

  // Decodes the member `klic` into `cil` when it is present and not null.
  template <class T>
  JsonCtenar& pole(std::string_view klic, T& cil) {
    if (const Json* j = najdi(klic)) { hodnota(*j, cil, cestaK(klic)); }
    return *this;
  }

  // The member matching `klic` (exact first, then without regard to case), or nullptr.
  const Json* najdi(std::string_view klic) const;
  bool ma(std::string_view klic) const { return najdi(klic) != nullptr; }

  // Records a failure (the first one wins).
  void selhal(Chyba c);
  const std::optional<Chyba>& chyba() const { return *chyba_; }

  // Decodes any supported value; used for the members and by dekodujUzel.
  template <class T>
  void hodnota(const Json& j, T& cil, const std::string& kde);

 private:
  JsonCtenar(const Json& uzel, std::string cesta, std::shared_ptr<std::optional<Chyba>> chyba, std::size_t strop)
      : uzel_(uzel), cesta_(std::move(cesta)), chyba_(std::move(chyba)), strop_(strop) {}
  std::string cestaK(std::string_view klic) const;
  void spatnyTyp(const Json& j, std::string_view cekano, const std::string& kde);
  // False (and the failure recorded) when the list or map `j` is over the limit.
  bool vejdeSe(const Json& j, const std::string& kde);

  const Json& uzel_;
  std::string cesta_;
  std::shared_ptr<std::optional<Chyba>> chyba_;
  std::size_t strop_;
};

namespace detail_json {
template <class T>
struct jeVektor : std::false_type {};
template <class T, class A>
struct jeVektor<std::vector<T, A>> : std::true_type {};
template <class T>
struct jeMapa : std::false_type {};
template <class T, class C, class A>
struct jeMapa<std::map<std::string, T, C, A>> : std::true_type {};
template <class T>
struct jeVolitelna : std::false_type {};
template <class T>
struct jeVolitelna<std::optional<T>> : std::true_type {};
Vysledek<void> cas(const Json& j, Cas& cil);
}  // namespace detail_json

template <class T>
void JsonCtenar::hodnota(const Json& j, T& cil, const std::string& kde) {
  if constexpr (detail_json::jeVolitelna<T>::value) {
    if (j.is_null()) {
      cil.reset();
      return;
    }
    if (!cil) cil.emplace();
    hodnota(j, *cil, kde);
  } else if constexpr (std::is_same_v<T, Json>) {
    cil = j;
  } else if constexpr (JsonHodnota<T>) {
    if (auto r = zJsonu(j, cil); !r)
      selhal(obalf(r.error(), "json: {}: {}", kde.empty() ? "hodnota" : kde, r.error().text()));
  } else if (j.is_null()) {
    // null leaves plain values alone; lists and maps become empty, as Go leaves them nil
    if constexpr (detail_json::jeVektor<T>::value || detail_json::jeMapa<T>::value) cil.clear();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_string()) cil = j.template get_ref<const std::string&>();
    else spatnyTyp(j, "text", kde);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_boolean()) cil = j.template get<bool>();
    else spatnyTyp(j, "pravdivostní hodnota", kde);
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_number_unsigned()) {
      const auto v = j.template get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) cil = static_cast<T>(v);
      else spatnyTyp(j, "menší celé číslo", kde);
    } else if (j.is_number_integer()) {
      const auto v = j.template get<std::int64_t>();
      if (std::in_range<T>(v)) cil = static_cast<T>(v);
      else spatnyTyp(j, std::is_signed_v<T> ? "menší celé číslo" : "nezáporné celé číslo", kde);
    } else {
      spatnyTyp(j, "celé číslo", kde);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (j.is_number()) cil = j.template get<T>();
    else spatnyTyp(j, "číslo", kde);
  } else if constexpr (std::is_same_v<T, Cas>) {
    if (auto r = detail_json::cas(j, cil); !r) selhal(obalf(r.error(), "json: {}: {}", kde, r.error().text()));
  } else if constexpr (detail_json::jeVektor<T>::value) {
    if (!j.is_array()) return spatnyTyp(j, "seznam", kde);
    if (!vejdeSe(j, kde)) return;
    cil.clear();
    cil.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) hodnota(j[i], cil[i], kde + "[" + std::to_string(i) + "]");
  } else if constexpr (detail_json::jeMapa<T>::value) {
    if (!j.is_object()) return spatnyTyp(j, "objekt", kde);
    if (!vejdeSe(j, kde)) return;
    for (auto it = j.begin(); it != j.end(); ++it) { hodnota(it.value(), cil[it.key()], kde + "." + it.key()); }
  } else if constexpr (JsonZaznam<T>) {
    if (!j.is_object()) return spatnyTyp(j, "objekt", kde);
    JsonCtenar vnoreny(j, kde, chyba_, strop_);
    dekoduj(vnoreny, cil);
  } else {
    static_assert(sizeof(T) == 0, "typ, který JsonCtenar neumí načíst");
  }
}

// Decodes a JSON text into `cil` (a record, a list, a map, a plain value). JSON null changes
// nothing. On failure the fields read before and after the failing one keep their new values.
// A list or map over `stropSeznamu` elements fails with PrilisMnohoPrvku and stays as it was.
template <class T>
Vysledek<void> dekodujUzel(const Json& j, T& cil, std::size_t stropSeznamu = BezStropu) {
  JsonCtenar r(j, "", stropSeznamu);
  r.hodnota(j, cil, "");
  if (r.chyba()) return selhani(*r.chyba());
  return ok();
}
template <class T>
Vysledek<void> dekodujJson(std::string_view text, T& cil, std::size_t stropSeznamu = BezStropu) {
  auto j = ctiJson(text);
  if (!j) return selhani(j.error());
  return dekodujUzel(*j, cil, stropSeznamu);
}

// Encodes a value (a record with to_json, a map, a list, ...) as JSON text.
template <class T>
std::string zakodujJson(const T& hodnota, int odsazeni = -1) {
  return jsonText(Json(hodnota), odsazeni);
}

}  // namespace zaklad
