#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

zaklad::Log& logZ(const StavSouboruTechnika& s) { return s.volby.log ? *s.volby.log : zaklad::chyby(); }

// Under the lock: the transfer of this number is over.
void skoncilo(StavSouboruTechnika& s, CisloPrenosu cislo) {
  if (cislo == 0) return;
  if (s.stahovane.cislo == cislo) s.stahovane = {};
  if (s.posilane.cislo == cislo) s.posilane = {};
}

// Pause (2) or cancel (1) of whatever runs. In a session that keeps nothing for later a pause is a
// stop that deletes what came on both ends (the machine is told to cancel); it reads "zastaveno".
zaklad::Vysledek<void> rizniPrenos(StavSouboruTechnika& s, std::uint8_t pokyn) {
  const bool zastavit = pokyn == DuvodPozastavit && s.bezObnovy.load();
  const std::uint8_t kod = zastavit ? DuvodZrusit : pokyn;
  const KanalNavazani k = kanalNavazani(s);
  Prenasene co;
  const bool stahuje = k.prijem->bezi();
  {
    std::lock_guard l(s.zamek);
    co = stahuje ? s.stahovane : s.posilane;
  }
  const bool posilal = k.rizeni->zastav(kod);
  std::string text;
  if (posilal) {
    if (kod == DuvodZrusit) text = "zrušeno";
    else text = UmiProtistranaObnovu(s) ? "pozastaveno — dá se pokračovat" : "zastaveno";
  }
  if (stahuje) text = k.prijem->naloz(kod);
  if (!stahuje && !posilal) return zaklad::selhani("teď nic neběží");
  if (zastavit) text = "zastaveno";
  {
    std::lock_guard l(s.zamek);
    s.posilane = {};
  }
  logZ(s)("soubory: {} — {}", zaklad::uvozovky(co.jmeno), zaklad::bezRidicich(text));
  hlasPrenosBajty(s, co, text, 0, 0, pokyn == DuvodZrusit ? DruhZruseno : DruhZastaveno, -1);
  if (auto r = overKanalSouboru(k.kanal); !r) return r;
  return k.kanal->send(prenos::ZabalRizeni(kod));
}

}  // namespace

void PriPrenosuSouboru(StavSouboruTechnika& s, PriPrenosu f) {
  std::lock_guard l(s.zamek);
  s.priPrenosu = std::move(f);
}

CisloPrenosu NoveCisloPrenosu() {
  static std::atomic<CisloPrenosu> posledni{0};
  return ++posledni;
}

void zapamatujPrenos(StavSouboruTechnika& s, CisloPrenosu cislo, const prenos::IdPrenosu& id, std::uint8_t smer) {
  // Numbers only grow: the oldest go first. Far more than one panel's transfers of a while.
  constexpr std::size_t Pamet = 4096;
  if (cislo == 0) return;
  std::lock_guard l(s.zamek);
  s.prenosy[cislo] = {TextId(id), smer};
  if (s.prenosy.size() > Pamet) s.prenosy.erase(s.prenosy.begin());
}

std::optional<PrenosCisla> PrenosCislem(StavSouboruTechnika& s, CisloPrenosu cislo) {
  std::lock_guard l(s.zamek);
  auto i = s.prenosy.find(cislo);
  if (i == s.prenosy.end()) return std::nullopt;
  return i->second;
}

void hlasPrenosBajty(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                     std::uint64_t celkem, std::uint8_t druh, double dil) {
  PriPrenosu f;
  {
    std::lock_guard l(s.zamek);
    // A sender's progress can come after the machine's refusal ended its transfer: the panel
    // would then show it running again.
    if (p.cislo != 0 && p.cislo == s.skonceny && druh == DruhBezi) return;
    if (p.cislo != 0 && druh != DruhBezi) {
      s.skonceny = p.cislo;
      skoncilo(s, p.cislo);
    }
    f = s.priPrenosu;
  }
  // Outside the lock: the panel may call back into this layer.
  if (f) f(p.jmeno, text, hotovo, celkem, druh, dil, p.cislo);
}

