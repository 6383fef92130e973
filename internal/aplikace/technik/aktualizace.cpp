// The version check and the update offer: the footer's check at start, the account's build against
// ours, the offer the technician may postpone, the automatic-update switch, outdated machines.
#include "aplikace/technik/aktualizace.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/texty.hpp"
#include "portal/volani.hpp"
#include "verze/verze.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

// Decides what happens when the portal publishes a newer build than the running one: update at
// once, ask the technician, or stay quiet. zkontrolujVerzi follows coSVerzi for an account it is
// handed, while the manual check and the version click fetch the account afresh. Every accepted or
// automatic update goes through aktualizujTed, which parks the build while a session runs until
// aktualizujPoRelaci picks it up. NabidkaAktualizace holds the state these paths share across
// background tasks, and each access takes its lock.
std::string NabidkaAktualizace::odlozeneSestaveni() const {
  std::lock_guard z(zamek_);
  return odlozene_;
}

// Tests and sets under one lock, so of two tasks arriving together just one gets true. That one
// must call zavri, or no further offer can open.
bool NabidkaAktualizace::otevri() {
  std::lock_guard z(zamek_);
  if (otevrena_) return false;
  otevrena_ = true;
  return true;
}

void NabidkaAktualizace::zavri() {
  std::lock_guard z(zamek_);
  otevrena_ = false;
}

void NabidkaAktualizace::odloz(const std::string& postaveno) {
  std::lock_guard z(zamek_);
  odlozene_ = postaveno;
}

void NabidkaAktualizace::zapomenOdlozeni() {
  std::lock_guard z(zamek_);
  odlozene_.clear();
}

// An automatic failure is reported once in a row per build, a manual one every time. Just the last
// build is remembered, so automatic failures of A, A, B, A give true, false, true, true.
bool NabidkaAktualizace::hlasitSelhani(const std::string& postaveno, bool rucne) {
  std::lock_guard z(zamek_);
  if (!rucne && postaveno == nahlaseno_) return false;
  nahlaseno_ = postaveno;
  return true;
}

// There is a single slot: a later build replaces the waiting one, but a manual request stays
// manual. With (A, true) waiting, adding (B, false) leaves (B, true).
void NabidkaAktualizace::poRelaci(const portal::Sestaveni& s, bool rucne) {
  std::lock_guard z(zamek_);
  const bool uzRucne = poRelaci_ && poRelaci_->second;
  poRelaci_ = {s, rucne || uzRucne};
}

// Reading and emptying happen in one step, so two callers cannot both start the same waiting
// update.
std::optional<std::pair<portal::Sestaveni, bool>> NabidkaAktualizace::vezmiPoRelaci() {
  std::lock_guard z(zamek_);
  return std::exchange(poRelaci_, std::nullopt);
}

void NabidkaAktualizace::cekaRestart() {
  std::lock_guard z(zamek_);
  restart_ = true;
}

bool NabidkaAktualizace::cekaNaRestart() const {
  std::lock_guard z(zamek_);
  return restart_;
}

// The order of tests matters: the automatic switch wins over a postponement, and a postponement
// covers one build. With "A" postponed, a record of "A" gives Nic and a newer "B" gives Nabidnout.
// Reading zaznam at the end relies on the first test having turned away an empty record.
CoSVerzi coSVerzi(bool vyvojova, const std::optional<portal::Sestaveni>& zaznam, std::string_view postavenoBeziciho,
                  bool automaticky, const std::string& odlozene) {
  if (vyvojova || !portal::Novejsi(zaznam, postavenoBeziciho)) return CoSVerzi::Nic;
  if (automaticky) return CoSVerzi::Aktualizovat;
  if (odlozene.empty()) return CoSVerzi::Nabidnout;
  if (odlozene == zaznam->Postaveno) return CoSVerzi::Nic;
  return CoSVerzi::Nabidnout;
}

// A rebuild can carry the same version number as the running program; the offer would then name
// the same number twice, so Popis is used instead.
std::string cisloSestaveni(const portal::Sestaveni& s, std::string_view beziciVerze) {
  if (!s.Verze.empty() && s.Verze != beziciVerze) return s.Verze;
  return s.Popis();
}

