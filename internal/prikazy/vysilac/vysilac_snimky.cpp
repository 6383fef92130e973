#include "prikazy/vysilac/vysilac_snimky.hpp"

#include <algorithm>
#include <future>

#include "prenos/zpravy.hpp"
#include "prikazy/spolecne/diagnostika.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/vysilac/vysilac_regulace.hpp"
#include "zaklad/casovac.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Okamzik;
using zaklad::Trvani;
using zaklad::zaokrouhli;

// ---- the mailbox ----

bool frontaSnimku::Vloz(zaklad::Bajty data, bool klicovy) {
  bool vytlacil;
  {
    std::lock_guard l(zamek_);
    if (zavreno_) return false;
    vytlacil = maCeka_;
    if (vytlacil) ++zahozeno_;
    ceka_ = {std::move(data), klicovy};
    maCeka_ = true;
  }
  probuz_.zkusPoslat(1);
  return vytlacil;
}

std::optional<Snimek> frontaSnimku::Vyber() {
  std::lock_guard l(zamek_);
  if (!maCeka_) return std::nullopt;
  maCeka_ = false;
  return std::move(ceka_);
}

bool frontaSnimku::Ceka() const {
  std::lock_guard l(zamek_);
  return maCeka_;
}

std::int64_t frontaSnimku::Zahozeno() const {
  std::lock_guard l(zamek_);
  return zahozeno_;
}

void frontaSnimku::Zavri() {
  std::lock_guard l(zamek_);
  zavreno_ = true;
  maCeka_ = false;
  ceka_ = {};
}

// ---- the watchdog ----

std::pair<std::string, bool> hlidacOdesilani::Mrtve(Okamzik ted) const {
  std::lock_guard l(zamek_);
  if (prvniNeuspech_ == Okamzik{} || ted - prvniNeuspech_ < Trpelivost) return {"", false};
  return {duvod_, true};
}

void hlidacOdesilani::Neuspech(Okamzik ted, std::string duvod) {
  std::lock_guard l(zamek_);
  if (prvniNeuspech_ != Okamzik{}) return;
  prvniNeuspech_ = ted;
  duvod_ = std::move(duvod);
}

void hlidacOdesilani::Uspech() {
  std::lock_guard l(zamek_);
  prvniNeuspech_ = {};
  duvod_.clear();
  obnovovano_ = false;
}

void hlidacOdesilani::PoObnove(Okamzik ted) {
  std::lock_guard l(zamek_);
  if (prvniNeuspech_ != Okamzik{}) prvniNeuspech_ = ted;
  obnovovano_ = true;
}

bool hlidacOdesilani::Obnovovano() const {
  std::lock_guard l(zamek_);
  return obnovovano_;
}

// ---- the sender ----

OdesilatelSnimku::OdesilatelSnimku(std::shared_ptr<kanalOdesilani> kanal, zaklad::Hodiny& hodiny, zaklad::Log& log)
    : kanal_(std::move(kanal)), hodiny_(hodiny), log_(log) {}

PocitadlaSnimku OdesilatelSnimku::Pocitadla() const {
  std::lock_guard l(zamek_);
  return pocitadla_;
}

void OdesilatelSnimku::Posli(zaklad::Pohled data, bool klicovy) {
  const std::uint64_t strop = klicovy ? StropFrontyKlicovy : StropFronty;
  if (kanal_->BufferedAmount() > strop) {
    bool pozadat;
    {
      std::lock_guard l(zamek_);
      ++pocitadla_.Zahozeno;
      if (klicovy) ++pocitadla_.ZahozenoKlicovych;
      // One request per run of drops until a key frame leaves; a dropped key frame asks again.
      pozadat = klicovy || !cekaNaKlicovy_;
      cekaNaKlicovy_ = true;
    }
    hlidac_.Neuspech(hodiny_.ted(), "odesílací fronta se neuvolnila");
    if (pozadat && PozadejKlicovy) PozadejKlicovy();
    return;
  }

  std::uint32_t poradi;
  {
    std::lock_guard l(zamek_);
    poradi = pocitadla_.Poradi++;
  }
  const zaklad::Bajty zprava = prenos::Zabal(poradi, static_cast<std::uint64_t>(hodiny_.unixNs()), klicovy, data);
  if (auto r = kanal_->Send(zprava); !r) {
    hlidac_.Neuspech(hodiny_.ted(), "kanál nepřijal snímek: " + r.error().text());
    return;
  }
  hlidac_.Uspech();

  const auto bajtu = static_cast<std::int64_t>(zprava.size());
  std::int64_t odeslano;
  {
    std::lock_guard l(zamek_);
    ++pocitadla_.Odeslano;
    pocitadla_.Bajtu += bajtu;
    if (klicovy) {
      ++pocitadla_.Klicovych;
      pocitadla_.KlicovychBajtu += bajtu;
      cekaNaKlicovy_ = false;
    }
    odeslano = pocitadla_.Odeslano;
  }
  if (odeslano == 1 && CasyStartu) {
    if (const snimac::CasyStartuSnimani c = CasyStartu(); c.Uplne) log_.pis(popisStartuSnimani(c));
  }
  if (odeslano <= 3 || odeslano == 10 || odeslano == 100 || odeslano % 1000 == 0) {
    log_("obraz: odesláno {} snímků", odeslano);
  }
}

