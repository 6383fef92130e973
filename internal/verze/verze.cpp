#include "verze/verze.hpp"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "verze/sestaveni.hpp"

namespace verze {

namespace {
std::mutex zamek;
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
  return fmt::format("{} · {} · {}", h.Verze, h.Otisk, kdy ? DatumACas(*kdy) : h.Postaveno);
}
std::string Popis() { return Popis(Vestavene()); }

std::string ProPaticku(const Hodnoty& h) { return Vyvojova(h) ? h.Verze + vyvojova : h.Verze; }
std::string ProPaticku() { return ProPaticku(Vestavene()); }

std::string DatumACas(zaklad::Cas c) {
  const std::time_t t = std::chrono::floor<std::chrono::seconds>(c).time_since_epoch().count();
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{}. {}. {} {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

}  // namespace verze
