/*
 * Signs the technician in to the portal by a stored token, a password or a pairing confirmed in
 * the browser, and signs them out again. A successful sign-in passes through nastavKlienta and
 * then ukazStroje, which ends a pending browser wait, unlocks the console and hands on the
 * organisation's switches. The client, its account, the signed-in flag and the switches share
 * zamekKlienta_, the name, company and invitation permission zamekVerze_, and the browser wait
 * zamekCekani_. The locks are taken one after another, not nested, and the window's callbacks run
 * outside them.
 */
#include "aplikace/technik/ucet.hpp"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "okno/most/popisy.hpp"
#include "portal/stav.hpp"
#include "portal/volani.hpp"
#include "system/system.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

constexpr std::string_view Soubory = "soubory_vsude";
constexpr std::string_view Nahravani = "nahravani_vsude";

// A sign-in that only learnt the name (password, pairing).
portal::Ucet jenJmeno(std::string jmeno) {
  portal::Ucet u;
  u.Jmeno = std::move(jmeno);
  return u;
}

}  // namespace

// The https check comes before the choice of opener, so the window's own callback is held to it as
// well as the system browser.
zaklad::Vysledek<void> Prihlaseni::otevriHttps(const std::string& adresa) const {
  if (auto h = portal::JenHttps(adresa); !h) return h;
  return okno_.otevri ? okno_.otevri(adresa) : portal::OtevriVProhlizeci(adresa);
}

// The cast drops fractions of a second, so 59.9 s is described as 59 s. A duration with no
// description gives no sentence at all.
std::string platnostVety(zaklad::Trvani zbyva) {
  const auto text = okno::PopisTrvani(std::chrono::duration_cast<std::chrono::seconds>(zbyva).count());
  return text.empty() ? std::string() : fmt::format("Platí ještě {}", text);
}

std::string druhyTextUctu(std::string_view email, bool admin) {
  return admin ? fmt::format("Správce · {}", email) : std::string(email);
}

// The file switch is shown to an administrator whose account has an organisation, but both values
// are read for everyone.
PrepinaceOrganizace prepinaceOrganizace(const portal::Ucet& ucet) {
  PrepinaceOrganizace p;
  p.souboryVidet = ucet.Admin && ucet.Organizace.has_value();
  p.soubory = ucet.Volba(Soubory);
  p.nahravani = ucet.Volba(Nahravani);
  return p;
}

// The application's end also ends a browser wait through the callback on konec_, which runs right
// here if the stop was already requested. It uses zamekCekani_ and cekaniNaProhlizec_, so both
// must be constructed before konecCekani_.
Prihlaseni::Prihlaseni(std::string portalAdresa, OknoUctu okno, zaklad::Hodiny& hodiny, std::stop_token konec)
    : adresa_(portal::bezLomitka(portalAdresa)),
      okno_(std::move(okno)),
      hodiny_(hodiny),
      konec_(std::move(konec)),
      konecCekani_(konec_, [this] { ukonciCekaniNaProhlizec(); }) {}

// The application's stop token is attached while the client is still mutable; afterwards it is
// shared as const.
std::shared_ptr<const portal::Klient> Prihlaseni::novyKlient(const std::string& token) const {
  portal::Klient k = portal::Novy(adresa_, token);
  if (k.Http) k.Http->zastaveni = konec_;
  return std::make_shared<const portal::Klient>(std::move(k));
}

// The caller gets its own share of the client, which stays alive even if a sign-out drops it
// meanwhile.
std::shared_ptr<const portal::Klient> Prihlaseni::klient() const {
  std::lock_guard z(zamekKlienta_);
  return klient_;
}

// Both are taken under one lock, so the token belongs to the same sign-in as the client. Signed
// out, the pair is a null client and a token that can never be stopped.
std::pair<std::shared_ptr<const portal::Klient>, std::stop_token> Prihlaseni::klientDoOdhlaseni() const {
  std::lock_guard z(zamekKlienta_);
  if (!klient_) return {};
  return {klient_, odhlaseni_.get_token()};
}

