// Connecting by a support number and the portal page.
#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/pripojeni.hpp"
#include "aplikace/technik/technik.hpp"
#include "portal/klient.hpp"

namespace aplikace {

okno::PopisZadosti popisNeuspechuKodu(const zaklad::Chyba& c) {
  const auto* p = zaklad::jako<portal::Chyba>(c);
  return okno::ProNeuspechZadosti(p ? std::string_view(p->DuvodKod) : std::string_view(), c.text());
}

void Pripojeni::pripojNaKod(const std::string& kod) {
  const auto k = klientTechnika(a_);
  if (!k) {
    stav("Nejdřív se přihlas jako technik.");
    return;
  }
  stav(okno::ProFaziZadosti(okno::FazeZadosti::Hledam).Veta());
  auto odpoved = k->PripojNaKod(
      kod, [this] { stav(okno::ProFaziZadosti(okno::FazeZadosti::CekamNaZakaznika).Veta()); }, hodiny_);
  if (!odpoved) {
    stav(popisNeuspechuKodu(odpoved.error()).Veta());
    otevriStaziku(odpoved.error());
    return;
  }
  stav(okno::ProFaziZadosti(okno::FazeZadosti::Povolil).Veta());
  zavolej(okno_.vyprazdniKod);
  otevriPlochu(0, kod, *odpoved);
}

void Pripojeni::otevriPortal() {
  if (a_.portalAdresa.empty()) {
    stav("Adresa portálu není známá, odkaz se nedá otevřít.");
    return;
  }
  if (!okno_.otevri) return;
  if (auto r = okno_.otevri(a_.portalAdresa); !r) stav(fmt::format("Prohlížeč se neotevřel: {}", r.error()));
}

void pripojNaKod(Aplikace& a, std::string kod) {
  if (auto p = a.technik->pripojeni) p->pripojNaKod(kod);
}
void otevriPortal(Aplikace& a) {
  if (auto p = a.technik->pripojeni) p->otevriPortal();
}

}  // namespace aplikace
