/*
 * Carries the console's actions between the portal and the window. An action takes the signed-in
 * technician's client, calls the portal without holding a lock, stores what it needs and hands the
 * result to the window's hooks; without a client it makes no portal call. The machine load feeds
 * the rest: its reachability map marks the history rows and its counts fill the overview, so both
 * follow the last successful load. One lock guards the machine list, another the counts, the open
 * section and the history request number. Free functions at the end pass window events on and
 * store page sizes.
 */
#include "aplikace/technik/konzole.hpp"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/konec_podpory.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/prehled.hpp"
#include "aplikace/technik/technik.hpp"
#include "nastaveni/nastaveni.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

namespace {

zaklad::Cas ted(zaklad::Hodiny& h) { return zaklad::Cas{std::chrono::nanoseconds(h.unixNs())}; }

}  // namespace

Konzole::Konzole(Prihlaseni& prihlaseni, OknoKonzole okno, zaklad::Hodiny& hodiny)
    : prihlaseni_(prihlaseni), okno_(std::move(okno)), hodiny_(hodiny) {}

// Without the hook f runs inside the call, so no caller may hold a lock that f takes.
void Konzole::uloha(std::function<void()> f) {
  if (okno_.uloha) okno_.uloha(std::move(f));
  else f();
}

std::vector<portal::Stroj> Konzole::stroje() const {
  std::lock_guard z(zamekStroju_);
  return stroje_;
}

// False covers three cases: nobody signed in, a failed load, and rows whose fingerprint is
// unchanged. A failure leaves the previous list, counts and rows in place.
bool Konzole::nactiStrojeSHlasenim(bool hlasit) {
  const auto k = prihlaseni_.klient();
  if (!k) return false;
  auto seznam = k->Stroje();
  zavolej(okno_.ohlasDotaz, seznam ? nullptr : &seznam.error());
  if (!seznam) {
    if (hlasit) zavolej(okno_.stav, fmt::format("Seznam strojů se nepodařilo načíst: {}", seznam.error().text()));
    return false;
  }
  {
    std::lock_guard z(zamekStroju_);
    stroje_ = *seznam;
  }
  const auto bezici = okno_.beziciStroje ? okno_.beziciStroje() : std::set<std::int64_t>{};
  const auto radky = radkyStroju(*seznam, bezici, ted(hodiny_), [this](const portal::Stroj& s) {
    return okno_.probouzimOd ? okno_.probouzimOd(s.Id, s.Nazev, s.Dostupny) : zaklad::Cas{};
  });
  if (okno_.kolegove) {
    // Called also for machines without colleagues: their empty text clears what an earlier load
    // left in the tabs.
    for (const auto& s : *seznam) {
      const bool smim = s.Relace && s.Relace->Moje && s.Relace->SmimUkoncit;
      okno_.kolegove(s.Id, spolupracovnici(s), smim);
    }
  }
  {
    std::lock_guard z(zamekRelace_);
    // Cleared first, so a machine gone from the list does not stay marked reachable. With A and C
    // reachable out of three, this ends at 2 of 3.
    dostupne_.clear();
    dostupnych_ = 0;
    for (const auto& s : *seznam) {
      dostupne_[s.Id] = s.Dostupny;
      dostupnych_ += s.Dostupny;
    }
    celkem_ = static_cast<int>(seznam->size());
  }
  zavolej(okno_.stroje, radky);
  // The rows have gone out already; the fingerprint only decides the return value. A changed note,
  // for example, reaches the window yet returns false.
  return otisky_.zmenilSe(Otisky::Stroje, otiskStroju(radky));
}

void Konzole::ulozPoznamku(std::int64_t stroj, std::string_view text) {
  const auto k = prihlaseni_.klient();
  if (!k) return;
  if (auto r = k->UlozPoznamku(stroj, text); !r) {
    zavolej(okno_.selhani, "poznámku se nepodařilo uložit: " + r.error().text());
    return;
  }
  // The new note is not put into the stored list by hand; the reload brings it with the portal's
  // answer.
  nactiStroje();
}

void Konzole::pozviPocitac() {
  const auto k = prihlaseni_.klient();
  if (!k) {
    zavolej(okno_.stav, std::string("Nejdřív se přihlas jako technik."));
    return;
  }
  // Checked before the progress text and the call, so a technician without the right causes no
  // request.
  if (!prihlaseni_.SmiPozvat()) {
    zavolej(okno_.stav, std::string("Pozvánky vám může povolit správce na webu."));
    return;
  }
  zavolej(okno_.stav, std::string("Vyrábím pozvánku…"));
  auto p = k->VyrobPozvanku();
  if (!p) {
    zavolej(okno_.selhani, p.error().text());
    return;
  }
  zavolej(okno_.pozvanka, p->Odkaz);
  zavolej(okno_.doSchranky, p->Odkaz);
  zavolej(okno_.stav, fmt::format("Pozvánka zkopírována · {}",
                                  p->Skupina.empty() ? std::string("bez skupiny") : "do skupiny " + p->Skupina));
}

