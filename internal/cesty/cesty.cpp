/*
 * Builds folder paths as text: the per-user ones from the environment, the service's and the
 * program's from fixed strings. A per-user getter hands a variable name, a default below the home
 * folder and a tail to vXdg, which gets the base from xdg and appends the tail with spoj. The
 * environment is read anew on each call, so a changed variable shows in the next result. Nothing
 * here creates a folder or checks that it exists.
 */
#include "cesty/cesty.hpp"

#include <cstdlib>

namespace cesty {

namespace {

constexpr const char* program = "vorlanex";

// Adds a slash only where one is lacking: "/home/eva/" and ".config" give "/home/eva/.config". An
// empty first part gets none, so the result stays relative.
std::string spoj(std::string_view a, std::string_view b) {
  std::string r(a);
  if (!r.empty() && r.back() != '/') r.push_back('/');
  r.append(b);
  return r;
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder joined with `vychozi`.
zaklad::Vysledek<std::string> xdg(const char* promenna, std::string_view vychozi) {
  // An empty value has its terminating zero at v[0], so it falls through to HOME like a relative
  // one.
  if (const char* v = std::getenv(promenna); v && v[0] == '/') return std::string(v);
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return spoj(home, vychozi);
  return zaklad::selhani(
      zaklad::chybaf("nejde zjistit složku uživatele: není nastavená proměnná {} ani HOME", promenna));
}

zaklad::Vysledek<std::string> vXdg(const char* promenna, std::string_view vychozi, std::string_view nazev) {
  auto z = xdg(promenna, vychozi);
  if (!z) return z;
  return spoj(*z, nazev);
}

}  // namespace

std::string DataSluzby() { return "/var/lib/vorlanex"; }

zaklad::Vysledek<std::string> DataUzivatele() { return vXdg("XDG_CONFIG_HOME", ".config", program); }

zaklad::Vysledek<std::string> StavUzivatele() { return vXdg("XDG_STATE_HOME", ".local/state", program); }

zaklad::Vysledek<std::string> PrenosyUzivatele() { return vXdg("XDG_STATE_HOME", ".local/state", "vorlanex/prenosy"); }

zaklad::Vysledek<std::string> PrenosyStrojeUzivatele() {
  return vXdg("XDG_STATE_HOME", ".local/state", "vorlanex/prenosy-stroje");
}

zaklad::Vysledek<std::string> ZaznamyUzivatele() { return vXdg("XDG_DATA_HOME", ".local/share", "vorlanex/zaznamy"); }

zaklad::Vysledek<std::string> AktualizaceUzivatele() {
  return vXdg("XDG_CACHE_HOME", ".cache", "vorlanex/aktualizace");
}

zaklad::Vysledek<std::string> SlozkaProgramu() { return std::string("/opt/vorlanex"); }

// Dereferenced without a check, since SlozkaProgramu returns a fixed text and has no failing path.
zaklad::Vysledek<std::string> Program() { return spoj(*SlozkaProgramu(), program); }

std::string StaraDataSluzby() { return "/var/opt/vorlanex"; }

zaklad::Vysledek<std::string> StaraDataUzivatele() { return vXdg("XDG_CONFIG_HOME", ".config", "vorlanex-klient"); }

zaklad::Vysledek<std::string> StaraSlozkaProgramuUzivatele() { return vXdg("XDG_DATA_HOME", ".local/share", program); }

zaklad::Vysledek<std::string> StarePrenosyUzivatele() { return vXdg("XDG_CONFIG_HOME", ".config", "vorlanex/prenosy"); }

zaklad::Vysledek<std::string> StarePrenosyStrojeUzivatele() {
  return vXdg("XDG_CONFIG_HOME", ".config", "vorlanex/prenosy-stroje");
}

zaklad::Vysledek<std::string> StareZaznamyUzivatele() { return vXdg("XDG_CACHE_HOME", ".cache", "vorlanex/zaznamy"); }

std::string ProtokolSluzbyV(std::string_view slozka) { return spoj(slozka, "sluzba.log"); }

}  // namespace cesty
