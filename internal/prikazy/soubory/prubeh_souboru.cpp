#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

zaklad::Log& logZ(const StavSouboruTechnika& s) { return s.volby.log ? *s.volby.log : zaklad::chyby(); }

// Under the lock: the transfer of this number is over, and with it a stop put off until it starts.
void skoncilo(StavSouboruTechnika& s, CisloPrenosu cislo) {
  if (cislo == 0 || s.probihajici.erase(cislo) == 0) return;
  s.odlozenyStop = DuvodZadny;
  s.volno.notify_all();
}

// Under the lock: a pause (2) or cancel (1) of what is in progress but does not run yet (a download
// asked for, a resume being verified) is carried out once it starts; a cancel is never lost to a
// pause. False when nothing is in progress.
bool odlozStop(StavSouboruTechnika& s, std::uint8_t pokyn) {
  // An upload whose end went will not start again: nothing would carry the stop out.
  const bool ceka =
      std::any_of(s.probihajici.begin(), s.probihajici.end(), [](const auto& p) { return !p.second.konecOdesel; });
  if (!ceka && !s.navazuje) return false;
  if (s.odlozenyStop != DuvodZrusit) s.odlozenyStop = pokyn;
  return true;
}

// Whether this side holds the record of the transfer of that id (it can go on with it).
bool drziZapis(const std::optional<std::string>& id) {
  const auto i = id ? IdZTextu(*id) : std::nullopt;
  return i && NactiZapisPrenosu(false, *i).has_value();
}

std::optional<std::string> idCisla(const StavSouboruTechnika& s, CisloPrenosu cislo) {
  auto i = s.prenosy.find(cislo);
  if (i == s.prenosy.end()) return std::nullopt;
  return i->second.id;
}

// Under the lock: the upload in progress whose end went (none: none).
Prenasene odeslaneBezOdpovedi(const StavSouboruTechnika& s) {
  for (const auto& [cislo, p] : s.probihajici) {
    if (p.nahoru && p.konecOdesel) return {p.jmeno, cislo};
  }
  return {};
}

// The upload's end went, and the channel keeps order: no stop can overtake it. Said at once; the bar
// stays where it is.
zaklad::Vysledek<void> ukladaSe(StavSouboruTechnika& s, const Prenasene& p) {
  const std::string text = "soubor už je celý odeslaný — stroj ho ukládá, zastavit se to už nedá";
  logZ(s)("soubory: {} — {}", zaklad::uvozovky(p.jmeno), text);
  hlasPrenosBajty(s, p, text, 0, 0, DruhBezi, 1);
  return zaklad::ok();
}

// Nothing runs yet: the stop waits for the start of what is in progress, which says so meanwhile.
zaklad::Vysledek<void> odloz(StavSouboruTechnika& s, std::uint8_t pokyn) {
  Prenasene co;
  {
    std::lock_guard l(s.zamek);
    if (!odlozStop(s, pokyn)) return zaklad::selhani("teď nic neběží");
    if (!s.probihajici.empty()) co = {s.probihajici.begin()->second.jmeno, s.probihajici.begin()->first};
  }
  const std::string text = pokyn == DuvodZrusit ? "zruší se, jakmile se rozběhne"
                           : s.bezObnovy.load() ? "zastaví se, jakmile se rozběhne"
                                                : "pozastaví se, jakmile se rozběhne";
  logZ(s)("soubory: {} — {}", zaklad::uvozovky(co.jmeno), text);
  if (co.cislo != 0) hlasPrenos(s, co, text, DruhBezi);
  return zaklad::ok();
}

