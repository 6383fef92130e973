// The customer's receive mode.
#include "aplikace/zakaznik/prijem.hpp"

#include <algorithm>

#include <fmt/format.h>

#include <memory>
#include <stop_token>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/udalosti.hpp"
#include "aplikace/zakaznik/jednorazova.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "bdeni/bdeni.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/obrazovka.hpp"
#include "portal/klient.hpp"
#include "portal/volani.hpp"
#include "pripravenost/pripravenost.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

// Carries a customer through one-off help. Spust announces the computer until that succeeds, then
// waits for requests in a loop and passes each to obsluzZadost, which asks, answers the portal,
// runs the session and reports its end before the waiting resumes. ObnovKod renews the number on
// another task, so number, secret, waiting place and relay are shared under zamek_ and copied out
// before use. The functions below the class bind the hooks to the window: zeptejSe blocks the loop
// until rozhodnuto delivers the answer carrying the number of the open request.
constexpr zaklad::Trvani PrvniProdleva = std::chrono::seconds(1);
constexpr zaklad::Trvani VychoziLimitZadosti = std::chrono::seconds(60);
// The customer's answer and the end of the help go to the portal also while the application ends,
// but hold its end only this long.
constexpr zaklad::Trvani LimitNaKonci = std::chrono::seconds(4);

struct VolaniPortalu {
  std::stop_token stop;
  zaklad::Trvani limit = std::chrono::seconds(20);
};
// Chosen right before each call. Once the end is requested, the stopped token is swapped for an
// empty one that can never fire, so only the 4 s limit bounds the call; otherwise the caller's
// token goes with the default 20 s.
VolaniPortalu volaniPortalu(const std::stop_token& stop) {
  if (stop.stop_requested()) return {{}, LimitNaKonci};
  return {stop};
}

std::vector<std::string> prekazky() { return pripravenost::Kody(pripravenost::Zkontroluj()); }

}  // namespace

const zaklad::Chyba& UkoncilZakaznik() {
  static const zaklad::Chyba c = zaklad::Chyba::pevna("relaci ukončil zákazník");
  return c;
}

std::string zobrazeneJmenoZadosti(const portal::ZadostTechnika& z) {
  return z.Firma.empty() ? std::string("Servisní technik") : z.Firma;
}

zaklad::Trvani dalsiProdleva(zaklad::Trvani p) {
  constexpr zaklad::Trvani strop = std::chrono::seconds(15);
  // The check comes before the doubling: 8 s still gives 16 s, and 16 s then falls to 15 s.
  return p < strop ? p * 2 : strop;
}

std::string Prijem::kod() {
  std::lock_guard z(zamek_);
  return kod_;
}

// Runs on the loop and on the tasks of ObnovKod. A failure returns before any field changes, so
// the earlier number and secret stay in use.
zaklad::Vysledek<void> Prijem::ohlasSe(std::stop_token stop) {
  auto o = portal::OhlasSe(Portal, prekazky(), std::move(stop));
  if (!o) return zaklad::selhani(o.error());
  {
    // All five change under one lock, so the loop can't pair a new secret with an old waiting
    // place. The new time restarts the number's ten minutes.
    std::lock_guard z(zamek_);
    tajemstvi_ = o->Tajemstvi;
    kod_ = o->Kod;
    misto_ = o->Cekarna;
    turn_ = o->Turn;
    vyrobeno_ = hodiny().ted();
  }
  // The hook is called after the lock is released, because one that asked for kod() would
  // otherwise block on the same mutex.
  if (PriKodu) PriKodu(o->Kod);
  spojeni(true, std::nullopt);
  return zaklad::ok();
}

void Prijem::spojeni(bool dostupny, const std::optional<zaklad::Chyba>& chyba) {
  bool hlasit;
  {
    std::lock_guard z(zamek_);
    // The first call is reported whatever its value: spojeniZname_ starts false and would hide an
    // outage at the start. Calls false, false, true reach the hook as false, true.
    hlasit = !spojeniHlaseno_ || spojeniZname_ != dostupny;
    spojeniZname_ = dostupny;
    spojeniHlaseno_ = true;
  }
  if (hlasit && PriSpojeni) PriSpojeni(dostupny, chyba);
}

