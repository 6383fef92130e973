#include "prikazy/soubory/technik_soubory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "prikazy/soubory/kanal_souboru.hpp"
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

using zaklad::Pohled;

KanalNavazani navazaniNa(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& k) {
  return {.kanal = k,
          .prijem = &s.prijem,
          .relace = nullptr,
          .rizeni = &s.rizeni,
          .ulohy = &s.ulohy,
          .log = nullptr,
          .technik = &s};
}

template <class T>
T precti(StavSouboruTechnika& s, const T& pole) {
  std::lock_guard l(s.zamek);
  return pole;
}

template <class T>
void nastav(StavSouboruTechnika& s, T& pole, T hodnota) {
  std::lock_guard l(s.zamek);
  pole = std::move(hodnota);
}

// The download an event belongs to: the one its number names (under the name it was asked for
// while it is the download in progress). An event without a number is of no transfer this side
// asked for (a chunk of another id, one nobody announced): it was logged and names nobody here.
Prenasene stahovaneZ(StavSouboruTechnika& s, const UdalostPrijmu& u) {
  if (u.cislo == 0) return {};
  std::lock_guard l(s.zamek);
  auto p = s.probihajici.find(u.cislo);
  return {p != s.probihajici.end() ? p->second.jmeno : u.jmeno, u.cislo};
}

// A failed download or a failed reception message, reported under the download's name.
void hlasSelhani(StavSouboruTechnika& s, const UdalostPrijmu& u) {
  if (const Prenasene p = stahovaneZ(s, u); p.cislo != 0) hlasPrenos(s, p, "přenos selhal: " + u.text, DruhSelhalo);
}

// What a reception message did, for the panel.
void hlasUdalost(StavSouboruTechnika& s, const UdalostPrijmu& u) {
  switch (u.druh) {
    case UdalostPrijmu::Kus:
      if (const Prenasene p = stahovaneZ(s, u); p.cislo != 0) hlasPrubeh(s, p, "stahuji", u.zapsano, u.velikost, false);
      return;
    case UdalostPrijmu::Hotovo: {
      const std::string text =
          u.zmenen ? "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku" : "hotovo";
      return hlasPrenos(s, {u.jmeno, u.cislo}, text, DruhHotovo);
    }
    case UdalostPrijmu::Selhalo: return hlasSelhani(s, u);
    default: return;
  }
}

// The start of a download ("FB" or "FH").
void hlasZahajeni(StavSouboruTechnika& s, const UdalostPrijmu& u) {
  if (u.druh == UdalostPrijmu::Zahajeno) {
    return hlasPrubeh(s, {u.jmeno, u.cislo}, u.offset > 0 ? "navazuji" : "stahuji", u.zapsano, u.velikost, true);
  }
  // A refused start of nobody's transfer (one nobody asked for, or a late one of a cancelled
  // transfer: no number) was logged; the panel has nothing to show.
  if (u.druh != UdalostPrijmu::Selhalo || u.cislo == 0) return;
  const std::string text = u.dataPryc ? u.text : "nejde uložit: " + u.text;
  hlasPrenos(s, {u.jmeno, u.cislo}, text, DruhSelhalo);
}

// The upload given up after its end went, when the machine's echo is its (of its id; of version 1:
// any, as it comes before the mark's answer): taken. None otherwise.
Prenasene vezmiOpusteny(StavSouboruTechnika& s, const std::optional<prenos::IdPrenosu>& id) {
  std::lock_guard l(s.zamek);
  if (s.opusteny.cislo == 0) return {};
  const auto i = s.prenosy.find(s.opusteny.cislo);
  const std::optional<std::string> jeho = i != s.prenosy.end() ? std::optional(i->second.id) : std::nullopt;
  if (jeho != (id ? std::optional(TextId(*id)) : std::nullopt)) return {};
  if (s.zastavenoNaposledy.cislo == s.opusteny.cislo) s.zastavenoNaposledy = {};
  return std::exchange(s.opusteny, {});
}

