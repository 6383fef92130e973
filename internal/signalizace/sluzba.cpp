/*
 * Trades session descriptions with the signalling service over HTTP requests: Uloz puts one, Smaz
 * deletes one, and pockej asks again and again until one is acceptable, the deadline passes or a
 * stop is requested. Each call first builds its address and adds the key header, and a refusal in
 * either step ends it before a request is sent. During a wait, zastaraly judges the age of a
 * received description before it is decoded and offered to the caller's filter. Volba::Otevri
 * chooses between this service and the shared folder and returns either behind the same interface.
 */
#include "signalizace/seznameni.hpp"

#include <charconv>
#include <cstdint>

#include "signalizace/vnitrni.hpp"
#include "zaklad/http.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace signalizace {

using namespace std::chrono_literals;
using zaklad::Vysledek;

const zaklad::Chyba Preruseno = zaklad::Chyba::pevna("čekání na druhou stranu přerušeno");

void dekoduj(zaklad::JsonCtenar& r, Popis& p) { r.pole("type", p.Typ).pole("sdp", p.Sdp); }
void to_json(zaklad::Json& j, const Popis& p) { j = zaklad::Json{{"type", p.Typ}, {"sdp", p.Sdp}}; }

zaklad::Chyba chybaSluzby(int stav) {
  if (stav == 401 || stav == 403)
    return zaklad::chybaf("seznamovací služba odmítla klíč ({}) — relace nejspíš vypršela", stav);
  if (stav == 429) return zaklad::chybaf("seznamovací služba hlásí příliš mnoho dotazů ({})", stav);
  return zaklad::chybaf("seznamovací služba odpověděla {}", stav);
}

namespace {

// Poll pauses while waiting.
constexpr zaklad::Trvani pauzaBezOdpovedi = 1s;
// Used after an answer that settles nothing, and after a connection that broke once the headers
// had come.
constexpr zaklad::Trvani pauza = 500ms;
// A description stored this long before `odKdy` still counts (the two clocks are never exact).
constexpr zaklad::Trvani tolerance = 3s;
// 256 KiB. A longer body arrives cut off, so it fails to decode and ends the wait.
constexpr std::size_t stropPopisu = 262'144;

zaklad::HttpKlient klient(zaklad::Trvani limit, std::size_t strop) {
  zaklad::HttpKlient k;
  k.casovyLimit = limit;
  k.stropTela = strop;
  return k;
}

zaklad::Cas zUnixNs(std::int64_t ns) { return zaklad::Cas(zaklad::Trvani(ns)); }

// To the millisecond, halves away from zero.
zaklad::Trvani naMs(zaklad::Trvani d) {
  // duration_cast drops the fraction, so half a millisecond is added first, with the sign of d:
  // 1.5 ms becomes 2 ms and -1.5 ms becomes -2 ms.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d + (d < 0ns ? -500us : 500us));
  return ms;
}

}  // namespace

bool vnitrni::zastaraly(const zaklad::HttpOdpoved& o, std::string_view klic, zaklad::Cas odKdy, zaklad::Cas prijato) {
  if (odKdy == zaklad::Cas{}) return false;
  const std::string ulozenoText = o.hlavicka("X-Ulozeno");
  std::int64_t ms = 0;
  const char* konec = ulozenoText.data() + ulozenoText.size();
  const char* zacatek = ulozenoText.data();
  if (!ulozenoText.empty() && *zacatek == '+') ++zacatek;
  // from_chars accepts a minus but no plus, which is why one leading plus is skipped above. Text
  // without digits or with anything after them dates nothing, and the description counts as fresh.
  if (zacatek == konec || std::from_chars(zacatek, konec, ms).ptr != konec) return false;
  // A time no clock could have given counts as none (and keeps the arithmetic below in range).
  if (!zaklad::jeCteny(ms / 1000)) return false;

  const zaklad::Cas ulozeno = zUnixNs(ms * 1'000'000);
  zaklad::Cas prah = odKdy - tolerance;
  // The difference is how far our clock runs ahead of the service's, and it moves the limit onto
  // the service's clock. With ours 10 s ahead the limit is odKdy - 3 s - 10 s, so a stamp of odKdy
  // - 5 s passes and odKdy - 15 s does not. Without a readable Date the clocks are taken as equal.
  if (auto datum = vnitrni::ctiHttpDatum(o.hlavicka("Date"))) prah -= prijato - *datum;
  if (ulozeno >= prah) return false;
  zaklad::loguj("  ⋯ {}: popis uložen {}, beru až od {} (o {} starší) — zahazuji", klic, vnitrni::casDne(ulozeno),
                vnitrni::casDne(prah), zaklad::trvani(naMs(prah - ulozeno)));
  return true;
}

Vysledek<std::string> Sluzba::adresaKlice(std::string_view klic) const {
  auto a = vnitrni::zakladAdresy(Adresa);
  if (!a) return a;
  // Both names are encoded as single path segments, so a slash or '#' in a session name cannot
  // change the path: "relace#1" becomes "relace%231".
  return *a + "/vymena/" + vnitrni::usek(Relace) + "/" + vnitrni::usek(klic);
}

