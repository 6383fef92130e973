// The receiver session's spine: set-up in order, the connection watch and its restore, the run on
// the surface, the statistics and the way out.
#include "prikazy/prijemce/prijemce.hpp"

#include <mutex>

#include "prikazy/spolecne/diagnostika.hpp"
#include "prikazy/prijemce/prani_prenosu.hpp"
#include "prikazy/prijemce/prijemce_hlaseni.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "prikazy/spolecne/spojeni.hpp"
#include "prikazy/spolecne/vymena.hpp"
#include "signalizace/seznameni.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"
#include "zaklad/pamet.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;
using zaklad::Vysledek;

const zaklad::Chyba SpojeniPreruseno = zaklad::Chyba::pevna("spojení se přerušilo a nepodařilo se obnovit");

namespace {

constexpr zaklad::Trvani Odklad = 35s;           // a disconnected connection's grace period
constexpr zaklad::Trvani RozpocetObnovy = 120s;  // what a restore may take
constexpr zaklad::Trvani LhutaSpojeni = 60s;     // from the stored answer to "connected"
constexpr zaklad::Trvani BezOkna = 90s;          // a session without a picture
constexpr zaklad::Trvani VraceniPameti = 1min;   // free memory back to the system

std::mutex zamekVychozi;
std::function<std::shared_ptr<PlochaRelace>()> vyrobaVychozi;

// Takes back what the control channel's open handler handed out; after it nothing more is handed out.
void zrusPredani(relacePrijmu& r) {
  bool predano;
  {
    std::lock_guard l(r.zamekPredani);
    if (r.predaniZruseno) return;
    r.predaniZruseno = true;
    predano = r.ovladaniPredano;
    if (!r.vstupyVzaty) r.plocha->PosilejVstupy({});
    r.plocha->PriVyberuMonitoru({});
    r.plocha->PriVyberuKvality({});
    r.plocha->PriVyberuZvuku({});
  }
  if (predano && r.volby.PriOvladani) r.volby.PriOvladani({});
}

bool obnovuj(relacePrijmu& r, const std::string& duvod);

bool poRozpadu(relacePrijmu& r, const std::string& duvod) {
  {
    std::lock_guard l(r.zamekObnovy);
    // An ended session (the machine ended it, or its way out runs) has nothing to restore.
    if (r.stav.skonceno || r.stav.konec.zavreny()) return false;
    ++r.obnov;
  }
  const bool obnoveno = obnovuj(r, duvod);
  std::lock_guard l(r.zamekObnovy);
  --r.obnov;
  r.cvObnovy.notify_all();
  return obnoveno;
}

bool obnovuj(relacePrijmu& r, const std::string& duvod) {
  stavPrijmu& s = r.stav;
  zaklad::loguj("✗ spojení se přerušilo ({})", duvod);
  if (auto o = s.obnova.load()) {
    if (r.volby.PriObnoveSpojeni) r.volby.PriObnoveSpojeni(r.hodiny.ted() + RozpocetObnovy);
    auto konec = std::make_shared<std::stop_source>();
    const std::stop_callback sRelaci(s.stop.token(), [konec] { konec->request_stop(); });
    s.beziciObnova.store(konec);
    const std::stop_token stop = konec->get_token();
    const bool obnoveno =
        zkusObnovit([&o, &s, &stop] { return o->Odpovez(s.stop.token(), stop); }, *r.spojeni, r.hodiny, stop);
    s.beziciObnova.store(nullptr);
    if (obnoveno) return true;
    // Given up because the session ends anyway: that is no lost connection.
    if (s.skonceno || s.stop.zavreny()) return false;
    if (stop.stop_requested()) {
      zaklad::loguj("  ✓ spojení i obraz se vrátily samy, obnova končí");
      if (r.volby.PriObnoveSpojeni) r.volby.PriObnoveSpojeni(zaklad::Okamzik{});
      return true;
    }
  }
  if (r.volby.PriObnoveSpojeni) r.volby.PriObnoveSpojeni(zaklad::Okamzik{});
  s.prerusene = true;
  r.ukonci();
  return false;
}

void priStavuSpojeni(relacePrijmu& r, webrtc::PeerConnectionState stav) {
  using S = webrtc::PeerConnectionState;
  switch (stav) {
    case S::connected:
      r.stav.bylSpojen = true;
      r.stav.hlidac->Spojeno();
      if (r.volby.PriObnoveSpojeni) r.volby.PriObnoveSpojeni(zaklad::Okamzik{});
      break;
    case S::disconnected:
      if (r.stav.hlidac->Vypadlo()) {
        zaklad::loguj("  spojení vypadlo, čekám na návrat (nejdéle {})", zaklad::trvani(Odklad));
        if (r.volby.PriObnoveSpojeni) r.volby.PriObnoveSpojeni(r.hodiny.ted() + Odklad);
      }
      break;
    case S::failed:
      // The association is gone (its channels closed with it): a restore of the path brings none
      // of them back.
      if (r.ovladani && r.ovladani->readyState() == webrtc::DataChannelState::closed) {
        r.prijemVzdan();
        break;
      }
      r.stav.hlidac->Selhalo(fmt::format("stav {}", webrtc::name(stav)));
      break;
    case S::closed:
      if (!r.stav.skonceno) {
        zaklad::loguj("✗ spojení se zavřelo");
        r.ukonci();
      }
      break;
    default: break;
  }
}

// The connect deadline: a connection that is not up 60 s after the answer was stored ends the
// session. One that was up once is in a break or a restore at that mark, which the disconnect
// watch and the restore decide.
void hlidejLhutu(relacePrijmu& r) {
  if (!r.hodiny.spi(LhutaSpojeni, r.stav.stop.token())) return;
  const webrtc::PeerConnectionState stav = r.spojeni->connectionState();
  if (stav == webrtc::PeerConnectionState::connected || r.stav.skonceno || r.stav.bylSpojen) return;
  zaklad::loguj("✗ spojení se nenavázalo do {} (stav {}) — druhá strana je dosažitelná, ale cesta k ní ne",
                zaklad::trvani(LhutaSpojeni), webrtc::name(stav));
  if (r.volby.Oknem) r.plocha->Zavri();
  else r.stav.konec.zavri();
}

// The connection with the session's settings (the debugging ICE settings, relay servers announced
// unless the portal brings its own).
Vysledek<prenos::NastaveniSpojeni> zalozSpojeni(relacePrijmu& r) {
  const VolbyPrijemce& v = r.volby;
  prenos::NastaveniSpojeni nastaveni = nastaveniSpojeni(v.JenIPv4, v.JenRelay);
  if (v.Ladeni) nastaveni.Ice = *v.Ladeni;
  if (!v.Doplnit) nastaveni.OhlasTurn(zaklad::chyby());

  auto pc = prenos::NoveSpojeni(nastaveni);
  if (!pc) return zaklad::selhani(zaklad::obal("spojení nevzniklo", pc.error()));
  r.spojeni = *pc;
  r.faze().Zapis("příprava spojení");

  r.stav.poradi.Tolerance = 2;
  r.stav.poradi.Prodleva = 250ms;
  return nastaveni;
}

// The receiver's channels ("ovladani", "soubory", "puls") with their handlers, the clipboard
// watcher, and the handler of the machine's channels.
Vysledek<void> zalozKanaly(const std::shared_ptr<relacePrijmu>& rp) {
  relacePrijmu& r = *rp;
  std::weak_ptr<relacePrijmu> w = rp;
  auto ovladani = r.spojeni->createDataChannel(std::string(prenos::KanalOvladani), {.ordered = true});
  if (!ovladani) return zaklad::selhani(zaklad::obal("kanál ovládání nevznikl", ovladani.error()));
  r.ovladani = *ovladani;
  if (auto soubory = r.spojeni->createDataChannel(std::string(prenos::KanalSouboru), {.ordered = true}); !soubory) {
    zaklad::loguj("soubory: kanál nevznikl: {}", soubory.error());
  } else {
    r.plocha->KanalSouboru(*soubory);
  }

  r.schranka = std::make_unique<schranka::Hlidac>();
  r.schranka->hodiny = &r.hodiny;
  r.schranka->schranka = r.volby.Schranka;
  r.schranka->Posli = [w](const std::string& text) {
    if (auto r = w.lock()) posliSchranku(*r, text);
  };
  r.ovladani->onMessage([w](webrtc::Message& m) {
    if (auto r = w.lock()) zpravaOvladani(*r, m.data);
  });

  auto puls = r.spojeni->createDataChannel(std::string(prenos::KanalPulzu));
  if (!puls) return zaklad::selhani(zaklad::obal("kanál pulzu nevznikl", puls.error()));
  r.puls = *puls;
  r.puls->onMessage([w](webrtc::Message& m) {
    if (auto r = w.lock()) zpravaPulzu(*r, m.data);
  });
  r.puls->onOpen([w] {
    if (auto r = w.lock()) otevrenPuls(r);
  });

  r.ovladani->onOpen([w] {
    if (auto r = w.lock()) otevrenoOvladani(r);
  });
  r.spojeni->onDataChannel([w](std::shared_ptr<webrtc::DataChannel> k) {
    if (auto r = w.lock()) kanalOdStroje(r, k);
  });
  return zaklad::ok();
}

// What the portal adds to the session (its relay servers replace the environment's when they can
// be set).
Vysledek<void> doplnZPortalu(relacePrijmu& r, prenos::NastaveniSpojeni& nastaveni) {
  VolbyPrijemce& v = r.volby;
  if (auto d = v.Doplnit(v); !d) return zaklad::selhani(d.error());
  r.faze().Zapis("odpověď portálu");
  if (!v.Turn.empty()) {
    std::vector<prenos::TurnServer> predtim = std::move(nastaveni.Turn);
    nastaveni.Turn = v.Turn;
    if (auto u = nastaveni.Uplatni(*r.spojeni); !u) {
      zaklad::loguj("⚠ přeposílací server se nepodařilo nastavit: {}", u.error());
      nastaveni.Turn = std::move(predtim);
    }
  }
  nastaveni.OhlasTurn(zaklad::chyby());
  return zaklad::ok();
}

// The machine's offer through the signalling and our answer back; then a broken connection can be
// restored.
Vysledek<void> seznamSe(relacePrijmu& r, const prenos::NastaveniSpojeni& nastaveni, std::stop_token stop) {
  const VolbyPrijemce& v = r.volby;
  Vymena vymena{.volba = {v.Adresar, v.Sluzba, v.Relace, v.Klic},
                .cekat = v.Cekat,
                .stop = std::move(stop),
                .hodiny = &r.hodiny,
                .slova = {.sestaveni = "odpověď nelze sestavit",
                          .nastaveni = "odpověď nelze nastavit",
                          .otevreni = "žadost o seznámení selhala",
                          .ulozeni = "odpověď nelze uložit",
                          .cekani = "nabídka nedorazila",
                          .prijeti = "nabídku nelze přijmout"}};
  vymena.poKroku = [&r](KrokVymeny k) {
    switch (k) {
      case KrokVymeny::Otevreni:
        r.faze().Zapis("žádost o seznámení");
        zaklad::vystup()("Čekám na nabídku…");
        break;
      case KrokVymeny::Cekani: r.faze().Zapis("čekání na nabídku stroje"); break;
      case KrokVymeny::Sber: r.faze().Zapis("sbírání adres (ICE)"); break;
      default: break;
    }
  };
  auto hotovo = vymenPopisy(r.spojeni, nastaveni, vymena);
  if (!hotovo) return zaklad::selhani(hotovo.error());
  r.stav.obnova.store(hotovo->obnova);
  r.faze().Zapis("odeslání odpovědi");
  zaklad::loguj("  adresy: já {} · protistrana {}", shrniKandidaty(hotovo->mistni.Sdp),
                shrniKandidaty(hotovo->obnova->otisk));
  return zaklad::ok();
}

// The disconnect watch, the connection's states, the connect deadline, the transfer wishes and the
// running reports.
void hlidejSpojeni(const std::shared_ptr<relacePrijmu>& rp) {
  relacePrijmu& r = *rp;
  std::weak_ptr<relacePrijmu> w = rp;
  r.stav.hlidac = prenos::NovyHlidacRozpadu(
      Odklad,
      [w](const std::string& duvod) {
        auto r = w.lock();
        return r && poRozpadu(*r, duvod);
      },
      r.hodiny);
  r.spojeni->onConnectionStateChange([w](webrtc::PeerConnectionState stav) {
    if (auto r = w.lock()) priStavuSpojeni(*r, stav);
  });
  // The machine may have connected before the handler was in place.
  if (r.spojeni->connectionState() == webrtc::PeerConnectionState::connected) {
    priStavuSpojeni(r, webrtc::PeerConnectionState::connected);
  }

  r.ulohy.spust([rp] { hlidejLhutu(*rp); });
  r.ulohy.spust([rp] {
    hlidejPraniPrenosu(
        rp->stav.stop, rp->plocha, [&rp] { return rp->stav.ovladaniPripraveno && rp->ovladaniOtevreno(); },
        [&rp](zaklad::Pohled z) { return rp->posliOvladani(z); }, rp->stav.obrazPozastaven, rp->hodiny);
  });
  r.ulohy.spust([rp] { hlasPrubezne(*rp); });
  r.ulohy.spust([rp] { zaklad::vracejVolnouPamet(zaklad::skutecneHodiny(), VraceniPameti, rp->stav.stop.token()); });
}

// The session's statistics; a session without a single frame failed.
Vysledek<void> statistika(relacePrijmu& r) {
  stavPrijmu& s = r.stav;
  std::lock_guard l(s.zamekPrijmu);
  if (s.snimku <= 0) return zaklad::selhani("nedorazil žádný snímek");
  udajeStatistiky u;
  u.snimku = s.snimku;
  u.klicovych = s.klicovych;
  u.bajtu = s.bajtu;
  u.ztraceno = s.poradi.Ztraceno();
  u.zadosti = s.poradi.Zadosti();
  u.trvani = r.hodiny.ted() - s.prvniSnimek;
  u.bezZadosti = r.volby.BezZadosti;
  u.rozbito = s.poradi.DobyRozbitehoObrazu();
  u.odezvy = &s.vzorkyOdezvy;
  u.zpozdeni = &s.vzorkyZpozdeni;
  zaklad::vystup().pis(statistikaRelace(u));
  return zaklad::ok();
}

// Set-up, the run and the statistics (steps that fail return at once).
Vysledek<void> prubeh(const std::shared_ptr<relacePrijmu>& rp, zaklad::Signal& konecCekani) {
  relacePrijmu& r = *rp;
  VolbyPrijemce& v = r.volby;

  if (v.Oknem) {
    r.ulohy.spust([rp, konecCekani] {
      rp->faze().UkazujCekani([&rp](std::string_view t, std::int64_t krok) { rp->plocha->Cekani(t, krok); },
                              konecCekani);
    });
  }

  auto nastaveni = zalozSpojeni(r);
  if (!nastaveni) return zaklad::selhani(nastaveni.error());
  if (auto k = zalozKanaly(rp); !k) return k;
  if (v.Doplnit) {
    if (auto d = doplnZPortalu(r, *nastaveni); !d) return d;
  }
  // A surface closed before it is open ends the wait for the machine too.
  zaklad::Signal stopSeznameni = r.stav.stop;
  if (auto* z = dynamic_cast<ZavreniPlochy*>(r.plocha.get())) {
    stopSeznameni = zaklad::Signal::nebo(r.stav.stop, z->Zavrena());
  }
  if (auto s = seznamSe(r, *nastaveni, stopSeznameni.token()); !s) return s;
  hlidejSpojeni(rp);

  if (v.Oknem) {
    r.plocha->Otevri(v.Rodic, v.MistoX, v.MistoY, v.MistoSirka, v.MistoVyska);
  } else {
    r.hodiny.spi(BezOkna, r.stav.konec.token());
  }
  return statistika(r);
}

}  // namespace

