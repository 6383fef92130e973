// Connecting to a machine and the end of its session.
#include "aplikace/technik/pripojeni.hpp"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/konec_podpory.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/ovladani_relace.hpp"
#include "aplikace/technik/stroje.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/texty.hpp"
#include "portal/klient.hpp"
#include "portal/volani.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "zaklad/http.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

// Marks a refusal as the portal's and keeps its text, with the refusal itself passed along.
// otevriPlochuPo recognises the mark through jeChybaPortalu and then adds no message of its own
// about a broken connection.
zaklad::Chyba chybaPortalu(const zaklad::Chyba& odmitnuti) {
  return zaklad::Chyba::sDetailem(odmitnuti.text(), ChybaPortalu{}, odmitnuti);
}

bool jeChybaPortalu(const zaklad::Chyba& c) { return zaklad::jako<ChybaPortalu>(c) != nullptr; }

namespace {

bool jeZtrataSpojeni(const std::optional<zaklad::Chyba>& c) { return c && zaklad::je(*c, prikazy::SpojeniPreruseno); }

}  // namespace

// Chooses the technician's sentence: no error is a plain end, SpojeniPreruseno names the time
// spent on restoring, and any other error gets the general text.
std::string textKonce(const std::optional<zaklad::Chyba>& chyba) {
  if (!chyba) return "Relace skončila.";
  if (jeZtrataSpojeni(chyba)) {
    return fmt::format("Spojení se přerušilo — obnova se nepovedla ani po {}. Zkus se připojit znovu.",
                       zaklad::trvani(RozpocetObnovy));
  }
  return "Spojení se přerušilo. Zkus se připojit znovu.";
}

// Only two verdicts have a sentence. Any other gives an empty text, which callers take as nothing
// to show.
std::string textVerdiktu(std::string_view verdikt) {
  if (verdikt == "chyba") return "Relace skončila chybou na straně zákazníka.";
  if (verdikt == "zakaznik") return "Relaci ukončil zákazník.";
  return {};
}

std::string kodKonce(const std::optional<zaklad::Chyba>& chyba) {
  return jeZtrataSpojeni(chyba) ? "ztrata_spojeni" : "";
}

namespace {

// The machine's answers of one tab's session go to the record's end of support.
VolbyRelace volbyPodpory(Aplikace& a, const RelacePtr& r) {
  VolbyRelace v;
  const auto k = a.technik->konecPodpory;
  if (!k) return v;
  // The hooks hold the session weakly, so they do not keep it alive by themselves; an answer that
  // comes after the session is gone is dropped.
  const std::weak_ptr<RelaceTechnika> slaba = r;
  v.priOvladani = [k, slaba](prikazy::PosliOvladani posli) {
    if (const auto r = slaba.lock()) k->ovladaniRelace(r, std::move(posli));
  };
  v.priKonciPodpory = [k, slaba](bool prijato) {
    if (const auto r = slaba.lock()) k->konecPodporyOdpoved(r, prijato);
  };
  v.priKolezich = [k, slaba](std::int64_t pocet) {
    if (const auto r = slaba.lock()) k->nastavKolegy(r, static_cast<int>(pocet));
  };
  return v;
}

// The picture may go full screen when no session is detached and a session tab is selected.
bool obrazNaCelou(Aplikace& a) {
  std::lock_guard z(a.technik->zalozky.zamek);
  const auto& s = a.technik->zalozky;
  // The range check covers both no selection (a negative index) and an index past the end of the
  // list, so the access below stays inside it.
  if (s.vytrzena || s.vybrana < 0 || s.vybrana >= static_cast<int>(s.zalozky.size())) return false;
  return !s.zalozky[static_cast<std::size_t>(s.vybrana)].soubory;
}

}  // namespace