// The echo was the given-up upload's: the machine has it whole after all. False when it was not.
bool ulozenOpusteny(StavSouboruTechnika& s, const std::optional<prenos::IdPrenosu>& id, const std::string& text) {
  const Prenasene o = vezmiOpusteny(s, id);
  if (o.cislo == 0) return false;
  zaklad::loguj("soubory: {} — stroj ho přece jen uložil", zaklad::uvozovky(o.jmeno));
  hlasSkonceny(s, o, text, DruhHotovo);
  return true;
}

// The machine's echo of a finished upload ("FI"/"FK"): only for the upload in progress of that id
// (none: of version 1). The machine has the file, so this side's record of it goes, and a resume
// of it (the machine answers a continued upload it saved this way) is over.
void dokoncenoNahravani(StavSouboruTechnika& s, const std::optional<prenos::IdPrenosu>& id, bool zmenen) {
  if (id) {
    // Only of an upload: the late end of a download this side paused (its id now resumed here)
    // ends no handshake.
    if (auto z = NactiZapisPrenosu(false, *id); z && !z->Prijemce) {
      SmazZapisPrenosu(false, *id);
      (void)navazovaniSkoncilo(s, *id);
    }
    std::lock_guard l(s.zamek);
    s.zadaneUkladani.erase(*id);
  }
  const std::string text = zmenen ? "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku" : "hotovo";
  // Given up while the machine was saving it.
  if (ulozenOpusteny(s, id, text)) return;
  const Prenasene co = id ? prenaseneId(s, *id) : posilaneBezId(s);
  const auto nahrava = probihajiciSmerem(s, true);
  if (std::none_of(nahrava.begin(), nahrava.end(), [&](const Prenasene& p) { return p.cislo == co.cislo; })) return;
  hlasPrenos(s, co, text, DruhHotovo);
}

// The machine stopped or refused what runs here ("FY", "FX", neither names a transfer): the
// transfers it stopped, each under its own name (the downloads when one is received, else the
// uploads).
// The machine's refusal of the transfer stopped last: only its reason (it crossed the stop). Of an
// upload the machine kept nothing, and neither does this side. A download this side stopped was told
// already as what it kept (a paused one learns at its resume that the machine has nothing of it).
void duvodZastaveneho(StavSouboruTechnika& s, const Prenasene& z, bool stahovani, const std::string& text) {
  if (z.jmeno.empty() || stahovani) {
    zaklad::loguj("soubory: potíž skončeného přenosu {}, zahazuji: {}", zaklad::uvozovky(z.jmeno),
                  zaklad::bezRidicich(text));
    return;
  }
  if (const auto p = PrenosCislem(s, z.cislo); p && p->smer == prenos::SmerKeStroji) {
    if (const auto id = IdZTextu(p->id); id && !navazujeSe(s, *id)) SmazZapisPrenosu(false, *id);
  }
  zaklad::loguj("soubory: {} — {}", zaklad::uvozovky(z.jmeno), zaklad::bezRidicich(text));
  hlasDuvod(s, z, text);
}