bool Prihlaseni::technikPrihlasen() const {
  std::lock_guard z(zamekKlienta_);
  return prihlasen_;
}

bool Prihlaseni::souboryVidet() const {
  std::lock_guard z(zamekKlienta_);
  return prepinace_.souboryVidet;
}

PrepinaceOrganizace Prihlaseni::prepinace() const {
  std::lock_guard z(zamekKlienta_);
  return prepinace_;
}

void Prihlaseni::nastavPrepinace(const PrepinaceOrganizace& p) {
  std::lock_guard z(zamekKlienta_);
  prepinace_ = p;
}

// The caller passes the client it made its request with. If the technician has since signed out or
// in again, the pointers differ and the late answer is dropped with nullopt, leaving the new
// account's switches alone. An empty rezim keeps the stored mode.
std::optional<portal::VolbaOrganizace> Prihlaseni::zmenPrepinac(const std::shared_ptr<const portal::Klient>& k,
                                                                bool soubory, bool hodnota, const std::string& rezim) {
  std::lock_guard z(zamekKlienta_);
  if (!k || klient_ != k) return std::nullopt;
  auto& v = soubory ? prepinace_.soubory : prepinace_.nahravani;
  v.Hodnota = hodnota;
  if (!rezim.empty()) v.Rezim = rezim;
  return v;
}

std::optional<portal::VolbaOrganizace> Prihlaseni::prepinac(const std::shared_ptr<const portal::Klient>& k,
                                                            bool soubory) const {
  std::lock_guard z(zamekKlienta_);
  if (!k || klient_ != k) return std::nullopt;
  return soubory ? prepinace_.soubory : prepinace_.nahravani;
}

// Being signed out is not a different sign-in: without a client the answer is false.
bool Prihlaseni::prihlasenJinak(const std::string& token) const {
  std::lock_guard z(zamekKlienta_);
  return klient_ && klient_->Token != token;
}

// Client and e-mail change under one lock, so ucetKlienta cannot pair one client with another's
// account.
void Prihlaseni::nastavKlienta(std::shared_ptr<const portal::Klient> k, std::string_view email) {
  std::lock_guard z(zamekKlienta_);
  klient_ = std::move(k);
  ucet_ = zaklad::mala(zaklad::orizniMezery(email));
}

// Empty for a null or replaced client, and also when the sign-in learnt no e-mail.
std::string Prihlaseni::ucetKlienta(const std::shared_ptr<const portal::Klient>& k) const {
  std::lock_guard z(zamekKlienta_);
  return k && k == klient_ ? ucet_ : std::string();
}

// A permission the portal did not state counts as granted, the same default odemkniProTechnika
// gives the window.
bool Prihlaseni::SmiPozvat() const {
  std::lock_guard z(zamekVerze_);
  return smiPozvat_.value_or(true);
}

std::string Prihlaseni::ZobrazeneJmenoProZakaznika() const {
  std::lock_guard z(zamekVerze_);
  return firma_;
}

// Nothing is stored until the account has been read, so on failure the current client and the
// window stay as they were and the caller decides what to do with the token.
zaklad::Vysledek<void> Prihlaseni::prihlasTokenem(const std::string& token) {
  auto k = novyKlient(token);
  auto ucet = k->Ja();
  if (!ucet) return zaklad::selhani(ucet.error());
  nastavKlienta(std::move(k), ucet->Email);
  ukazStroje(*ucet);
  return zaklad::ok();
}

namespace {
constexpr std::string_view PrihlasteSeZnovu = "⚠ Přihlášení se nepodařilo načíst — přihlaste se znovu.";
}  // namespace