bool relacePrijmu::ovladaniOtevreno() const {
  return ovladani && ovladani->readyState() == webrtc::DataChannelState::open;
}

Vysledek<void> relacePrijmu::posliOvladani(zaklad::Pohled zprava) const {
  if (!ovladani) return zaklad::selhani("kanál ovládání neexistuje");
  return ovladani->send(zprava);
}

void relacePrijmu::ukonci() {
  stav.konec.zavri();
  if (volby.Oknem) plocha->Zavri();
}

void relacePrijmu::prijemVzdan() {
  {
    std::lock_guard l(zamekObnovy);
    if (stav.skonceno || stav.konec.zavreny() || stav.prerusene.exchange(true)) return;
  }
  zaklad::loguj("✗ spojení se přerušilo (příjem stál, spojení vzdáno)");
  ukonci();
}

void relacePrijmu::prestanBratVstupy() {
  std::lock_guard l(zamekPredani);
  if (predaniZruseno || vstupyVzaty) return;
  vstupyVzaty = true;
  if (plocha) plocha->PosilejVstupy({});  // a session without a surface (the pump's own tests) has none to take
}

void NastavVychoziPlochu(std::function<std::shared_ptr<PlochaRelace>()> vyroba) {
  std::lock_guard l(zamekVychozi);
  vyrobaVychozi = std::move(vyroba);
}

