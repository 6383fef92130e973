// One-time help on the customer's side and the technician's event channel.
#include "portal/vnitrni.hpp"
#include "portal/volani.hpp"
#include "zaklad/text.hpp"

namespace portal {

namespace vnitrni {

void dekoduj(zaklad::JsonCtenar& r, OdpovedCekarny& o) {
  r.pole("stav", o.Stav).pole("kdo", o.Kdo).pole("zadost_id", o.ZadostId).pole("plati_vterin", o.PlatiVterin);
  r.pole("firma", o.Firma);
}

}  // namespace vnitrni

using vnitrni::dotaz;
using vnitrni::OdpovedCekarny;
using zaklad::Json;
using zaklad::Vysledek;

namespace {

// A GET with one X-Klic header to an address the portal handed out.
Vysledek<zaklad::HttpOdpoved> dlouhyDotaz(const std::string& adresa, const std::string& token, zaklad::Trvani limit,
                                          std::size_t strop, std::stop_token stop) {
  // Checked before the request is built, so the token is not sent to an address that overAdresu
  // refuses.
  if (auto a = overAdresu(adresa); !a) return zaklad::selhani(a.error());
  zaklad::HttpKlient h;
  h.casovyLimit = limit;
  h.zastaveni = std::move(stop);
  h.stropTela = strop;
  return h.posli({"GET", adresa, {{"X-Klic", token, true}, {"Accept", "application/json"}}, std::nullopt});
}

}  // namespace

Vysledek<Ohlaseni> OhlasSe(std::string_view adresa, const std::optional<std::vector<std::string>>& prekazky,
                           std::stop_token stop) {
  // A missing prekazky goes out as null, which the portal can tell from an empty list, sent as [].
  const Json telo{{"zarizeni", sys::JmenoPocitace()},
                  {"platforma", Platforma},
                  {"system", sys::Nazev()},
                  {"prekazky", prekazky ? Json(*prekazky) : Json()}};
  return dotaz<Ohlaseni>(jednorazovy(adresa, std::move(stop)), "POST", "/api/jednorazova/ohlas", telo);
}

// Waits in one of two places. With a usable misto the long GET to the waiting room comes first and
// the portal is then asked without holding the call; otherwise the portal holds it. Success with
// an empty Id means that no request has come.
Vysledek<ZadostTechnika> PockejNaZadostVCekarne(std::string_view adresa, std::string_view tajemstvi,
                                                const std::vector<std::string>& prekazky,
                                                const std::optional<MistoVCekarne>& misto, std::stop_token stop) {
  const bool cekarna = misto && misto->Pouzitelne();
  if (cekarna) {
    const std::string kam = bezLomitka(misto->Sluzba) + "/jednorazova/" + zaklad::escapujUsek(misto->Kdo);
    // stop is copied here because the portal call below still needs it.
    auto o = dlouhyDotaz(kam, misto->Token, std::chrono::seconds(60), 64 << 10, stop);
    int stav = o ? o->stav : 0;
    if (!o) {
      const auto* s = zaklad::jako<zaklad::SelhaniSpojeni>(o.error());
      // An error that is not a connection failure, such as a refused address, goes back unchanged.
      if (!s) return zaklad::selhani(o.error());
      // Without a status there is no answer to judge, so this becomes an outage that JeVypadekSite
      // recognises.
      if (!s->poHlavickach) return zaklad::selhani(chybaSpojeni(o.error(), stop.stop_requested()));
      stav = s->stav;  // the status came; the discarded body does not matter
    }
    // Any status below 400 leads on to the portal, which alone says whether there is a request;
    // the waiting room's body is not read.
    if (stav >= 400) return zaklad::selhani(zaklad::chybaf("čekárna odmítla čekání ({})", stav));
  }
  // drz is false after the waiting room, because the waiting has already been done there.
  const Json telo{{"tajemstvi", tajemstvi}, {"prekazky", prekazky}, {"drz", !cekarna}};
  auto o = dotaz<OdpovedCekarny>(jednorazovy(adresa, std::move(stop), std::chrono::seconds(45)), "POST",
                                 "/api/jednorazova/cekam", telo);
  if (!o) return zaklad::selhani(o.error());
  // Any other state gives an empty request, even if the reply carries a zadost_id.
  if (o->Stav != "zada") return ZadostTechnika{};
  return ZadostTechnika{o->ZadostId, o->PlatiVterin, o->Kdo, o->Firma};
}

Vysledek<Relace> Odpovez(std::string_view adresa, std::string_view tajemstvi, std::string_view zadost, bool povoleno,
                         bool navrat, std::stop_token stop, zaklad::Trvani limit) {
  const Json telo{{"tajemstvi", tajemstvi}, {"zadost_id", zadost}, {"povoleno", povoleno}, {"navrat", navrat}};
  return dotaz<Relace>(jednorazovy(adresa, std::move(stop), limit), "POST", "/api/jednorazova/odpoved", telo);
}

void OhlasKonec(std::string_view adresa, std::string_view tajemstvi, std::string_view duvod, std::stop_token stop,
                zaklad::Trvani limit) {
  // Without an address or a secret nothing is sent. Otherwise the outcome is dropped, so the
  // caller never learns of a failure.
  if (adresa.empty() || tajemstvi.empty()) return;
  (void)jednorazovy(adresa, std::move(stop), limit)
      .zeptejSe("POST", "/api/jednorazova/konec", Json{{"tajemstvi", tajemstvi}, {"duvod", duvod}});
}

// One shared error object, created on first use, so that callers can recognise a 401 from
// CekejNaUdalost with zaklad::je instead of comparing texts.
const zaklad::Chyba& KanalNeznaToken() {
  static const zaklad::Chyba c = zaklad::Chyba::pevna("kanál nezná tenhle token");
  return c;
}

// Three outcomes: an event, success with an empty optional when the wait ended without one (204),
// or an error.
Vysledek<std::optional<Udalost>> CekejNaUdalost(const std::optional<Kanal>& kanal, std::uint64_t od,
                                                std::stop_token stop) {
  if (!kanal || !kanal->Pouzitelny()) return zaklad::selhani("kanál není nastavený");
  const std::string kam =
      fmt::format("{}/udalosti?kdo={}&od={}", bezLomitka(kanal->Sluzba), zaklad::escapujDotaz(kanal->Kdo), od);
  // The cap of 4096 bytes applies to the whole body, so a larger event ends as an error even with
  // status 200.
  auto o = dlouhyDotaz(kam, kanal->Token, std::chrono::seconds(75), 4096, std::move(stop));
  if (!o) return zaklad::selhani(o.error());
  switch (o->stav) {
    case 200: {
      Udalost u;
      // A body that cannot be decoded is an error, not an empty wait.
      if (auto d = zaklad::dekodujJson(o->telo, u); !d) return zaklad::selhani(d.error());
      return std::optional<Udalost>(u);
    }
    case 204: return std::optional<Udalost>();
    case 401: return zaklad::selhani(KanalNeznaToken());
    default: return zaklad::selhani(zaklad::chybaf("kanál vrátil {}", o->radekStavu));
  }
}

}  // namespace portal