namespace {

// Null when there is no sign-in object, so callers test it. The shared pointer keeps the client
// alive through a portal call.
std::shared_ptr<const portal::Klient> klient(Aplikace& a) {
  return a.technik->prihlaseni ? a.technik->prihlaseni->klient() : nullptr;
}

std::string cislo(const portal::Sestaveni& s) { return cisloSestaveni(s, verze::Vestavene().Verze); }

void nejnovejsi() {
  okno::NastavStavVerze(1);
  okno::Stav(fmt::format("Máte nejnovější verzi ({}).", verze::Vestavene().Verze));
}

void nedotazano(const zaklad::Chyba& c) { okno::StavSelhani("Portálu se nepodařilo zeptat: " + c.text()); }

// Only the switch of the account: the sign-ins that pass just a name leave it unknown.
void nactiAutoAktualizaci(Aplikace& a) {
  const auto k = klient(a);
  if (!k) return;
  auto u = k->Ja();
  if (!u) {
    // The switch keeps its earlier state here, which zkontrolujVerzi set to unknown before
    // queueing this task.
    zaklad::loguj("verze: stav automatických aktualizací se nezjistil — {}", u.error());
    return;
  }
  prevezmiAutoAktualizaci(a, u->AktualizovatSamo);
}

void ohlasSelhaniAktualizace(Aplikace& a, const portal::Sestaveni& s, const zaklad::Chyba& c) {
  // Waits up to five seconds for the window, which is why aktualizujTed runs this as a separate
  // task.
  if (okno::PockejNaOtevreni(std::chrono::seconds(5), *a.hodiny)) {
    if (okno::OhlasSelhaniAktualizace(c.text(), verze::Vestavene().Verze)) stahniNovouVerzi(a);
    return;
  }
  // Without the main window there is no box of ours to show it in.
  zaklad::loguj("verze: Aktualizace se nepovedla — {}\n\nStáhni novou verzi ručně z {}", c.text(),
                zaklad::uvozovky(s.Soubor));
}

}  // namespace

void zjistiVerzi(Aplikace& a) {
  const auto h = verze::Vestavene();
  if (verze::Vyvojova(h)) {
    zaklad::loguj("verze: vývojové sestavení bez razítka, patička mlčí");
    return;
  }
  // Needs no account, and the stop token lets quitting cut the request short. The result goes to
  // the footer alone: state 1 for current, 2 for a newer build.
  auto s = portal::NactiSestaveni(a.portalAdresa, portal::Platforma, a.konec.get_token());
  if (!s) {
    zaklad::loguj("⚠ aktuální sestavení se nezjistilo: {}", s.error());
    return;
  }
  // Must come before the comparison, otherwise an answer with no package would still set a footer
  // state.
  if (s->Postaveno.empty()) {
    zaklad::loguj("verze: portál nemá vydaný balíček, patička mlčí");
    return;
  }
  if (s->Novejsi(h.Postaveno)) {
    zaklad::loguj("verze: portál rozdává novější ({})", s->Popis());
    okno::NastavStavVerze(2);
  } else {
    zaklad::loguj("verze: běžíme na aktuálním sestavení");
    okno::NastavStavVerze(1);
  }
}

bool zkontrolujVerzi(Aplikace& a, const portal::Ucet& ucet) {
  if (ucet.Email.empty()) {
    // Forgotten before the fetch starts, so the switch of an earlier account is not shown while it
    // runs or if it fails.
    zapomenAutoAktualizaci(a);
    a.ulohy.spust([&a] { nactiAutoAktualizaci(a); });
    return true;
  }
  prevezmiAutoAktualizaci(a, ucet.AktualizovatSamo);
  const auto h = verze::Vestavene();
  const bool vyvojova = verze::Vyvojova(h);
  switch (
      coSVerzi(vyvojova, ucet.Sestaveni, h.Postaveno, ucet.AktualizovatSamo, a.technik->nabidka.odlozeneSestaveni())) {
    case CoSVerzi::Aktualizovat:
      zaklad::loguj("verze: tahle aplikace je {}, portál vydává {} — aktualizuje se sama", verze::Popis(h),
                    ucet.Sestaveni->Popis());
      aktualizujTed(a, *ucet.Sestaveni, false);
      return true;
    case CoSVerzi::Nabidnout: {
      zaklad::loguj("verze: tahle aplikace je {}, portál vydává {} — automatika je vypnutá, nabízí se", verze::Popis(h),
                    ucet.Sestaveni->Popis());
      // The offer waits for an answer, so it runs as a task. The build is copied because ucet is a
      // reference that may not outlive this call.
      a.ulohy.spust([&a, s = *ucet.Sestaveni] { nabidniAktualizaciVOkne(a, s); });
      return true;
    }
    case CoSVerzi::Nic: break;
  }
  if (vyvojova) {
    zaklad::loguj("verze: vývojové sestavení, kontrola se přeskakuje");
  } else if (!ucet.Sestaveni) {
    zaklad::loguj("verze: portál sestavení nehlásí, kontrola se přeskakuje");
  } else if (ucet.Sestaveni->Novejsi(h.Postaveno)) {
    // A newer build gets here just when it is the postponed one, since coSVerzi answers Nic for no
    // other newer build.
    zaklad::loguj("verze: {} je odložené „Později“, znovu se nenabízí", ucet.Sestaveni->Popis());
    okno::NastavStavVerze(2);
  } else {
    zaklad::loguj("verze: {} je aktuální (portál vydává {})", verze::Popis(h), ucet.Sestaveni->Popis());
  }
  return true;
}

