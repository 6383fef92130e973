/*
 * Turns a role's command line into values in the caller's variables. Registering a flag writes its
 * default to the target at once and stores a setter that captures the raw pointer, so targets have
 * to outlive parsing. Parsing walks the arguments once from left to right, looks flags up by name
 * and calls their setters; a failure stops it there, and targets set earlier keep their new
 * values. A wrapper adds printing and exit codes, and the usage text is built from the same
 * registrations.
 */
#include "zaklad/prepinace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "zaklad/text.hpp"

namespace zaklad {

const Chyba ErrNapoveda = Chyba::pevna("nápověda");

namespace {
// The match is exact: other spellings such as "yes" or "tRUE" give nothing, which the flag's
// setter reports as an error.
std::optional<bool> logickaHodnota(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") return false;
  return std::nullopt;
}

// Reads an optional sign, then decimal or 0x digits, into an unsigned 64-bit magnitude and checks
// that against T, so one parser serves both widths. The whole text has to be consumed: "12k" is
// refused.
template <class T>
Vysledek<T> celeCislo(std::string_view v) {
  T x{};
  int zaklad = 10;
  std::string_view s = v;
  bool minus = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    minus = s[0] == '-';
    s.remove_prefix(1);
  }
  // A bare "0x" is too short for this branch and then fails as decimal at the x. A leading zero
  // does not mean octal: "010" is 10.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    zaklad = 16;
    s.remove_prefix(2);
  }
  std::uint64_t u = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, zaklad);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return selhani("neplatné číslo");
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (u > max + (minus ? 1 : 0)) return selhani("číslo je mimo rozsah");
  // Negating u - 1 and then subtracting one reaches the type's minimum without overflow: for 2^63
  // it is -(2^63 - 1) - 1. For "-0" the unsigned wrap gives -1, then 1 - 1 = 0.
  x = minus ? static_cast<T>(-static_cast<std::int64_t>(u - 1) - 1) : static_cast<T>(u);
  return x;
}
}  // namespace

void Prepinace::pridej(Prepinac p) { prepinace_.push_back(std::move(p)); }

void Prepinace::text(std::string jmeno, std::string* cil, std::string vychozi, std::string popis) {
  *cil = vychozi;
  pridej({std::move(jmeno), std::move(popis), vychozi.empty() ? "" : uvozovky(vychozi), "text", false,
          [cil](std::string_view v) -> Vysledek<void> {
            *cil = std::string(v);
            return ok();
          }});
}

void Prepinace::logicky(std::string jmeno, bool* cil, bool vychozi, std::string popis) {
  *cil = vychozi;
  pridej({std::move(jmeno), std::move(popis), vychozi ? "zapnuto" : "", "", true,
          [cil](std::string_view v) -> Vysledek<void> {
            auto b = logickaHodnota(v);
            if (!b) return selhani("neplatná logická hodnota");
            *cil = *b;
            return ok();
          }});
}

void Prepinace::cele(std::string jmeno, std::int64_t* cil, std::int64_t vychozi, std::string popis) {
  *cil = vychozi;
  pridej({std::move(jmeno), std::move(popis), vychozi ? std::to_string(vychozi) : "", "číslo", false,
          [cil](std::string_view v) -> Vysledek<void> {
            auto x = celeCislo<std::int64_t>(v);
            if (!x) return selhani(x.error());
            // The parser accepts a sign, so negatives are refused here; "-0" still passes as 0.
            if (*x < 0) return selhani("číslo nesmí být záporné");
            *cil = *x;
            return ok();
          }});
}

void Prepinace::cele(std::string jmeno, int* cil, int vychozi, std::string popis) {
  *cil = vychozi;
  pridej({std::move(jmeno), std::move(popis), vychozi ? std::to_string(vychozi) : "", "číslo", false,
          [cil](std::string_view v) -> Vysledek<void> {
            auto x = celeCislo<int>(v);
            if (!x) return selhani(x.error());
            if (*x < 0) return selhani("číslo nesmí být záporné");
            *cil = *x;
            return ok();
          }});
}

void Prepinace::doba(std::string jmeno, Trvani* cil, Trvani vychozi, std::string popis) {
  *cil = vychozi;
  pridej({std::move(jmeno), std::move(popis), vychozi.count() ? dobaZapisem(vychozi) : "", "doba", false,
          [cil](std::string_view v) -> Vysledek<void> {
            auto d = ctiTrvani(v);
            if (!d) return selhani(d.error());
            if (d->count() < 0) return selhani("doba nesmí být záporná");
            *cil = *d;
            return ok();
          }});
}

// With a name registered twice the first one wins. The pointer goes into prepinace_ and holds
// until another flag is added.
const Prepinace::Prepinac* Prepinace::najdi(std::string_view jmeno) const {
  for (const auto& p : prepinace_)
    if (p.jmeno == jmeno) return &p;
  return nullptr;
}