void Prijem::hlas(const std::string& veta) {
  if (PriStavu) PriStavu(veta);
}

void Prijem::Spust(std::stop_token stop) {
  zaklad::Trvani prodleva = PrvniProdleva;
  // The first announcement: its pause only grows.
  for (;;) {
    auto r = ohlasSe(stop);
    if (r) break;
    // A call that failed because of the stop is no outage, so it leaves without a report.
    if (stop.stop_requested()) return;
    spojeni(false, r.error());
    hlas("Čekám na spojení se serverem…");
    if (stop.stop_requested() || !hodiny().spi(prodleva, stop)) return;
    prodleva = dalsiProdleva(prodleva);
  }

  prodleva = PrvniProdleva;
  // The result of the sleep isn't needed here: the loop's condition sees a stop right after the
  // `continue`.
  auto selhalo = [&](const zaklad::Chyba& c, const std::string& veta) {
    spojeni(false, c);
    hlas(veta);
    hodiny().spi(prodleva, stop);
    prodleva = dalsiProdleva(prodleva);
  };
  while (!stop.stop_requested()) {
    zaklad::Okamzik vyrobeno;
    {
      std::lock_guard z(zamek_);
      vyrobeno = vyrobeno_;
    }
    // StariKodu is one nanosecond under 600 s, so an age of exactly 600 s already renews. The age
    // is looked at only between waits, never during a session.
    if (hodiny().ted() - vyrobeno > StariKodu) {
      // A failed renewal leaves the age as it was, so the next round tries the renewal again
      // instead of waiting with the old number.
      if (auto r = ohlasSe(stop); !r) {
        if (stop.stop_requested()) return;
        selhalo(r.error(), "Spojení se serverem se ztratilo, zkouším to znovu…");
        continue;
      }
      if (PriNovemCisle) PriNovemCisle("Číslo se obnovilo. Nadiktujte technikovi to nové.");
    }
    std::string tajemstvi;
    std::optional<portal::MistoVCekarne> misto;
    {
      // Copied as a pair. The same copy of the secret later answers the request, even if ObnovKod
      // replaces the number meanwhile.
      std::lock_guard z(zamek_);
      tajemstvi = tajemstvi_;
      misto = misto_;
    }
    auto zadost = portal::PockejNaZadostVCekarne(Portal, tajemstvi, prekazky(), misto, stop);
    // Only a failed wait ends here. A request that arrived just as the stop came is still handled,
    // and its answer gets the 4 s limit.
    if (!zadost && stop.stop_requested()) return;
    if (!zadost) {
      selhalo(zadost.error(),
              fmt::format("Spojení se serverem se ztratilo, zkouším to znovu… ({})", zadost.error().text()));
      continue;
    }
    spojeni(true, std::nullopt);
    prodleva = PrvniProdleva;
    // The wait ended without a request; the next round checks the number's age first.
    if (zadost->Id.empty()) continue;
    obsluzZadost(*zadost, tajemstvi, stop);
  }
}

OdpovedZakaznika Prijem::rozhodni(const portal::ZadostTechnika& z, const std::string& jmeno) {
  if (!PriZadosti) return {};
  if (PriPodrobnostech) PriPodrobnostech("", "");
  // Zero or a negative validity means the default: 25 gives 25 s, 0 gives 60 s.
  const zaklad::Trvani limit =
      z.PlatiVterin > 0 ? zaklad::Trvani(std::chrono::seconds(z.PlatiVterin)) : VychoziLimitZadosti;
  return PriZadosti(jmeno, limit);
}