void zastavenoStrojem(StavSouboruTechnika& s, std::uint8_t kod, const std::optional<std::string>& textStroje) {
  // A refusal while a request this side gave up on is unanswered is that request's (the machine
  // answers them in order): it is only its reason, and what runs meanwhile goes on.
  if (textStroje) {
    if (auto o = s.prijem.zapomenVzdane()) {
      zaklad::loguj("soubory: {} — {}", zaklad::uvozovky(o->prenos.jmeno), zaklad::bezRidicich(*textStroje));
      return hlasDuvod(s, o->prenos, *textStroje);
    }
  }
  // Sent before the machine handled this side's stop of an upload (its mark is not answered yet):
  // of that upload, whatever runs now.
  if (textStroje) {
    Prenasene z;
    bool stahovani = false, znacka = false;
    {
      std::lock_guard l(s.zamek);
      znacka = s.znacky > 0;
      if (znacka) {
        z = std::exchange(s.zastavenoNaposledy, {});
        stahovani = s.stahovaniZastavenoZde;
        if (z.cislo != 0 && s.opusteny.cislo == z.cislo) s.opusteny = {};
      }
    }
    if (znacka) return duvodZastaveneho(s, z, stahovani, *textStroje);
  }
  const bool stahuje = s.prijem.bezi();
  // A refused upload whose sender starts only after this stop (its start raced the refusal) must not
  // start: it would keep a record of what the machine refused.
  if (textStroje && !stahuje) {
    std::lock_guard l(s.zamek);
    for (auto& [cislo, p] : s.probihajici) p.odmitnuto = p.nahoru;
  }
  s.rizeni.zastav(kod);
  std::vector<Prenasene> co = probihajiciSmerem(s, !stahuje);
  // A download asked for and refused before it started: it will not come, and a later push of it
  // is refused like any other. Only the request the refusal answers: one asked for after it (the
  // next of the queue) still comes.
  if (!stahuje && co.empty() && textStroje) {
    if (auto o = s.prijem.zapomenPrvniOcekavane()) {
      // A resume the machine agreed to and then could not send (its source went meanwhile): the
      // handshake ends, and nothing of it is kept to be offered again.
      if (o->id) zahodNenavazatelny(s, *o->id, o->prenos.jmeno);
      co.push_back(o->prenos);
    }
  }
  // Nothing in progress: its stop was reported already (a refusal brings "FX" and the refused
  // start another one). Only the reason that follows the last stop (the machine's, or this side's
  // of an upload, which the refusal crossed) is still told; of an upload the machine keeps nothing
  // then, so neither does this side.
  if (!stahuje && co.empty() && textStroje) {
    Prenasene z;
    bool stahovani = false;
    {
      std::lock_guard l(s.zamek);
      z = std::exchange(s.zastavenoNaposledy, {});
      stahovani = s.stahovaniZastavenoZde;
    }
    return duvodZastaveneho(s, z, stahovani, *textStroje);
  }
  if (!stahuje && co.empty()) return;
  std::string text;
  if (stahuje) {
    if (textStroje) {
      (void)s.prijem.prijmi(prenos::Selhani{*textStroje});  // the sender's "FX": what came is discarded
      text = *textStroje;
    } else {
      text = s.prijem.naloz(kod);
    }
  } else {
    text = textStroje ? *textStroje : kod == DuvodZrusit ? "zrušeno" : "zastaveno";
  }
  const std::uint8_t druh = textStroje ? DruhSelhalo : kod == DuvodZrusit ? DruhZruseno : DruhZastaveno;
  // The machine refused an upload it was receiving: it kept nothing, and neither does this side
  // (its sender may have sent the end already and waits for the answer with its record). An
  // upload's handshake keeps it: the refusal of the resume leaves what the machine holds.
  if (!stahuje && textStroje) {
    for (const auto& p : co) {
      const auto prenos = PrenosCislem(s, p.cislo);
      const auto id = prenos ? IdZTextu(prenos->id) : std::nullopt;
      if (id && prenos->smer == prenos::SmerKeStroji && !navazujeSe(s, *id)) SmazZapisPrenosu(false, *id);
    }
  }
  {
    std::lock_guard l(s.zamek);
    s.zastavenoNaposledy = textStroje || co.empty() ? Prenasene{} : co.back();
    s.stahovaniZastavenoZde = false;
  }
  for (const auto& p : co) {
    zaklad::loguj("soubory: {} — {}", zaklad::uvozovky(p.jmeno), zaklad::bezRidicich(text));
    hlasPrenos(s, p, text, druh);
  }
}

// "FI": a download's end only under the id of a running download; any other is the machine's echo
// of an upload, counted only for the upload of that id.
void prijmiDokonceni(StavSouboruTechnika& s, const prenos::Dokonceni& d) {
  const auto bezici = s.prijem.beziciId();
  if (std::find(bezici.begin(), bezici.end(), TextId(d.Id)) != bezici.end()) return hlasUdalost(s, s.prijem.prijmi(d));
  dokoncenoNahravani(s, d.Id, d.ZdrojSeZmenil);
}

