#include "prikazy/soubory/obsluha_souboru.hpp"

#include <mutex>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/kanal_souboru.hpp"
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

namespace {

using namespace std::chrono_literals;
using zaklad::Pohled;
using zaklad::uvozovky;

// The answer to a transfer request while the customer has file transfer switched off.
constexpr std::string_view Vypnuto = "zákazník přenos souborů vypnul";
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

// A place of the user the files are for: with the console user's rights, that user's own folders.
zaklad::Vysledek<std::string> mistoUzivatele(int misto) {
  auto kdo = uzivatelSouboru();
  if (!kdo) return zaklad::selhani(kdo.error());
  if (!*kdo) return soubory::Misto(misto);
  auto r = soubory::JakoUzivateli(**kdo, [&] { return soubory::MistoUzivatele(misto, **kdo); });
  if (!r) return zaklad::selhani(r.error());
  return std::move(*r);
}

// One served channel's own state, kept by its handlers: its reception, the control of its senders
// and the tasks that send files and answer resumes.
struct kanalStroje {
  explicit kanalStroje(std::optional<soubory::Uzivatel> kdo) : relace(std::move(kdo)) {}
  ~kanalStroje() { ulohy.zastav(); }  // the tasks use everything below

  std::weak_ptr<webrtc::DataChannel> kanal;
  prenos::Schopnosti technik{0, 0};  // what the technician announced with "FN"
  relaceSouboru relace;
  std::shared_ptr<prijemSouboru> prijem;
  std::shared_ptr<RizeniPrenosu> rizeni = std::make_shared<RizeniPrenosu>();
  MistaUloh mista;
  zaklad::SkupinaUloh ulohy;

