/*
 * Finds the invitation code that came with a program by trying sources in order: the download
 * addresses recorded on the file, the parts of its path, then the saved invitation file. Codes
 * from addresses and names go through the same cleaning and validity check, and an empty string
 * means "no code here", which sends the search on to the next source.
 */
#include "portal/pozvanky.hpp"

#include <optional>
#include <sys/types.h>
#include <sys/xattr.h>

#include "portal/stav.hpp"
#include "zaklad/http.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace portal {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query component decoded ("+" is a space); nothing for a broken escape.
std::optional<std::string> odescapuj(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r.push_back(' ');
    } else if (s[i] == '%') {
      // Both digits must exist: in "%4" the index i + 2 equals the size, so the text is refused.
      // "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= s.size()) return std::nullopt;
      const int a = hex(s[i + 1]), b = hex(s[i + 2]);
      if (a < 0 || b < 0) return std::nullopt;
      r.push_back(static_cast<char>(a * 16 + b));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// The first value of `klic` in a query ("a=1&b=2"), empty when absent.
std::string hodnotaDotazu(std::string_view dotaz, std::string_view klic) {
  while (!dotaz.empty()) {
    const auto amp = dotaz.find('&');
    std::string_view dvojice = dotaz.substr(0, amp);
    dotaz = amp == std::string_view::npos ? std::string_view{} : dotaz.substr(amp + 1);
    const auto rovnase = dvojice.find('=');
    auto k = odescapuj(dvojice.substr(0, rovnase));
    auto v = odescapuj(rovnase == std::string_view::npos ? std::string_view{} : dvojice.substr(rovnase + 1));
    // A pair with a broken escape is passed over without spoiling the rest of the query. The first
    // match wins, even with an empty value.
    if (k && v && *k == klic) return *v;
  }
  return "";
}

std::string platnyNeboNic(std::string_view kod) {
  std::string k = UklidKodPozvanky(kod);
  return JePlatnyKodPozvanky(k) ? k : "";
}

std::string atribut(const std::string& cesta, const char* jmeno) {
  // 64 KiB is the largest attribute value Linux allows, so one call is enough and no size query is
  // needed.
  std::string hodnota(64 << 10, '\0');
  const ssize_t n = ::getxattr(cesta.c_str(), jmeno, hodnota.data(), hodnota.size());
  // A missing attribute, a failed call and an empty value all count as nothing recorded.
  if (n <= 0) return "";
  hodnota.resize(static_cast<std::size_t>(n));
  return std::string(zaklad::orizniMezery(hodnota));
}

}  // namespace

std::string kodZOdkazu(std::string_view adresa) {
  const std::string_view a = zaklad::orizniMezery(adresa);
  if (a.empty()) return "";
  auto casti = zaklad::rozeberAdresu(a);
  if (!casti) return "";
  return platnyNeboNic(hodnotaDotazu(casti->dotaz, "pozvanka"));
}

std::string kodZCasti(std::string_view cast) {
  // The order matters for "app-k3m9x2p7q4 (2).exe": cutting at " (" removes the copy number and
  // the extension together. Without a copy number the last dot is cut next, and the code is what
  // follows the last hyphen.
  if (const auto z = cast.find(" ("); z != std::string_view::npos) cast = cast.substr(0, z);
  if (const auto tecka = cast.rfind('.');
      tecka != std::string_view::npos && cast.find_first_of("/\\", tecka) == std::string_view::npos) {
    cast = cast.substr(0, tecka);
  }
  const auto pomlcka = cast.rfind('-');
  if (pomlcka == std::string_view::npos) return "";
  return platnyNeboNic(cast.substr(pomlcka + 1));
}

std::string KodZCesty(std::string_view cesta) {
  if (cesta.empty()) return "";
  std::string c(cesta);
  // Both separators become "/", so one search splits either style of path. It works on the copy,
  // which zbytek then views.
  std::replace(c.begin(), c.end(), '\\', '/');
  // From the file name back toward the first folder: the installer's own name wins over a folder
  // that merely ends like a code ("zaloha-20250101").
  std::string_view zbytek = c;
  while (true) {
    const auto lomitko = zbytek.rfind('/');
    if (auto kod = kodZCasti(lomitko == std::string_view::npos ? zbytek : zbytek.substr(lomitko + 1)); !kod.empty())
      return kod;
    if (lomitko == std::string_view::npos) return "";
    zbytek = zbytek.substr(0, lomitko);
  }
}

std::string kodZeStazeni(std::string_view cesta) {
  // Browsers on this platform record where a download came from in extended attributes.
  const std::string c(cesta);
  const std::string odkud = atribut(c, "user.xdg.origin.url");
  // A recorded origin decides alone; the referrer is read only when the origin is missing or
  // empty.
  if (!odkud.empty()) return kodZOdkazu(odkud);
  return kodZOdkazu(atribut(c, "user.xdg.referrer.url"));
}

std::string NactiPozvanku(std::string_view cesta, const std::function<bool(const std::string&)>& znamy) {
  if (auto k = kodZeStazeni(cesta); !k.empty()) return k;
  // Only a code taken from the path is put to znamy; one from the download address is returned
  // without asking.
  if (auto k = KodZCesty(cesta); !k.empty() && znamy(k)) return k;
  auto soubor = CestaKPozvance();
  if (!soubor) return "";
  auto obsah = zaklad::prectiSoubor(*soubor, 4096);
  return obsah ? UklidKodPozvanky(*obsah) : "";
}

}  // namespace portal
