// Command-line flags of the roles: -x or --x, -x=v or -x v, booleans, time spans. Flags may come
// before and after the positional arguments ("--" ends the flags); a positional argument beyond
// what the role takes, a missing value and a negative number or span are errors. A line that does
// not parse prints the error and the usage and gives exit code 2; -h / -help prints the usage and
// gives 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/log.hpp"

namespace zaklad {

class Prepinace {
 public:
  explicit Prepinace(std::string jmeno) : jmeno_(std::move(jmeno)) {}

  void text(std::string jmeno, std::string* cil, std::string vychozi, std::string popis);
  void logicky(std::string jmeno, bool* cil, bool vychozi, std::string popis);
  void cele(std::string jmeno, std::int64_t* cil, std::int64_t vychozi, std::string popis);
  void cele(std::string jmeno, int* cil, int vychozi, std::string popis);
  void doba(std::string jmeno, Trvani* cil, Trvani vychozi, std::string popis);
  // How many positional arguments the role takes (none unless said).
  void pozicni(std::size_t kolik) { pozicnich_ = kolik; }
  // The usage's first line instead of "Použití <jméno>:" (where the program's help has its own).
  void nadpis(std::string text) { nadpis_ = std::move(text); }

  // Parses the arguments after the role. Nothing when the role goes on; otherwise the
  // exit code: 0 after -h with the usage written to `napoveda` (standard output), 2 after an error
  // with the error and the usage written to `log`.
  std::optional<int> zpracuj(const std::vector<std::string>& argumenty, Log& log = chyby(), Log& napoveda = vystup());
  // The same without printing: the error, or ErrNapoveda for -h.
  Vysledek<void> rozeber(const std::vector<std::string>& argumenty);

  // Arguments left after the flags (positional ones).
  const std::vector<std::string>& zbyle() const { return zbyle_; }
  std::string pouziti() const;

 private:
  struct Prepinac {
    std::string jmeno, popis, vychozi, druh;
    bool jeLogicky = false;
    std::function<Vysledek<void>(std::string_view)> nastav;
  };
  void pridej(Prepinac p);
  const Prepinac* najdi(std::string_view jmeno) const;

  std::string jmeno_, nadpis_;
  std::vector<Prepinac> prepinace_;
  std::vector<std::string> zbyle_;
  std::size_t pozicnich_ = 0;
};

// A span as help shows it, the way a flag takes it: "1m", "20s", "1h30m", "500ms".
std::string dobaZapisem(Trvani d);

// -h or -help was asked for.
extern const Chyba ErrNapoveda;

}  // namespace zaklad