void Konzole::prepniSouboryVsude() { prepni(true); }
void Konzole::prepniNahravaniVsude() { prepni(false); }

// Changes just the stored copy and sends no rows. An id that is not listed changes nothing, and
// the next successful load replaces the flag with the portal's value.
void Konzole::nastavAutomatickeNahravaniStroje(std::int64_t stroj, bool zapnout) {
  std::lock_guard z(zamekStroju_);
  for (auto& s : stroje_) {
    if (s.Id == stroj) s.AutomatickyNahravat = zapnout;
  }
}

void Konzole::prepni(bool soubory) {
  const auto k = prihlaseni_.klient();
  const auto p = prihlaseni_.prepinace();
  // souboryVidet gates both switches, not only the files one.
  if (!k || !p.souboryVidet) return;
  const std::string_view klic = soubory ? "soubory_vsude" : "nahravani_vsude";
  const auto& volba = soubory ? p.soubory : p.nahravani;
  const bool nova = !volba.Hodnota;
  auto r = soubory ? k->NastavSouboryVsude(nova, volba.Rezim) : k->NastavNahravaniVsude(nova, volba.Rezim);
  // Only this switch is written back: the other may have changed during the portal call. A sign-out
  // meanwhile has already shown the switches off and locked; the answer changes nothing then.
  const auto ulozena = r ? prihlaseni_.zmenPrepinac(k, soubory, nova, *r) : prihlaseni_.prepinac(k, soubory);
  if (!ulozena) {
    zaklad::loguj("organizace: přepnutí {} doběhlo po odhlášení, nic nemění", klic);
    return;
  }
  if (!r) {
    zavolej(okno_.stav,
            fmt::format("{} se nepodařilo změnit: {}", soubory ? "Přenos souborů" : "Nahrávání", r.error().text()));
  } else {
    if (soubory) {
      zavolej(okno_.stav, std::string(nova ? "Přenos souborů je zapnutý na všech strojích."
                                           : "Přenos souborů je vypnutý na všech strojích."));
    } else {
      zavolej(okno_.stav,
              std::string(nova ? "Nahrávání je zapnuté na všech strojích. Kde zákazník nepovolil předem, zeptá se ho."
                               : "Automatické nahrávání je vypnuté na všech strojích."));
      uloha([this] { nactiStroje(); });
    }
  }
  // Sent after a failure as well, with the value still stored, so the window's switch goes back to
  // the real state.
  zavolej(okno_.volbaOrganizace, klic, portal::VolbaOrganizace{ulozena->Hodnota, ulozena->Rezim, true});
  // A sign-out between the store and this post may have shown its switches first: they are the ones.
  if (prihlaseni_.klient() != k) {
    const auto ted = prihlaseni_.prepinace();
    zavolej(okno_.volbaOrganizace, klic, soubory ? ted.soubory : ted.nahravani);
  }
}

void Konzole::prepnutaSekce(int sekce) {
  {
    std::lock_guard z(zamekRelace_);
    otevrenaSekce_ = sekce;
  }
  // zamekRelace_ is released by now: uloha may run the load inside this call, and the load takes
  // the same non-recursive mutex.
  if (sekce == 2) uloha([this] { nactiStrankuRelaci(); });
}

void Konzole::nactiRelaceKdyzJsouVidet() {
  bool vidi = false;
  {
    std::lock_guard z(zamekRelace_);
    vidi = otevrenaSekce_ == 2;
  }
  if (vidi) uloha([this] { nactiStrankuRelaci(); });
}

