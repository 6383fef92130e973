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

// What follows the marker, when the line has it.
std::optional<std::string_view> zaZnackou(std::string_view radek, std::string_view znacka) {
  const auto i = radek.find(znacka);
  if (i == std::string_view::npos) return std::nullopt;
  return radek.substr(i + znacka.size());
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

std::optional<DotazNahravaniRozebrany> RozeberDotazNahravani(std::string_view radek) {
  auto zbytek = zaZnackou(radek, ZnackaDotazuNahravani);
  if (!zbytek) return std::nullopt;
  const auto dvojtecka = zbytek->find(':');
  auto id = cislo(zbytek->substr(0, dvojtecka));
  if (!id) return std::nullopt;
  DotazNahravaniRozebrany d{*id, {}};
  if (dvojtecka != std::string_view::npos) d.Technik = zaklad::orizniMezery(zbytek->substr(dvojtecka + 1));
  return d;
}

std::optional<std::uint64_t> RozeberZruseniDotazuNahravani(std::string_view radek) {
  auto zbytek = zaZnackou(radek, ZnackaZruseniDotazuNahravani);
  if (!zbytek) return std::nullopt;
  return cislo(zaklad::orizniMezery(*zbytek));
}

std::optional<OdpovedNahravaniRozebrana> RozeberOdpovedNahravani(std::string_view radek) {
  radek = zaklad::orizniMezery(radek);
  if (radek.size() <= ZnackaOdpovediNahravani.size() || !radek.starts_with(ZnackaOdpovediNahravani)) {
    return std::nullopt;
  }
  radek.remove_prefix(ZnackaOdpovediNahravani.size());
  const auto dvojtecka = radek.find(':');
  if (dvojtecka == std::string_view::npos) return std::nullopt;
  const std::string_view odpoved = radek.substr(dvojtecka + 1);
  if (odpoved != "ano" && odpoved != "ne") return std::nullopt;
  auto id = cislo(radek.substr(0, dvojtecka));
  if (!id) return std::nullopt;
  return OdpovedNahravaniRozebrana{*id, odpoved == "ano"};
}

}  // namespace prikazy
