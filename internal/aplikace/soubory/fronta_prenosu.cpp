// The file panel's transfers: the queue and its one worker, the progress reports turned into the
// bar (with its animation and the speed), the stall rule, and the questions around transfers.
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/soubory/obsluhy.hpp"
#include "aplikace/soubory/panel_souboru.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "aplikace/soubory/zaznam_prenosu.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/texty.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/casovac.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

using namespace std::chrono_literals;

namespace {

constexpr int StavNic = 0, StavBezi = 1, StavPozastaveno = 2, StavZruseno = 3, StavSelhalo = 4;

// A file of that name is in the folder (a link counts; it is never followed). A folder of that
// name is no clash: it is never overwritten, the download takes a free name beside it.
bool existuje(const std::string& slozka, const std::string& jmeno) {
  struct stat st {};
  return ::lstat(soubory::Krok(slozka, jmeno).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

void PanelSouboru::zahajPrenos(bool zVzdaleneho, const std::string& jmeno, const std::string& doSlozky) {
  UkolPrenosu u{.zVzdaleneho = zVzdaleneho, .jmeno = jmeno, .doSlozky = doSlozky};
  {
    std::lock_guard z(zamek_);
    u.tady = mistni_;
    u.tam = vzdalena_;
  }
  bool zaneprazdnen;
  {
    std::lock_guard z(zamekPrenosu_);
    zaneprazdnen = zaneprazdnen_;
  }
  zadanych_.fetch_add(1);
  if (!fronta_.zkusPoslat(std::move(u))) {
    zadanych_.fetch_sub(1);
    ukazPruh(jmeno, "ve frontě je moc souborů", StavSelhalo, -1);
    return;
  }
  if (!zaneprazdnen) ukazPruh(jmeno, "ve frontě", StavBezi, 0);
}

bool PanelSouboru::prenosBezi() {
  {
    std::lock_guard z(zamekPrenosu_);
    if (zaneprazdnen_) return true;
  }
  return zadanych_.load() > 0 || prikazy::PrenosBezi(*soubory_) || prikazy::NecoSePrenasi(*soubory_);
}

void PanelSouboru::odbavujFrontu(std::stop_token stop) {
  while (auto u = fronta_.prijmi(stop)) {
    {
      std::lock_guard z(zamekPrenosu_);
      pohyb_ = hodiny_.ted();
      zaneprazdnen_ = true;
      vzorek_.reset();
      rychlost_.clear();
    }
    odbav(*u, stop);
    {
      std::lock_guard z(zamekPrenosu_);
      zaneprazdnen_ = false;
    }
    zadanych_.fetch_sub(1);
  }
}

void PanelSouboru::odbav(const UkolPrenosu& u, std::stop_token stop) {
  if (!pockejNaKlid(stop)) return;
  const std::string cil = u.zVzdaleneho && !u.doSlozky.empty() ? soubory::Krok(u.tady, u.doSlozky) : u.tady;
  const auto prepis = smiPrepsat(u, cil, stop);
  if (stop.stop_requested()) return;
  if (prepis == Prepis::Preskocit) {
    ukazPruh(u.jmeno, "nepřepsáno", StavZruseno, -1);
    return;
  }
  const auto cislo = prikazy::NoveCisloPrenosu();
  {
    // Only the end of the transfer started below ends the wait: a fresh signal, and its number.
    std::lock_guard z(zamekPrenosu_);
    konecPrenosu_ = std::stop_source();
    cekamNa_ = cislo;
  }
  evidujZacatek(a_, cislo, u.jmeno, u.zVzdaleneho);
  const prikazy::VolbyPrenosu volby{.cislo = cislo, .prepsat = prepis == Prepis::Prepsat};
  const auto zacni = [&] {
    return u.zVzdaleneho ? prikazy::StahniSoubor(*soubory_, u.tam, u.jmeno, cil, volby)
                         : prikazy::PosliSouborDo(*soubory_, u.tady, u.jmeno, u.tam, u.doSlozky, volby);
  };
  auto r = zacni();
  // A resume started meanwhile (the question above may have waited long): its end first.
  while (!r && zaklad::je(r.error(), prikazy::ErrJinyPrenos)) {
    if (!pockejNaKlid(stop)) return;
    r = zacni();
  }
  if (!r) {
    ukazPruh(u.jmeno, r.error().text(), StavSelhalo, -1);
    evidujKonec(a_, cislo, u.jmeno, false, prikazy::DruhSelhalo, r.error().text());
    return;
  }
  cekejNaKonec(u.jmeno, cislo, stop);
}

// One transfer at a time: the next starts once the one before it has ended, a resumed one too.
// One that gives no word for as long as a stalled transfer is given up.
bool PanelSouboru::pockejNaKlid(std::stop_token stop) {
  while (!prikazy::PockejNaKlid(*soubory_, stop, 1s)) {
    if (stop.stop_requested()) return false;
    if (!tichoPrenosu()) continue;
    prikazy::OpustPrenos(*soubory_, "přenos se zastavil");
  }
  return true;
}

PanelSouboru::Prepis PanelSouboru::smiPrepsat(const UkolPrenosu& u, const std::string& cil, std::stop_token stop) {
  const auto n = nastaveni::Ted();
  if (!n.PtaSePredPrepsanim()) return Prepis::Prepsat;
  if (u.zVzdaleneho) {
    if (!existuje(cil, u.jmeno)) return Prepis::Nove;
  } else {
    if (!u.doSlozky.empty()) return Prepis::Nove;
    const std::string klic = soubory::MalaPismena(u.jmeno);
    bool ve = false;
    {
      std::lock_guard z(zamek_);
      for (const auto& p : vypis_[1].polozky) ve = ve || (!p.Adresar && soubory::MalaPismena(p.Jmeno) == klic);
    }
    if (!ve) return Prepis::Nove;
  }
  const auto [prepsat, neptat] = okno::PotvrdPrepsani(u.jmeno, u.zVzdaleneho ? u.doSlozky : std::string(), stop);
  if (!prepsat) return Prepis::Preskocit;
  if (neptat) {
    auto r = nastaveni::Zmen([](nastaveni::Nastaveni& m) {
      m.PtatPredPrepsanim = false;
      return true;
    });
    if (!r) {
      zaklad::loguj("⚠ nastavení přepisování se neuložilo: {}", r.error());
      okno::Stav(fmt::format("Nastavení se nepodařilo uložit: {}", r.error()));
    }
    if (const auto& posli = a_.soubory->napojeni.posliNastaveni) posli();
  }
  return Prepis::Prepsat;
}

bool PanelSouboru::tichoPrenosu() {
  const auto ted = hodiny_.ted();
  {
    std::lock_guard z(zamekPrenosu_);
    if (ted - pohyb_ < TichoPrenosu) return false;
  }
  // An upload's last window still leaving a slow link moves without a report.
  if (!prikazy::DataOdchazeji(*soubory_)) return true;
  std::lock_guard z(zamekPrenosu_);
  pohyb_ = ted;
  return false;
}

void PanelSouboru::cekejNaKonec(const std::string& jmeno, prikazy::CisloPrenosu cislo, std::stop_token stop) {
  std::stop_token konec;
  {
    std::lock_guard z(zamekPrenosu_);
    konec = konecPrenosu_.get_token();
  }
  for (;;) {
    std::stop_source probud;
    std::stop_callback priStopu(stop, [&] { probud.request_stop(); });
    std::stop_callback priKonci(konec, [&] { probud.request_stop(); });
    if (!hodiny_.spi(TichoPrenosu, probud.get_token())) return;
    if (!tichoPrenosu()) continue;
    // The next transfer must not start beside this one: it is paused first (it stays resumable, and
    // its log record open for the end it reaches later), stopped where nothing is kept, or, when
    // nothing of it came, no longer awaited.
    const auto drzene = prikazy::OpustPrenos(*soubory_, "přenos se zastavil");
    if (std::find(drzene.begin(), drzene.end(), cislo) == drzene.end())
      evidujKonec(a_, cislo, jmeno, false, prikazy::DruhSelhalo, "přenos se zastavil");
    ukazPruh(jmeno, "přenos se zastavil", StavSelhalo, -1);
    return;
  }
}

void PanelSouboru::hlasPrenos(const std::string& jmeno, const std::string& stav, std::uint64_t hotovo,
                              std::uint64_t celkem, std::uint8_t druh, double dil, prikazy::CisloPrenosu cislo) {
  const auto ted = hodiny_.ted();
  {
    std::lock_guard z(zamekPrenosu_);
    pohyb_ = ted;
    if (dil < 0) {
      soubor_.clear();
      hotovo_ = 0;
      zacatek_ = {};
    } else {
      if (jmeno != soubor_) {
        soubor_ = jmeno;
        zacatek_ = ted;
      }
      hotovo_ = hotovo;
    }
  }
  std::string text = stav;
  if (stav == "hotovo") {
    text = "100 %";
  } else if (dil >= 0 && celkem > 0) {
    text = fmt::format("{} %", static_cast<int>(dil * 100));
    if (const auto rychlost = zmerRychlost(hotovo); !rychlost.empty()) {
      text += " · " + rychlost;
      okno::RychlostSouboru(rychlost);
    }
  }
  ukazPruh(jmeno, text, druh, dil);
  evidujVelikost(a_, cislo, jmeno, celkem);
  const bool dokoncen = druh == prikazy::DruhHotovo;
  if (!dokoncen && dil >= 0) return;
  // Where nothing can be continued (the session keeps nothing, the machine cannot resume), a stop is
  // the transfer's end: it is logged as cancelled, not kept open for a continuation.
  const bool konecne = druh == prikazy::DruhZastaveno && !prikazy::UmiProtistranaObnovu(*soubory_);
  evidujKonec(a_, cislo, jmeno, dokoncen, konecne ? prikazy::DruhZruseno : druh, stav);
  okno::RychlostSouboru("");
  std::uint64_t n = 0;
  {
    std::lock_guard z(zamekPrenosu_);
    // The end of another transfer (a resume, a late report, nobody's: number 0) leaves the
    // worker's wait alone.
    if (cislo != 0 && cislo == cekamNa_) konecPrenosu_.request_stop();
    if (dokoncen) n = ++dokonceno_;
  }
  if (!dokoncen) return;
  // Off the file channel's delivery, where a download's end is reported: a slow folder must not
  // hold the channel (nor, past its receive limit, the session's whole connection).
  a_.ulohy.spust([this] {
    ukazMuj();
    obnovVzdaleny();
  });
  souhrnZa(n);
}

void PanelSouboru::souhrnZa(std::uint64_t n) {
  a_.ulohy.spust([this, n](std::stop_token stop) {
    if (!hodiny_.spi(4s, stop)) return;
    {
      std::lock_guard z(zamekPrenosu_);
      if (zaneprazdnen_) return;
    }
    ukazPruh("", fmt::format("✓ {} přeneseno", n), StavNic, -1);
  });
}

std::string PanelSouboru::zmerRychlost(std::uint64_t hotovo) {
  const auto ted = hodiny_.ted();
  std::lock_guard z(zamekPrenosu_);
  if (!vzorek_ || hotovo < vzorek_->second) {
    vzorek_ = {ted, hotovo};
    return rychlost_;
  }
  const auto uplynulo = ted - vzorek_->first;
  if (uplynulo < 500ms) return rychlost_;
  const double vterin = std::chrono::duration<double>(uplynulo).count();
  const auto zaVterinu = static_cast<std::uint64_t>(static_cast<double>(hotovo - vzorek_->second) / vterin);
  vzorek_ = {ted, hotovo};
  rychlost_ = soubory::Velikost(zaVterinu) + "/s";
  return rychlost_;
}

void PanelSouboru::ukazPruh(const std::string& jmeno, const std::string& text, int stav, double dil) {
  bool animovat = false;
  {
    std::lock_guard z(zamekPruhu_);
    pruhJmeno_ = jmeno;
    pruhText_ = text;
    pruhStav_ = stav;
    okno::StavPrenosu(stav);
    okno::ObnovaPrenosu(prikazy::UmiProtistranaObnovu(*soubory_));
    if (dil < 0) {
      std::string ukazat = text;
      if (stav == StavPozastaveno && ukazano_ > 0) {
        ukazano_ = std::max(cil_, ukazano_);
        ukazat = fmt::format("{} · {} %", text, static_cast<int>(ukazano_ * 100));
      } else {
        ukazano_ = -1;
      }
      cil_ = -1;
      okno::Prenos(jmeno, ukazat, ukazano_);
    } else {
      dil = std::min(dil, 1.0);
      if (ukazano_ < 0 || ukazano_ > dil) ukazano_ = dil;
      cil_ = dil;
      okno::Prenos(jmeno, text, ukazano_);
      if (!animuje_ && ukazano_ < cil_) animovat = animuje_ = true;
    }
  }
  if (animovat && !a_.ulohy.spust([this](std::stop_token stop) { animujPruh(stop); })) {
    std::lock_guard z(zamekPruhu_);
    animuje_ = false;
  }
}

void PanelSouboru::animujPruh(std::stop_token stop) {
  zaklad::tikej(hodiny_, 30ms, stop, [this] {
    std::lock_guard z(zamekPruhu_);
    if (cil_ < 0 || cil_ <= ukazano_) {
      animuje_ = false;
      return false;
    }
    ukazano_ = std::min(cil_, ukazano_ + std::max((cil_ - ukazano_) / 3, 0.005));
    okno::StavPrenosu(pruhStav_);
    okno::Prenos(pruhJmeno_, pruhText_, ukazano_);
    return true;
  });
  if (stop.stop_requested()) {
    std::lock_guard z(zamekPruhu_);
    animuje_ = false;
  }
}

bool PanelSouboru::pruhPozastaven() {
  std::lock_guard z(zamekPruhu_);
  return pruhStav_ == StavPozastaveno;
}

void PanelSouboru::ridPrenos(bool zrusit) {
  std::string jmeno;
  std::uint64_t hotovo;
  zaklad::Okamzik zacatek;
  {
    std::lock_guard z(zamekPrenosu_);
    jmeno = soubor_;
    hotovo = hotovo_;
    zacatek = zacatek_;
  }
  // What is in progress but does not run yet (asked for, being verified) takes it when it starts.
  if (prikazy::PrenosBezi(*soubory_) || prikazy::NecoSePrenasi(*soubory_)) {
    if (zrusit) {
      const bool ptat =
          hotovo >= ZrusitBezPtaniDo || (zacatek != zaklad::Okamzik{} && hodiny_.ted() - zacatek >= ZrusitBezPtaniPo);
      if (ptat && !okno::PotvrdZruseniPrenosu(jmeno, hotovo > 0 ? soubory::Velikost(hotovo) : std::string())) return;
    }
    if (auto r = zrusit ? prikazy::ZrusPrenos(*soubory_) : prikazy::ZastavPrenos(*soubory_); !r) {
      ukazPruh(jmeno, r.error().text(), StavSelhalo, -1);
    }
    return;
  }
  if (!zrusit || !pruhPozastaven()) return;
  // A session that keeps nothing for later stopped it with its data on both ends: nothing is left.
  if (soubory_->bezObnovy.load()) {
    std::string soubor;
    {
      std::lock_guard z(zamekPruhu_);
      soubor = pruhJmeno_;
    }
    ukazPruh(soubor, "zastaveno — nic nezůstalo", StavZruseno, -1);
    return;
  }
  auto [zapis, r] = prikazy::ZrusPozastaveny(prikazy::kanalNavazani(*soubory_));
  if (!r) {
    ukazPruh(jmeno, r.error().text(), StavSelhalo, -1);
    return;
  }
  const std::string text = "zrušeno — rozepsaná data smazána";
  zaklad::loguj("soubory: {} — pozastavený přenos zrušen, rozepsaná data smazána", zaklad::uvozovky(zapis.Jmeno));
  evidujZahozeni(a_, zapis.Id, zapis.Jmeno, zapis.Smer == prenos::SmerKeStroji, zapis.Velikost, text);
  ukazPruh(zapis.Jmeno, text, StavZruseno, -1);
}

void PanelSouboru::pokracuj() {
  if (auto r = prikazy::PokracujVPoslednim(prikazy::kanalNavazani(*soubory_)); !r) {
    ukazPruh("", r.error().text(), StavSelhalo, -1);
  }
}

void PanelSouboru::nabidniPokracovani(std::vector<prikazy::Preruseny> prerusene) {
  if (prerusene.empty()) return;
  // The offer comes on the file channel's delivery: the question waits on a task of its own, which
  // the application's end stops (an unanswered offer is "later").
  a_.ulohy.spust(
      [this, v = std::move(prerusene)](std::stop_token stop) mutable { zeptejSeNaPokracovani(std::move(v), stop); });
}

void PanelSouboru::zeptejSeNaPokracovani(std::vector<prikazy::Preruseny> prerusene, std::stop_token stop) {
  std::stable_sort(prerusene.begin(), prerusene.end(),
                   [](const prikazy::Preruseny& a, const prikazy::Preruseny& b) { return a.Pohyb > b.Pohyb; });
  const auto& p = prerusene.front();
  std::string text = prikazy::Popis(p);
  if (prerusene.size() > 1) text += fmt::format(" (a ještě {} další)", prerusene.size() - 1);
  switch (okno::NabidniPokracovani(p.Jmeno, text, stop)) {
    case 0:
      if (auto r = prikazy::PokracujVPrenosu(prikazy::kanalNavazani(*soubory_), p.Id); !r) {
        ukazPruh(p.Jmeno, r.error().text(), StavSelhalo, -1);
      }
      break;
    case 1:
      if (auto r = prikazy::ZahodPrenos(p.Id); !r) {
        ukazPruh(p.Jmeno, "nejde zahodit: " + r.error().text(), StavSelhalo, -1);
      } else {
        evidujZahozeni(a_, p.Id, p.Jmeno, p.KeStroji, p.Velikost, "rozepsaná data smazána");
        ukazPruh(p.Jmeno, "rozepsaná data smazána", StavZruseno, -1);
      }
      break;
    default: break;
  }
}

bool PanelSouboru::potvrdUkonceni() {
  if (!prikazy::PrenosBezi(*soubory_)) return true;
  std::string jmeno;
  {
    std::lock_guard z(zamekPrenosu_);
    jmeno = soubor_;
  }
  okno::OtevriSoubory(nazevStroje());
  const auto navazani = soubory_->bezObnovy.load()                 ? okno::Navazani::RelaceNeschovava
                        : prikazy::UmiProtistranaObnovu(*soubory_) ? okno::Navazani::Lze
                                                                   : okno::Navazani::StrojNeumi;
  switch (okno::PotvrdUkonceniPriPrenosu(jmeno, navazani)) {
    case 0: (void)prikazy::ZastavPrenos(*soubory_); return true;
    case 1: (void)prikazy::ZrusPrenos(*soubory_); return true;
    default: return false;
  }
}

}  // namespace aplikace