std::string popisStartuSnimani(const snimac::CasyStartuSnimani& c) {
  return fmt::format("snímání: první obraz za {} — duplikace {}, kodér {}, první snímek {}", zaokrouhli(c.PrvniSnimek),
                     zaokrouhli(c.Duplikace), zaokrouhli(c.Kodovac - c.Duplikace),
                     zaokrouhli(c.PrvniSnimek - c.Kodovac));
}

// ---- the frame callback and the pump ----

snimac::ZpetneVolaniSnimku zpetneVolaniSnimku(std::shared_ptr<CasySnimku> casy, std::shared_ptr<frontaSnimku> fronta,
                                              zaklad::Hodiny& hodiny, std::function<bool()> pozadej) {
  return [casy = std::move(casy), fronta = std::move(fronta), &hodiny, pozadej = std::move(pozadej)](zaklad::Bajty data,
                                                                                                     bool klicovy) {
    const std::int64_t ted = hodiny.unixNs();
    casy->Posledni = ted;
    if (klicovy) {
      casy->Klicovy = ted;
    } else if (jePohyb(data.size())) {
      casy->Pohyb = ted;
    }
    if (kvalitaVysilace().ObrazPozastaven.load()) return;
    if (!propustSnimekPoObnoveni(klicovy, hodiny.ted())) return;
    if (fronta->Vloz(std::move(data), klicovy) && pozadej) pozadej();
  };
}

void pumpuj(frontaSnimku& fronta, OdesilatelSnimku& odesilatel, const zaklad::Signal& konec) {
  // A token per round: one kept across the loop makes GCC 12's optimiser warn of a use after free.
  while (fronta.Probuzeni().prijmi(konec.token()) && !konec.zavreny()) {
    while (auto s = fronta.Vyber()) odesilatel.Posli(s->Data, s->Klicovy);
  }
}

// ---- the end watcher ----

void hlidejKonecSnimani(OdesilatelSnimku& odesilatel, const zaklad::Signal& konec, const KonecObrazu& ukonci,
                        zaklad::Hodiny& hodiny, zaklad::Log& log,
                        const std::function<std::pair<std::string, bool>()>& skoncilo, const ObnovaObrazu& obnov,
                        const ObnovaBezi& bezi) {
  zaklad::tikej(hodiny, 1s, konec.token(), [&] {
    if (const auto [duvod, ano] = skoncilo(); ano) {
      log("✗ snímání se zastavilo ({}) — ukončuji relaci, ať se technik připojí znovu", duvod);
      ukonci(false);
      return false;
    }
    hlidacOdesilani& h = odesilatel.Hlidac();
    // A restore under way gets its whole time: the patience counts from its end.
    if (bezi && bezi()) {
      h.PoObnove(hodiny.ted());
      return true;
    }
    if (const auto [duvod, mrtve] = h.Mrtve(hodiny.ted()); mrtve) {
      const std::string neodesila = "obraz se " + zaklad::trvani(h.Trpelivost) + " neodesílá";
      if (h.Obnovovano()) {
        log("✗ {} ani po obnově spojení ({}) — ukončuji relaci, ať se technik připojí znovu", neodesila, duvod);
        ukonci(true);
        return false;
      }
      // While the restore runs the frames still fail; it ends the session itself when it fails.
      if (obnov && obnov(neodesila)) {
        log("✗ {} ({}), spojení přitom trvá — obnovuji spojení", neodesila, duvod);
        h.PoObnove(hodiny.ted());
        return true;
      }
      log("✗ obraz se {} neodesílá ({}) — ukončuji relaci, ať se technik připojí znovu", zaklad::trvani(h.Trpelivost),
          duvod);
      ukonci(false);
      return false;
    }
    return true;
  });
}

