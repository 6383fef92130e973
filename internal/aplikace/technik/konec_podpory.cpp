/*
 * Ends a technician's part in a support session, or the whole support for everybody. An action
 * finds the visible session and asks the window's questions, then either closes the session here
 * or sends the machine a request to end and starts a timed wait. The session's konciPodporu
 * counter ties these together: a new request and an answer from the machine both raise it, and a
 * wait whose number is no longer current does nothing. Session fields are read and written under
 * the tab lock, while questions, sending, portal calls and redraws happen after it is released.
 */
#include "aplikace/technik/konec_podpory.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>
#include <utility>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/probuzeni_stroje.hpp"
#include "aplikace/technik/technik.hpp"
#include "okno/most/obrazovka.hpp"
#include "prenos/zpravy.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

// Names keep the order of the records and blank ones are only counted, so an own session followed
// by two blank names gives "+ 2 kolegové". The pointers refer into stroj and live only during the
// call.
std::string spolupracovnici(const portal::Stroj& stroj) {
  std::vector<const portal::RelaceStroje*> zaznamy;
  if (stroj.Relace && !stroj.Relace->Moje) zaznamy.push_back(&*stroj.Relace);
  for (const auto& r : stroj.RelaceDalsi) zaznamy.push_back(&r);
  std::vector<std::string> polozky;
  int bezJmena = 0;
  for (const auto* r : zaznamy) {
    if (r->Moje) continue;
    const auto jmeno = zaklad::orizniMezery(r->Technik);
    if (jmeno.empty()) ++bezJmena;
    else polozky.emplace_back(jmeno);
  }
  // Czech needs three forms here: 1 gives "kolega", 2 to 4 "kolegové", 5 and more "kolegů"; zero
  // adds nothing.
  if (bezJmena == 1) polozky.emplace_back("kolega");
  else if (bezJmena >= 2 && bezJmena <= 4) polozky.push_back(fmt::format("{} kolegové", bezJmena));
  else if (bezJmena >= 5) polozky.push_back(fmt::format("{} kolegů", bezJmena));
  if (polozky.empty()) return {};
  return fmt::format("+ {}", fmt::join(polozky, ", "));
}

std::string kdoZustane(std::string_view spolu) {
  auto t = zaklad::orizniMezery(spolu);
  if (t.starts_with('+')) t.remove_prefix(1);
  return std::string(zaklad::orizniMezery(t));
}

const zaklad::Chyba AplikaceNeprihlasena = zaklad::Chyba::pevna("aplikace není přihlášená k portálu");

zaklad::Vysledek<void> ukonciRelaciVPortalu(const Aplikace& a, std::int64_t zaznam) {
  const auto klient = klientTechnika(a);
  if (!klient) return zaklad::selhani(AplikaceNeprihlasena);
  auto r = klient->UkonciRelaci(zaznam, "Relaci ukončil technik.", "");
  if (!r) return zaklad::selhani(r.error());
  return zaklad::ok();
}

KonecPodpory::KonecPodpory(Aplikace& a, OknoPodpory okno, zaklad::Hodiny& hodiny)
    : a_(a), okno_(std::move(okno)), hodiny_(hodiny) {}

bool KonecPodpory::souhlasi(const RelacePtr& r) { return !okno_.potvrdKdyzPrenasi || okno_.potvrdKdyzPrenasi(r); }

// True means that a session was visible, also when the technician chose to go back and nothing was
// closed.
bool KonecPodpory::ukonciPlochu() {
  const auto r = videtRelace(a_);
  if (!r) return false;
  if (souhlasi(r)) zavriRelaci(a_, r);
  return true;
}

bool KonecPodpory::odejdiZPlochy() {
  const auto r = videtRelace(a_);
  if (!r) return false;
  std::string spolu;
  bool smim = false;
  int kolegu = 0;
  {
    // Copies are taken because the question below may wait for the technician, and the lock must
    // not be held that long.
    std::lock_guard z(a_.technik->zalozky.zamek);
    spolu = r->spolu;
    smim = r->smimUkoncit;
    kolegu = r->kolegu;
  }
  // A session without a report yet (−1) counts as having colleagues.
  if (okno::ChceDialogPriOdchodu(smim, kolegu) && okno_.potvrdOdchod && !okno_.potvrdOdchod(kdoZustane(spolu))) {
    return true;
  }
  return ukonciPlochu();
}