// Runs one session in its own tab from beginning to end: adds the tab, runs the picture, closes
// the tab and only then collects how it ended. The shared pointer r keeps the session's record
// readable after the tab is closed.
KonecPlochy plochaVZalozce(Aplikace& a, ZadostORelaci zadost, bool sledovani, std::int64_t stroj,
                           const std::string& jmeno, VolbyRelace volby) {
  const auto r = pridejZalozkuRelace(a, static_cast<int>(stroj), jmeno, sledovani);
  // Hooks the caller left empty answer through the record's end of support.
  auto podpora = volbyPodpory(a, r);
  if (!volby.priOvladani) volby.priOvladani = std::move(podpora.priOvladani);
  if (!volby.priKonciPodpory) volby.priKonciPodpory = std::move(podpora.priKonciPodpory);
  if (!volby.priKolezich) volby.priKolezich = std::move(podpora.priKolezich);
  // The request is bound to the tab's close token here, so closing the tab can reach a request
  // that is still waiting for the portal.
  auto v = spustPlochuRelace(
      a, r, [zadost = std::move(zadost), zavreni = r->zavrena.token()] { return zadost(zavreni); }, std::move(volby));
  zavriZalozkuRelace(a, r);
  KonecPlochy konec;
  if (!v) konec.chyba = v.error();
  konec.koncimSam = r->koncimSam.load();
  // The machine's word also when it ended the session before its first picture (it failed).
  if (!konec.koncimSam) {
    // The machine's message is read under the tabs' lock. It is left out when the technician ended
    // the session himself.
    std::lock_guard z(a.technik->zalozky.zamek);
    konec.hlaskaStroje = r->hlaskaStroje;
  }
  return konec;
}

Pripojeni::Pripojeni(Aplikace& a, OknoPripojeni okno, Probouzeni& probouzeni, zaklad::Hodiny& hodiny)
    : a_(a), okno_(std::move(okno)), probouzeni_(probouzeni), hodiny_(hodiny) {}

void Pripojeni::stav(const std::string& t) { zavolej(okno_.stav, t); }

// Without a task runner the work runs at once in the caller, so callers must not count on it being
// put off.
void Pripojeni::uloha(std::function<void()> f) {
  if (okno_.uloha) okno_.uloha(std::move(f));
  else f();
}

// The download page of an outdated application: only an https address the refusal names, as it
// comes from outside.
void Pripojeni::otevriStaziku(const zaklad::Chyba& c) {
  const auto* p = zaklad::jako<portal::Chyba>(c);
  // Errors that did not come from the portal, and refusals for other reasons than an outdated
  // application, open nothing.
  if (!p || !p->JeStaraAplikace()) return;
  const std::string adresa = p->Soubor();
  if (adresa.empty()) return;
  const auto casti = zaklad::rozeberAdresu(adresa);
  if (!casti || casti->schema != "https") {
    zaklad::loguj("připojení: adresu ke stažení {} neotevírám, není https", zaklad::uvozovky(adresa));
    return;
  }
  if (okno_.otevri) {
    if (auto r = okno_.otevri(adresa); !r) zaklad::loguj("připojení: stránka ke stažení se neotevřela: {}", r.error());
  }
}

std::pair<bool, std::int64_t> Pripojeni::rezervujStroj(std::int64_t stroj) {
  std::lock_guard z(a_.technik->zamekStroju);
  // emplace leaves an existing entry alone and reports whether it inserted. Looking and reserving
  // thus happen under one lock, and of two simultaneous requests for a machine only one gets it.
  const auto [it, nove] = a_.technik->beziciStroje.emplace(static_cast<int>(stroj), true);
  if (!nove) return {false, stroj};
  return {true, 0};
}

void Pripojeni::oznacBezici(std::int64_t stroj, bool bezi) {
  std::lock_guard z(a_.technik->zamekStroju);
  if (bezi) a_.technik->beziciStroje[static_cast<int>(stroj)] = true;
  else a_.technik->beziciStroje.erase(static_cast<int>(stroj));
}

std::string Pripojeni::jmenoStroje(std::int64_t stroj) {
  for (const auto& s : strojeKonzole(a_)) {
    if (s.Id == stroj) return s.Nazev;
  }
  return "Relace";
}

void Pripojeni::pripojSe(std::int64_t stroj) {
  // The order matters: a request that zrusProbouzeni takes over ends here, before the machine
  // could be considered for waking or connecting.
  if (probouzeni_.zrusProbouzeni(stroj)) return;
  if (probouzeni_.maSeProbudit(stroj)) {
    probouzeni_.spustProbuzeni(stroj);
    return;
  }
  spustRelaci(stroj, false);
}