void Prijem::obsluzZadost(const portal::ZadostTechnika& z, const std::string& tajemstvi, const std::stop_token& stop) {
  const std::string jmeno = zobrazeneJmenoZadosti(z);
  hlas(jmeno + " se chce připojit.");
  const OdpovedZakaznika o = rozhodni(z, jmeno);
  // Taken after the question, since the end may have been requested while the customer was
  // deciding.
  const VolaniPortalu v = volaniPortalu(stop);
  auto relace = portal::Odpovez(Portal, tajemstvi, z.Id, o.povolil, o.povolitNavrat, v.stop, v.limit);
  if (!relace) {
    hlas("Odpověď se nepodařilo odeslat: " + relace.error().text());
    return;
  }
  if (!o.povolil) {
    hlas("Připojení odmítnuto. Číslo platí dál.");
    return;
  }
  if (!PriRelaci) return;
  hlas(fmt::format("Připojeno: {}.", jmeno));
  zaklad::Vysledek<void> konec;
  {
    const bdeni::Uvolneni pust = bdeni::Drz(bdeni::DuvodPodpory);
    // A relay in the session record wins; otherwise the one from the latest announcement is used.
    // The lock covers just this copy and is released before the long session.
    if (!relace->Turn) {
      std::lock_guard zz(zamek_);
      relace->Turn = turn_;
    }
    konec = PriRelaci(std::move(*relace));
    if (pust) pust();
  }
  // Chosen anew, because the session may have ended precisely because the application is ending.
  const VolaniPortalu k = volaniPortalu(stop);
  if (konec) {
    portal::OhlasKonec(Portal, tajemstvi, "technik", k.stop, k.limit);
    hlas("Relaci ukončil technik. Číslo platí dál.");
  } else if (zaklad::je(konec.error(), UkoncilZakaznik())) {
    portal::OhlasKonec(Portal, tajemstvi, "zakaznik", k.stop, k.limit);
    hlas("Relaci jste ukončili. Číslo platí dál.");
  } else {
    portal::OhlasKonec(Portal, tajemstvi, "chyba", k.stop, k.limit);
    hlas("Relace skončila chybou: " + konec.error().text());
  }
}

// A wait under way keeps its old secret; the loop takes the new one in its next round. The task
// uses `this`, so the object has to outlive it.
void Prijem::ObnovKod() {
  ulohy_.spust([this](std::stop_token stop) {
    hlas("Vyrábím nový kód…");
    if (auto r = ohlasSe(stop); !r) {
      if (stop.stop_requested()) return;
      hlas("Nový kód se nepodařilo vyrobit, platí dál ten původní.");
      return;
    }
    hlas("Nadiktujte technikovi to nové číslo.");
  });
}

void Prijem::ZastavObnovy() { ulohy_.zastav(); }

// ---- the controller's side

void spojeniZakaznika(Aplikace& a, bool dostupny, const std::optional<zaklad::Chyba>& chyba) {
  okno::NastavSpojeni(dostupny);
  std::optional<zaklad::Chyba> pro;
  // An outage without an error gets a general one, since an empty `pro` stands for a reachable
  // portal.
  if (!dostupny) pro = chyba ? *chyba : zaklad::Chyba::sDetailem("spojení s portálem selhalo", portal::ChybaSpojeni{});
  if (a.ukazatel) ohlasDotaz(*a.ukazatel, pro, !portal::NactiToken().empty());
}

OdpovedZakaznika zeptejSe(Aplikace& a, const std::string& jmeno, zaklad::Trvani limit) {
  auto& zk = *a.zakaznik;
  std::uint64_t cislo;
  {
    // Done before the window shows the request, as its answer may come at once. The reset also
    // discards an answer stored after the previous request had expired.
    std::lock_guard z(zk.zamekOdpovedi);
    cislo = ++zk.cisloZadosti;
    zk.odpoved.reset();
  }
  {
    std::lock_guard z(zk.zamekRelace);
    zk.kdoSePripojil = jmeno;
  }
  okno::UkazZadost(jmeno, cislo);
  if (nastaveni::Ted().ZvukUZadosti) okno::ZvukZadosti();
  {
    std::unique_lock z(zk.zamekOdpovedi);
    // The condition is tested before sleeping, so an answer already given returns at once. False
    // means the limit passed or the application is ending.
    if (zk.odpovedPrisla.wait_for(z, a.konec.get_token(), limit, [&] { return zk.odpoved.has_value(); })) {
      return *zk.odpoved;
    }
  }
  if (a.konec.stop_requested()) return {};  // the application ends: nobody is left to answer
  okno::SkryjZadost();
  okno::StavZakaznika("Žádost o připojení vypršela. Pokud technik pořád čeká, řekněte mu, ať to zkusí znovu.");
  zaklad::loguj("žádost od {} vypršela po {} bez odpovědi", zaklad::uvozovky(jmeno), zaklad::trvani(limit));
  return {};
}