Vysledek<void> Prepinace::rozeber(const std::vector<std::string>& argumenty) {
  zbyle_.clear();
  for (std::size_t i = 0; i < argumenty.size(); ++i) {
    std::string_view a = argumenty[i];
    if (a.size() < 2 || a[0] != '-') {  // a positional argument; flags may follow it
      zbyle_.emplace_back(a);
      continue;
    }
    std::size_t pomlcek = 1;
    if (a[1] == '-') {
      if (a.size() == 2) {  // "--" ends the flags
        zbyle_.insert(zbyle_.end(), argumenty.begin() + static_cast<std::ptrdiff_t>(i) + 1, argumenty.end());
        break;
      }
      pomlcek = 2;
    }
    std::string_view jmeno = a.substr(pomlcek);
    if (jmeno.empty() || jmeno[0] == '-' || jmeno[0] == '=')
      return selhani("špatný zápis přepínače: " + std::string(a));
    std::optional<std::string_view> hodnota;
    // Split at the first =, so the value may contain more of them: -x=a=b gives a=b. With -x= the
    // value is empty, which differs from having none.
    if (const auto rovno = jmeno.find('='); rovno != std::string_view::npos) {
      hodnota = jmeno.substr(rovno + 1);
      jmeno = jmeno.substr(0, rovno);
    }
    const Prepinac* p = najdi(jmeno);
    if (!p) {
      // Asked only after the lookup, so a role may register its own h or help.
      if (jmeno == "h" || jmeno == "help") return selhani(ErrNapoveda);
      return selhani("neznámý přepínač: -" + std::string(jmeno));
    }
    if (p->jeLogicky) {
      // A boolean does not take the next argument: in "-x false" the flag becomes true and "false"
      // stays positional.
      if (auto r = p->nastav(hodnota.value_or("true")); !r)
        return selhani(fmt::format("neplatná hodnota {} přepínače -{}: {}", uvozovky(hodnota.value_or("")), jmeno,
                                   r.error().text()));
    } else {
      if (!hodnota) {
        if (i + 1 >= argumenty.size()) return selhani("přepínač potřebuje hodnotu: -" + std::string(jmeno));
        // The next argument is taken whatever it looks like, so "-x -5" hands "-5" to the setter;
        // ++i keeps the loop from reading it again.
        hodnota = argumenty[++i];
      }
      if (auto r = p->nastav(*hodnota); !r)
        return selhani(
            fmt::format("neplatná hodnota {} přepínače -{}: {}", uvozovky(*hodnota), jmeno, r.error().text()));
    }
  }
  if (zbyle_.size() > pozicnich_) {
    return selhani(fmt::format("nečekaný argument {}{}", uvozovky(zbyle_[pozicnich_]),
                               pozicnich_ == 0 ? " (tahle role bere jen přepínače)" : ""));
  }
  return ok();
}

std::string Prepinace::pouziti() const {
  std::string r = (nadpis_.empty() ? "Použití " + jmeno_ + ":" : nadpis_) + "\n";
  auto serazene = prepinace_;
  std::sort(serazene.begin(), serazene.end(), [](const auto& a, const auto& b) { return a.jmeno < b.jmeno; });
  bool doby = false, zapnute = false;
  for (const auto& p : serazene) {
    r += "  -" + p.jmeno;
    if (!p.druh.empty()) r += " " + p.druh;
    r += "\n    \t" + p.popis;
    if (!p.vychozi.empty()) r += " (výchozí " + p.vychozi + ")";
    r += "\n";
    doby = doby || p.druh == "doba";
    zapnute = zapnute || (p.jeLogicky && !p.vychozi.empty());
  }
  if (doby) r += "Doba se píše s jednotkou, bez mezery: 500ms, 20s, 5m, 1h30m.\n";
  if (zapnute) r += "Zapnutý přepínač se vypíná zápisem -jméno=false.\n";
  return r;
}

std::string dobaZapisem(Trvani d) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(d).count();
  // Anything but whole seconds stays in milliseconds: 1500 ms gives "1500ms". Zero is handled here
  // too, since the code below would return an empty string for it.
  if (ms % 1000 != 0 || ms == 0) return fmt::format("{}ms", ms);
  std::string r;
  const auto pridej = [&r](std::int64_t n, std::string_view jednotka) {
    if (n != 0) r += fmt::format("{}{}", n, jednotka);
  };
  const auto s = ms / 1000;
  // Zero parts are left out: 5400 s gives 1 h, 5400 / 60 % 60 = 30 m and 0 s, so "1h30m".
  pridej(s / 3600, "h");
  pridej(s / 60 % 60, "m");
  pridej(s % 60, "s");
  return r;
}

std::optional<int> Prepinace::zpracuj(const std::vector<std::string>& argumenty, Log& log, Log& napoveda) {
  auto r = rozeber(argumenty);
  if (r) return std::nullopt;
  if (je(r.error(), ErrNapoveda)) {
    napoveda.pis(pouziti());
    return 0;
  }
  log.pis(r.error().text());
  log.pis(pouziti());
  return 2;
}

}  // namespace zaklad
