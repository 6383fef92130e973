#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"

#include <mutex>
#include <optional>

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
  std::string jmenoPrenosu, jmenoPosilaneho;
  zaklad::Hodiny* hodiny = nullptr;
  zaklad::Log* log = nullptr;
};

stavTechnika& technik() {
  static stavTechnika s;
  return s;
}

// Pause (2) or cancel (1) of whatever runs.
zaklad::Vysledek<void> rizniPrenos(std::uint8_t kod) {
  auto& s = technik();
  const KanalNavazani k = kanalNavazaniTechnika();
  zaklad::Log* log = nullptr;
  std::string jmeno;
  const bool stahuje = k.prijem->bezi();
  {
    std::lock_guard l(s.zamek);
    log = s.log;
    jmeno = stahuje ? s.jmenoPrenosu : s.jmenoPosilaneho;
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
    s.jmenoPosilaneho.clear();
  }
  (log ? *log : zaklad::chyby())("soubory: {} — {}", zaklad::uvozovky(jmeno), text);
  hlasPrenosBajty(jmeno, text, 0, 0, kod == DuvodZrusit ? DruhZruseno : DruhZastaveno, -1);
  if (auto r = overKanalSouboru(k.kanal); !r) return r;
  return k.kanal->send(prenos::ZabalRizeni(kod));
}

}  // namespace

void PriPrenosuSouboru(PriPrenosu f) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.priPrenosu = std::move(f);
}

void hlasPrenosBajty(const std::string& jmeno, const std::string& text, std::uint64_t hotovo,
                     std::uint64_t celkem, std::uint8_t druh, double dil) {
  PriPrenosu f;
  {
    auto& s = technik();
    std::lock_guard l(s.zamek);
    f = s.priPrenosu;
  }
  // Outside the lock: the panel may call back into this layer.
  if (f) f(jmeno, text, hotovo, celkem, druh, dil);
}

void hlasPrenos(const std::string& jmeno, const std::string& text, std::uint8_t druh) {
  const double dil = druh == DruhBezi ? 0 : druh == DruhHotovo ? 1 : -1;
  hlasPrenosBajty(jmeno, text, 0, 0, druh, dil);
}

void hlasPrubeh(const std::string& jmeno, const std::string& text, std::uint64_t hotovo, std::uint64_t celkem,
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
  hlasPrenosBajty(jmeno, radek, hotovo, celkem, DruhBezi, dil);
}

PrubehOdeslani prubehOdesilani(std::string jmeno) {
  return [jmeno = std::move(jmeno)](std::uint64_t odeslano, std::uint64_t velikost) {
    // The last report must not be swallowed by the throttle: the machine is saving now.
    if (odeslano == velikost) hlasPrubeh(jmeno, "ukládá se", odeslano, velikost, true);
    else hlasPrubeh(jmeno, "posílám", odeslano, velikost, false);
  };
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

std::string jmenoPrenosu() {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  return s.jmenoPrenosu;
}

std::string jmenoPosilaneho() {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  return s.jmenoPosilaneho;
}

void nastavJmenoPrenosu(std::string jmeno) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.jmenoPrenosu = std::move(jmeno);
}

void nastavJmenoPosilaneho(std::string jmeno) {
  auto& s = technik();
  std::lock_guard l(s.zamek);
  s.jmenoPosilaneho = std::move(jmeno);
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
