// The controller's installation hooks set to the installation for all users of this platform.
#include "aplikace/usazeni.hpp"

#include <filesystem>

#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/zakaznik/sonda.hpp"
#include "cesty/cesty.hpp"
#include "instalace/instalace.hpp"
#include "instalace/stopy.hpp"
#include "okno/most/texty.hpp"
#include "sluzba/sluzba.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

namespace fs = std::filesystem;

namespace {

// The installation's error as the window reads it: its cause and whether the program is in place.
zaklad::Chyba proOkno(const zaklad::Chyba& c) {
  return zaklad::Chyba::sDetailem(
      c.text(), okno::ChybaInstalace{instalace::PricinaChyby(c), instalace::JeUsazeno(c), c.text()}, c);
}

// /proc/self/exe names the program with links resolved: the folder is compared the same way.
std::string bezOdkazu(const std::string& cesta) {
  std::error_code e;
  auto c = fs::weakly_canonical(fs::path(cesta), e);
  return e ? cesta : c.string();
}

}  // namespace

void zapojInstalaci() {
  nastavInstalator([](const VolbyInstalace& v) -> zaklad::Vysledek<void> {
    instalace::Volby iv{v.ZastupceNaPlose, v.ZastupceVNabidce, v.SpustitPoPrihlaseni,
                        v.Seznameni,       v.Prubeh,           v.Zastaveni};
    if (auto r = instalace::Nainstaluj(iv); !r) return zaklad::selhani(proOkno(r.error()));
    return zaklad::ok();
  });
  Usazeni u;
  u.nainstalovano = instalace::Nainstalovano;
  u.cesta = [] {
    auto c = instalace::cil();
    return c ? sluzba::vSystemu(*c) : std::string();
  };
  u.spust = instalace::SpustZnovuS;
  u.spoustetPoPrihlaseni = [] { return instalace::SpoustetPoPrihlaseni(); };
  u.nastavSpousteniPoPrihlaseni = [](bool zapnout) { return instalace::NastavSpousteniPoPrihlaseni(zapnout); };
  u.odinstaluj = instalace::Odinstaluj;
  nastavUsazeni(std::move(u));
  // No firewall rules: an accept in a table of our own lifts no other table's drop, and the
  // sessions need no inbound port.
  nastavNastaveniSluzby([](const std::string& seznameni, const std::string& slozka) -> zaklad::Vysledek<void> {
    return sluzba::Nastav({seznameni, slozka});
  });
}

bool prejdiNaInstalaciProVsechny(const std::vector<std::string>& argumenty) {
  auto ja = sluzba::VlastniCesta();
  auto stara = cesty::StaraSlozkaProgramuUzivatele();
  if (!ja || !stara) return false;
  // Linux folders differ by case: only the very folder counts.
  if (!sluzba::stejnaCesta(bezOdkazu(fs::path(*ja).parent_path().string()), bezOdkazu(*stara))) return false;
  auto program = instalace::cil();
  std::error_code e;
  if (!program || !fs::exists(*program, e)) return false;  // no other copy: this one goes on
  if (instalace::UklidStarouInstalaciUzivatele()) {
    if (auto r = instalace::NastavSpousteniPoPrihlaseni(true, {sluzba::prostredi().koren, ""}); !r) {
      zaklad::loguj("⚠ spouštění po přihlášení po přechodu: {}", r.error().text());
    }
  }
  if (auto r = instalace::SpustZnovuS(*program, argumenty); !r) {
    zaklad::loguj("⚠ přechod na program v /opt/vorlanex: {}", r.error().text());
    return false;
  }
  return true;
}

}  // namespace aplikace
