// The controller's installation hooks set to the installation for all users of this platform.
#include "aplikace/usazeni.hpp"

#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/zakaznik/sonda.hpp"
#include "instalace/instalace.hpp"
#include "instalace/stopy.hpp"
#include "okno/most/texty.hpp"
#include "sluzba/sluzba.hpp"

namespace aplikace {

namespace {

// The installation's error as the window reads it: its cause and whether the program is in place.
zaklad::Chyba proOkno(const zaklad::Chyba& c) {
  return zaklad::Chyba::sDetailem(c.text(), okno::ChybaInstalace{instalace::PricinaChyby(c), instalace::JeUsazeno(c), c.text()}, c);
}

}  // namespace

void zapojInstalaci() {
  nastavInstalator([](const VolbyInstalace& v) -> zaklad::Vysledek<void> {
    instalace::Volby iv{v.ZastupceNaPlose, v.ZastupceVNabidce, v.SpustitPoPrihlaseni, v.Seznameni, v.Prubeh};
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

}  // namespace aplikace
