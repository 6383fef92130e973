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

struct stavTechnika {
  std::mutex zamek;
  PriPrenosu priPrenosu;
  std::optional<zaklad::Okamzik> posledniHlaseni;
  bool navazuje = false;
  prenos::IdPrenosu navazovane{};
  bool pauzaPriNavazovani = false;
  Prenasene stahovane, posilane;
  CisloPrenosu skonceny = 0;  // the last transfer whose end was reported
  std::map<CisloPrenosu, PrenosCisla> prenosy;  // the newest numbers' transfers
  zaklad::Hodiny* hodiny = nullptr;
  zaklad::Log* log = nullptr;
};

stavTechnika& technik() {
  static stavTechnika s;
  return s;
}

// Under the lock: the transfer of this number is over.
void skoncilo(stavTechnika& s, CisloPrenosu cislo) {
  if (cislo == 0) return;
  if (s.stahovane.cislo == cislo) s.stahovane = {};
  if (s.posilane.cislo == cislo) s.posilane = {};
}

// Pause (2) or cancel (1) of whatever runs.
zaklad::Vysledek<void> rizniPrenos(std::uint8_t kod) {
  auto& s = technik();
  const KanalNavazani k = kanalNavazaniTechnika();
  zaklad::Log* log = nullptr;
  Prenasene co;
  const bool stahuje = k.prijem->bezi();
  {
    std::lock_guard l(s.zamek);
    log = s.log;
    co = stahuje ? s.stahovane : s.posilane;
  }
  const bool posilal = k.rizeni->zastav(kod);
  std::string text;
  if (posilal) {
    if (kod == DuvodZrusit) text = "zrušeno";
    else text = UmiProtistranaObnovu() ? "pozastaveno — dá se pokračovat" : "zastaveno";
  }
  if (stahuje) text = k.prijem->naloz(kod);
  if (!stahuje && !posilal) return zaklad::selhani("teď nic neběží");
  {
    std::lock_guard l(s.zamek);
    s.posilane = {};
  }
  (log ? *log : zaklad::chyby())("soubory: {} — {}", zaklad::uvozovky(co.jmeno), zaklad::bezRidicich(text));
  hlasPrenosBajty(co, text, 0, 0, kod == DuvodZrusit ? DruhZruseno : DruhZastaveno, -1);
  if (auto r = overKanalSouboru(k.kanal); !r) return r;
  return k.kanal->send(prenos::ZabalRizeni(kod));
}

}  // namespace

void PriPrenosuSouboru(PriPrenosu f) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.priPrenosu = std::move(f);
}

CisloPrenosu NoveCisloPrenosu() {
  static std::atomic<CisloPrenosu> posledni{0};
  return ++posledni;
}

void zapamatujPrenos(CisloPrenosu cislo, const prenos::IdPrenosu& id, std::uint8_t smer) {
  // Numbers only grow: the oldest go first. Far more than one panel's transfers of a while.
  constexpr std::size_t Pamet = 4096;
  if (cislo == 0) return;
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.prenosy[cislo] = {TextId(id), smer};
  if (s.prenosy.size() > Pamet) s.prenosy.erase(s.prenosy.begin());
}

std::optional<PrenosCisla> PrenosCislem(CisloPrenosu cislo) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  auto i = s.prenosy.find(cislo);
  if (i == s.prenosy.end()) return std::nullopt;
  return i->second;
}