// ---- starting and restarting capture ----

zaklad::Vysledek<void> SpousteniSnimani::Spust() const {
  const NastaveniStartu n =
      nastaveniProStart(volby.Sirka, volby.Kbitu, volby.Fps, volby.VychoziSirka, volby.VychoziVyska, prepinace);
  kvalitaVysilace().Kbitu = n.Kbitu;
  kvalitaVysilace().Sirka = n.Sirka;
  const int monitor = prepinace.vybranyMonitor ? prepinace.vybranyMonitor() : 0;
  return spust(n.Fps, n.Kbitu, n.Sirka, monitor, zpetne);
}

zaklad::Vysledek<void> spustOpakovane(const std::function<zaklad::Vysledek<void>()>& start, zaklad::Hodiny& hodiny,
                                      zaklad::Log& log, std::stop_token stop) {
  constexpr int Pokusu = 4;
  zaklad::Vysledek<void> r = zaklad::ok();
  for (int pokus = 1; pokus <= Pokusu; ++pokus) {
    if (pokus > 1 && !hodiny.spi(250ms, stop)) break;
    r = start();
    if (r) {
      if (pokus > 1) log("snímání: rozjelo se až na {}. pokus", pokus);
      return r;
    }
    log("snímání: {}. pokus selhal: {}", pokus, r.error().text());
  }
  return r;
}

void restartujSnimani(zaklad::Fronta<int>& fronta, const SpousteniSnimani& spousteni, std::stop_token stop,
                      zaklad::Hodiny& hodiny, zaklad::Log& log) {
  const PrepinaceObrazu& p = spousteni.prepinace;
  int minuly = p.vybranyMonitor ? p.vybranyMonitor() : 0;
  const auto start = [&] { return spousteni.Spust(); };
  while (const std::optional<int> novy = fronta.prijmi(stop)) {
    const Okamzik zacatek = hodiny.ted();
    if (spousteni.zastav) spousteni.zastav();
    auto r = spustOpakovane(start, hodiny, log, stop);
    if (r) {
      log("obrazovky: přepnuto na {} za {}", *novy, zaokrouhli(hodiny.ted() - zacatek));
      if (spousteni.vypisKoder) {
        spousteni.vypisKoder(log);
      } else {
        vypisKoder(log);
      }
      minuly = *novy;
      continue;
    }
    log("✗ přepnutí na monitor {} selhalo: {}", *novy, r.error().text());
    if (p.nastavMonitor) p.nastavMonitor(minuly);
    if (auto z = spustOpakovane(start, hodiny, log, stop); z) {
      log("obrazovky: snímání vráceno na {}", minuly);
    } else {
      log("✗ snímání se nepodařilo vrátit ani na monitor {}: {}", minuly, z.error().text());
    }
  }
}

zaklad::Vysledek<void> rozjedSnimani(zaklad::Fronta<int>& fronta, const SpousteniSnimani& spousteni,
                                     zaklad::SkupinaUloh& beh, zaklad::Hodiny& hodiny, zaklad::Log& log) {
  // One thread starts and restarts: two starts at once would meet the one-capture guard.
  auto prvni = std::make_shared<std::promise<zaklad::Vysledek<void>>>();
  std::future<zaklad::Vysledek<void>> vysledek = prvni->get_future();
  const bool bezi = beh.spust([&fronta, spousteni, prvni, &hodiny, &log](std::stop_token stop) {
    while (fronta.zkusPrijmout()) {}
    auto r = spousteni.Spust();
    const bool rozjelo = r.has_value();
    prvni->set_value(std::move(r));
    if (rozjelo) restartujSnimani(fronta, spousteni, stop, hodiny, log);
  });
  if (!bezi) return zaklad::selhani("relace už končí");
  return vysledek.get();
}

// ---- the drain watch ----

