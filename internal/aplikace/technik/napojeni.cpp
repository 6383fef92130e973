/*
 * Wires the technician's side of one Aplikace: it creates the sign-in, the console and the event
 * debouncers and gives them structs of callbacks for reaching the window, the settings, the portal
 * and one another. The callbacks capture the record by reference and look members up when they
 * run, so some are made before the objects they use exist, and the record must outlive the tasks
 * that call them. Portal data passes through the console into the window, while the user's choices
 * return through the settings actions. Maps and tabs shared between threads are read under their
 * own mutexes. After a sign-in two watchers run, one waiting on the event channel and one polling.
 */
#include "aplikace/technik/napojeni.hpp"

#include <fmt/format.h>

#include <set>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/nahravani/nahravani_relace.hpp"
#include "aplikace/soubory/panel_souboru.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "aplikace/technik/konec_podpory.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/pripojeni.hpp"
#include "aplikace/technik/probuzeni_stroje.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "instalace/stopy.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/texty.hpp"
#include "portal/stav.hpp"
#include "portal/volani.hpp"
#include "prikazy/prijemce/prani_prenosu.hpp"
#include "zaklad/log.hpp"
#include "zobrazovac/plocha.hpp"

namespace aplikace {

namespace {

bool maToken() { return !portal::NactiToken().empty(); }

// Both the account callbacks and the console callbacks point here, so an organisation choice
// reaches the window the same way whichever of them loaded it.
void volbaOrganizace(std::string_view klic, const portal::VolbaOrganizace& v) {
  okno::NastavVolbuOrganizace(std::string(klic), v.Hodnota, v.Rezim, v.SmiMenit);
}

// An entry may stay in the map with false, so the flag decides and not the key: {7: true, 8:
// false} gives {7}. The result is a copy, which callers can walk without holding the mutex.
std::set<std::int64_t> beziciStroje(Aplikace& a) {
  std::set<std::int64_t> r;
  std::lock_guard z(a.technik->zamekStroju);
  for (const auto& [id, bezi] : a.technik->beziciStroje) {
    if (bezi) r.insert(id);
  }
  return r;
}

// The session deadlines of the record (monotonic) as wall-clock times for the history rows.
std::pair<std::map<std::int64_t, zaklad::Cas>, std::map<std::int64_t, zaklad::Cas>> lhutyRelaci(Aplikace& a) {
  // Both clocks are read once, before the loops, so every row is shifted by the same offset. A
  // deadline 35 seconds ahead on the monotonic clock, read at 12:00:00, becomes 12:00:35; one
  // already past becomes a past time. The first map holds obnovujeDo and the second cekaDo, and
  // since their types are equal the compiler would not notice a swap.
  const auto ted = a.hodiny->ted();
  const auto tedCas = zaklad::tedCas(*a.hodiny);
  std::pair<std::map<std::int64_t, zaklad::Cas>, std::map<std::int64_t, zaklad::Cas>> r;
  std::lock_guard z(a.technik->zamekLhut);
  for (const auto& [id, kdy] : a.technik->obnovujeDo) r.first[id] = tedCas + (kdy - ted);
  for (const auto& [id, kdy] : a.technik->cekaDo) r.second[id] = tedCas + (kdy - ted);
  return r;
}

// Called while zapoj is still constructing the sign-in, when the console does not exist yet. The
// callbacks may therefore touch a.technik->konzole only when they run, never while this struct is
// being filled.
OknoUctu oknoUctu(Aplikace& a) {
  OknoUctu o;
  o.zpetKZakaznikovi = [] { okno::ZamkniSeznam(); };
  o.stav = [](const std::string& t) { okno::Stav(t); };
  o.selhani = [](const std::string& t) { okno::StavSelhani(t); };
  o.upozorni = [](const std::string& t) { okno::Upozorni(t); };
  o.stavPrihlaseni = [](const std::string& t) { okno::StavPrihlaseni(t); };
  o.prihlasuji = [](bool b) { okno::PrihlasovaniBezi(b); };
  o.ohlasDotaz = [&a](const zaklad::Chyba& c) { ohlasDotaz(*a.ukazatel, c, maToken()); };
  o.parovani = [](const std::string& kod, const std::string& platnost, const std::string& odkaz) {
    okno::UkazParovani(kod);
    okno::PlatnostParovani(platnost);
    okno::OdkazParovani(odkaz);
  };
  o.domu = [] { okno::ZamkniSeznam(); };
  o.doSchranky = [](const std::string& t) { okno::DoSchranky(t); };
  o.odemkni = [](const std::string& titulek, const std::string& jmeno, const std::string& druhy, bool admin,
                 bool smiPozvat) {
    okno::UkazSeznam(titulek);
    okno::NastavUcet(jmeno, druhy);
    okno::NastavSpravce(admin);
    okno::NastavSmiPozvat(smiPozvat);
  };
  o.volbaOrganizace = volbaOrganizace;
  o.poslatNastaveni = [&a] { posliNastaveni(a); };
  // Every session tab counts, one by support number too.
  o.potvrdOdhlaseni = [&a] { return okno::PotvrdOdhlaseni(pocetBezicichRelaci(a)); };
  o.zavriRelace = [&a] { zavriVsechnyRelace(a); };
  // Locked first: the login screen's back links must not lead into the console.
  o.prihlasovaciObrazovka = [] {
    okno::ZamkniSeznam();
    okno::Odhlas();
  };
  o.poOdemceni = [&a](const portal::Ucet& ucet) {
    // The channel is stored before the watchers start below, so the listener finds it on its first
    // pass. It is handed over even when the account has none, unlike in kontrolaVerze. The machine
    // list loads on the calling thread, the overview on a task of its own.
    a.technik->kanal.uloz(ucet.Kanal);
    a.technik->konzole->nactiStrojeSHlasenim(true);
    a.ulohy.spust([&a] { a.technik->konzole->nactiPrehled(); });
    spustHlidky(a);
  };
  o.rozhodniVerzi = [&a](const portal::Ucet& ucet) { rozhodniVerzi(a, ucet); };
  return o;
}

OknoKonzole oknoKonzole(Aplikace& a) {
  OknoKonzole o;
  o.stav = [](const std::string& t) { okno::Stav(t); };
  o.selhani = [](const std::string& t) { okno::StavSelhani(t); };
  // Here the error is a pointer and null means there is none, which becomes an empty optional. The
  // account's callback of the same name is given an error by reference and so has no such case.
  o.ohlasDotaz = [&a](const zaklad::Chyba* c) {
    ohlasDotaz(*a.ukazatel, c ? std::optional<zaklad::Chyba>(*c) : std::nullopt, maToken());
  };
  o.stroje = [&a](const std::vector<okno::Stroj>& r) { okno::NastavStroje(r, zaklad::tedCas(*a.hodiny)); };
  o.beziciStroje = [&a] { return beziciStroje(a); };
  // The wake-up's moment (monotonic) as the wall-clock time the row counts from.
  o.probouzimOd = [&a](std::int64_t stroj, const std::string& nazev, bool dostupny) {
    const auto p = a.technik->probouzeni;
    const auto od = p ? p->probouzimOd(stroj, nazev, dostupny) : zaklad::Okamzik{};
    // Without probouzeni, or when it answers with the zero moment, the row gets an empty time;
    // converting zero would yield a meaningless date. Otherwise the distance from now is carried
    // over to the wall clock: a wake-up begun 20 seconds ago, read at 10:00:00, gives 09:59:40.
    if (od == zaklad::Okamzik{}) return zaklad::Cas{};
    return zaklad::tedCas(*a.hodiny) + (od - a.hodiny->ted());
  };
  o.kolegove = [&a](std::int64_t stroj, const std::string& spolu, bool smimUkoncit) {
    // The text is dropped while there is no konecPodpory to pass it on to the tabs. The 64-bit
    // machine id is narrowed to int, so ids have to fit one; the recent machines below rely on the
    // same.
    if (auto k = a.technik->konecPodpory) k->nastavSpolupracovniky(static_cast<int>(stroj), spolu, smimUkoncit);
  };
  o.pozvanka = [](const std::string& t) { okno::UkazPozvanku(t); };
  o.doSchranky = [](const std::string& t) { okno::DoSchranky(t); };
  o.volbaOrganizace = volbaOrganizace;
  o.prehled = [](const okno::Prehled& p, const std::vector<std::int64_t>& nedavne) {
    okno::NastavPrehled(p);
    okno::NastavPosledni(std::vector<int>(nedavne.begin(), nedavne.end()));
  };
  o.dotazRelaci = [] { return okno::VyberRelaci(); };
  o.relace = [&a](const std::vector<okno::MinulaRelace>& r, int celkem, const std::vector<std::string>& zakaznici,
                  const std::vector<std::string>& technici) {
    okno::NastavStrankuRelaci(r, celkem, zakaznici, technici, zaklad::tedCas(*a.hodiny));
  };
  o.lhutyRelaci = [&a] { return lhutyRelaci(a); };
  // Console work runs among the application's tasks, whereas recording and the file panel are
  // given the technician's ulohyRelaci.
  o.uloha = [&a](std::function<void()> f) { a.ulohy.spust(std::move(f)); };
  return o;
}

// The rows per page of machines or sessions, into the settings and the window.
bool zmenaPoctuNaStrance(okno::ZmenaVNastaveni z, nastaveni::Nastaveni& n) {
  // The choice is a position in the window's list and not a row count: 0 gives 10, 2 gives 50 and
  // 3 gives 100. The window is then set from the value just written to n, so the two agree. True
  // means the change was one of these two; false leaves it to the caller.
  if (z.nastaveni == okno::Nastaveni::StrojuNaStrance) {
    n.StrojuNaStrance = okno::PocetNaStrance(z.volba);
    okno::NastavStrojuNaStrance(n.StrojuNaStrance);
    return true;
  }
  if (z.nastaveni == okno::Nastaveni::RelaciNaStrance) {
    n.RelaciNaStrance = okno::PocetNaStrance(z.volba);
    okno::NastavRelaciNaStrance(n.RelaciNaStrance);
    return true;
  }
  return false;
}

UkonyNastaveni ukony(Aplikace& a) {
  UkonyNastaveni u;
  u.technikPrihlasen = [&a] { return a.technik->prihlaseni->technikPrihlasen(); };
  // Start after login belongs to the installation.
  u.spoustiSePoPrihlaseni = [] { return instalace::SpoustetPoPrihlaseni(); };
  u.nastavSpousteni = [](bool zapnout) { return instalace::NastavSpousteniPoPrihlaseni(zapnout); };
  u.stavovyRadek = [](const std::string& t) { okno::Stav(t); };
  u.posliNastaveni = [&a] { posliNastaveni(a); };
  u.obnovZobrazeniStroju = [&a] { obnovZobrazeniStroju(a); };
  u.zmenaPoctuNaStrance = zmenaPoctuNaStrance;
  u.rezimPrenosu = [](int r) { prikazy::NastavRezimPrenosu(static_cast<std::uint8_t>(r)); };
  u.proved = [&a](Ukon k) {
    // There is no default branch: a Ukon without a case does nothing, and compilers that warn
    // about unhandled enumerators can point at it.
    switch (k) {
      case Ukon::KontrolaVerze: zkontrolujAktualizaciRucne(a); break;
      case Ukon::Odhlaseni: a.technik->prihlaseni->odhlasSe(); break;
      case Ukon::OtevritPortal: otevriPortal(a); break;
      case Ukon::PrenosVsude: a.technik->konzole->prepniSouboryVsude(); break;
      case Ukon::NahravaniVsude: a.technik->konzole->prepniNahravaniVsude(); break;
      case Ukon::AutomatickeAktualizace: prepniAutoAktualizaci(a); break;
    }
  };
  u.zkratkaDoRelace = [](int slot, const nastaveni::Zkratka& z, nastaveni::Rozsah rozsah) {
    // The scope crosses to zobrazovac as a bare number, so renumbering nastaveni::Rozsah also
    // changes what is passed there.
    zobrazovac::NastavZkratkuOkna(slot, z.Ctrl, z.Shift, z.Alt, static_cast<std::uint32_t>(z.Kod),
                                  static_cast<int>(rozsah));
  };
  return u;
}

// The machine view the user chose in the window: stored when it differs.
void zmenaZobrazeni(bool skupiny, bool dlazdice) {
  const auto n = nastaveni::Ted();
  if (n.SeznamSkupin == skupiny && n.Dlazdice == dlazdice) return;
  // Both fields change in one call, so the two halves of the view are stored together.
  auto v = nastaveni::Zmen([&](nastaveni::Nastaveni& m) {
    m.SeznamSkupin = skupiny;
    m.Dlazdice = dlazdice;
    return true;
  });
  // This runs as the window's handler and has no caller to return an error to, so a failed save
  // goes to the log and to the status line.
  if (!v) {
    zaklad::loguj("nastavení: zobrazení strojů se neuložilo: {}", v.error());
    okno::Stav(fmt::format("Nastavení se nepodařilo uložit: {}", v.error()));
  }
}

}  // namespace

void zapoj(Aplikace& a, zaklad::Hodiny& hodiny) {
  // Only the address is kept, so the clock must outlive the record. It is set first because
  // callbacks made below read a.hodiny.
  a.hodiny = &hodiny;
  a.ukazatel = std::make_unique<UkazatelServeru>(hodiny);
  // The portal address is read here, at construction, which is why it has to be set before zapoj
  // is called.
  a.technik->prihlaseni = std::make_unique<Prihlaseni>(a.portalAdresa, oknoUctu(a), hodiny, a.konec.get_token());
  // The console is built on the sign-in object, so this line cannot move above the previous one.
  a.technik->konzole = std::make_unique<Konzole>(*a.technik->prihlaseni, oknoKonzole(a), hodiny);
  a.technik->ukonyNastaveni = ukony(a);
  // An event brings only its kind, so the reactions load fresh data from the portal instead of
  // patching what is shown. The session history is reloaded only while it is visible.
  a.technik->udalosti =
      std::make_unique<Udalosti>(ObnovyUdalosti{
                                     .kontrolaVerze = [&a] { kontrolaVerze(a); },
                                     .stroje = [&a] { a.technik->konzole->nactiStrojeSHlasenim(false); },
                                     .prehled = [&a] { a.technik->konzole->nactiPrehled(); },
                                     .historieKdyzViditelna = [&a] { a.technik->konzole->nactiRelaceKdyzJsouVidet(); },
                                 },
                                 hodiny, a.ulohy);
  // The registration belongs to the window and not to the record. The handler captures nothing, so
  // it stays callable after the record is gone; passing nullptr removes it.
  okno::PriZmeneZobrazeniStroju(zmenaZobrazeni);
  a.technik->jmenoProZakaznika = [&a] { return a.technik->prihlaseni->ZobrazeneJmenoProZakaznika(); };
  // The overview reloads whenever a session's link breaks or comes back (obnovujiSpojeniStroje).
  a.technik->obnovPrehled = [&a] { a.technik->konzole->nactiPrehled(); };
  zapojPripojeni(a, hodiny);
  zapojNahravani(a);
  zapojSoubory(a, hodiny);
}

void zapojNahravani(Aplikace& a) {
  // Every session recording sees is one of the tabs' (RelaceTechnika), made by pridejZalozkuRelace.
  auto relace = [](const NahravanaPtr& r) { return std::static_pointer_cast<RelaceTechnika>(r); };
  // Designated initializers must follow the order in which the struct declares its fields, so a
  // new hook goes in at its declared place.
  a.nahravani->napojeni = {
      .hlaska = [&a, relace](const NahravanaPtr& r, const std::string& text) { hlaska(a, relace(r), text); },
      .jeVidet = [&a, relace](const NahravanaPtr& r) { return relaceJeVidet(a, relace(r)); },
      .videt = [&a]() -> NahravanaPtr { return videtRelace(a); },
      .relace =
          [&a] {
            std::vector<NahravanaPtr> v;
            // The mutex is held only while the pointers are copied; the list then keeps its
            // sessions alive even if their tabs close meanwhile. File tabs are left out.
            std::lock_guard z(a.technik->zalozky.zamek);
            for (const auto& t : a.technik->zalozky.zalozky) {
              if (!t.soubory) v.push_back(t.relace);
            }
            return v;
          },
      .klient = [&a] { return klientTechnika(a); },
      .ucet =
          [&a](const std::shared_ptr<const portal::Klient>& k) {
            return a.technik->prihlaseni ? a.technik->prihlaseni->ucetKlienta(k) : std::string();
          },
      .automaticky =
          [&a](int stroj) {
            // A machine that is not in the console's list counts as not automatic, which covers
            // sessions opened by support number.
            bool automaticky = false;
            for (const auto& s : strojeKonzole(a)) {
              if (s.Id == stroj) automaticky = s.AutomatickyNahravat;
            }
            return automaticky;
          },
      .oznacAutomaticky =
          [&a](int stroj, bool zapnout) {
            // False means there was no console to take the change. True means only that it was
            // handed over, not that the portal accepted it.
            if (!a.technik->konzole) return false;
            a.technik->konzole->nastavAutomatickeNahravaniStroje(stroj, zapnout);
            return true;
          },
      .obnovStroje = [&a] { a.technik->konzole->nactiStrojeSHlasenim(true); },
      .ulohy = &a.technik->ulohyRelaci,
  };
}

void zapojSoubory(Aplikace& a, zaklad::Hodiny& hodiny) {
  // The hooks are filled in before zapojPanelSouboru makes the panel below.
  a.soubory->napojeni = {
      .pripravRelaci = [&a] { return pripravSouboryRelace(a); },
      .nazevStroje =
          [&a] {
            // The name is copied into the return value before the lock is released, so the caller
            // never reads the shared string.
            std::lock_guard z(a.technik->zalozky.zamek);
            return a.technik->zalozky.nazevProSoubory;
          },
      .stroj = [&a] { return strojSouboru(a); },
      .idRelace = [&a] { return relaceSouboru(a); },
      // The transfer records reach the portal only while a technician is signed in.
      .zapisPrenosu = [&a](std::int64_t relace, const portal::PrenosSouboru& p) -> zaklad::Vysledek<void> {
        const auto k = a.technik->prihlaseni->klient();
        // Reporting success here keeps a transfer without a signed-in technician from looking
        // failed just because nothing was recorded.
        if (!k || !a.technik->prihlaseni->technikPrihlasen()) return zaklad::ok();
        return k->ZapisPrenos(relace, p);
      },
      .posliNastaveni = [&a] { posliNastaveni(a); },
      .ulohy = &a.technik->ulohyRelaci,
  };
  zapojPanelSouboru(a, hodiny);
  // Taken after the panel is made, since a weak pointer from an empty one would stay expired for
  // good. The two callbacks below do not keep the panel alive: once it is gone, no transfer is
  // reported as running and forgetting remote places does nothing. Their lock holds the panel for
  // the length of the call.
  std::weak_ptr<PanelSouboru> w = a.soubory->panel;
  a.technik->prenosSouboruBezi = [w] {
    auto p = w.lock();
    return p && p->prenosBezi();
  };
  a.technik->zapomenVzdalenaMista = [w] {
    if (auto p = w.lock()) p->zapomenVzdalena();
  };
}

void spustHlidky(Aplikace& a) {
  // Captured by value in both tasks below, because this local is gone once the function returns
  // while the tasks run on.
  auto prihlasen = [&a] { return a.technik->prihlaseni->klient() != nullptr; };
  a.technik->hlidkaKanalu.spust(a.ulohy, [&a, prihlasen] {
    const ZdrojeKanalu z{
        .prihlasen = prihlasen,
        .cekej = [&a](const std::optional<portal::Kanal>& kanal,
                      std::uint64_t od) { return portal::CekejNaUdalost(kanal, od, a.konec.get_token()); },
        .kanalUctu = [&a]() -> zaklad::Vysledek<std::optional<portal::Kanal>> {
          // Three outcomes are kept apart: a failed portal call returns its error, no client
          // returns success with an empty channel, and otherwise the account's channel is
          // returned, which may also be empty.
          const auto k = a.technik->prihlaseni->klient();
          if (!k) return std::optional<portal::Kanal>();
          auto ucet = k->Ja();
          if (!ucet) return zaklad::selhani(ucet.error());
          return ucet->Kanal;
        },
        .udalost = [&a](const std::string& druh) { a.technik->udalosti->zpracujUdalost(druh); },
    };
    // The callbacks live on this task's stack for as long as the call runs. The stop token of
    // a.konec goes both here and into CekejNaUdalost, so a shutdown can also reach a wait in
    // progress.
    poslouchejKanal(a.technik->kanal, z, *a.hodiny, a.konec.get_token());
  });
  a.technik->hlidkaDorovnani.spust(a.ulohy, [&a, prihlasen] {
    const ZdrojeDorovnani z{
        .prihlasen = prihlasen,
        .beziNejakaRelace = [&a] { return beziNejakaRelace(a); },
        .dotahni =
            [&a] {
              // Both loads are stored in variables before being combined. Written directly as one
              // || expression, a successful machine load would skip the overview.
              const bool stroje = a.technik->konzole->nactiStrojeSHlasenim(false);
              const bool prehled = a.technik->konzole->nactiPrehled();
              return stroje || prehled;
            },
        .maKanal = [&a] { return a.technik->kanal.ma(); },
        .kontrolaVerze = [&a] { kontrolaVerze(a); },
    };
    dorovnavej(z, *a.hodiny, a.konec.get_token());
  });
}

// A machine being connected, or any session tab (those opened by support number have no machine).
bool beziNejakaRelace(Aplikace& a) { return !beziciStroje(a).empty() || pocetBezicichRelaci(a) > 0; }

void rozhodniVerzi(Aplikace& a, const portal::Ucet& ucet) { zkontrolujVerzi(a, ucet); }

void kontrolaVerze(Aplikace& a) {
  const auto k = a.technik->prihlaseni->klient();
  // Nothing is asked of the portal while a session runs or a machine is being connected, so no
  // version decision starts from here in the middle of support.
  if (!k || beziNejakaRelace(a)) return;
  auto ucet = k->Ja();
  // A failed call ends the check silently; a later event or polling round can try again.
  if (!ucet) return;
  // Only a usable channel replaces the stored one, so an answer without it leaves the listener
  // with what it had. The version is decided in either case.
  if (ucet->Kanal && ucet->Kanal->Pouzitelny()) a.technik->kanal.uloz(ucet->Kanal);
  rozhodniVerzi(a, *ucet);
}

}  // namespace aplikace
