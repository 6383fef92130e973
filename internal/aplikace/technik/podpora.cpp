// Connecting by a support number and the portal page.
#include <fmt/format.h>

#include <stop_token>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/pripojeni.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "portal/klient.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

okno::PopisZadosti popisNeuspechuKodu(const zaklad::Chyba& c) {
  const auto* p = zaklad::jako<portal::Chyba>(c);
  return okno::ProNeuspechZadosti(p ? std::string_view(p->DuvodKod) : std::string_view(), c.text());
}

void Pripojeni::pripojNaKod(const std::string& kod) {
  const auto [k, odhlaseni] = a_.technik->prihlaseni
                                  ? a_.technik->prihlaseni->klientDoOdhlaseni()
                                  : std::pair<std::shared_ptr<const portal::Klient>, std::stop_token>{};
  if (!k) {
    stav("Nejdřív se přihlas jako technik.");
    return;
  }
  // A sign-out ends the wait for the customer after the call under way, whose answer may be a
  // session the portal made meanwhile; the application's end breaks the call off.
  stav(okno::ProFaziZadosti(okno::FazeZadosti::Hledam).Veta());
  auto odpoved = k->PripojNaKod(
      kod, [this] { stav(okno::ProFaziZadosti(okno::FazeZadosti::CekamNaZakaznika).Veta()); }, hodiny_, odhlaseni);
  if (odhlaseni.stop_requested()) {
    // No tab in a signed-out console; a session the portal made meanwhile is ended there.
    zaklad::loguj("připojení: technik se odhlásil, relace s kódem se neotevře");
    if (odpoved) ohlasKonecRelace(k, std::nullopt, *odpoved);
    return;
  }
  if (!odpoved) {
    stav(popisNeuspechuKodu(odpoved.error()).Veta());
    otevriStaziku(odpoved.error());
    return;
  }
  stav(okno::ProFaziZadosti(okno::FazeZadosti::Povolil).Veta());
  zavolej(okno_.vyprazdniKod);
  otevriPlochu(0, kod, *odpoved, k);
  aktualizujPoRelaci(a_);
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