Vysledek<void> Sluzba::Zdravi() const {
  auto baze = vnitrni::zakladAdresy(Adresa);
  if (!baze) return zaklad::selhani(baze.error());
  zaklad::HttpZadost z{"GET", *baze + "/zdravi"};
  if (auto r = vnitrni::posliKlic(z.hlavicky, Klic); !r) return r;
  auto o = klient(15s, 64 << 10).posli(z);
  if (!o) return zaklad::selhani(zaklad::obalf(o.error(), "na {} se nedá dosáhnout: {}", Adresa, o.error().text()));
  if (o->stav == 200) return zaklad::ok();
  if (o->stav == 401) {
    if (!Klic.empty()) {
      return zaklad::selhani(
          zaklad::chybaf("{} odmítla klíč relace (poslán, {} znaků) — čeká jiný", Adresa, Klic.size()));
    }
    return zaklad::selhani(
        zaklad::chybaf("{} odmítla připojení: klíč relace je prázdný, nedorazil od portálu", Adresa));
  }
  return zaklad::selhani(zaklad::chybaf("{} odpověděl {}", Adresa, o->radekStavu));
}

Vysledek<void> Sluzba::Uloz(std::string_view klic, const Popis& popis) const {
  auto adresa = adresaKlice(klic);
  if (!adresa) return zaklad::selhani(adresa.error());
  zaklad::HttpZadost z{"PUT", *adresa, {{"Content-Type", "application/json"}}, zaklad::zakodujJson(popis)};
  if (auto r = vnitrni::posliKlic(z.hlavicky, Klic); !r) return r;
  auto o = klient(30s, 1024).posli(z);
  if (!o) return zaklad::selhani(zaklad::obalf(o.error(), "seznamovací služba neodpověděla: {}", o.error().text()));
  // Redirects are not followed, so a 3xx lands in the error below with the other refusals.
  if (o->stav < 300) return zaklad::ok();
  return zaklad::selhani(zaklad::chybaf("seznamovací služba vrátila {}: {}", o->radekStavu,
                                        zaklad::bezRidicich(zaklad::orizniMezery(o->telo))));
}

Vysledek<void> Sluzba::Smaz(std::string_view klic) const {
  auto adresa = adresaKlice(klic);
  if (!adresa) return zaklad::selhani(adresa.error());
  zaklad::HttpZadost z{"DELETE", *adresa};
  if (auto r = vnitrni::posliKlic(z.hlavicky, Klic); !r) return r;
  auto o = klient(15s, 1024).posli(z);
  // The status is not looked at: any answer counts as done, and just a failed exchange is an
  // error.
  if (!o) return zaklad::selhani(o.error());
  return zaklad::ok();
}

Vysledek<Popis> Sluzba::pockej(std::string_view klic, zaklad::Cas odKdy, zaklad::Trvani cekat, const Vyber& vyber,
                               std::stop_token stop) const {
  auto adresa = adresaKlice(klic);
  if (!adresa) return zaklad::selhani(adresa.error());
  zaklad::HttpZadost z{"GET", *adresa};
  if (auto r = vnitrni::posliKlic(z.hlavicky, Klic); !r) return zaklad::selhani(r.error());
  zaklad::HttpKlient k = klient(15s, stropPopisu);
  k.zastaveni = stop;

  zaklad::Hodiny& h = *hodiny_;
  const zaklad::Okamzik konec = h.ted() + cekat;
  // The deadline is checked before each request, so a zero wait sends none, and a request begun
  // just before the end may still deliver its description after it.
  while (h.ted() < konec) {
    if (stop.stop_requested()) return zaklad::selhani(Preruseno);
    zaklad::Trvani dalsi = pauza;
    auto o = k.posli(z);
    if (!o) {
      // Broken off in the body: a read error; otherwise no answer at all.
      const auto* s = zaklad::jako<zaklad::SelhaniSpojeni>(o.error());
      if (!s || !s->poHlavickach) dalsi = pauzaBezOdpovedi;
    } else if (o->stav == 200) {
      if (!vnitrni::zastaraly(*o, klic, odKdy, zaklad::tedCas(h))) {
        Popis p;
        if (auto r = zaklad::dekodujJson(o->telo, p); !r) {
          // Unlike the folder, which looks again, a body that cannot be decoded ends the wait.
          return zaklad::selhani(zaklad::obalf(r.error(), "popis spojení se nepodařilo přečíst: {}", r.error().text()));
        }
        if (!vyber || vyber(p)) return p;
      }
    } else if (o->stav != 404 && o->stav < 500) {
      // 404 (nothing stored yet) and 5xx keep the wait going. Other statuses end it at once, among
      // them 204 and the unfollowed 3xx.
      return zaklad::selhani(chybaSluzby(o->stav));
    }
    if (!h.spi(dalsi, stop)) return zaklad::selhani(Preruseno);
  }
  return zaklad::selhani(zaklad::chybaf("druhá strana se do {} neozvala", zaklad::trvani(cekat)));
}

Vysledek<Otevreni> Volba::Otevri() const {
  // Trimming serves the test for blank; the values are passed on as given.
  if (const auto adresa = zaklad::orizniMezery(Sluzba); !adresa.empty()) {
    if (zaklad::orizniMezery(Relace).empty()) {
      return zaklad::selhani("k -sluzba patří i -relace: jméno, na kterém se obě strany domluví");
    }
    // The qualified name is needed because the member Sluzba hides the class inside Volba.
    auto s = std::make_shared<signalizace::Sluzba>(Sluzba, Relace, Klic);
    // A wrong key or unreachable service fails here, before anyone starts waiting, and there is no
    // falling back to the folder.
    if (auto r = s->Zdravi(); !r) return zaklad::selhani(r.error());
    return Otevreni{s, fmt::format("{}, relace {}", Sluzba, zaklad::uvozovky(Relace))};
  }
  if (!zaklad::orizniMezery(Adresar).empty()) {
    return Otevreni{std::make_shared<Soubory>(Adresar), "sdílená složka " + Adresar};
  }
  return zaklad::selhani("zadej buď -seznameni (složka), nebo -sluzba (server)");
}

}  // namespace signalizace