// "FK": version 1 has no id: the end of a version-1 download this side stopped (its sender ends it
// once all its bytes went) is that one's; otherwise it ends the version-1 download only once all
// its bytes came, else it is the echo of a version-1 upload running beside it.
void prijmiKonec(StavSouboruTechnika& s) {
  if (s.prijem.konecZastavenehoV1()) return;
  // The echo of a version-1 upload given up after its end went comes before the mark's answer.
  if (ulozenOpusteny(s, std::nullopt, "hotovo")) return;
  const auto v1 = s.prijem.stavV1();
  const bool nahravaV1 = posilaneBezId(s).cislo != 0;
  if (!v1 || (nahravaV1 && v1->first < v1->second)) return dokoncenoNahravani(s, std::nullopt, false);
  hlasUdalost(s, s.prijem.prijmi(prenos::Konec{}));
}

// ---- listings ("FE", "FT", "FS") and what nobody can read: the panel's listing callback ----

void prijmiChybuVypisu(StavSouboruTechnika& s, const prenos::VypisChyba& e) {
  if (const NaVypisSouboru naVypis = precti(s, s.naVypis)) naVypis(e.Cesta, {}, false, e.Chyba);
}

void prijmiCastVypisu(StavSouboruTechnika& s, prenos::Vypis c) {
  const NaVypisSouboru naVypis = precti(s, s.naVypis);
  if (!naVypis) return;
  // A machine that never answers "FN" still answers listings.
  vyjednanoBezOdpovedi(s);
  std::vector<prenos::Polozka> hotove;
  bool oriznuto = false;
  {
    std::lock_guard l(s.zamek);
    if (c.Cesta != s.skladanaCesta || !s.cekamDalsi) {
      s.skladanaCesta = c.Cesta;
      s.skladane.clear();
      s.skladaneUseknuto = false;
    }
    // No more than a machine may list: parts beyond that (a flood without end) are dropped.
    for (auto& p : c.Polozky) {
      if (s.skladane.size() >= prenos::NejvicePolozekVypisu) {
        s.skladaneUseknuto = true;
        break;
      }
      s.skladane.push_back(std::move(p));
    }
    s.cekamDalsi = c.Dalsi;
    if (c.Dalsi) return;
    hotove = std::move(s.skladane);
    s.skladane = {};
    s.skladanaCesta.clear();
    oriznuto = c.Oriznuto || std::exchange(s.skladaneUseknuto, false);
  }
  naVypis(c.Cesta, hotove, oriznuto, "");
}

void prijmiCelyVypis(StavSouboruTechnika& s, const prenos::Vypis& v) {
  const NaVypisSouboru naVypis = precti(s, s.naVypis);
  if (!naVypis) return;
  vyjednanoBezOdpovedi(s);
  naVypis(v.Cesta, v.Polozky, v.Oriznuto, "");
}

// A transfer message this side cannot read is logged and dropped; anything else it cannot read
// fails the listing the panel waits for.
void nerozumim(StavSouboruTechnika& s, std::string_view tag) {
  if (prenos::JeTagPrenosu(tag)) {
    zaklad::loguj("soubory: poškozená odpověď, zahazuji");
    return;
  }
  const NaVypisSouboru naVypis = precti(s, s.naVypis);
  if (!naVypis) return;
  vyjednanoBezOdpovedi(s);
  zaklad::loguj("soubory: poškozená odpověď, zahazuji");
  naVypis("", {}, false, "Odpověď vzdáleného stroje se nedala přečíst.");
}

// The answer to a mark (posliZnacku): whether one was awaited. The machine has handled the stop:
// a refusal that comes later is not the stopped upload's.
bool vezmiZnacku(StavSouboruTechnika& s) {
  Prenasene bezOdpovedi;
  {
    std::lock_guard l(s.zamek);
    if (s.znacky == 0) return false;
    if (--s.znacky == 0) {
      s.zastavenoNaposledy = {};
      bezOdpovedi = std::exchange(s.opusteny, {});
    }
  }
  // The upload given up after its end went got no answer before the mark's: the machine has not
  // saved it.
  if (bezOdpovedi.cislo != 0) hlasSkonceny(s, bezOdpovedi, "přenos se zastavil", DruhSelhalo);
  return true;
}