// Holds the machine's reservation for the whole session. The client is fetched before reserving,
// so a missing sign-in leaves nothing to release; after that, each way out has to call oznacBezici
// with false, or the machine would look busy and later requests would only switch to its tab.
void Pripojeni::spustRelaci(std::int64_t stroj, bool sledovani) {
  auto klient = klientTechnika(a_);
  if (!klient) return;
  if (const auto [volno, bezi] = rezervujStroj(stroj); !volno) {
    zaklad::loguj("připojení: ke stroji {} už relace běží, jen přepínám na záložku", bezi);
    zavolej(okno_.ukazBezici, bezi);
    return;
  }
  // The update is offered only before a controlling session, not before watching. When the
  // callback returns false, the connection is given up and the reservation returned.
  if (!sledovani && okno_.nabidniAktualizaci && !okno_.nabidniAktualizaci(stroj)) {
    oznacBezici(stroj, false);
    return;
  }
  stav(sledovani ? "Připojuji se ke sledování…" : "Připojuji se…");
  // This call returns only after the session has ended and its end was reported, so the release
  // below cannot come too early.
  otevriPlochuPo([this, stroj, sledovani](std::stop_token zavreni) { return zadostStroje(stroj, sledovani, zavreni); },
                 sledovani, stroj, jmenoStroje(stroj), std::move(klient));
  oznacBezici(stroj, false);
  aktualizujPoRelaci(a_);
  zavolej(okno_.nactiStroje, true);
}

zaklad::Vysledek<portal::Relace> Pripojeni::zadostStroje(std::int64_t stroj, bool sledovani, std::stop_token zavreni) {
  zaklad::loguj("připojení: žádám portál o relaci ke stroji {} (sledování={})", stroj, sledovani);
  const auto k = klientTechnika(a_);
  // The client is asked for again because the technician may have signed out between the start of
  // the session and this request.
  if (!k) return zaklad::selhani(chybaPortalu(zaklad::Chyba("technik není přihlášený")));
  // A portal that does not answer holds neither a closed tab nor the application's end.
  portal::Klient zadost = *k;
  zadost.Http = k->http();
  std::stop_source stop;
  // Joins two reasons to stop into one token. The client's original token must be read here,
  // before it is replaced below, or the application's end would no longer reach the request. A
  // stop_callback on a token already stopped fires at once, so a tab closed earlier also breaks
  // the request off.
  const std::stop_callback poKonci(zadost.Http->zastaveni, [&stop] { stop.request_stop(); });
  const std::stop_callback poZavreni(zavreni, [&stop] { stop.request_stop(); });
  zadost.Http->zastaveni = stop.get_token();
  auto odpoved = zadost.ZahajRelaci(stroj, sledovani);
  // A failure after the tab was closed is only logged: no message and no download page. If the
  // portal did answer in time, the session is returned even with the tab closed, so that its end
  // can be reported.
  if (!odpoved && zavreni.stop_requested()) {
    zaklad::loguj("připojení: záložka se zavřela dřív, než portál odpověděl");
    return zaklad::selhani(chybaPortalu(odpoved.error()));
  }
  if (!odpoved) {
    zaklad::loguj("připojení: portál odmítl — {}", odpoved.error());
    zavolej(okno_.selhani, odpoved.error().text());
    otevriStaziku(odpoved.error());
    return zaklad::selhani(chybaPortalu(odpoved.error()));
  }
  zaklad::loguj("připojení: relace {}, čekárna {}, klíč {} znaků", zaklad::uvozovky(odpoved->NazevRelace),
                odpoved->Sluzba, odpoved->Klic.size());
  // Reloading the list goes through uloha so that, with a task runner, the picture does not wait
  // for it.
  uloha([this] { zavolej(okno_.nactiStroje, true); });
  return odpoved;
}