// Repeats the stored token's sign-in until it succeeds, no token is left, the portal's refusal is
// final or a stop is requested. The waits between attempts are 5, 10, 20 and 40 s, then 80 s each
// time, because doubling ends once the wait is no longer under 60 s.
void Prihlaseni::prihlasSeTise(std::stop_token stop) {
  zaklad::Trvani cekani = std::chrono::seconds(5);
  while (!stop.stop_requested()) {
    // A token no request can carry is no fault of the server: it is refused here, as the portal would.
    if (const std::string kam = portal::OdlozNepouzitelnyToken(); !kam.empty()) {
      (void)portal::ZapomenToken();
      zpetKZakaznikovi();
      zavolej(okno_.upozorni,
              fmt::format("{} Uložený soubor s přihlášením je odložen jako {}.", PrihlasteSeZnovu, kam));
      return;
    }
    // Read again in each round, so a token saved or forgotten during the wait is noticed.
    const std::string token = portal::NactiToken();
    if (token.empty()) return;
    auto ucet = prihlasTokenem(token);
    if (ucet) return;
    if (const auto* c = zaklad::jako<portal::Chyba>(ucet.error())) {
      // This test must precede the branches below, which forget the stored token and leave the
      // console.
      if ((c->JeNeprihlaseny() || c->JeStaraAplikace()) && prihlasenJinak(token)) {
        // Another sign-in finished during the request: its token and console are not this one's to undo.
        zaklad::loguj("přihlášení: portál uložený token odmítl ({}), technik se mezitím přihlásil jinak", c->Stav);
        return;
      }
      if (c->JeNeprihlaseny()) {
        (void)portal::ZapomenToken();
        zpetKZakaznikovi();
        return;
      }
      // A request the portal's server will not take as it is (bad request, too large, header too
      // large) is this token's fault, not the server's: waiting for a repair would wait for ever.
      if (c->Stav == 400 || c->Stav == 413 || c->Stav == 431) {
        zaklad::loguj("⚠ přihlášení: portál s uloženým tokenem odmítl i dotaz ({}); je třeba se přihlásit znovu",
                      c->Stav);
        (void)portal::ZapomenToken();
        zpetKZakaznikovi();
        zavolej(okno_.stav, std::string(PrihlasteSeZnovu));
        return;
      }
      // The token stays stored here, unlike in the refusals above, so a later start can try it
      // again.
      if (c->JeStaraAplikace()) {
        zpetKZakaznikovi();
        zavolej(okno_.selhani, c->Hlaska);
        if (const auto soubor = c->Soubor(); !soubor.empty()) {
          if (auto o = otevriHttps(soubor); !o) zaklad::loguj("aktualizace: {}", o.error().text());
        }
        return;
      }
    }
    // What gets this far may pass by itself, such as a lost connection, so the token is kept and
    // the attempt repeated.
    zavolej(okno_.ohlasDotaz, ucet.error());
    if (!hodiny_.spi(cekani, stop)) return;
    if (cekani < std::chrono::seconds(60)) cekani *= 2;
  }
}

void Prihlaseni::zpetKZakaznikovi() {
  // The cached account may have unlocked the console: leaving it is no longer being signed in.
  bool byl = false;
  {
    std::lock_guard z(zamekKlienta_);
    // Reading and clearing in one step lets just one of two overlapping calls send the settings.
    byl = std::exchange(prihlasen_, false);
  }
  zavolej(okno_.zpetKZakaznikovi);
  if (byl) zavolej(okno_.poslatNastaveni);
}

void Prihlaseni::prihlasHeslem(std::string_view email, std::string_view heslo, bool zapamatovat) {
  // Running first: the form takes its lines only while its sign-in runs.
  zavolej(okno_.prihlasuji, true);
  zavolej(okno_.stavPrihlaseni, std::string("Přihlašuji…"));
  // Clears the running state on every way out, early returns included. It also covers a pairing
  // started below, which runs inside this call.
  struct Konec {
    const OknoUctu& o;
    ~Konec() { zavolej(o.prihlasuji, false); }
  } konec{okno_};

  auto r = portal::PrihlasSe(adresa_, email, heslo, konec_);
  if (!r) {
    zavolej(okno_.stavPrihlaseni, fmt::format("✗ {}", r.error().text()));
    // An account that demands pairing continues in the browser; the password's error line has
    // already been shown by then.
    if (const auto* c = zaklad::jako<portal::Chyba>(r.error()); c && c->ChceParovani()) prihlasSe();
    return;
  }
  auto& [token, jmeno] = *r;
  // A failed save does not stop the sign-in, which then holds for this run. Without remembering, a
  // token left from an earlier sign-in is removed, or the next start would use it.
  if (zapamatovat) {
    if (auto u = portal::UlozToken(token); !u) {
      zavolej(okno_.stavPrihlaseni, fmt::format("Přihlášeno, ale token se nepodařilo uložit: {}", u.error().text()));
    }
  } else {
    (void)portal::ZapomenToken();
  }
  // The portal's answer carries a token and a name, so the typed e-mail serves as the account.
  nastavKlienta(novyKlient(token), email);
  ukazStroje(jenJmeno(jmeno));
}

