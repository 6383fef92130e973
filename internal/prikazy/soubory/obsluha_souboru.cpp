#include "prikazy/soubory/obsluha_souboru.hpp"

#include <mutex>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/kanal_souboru.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

namespace {

using zaklad::Pohled;
using zaklad::uvozovky;

// The answer to a transfer request while the customer has file transfer switched off.
constexpr std::string_view Vypnuto = "zákazník přenos souborů vypnul";
// The answer to a transfer request that this machine cannot carry out.
constexpr std::string_view BezPrenosu = "přenos souborů tenhle stroj zatím neumí";

std::mutex zamekUzivatele;
ZdrojUzivateleSouboru zdrojUzivatele;

zaklad::Vysledek<std::optional<soubory::Uzivatel>> vychoziUzivatel() {
  if (::geteuid() != 0) return std::nullopt;
  auto u = soubory::UzivatelKonzole();
  if (!u) return zaklad::selhani(u.error());
  return std::optional<soubory::Uzivatel>(std::move(*u));
}

zaklad::Vysledek<std::optional<soubory::Uzivatel>> uzivatelSouboru() {
  ZdrojUzivateleSouboru zdroj;
  {
    std::lock_guard l(zamekUzivatele);
    zdroj = zdrojUzivatele;
  }
  return zdroj ? zdroj() : vychoziUzivatel();
}

// Runs file work (a function giving a Vysledek) with the rights of the user it is done for.
template <class F>
auto sPravyUzivatele(F&& prace) -> std::invoke_result_t<F> {
  auto kdo = uzivatelSouboru();
  if (!kdo) return zaklad::selhani(kdo.error());
  if (!*kdo) return prace();
  auto r = soubory::JakoUzivateli(**kdo, prace);
  if (!r) return zaklad::selhani(r.error());
  return std::move(*r);
}

// One served channel's own state, kept by its handlers.
struct kanalStroje {
  std::weak_ptr<webrtc::DataChannel> kanal;
  prenos::Schopnosti technik{0, 0};  // what the technician announced with "FN"
  bool umimObnovu = false;           // this side resumes version-2 transfers
  // The transfer messages ("FG", "FU", "FO", "FB", "FC", ...) once the files right was checked.
  // The transfer code fills it; until then `odmitniPrenos` answers them.
  std::function<void(const std::shared_ptr<webrtc::DataChannel>&, Pohled)> prenosy;
};

// Answers a transfer request that nothing here can carry out, so the technician never waits.
void odmitniPrenos(const std::shared_ptr<webrtc::DataChannel>& k, Pohled z, zaklad::Log& log) {
  const std::string_view tag = tagZpravy(z);
  if (tag == "F1") return posli(k, prenos::ZabalNedokonceneSeznam({}), log);  // nothing unfinished
  if (auto o = prenos::RozbalOverPredponu(z)) {
    return posli(k, prenos::ZabalOdpovedPredpony({.Id = o->Id, .Kod = prenos::PredponaNelze}), log);
  }
  if (auto fx = prenos::RozbalSelhani(z)) {
    log("soubory: technik hlásí potíž: {}", zaklad::bezRidicich(*fx));
    return;
  }
  if (tag == "FJ" || tag == "FY") return;  // nothing runs that they could concern
  log("soubory: technik chce přenos ({}), ten tu zatím není — odmítám", zaklad::bezRidicich(tag));
  posli(k, prenos::ZabalSelhani(BezPrenosu), log);
}

// The listing of a folder, as "FT" parts or one "FS".
void odpovezVypisem(const std::shared_ptr<webrtc::DataChannel>& k, const std::string& cesta, bool skryte,
                    bool poCastech, zaklad::Log& log) {
  auto obsah = sPravyUzivatele([&] { return soubory::Vypis(cesta, skryte, prenos::NejvicePolozekVypisu); });
  if (!obsah) {
    log("soubory: {} se nedá vypsat: {}", uvozovky(cesta), obsah.error());
    return posli(k, prenos::ZabalVypisChybu(cesta, obsah.error().text()), log);
  }
  std::vector<prenos::Polozka> polozky;
  polozky.reserve(obsah->polozky.size());
  for (auto& p : obsah->polozky) {
    polozky.push_back({std::move(p.Jmeno), p.Adresar, p.Velikost, p.Zmeneno});
  }
  obsah->polozky = {};
  log("soubory: {} → {} položek", uvozovky(cesta), polozky.size());
  if (!poCastech) return posli(k, prenos::ZabalVypisOdpoved(cesta, polozky, obsah->useknuto), log);
  for (const auto& cast : prenos::ZabalVypisPoCastech(cesta, polozky, obsah->useknuto)) posli(k, cast, log);
}

// Requests that are not transfers; false when the message is none of them.
bool obsluzZadost(kanalStroje& s, const std::shared_ptr<webrtc::DataChannel>& k, Pohled z, zaklad::Log& log) {
  if (auto n = prenos::RozbalSchopnostiZadost(z)) {
    s.technik = *n;
    const bool obnova = s.umimObnovu && n->Verze >= prenos::VerzeSouboru && (n->Maska & prenos::BitObnovy) != 0;
    log("soubory: technik mluví verzí {}, obnova {}", n->Verze, zaklad::pravda(obnova));
    // Bit 0 only when resuming is really served here; bit 1 is always sent.
    const std::uint32_t maska = (prenos::MaskaSchopnosti & ~prenos::BitObnovy) | (s.umimObnovu ? prenos::BitObnovy : 0);
    posli(k, prenos::ZabalSchopnostiOdpoved({prenos::VerzeSouboru, maska}), log);
    return true;
  }
  // The customer may switch file transfer off while requests are still on their way.
  const bool smi = SmiSoubory();
  if (auto sm = prenos::RozbalSmaz(z)) {
    auto r = smi ? sPravyUzivatele([&] { return soubory::Smaz(sm->Slozka, sm->Jmeno); })
                 : zaklad::Vysledek<void>(zaklad::selhani(std::string(Vypnuto)));
    if (!r) {
      log("soubory: {} nejde smazat: {}", uvozovky(sm->Jmeno), r.error());
      posli(k, prenos::ZabalVysledek(false, r.error().text()), log);
    } else {
      log("soubory: technik smazal {} v {}", uvozovky(sm->Jmeno), uvozovky(sm->Slozka));
      posli(k, prenos::ZabalVysledek(true), log);
    }
    return true;
  }
  if (auto p = prenos::RozbalPrejmenuj(z)) {
    auto r = smi ? sPravyUzivatele([&] { return soubory::Prejmenuj(p->Slozka, p->Stare, p->Nove); })
                 : zaklad::Vysledek<void>(zaklad::selhani(std::string(Vypnuto)));
    if (!r) {
      log("soubory: {} nejde přejmenovat: {}", uvozovky(p->Stare), r.error());
      posli(k, prenos::ZabalVysledek(false, r.error().text()), log);
    } else {
      log("soubory: technik přejmenoval {} na {} v {}", uvozovky(p->Stare), uvozovky(p->Nove), uvozovky(p->Slozka));
      posli(k, prenos::ZabalVysledek(true), log);
    }
    return true;
  }
  if (auto m = prenos::RozbalMisto(z)) {
    auto cesta = smi ? sPravyUzivatele([&] { return soubory::Misto(m->Misto); })
                     : zaklad::Vysledek<std::string>(zaklad::selhani(std::string(Vypnuto)));
    if (!cesta) {
      log("soubory: místo {} nejde najít: {}", m->Misto, cesta.error());
      posli(k, prenos::ZabalVypisChybu("", cesta.error().text()), log);
    } else {
      odpovezVypisem(k, *cesta, (m->Priznaky & prenos::VypisSkryte) != 0, prenos::ChceCasti(m->Priznaky), log);
    }
    return true;
  }
  if (auto v = prenos::RozbalVolnoZadost(z)) {
    auto volno = smi ? sPravyUzivatele([&] { return zaklad::Vysledek<std::uint64_t>(soubory::Volno(*v).first); })
                     : zaklad::Vysledek<std::uint64_t>(0);
    posli(k, prenos::ZabalVolnoOdpoved(volno.value_or(0), *v), log);
    return true;
  }
  if (auto l = prenos::RozbalVypisZadost(z)) {
    // The step is not checked: the technician may list any folder the user may and go up with "..".
    const std::string cesta = soubory::Krok(l->Zaklad, l->Krok);
    if (!smi) {
      posli(k, prenos::ZabalVypisChybu(cesta, Vypnuto), log);
    } else {
      odpovezVypisem(k, cesta, (l->Priznaky & prenos::VypisSkryte) != 0, prenos::ChceCasti(l->Priznaky), log);
    }
    return true;
  }
  return false;
}

// Transfer requests that need the files right are refused without it, the way the transfer would.
bool odmitnutoBezPrava(const std::shared_ptr<webrtc::DataChannel>& k, Pohled z, zaklad::Log& log) {
  if (SmiSoubory()) return false;
  if (prenos::JeNedokonceneZadost(z)) {
    posli(k, prenos::ZabalNedokonceneSeznam({}), log);
  } else if (auto o = prenos::RozbalOverPredponu(z)) {
    posli(k, prenos::ZabalOdpovedPredpony({.Id = o->Id, .Kod = prenos::PredponaNelze}), log);
  } else if (prenos::RozbalStahni(z)) {
    posli(k, prenos::ZabalSelhani(Vypnuto), log);
  } else if (auto u = prenos::RozbalUlozDo(z)) {
    log("soubory: {} nejde uložit do {}: {}", uvozovky(u->Jmeno), uvozovky(u->Podslozka), Vypnuto);
    posli(k, prenos::ZabalSelhani(Vypnuto), log);
  } else if (auto u = prenos::RozbalUloz(z)) {
    log("soubory: {} nejde uložit: {}", uvozovky(u->Jmeno), Vypnuto);
    posli(k, prenos::ZabalSelhani(Vypnuto), log);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void NastavUzivateleSouboru(ZdrojUzivateleSouboru zdroj) {
  std::lock_guard l(zamekUzivatele);
  zdrojUzivatele = std::move(zdroj);
}

void obsluzSoubory(const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Log& log) {
  log("soubory: technik otevřel kanál souborů");
  auto s = std::make_shared<kanalStroje>();
  s->kanal = kanal;
  s->prenosy = [&log](const std::shared_ptr<webrtc::DataChannel>& k, Pohled z) { odmitniPrenos(k, z, log); };
  prihlasKanalStroje(kanal);
  std::weak_ptr<webrtc::DataChannel> slaby = kanal;
  kanal->onClose([slaby] {
    if (auto k = slaby.lock()) odhlasKanalStroje(k);
  });
  kanal->onMessage([s, &log](webrtc::Message& m) {
    auto k = s->kanal.lock();
    if (!k) return;
    const Pohled z = m.data;
    if (jeZpravaPrenosu(z)) {
      if (!odmitnutoBezPrava(k, z, log)) s->prenosy(k, z);
      return;
    }
    if (!obsluzZadost(*s, k, z, log)) log("soubory: nesrozumitelná žádost, zahazuji");
  });
}

}  // namespace prikazy