// Runs a session and reports its end, whichever way the request was obtained. It blocks until
// plocha returns, then clears the deadlines, tells the portal and finally writes the texts for the
// technician.
void Pripojeni::otevriPlochuPo(ZadostORelaci zadost, bool sledovani, std::int64_t stroj, const std::string& jmeno,
                               std::shared_ptr<const portal::Klient> klient) {
  if (!okno_.plocha) return;
  // Counted from here to the end report, which the application's end waits for.
  {
    std::lock_guard z(zamekBehu_);
    ++bezi_;
  }
  // The destructor lowers the count on every way out, including the early return after a refusal.
  // It is declared before the work starts, so it runs after the end report; the lock is released
  // before the waiting thread is woken.
  struct Skonceni {
    Pripojeni& p;
    ~Skonceni() {
      {
        std::lock_guard z(p.zamekBehu_);
        --p.bezi_;
      }
      p.skoncilaRelace_.notify_all();
    }
  } skonceni{*this};
  // The reports go through the client the session started with: a sign-out meanwhile clears the
  // record's, and the application's end breaks off every request of that one.
  // The answer the end report needs; the request runs on a task of the session.
  auto drzena = std::make_shared<std::pair<std::mutex, portal::Relace>>();
  // Wraps the request so that a successful answer is also copied aside under the mutex. After a
  // failed request nothing is stored.
  ZadostORelaci drzici = [zadost = std::move(zadost),
                          drzena](std::stop_token zavreni) -> zaklad::Vysledek<portal::Relace> {
    auto r = zadost(std::move(zavreni));
    if (r) {
      std::lock_guard z(drzena->first);
      drzena->second = *r;
    }
    return r;
  };
  // The waiting deadline is set before the picture starts and cleared after it, together with the
  // restore deadline, however the session ended.
  zapisLhutuStroje(a_, a_.technik->cekaDo, static_cast<int>(stroj), hodiny_.ted() + CekaniNaStroj);
  KonecPlochy konec = okno_.plocha(std::move(drzici), sledovani, stroj, jmeno,
                                   [this, klient](const portal::Relace& o) { ohlasBehRelace(klient, o); });
  zapisLhutuStroje(a_, a_.technik->cekaDo, static_cast<int>(stroj), {});
  obnovujiSpojeniStroje(a_, static_cast<int>(stroj), {});
  // An end the technician chose is not a failure, so its error is dropped before both the portal's
  // record and the window see it.
  if (konec.koncimSam) konec.chyba.reset();
  portal::Relace odpoved;
  {
    std::lock_guard z(drzena->first);
    odpoved = drzena->second;
  }
  // A machine that failed said why ("✗ …"), and the technician reads that last: the record keeps the
  // same reason (the failure's kind stays its cause). A lost connection is no failure of the machine.
  std::optional<zaklad::Chyba> proZaznam = konec.chyba;
  constexpr std::string_view Selhani = "✗";
  if (const std::string_view hlaska = zaklad::orizniMezery(konec.hlaskaStroje);
      konec.chyba && hlaska.starts_with(Selhani) && !jeZtrataSpojeni(konec.chyba)) {
    // The mark and the spaces around it are cut off and control characters removed: "✗ disk je
    // plný" becomes the reason "disk je plný", wrapped around the original error.
    proZaznam =
        zaklad::obalf(*konec.chyba, "{}", zaklad::bezRidicich(zaklad::orizniMezery(hlaska.substr(Selhani.size()))));
  }
  const std::string verdikt = ohlasKonecRelace(klient, proZaznam, odpoved);
  // The refusal was dealt with in zadostStroje, so another text here would only cover it.
  if (konec.chyba && jeChybaPortalu(*konec.chyba)) return;
  if (konec.chyba) zaklad::chyby().pis(fmt::format("⚠ plocha skončila chybou: {}", *konec.chyba));
  if (konec.chyba) zavolej(okno_.selhani, textKonce(konec.chyba));
  else stav(textKonce(konec.chyba));
  // The portal's verdict takes precedence over the machine's own message, and either comes after
  // the general sentence about the end.
  if (!verdikt.empty()) stav(verdikt);
  else if (!konec.hlaskaStroje.empty()) stav(konec.hlaskaStroje);
}

void Pripojeni::otevriPlochu(std::int64_t stroj, const std::string& jmeno, const portal::Relace& odpoved,
                             std::shared_ptr<const portal::Klient> klient) {
  stav("Spojeno, otevírám plochu…");
  if (!odpoved.Prekazky.empty()) stav(prekazkyProTechnika(odpoved.Prekazky));
  // The portal has already answered, so the request step just hands over a copy of that answer. It
  // ignores the close token because there is no call to break off.
  otevriPlochuPo([odpoved](std::stop_token) -> zaklad::Vysledek<portal::Relace> { return odpoved; }, odpoved.Sledovani,
                 stroj, jmeno, std::move(klient));
}