// One message of a file channel, only of the current one: read once, each kind to its handler.
void prijmi(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& k, Pohled z) {
  NaVolno naVolno;
  NaVysledekAkce naVysledek;
  {
    std::lock_guard l(s.zamek);
    if (s.kanal != k) return;  // an answer to what was asked on a channel no longer shown
    naVolno = s.naVolno;
    naVysledek = s.naVysledek;
  }
  const KanalNavazani n = navazaniNa(s, k);
  prenos::ZpravaSouboru zprava = prenos::RozbalSoubory(z);
  std::visit(prenos::Obsluhy{
                 [&](const prenos::OdpovedSchopnosti& m) { prijmiSchopnostiStroje(s, m.Obsah.Verze, m.Obsah.Maska); },
                 [&](const prenos::Manifest& m) {
                   if (auto u = prijmiZahajeniUTechnika(n, m)) hlasZahajeni(s, *u);
                 },
                 [&](const prenos::Zacatek& m) {
                   auto u = s.prijem.prijmi(m);
                   if (u && u->druh == UdalostPrijmu::Zahajeno) zacaloStahovani(s);
                   if (u) hlasZahajeni(s, *u);
                 },
                 [&](const prenos::KusV2& m) { hlasUdalost(s, s.prijem.prijmi(m)); },
                 [&](const prenos::Kus& m) { hlasUdalost(s, s.prijem.prijmi(m)); },
                 [&](const prenos::Dokonceni& m) { prijmiDokonceni(s, m); },
                 [&](const prenos::Konec&) { prijmiKonec(s); },
                 [&](const prenos::OdpovedPredpony& m) { prijmiOdpovedPredponyUTechnika(n, m); },
                 [&](const prenos::OverPredponu& m) { prijmiOverPredponuUTechnika(n, m); },
                 [&](prenos::SeznamNedokoncenych& m) { prijmiSeznamNedokoncenych(n, std::move(m.Prenosy)); },
                 [&](const prenos::Rizeni& m) { zastavenoStrojem(s, m.Kod, std::nullopt); },
                 [&](const prenos::Selhani& m) {
                   if (!s.prijem.konecZastavenehoV1()) zastavenoStrojem(s, DuvodZrusit, m.Text);
                 },
                 [&](const prenos::Volno& m) {
                   if (m.Cesta.empty() && vezmiZnacku(s)) return;
                   if (naVolno) naVolno(m.Cesta, m.Bajtu);
                 },
                 [&](const prenos::VysledekOperace& m) {
                   if (naVysledek) naVysledek(m.Uspech, m.Chyba);
                 },
                 [&](const prenos::VypisChyba& m) { prijmiChybuVypisu(s, m); },
                 [&](prenos::CastVypisu& m) { prijmiCastVypisu(s, std::move(m.Obsah)); },
                 [&](const prenos::CelyVypis& m) { prijmiCelyVypis(s, m.Obsah); },
                 [&](const prenos::NeznamaZpravaSouboru& m) { nerozumim(s, m.Tag); },
                 // A request only this side sends: its kind was read, so it has a whole tag.
                 [&](const auto&) {
                   nerozumim(s, {reinterpret_cast<const char*>(z.data()), 2});
                 },
             },
             zprava);
}

std::shared_ptr<webrtc::DataChannel> aktualni(StavSouboruTechnika& s) { return precti(s, s.kanal); }

// The current channel is gone (closed, or another one took its place): a version-2 download stays
// resumable, the uploads stop (paused: their records stay), what was asked for and has not started
// will not come, and every transfer in progress is told once how it ended.
void ztracenKanal(StavSouboruTechnika& s) {
  s.prijem.prerus();
  s.rizeni.zastav(DuvodPozastavit);
  s.prijem.zapomenOcekavane();
  // A stopped sender ends at once; what it keeps (its record, written once its start went out)
  // tells whether the upload can go on.
  dobehniOdesilani(s);
  spojeniSkoncilo(s);
}

}  // namespace