void rozhodnuto(Aplikace& a, bool povolil, bool povolitNavrat, std::uint64_t cislo) {
  auto& zk = *a.zakaznik;
  {
    std::lock_guard z(zk.zamekOdpovedi);
    // The first matching answer wins: with request 2 open, an answer to 1 or a second answer to 2
    // is dropped.
    if (cislo != zk.cisloZadosti || zk.odpoved) {
      zaklad::loguj("žádost: odpověď na žádost {} už neplatí (teď platí {})", cislo, zk.cisloZadosti);
      return;
    }
    zk.odpoved = OdpovedZakaznika{povolil, povolitNavrat};
  }
  zk.odpovedPrisla.notify_all();
}

void novyKod(Aplikace& a) {
  std::shared_ptr<Prijem> p;
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    p = a.zakaznik->prijem;
  }
  // The copied pointer keeps the object alive, and the record's lock is already free during the
  // call.
  if (p) p->ObnovKod();
}

void prijimej(Aplikace& a) {
  // Ends with the application's end: the process may run on after it (a test, a hand-over), and a
  // loop left running would go on calling into what the process is tearing down. A one-off session
  // under way ends then as well.
  const std::stop_callback konecRelace(a.konec.get_token(), [&a] { ukonciRelaciNaKonci(a); });
  prijimejDo(a, a.konec.get_token());
}

void prijimejDo(Aplikace& a, std::stop_token stop) {
  if (auto chybi = pripravenost::Zkontroluj(); !chybi.empty()) {
    zaklad::loguj("povolení: {}", pripravenost::Popis(chybi));
    // The one obstacle the customer can remove before the technician calls.
    const auto w = std::ranges::find(chybi, pripravenost::RelaceWayland().Kod, &pripravenost::Chybejici::Kod);
    if (w != chybi.end()) okno::StavVarovani("⚠ " + w->Proc);
  }
  auto p = std::make_shared<Prijem>();
  p->Portal = a.portalAdresa;
  p->PriKodu = [](const std::string& kod) { okno::UkazKod(kod); };
  p->PriStavu = [](const std::string& veta) { okno::StavZakaznika(veta); };
  p->PriNovemCisle = [](const std::string& veta) { okno::CisloObnoveno(veta); };
  p->PriSpojeni = [&a](bool dostupny, const std::optional<zaklad::Chyba>& chyba) {
    spojeniZakaznika(a, dostupny, chyba);
  };
  p->PriZadosti = [&a](const std::string& jmeno, zaklad::Trvani limit) { return zeptejSe(a, jmeno, limit); };
  p->PriPodrobnostech = [](const std::string& kdo, const std::string& odkud) { okno::PopisTechnika(kdo, odkud); };
  p->PriRelaci = [&a](portal::Relace r) { return vysilejDo(a, std::move(r)); };
  {
    // Published only after the hooks are set, because novyKod can reach the object from here on.
    std::lock_guard z(a.zakaznik->zamekRelace);
    a.zakaznik->prijem = p;
  }
  const bool sparovano = sprava::Pridan();
  okno::NastavTrvaly(sparovano);
  const auto volba = nactiVolbu();
  okno::TrvalyCeka(!sparovano && volba && volba->Vyplnena);
  p->Spust(std::move(stop));
  // The record keeps the receive mode to the process's end: its renewals end with the loop.
  p->ZastavObnovy();
}

}  // namespace aplikace
