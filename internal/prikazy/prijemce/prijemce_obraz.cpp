// The machine's two channels on the receiver: the picture (counted, tracked for key-frame
// requests, shown) and the sound (played in order).
#include "prenos/sledovace.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "zaklad/log.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {

void zpravaObrazu(relacePrijmu& r, zaklad::Pohled zprava) {
  if (auto sm = prenos::RozbalSeznamMonitoru(zprava)) {
    ukazNabidkuMonitoru(r, *sm);
    return;
  }
  auto snimek = prenos::Rozbal(zprava);
  if (!snimek) {
    zaklad::loguj("  poškozený snímek: {}", snimek.error());
    return;
  }
  const prenos::Hlavicka& h = snimek->Hlavicka;
  const std::int64_t kazdy = r.volby.Zahodit;
  if (kazdy > 0 && static_cast<std::int64_t>(h.Poradi % static_cast<std::uint64_t>(kazdy)) == kazdy - 1) return;

  const zaklad::Okamzik ted = r.hodiny.ted();
  const std::int64_t tedUnix = r.hodiny.unixNs();
  bool prvni = false;
  prenos::PrijetiSnimku prijeti;
  {
    stavPrijmu& s = r.stav;
    std::lock_guard l(s.zamekPrijmu);
    if (s.prvniSnimek == zaklad::Okamzik{}) {
      s.prvniSnimek = ted;
      prvni = true;
    }
    ++s.snimku;
    s.bajtu += static_cast<std::int64_t>(zprava.size());
    if (h.Klicovy) ++s.klicovych;
    s.vzorkyZpozdeni.Pridej(h.Zpozdeni(tedUnix).count());
    prijeti = s.poradi.Prijat(h.Poradi, h.Klicovy, ted);
    s.ztracenych = s.poradi.Ztraceno();
  }
  if (auto o = r.stav.beziciObnova.load(); o && r.spojeni->connectionState() == webrtc::PeerConnectionState::connected) {
    o->request_stop();
  }
  if (prvni) {
    r.faze().Zapis("první snímek");
    zaklad::chyby().pis(r.faze().Shrn());
    if (r.volby.PriPrvnimObrazu) r.volby.PriPrvnimObrazu();
  }
  if (prijeti.Zadej && !r.volby.BezZadosti && r.stav.ovladaniPripraveno && r.ovladaniOtevreno()) {
    if (auto o = r.posliOvladani(prenos::ZabalZadostOKlicovy(prijeti.Chybi)); !o) {
      zaklad::loguj("  žádost o klíčový snímek neodešla: {}", o.error());
    }
  }
  if (r.volby.PriSnimku) r.volby.PriSnimku(snimek->Data, h.Klicovy);
  if (r.volby.Oknem) r.plocha->Ukaz(snimek->Data, h.Klicovy);
}

namespace {

// One sound channel's reception; its handlers are its only users.
struct prijemZvuku {
  prenos::SledovacZvuku sledovac;
  std::int64_t davek = 0;
  std::uint32_t vlastniPoradi = 0;
};

}  // namespace

void prijmiZvukZeStroje(const std::shared_ptr<webrtc::DataChannel>& kanal, std::shared_ptr<PlochaRelace> plocha,
                        std::function<void(std::uint32_t, zaklad::Pohled)> priZvuku) {
  auto z = std::make_shared<prijemZvuku>();
  kanal->onMessage([z, plocha, priZvuku = std::move(priZvuku)](webrtc::Message& m) {
    auto davka = z->sledovac.Prijmi(m.data);
    if (!davka) return;
    plocha->Prehraj(davka->Vzorky);
    if (priZvuku) priZvuku(davka->Cislovana ? davka->Poradi : z->vlastniPoradi++, davka->Vzorky);
    if (++z->davek % 250 == 0) {
      const auto [zahozeno, doslo] = zvuk::StavPrehravani();
      zaklad::vystup()("  ♪ zvuk: přijato {} dávek, {} přeházených, zahozeno {} vzorků, {}× došla data", z->davek,
                       z->sledovac.Stav().Zahozeno, zahozeno, doslo);
    }
  });
  kanal->onClose([z, plocha] {
    plocha->PrestanPrehravat();
    const prenos::StavZvuku s = z->sledovac.Stav();
    if (s.Neznaceno == 0) {
      zaklad::vystup()("  ♪ zvuk skončil, přijato {} dávek, {} přeházených, {}× začalo znovu", z->davek, s.Zahozeno,
                       s.Restartu);
    } else {
      zaklad::vystup()("  ♪ zvuk skončil, přijato {} dávek ({} bez pořadí — starší stroj)", z->davek, s.Neznaceno);
    }
  });
}

void kanalOdStroje(const std::shared_ptr<relacePrijmu>& r, const std::shared_ptr<webrtc::DataChannel>& kanal) {
  zaklad::vystup()("✓ kanál „{}“ otevřen", kanal->label());
  {
    std::lock_guard l(r->zamekKanalu);
    r->kanalyStroje.push_back(kanal);
  }
  if (kanal->label() == prenos::KanalZvuku) {
    prijmiZvukZeStroje(kanal, r->plocha, r->volby.PriZvuku);
    return;
  }
  std::weak_ptr<relacePrijmu> w = r;
  kanal->onMessage([w](webrtc::Message& m) {
    if (auto r = w.lock()) zpravaObrazu(*r, m.data);
  });
  kanal->onClose([w] {
    if (auto r = w.lock()) r->stav.konec.zavri();
  });
}

}  // namespace prikazy
