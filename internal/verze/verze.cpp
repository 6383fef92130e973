/*
 * Holds the values of the running build, turns them into texts and JSON, and compares builds by
 * version, commit and time. The overloads without arguments take a copy through Vestavene and hand
 * it to their counterparts, so only Vestavene and NastavVestavene touch the shared values, under
 * one mutex. Strojove and ZeStrojovych carry all three fields between processes, while ZPopisu
 * recovers just version and commit from a text. Novejsi and StejneSestaveni rely on Kdy, so times
 * compare as moments, not as strings.
 */
#include "verze/verze.hpp"

#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "verze/sestaveni.hpp"

namespace verze {

namespace {
std::mutex zamek;
// Returns a reference to the shared object, so callers must hold zamek for as long as they use it.
Hodnoty& vestavene() {
  static Hodnoty h{VORLANEX_SESTAVENI_VERZE, VORLANEX_SESTAVENI_OTISK, VORLANEX_SESTAVENI_POSTAVENO};
  return h;
}
constexpr const char* vyvojova = " · vývojová";
}  // namespace

Hodnoty Vestavene() {
  std::lock_guard l(zamek);
  return vestavene();
}

void NastavVestavene(Hodnoty h) {
  std::lock_guard l(zamek);
  vestavene() = std::move(h);
}

bool Vyvojova(const Hodnoty& h) { return h.Otisk.empty() || h.Postaveno.empty(); }
bool Vyvojova() { return Vyvojova(Vestavene()); }

std::optional<zaklad::Cas> Kdy(const Hodnoty& h) {
  if (h.Postaveno.empty()) return std::nullopt;
  return zaklad::ctiRfc3339(h.Postaveno);
}
std::optional<zaklad::Cas> Kdy() { return Kdy(Vestavene()); }

std::string Popis(const Hodnoty& h) {
  if (Vyvojova(h)) return h.Verze + vyvojova;
  const auto kdy = Kdy(h);
  // A build time that does not parse is shown as it was given.
  return fmt::format("{} · {} · {}", h.Verze, h.Otisk, kdy ? DatumACas(*kdy) : h.Postaveno);
}
std::string Popis() { return Popis(Vestavene()); }

std::string ProPaticku(const Hodnoty& h) { return Vyvojova(h) ? h.Verze + vyvojova : h.Verze; }
std::string ProPaticku() { return ProPaticku(Vestavene()); }

void dekoduj(zaklad::JsonCtenar& r, Hodnoty& h) {
  r.pole("verze", h.Verze).pole("otisk", h.Otisk).pole("postaveno", h.Postaveno);
}

void to_json(zaklad::Json& j, const Hodnoty& h) {
  j = zaklad::Json{{"verze", h.Verze}, {"otisk", h.Otisk}, {"postaveno", h.Postaveno}};
}

std::string Strojove(const Hodnoty& h) { return zaklad::jsonText(zaklad::Json(h)); }

zaklad::Vysledek<Hodnoty> ZeStrojovych(std::string_view text) {
  // With exceptions turned off, malformed input gives a discarded value, which the next check
  // turns into a failure.
  const auto j = zaklad::Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("verze") || !j["verze"].is_string()) {
    return zaklad::selhani("sestavení neřeklo svou verzi po položkách");
  }
  Hodnoty h;
  h.Verze = j["verze"].get<std::string>();
  // Commit and time are optional: a missing or non-string one stays empty, and the result then
  // counts as a development build.
  for (auto [klic, kam] : {std::pair{"otisk", &h.Otisk}, std::pair{"postaveno", &h.Postaveno}}) {
    if (auto i = j.find(klic); i != j.end() && i->is_string()) *kam = i->get<std::string>();
  }
  return h;
}

namespace {

// "1.10.2" as its numbers; a field that is no number counts as 0.
std::vector<long long> cisla(std::string_view v) {
  // Trailing zeros are dropped at the end, so "1.9" and "1.9.0" both give {1, 9}. One number
  // always remains: an empty text gives {0}.
  std::vector<long long> r;
  while (true) {
    const auto tecka = v.find('.');
    const std::string_view cast = v.substr(0, tecka);
    long long n = 0;
    for (char c : cast) {
      // One stray character voids the whole field: "2-rc" counts as 0, not 2.
      if (c < '0' || c > '9') {
        n = 0;
        break;
      }
      n = n * 10 + (c - '0');
    }
    r.push_back(n);
    if (tecka == std::string_view::npos) break;
    v.remove_prefix(tecka + 1);
  }
  while (r.size() > 1 && r.back() == 0) r.pop_back();
  return r;
}

}  // namespace

bool Novejsi(const Hodnoty& nova, const Hodnoty& bezi) {
  const auto a = cisla(nova.Verze), b = cisla(bezi.Verze);
  // Vectors compare number by number from the left, so {1, 10} beats {1, 9}. Time matters only
  // when the versions are equal.
  if (a != b) return a > b;
  const auto kdyNova = Kdy(nova), kdyBezi = Kdy(bezi);
  if (!kdyNova) return false;
  return !kdyBezi || *kdyNova > *kdyBezi;
}

Hodnoty ZPopisu(std::string_view popis) {
  constexpr std::string_view oddelovac = " · ";
  Hodnoty h;
  const auto prvni = popis.find(oddelovac);
  h.Verze = std::string(popis.substr(0, prvni));
  if (prvni == std::string_view::npos) return h;
  std::string_view zbytek = popis.substr(prvni + oddelovac.size());
  const std::string_view otisk = zbytek.substr(0, zbytek.find(oddelovac));
  // The marker of a development build stands where the commit would, so it must not be taken for
  // one.
  if (otisk != std::string_view(vyvojova).substr(oddelovac.size())) h.Otisk = std::string(otisk);
  return h;
}

bool StejneSestaveni(const Hodnoty& a, const Hodnoty& b) {
  // Versions are compared as text here, so "1.9" and "1.9.0" differ, although Novejsi ranks them
  // equal.
  if (a.Verze != b.Verze || a.Otisk != b.Otisk) return false;
  const auto kdyA = Kdy(a), kdyB = Kdy(b);
  return !kdyA || !kdyB || *kdyA == *kdyB;
}

std::string DatumACas(zaklad::Cas c) {
  const std::time_t t = std::chrono::floor<std::chrono::seconds>(c).time_since_epoch().count();
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts months from 0 and years from 1900.
  return fmt::format("{}. {}. {} {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

}  // namespace verze