Vysledek<void> PrijmiSVolbami(const VolbyPrijemce& volby) {
  zaklad::nastavPametDlouheRelace();
  zaklad::Hodiny& hodiny = volby.Hodiny ? *volby.Hodiny : zaklad::skutecneHodiny();
  auto r = std::make_shared<relacePrijmu>(volby, hodiny);
  r->plocha = volby.Plocha;
  if (!r->plocha) {
    std::lock_guard l(zamekVychozi);
    if (vyrobaVychozi) r->plocha = vyrobaVychozi();
  }
  if (!r->plocha) return zaklad::selhani("výchozí plocha tu není, relace potřebuje vlastní");
  stavPrijmu& s = r->stav;

  zaklad::Signal konecCekani;
  Vysledek<void> vysledek = prubeh(r, konecCekani);

  if (s.hlidac) s.hlidac->Zavri();
  if (r->schranka) r->schranka->Zastav();
  r->plocha->PrestanPrehravat();
  s.konec.zavri();
  zrusPredani(*r);
  s.stop.zavri();
  {
    std::unique_lock l(r->zamekObnovy);
    s.skonceno = true;
    r->cvObnovy.wait(l, [&] { return r->obnov == 0; });
  }
  if (r->spojeni) r->spojeni->close();
  konecCekani.zavri();
  r->ulohy.zastav();
  if (vysledek && s.prerusene) return zaklad::selhani(SpojeniPreruseno);
  return vysledek;
}

}  // namespace prikazy