bool KonecPodpory::ukonciPodporuPlochy() {
  const auto r = videtRelace(a_);
  if (!r) return false;
  if (!souhlasi(r)) return true;
  prikazy::PosliOvladani posli;
  bool smim = false;
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    posli = r->posliOvladanim;
    smim = r->smimUkoncit;
  }
  // Without the right or a control sender only this technician's session closes; neither the
  // machine nor the portal is asked to end the support.
  if (!smim || !posli) {
    zavriRelaci(a_, r);
    return true;
  }
  int g = 0;
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    // Raised before sending, so that an answer arriving while posli still runs already makes g
    // outdated.
    g = ++r->konciPodporu;
  }
  const auto zprava = prenos::ZabalKonecRelace();
  if (auto v = posli(zprava); !v) {
    zaklad::loguj("relace: pokyn k ukončení podpory se neodeslal ({}), končím starou cestou", v.error());
    // No answer can come to an unsent request, so the fallback runs at once and no wait starts.
    ukonciPodporuStarouCestou(r, g, "pokyn ke konci podpory neodešel");
    return true;
  }
  zaklad::loguj("relace: odeslán pokyn k ukončení celé podpory u stroje {}", r->stroj);
  // The task holds its own copy of r but a bare this, so the object must outlive the tasks in
  // ulohyRelaci.
  a_.technik->ulohyRelaci.spust([this, r, g](std::stop_token stop) {
    if (!hodiny_.spi(CekaniNaKonecPodpory, stop)) return;
    {
      std::lock_guard z(a_.technik->zalozky.zamek);
      if (r->konciPodporu != g) return;
    }
    if (indexRelace(a_, r) < 0) return;
    zaklad::loguj("relace: stroj {} konec podpory nepotvrdil do {} — neumí ho (≤ 1.56.0), končím starou cestou",
                  r->stroj, zaklad::trvani(CekaniNaKonecPodpory));
    ukonciPodporuStarouCestou(r, g, "stroj pokyn ke konci podpory neumí");
  });
  return true;
}

void KonecPodpory::konecPodporyOdpoved(const RelacePtr& r, bool prijato) {
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    // Raised for a refusal too: otherwise the waiting task would close a session the machine has
    // just kept running.
    ++r->konciPodporu;
  }
  if (!prijato) {
    zaklad::loguj("relace: stroj {} ukončení podpory odmítl — technik na to nemá právo", r->stroj);
    return;
  }
  zaklad::loguj("relace: stroj {} vzal konec podpory, zavírá ji všem", r->stroj);
  zavriRelaci(a_, r);
}

void KonecPodpory::ovladaniRelace(const RelacePtr& r, prikazy::PosliOvladani posli) {
  std::lock_guard z(a_.technik->zalozky.zamek);
  r->posliOvladanim = std::move(posli);
}

void KonecPodpory::nastavKolegy(const RelacePtr& r, int pocet) {
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    if (r->kolegu == pocet) return;
    r->kolegu = pocet;
  }
  ukazZalozky(a_);
}

void KonecPodpory::ukonciPodporuStarouCestou(const RelacePtr& r, int generace, std::string_view duvod) {
  std::int64_t zaznam = 0;
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    if (r->konciPodporu != generace) return;  // an answer or a newer request came
    zaznam = r->zaznam;
  }
  // A record number of zero or an empty hook skips the report; a failed report is only logged, and
  // the session closes either way.
  if (okno_.hlasKonceRelace && zaznam != 0) {
    if (auto v = okno_.hlasKonceRelace(zaznam); !v) {
      zaklad::loguj("relace: konec relace {} se portálu nepodařilo ohlásit: {}", zaznam, v.error());
    } else {
      zaklad::loguj("relace: konec relace {} ohlášen portálu ({}, stroj {})", zaznam, duvod, r->stroj);
    }
  }
  zavriRelaci(a_, r);
}

void KonecPodpory::nastavSpolupracovniky(int stroj, const std::string& spolu, bool smimUkoncit) {
  if (stroj == 0) return;
  std::vector<std::string> texty;
  bool zmena = false;
  {
    std::lock_guard z(a_.technik->zalozky.zamek);
    for (const auto& t : a_.technik->zalozky.zalozky) {
      const auto& r = t.relace;
      if (t.soubory || !r || r->stroj != stroj) continue;
      // Stored before the text comparison, whose continue would otherwise skip a change of the
      // right alone.
      zmena |= std::exchange(r->smimUkoncit, smimUkoncit) != smimUkoncit;
      if (r->spolu == spolu) continue;
      r->spolu = spolu;
      if (obrazJeVidetBezZamku(a_.technik->zalozky, r)) texty.push_back(textStavuRelace(r->spolu, r->stavListy.stav));
    }
  }
  for (const auto& t : texty) zavolej(okno_.stavRelace, t);
  if (zmena) ukazZalozky(a_);
}

}  // namespace aplikace