void PriVypisuSouboru(StavSouboruTechnika& s, NaVypisSouboru f) { nastav(s, s.naVypis, std::move(f)); }
void PriVolnu(StavSouboruTechnika& s, NaVolno f) { nastav(s, s.naVolno, std::move(f)); }
void PriVysledkuAkce(StavSouboruTechnika& s, NaVysledekAkce f) { nastav(s, s.naVysledek, std::move(f)); }

void PripravKanalSouboru(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return;
  std::weak_ptr<webrtc::DataChannel> slaby = kanal;
  // The channel may outlive the record (its owner went first): then it is nobody's any more.
  std::weak_ptr<StavSouboruTechnika> stav = s.weak_from_this();
  kanal->onMessage([slaby, stav](webrtc::Message& m) {
    auto k = slaby.lock();
    auto s = stav.lock();
    if (k && s) prijmi(*s, k, m.data);
  });
  kanal->onClose([slaby, stav] {
    auto k = slaby.lock();
    auto s = stav.lock();
    if (k && s) OdpojKanalSouboru(*s, k);
  });
}

void OdpojKanalSouboru(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return;
  bool byl = false;
  {
    std::lock_guard l(s.zamek);
    if (s.kanal == kanal) {
      s.kanal.reset();
      s.skladanaCesta.clear();
      s.skladane = {};
      s.cekamDalsi = false;
      s.skladaneUseknuto = false;
      s.zastavenoNaposledy = {};
      s.stahovaniZastavenoZde = false;
      s.znacky = 0;
      byl = true;
    }
  }
  kanal->close();
  if (byl) ztracenKanal(s);
}

void AktivujKanalSouboru(StavSouboruTechnika& s, std::shared_ptr<webrtc::DataChannel> kanal, bool obnova) {
  std::shared_ptr<webrtc::DataChannel> stary;
  {
    std::lock_guard l(s.zamek);
    stary = std::exchange(s.kanal, kanal);
    // Parts of a listing asked for on the previous channel will not come.
    s.skladanaCesta.clear();
    s.skladane = {};
    s.cekamDalsi = false;
    s.skladaneUseknuto = false;
    if (stary != kanal) {
      s.zastavenoNaposledy = {};
      s.stahovaniZastavenoZde = false;
      s.znacky = 0;
    }
  }
  if (stary && stary != kanal) ztracenKanal(s);
  // Answers to what was asked on another channel are not taken.
  if (stary != kanal) s.prijem.zapomenOcekavane();
  // The same channel made current again keeps what its machine answered: asking anew would send
  // uploads without resume until the answer came, while the machine still expects them with it.
  const bool bezObnovyDriv = s.bezObnovy.exchange(!obnova);
  if (stary == kanal && bezObnovyDriv == !obnova && JeVyjednano(s)) return;
  zapojObnovu(s, kanal);
}

void zapojKanalSouboru(StavSouboruTechnika& s, std::shared_ptr<webrtc::DataChannel> kanal) {
  PripravKanalSouboru(s, kanal);
  AktivujKanalSouboru(s, std::move(kanal));
}

zaklad::Vysledek<void> overKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return zaklad::selhani("kanál souborů není otevřený");
  switch (kanal->readyState()) {
    case webrtc::DataChannelState::open: return {};
    case webrtc::DataChannelState::closing:
    case webrtc::DataChannelState::closed:
      // The machine closes a file channel at once when file transfer is not allowed there.
      return zaklad::selhani(
          "vzdálený stroj přenos souborů odmítl — nejspíš ho nemá povolený (portál → stroj → Přenášet soubory)");
    default: return zaklad::selhani("kanál souborů se ještě otevírá, zkus to za chvíli");
  }
}

void posliZnacku(StavSouboruTechnika& s, webrtc::DataChannel& kanal) {
  {
    std::lock_guard l(s.zamek);
    ++s.znacky;  // its answer may come before the send returns
  }
  if (kanal.send(prenos::ZabalVolnoZadost("")).has_value()) return;
  std::lock_guard l(s.zamek);
  if (s.znacky > 0) --s.znacky;
}

