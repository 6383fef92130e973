#include "prikazy/pokyny/souhlas.hpp"

#include <charconv>

#include <fmt/format.h>

#include "zaklad/text.hpp"

namespace prikazy {

namespace {

// Decimal digits only, the whole text.
std::optional<std::uint64_t> cislo(std::string_view t) {
  std::uint64_t c = 0;
  if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
  const auto [konec, ec] = std::from_chars(t.data(), t.data() + t.size(), c);
  if (ec != std::errc{} || konec != t.data() + t.size()) return std::nullopt;
  return c;
}

// What follows the marker when the trimmed line begins with it and holds no other line break: the
// writer starts every such line on a line of its own, so a marker inside other output (a file name,
// a log line quoting it) or on the tail of a cut line is not one.
std::optional<std::string_view> zaZnackou(std::string_view radek, std::string_view znacka) {
  radek = zaklad::orizniMezery(radek);
  if (!radek.starts_with(znacka) || radek.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return radek.substr(znacka.size());
}

}  // namespace

std::string RadekDotazuNahravani(std::uint64_t id, std::string_view technik) {
  std::string jmeno(technik);
  for (char& c : jmeno) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return fmt::format("\n{}{}:{}\n", ZnackaDotazuNahravani, id, jmeno);
}

std::string RadekZruseniDotazuNahravani(std::uint64_t id) {
  return fmt::format("\n{}{}\n", ZnackaZruseniDotazuNahravani, id);
}

std::string OdpovedNaDotazNahravani(std::uint64_t id, bool ano) {
  return fmt::format("{}{}:{}\n", ZnackaOdpovediNahravani, id, ano ? "ano" : "ne");
}

std::string RadekPrenosuHotovo() { return fmt::format("\n{}\n", ZnackaPrenosuHotovo); }

bool JeRadekPrenosuHotovo(std::string_view radek) { return zaklad::orizniMezery(radek) == ZnackaPrenosuHotovo; }

std::optional<DotazNahravaniRozebrany> RozeberDotazNahravani(std::string_view radek) {
  auto zbytek = zaZnackou(radek, ZnackaDotazuNahravani);
  if (!zbytek) return std::nullopt;
  const auto dvojtecka = zbytek->find(':');
  if (dvojtecka == std::string_view::npos) return std::nullopt;
  auto id = cislo(zbytek->substr(0, dvojtecka));
  if (!id) return std::nullopt;
  return DotazNahravaniRozebrany{*id, std::string(zaklad::orizniMezery(zbytek->substr(dvojtecka + 1)))};
}

std::optional<std::uint64_t> RozeberZruseniDotazuNahravani(std::string_view radek) {
  auto zbytek = zaZnackou(radek, ZnackaZruseniDotazuNahravani);
  if (!zbytek) return std::nullopt;
  return cislo(zaklad::orizniMezery(*zbytek));
}

std::optional<OdpovedNahravaniRozebrana> RozeberOdpovedNahravani(std::string_view radek) {
  const auto zbytek = zaZnackou(radek, ZnackaOdpovediNahravani);
  if (!zbytek) return std::nullopt;
  const auto dvojtecka = zbytek->find(':');
  if (dvojtecka == std::string_view::npos) return std::nullopt;
  const std::string_view odpoved = zbytek->substr(dvojtecka + 1);
  if (odpoved != "ano" && odpoved != "ne") return std::nullopt;
  auto id = cislo(zbytek->substr(0, dvojtecka));
  if (!id) return std::nullopt;
  return OdpovedNahravaniRozebrana{*id, odpoved == "ano"};
}

}  // namespace prikazy