void hlasPrenos(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint8_t druh) {
  const double dil = druh == DruhBezi ? 0 : druh == DruhHotovo ? 1 : -1;
  hlasPrenosBajty(s, p, text, 0, 0, druh, dil);
}

void hlasPrubeh(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                std::uint64_t celkem, bool vynutit) {
  {
    std::lock_guard l(s.zamek);
    const zaklad::Okamzik ted = (s.volby.hodiny ? *s.volby.hodiny : zaklad::skutecneHodiny()).ted();
    if (!vynutit && s.posledniHlaseni && ted - *s.posledniHlaseni < 100ms) return;
    s.posledniHlaseni = ted;
  }
  std::string radek = text;
  if (celkem > 0) radek += " · " + soubory::Velikost(hotovo) + " z " + soubory::Velikost(celkem);
  const double dil = celkem > 0 ? static_cast<double>(hotovo) / static_cast<double>(celkem) : 1.0;
  hlasPrenosBajty(s, p, radek, hotovo, celkem, DruhBezi, dil);
}

PrubehOdeslani prubehOdesilani(StavSouboruTechnika& s, Prenasene p) {
  return [&s, p = std::move(p)](std::uint64_t odeslano, std::uint64_t velikost) {
    // The last report must not be swallowed by the throttle: the machine is saving now.
    if (odeslano == velikost) hlasPrubeh(s, p, "ukládá se", odeslano, velikost, true);
    else hlasPrubeh(s, p, "posílám", odeslano, velikost, false);
  };
}

void hlasSelhaniOdesilani(StavSouboruTechnika& s, const Prenasene& p, const std::string& text) {
  {
    std::lock_guard l(s.zamek);
    if (s.posilane.cislo == p.cislo) s.posilane = {};
  }
  logZ(s)("soubory: {} — odesílání selhalo: {}", zaklad::uvozovky(p.jmeno), zaklad::bezRidicich(text));
  hlasPrenos(s, p, "přenos selhal: " + text, DruhSelhalo);
}

zaklad::Vysledek<void> ZastavPrenos(StavSouboruTechnika& s) { return rizniPrenos(s, DuvodPozastavit); }
zaklad::Vysledek<void> ZrusPrenos(StavSouboruTechnika& s) { return rizniPrenos(s, DuvodZrusit); }

bool PrenosBezi(StavSouboruTechnika& s) { return s.prijem.bezi() || s.rizeni.bezi(); }

bool PozastavPriZavreni(StavSouboruTechnika& s) {
  if (PrenosBezi(s)) return ZastavPrenos(s).has_value();
  std::lock_guard l(s.zamek);
  if (!s.navazuje) return false;
  s.pauzaPriNavazovani = true;
  return true;
}

void zacinaNavazovani(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  s.navazovane = id;
  s.navazuje = true;
  s.pauzaPriNavazovani = false;
}

bool navazovaniSkoncilo(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  if (!s.navazuje || (id != prenos::IdPrenosu{} && id != s.navazovane)) return false;
  s.navazuje = false;
  return std::exchange(s.pauzaPriNavazovani, false);
}

bool navazujeSe(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  return s.navazuje && s.navazovane == id;
}

Prenasene stahovane(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  return s.stahovane;
}

Prenasene posilane(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  return s.posilane;
}

void nastavStahovane(StavSouboruTechnika& s, Prenasene p) {
  std::lock_guard l(s.zamek);
  s.stahovane = std::move(p);
}

void nastavPosilane(StavSouboruTechnika& s, Prenasene p) {
  std::lock_guard l(s.zamek);
  s.posilane = std::move(p);
}

void nezacalo(StavSouboruTechnika& s, CisloPrenosu cislo) {
  std::lock_guard l(s.zamek);
  skoncilo(s, cislo);
}

Prenasene prenaseneId(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  const std::string text = TextId(id);
  for (const Prenasene* p : {&s.stahovane, &s.posilane}) {
    if (auto i = s.prenosy.find(p->cislo); p->cislo != 0 && i != s.prenosy.end() && i->second.id == text) return *p;
  }
  return {};
}

}  // namespace prikazy
