// The machine's two channels on the receiver: the picture (counted, tracked for key-frame
// requests, shown) and the sound (played in order).
#include "prenos/sledovace.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"
#include "zaklad/utf8.hpp"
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
  if (auto o = r.stav.beziciObnova.load();
      o && r.spojeni->connectionState() == webrtc::PeerConnectionState::connected) {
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

namespace {

// Refused channels logged one by one; a machine that keeps opening them gets one more line, then
// none: the log does not grow with what the machine sends.
constexpr std::int64_t ZapsanychKanaluNavic = 10;
// Of a refused channel's label, the log shows at most this much.
constexpr std::size_t UkazkaNazvu = 64;

void odmitniKanal(const webrtc::DataChannel& kanal, std::int64_t kolikaty) {
  if (kolikaty > ZapsanychKanaluNavic + 1) return;
  if (kolikaty == ZapsanychKanaluNavic + 1) {
    zaklad::loguj("⚠ kanál: stroj otevírá další kanály navíc, zavírám je bez zápisu");
    return;
  }
  const std::string& nazev = kanal.label();
  const std::string_view ukazka = zaklad::orizniNaHraniciZnaku(nazev, UkazkaNazvu);
  zaklad::loguj("⚠ kanál {}{} ({} B) stroj otevřel navíc, zavírám ho", zaklad::uvozovky(ukazka),
                ukazka.size() < nazev.size() ? "…" : "", nazev.size());
}

}  // namespace

void kanalOdStroje(const std::shared_ptr<relacePrijmu>& r, const std::shared_ptr<webrtc::DataChannel>& kanal) {
  const bool obraz = kanal->label() == prenos::KanalObrazu;
  const bool zvuk = kanal->label() == prenos::KanalZvuku;
  std::int64_t navic = 0;
  {
    std::lock_guard l(r->zamekKanalu);
    std::shared_ptr<webrtc::DataChannel>* misto = obraz ? &r->kanalObrazu : zvuk ? &r->kanalZvuku : nullptr;
    if (misto && !*misto) {
      *misto = kanal;
    } else {
      navic = ++r->kanaluNavic;
    }
  }
  if (navic > 0) {
    // Nothing of it is kept and it gets no handler: a machine that opens and closes channels
    // without end neither grows the session nor ends its input. With no handler the transport lets
    // it go at once too, also when the machine never resets its side.
    kanal->close();
    odmitniKanal(*kanal, navic);
    return;
  }
  zaklad::vystup()("✓ kanál „{}“ otevřen", kanal->label());
  if (zvuk) {
    prijmiZvukZeStroje(kanal, r->plocha, r->volby.PriZvuku);
    return;
  }
  std::weak_ptr<relacePrijmu> w = r;
  kanal->onMessage([w](webrtc::Message& m) {
    if (auto r = w.lock()) zpravaObrazu(*r, m.data);
  });
  // Only the machine closes it (a link gone quiet closes nothing; our own way out closes it without
  // this event): the machine ended the session, and nothing is left to restore. Or this side gave
  // the association up (what arrived was not taken for too long): the connection failed.
  kanal->onClose([w] {
    auto r = w.lock();
    if (!r || r->stav.skonceno) return;
    if (r->spojeni->connectionState() == webrtc::PeerConnectionState::failed) {
      r->prijemVzdan();
      return;
    }
    zaklad::loguj("stroj relaci ukončil");
    r->ukonci();
  });
}

}  // namespace prikazy