// Tries the stored token first and turns to pairing in the browser when there is none or the
// portal rejects it as not signed in. It blocks until the pairing is confirmed, fails or is ended,
// so it must not run on a thread that has to stay responsive.
void Prihlaseni::prihlasSe() {
  zaklad::loguj("přihlášení: začínám, portál {}", adresa_);
  if (const std::string token = portal::NactiToken(); !token.empty()) {
    auto ucet = prihlasTokenem(token);
    if (ucet) return;
    const auto* c = zaklad::jako<portal::Chyba>(ucet.error());
    // Any other failure says nothing against the token, so it is kept and no pairing begins.
    if (!c || !c->JeNeprihlaseny()) {
      zavolej(okno_.stav, fmt::format("Portál neodpovídá: {}", ucet.error().text()));
      return;
    }
    (void)portal::ZapomenToken();
  }

  // Started before the code is asked for: leaving the screen meanwhile ends this sign-in too.
  const auto stop = zacniCekaniNaProhlizec();
  auto p = portal::Zacni(adresa_, sys::JmenoPocitace(), konec_);
  if (p && stop.stop_requested()) {
    zaklad::loguj("přihlášení: párování opuštěno dřív, než přišel kód");
    return;
  }
  if (!p) {
    zaklad::loguj("přihlášení: portál žádost nepřijal — {}", p.error().text());
    zavolej(okno_.stav, fmt::format("Přihlášení se nepodařilo zahájit: {}", p.error().text()));
    return;
  }
  const auto zbyva = p->PlatnostZadosti(zaklad::Cas{std::chrono::nanoseconds(hodiny_.unixNs())});
  zaklad::loguj("přihlášení: kód {}, odkaz {}, platí do {} (tajemství {} znaků)", zaklad::uvozovky(p->Kod),
                zaklad::uvozovky(p->Odkaz), zaklad::uvozovky(p->Vyprsi), p->Tajemstvi.size());
  zavolej(okno_.parovani, p->Kod, platnostVety(zbyva), p->Odkaz);
  zavolej(okno_.stavPrihlaseni, std::string("Přihlas se v prohlížeči, který se právě otevřel."));

  if (!portal::JenHttps(p->Odkaz)) {
    // The link would send the confirmation in the clear; neither open it nor hand it to the user.
    zaklad::loguj("přihlášení: SELHALO — odkaz {} není https", zaklad::uvozovky(p->Odkaz));
    zavolej(okno_.stavPrihlaseni, fmt::format("✗ portál poslal odkaz bez https: {}", p->Odkaz));
    zavolej(okno_.domu);
    return;
  }
  // The wait goes on even if no browser opened, since the technician can still paste the link.
  if (!otevriHttps(p->Odkaz)) {
    zavolej(okno_.doSchranky, p->Odkaz);
    zavolej(okno_.stavPrihlaseni,
            std::string("Prohlížeč se neotevřel. Odkaz je ve schránce, vlož ho do adresního řádku."));
  }

  // A request with 10 minutes left is awaited for 10 minutes; if the remaining time comes out zero
  // or negative, the wait is 180 s instead.
  const zaklad::Trvani limit = zbyva > zaklad::Trvani::zero() ? zbyva : std::chrono::seconds(180);
  zaklad::loguj("přihlášení: čekám na potvrzení, nejdéle {}", zaklad::trvani(limit));
  // A wait that was ended (its poll broken off) no longer writes on the screen the user went to.
  auto hlaseni = [this, stop](const std::string& t) {
    if (!stop.stop_requested()) zavolej(okno_.stavPrihlaseni, t);
  };
  auto r = portal::Pockej(adresa_, p->Tajemstvi, limit, hlaseni, hodiny_, stop);
  // The failed wait is sorted in order: application ending, then pairing abandoned or overtaken,
  // then a real failure. Only the last writes to the window, so the first two must be ruled out
  // before it.
  if (!r && konec_.stop_requested()) {
    zaklad::loguj("přihlášení: čekání v prohlížeči skončilo, aplikace končí");
    return;
  }
  if (!r && (stop.stop_requested() || technikPrihlasen())) {
    // Signed in another way or the screen left meanwhile: this wait has nothing left to say to the window.
    zaklad::loguj("přihlášení: čekání v prohlížeči skončilo, {}",
                  technikPrihlasen() ? "technik se přihlásil jinak" : "párování opuštěno nebo začato znovu");
    return;
  }
  if (!r) {
    zaklad::loguj("přihlášení: SELHALO — {}", r.error().text());
    zavolej(okno_.stavPrihlaseni, fmt::format("✗ {}", r.error().text()));
    zavolej(okno_.domu);
    return;
  }
  auto& [token, jmeno] = *r;
  zaklad::loguj("přihlášení: potvrzeno, účet {}, token {} znaků", zaklad::uvozovky(jmeno), token.size());
  // The confirmed token is still good for this run, so a failed save is reported and the sign-in
  // continues.
  if (auto u = portal::UlozToken(token); !u) {
    zaklad::loguj("přihlášení: token se nepodařilo uložit — {}", u.error().text());
    zavolej(okno_.stav, fmt::format("Token se nepodařilo uložit: {}", u.error().text()));
  }
  // The account as a stored token's sign-in reads it: its e-mail marks whose recordings are whose.
  auto k = novyKlient(token);
  auto ucet = k->Ja();
  if (ucet) {
    nastavKlienta(std::move(k), ucet->Email);
    ukazStroje(*ucet);
    return;
  }
  zaklad::loguj("přihlášení: účet se nepodařilo načíst ({}), pokračuji se jménem z párování", ucet.error().text());
  // With no e-mail, ucetKlienta returns an empty account for this client until another sign-in
  // supplies one.
  nastavKlienta(std::move(k), "");
  ukazStroje(jenJmeno(jmeno));
}