void Konzole::nactiStrankuRelaci() {
  const auto k = prihlaseni_.klient();
  if (!k) return;
  const auto d = okno_.dotazRelaci ? okno_.dotazRelaci() : okno::DotazRelaci{};
  std::uint64_t moje = 0;
  {
    std::lock_guard z(zamekRelace_);
    // The first request takes 0 and leaves the counter at 1, a second takes 1 and leaves 2. When
    // the first answer comes, 2 differs from 0 + 1 and its rows are dropped.
    moje = poradiRelaci_++;
  }
  auto s = k->StrankaHistorie(true, d.Stranka, d.NaStranku, d.Kdy, d.Konec, d.Zakaznik, d.Technik, d.Hledani);
  if (!s) {
    zavolej(okno_.stav, fmt::format("Historii se nepodařilo načíst: {}", s.error().text()));
    return;
  }
  std::map<std::int64_t, bool> dostupne;
  {
    std::lock_guard z(zamekRelace_);
    if (poradiRelaci_ != moje + 1) return;  // a newer request is under way
    // Copied, so the rows can be built without the lock while a machine load replaces the map.
    dostupne = dostupne_;
  }
  const auto bezici = okno_.beziciStroje ? okno_.beziciStroje() : std::set<std::int64_t>{};
  // One instant serves both the rows and their sorting, so the two cannot disagree about the time.
  const auto t = ted(hodiny_);
  auto radky = radkyRelaci(s->Relace, dostupne, bezici, t);
  if (okno_.lhutyRelaci) {
    const auto [obnovujeDo, cekaDo] = okno_.lhutyRelaci();
    dopisLhutyRelaci(radky, obnovujeDo, cekaDo);
  }
  zavolej(okno_.relace, serazeneRelace(std::move(radky), t), static_cast<int>(s->Celkem), s->Zakaznici, s->Technici);
}

bool Konzole::nactiPrehled() {
  const auto k = prihlaseni_.klient();
  if (!k) return false;
  auto p = k->Prehled();
  // A failure is silent here; the window keeps the overview it has.
  if (!p) return false;
  okno::Prehled o;
  o.RelaciDnes = static_cast<int>(p->RelaciDnes);
  o.RelaciVcera = static_cast<int>(p->RelaciVcera);
  o.Cas = trvani(p->VterinyDnes);
  {
    std::lock_guard z(zamekRelace_);
    // These two come from the last machine load, not from this answer, and are zero before the
    // first one.
    o.StrojuDostupnych = dostupnych_;
    o.StrojuCelkem = celkem_;
  }
  o.Bezicich = static_cast<int>(p->Bezicich);
  const auto nedavne = nedavneStroje(*p);
  zavolej(okno_.prehled, o, nedavne);

  // The separators keep neighbouring numbers apart: without them 1, 23 and 12, 3 would give the
  // same text and the change would be missed.
  std::string t = fmt::format("{}|{}|{}|{}|{}|{}\n", o.RelaciDnes, o.RelaciVcera, o.Cas, o.StrojuDostupnych,
                              o.StrojuCelkem, o.Bezicich);
  for (const auto& r : p->Posledni) {
    t += fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{};", r.Id, r.Nazev, r.Zakaznik, r.Stav, r.Duvod, r.StrojId, r.Kod,
                     r.Kdy, r.Trvani, r.Technik);
  }
  t += '\n';
  for (const auto id : p->PosledniStroje) t += fmt::format("{},", id);
  t += '\n';
  return otisky_.zmenilSe(Otisky::Uvod, fnv1a(t));
}

}  // namespace aplikace

namespace aplikace {

// The window's handlers (obsluhy.hpp).
void prepnutaSekce(Aplikace& a, int sekce) { a.technik->konzole->prepnutaSekce(sekce); }

namespace {

// Stores a rows-per-page count when it differs from the stored one.
void ulozNaStrance(int nastaveni::Nastaveni::*pole, int pocet) {
  // pole selects the settings field, so both page sizes share this function; an equal count writes
  // nothing.
  if (nastaveni::Ted().*pole == pocet) return;
  auto v = nastaveni::Zmen([&](nastaveni::Nastaveni& n) {
    n.*pole = pocet;
    return true;
  });
  if (!v) okno::Stav(fmt::format("Nastavení se nepodařilo uložit: {}", v.error()));
}

}  // namespace

void ulozRelaciNaStrance(Aplikace& /*a*/, int pocet) { ulozNaStrance(&nastaveni::Nastaveni::RelaciNaStrance, pocet); }
void ulozStrojuNaStrance(Aplikace& /*a*/, int pocet) { ulozNaStrance(&nastaveni::Nastaveni::StrojuNaStrance, pocet); }
void nactiRelaceKdyzJsouVidet(Aplikace& a) { a.technik->konzole->nactiRelaceKdyzJsouVidet(); }

// A quiet reload reports to the indicator, which hides the notice when the portal answers.
void zkusSpojeniZnovu(Aplikace& a) {
  if (a.technik->prihlaseni->klient()) a.technik->konzole->nactiStrojeSHlasenim(false);
}

void obnovZobrazeniStroju(Aplikace& /*a*/) {
  const auto n = nastaveni::Ted();
  okno::ZobrazeniStroju(n.SeznamSkupin, n.Dlazdice);
  okno::NastavRelaciNaStrance(n.RelaciNaStrance);
  okno::NastavStrojuNaStrance(n.StrojuNaStrance);
}

}  // namespace aplikace