// Pause (2) or cancel (1) of whatever runs; each transfer it stopped is told under its own name. In
// a session that keeps nothing for later a pause is a stop that deletes what came on both ends (the
// machine is told to cancel); it reads "zastaveno".
zaklad::Vysledek<void> rizniPrenos(StavSouboruTechnika& s, std::uint8_t pokyn) {
  const bool zastavit = pokyn == DuvodPozastavit && s.bezObnovy.load();
  const std::uint8_t kod = zastavit ? DuvodZrusit : pokyn;
  const KanalNavazani k = kanalNavazani(s);
  const bool stahuje = k.prijem->bezi();
  const bool posilal = k.rizeni->zastav(kod);
  if (!stahuje && !posilal) {
    Prenasene odeslany;
    {
      std::lock_guard l(s.zamek);
      odeslany = odeslaneBezOdpovedi(s);
    }
    return odeslany.cislo != 0 ? ukladaSe(s, odeslany) : odloz(s, pokyn);
  }
  std::vector<std::pair<Prenasene, std::string>> zastavene;
  if (stahuje) {
    std::string text = k.prijem->naloz(kod);
    if (zastavit) text = "zastaveno";
    for (auto& p : probihajiciSmerem(s, false)) zastavene.emplace_back(std::move(p), text);
  }
  if (posilal) {
    const std::string text = kod == DuvodZrusit && !zastavit        ? "zrušeno"
                             : !zastavit && UmiProtistranaObnovu(s) ? "pozastaveno — dá se pokračovat"
                                                                    : "zastaveno";
    for (auto& p : probihajiciSmerem(s, true)) zastavene.emplace_back(std::move(p), text);
  }
  if (!zastavene.empty()) {
    // The machine's refusal of it may be on its way: it names the transfer stopped last.
    std::lock_guard l(s.zamek);
    s.zastavenoNaposledy = zastavene.back().first;
    s.stahovaniZastavenoZde = !posilal;
  }
  // The machine hears the stop before any report frees the way for the next transfer: a stop sent
  // after the next one's start would stop that one on the machine.
  auto poslano = overKanalSouboru(k.kanal);
  if (poslano) poslano = k.kanal->send(prenos::ZabalRizeni(kod));
  if (poslano) posliZnacku(s, *k.kanal);
  for (const auto& [co, text] : zastavene) {
    logZ(s)("soubory: {} — {}", zaklad::uvozovky(co.jmeno), zaklad::bezRidicich(text));
    hlasPrenosBajty(s, co, text, 0, 0, pokyn == DuvodZrusit ? DruhZruseno : DruhZastaveno, -1);
  }
  return poslano;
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
  {
    std::lock_guard l(s.zamek);
    if (auto i = s.prenosy.find(cislo); i != s.prenosy.end()) return i->second;
  }
  // A download that has just started is known to its reception a moment before its number is.
  if (auto id = s.prijem.idCisla(cislo)) return PrenosCisla{TextId(*id), prenos::SmerKTechnikovi};
  return std::nullopt;
}

void hlasPrenosBajty(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint64_t hotovo,
                     std::uint64_t celkem, std::uint8_t druh, double dil) {
  PriPrenosu f;
  {
    std::lock_guard l(s.zamek);
    // A transfer ends once: a sender's progress or a late event after its end (the machine's
    // refusal, a stop) would show it running again or end it twice.
    if (p.cislo != 0 && !s.probihajici.contains(p.cislo)) return;
    if (druh != DruhBezi) skoncilo(s, p.cislo);
    f = s.priPrenosu;
  }
  // Outside the lock: the panel may call back into this layer.
  if (f) f(p.jmeno, text, hotovo, celkem, druh, dil, p.cislo);
}

void hlasSkonceny(StavSouboruTechnika& s, const Prenasene& p, const std::string& text, std::uint8_t druh,
                  std::uint64_t celkem) {
  PriPrenosu f;
  {
    std::lock_guard l(s.zamek);
    f = s.priPrenosu;
  }
  if (f) f(p.jmeno, text, druh == DruhHotovo ? celkem : 0, celkem, druh, druh == DruhHotovo ? 1 : -1, p.cislo);
}

void hlasDuvod(StavSouboruTechnika& s, const Prenasene& p, const std::string& text) {
  hlasSkonceny(s, p, text, DruhSelhalo);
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
    // A stop asked for before its sender ran is carried out now that it runs.
    if (const auto pokyn = vezmiOdlozeny(s); pokyn != DuvodZadny) {
      (void)rizniPrenos(s, pokyn);
      return;
    }
    {
      // What is still in the channel's buffer: the stall watch sees it leave.
      std::lock_guard l(s.zamek);
      s.vyrovnavka = s.kanal ? s.kanal->bufferedAmount() : 0;
    }
    // The last report must not be swallowed by the throttle: the machine is saving now.
    if (odeslano == velikost) hlasPrubeh(s, p, "ukládá se", odeslano, velikost, true);
    else hlasPrubeh(s, p, "posílám", odeslano, velikost, false);
  };
}

void odeslanKonec(StavSouboruTechnika& s, CisloPrenosu cislo) {
  std::lock_guard l(s.zamek);
  if (auto i = s.probihajici.find(cislo); i != s.probihajici.end()) i->second.konecOdesel = true;
}

bool DataOdchazeji(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  const bool nahrava =
      std::any_of(s.probihajici.begin(), s.probihajici.end(), [](const auto& p) { return p.second.nahoru; });
  const std::uint64_t ted = s.kanal ? s.kanal->bufferedAmount() : 0;
  const bool klesla = nahrava && ted < s.vyrovnavka;
  s.vyrovnavka = ted;
  return klesla;
}

void hlasSelhaniOdesilani(StavSouboruTechnika& s, const Prenasene& p, const std::string& text) {
  logZ(s)("soubory: {} — odesílání selhalo: {}", zaklad::uvozovky(p.jmeno), zaklad::bezRidicich(text));
  hlasPrenos(s, p, "přenos selhal: " + text, DruhSelhalo);
}