void Pripojeni::ohlasBehRelace(const std::shared_ptr<const portal::Klient>& klient, const portal::Relace& odpoved) {
  // Without a client or a session id there is nothing to report. A failed report is only logged
  // and the session goes on.
  if (!klient || odpoved.Id == 0) return;
  if (auto r = klient->RelaceBezi(odpoved.Id); !r) {
    zaklad::chyby().pis(fmt::format("⚠ běh relace se nepodařilo ohlásit: {}", r.error()));
  }
}

std::string Pripojeni::ohlasKonecRelace(const std::shared_ptr<const portal::Klient>& klient,
                                        const std::optional<zaklad::Chyba>& chyba, const portal::Relace& odpoved) {
  if (!klient || odpoved.Id == 0) return {};
  // The last word of the session goes also while the application ends.
  portal::Klient k = *klient;
  k.Http = klient->httpSLimitem(LimitHlaseniKonce);
  // An empty stop_token can never be stopped, which leaves LimitHlaseniKonce as the bound on this
  // call.
  k.Http->zastaveni = {};
  const std::string poznamka = chyba ? "Relace skončila chybou: " + chyba->text() : std::string("Relace skončila.");
  // The note is a sentence for people, while kodKonce adds a code only for a lost connection. If
  // the call fails, the caller gets an empty text, the same as for an end without a verdict.
  auto verdikt = k.UkonciRelaci(odpoved.Id, poznamka, kodKonce(chyba));
  if (!verdikt) {
    zaklad::chyby().pis(fmt::format("⚠ konec relace se nepodařilo ohlásit: {}", verdikt.error()));
    return {};
  }
  return textVerdiktu(*verdikt);
}

bool Pripojeni::pockejNaKonceRelaci(zaklad::Trvani max) {
  std::unique_lock z(zamekBehu_);
  // The condition is checked under the lock before waiting and after each wake-up, so sessions
  // that ended earlier are not missed. False means the time ran out with some still running.
  return skoncilaRelace_.wait_for(z, max, [this] { return bezi_ == 0; });
}

void Pripojeni::ukonciRelaciStroje(std::int64_t stroj) {
  {
    // The lock covers only the lookup. The callbacks below run without it, as ending a session
    // leads to oznacBezici, which takes the same lock.
    std::lock_guard z(a_.technik->zamekStroju);
    if (!a_.technik->beziciStroje.contains(static_cast<int>(stroj))) return;
  }
  if (okno_.ukonciPlochuStroje && okno_.ukonciPlochuStroje(stroj)) return;
  zavolej(okno_.ukonciSvojiRelaci);
}

