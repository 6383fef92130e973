// Invitations on the customer's side.
#include "aplikace/zakaznik/pozvanka.hpp"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/zakaznik/instalace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/pristup.hpp"
#include "aplikace/zakaznik/trvaly.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/otazky.hpp"
#include "portal/klient.hpp"
#include "portal/pozvanky.hpp"
#include "portal/stav.hpp"
#include "portal/volani.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

namespace {

// The request's sentence and the request cut down to the rights the sentence names: accepting
// grants nothing the customer was not shown.
struct ZneniZadosti {
  std::string veta;
  // Holds every key of the request; only the rights named in the sentence are true, the rest stay
  // false.
  portal::Prava ukazana;
};

// Walks the portal's catalogue rather than the request, so the names come in catalogue order and a
// right the catalogue lacks is never named. If the catalogue fails to load, the sentence stays
// empty and every requested right stays false.
ZneniZadosti zneniZadosti(const Aplikace& a, const portal::Prava& prava) {
  ZneniZadosti z;
  // Each requested key starts as refused. With smi_soubory and smi_vsechno both asked for and only
  // the first in the catalogue, the result is true and false.
  for (const auto& [k, b] : prava) z.ukazana[k] = false;
  std::vector<std::string> jmena;
  // An empty request needs no catalogue, so it gets its sentence even when the portal fails.
  if (!prava.empty()) {
    auto katalog = portal::NactiKatalogPristupu(a.portalAdresa, a.konec.get_token());
    if (!katalog) {
      zaklad::loguj("⚠ znění žádosti se nenačetlo: {}", katalog.error());
      return z;
    }
    for (const auto& p : *katalog) {
      auto i = prava.find(p.Klic);
      if (i == prava.end() || !i->second) continue;
      jmena.push_back(malymi(p.Nazev));
      z.ukazana[p.Klic] = true;
    }
  }
  z.veta =
      jmena.empty() ? "Technik nežádá o nic navíc." : fmt::format("Technik navíc žádá: {}.", fmt::join(jmena, ", "));
  return z;
}

// Shows the invitation question: 1 accept, 2 adjust the rights first, anything else declines.
int zeptejSe(Aplikace& a, const portal::Pozvani& p) {
  // Built before the lock is taken, because it may wait for the portal.
  auto zneni = zneniZadosti(a, p.Zadost.Prava);
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    a.zakaznik->zadostTechnika = portal::Volba{.Vyplnena = p.Zadost.Vyplnena, .Prava = std::move(zneni.ukazana)};
    a.zakaznik->kdoZadal = p.Kdo;
  }
  // Asked outside the lock, so other tasks can reach the customer's state while the window waits
  // for an answer.
  return okno::ZeptejSeNaPozvani(p.Kdo, p.FirmaProSouhlas(), zneni.veta);
}

// Carries out the customer's answer; false when it declined (the remembered code is then forgotten).
bool podleOdpovedi(Aplikace& a, int odpoved, const portal::Pozvani& p) {
  if (odpoved == 1) {
    zapniTrvalyPozvankou(a, p.Kod);
    return true;
  }
  if (odpoved == 2) {
    // The rights screen gets the request as it came, not the cut-down copy, because there the
    // customer sees and ticks each right.
    upravZadostPredZapnutim(a, p.Kod, p.Zadost.Vyplnena, p.Zadost.Prava);
    return true;
  }
  portal::ZapomenPozvanku();
  return false;
}

}  // namespace

PozvankaSProgramem pozvankaSProgramem(const Aplikace& a) {
  PozvankaSProgramem r;
  // The callback puts a candidate code to the portal. An accepted one leaves its description in
  // popis, which saves the caller a second request; a refused one returns false, so the search can
  // go on to the remembered code.
  r.kod = portal::NactiPozvanku(a.ja, [&](const std::string& kod) {
    auto p = portal::KdoZve(a.portalAdresa, kod, a.konec.get_token());
    if (!p) {
      zaklad::loguj("pozvánka: kód {} u programu portál nepřijal: {}", kod, p.error().text());
      return false;
    }
    r.popis = std::move(*p);
    return true;
  });
  // Clears the code and the description together, so callers need to test only kod.
  if (!portal::JePlatnyKodPozvanky(r.kod)) r = {};
  return r;
}

void nabidniPozvanku(Aplikace& a) {
  if (sprava::Pridan()) return;
  auto s = pozvankaSProgramem(a);
  if (s.kod.empty()) return;
  auto p = s.popis ? zaklad::Vysledek<portal::Pozvani>(std::move(*s.popis))
                   : portal::KdoZve(a.portalAdresa, s.kod, a.konec.get_token());
  if (!p) {
    // Only the portal's refusal is an answer about the code; the application's end, an unreachable
    // portal or its own fault are not, and the next start offers the code again.
    if (a.konec.stop_requested()) return;
    const auto* odmitnuti = zaklad::jako<portal::Chyba>(p.error());
    // A 404 or 410 falls through and the code is forgotten; a 500, a lost connection or a 4xx that
    // JePoruchaServeru counts as a server fault keeps it.
    if (!odmitnuti || odmitnuti->Stav < 400 || odmitnuti->Stav >= 500 || odmitnuti->JePoruchaServeru()) {
      zaklad::loguj("pozvánka: kód {} se teď ověřit nepodařilo, nechávám ho na příští start: {}", s.kod,
                    p.error().text());
      return;
    }
    portal::ZapomenPozvanku();
    return;
  }
  portal::ZapamatujPozvanku(p->Kod);
  // The result is dropped on purpose: declining at start leaves the window where it is, while
  // prijmiPozvanku returns to the main screen.
  podleOdpovedi(a, zeptejSe(a, *p), *p);
}