zaklad::Vysledek<void> ZastavPrenos(StavSouboruTechnika& s) { return rizniPrenos(s, DuvodPozastavit); }
zaklad::Vysledek<void> ZrusPrenos(StavSouboruTechnika& s) { return rizniPrenos(s, DuvodZrusit); }

bool PrenosBezi(StavSouboruTechnika& s) { return s.prijem.bezi() || s.rizeni.bezi(); }

bool PozastavPriZavreni(StavSouboruTechnika& s) {
  if (PrenosBezi(s)) return ZastavPrenos(s).has_value();
  std::lock_guard l(s.zamek);
  return odlozStop(s, DuvodPozastavit);
}

std::uint8_t vezmiOdlozeny(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  return std::exchange(s.odlozenyStop, DuvodZadny);
}

void zacaloStahovani(StavSouboruTechnika& s, std::uint8_t pokyn) {
  if (pokyn == DuvodZadny) pokyn = vezmiOdlozeny(s);
  if (pokyn != DuvodZadny) (void)rizniPrenos(s, pokyn);
}

const zaklad::Chyba ErrJinyPrenos = zaklad::Chyba::pevna("teď běží jiný přenos — pozastav ho, nebo počkej, až doběhne");

bool zacinaNavazovani(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  if (s.navazuje || !s.probihajici.empty()) return false;
  s.navazovane = id;
  s.navazuje = true;
  s.odlozenyStop = DuvodZadny;
  return true;
}

std::uint8_t navazovaniSkoncilo(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::uint8_t pokyn;
  {
    std::lock_guard l(s.zamek);
    if (!s.navazuje || (id != prenos::IdPrenosu{} && id != s.navazovane)) return DuvodZadny;
    s.navazuje = false;
    pokyn = std::exchange(s.odlozenyStop, DuvodZadny);
  }
  s.volno.notify_all();
  return pokyn;
}

bool navazujeSe(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  return s.navazuje && s.navazovane == id;
}

zaklad::Vysledek<void> zaberPrenos(StavSouboruTechnika& s, const Prenasene& p, bool nahoru,
                                   const std::shared_ptr<webrtc::DataChannel>& kanal) {
  std::lock_guard l(s.zamek);
  if (s.kanal != kanal) return zaklad::selhani("kanál souborů není otevřený");
  const bool svoje = s.navazuje && idCisla(s, p.cislo) == TextId(s.navazovane);
  if (p.cislo == 0 || !s.probihajici.empty() || (s.navazuje && !svoje)) return zaklad::selhani(ErrJinyPrenos);
  if (!svoje) s.odlozenyStop = DuvodZadny;  // a stop of nothing that came to run
  s.probihajici[p.cislo] = {p.jmeno, nahoru};
  return zaklad::ok();
}

bool NecoSePrenasi(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  return !s.probihajici.empty() || s.navazuje;
}

std::vector<CisloPrenosu> OpustPrenos(StavSouboruTechnika& s, const std::string& text) {
  // What runs is paused, so it stays resumable on both ends; where nothing is kept for later (the
  // session, or a peer that cannot go on) it is stopped, and neither end keeps a part of it. A start
  // not come yet is not awaited. The machine hears it before the next transfer may start.
  const bool zastavit = s.bezObnovy.load() || !UmiProtistranaObnovu(s);
  const std::uint8_t kod = zastavit ? DuvodZrusit : DuvodPozastavit;
  const bool posilal = s.rizeni.zastav(kod);
  const bool stahoval = s.prijem.bezi();
  if (stahoval) (void)s.prijem.naloz(kod);
  s.prijem.vzdejOcekavane();
  const bool zastaveno = (posilal || stahoval) && posliPoKanalu(s, prenos::ZabalRizeni(kod)).has_value();
  // What a paused upload keeps (its record, written once its start went out) is known once its
  // sender ended.
  if (posilal) dobehniOdesilani(s);
  std::vector<std::pair<Prenasene, std::optional<std::string>>> v;
  Prenasene odeslany;
  std::shared_ptr<webrtc::DataChannel> kanal;
  PriPrenosu f;
  {
    std::lock_guard l(s.zamek);
    for (const auto& [cislo, p] : s.probihajici) {
      v.emplace_back(Prenasene{p.jmeno, cislo}, idCisla(s, cislo));
      if (p.nahoru && p.konecOdesel) odeslany = {p.jmeno, cislo};
    }
    // The machine's answer to what was given up (its refusal that crossed the stop, the echo of an
    // upload whose end went) comes before the mark's answer.
    if ((zastaveno || odeslany.cislo != 0) && !v.empty()) {
      s.zastavenoNaposledy = odeslany.cislo != 0 ? odeslany : v.back().first;
      s.stahovaniZastavenoZde = stahoval;
      s.opusteny = odeslany;
      kanal = s.kanal;
    }
    s.probihajici.clear();
    s.navazuje = false;
    s.odlozenyStop = DuvodZadny;
    f = s.priPrenosu;
  }
  s.volno.notify_all();
  if (kanal) posliZnacku(s, *kanal);
  std::vector<CisloPrenosu> drzene;
  for (const auto& [p, id] : v) {
    logZ(s)("soubory: {} — {}", zaklad::uvozovky(p.jmeno), text);
    // Its end went: the machine's answer ends it (shown now, its record stays open until then).
    if (p.cislo == odeslany.cislo) {
      drzene.push_back(p.cislo);
      if (f) f(p.jmeno, text, 0, 0, DruhSelhalo, -1, 0);
      continue;
    }
    // Paused when this side holds its record (the peer its own), else it failed.
    const bool drzi = !zastavit && drziZapis(id);
    if (drzi) drzene.push_back(p.cislo);
    if (f) f(p.jmeno, text, 0, 0, drzi ? DruhZastaveno : DruhSelhalo, -1, p.cislo);
  }
  return drzene;
}