// A second call while an offer is open returns silently. The offer counts as open until
// aktualizujTed returns too, so no other box appears during the download.
void nabidniAktualizaciVOkne(Aplikace& a, const portal::Sestaveni& s) {
  if (!a.technik->nabidka.otevri()) return;
  okno::NastavStavVerze(2);
  if (okno::NabidniAktualizaci(verze::Vestavene().Verze, cislo(s))) {
    aktualizujTed(a, s, true);
  } else {
    a.technik->nabidka.odloz(s.Postaveno);
    zaklad::loguj("verze: technik aktualizaci na {} odložil", s.Popis());
    okno::Stav("Aktualizace počká — spustíte ji dole vedle čísla verze.");
  }
  a.technik->nabidka.zavri();
}

// The flag rucne marks an update the technician asked for: it shows the download message and makes
// a failure reported even if that build has failed before.
void aktualizujTed(Aplikace& a, const portal::Sestaveni& s, bool rucne) {
  if (a.konci) return;  // a user who quit gets no download, nor a program started again
  // Sessions opened by support number count too, and the hand-over looks again before it goes.
  const auto pocka = [&] {
    a.technik->nabidka.poRelaci(s, rucne);
    okno::Stav("Aktualizace počká na konec relace — výměna programu by ji ukončila.");
    okno::NastavStavVerze(2);
  };
  if (beziNejakaRelace(a)) return pocka();
  if (rucne) okno::Stav(fmt::format("Stahuji novou verzi {}…", cislo(s)));
  auto r = aktualizujSe(a, s);
  if (r || zaklad::je(r.error(), ChybaAplikaceKonci)) return;
  // A session may begin after the first check, during the download; the build is then parked just
  // as if the session had been there from the start.
  if (zaklad::je(r.error(), ChybaBeziRelace)) {
    zaklad::loguj("verze: mezitím začala relace, výměna počká na její konec");
    return pocka();
  }
  zaklad::loguj("verze: aktualizace selhala — {}", r.error());
  okno::NastavStavVerze(2);
  // A repeated automatic failure of the same build gets a status line instead of another box.
  if (!a.technik->nabidka.hlasitSelhani(s.Postaveno, rucne)) {
    okno::StavSelhani("Aktualizace se nepovedla: " + r.error().text());
    return;
  }
  a.ulohy.spust([&a, s, c = r.error()] { ohlasSelhaniAktualizace(a, s, c); });
}

void aktualizujPoRelaci(Aplikace& a) {
  // These checks come before the slot is emptied; taking the build first would lose it when
  // another session still runs.
  if (a.konci || a.konec.stop_requested() || beziNejakaRelace(a)) return;
  const auto cekajici = a.technik->nabidka.vezmiPoRelaci();
  if (!cekajici) return;
  zaklad::loguj("verze: relace skončily, aktualizace na {} pokračuje", cekajici->first.Popis());
  a.ulohy.spust([&a, s = cekajici->first, rucne = cekajici->second] { aktualizujTed(a, s, rucne); });
}

void stahniNovouVerzi(Aplikace& a) {
  // Trailing slashes go first, so an address ending in "//" still gets a single slash before
  // "stahnout".
  std::string adresa = a.portalAdresa;
  while (!adresa.empty() && adresa.back() == '/') adresa.pop_back();
  adresa += "/stahnout";
  zaklad::loguj("verze: otevírám {}", adresa);
  if (!portal::OtevriVProhlizeci(adresa)) okno::Stav(fmt::format("Novou verzi najdete na {}", adresa));
}