bool hlidacOdtoku::Tik(zaklad::Okamzik ted, std::int64_t predano, std::int64_t nabidnuto, std::uint64_t vKanalu,
                       bool spojeno) {
  // The counters are read before the buffered amount, so a frame sent in between is counted as
  // buffered but not as handed over: a stall may be seen a tick late, never progress that was not.
  const std::int64_t odteklo = predano - static_cast<std::int64_t>(vKanalu);
  const bool odtok = !znamo_ || vKanalu == 0 || odteklo > odteklo_;
  if (odtok) {
    odteklo_ = znamo_ ? std::max(odteklo_, odteklo) : odteklo;
    znamo_ = true;
    pozadano_ = {};
  }
  // A link that is down is the disconnect watch's, and once it is up again the stall counts anew.
  if (odtok || !spojeno) {
    nabidnutoOd_ = nabidnuto;
    od_ = ted;
    return false;
  }
  // With nothing offered since, no frame waits.
  if (nabidnuto == nabidnutoOd_ || ted - od_ < Prah) return false;
  if (pozadano_ != zaklad::Okamzik{} && ted - pozadano_ < Znovu) return false;
  pozadano_ = ted;
  return true;
}

void hlidejOdtok(OdesilatelSnimku& odesilatel, const std::function<bool()>& spojeno, const ObnovaObrazu& obnov,
                 const KonecObrazu& ukonci, const zaklad::Signal& konec, zaklad::Hodiny& hodiny, zaklad::Log& log,
                 const ObnovaBezi& bezi) {
  hlidacOdtoku h;
  zaklad::tikej(hodiny, 1s, konec.token(), [&] {
    const PocitadlaSnimku p = odesilatel.Pocitadla();
    const std::uint64_t vKanalu = odesilatel.Kanal().BufferedAmount();
    const zaklad::Okamzik ted = hodiny.ted();
    if (!h.Tik(ted, p.Bajtu, p.Odeslano + p.Zahozeno, vKanalu, spojeno())) return true;
    if (bezi && bezi()) return true;  // asked again once the watch's pause is over
    const std::string stoji = zaklad::trvani(std::chrono::round<std::chrono::seconds>(h.Stoji(ted)));
    hlidacOdesilani& hlidac = odesilatel.Hlidac();
    if (hlidac.Obnovovano()) {
      log("✗ obraz neodchází {} ({} kB v kanálu) ani po obnově spojení — ukončuji relaci, ať se technik připojí znovu",
          stoji, vKanalu / 1024);
      ukonci(true);
      return false;
    }
    log("✗ obraz neodchází {} ({} kB v kanálu), spojení přitom trvá — obnovuji spojení", stoji, vKanalu / 1024);
    if (obnov("obraz neodchází " + zaklad::trvani(h.Prah))) hlidac.PoObnove(hodiny.ted());
    return true;
  });
}

// ---- the stall watch ----

bool hlidkaZaseknuti::tik(std::int64_t tedUnixNs) {
  // The watch counts on the frame times' own scale (Unix nanoseconds).
  const auto okamzik = [](std::int64_t ns) { return Okamzik(Trvani(ns)); };
  if (const std::int64_t posledni = casy_.Posledni.load(); posledni != videno_) {
    videno_ = posledni;
    hlidac_.Snimek(okamzik(posledni));
  }
  const Okamzik ted = okamzik(tedUnixNs);
  if (!hlidac_.Vypsat(ted)) return false;
  const auto [krok, vKroku] = faze_ ? faze_() : std::pair<std::string, Trvani>{};
  vypisZaseknuti(log_, ted - hlidac_.posledni, krok, vKroku, fronta_.Ceka(),
                 static_cast<std::uint64_t>(fronta_.Zahozeno()), obraz_.BufferedAmount());
  return true;
}

void hlidejZaseknuti(const CasySnimku& casy, const frontaSnimku& fronta, const kanalOdesilani& obraz,
                     const zaklad::Signal& konec, zaklad::Hodiny& hodiny, zaklad::Log& log, FazeSnimani faze) {
  hlidkaZaseknuti h(casy, fronta, obraz, log, std::move(faze));
  zaklad::tikej(hodiny, 1s, konec.token(), [&] {
    h.tik(hodiny.unixNs());
    return true;
  });
}

}  // namespace prikazy