void dobehniOdesilani(StavSouboruTechnika& s) {
  const auto konec = std::chrono::steady_clock::now() + 2s;
  while (!s.rizeni.prazdne() && std::chrono::steady_clock::now() < konec) std::this_thread::sleep_for(5ms);
}

bool PockejNaKlid(StavSouboruTechnika& s, std::stop_token stop, std::chrono::milliseconds nejdele) {
  std::unique_lock l(s.zamek);
  return s.volno.wait_for(l, stop, nejdele, [&] { return s.probihajici.empty() && !s.navazuje; });
}

std::vector<Prenasene> probihajiciSmerem(StavSouboruTechnika& s, bool nahoru) {
  std::lock_guard l(s.zamek);
  std::vector<Prenasene> v;
  for (const auto& [cislo, p] : s.probihajici) {
    if (p.nahoru == nahoru) v.push_back({p.jmeno, cislo});
  }
  return v;
}

void nezacalo(StavSouboruTechnika& s, CisloPrenosu cislo) {
  std::lock_guard l(s.zamek);
  skoncilo(s, cislo);
}

Prenasene prenaseneId(StavSouboruTechnika& s, const prenos::IdPrenosu& id) {
  std::lock_guard l(s.zamek);
  const std::string text = TextId(id);
  for (const auto& [cislo, p] : s.probihajici) {
    if (idCisla(s, cislo) == text) return {p.jmeno, cislo};
  }
  return {};
}

std::vector<std::string> probihajiciId(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  std::vector<std::string> v;
  for (const auto& [cislo, p] : s.probihajici) {
    if (auto id = idCisla(s, cislo)) v.push_back(*id);
  }
  if (s.navazuje) v.push_back(TextId(s.navazovane));
  return v;
}

Prenasene posilaneBezId(StavSouboruTechnika& s) {
  std::lock_guard l(s.zamek);
  for (const auto& [cislo, p] : s.probihajici) {
    if (p.nahoru && !idCisla(s, cislo)) return {p.jmeno, cislo};
  }
  return {};
}

void spojeniSkoncilo(StavSouboruTechnika& s) {
  struct Konci {
    Prenasene p;
    std::optional<std::string> id;
    bool nahoru = false;
    bool opusteny = false;  // given up already, waiting for the machine's answer
  };
  std::vector<Konci> v;
  {
    std::lock_guard l(s.zamek);
    for (const auto& [cislo, p] : s.probihajici) v.push_back({{p.jmeno, cislo}, idCisla(s, cislo), p.nahoru});
    if (s.opusteny.cislo != 0) v.push_back({s.opusteny, idCisla(s, s.opusteny.cislo), true, true});
    s.opusteny = {};
    s.navazuje = false;
    s.odlozenyStop = DuvodZadny;
  }
  s.volno.notify_all();
  for (const auto& k : v) {
    // Saved just now: its own report follows.
    if (!k.nahoru && s.prijem.dokoncil(k.p.cislo)) continue;
    const bool drzi = drziZapis(k.id);
    const std::string text = drzi ? "přerušeno — dá se pokračovat" : "přerušeno — spojení se ztratilo";
    logZ(s)("soubory: {} — {}", zaklad::uvozovky(k.p.jmeno), text);
    if (k.opusteny) hlasSkonceny(s, k.p, text, drzi ? DruhZastaveno : DruhSelhalo);
    else hlasPrenos(s, k.p, text, drzi ? DruhZastaveno : DruhSelhalo);
  }
}

}  // namespace prikazy