// Stopping the old source before replacing it leaves at most one wait alive. The new source has a
// state of its own, so tokens of the earlier wait stay stopped.
std::stop_token Prihlaseni::zacniCekaniNaProhlizec() {
  std::lock_guard z(zamekCekani_);
  cekaniNaProhlizec_.request_stop();
  cekaniNaProhlizec_ = std::stop_source();
  // Started as the application ends: the callback has already run, so this wait ends at once.
  if (konec_.stop_requested()) cekaniNaProhlizec_.request_stop();
  return cekaniNaProhlizec_.get_token();
}

void Prihlaseni::opustParovani() {
  zaklad::loguj("přihlášení: technik opustil obrazovku párování");
  ukonciCekaniNaProhlizec();
}

// Stopping an already stopped source does nothing, so callers need not know whether a wait is
// running.
void Prihlaseni::ukonciCekaniNaProhlizec() {
  std::lock_guard z(zamekCekani_);
  cekaniNaProhlizec_.request_stop();
}

// The common end of every successful sign-in; nastavKlienta must have run before it, because the
// client is not set here.
void Prihlaseni::ukazStroje(const portal::Ucet& ucet) {
  // Signed in before the browser's wait is ended: that wait, seeing its end, tells why from this.
  {
    std::lock_guard z(zamekKlienta_);
    prihlasen_ = true;
  }
  ukonciCekaniNaProhlizec();
  zavolej(okno_.rozhodniVerzi, ucet);
  odemkniProTechnika(ucet.Jmeno, ucet.Email, ucet.Admin, ucet.Firma, ucet.SmiPozvat);
  // These are the same five values the cached account later passes to odemkniProTechnika to unlock
  // the console.
  portal::UlozUcet(ucet.Jmeno, ucet.Email, ucet.Admin, ucet.Firma, ucet.SmiPozvat);
  const auto p = prepinaceOrganizace(ucet);
  nastavPrepinace(p);
  predejVolby(p);
  zavolej(okno_.poOdemceni, ucet);
}