zaklad::Vysledek<void> posliPoKanalu(StavSouboruTechnika& s, Pohled zprava) {
  auto kanal = aktualni(s);
  if (auto r = overKanalSouboru(kanal); !r) return r;
  return kanal->send(zprava);
}

// ---- Negotiation ----

void zapojObnovu(StavSouboruTechnika& s, const std::shared_ptr<webrtc::DataChannel>& kanal, zaklad::Log& log) {
  s.vyjednano.store(false);
  s.obnovaMozna.store(false);
  if (!kanal || kanal->readyState() != webrtc::DataChannelState::open) return;
  // Without resume the machine keeps nothing either: it goes by version 1, with no records.
  prenos::Schopnosti my;
  if (s.bezObnovy.load()) my.Maska &= ~prenos::BitObnovy;
  if (auto r = kanal->send(prenos::ZabalSchopnostiZadost(my)); !r) {
    log("soubory: odpověď se neodeslala: {}", r.error().text());
  }
}

void prijmiSchopnostiStroje(StavSouboruTechnika& s, std::uint8_t verze, std::uint32_t maska, zaklad::Log& log) {
  const bool umi = verze > 1 && (maska & prenos::BitObnovy) != 0 && !s.bezObnovy.load();
  s.obnovaMozna.store(umi);
  s.vyjednano.store(true);
  log("soubory: stroj mluví verzí {}, obnova {}", verze, zaklad::pravda(umi));
}

void vyjednanoBezOdpovedi(StavSouboruTechnika& s, zaklad::Log& log) {
  if (s.vyjednano.exchange(true)) return;
  s.obnovaMozna.store(false);
  log("soubory: starší protistrana — bez obnovy, jako dřív");
}

bool JeVyjednano(const StavSouboruTechnika& s) { return s.vyjednano.load(); }

bool UmiProtistranaObnovu(const StavSouboruTechnika& s) { return s.vyjednano.load() && s.obnovaMozna.load(); }

KanalNavazani kanalNavazani(StavSouboruTechnika& s) { return navazaniNa(s, aktualni(s)); }

zaklad::Vysledek<void> StahniSoubor(StavSouboruTechnika& s, std::string_view slozka, std::string_view jmeno,
                                    std::string_view cil, VolbyPrenosu volby) {
  const Prenasene co{std::string(jmeno.substr(0, std::min<std::size_t>(jmeno.size(), 255))),
                     volby.cislo ? volby.cislo : NoveCisloPrenosu()};
  const std::string& nazev = co.jmeno;
  const auto kanal = aktualni(s);
  if (auto r = zaberPrenos(s, co, false, kanal); !r) return r;
  s.prijem.OcekavejStazeni(nazev, std::string(cil), std::nullopt, co.cislo, volby.prepsat);
  if (auto r = overKanalSouboru(kanal); !r) {
    nezacalo(s, co.cislo);
    return r;
  }
  hlasPrenos(s, co, "žádám o soubor", DruhBezi);
  auto r = kanal->send(prenos::ZabalStahni(nazev, slozka));
  // Reported as started: it ends with a report of its own (a channel going just now, as its loss).
  if (!r) {
    const bool pryc = kanal->readyState() != webrtc::DataChannelState::open;
    hlasPrenos(s, co, pryc ? "přerušeno — spojení se ztratilo" : "přenos selhal: " + r.error().text(), DruhSelhalo);
  }
  return r;
}

