#include "kod/kod.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"

namespace kod {

namespace {

// Words that look like codes but never are: the product's own name, as in a link.
constexpr std::array<std::string_view, 1> zapovezena{"vorlanex"};

constexpr std::string_view slovoOdkazu = "pozvanka";

bool pismenoNeboCislice(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool jeZAbecedy(std::string_view token, std::string_view abeceda) {
  for (char c : token) {
    if (abeceda.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool jeZapovezeny(std::string_view token) {
  for (auto slovo : zapovezena) {
    if (token == slovo) return true;
  }
  return false;
}

// The text in lower case. Of all characters outside ASCII only two have a lower-case form that holds
// ASCII letters: the Kelvin sign (k) and the capital I with a dot (i and a combining dot); every
// other one stays outside ASCII when lowered and so only separates tokens, whatever its form. The
// order of positions is kept, which is all the search needs of them.
std::string mala(std::string_view text) {
  std::string vysledek;
  vysledek.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      vysledek.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t zacatek = i;
    const std::int32_t znak = zaklad::dalsiZnak(text, i);
    if (znak == 0x212A) {
      vysledek.push_back('k');
    } else if (znak == 0x130) {
      vysledek.append("i\xCC\x87");
    } else {
      vysledek.append(text.substr(zacatek, i - zacatek));
    }
  }
  return vysledek;
}

}  // namespace

std::string VytahniKod(std::string_view text, int delka, std::string_view abeceda) {
  if (delka <= 0) return {};
  const std::string male = mala(text);
  const std::string_view t = male;
  const std::size_t posledni = t.rfind(slovoOdkazu);
  const std::size_t hranice =
      posledni == std::string_view::npos ? std::string_view::npos : posledni + slovoOdkazu.size();

  std::string_view prvni, zaHranici;
  bool maPrvni = false, maZaHranici = false;
  std::size_t i = 0;
  while (i < t.size()) {
    if (!pismenoNeboCislice(t[i])) {
      ++i;
      continue;
    }
    const std::size_t zacatek = i;
    while (i < t.size() && pismenoNeboCislice(t[i])) ++i;
    const std::string_view token = t.substr(zacatek, i - zacatek);
    if (token.size() != static_cast<std::size_t>(delka) || !jeZAbecedy(token, abeceda) || jeZapovezeny(token)) continue;
    // "abcdefgh.example" or "abcdefgh:443" is a name, not a code; a full stop ending a sentence is not.
    if (i + 1 < t.size() && (t[i] == '.' || t[i] == ':') && pismenoNeboCislice(t[i + 1])) continue;
    if (!maPrvni) {
      prvni = token;
      maPrvni = true;
    }
    if (!maZaHranici && hranice != std::string_view::npos && zacatek >= hranice) {
      zaHranici = token;
      maZaHranici = true;
    }
  }
  if (maZaHranici) return std::string(zaHranici);
  return std::string(prvni);
}

std::string VytahniKodPozvanky(std::string_view text) { return VytahniKod(text, DelkaPozvanky, AbecedaPozvanky); }

std::string UklidKodPozvanky(std::string_view kod) {
  std::string_view k = zaklad::orizniMezery(kod);
  auto okraj = [](char c) { return c == '-' || c == '_' || c == '.'; };
  while (!k.empty() && okraj(k.front())) k.remove_prefix(1);
  while (!k.empty() && okraj(k.back())) k.remove_suffix(1);
  return zaklad::mala(k);
}

bool JePlatnyKodPozvanky(std::string_view kod) {
  return kod.size() >= 8 && kod.size() <= 64 &&
         std::ranges::all_of(kod, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string KodZOdkazu(std::string_view odkaz) {
  constexpr std::string_view predpona = "vorlanex://pozvanka/";
  std::string_view o = zaklad::orizniMezery(odkaz);
  if (o.size() < predpona.size() || zaklad::mala(o.substr(0, predpona.size())) != predpona) return "";
  o.remove_prefix(predpona.size());
  while (!o.empty() && o.front() == '/') o.remove_prefix(1);
  while (!o.empty() && o.back() == '/') o.remove_suffix(1);
  std::string k = UklidKodPozvanky(o);
  return JePlatnyKodPozvanky(k) ? k : "";
}

}  // namespace kod