void Prihlaseni::predejVolby(const PrepinaceOrganizace& p) {
  zavolej(okno_.volbaOrganizace, Soubory, p.soubory);
  zavolej(okno_.volbaOrganizace, Nahravani, p.nahravani);
}

// Also called with the cached account, before the portal has confirmed anything. The flag is
// therefore set here too, and technikPrihlasen() can be true while klient() is still null;
// zpetKZakaznikovi takes the unlocking back if the token is refused.
void Prihlaseni::odemkniProTechnika(const std::string& jmeno, const std::string& email, bool admin,
                                    const std::string& firma, std::optional<bool> smiPozvat) {
  {
    std::lock_guard z(zamekKlienta_);
    prihlasen_ = true;
  }
  {
    std::lock_guard z(zamekVerze_);
    jmeno_ = jmeno;
    firma_ = firma;
    smiPozvat_ = smiPozvat;
  }
  zavolej(okno_.odemkni, fmt::format("Přihlášen jako {}", jmeno), jmeno, druhyTextUctu(email, admin), admin,
          smiPozvat.value_or(true));
  zavolej(okno_.poslatNastaveni);
}

// Declining the confirmation leaves everything untouched; without a confirmation callback the
// sign-out goes ahead unasked.
void Prihlaseni::odhlasSe() {
  if (okno_.potvrdOdhlaseni && !okno_.potvrdOdhlaseni()) return;
  // The waits break off first: an answer that lands while the tabs close opens none.
  {
    std::lock_guard z(zamekKlienta_);
    odhlaseni_.request_stop();
  }
  // The client is still in place while the sessions close; it is dropped further down.
  zavolej(okno_.zavriRelace);
  if (auto z = portal::ZapomenToken(); !z) {
    // The next start would sign in again: say so rather than pretend.
    zaklad::loguj("odhlášení: {}", z.error().text());
    zavolej(okno_.selhani, "Přihlášení zůstalo uložené: " + z.error().text());
  }
  {
    std::lock_guard z(zamekKlienta_);
    klient_.reset();
    ucet_.clear();
    prepinace_ = {};
    // A stopped source cannot be reused: without a fresh one, the next sign-in's klientDoOdhlaseni
    // would hand out tokens already stopped. Those given out earlier keep their stopped state.
    odhlaseni_ = {};
  }
  // Default values replace the signed-out organisation's switches in the window.
  predejVolby({});
  zavolej(okno_.prihlasovaciObrazovka);
  {
    // The flag falls after the client, so for a moment a technician is signed in without one; code
    // that needs the client must test the pointer, not the flag.
    std::lock_guard z(zamekKlienta_);
    prihlasen_ = false;
  }
  zavolej(okno_.poslatNastaveni);
}

}  // namespace aplikace

namespace aplikace {

// The window's handlers (obsluhy.hpp).
void prihlasSe(Aplikace& a) { a.technik->prihlaseni->prihlasSe(); }
void opustilParovani(Aplikace& a) { a.technik->prihlaseni->opustParovani(); }
void prihlasHeslem(Aplikace& a, std::string email, std::string heslo, bool drzet) {
  a.technik->prihlaseni->prihlasHeslem(email, heslo, drzet);
}
void odemkniProTechnika(Aplikace& a, const portal::UlozenyUcet& ucet) {
  a.technik->prihlaseni->odemkniProTechnika(ucet.Jmeno, ucet.Email, ucet.Admin, ucet.Firma, ucet.SmiPozvat);
}
// The retry loop ends with the application, whose stop token also breaks off its waits.
void prihlasSeTise(Aplikace& a) { a.technik->prihlaseni->prihlasSeTise(a.konec.get_token()); }

}  // namespace aplikace