void prijmiOdkaz(Aplikace& a, std::string odkaz) {
  const std::string kod = portal::KodZOdkazu(odkaz);
  if (kod.empty()) {
    zaklad::loguj("⚠ odkaz nenese kód pozvánky, nedělám nic");
    return;
  }
  zaklad::loguj("pozvánka: přišla odkazem z prohlížeče");
  // A link may arrive before the window is open, and both the question and the messages need it.
  if (!okno::PockejNaOtevreni(std::chrono::seconds(5))) {
    zaklad::loguj("⚠ okno se neotevřelo, pozvánku z odkazu nemám kde ukázat");
    return;
  }
  prijmiPozvanku(a, kod, [](const std::string& t) { okno::Stav(t); });
}

void prijmiOpsanouPozvanku(Aplikace& a, std::string kod) {
  prijmiPozvanku(a, kod, [](const std::string& t) { okno::StavPozvanky(t); });
}

void prijmiPozvanku(Aplikace& a, const std::string& kod, const std::function<void(const std::string&)>& hlas) {
  // Typed text may carry stray characters: " -k3m9x2p7q4_ " becomes "k3m9x2p7q4".
  const std::string cisty = portal::UklidKodPozvanky(kod);
  // What the customer typed goes nowhere (portal, service, file) unless it is a code.
  auto p = portal::JePlatnyKodPozvanky(cisty) ? portal::KdoZve(a.portalAdresa, cisty, a.konec.get_token())
                                              : zaklad::Vysledek<portal::Pozvani>(zaklad::selhani("neplatný kód"));
  if (!p) {
    hlas(zaklad::jako<portal::ChybaSpojeni>(p.error())
             ? "Nedovoláme se serveru. Zkuste to prosím za chvíli znovu."
             : "Tenhle kód neplatí. Zkontrolujte ho, nebo si nechte poslat nový.");
    return;
  }
  p->Kod = cisty;
  // Remembered before the question, so a pairing that fails later still leaves the code for the
  // next start.
  portal::ZapamatujPozvanku(cisty);
  hlas("");
  if (!podleOdpovedi(a, zeptejSe(a, *p), *p)) okno::UkazHlavni();
}

// May run twice for one invitation. On a computer without the installed program the first call
// only keeps the code and opens the installation; a call with trvalyPoInstalaci set skips that
// branch and pairs.
void zapniTrvalyPozvankou(Aplikace& a, std::string kod) {
  if (instalaceSeUmi() && !nainstalovano() && !a.zakaznik->trvalyPoInstalaci) {
    a.zakaznik->instalujeProTrvaly = true;
    {
      std::lock_guard z(a.zakaznik->zamekZakaznika);
      a.zakaznik->pozvankaPoInstalaci = kod;
    }
    okno::OtevriInstalaci(true);
    return;
  }
  // The flag counts for one call; the next one checks the installation again.
  a.zakaznik->trvalyPoInstalaci = false;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    a.zakaznik->pozvankaPoInstalaci.clear();
  }
  // On failure the remembered code survives, since it is forgotten only after this succeeds.
  if (auto r = sparujPozvankou(kod, [](std::string_view t) { okno::Stav(std::string(t)); }); !r) {
    okno::StavSelhani(r.error().text());
    return;
  }
  portal::ZapomenPozvanku();
  poSparovani(a);
  okno::NastavTrvaly(true);
  okno::TrvalyCeka(false);
  // While the question about extra rights is pending, going to the main screen would take it away
  // from the customer.
  if (!a.zakaznik->ptameSeNaVic) {
    okno::UkazHlavni();
    okno::Stav("Hotovo. Technik se teď může připojit i bez vás.");
  }
}

void upravZadostPredZapnutim(Aplikace& a, const std::string& kod, bool vyplnena, const portal::Prava& prava) {
  zaklad::loguj("pozvánka: zákazník chce upravit, co technik smí");
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // The code and the pre-filled request are set under one lock, so no task that takes it sees
    // one without the other.
    a.zakaznik->pozvankaPoInstalaci = kod;
    a.zakaznik->predvyplnenaZadost = portal::Volba{.Vyplnena = vyplnena, .Prava = prava};
  }
  otevriPristupProZapnuti(a);
}

void preskocPozvanku(Aplikace& a) {
  std::shared_ptr<portal::Volba> volba;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // The shared pointer keeps this choice alive during the unlocked save and later tells whether
    // it is still the pending one.
    volba = a.zakaznik->pristupPoZapnuti;
  }
  if (!volba) {
    zaklad::loguj("pozvánka: přeskočení bez čekající volby, jen se vracím");
    okno::UkazHlavni();
    return;
  }
  const portal::Prava prava = volba->Prava;
  // Saved before the pending choice is dropped, so after a failure the customer can try again.
  if (auto r = ulozVolbu(true, prava); !r) {
    zaklad::loguj("⚠ volba práv se neuložila: {}", r.error());
    okno::StavPozvanky("Nastavení se nepodařilo uložit. Zkuste to prosím znovu.");
    return;
  }
  zaklad::loguj("pozvánka: kód zákazník nemá, uložil jsem volbu {}", vypisPrav(prava));
  {
    // A choice made meanwhile stays pending.
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    // Compares pointers, not contents: a newer choice with the same rights is another object and
    // stays pending.
    if (a.zakaznik->pristupPoZapnuti == volba) a.zakaznik->pristupPoZapnuti.reset();
  }
  okno::TrvalyCeka(true);
  okno::UkazHlavni();
  okno::Stav("Vybraná práva jsme si uložili. Přístup zapnete kódem od technika.");
}

}  // namespace aplikace
