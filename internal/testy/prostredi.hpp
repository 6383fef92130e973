// Test helpers for the process environment: variables and the time zone, put back afterwards.
#pragma once

#include <optional>
#include <string>

namespace testy {

// Sets (or with nullopt removes) one environment variable until the end of the scope.
class Promenna {
 public:
  Promenna(std::string jmeno, std::optional<std::string> hodnota);
  ~Promenna();
  Promenna(const Promenna&) = delete;
  Promenna& operator=(const Promenna&) = delete;

 private:
  std::string jmeno_;
  std::optional<std::string> puvodni_;
};

// Local time follows `pasmo` ("Europe/Prague", "UTC") until the end of the scope.
class Pasmo {
 public:
  explicit Pasmo(const std::string& pasmo);
  ~Pasmo();

 private:
  std::optional<Promenna> tz_;
};

// A fresh folder under /tmp, removed with everything in it at the end of the scope.
class DocasnaSlozka {
 public:
  DocasnaSlozka();
  ~DocasnaSlozka();
  DocasnaSlozka(const DocasnaSlozka&) = delete;
  DocasnaSlozka& operator=(const DocasnaSlozka&) = delete;
  const std::string& cesta() const { return cesta_; }
  // The folder joined with `nazev`.
  std::string operator/(const std::string& nazev) const { return cesta_ + "/" + nazev; }

 private:
  std::string cesta_;
};

}  // namespace testy