// Asks the portal anew and ignores both the postponement and the automatic switch, so a newer
// build is offered even after "Později".
void zkontrolujAktualizaciRucne(Aplikace& a) {
  const auto k = klient(a);
  if (!k) return;
  const auto h = verze::Vestavene();
  if (verze::Vyvojova(h)) {
    okno::Stav("Vývojové sestavení se neaktualizuje — přeložte si nové.");
    return;
  }
  auto u = k->Ja();
  if (!u) {
    nedotazano(u.error());
    return;
  }
  prevezmiAutoAktualizaci(a, u->AktualizovatSamo);
  if (portal::Novejsi(u->Sestaveni, h.Postaveno)) {
    nabidniAktualizaciVOkne(a, *u->Sestaveni);
    return;
  }
  nejnovejsi();
}

void klikNaNovouVerzi(Aplikace& a) {
  const auto k = klient(a);
  // A non-null client means prihlaseni exists, so the second test may dereference it. Without a
  // signed-in technician the click opens the download page.
  if (!k || !a.technik->prihlaseni->technikPrihlasen()) {
    stahniNovouVerzi(a);
    return;
  }
  auto u = k->Ja();
  if (!u) {
    nedotazano(u.error());
    return;
  }
  if (portal::Novejsi(u->Sestaveni, verze::Vestavene().Postaveno)) {
    // The click itself counts as consent, so no offer is shown first.
    aktualizujTed(a, *u->Sestaveni, true);
    return;
  }
  nejnovejsi();
}

void prepniAutoAktualizaci(Aplikace& a) {
  const auto k = klient(a);
  if (!k) return;
  // Held across the portal call, so a second quick click waits and then flips the state the first
  // one left behind.
  std::lock_guard z(a.technik->zamekPrepinani);
  const auto stav = a.technik->automatika.ted();
  if (!stav.znamy) return;
  const bool nove = !stav.zapnuto;
  // The window shows the new position before the portal answers; a failure puts the old one back,
  // and success takes the value the portal returned.
  okno::NastavAutoAktualizace(true, nove);
  auto r = k->NastavAktualizovatSamo(nove);
  if (!r) {
    zaklad::loguj("verze: automatické aktualizace se nepřepnuly — {}", r.error());
    okno::NastavAutoAktualizace(true, stav.zapnuto);
    okno::StavSelhani("Automatické aktualizace se nepodařilo změnit: " + r.error().text());
    return;
  }
  prevezmiAutoAktualizaci(a, *r);
  if (*r) {
    // coSVerzi ignores a postponement while the switch is on, so this matters once it is turned
    // off again: the same build is then offered anew.
    a.technik->nabidka.zapomenOdlozeni();
    okno::Stav("Automatické aktualizace jsou zapnuté — nová verze se nainstaluje sama.");
  } else {
    okno::Stav("Automatické aktualizace jsou vypnuté — při nové verzi se aplikace zeptá.");
  }
}

// The stored state and the window change together; the first true marks the switch as known, which
// prepniAutoAktualizaci requires.
void prevezmiAutoAktualizaci(Aplikace& a, bool zapnuto) {
  a.technik->automatika.nastav({true, zapnuto});
  okno::NastavAutoAktualizace(true, zapnuto);
}

void zapomenAutoAktualizaci(Aplikace& a) {
  a.technik->automatika.nastav({});
  okno::NastavAutoAktualizace(false, false);
}

// Returns true when there is nothing to offer or the technician declines, and false once they
// agree, whether or not the portal accepts the request.
bool nabidniAktualizaci(Aplikace& a, std::int64_t stroj) {
  if (!a.technik->konzole) return true;
  std::optional<portal::Stroj> s;
  for (auto& x : a.technik->konzole->stroje()) {
    if (x.Id == stroj) s = std::move(x);
  }
  if (!s || !s->Zastaraly || s->AktualizujeSe) return true;
  if (!okno::NabidniAktualizaciStroje(s->Nazev, s->Verze.empty() ? "neznámou" : s->Verze)) return true;
  const auto k = klient(a);
  if (!k) return false;
  if (auto r = k->Aktualizuj(stroj); !r) {
    zaklad::loguj("aktualizace stroje {}: portál odmítl — {}", stroj, r.error());
    okno::StavSelhani(r.error().text());
    return false;
  }
  zaklad::loguj("aktualizace stroje {}: vyžádána", stroj);
  okno::Stav("Aktualizace vyžádána — stroj si ji vezme při nejbližším dotazu.");
  // Reloads the machine list in the background; once it reports AktualizujeSe, the check above
  // stops a second offer for that machine.
  a.ulohy.spust([&a] { a.technik->konzole->nactiStrojeSHlasenim(true); });
  return false;
}

}  // namespace aplikace