void hlasPrenosBajty(const Prenasene& p, const std::string& text, std::uint64_t hotovo, std::uint64_t celkem,
                     std::uint8_t druh, double dil) {
  PriPrenosu f;
  {
    auto& s = technik();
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

void hlasPrenos(const Prenasene& p, const std::string& text, std::uint8_t druh) {
  const double dil = druh == DruhBezi ? 0 : druh == DruhHotovo ? 1 : -1;
  hlasPrenosBajty(p, text, 0, 0, druh, dil);
}

void hlasPrubeh(const Prenasene& p, const std::string& text, std::uint64_t hotovo, std::uint64_t celkem,
                bool vynutit) {
  {
    auto& s = technik();
    std::lock_guard l(s.zamek);
    const zaklad::Okamzik ted = (s.hodiny ? *s.hodiny : zaklad::skutecneHodiny()).ted();
    if (!vynutit && s.posledniHlaseni && ted - *s.posledniHlaseni < 100ms) return;
    s.posledniHlaseni = ted;
  }
  std::string radek = text;
  if (celkem > 0) radek += " · " + soubory::Velikost(hotovo) + " z " + soubory::Velikost(celkem);
  const double dil = celkem > 0 ? static_cast<double>(hotovo) / static_cast<double>(celkem) : 1.0;
  hlasPrenosBajty(p, radek, hotovo, celkem, DruhBezi, dil);
}

PrubehOdeslani prubehOdesilani(Prenasene p) {
  return [p = std::move(p)](std::uint64_t odeslano, std::uint64_t velikost) {
    // The last report must not be swallowed by the throttle: the machine is saving now.
    if (odeslano == velikost) hlasPrubeh(p, "ukládá se", odeslano, velikost, true);
    else hlasPrubeh(p, "posílám", odeslano, velikost, false);
  };
}

void hlasSelhaniOdesilani(const Prenasene& p, const std::string& text) {
  auto& s = technik();
  zaklad::Log* log = nullptr;
  {
    std::lock_guard l(s.zamek);
    if (s.posilane.cislo == p.cislo) s.posilane = {};
    log = s.log;
  }
  (log ? *log : zaklad::chyby())("soubory: {} — odesílání selhalo: {}", zaklad::uvozovky(p.jmeno),
                                 zaklad::bezRidicich(text));
  hlasPrenos(p, "přenos selhal: " + text, DruhSelhalo);
}

zaklad::Vysledek<void> ZastavPrenos() { return rizniPrenos(DuvodPozastavit); }
zaklad::Vysledek<void> ZrusPrenos() { return rizniPrenos(DuvodZrusit); }

bool PrenosBezi() {
  return prijemTechnika().bezi() || rizeniTechnika().bezi();
}

bool PozastavPriZavreni() {
  if (PrenosBezi()) return ZastavPrenos().has_value();
  auto& s = technik();
  std::lock_guard l(s.zamek);
  if (!s.navazuje) return false;
  s.pauzaPriNavazovani = true;
  return true;
}

void zacinaNavazovani(const prenos::IdPrenosu& id) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.navazovane = id;
  s.navazuje = true;
  s.pauzaPriNavazovani = false;
}

bool navazovaniSkoncilo(const prenos::IdPrenosu& id) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  if (!s.navazuje || (id != prenos::IdPrenosu{} && id != s.navazovane)) return false;
  s.navazuje = false;
  return std::exchange(s.pauzaPriNavazovani, false);
}

bool navazujeSe(const prenos::IdPrenosu& id) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  return s.navazuje && s.navazovane == id;
}

Prenasene stahovane() {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  return s.stahovane;
}

Prenasene posilane() {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  return s.posilane;
}

void nastavStahovane(Prenasene p) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.stahovane = std::move(p);
}

void nastavPosilane(Prenasene p) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.posilane = std::move(p);
}

void nezacalo(CisloPrenosu cislo) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  skoncilo(s, cislo);
}

Prenasene prenaseneId(const prenos::IdPrenosu& id) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  const std::string text = TextId(id);
  for (const Prenasene* p : {&s.stahovane, &s.posilane}) {
    if (auto i = s.prenosy.find(p->cislo); p->cislo != 0 && i != s.prenosy.end() && i->second.id == text) return *p;
  }
  return {};
}

void nastavHodinyPrubehu(zaklad::Hodiny* hodiny) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.hodiny = hodiny;
}

void nastavLogPrubehu(zaklad::Log* log) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.log = log;
}

}  // namespace prikazy