// Builds the technician's objects and connects them to the window. The order counts: Pripojeni
// keeps a reference to probouzeni, which must exist first. The lambdas hold the application by
// reference, so it has to outlive them.
void zapojPripojeni(Aplikace& a, zaklad::Hodiny& hodiny) {
  auto uloha = [&a](std::function<void()> f) { a.ulohy.spust(std::move(f)); };
  auto stav = [](const std::string& t) { okno::Stav(t); };
  auto nactiStroje = [&a](bool hlasit) {
    // The console is looked up at each call, so it may be created after this wiring.
    if (a.technik->konzole) a.technik->konzole->nactiStrojeSHlasenim(hlasit);
  };

  a.technik->probouzeni =
      std::make_shared<Probouzeni>(a, OknoProbouzeni{.stav = stav, .nactiStroje = nactiStroje, .uloha = uloha}, hodiny);

  OknoPodpory podpora;
  podpora.potvrdOdchod = [](const std::string& kdo) { return okno::PotvrdOdchodZRelace(kdo); };
  podpora.hlasKonceRelace = [&a](std::int64_t zaznam) { return ukonciRelaciVPortalu(a, zaznam); };
  podpora.stavRelace = [](const std::string& t) { okno::StavRelace(t); };
  podpora.potvrdKdyzPrenasi = [&a](const RelacePtr& r) { return potvrdKdyzPrenasi(a, r); };
  a.technik->konecPodpory = std::make_shared<KonecPodpory>(a, std::move(podpora), hodiny);

  OknoPripojeni o;
  o.stav = stav;
  o.selhani = [](const std::string& t) { okno::StavSelhani(t); };
  o.otevri = [](const std::string& adresa) { return portal::OtevriVProhlizeci(adresa); };
  o.nactiStroje = nactiStroje;
  o.vyprazdniKod = [] { okno::VyprazdniKod(); };
  o.ukazBezici = [&a](std::int64_t stroj) { ukazBezici(a, static_cast<int>(stroj)); };
  // The session is reported running after its first picture; the machine's answers go to the end
  // of support (plochaVZalozce).
  o.plocha = [&a](ZadostORelaci zadost, bool sledovani, std::int64_t stroj, const std::string& jmeno,
                  HlaseniBehu poPrvnimObrazu) {
    // Only the first-picture hook is filled in; plochaVZalozce supplies the ones left empty.
    VolbyRelace v;
    v.poPrvnimObrazu = std::move(poPrvnimObrazu);
    return plochaVZalozce(a, std::move(zadost), sledovani, stroj, jmeno, std::move(v));
  };
  o.ukonciPlochuStroje = [&a](std::int64_t stroj) { return ukonciPlochuStroje(a, static_cast<int>(stroj)); };
  o.ukonciSvojiRelaci = [&a] {
    if (const auto k = a.technik->konecPodpory) k->ukonciPlochu();
  };
  o.uloha = uloha;
  o.nabidniAktualizaci = [&a](std::int64_t stroj) { return nabidniAktualizaci(a, stroj); };
  a.technik->pripojeni = std::make_shared<Pripojeni>(a, std::move(o), *a.technik->probouzeni, hodiny);

  OknoOvladani ov;
  ov.videt = [&a]() -> std::optional<VidetRelace> {
    const auto r = videtRelace(a);
    if (!r || !r->plocha) return std::nullopt;
    // This shared_ptr points at the bar's state but shares ownership of the whole session, so the
    // state stays valid while the caller holds it, even if the tab closes meanwhile.
    return VidetRelace{r->plocha, std::shared_ptr<StavListy>(r, &r->stavListy)};
  };
  ov.obrazNaCelou = [&a] { return obrazNaCelou(a); };
  ov.monitory = [](int pocet, int zobrazeny) { okno::MonitoryRelace(pocet, zobrazeny); };
  ov.kvalita = [](int q) { okno::KvalitaRelace(q); };
  ov.zvuk = [](int z) { okno::ZvukRelace(z); };
  ov.roztazeni = [](bool b) { okno::RoztazeniRelace(b); };
  ov.klavesnice = [](bool b) { okno::KlavesniceRelace(b); };
  ov.celaObrazovka = [](bool b) { okno::CelaObrazovka(b); };
  ov.jeCelaObrazovka = [] { return okno::JeCelaObrazovka(); };
  a.technik->ovladani = std::make_shared<OvladaniRelace>(a.technik->zalozky.zamek, std::move(ov));

  a.technik->sousedniMonitor = [&a](int krok) {
    if (const auto o = a.technik->ovladani) o->prepniSousedniMonitor(krok);
  };
  // These three use konecPodpory without a check, so it must stay set for as long as they can be
  // called.
  a.ukonciPlochu = [&a] { return a.technik->konecPodpory->ukonciPlochu(); };
  a.ukonciPodporuPlochy = [&a] { return a.technik->konecPodpory->ukonciPodporuPlochy(); };
  a.odejdiZPlochy = [&a] { return a.technik->konecPodpory->odejdiZPlochy(); };
}

void ukonciRelaceTechnika(Aplikace& a) {
  const auto p = a.technik->pripojeni;
  if (!p) return;
  // Closing comes first, since waiting alone would not end anything. The count falls only after
  // the end report, so reaching zero also means that the reports were finished, and the time limit
  // keeps an unresponsive session from holding up the exit.
  zavriVsechnyRelace(a);
  if (!p->pockejNaKonceRelaci(CekaniNaKonecRelaci)) {
    zaklad::loguj("⚠ relace neskončily do {}, aplikace končí bez nich", zaklad::trvani(CekaniNaKonecRelaci));
  }
}

// The window's handlers reach the connecting of the record (empty until the start made it).
void pripojSe(Aplikace& a, int stroj) {
  // The local copy of the pointer keeps the object alive during the call, which may last as long
  // as the session.
  if (auto p = a.technik->pripojeni) p->pripojSe(stroj);
}
void sledujStroj(Aplikace& a, int stroj) {
  if (auto p = a.technik->pripojeni) p->sledujStroj(stroj);
}
void ukonciRelaciStroje(Aplikace& a, int stroj) {
  if (auto p = a.technik->pripojeni) p->ukonciRelaciStroje(stroj);
}

}  // namespace aplikace