zaklad::Vysledek<void> PosliSouborDo(StavSouboruTechnika& s, std::string_view mistni, std::string_view jmeno,
                                     std::string_view slozka, std::string_view podslozka, VolbyPrenosu volby) {
  const auto kanal = aktualni(s);
  if (auto r = overKanalSouboru(kanal); !r) return r;
  const std::string zdroj(mistni), nazev(jmeno);
  const std::string cesta = soubory::Krok(zdroj, nazev);
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) return zaklad::selhani(soubory::chybaSystemu(cesta, errno));
  if (S_ISDIR(st.st_mode)) return zaklad::selhani("složky se zatím přenášet nedají");
  const auto velikost = static_cast<std::uint64_t>(st.st_size);
  const Prenasene co{nazev, volby.cislo ? volby.cislo : NoveCisloPrenosu()};
  if (auto r = zaberPrenos(s, co, true, kanal); !r) return r;
  const std::string_view kratke = std::string_view(nazev).substr(0, std::min<std::size_t>(nazev.size(), 255));
  const auto zprava =
      podslozka.empty()
          ? prenos::ZabalUloz(velikost, kratke, slozka)
          : prenos::ZabalUlozDo({velikost, std::string(podslozka), std::string(kratke), std::string(slozka)});
  if (auto r = kanal->send(zprava); !r) {
    nezacalo(s, co.cislo);
    return r;
  }
  std::optional<OdchoziPrenos> popis;
  if (UmiProtistranaObnovu(s)) {
    if (auto id = NoveIdPrenosu()) popis = OdchoziPrenos{.Id = *id, .Smer = prenos::SmerKeStroji};
  }
  if (popis) zapamatujPrenos(s, co.cislo, popis->Id, popis->Smer);
  // A task of the record's own group: it ends before the record goes.
  if (!s.ulohy.spust([&s, kanal, zdroj, co, popis] {
        // It ended while its sender was not running yet (its channel went, the machine refused it),
        // so no stop reached this run: nothing more of it is sent.
        const auto bezi = [&s, cislo = co.cislo] {
          std::lock_guard l(s.zamek);
          const auto p = s.probihajici.find(cislo);
          return p != s.probihajici.end() && !p->second.odmitnuto;
        };
        const auto poKonci = [&s, cislo = co.cislo] { odeslanKonec(s, cislo); };
        if (auto r = posliSoubor(kanal, zdroj, co.jmeno, s.rizeni, prubehOdesilani(s, co), popis,
                                 {.trva = bezi, .poKonci = poKonci});
            !r) {
          // The machine heard why ("FX"); its own refusal may be on its way meanwhile.
          posliZnacku(s, *kanal);
          hlasSelhaniOdesilani(s, co, r.error().text());
        }
      })) {
    nezacalo(s, co.cislo);
    return zaklad::selhani("odesílání se nespustilo");
  }
  return zaklad::ok();
}

zaklad::Vysledek<void> ZadejVypisSouboru(StavSouboruTechnika& s, std::string_view zaklad, std::string_view krok,
                                         bool skryte) {
  return posliPoKanalu(
      s, prenos::ZabalVypisZadost(
             {.Priznaky = prenos::bajtSkrytych(skryte), .Krok = std::string(krok), .Zaklad = std::string(zaklad)}));
}

zaklad::Vysledek<void> ZadejMisto(StavSouboruTechnika& s, int misto, bool skryte) {
  if (misto < 0 || misto >= prenos::PocetMist) return zaklad::selhani(soubory::ErrNeznameMisto);
  return posliPoKanalu(
      s, prenos::ZabalMisto({.Priznaky = prenos::bajtSkrytych(skryte), .Misto = static_cast<std::uint8_t>(misto)}));
}

zaklad::Vysledek<void> ZadejVolno(StavSouboruTechnika& s, std::string_view cesta) {
  return posliPoKanalu(s, prenos::ZabalVolnoZadost(cesta));
}

zaklad::Vysledek<void> SmazSoubor(StavSouboruTechnika& s, std::string_view slozka, std::string_view jmeno) {
  return posliPoKanalu(s, prenos::ZabalSmaz(jmeno, slozka));
}

zaklad::Vysledek<void> PrejmenujSoubor(StavSouboruTechnika& s, std::string_view slozka, std::string_view stare,
                                       std::string_view nove) {
  return posliPoKanalu(s, prenos::ZabalPrejmenuj({std::string(stare), std::string(nove), std::string(slozka)}));
}

}  // namespace prikazy