  KanalNavazani navazani(const std::shared_ptr<webrtc::DataChannel>& k, zaklad::Log& log) {
    return {.kanal = k,
            .prijem = prijem.get(),
            .relace = &relace,
            .rizeni = rizeni.get(),
            .ulohy = &ulohy,
            .mista = &mista,
            .log = &log};
  }
};

// The listing of a folder, as "FT" parts or one "FS".
void odpovezVypisem(const std::shared_ptr<webrtc::DataChannel>& k, const std::string& cesta, bool skryte,
                    bool poCastech, zaklad::Log& log) {
  auto obsah = sPravyUzivatele([&] { return soubory::Vypis(cesta, skryte, prenos::NejvicePolozekVypisu); });
  if (!obsah) {
    log("soubory: {} se nedá vypsat: {}", uvozovky(cesta), zaklad::bezRidicich(obsah.error().text()));
    return posli(k, prenos::ZabalVypisChybu(cesta, obsah.error().text()), log);
  }
  std::vector<prenos::Polozka> polozky;
  polozky.reserve(obsah->polozky.size());
  for (auto& p : obsah->polozky) { polozky.push_back({std::move(p.Jmeno), p.Adresar, p.Velikost, p.Zmeneno}); }
  obsah->polozky = {};
  log("soubory: {} → {} položek", uvozovky(cesta), polozky.size());
  if (!poCastech) return posli(k, prenos::ZabalVypisOdpoved(cesta, polozky, obsah->useknuto), log);
  for (const auto& cast : prenos::ZabalVypisPoCastech(cesta, polozky, obsah->useknuto)) posli(k, cast, log);
}

// "FN": the technician's capabilities, answered with ours.
void prijmiSchopnosti(kanalStroje& s, const std::shared_ptr<webrtc::DataChannel>& k, const prenos::Schopnosti& n,
                      zaklad::Log& log) {
  s.technik = n;
  s.relace.nastavSchopnosti(n.Verze, n.Maska);
  log("soubory: technik mluví verzí {}, obnova {}", n.Verze, zaklad::pravda(s.relace.umiObnovu()));
  posli(k, prenos::ZabalSchopnostiOdpoved({prenos::VerzeSouboru, prenos::MaskaSchopnosti}), log);
}

// The customer may switch file transfer off while requests are still on their way: every request
// asks the right when it comes.

void smazNaZadost(const std::shared_ptr<webrtc::DataChannel>& k, const prenos::SouborVeSlozce& sm, zaklad::Log& log) {
  auto r = SmiSoubory() ? sPravyUzivatele([&] { return soubory::Smaz(sm.Slozka, sm.Jmeno); })
                        : zaklad::Vysledek<void>(zaklad::selhani(std::string(Vypnuto)));
  if (!r) {
    log("soubory: {} nejde smazat: {}", uvozovky(sm.Jmeno), zaklad::bezRidicich(r.error().text()));
    return posli(k, prenos::ZabalVysledek(false, r.error().text()), log);
  }
  log("soubory: technik smazal {} v {}", uvozovky(sm.Jmeno), uvozovky(sm.Slozka));
  posli(k, prenos::ZabalVysledek(true), log);
}

void prejmenujNaZadost(const std::shared_ptr<webrtc::DataChannel>& k, const prenos::Prejmenovani& p, zaklad::Log& log) {
  auto r = SmiSoubory() ? sPravyUzivatele([&] { return soubory::Prejmenuj(p.Slozka, p.Stare, p.Nove); })
                        : zaklad::Vysledek<void>(zaklad::selhani(std::string(Vypnuto)));
  if (!r) {
    log("soubory: {} nejde přejmenovat: {}", uvozovky(p.Stare), zaklad::bezRidicich(r.error().text()));
    return posli(k, prenos::ZabalVysledek(false, r.error().text()), log);
  }
  log("soubory: technik přejmenoval {} na {} v {}", uvozovky(p.Stare), uvozovky(p.Nove), uvozovky(p.Slozka));
  posli(k, prenos::ZabalVysledek(true), log);
}

void vypisMisto(const std::shared_ptr<webrtc::DataChannel>& k, const prenos::ZadostMista& m, zaklad::Log& log) {
  auto cesta =
      SmiSoubory() ? mistoUzivatele(m.Misto) : zaklad::Vysledek<std::string>(zaklad::selhani(std::string(Vypnuto)));
  if (!cesta) {
    log("soubory: místo {} nejde najít: {}", m.Misto, zaklad::bezRidicich(cesta.error().text()));
    return posli(k, prenos::ZabalVypisChybu("", cesta.error().text()), log);
  }
  odpovezVypisem(k, *cesta, (m.Priznaky & prenos::VypisSkryte) != 0, prenos::ChceCasti(m.Priznaky), log);
}

void odpovezVolnem(const std::shared_ptr<webrtc::DataChannel>& k, const std::string& cesta, zaklad::Log& log) {
  auto volno = SmiSoubory()
                   ? sPravyUzivatele([&] { return zaklad::Vysledek<std::uint64_t>(soubory::Volno(cesta).first); })
                   : zaklad::Vysledek<std::uint64_t>(0);
  posli(k, prenos::ZabalVolnoOdpoved(volno.value_or(0), cesta), log);
}

void vypisSlozku(const std::shared_ptr<webrtc::DataChannel>& k, const prenos::VypisZadost& l, zaklad::Log& log) {
  // The step is not checked: the technician may list any folder the user may and go up with "..".
  const std::string cesta = soubory::Krok(l.Zaklad, l.Krok);
  if (!SmiSoubory()) return posli(k, prenos::ZabalVypisChybu(cesta, Vypnuto), log);
  odpovezVypisem(k, cesta, (l.Priznaky & prenos::VypisSkryte) != 0, prenos::ChceCasti(l.Priznaky), log);
}

// File work of a transfer runs as the user the channel was opened for; someone else at the console
// now (or nobody) gets the work refused rather than done with the wrong rights.
zaklad::Vysledek<void> tenSamyUzivatel(const kanalStroje& s) {
  auto kdo = uzivatelSouboru();
  if (!kdo) return zaklad::selhani(kdo.error());
  const auto& byl = s.relace.uzivatel();
  if (kdo->has_value() != byl.has_value() || (*kdo && (*kdo)->uid != byl->uid)) {
    return zaklad::selhani("u počítače se mezitím vystřídal uživatel — otevři soubory znovu");
  }
  return zaklad::ok();
}

// "FU"/"FO": the target checked with the user's rights, then the reception waits for the file.
// Without the files right it is refused the way the reception would.
void prijmiUlozeni(kanalStroje& s, const std::shared_ptr<webrtc::DataChannel>& k, const prenos::Ulozeni& u,
                   bool doPodslozky, zaklad::Log& log) {
  auto cil = [&]() -> zaklad::Vysledek<std::string> {
    if (!SmiSoubory()) return zaklad::selhani(std::string(Vypnuto));
    if (auto r = tenSamyUzivatel(s); !r) return zaklad::selhani(r.error());
    if (doPodslozky && !soubory::BezpecneJmeno(u.Podslozka)) {
      return zaklad::selhani(fmt::format("složka {} se nedá použít", uvozovky(u.Podslozka)));
    }
    const std::string slozka = doPodslozky ? soubory::Krok(u.Slozka, u.Podslozka) : u.Slozka;
    return sPravyUzivatele([&] { return kamUlozit(slozka); });
  }();
  zaklad::Vysledek<void> r =
      cil ? s.prijem->pripravPrijem(*cil, u.Jmeno, u.Velikost) : zaklad::Vysledek<void>(zaklad::selhani(cil.error()));
  if (!r) {
    if (doPodslozky) {
      log("soubory: {} nejde uložit do {}: {}", uvozovky(u.Jmeno), uvozovky(u.Podslozka),
          zaklad::bezRidicich(r.error().text()));
    } else {
      log("soubory: {} nejde uložit: {}", uvozovky(u.Jmeno), zaklad::bezRidicich(r.error().text()));
    }
    // The technician's sender may have sent its start already: this refusal is its only answer.
    s.prijem->odmitnutoUlozeni(u.Jmeno);
    return posli(k, prenos::ZabalSelhani(r.error().text()), log);
  }
  if (doPodslozky) {
    log("soubory: technik posílá {} do {}, {} B", uvozovky(u.Jmeno), uvozovky(u.Podslozka), u.Velikost);
  } else {
    log("soubory: technik posílá {}, {} B", uvozovky(u.Jmeno), u.Velikost);
  }
}

// "FG": the file goes out on a task of its own, as version 2 (resumable) when both ends can; not
// without the files right.
void posliNaZadost(kanalStroje& s, const std::shared_ptr<webrtc::DataChannel>& k, const prenos::SouborVeSlozce& g,
                   zaklad::Log& log) {
  if (!SmiSoubory()) return posli(k, prenos::ZabalSelhani(Vypnuto), log);
  log("soubory: technik si řekl o {}", uvozovky(g.Jmeno));
  if (auto r = tenSamyUzivatel(s); !r) { return posli(k, prenos::ZabalSelhani(r.error().text()), log); }
  std::optional<OdchoziPrenos> popis;
  if (s.relace.umiObnovu()) {
    if (auto id = NoveIdPrenosu()) {
      popis = OdchoziPrenos{.Id = *id, .Smer = prenos::SmerKTechnikovi, .NaStroji = true};
    }
  }
  const soubory::Uzivatel* kdo = s.relace.uzivatel() ? &*s.relace.uzivatel() : nullptr;
  auto rizeni = s.rizeni;
  const bool spusteno = s.mista.spust(s.ulohy, [k, g, rizeni, popis, kdo, &log] {
    // A failure is the peer's to hear (it was told); a whole file is counted.
    if (posliSoubor(k, g.Slozka, g.Jmeno, *rizeni, {}, popis, {.uzivatel = kdo, .log = &log, .konecVzdy = true}))
      ohlasDokonceniPrenosu();
  });
  if (!spusteno) {
    log("soubory: {} se neposílá — běží už moc přenosů", uvozovky(g.Jmeno));
    posli(k, prenos::ZabalSelhani("na stroji teď běží moc přenosů najednou — zkus to za chvíli"), log);
  }
}

void prijatoCele(const UdalostPrijmu& u) {
  if (u.druh == UdalostPrijmu::Hotovo) ohlasDokonceniPrenosu();
}

// One message of the channel: read once, each kind to its handler. The reception answers and logs
// its own kinds; a resume "FB" (its flag set) is the resume's.
void prijmiNaStroji(kanalStroje& s, const std::shared_ptr<webrtc::DataChannel>& k, Pohled z, zaklad::Log& log) {
  const KanalNavazani n = s.navazani(k, log);
  std::visit(prenos::Obsluhy{
                 [&](const prenos::ZadostSchopnosti& m) { prijmiSchopnosti(s, k, m.Obsah, log); },
                 [&](const prenos::Smazani& m) { smazNaZadost(k, m.Obsah, log); },
                 [&](const prenos::Prejmenovani& m) { prejmenujNaZadost(k, m, log); },
                 [&](const prenos::ZadostMista& m) { vypisMisto(k, m, log); },
                 [&](const prenos::ZadostVolna& m) { odpovezVolnem(k, m.Cesta, log); },
                 [&](const prenos::VypisZadost& m) { vypisSlozku(k, m, log); },
                 [&](const prenos::Stazeni& m) { posliNaZadost(s, k, m.Obsah, log); },
                 [&](const prenos::UlozeniDo& m) { prijmiUlozeni(s, k, m.Obsah, true, log); },
                 [&](const prenos::UlozeniSem& m) { prijmiUlozeni(s, k, m.Obsah, false, log); },
                 [&](const prenos::Rizeni& m) {
                   s.rizeni->zastav(m.Kod);
                   // What the stopped senders still send goes before any answer to what the
                   // technician asks next ("FY" names no transfer, nor does a version-1 end).
                   if (!s.rizeni->dobehni(2s)) log("soubory: zastavené odesílání ještě neskončilo");
                   log("soubory: technik přenos zastavil — {}", s.prijem->naloz(m.Kod));
                 },
                 [&](const prenos::Selhani& m) {
                   // The technician's upload failed and it dropped its record: nothing of it is kept here.
                   log("soubory: technik hlásí potíž: {}", zaklad::bezRidicich(m.Text));
                   s.prijem->zahodSeZapisy();
                 },
                 [&](const prenos::ZadostNedokoncenych&) { prijmiNedokonceneUStroje(n); },
                 [&](const prenos::OverPredponu& m) { prijmiOverPredponuUStroje(n, m); },
                 [&](const prenos::OdpovedPredpony&) {},  // the "FB" that follows it is what counts
                 [&](const prenos::Manifest& m) {
                   if (m.Obnova) return prijmiObnovuUStroje(n, m);
                   (void)s.prijem->prijmi(m);
                 },
                 [&](const prenos::KusV2& m) { (void)s.prijem->prijmi(m); },
                 [&](const prenos::Dokonceni& m) { prijatoCele(s.prijem->prijmi(m)); },
                 [&](const prenos::Zacatek& m) {
                   if (!s.prijem->zahodOdmitnute(m.Jmeno)) log("soubory: nesrozumitelná žádost, zahazuji");
                 },
                 [&](const prenos::Kus& m) { (void)s.prijem->prijmi(m); },
                 [&](const prenos::Konec& m) { prijatoCele(s.prijem->prijmi(m)); },
                 [&](const auto&) { log("soubory: nesrozumitelná žádost, zahazuji"); },
             },
             prenos::RozbalSoubory(z));
}

}  // namespace

void NastavUzivateleSouboru(ZdrojUzivateleSouboru zdroj) {
  std::lock_guard l(zamekUzivatele);
  zdrojUzivatele = std::move(zdroj);
}

void obsluzSoubory(const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Log& log) {
  log("soubory: technik otevřel kanál souborů");
  // The user's rights the channel's transfers write with; when nobody can be had now, the transfer
  // requests are refused (tenSamyUzivatel).
  auto kdo = uzivatelSouboru();
  auto s = std::make_shared<kanalStroje>(kdo ? *kdo : std::nullopt);
  s->kanal = kanal;
  std::weak_ptr<webrtc::DataChannel> slaby = kanal;
  s->prijem = std::make_shared<prijemSouboru>(
      true,
      [slaby](Pohled z) -> zaklad::Vysledek<void> {
        auto k = slaby.lock();
        if (!k) return zaklad::selhani("kanál souborů je zavřený");
        return k->send(z);
      },
      &s->relace, log);
  s->rizeni->hlidejVyrovnavku(*kanal);
  prihlasKanalStroje(kanal, s->prijem, s->rizeni);
  kanal->onClose([slaby, s] {
    // Kept resumable: a version-2 reception keeps its part and record, senders pause.
    s->prijem->prerus();
    s->rizeni->zastav(DuvodPozastavit);
    if (auto k = slaby.lock()) odhlasKanalStroje(k);
  });
  kanal->onMessage([s, &log](webrtc::Message& m) {
    auto k = s->kanal.lock();
    if (!k) return;
    prijmiNaStroji(*s, k, m.data, log);
  });
}

}  // namespace prikazy
