#include "prikazy/soubory/technik_soubory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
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

namespace {

using zaklad::Pohled;

struct stranaTechnika {
  std::mutex zamek;  // the technician lock: never held while a callback runs or a message goes out
  std::shared_ptr<webrtc::DataChannel> kanal;  // the current file channel
  NaVypisSouboru naVypis;
  NaVolno naVolno;
  NaVysledekAkce naVysledek;
  // The listing being put together from "FT" parts.
  std::string skladanaCesta;
  std::vector<prenos::Polozka> skladane;
  bool cekamDalsi = false;
  bool skladaneUseknuto = false;  // more came than a listing may hold
  // What the machine's last "FY" stopped: the "FX" it sends next says why (a revoked right).
  Prenasene zastavenoNaposledy;
  // The application's one reception and the one control of its uploads: one download and one
  // upload at a time, on whichever channel is current.
  prijemSouboru prijem{false, [](Pohled z) { return posliPoKanalu(z); }};
  RizeniPrenosu rizeni;
  // Uploads and resumes; the last member, so it stops before the rest goes.
  zaklad::SkupinaUloh ulohy;
};

stranaTechnika& strana() {
  static stranaTechnika s;
  return s;
}

KanalNavazani navazaniNa(const std::shared_ptr<webrtc::DataChannel>& k) {
  auto& s = strana();
  return {.kanal = k, .prijem = &s.prijem, .relace = nullptr, .rizeni = &s.rizeni, .ulohy = &s.ulohy, .log = nullptr};
}

template <class T>
T precti(const T& pole) {
  auto& s = strana();
  std::lock_guard l(s.zamek);
  return pole;
}

template <class T>
void nastav(T& pole, T hodnota) {
  auto& s = strana();
  std::lock_guard l(s.zamek);
  pole = std::move(hodnota);
}

// The download an event belongs to: the one its number names (under the name it was asked for
// while it is the download in progress). An event without a number is of no transfer this side
// asked for (a chunk of another id, one nobody announced): it was logged and names nobody here.
Prenasene stahovaneZ(const UdalostPrijmu& u) {
  if (u.cislo == 0) return {};
  Prenasene p = stahovane();
  if (u.cislo != p.cislo) p = {u.jmeno.empty() ? p.jmeno : u.jmeno, u.cislo};
  return p;
}

// A failed download or a failed reception message, reported under the download's name.
void hlasSelhani(const UdalostPrijmu& u) {
  if (const Prenasene p = stahovaneZ(u); p.cislo != 0) hlasPrenos(p, "přenos selhal: " + u.text, DruhSelhalo);
}

// What a reception message did, for the panel.
void hlasUdalost(const UdalostPrijmu& u) {
  switch (u.druh) {
    case UdalostPrijmu::Kus:
      if (const Prenasene p = stahovaneZ(u); p.cislo != 0) hlasPrubeh(p, "stahuji", u.zapsano, u.velikost, false);
      return;
    case UdalostPrijmu::Hotovo: {
      const std::string text =
          u.zmenen ? "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku" : "hotovo";
      return hlasPrenos({u.jmeno, u.cislo}, text, DruhHotovo);
    }
    case UdalostPrijmu::Selhalo:
      return hlasSelhani(u);
    default:
      return;
  }
}

// The start of a download ("FB" or "FH").
void hlasZahajeni(const UdalostPrijmu& u) {
  if (u.druh == UdalostPrijmu::Zahajeno) {
    return hlasPrubeh({u.jmeno, u.cislo}, u.offset > 0 ? "navazuji" : "stahuji", u.zapsano, u.velikost, true);
  }
  // A refused start of nobody's transfer (one nobody asked for, or a late one of a cancelled
  // transfer: no number) was logged; the panel has nothing to show.
  if (u.druh != UdalostPrijmu::Selhalo || u.cislo == 0) return;
  const std::string text = u.dataPryc ? u.text : "nejde uložit: " + u.text;
  hlasPrenos({u.jmeno, u.cislo}, text, DruhSelhalo);
}

// The id of the upload in progress as its number knows it: none for version 1. A resumed upload
// has a number of its own that knows the same id.
std::optional<std::string> idPosilaneho(const Prenasene& co) {
  auto p = PrenosCislem(co.cislo);
  if (!p) return std::nullopt;
  return p->id;
}

// The machine's echo of a finished upload ("FI"/"FK"), only for the upload in progress.
void dokoncenoNahravani(const std::optional<prenos::IdPrenosu>& id, bool zmenen) {
  const Prenasene co = posilane();
  if (co.jmeno.empty()) return;
  if (idPosilaneho(co) != (id ? std::optional(TextId(*id)) : std::nullopt)) return;  // an echo of another upload
  nastavPosilane({});
  hlasPrenos(co,
             zmenen ? "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku" : "hotovo", DruhHotovo);
}

// The machine stopped or refused what runs here ("FY", "FX"): one report, under the name of what
// it stopped (the download, else the upload).
void zastavenoStrojem(std::uint8_t kod, const std::optional<std::string>& textStroje) {
  auto& s = strana();
  const bool stahuje = s.prijem.bezi();
  s.rizeni.zastav(kod);
  Prenasene co = stahuje ? stahovane() : posilane();
  // A download asked for and refused before it started: it will not come, and a later push of it
  // is refused like any other.
  if (!stahuje && co.jmeno.empty() && textStroje && s.prijem.zapomenOcekavane()) co = stahovane();
  // Nothing in progress: its stop was reported already (a refusal brings "FX" and the refused
  // start another one). Only the reason that follows the machine's own stop is still told.
  if (!stahuje && co.jmeno.empty() && textStroje) {
    std::lock_guard l(s.zamek);
    co = std::exchange(s.zastavenoNaposledy, {});
  }
  if (!stahuje && co.jmeno.empty()) return;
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
    nastavPosilane({});
  }
  const std::uint8_t druh = textStroje ? DruhSelhalo : kod == DuvodZrusit ? DruhZruseno : DruhZastaveno;
  {
    std::lock_guard l(s.zamek);
    s.zastavenoNaposledy = textStroje ? Prenasene{} : co;
  }
  zaklad::loguj("soubory: {} — {}", zaklad::uvozovky(co.jmeno), zaklad::bezRidicich(text));
  hlasPrenos(co, text, druh);
}

// "FI": a download's end only under the id of a running download; any other is the machine's echo
// of an upload, counted only for the upload of that id.
void prijmiDokonceni(const prenos::Dokonceni& d) {
  auto& s = strana();
  const auto bezici = s.prijem.beziciId();
  if (std::find(bezici.begin(), bezici.end(), TextId(d.Id)) != bezici.end()) return hlasUdalost(s.prijem.prijmi(d));
  dokoncenoNahravani(d.Id, d.ZdrojSeZmenil);
}

// "FK": version 1 has no id: it ends the version-1 download only once all its bytes came, else it
// is the echo of a version-1 upload running beside it.
void prijmiKonec() {
  auto& s = strana();
  const auto v1 = s.prijem.stavV1();
  const Prenasene nahrava = posilane();
  const bool nahravaV1 = !nahrava.jmeno.empty() && !idPosilaneho(nahrava);
  if (!v1 || (nahravaV1 && v1->first < v1->second)) return dokoncenoNahravani(std::nullopt, false);
  hlasUdalost(s.prijem.prijmi(prenos::Konec{}));
}

// ---- listings ("FE", "FT", "FS") and what nobody can read: the panel's listing callback ----

void prijmiChybuVypisu(const prenos::VypisChyba& e) {
  if (const NaVypisSouboru naVypis = precti(strana().naVypis)) naVypis(e.Cesta, {}, false, e.Chyba);
}

void prijmiCastVypisu(prenos::Vypis c) {
  auto& s = strana();
  const NaVypisSouboru naVypis = precti(s.naVypis);
  if (!naVypis) return;
  // A machine that never answers "FN" still answers listings.
  vyjednanoBezOdpovedi();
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

void prijmiCelyVypis(const prenos::Vypis& v) {
  const NaVypisSouboru naVypis = precti(strana().naVypis);
  if (!naVypis) return;
  vyjednanoBezOdpovedi();
  naVypis(v.Cesta, v.Polozky, v.Oriznuto, "");
}

// A transfer message this side cannot read is logged and dropped; anything else it cannot read
// fails the listing the panel waits for.
void nerozumim(std::string_view tag) {
  if (prenos::JeTagPrenosu(tag)) {
    zaklad::loguj("soubory: poškozená odpověď, zahazuji");
    return;
  }
  const NaVypisSouboru naVypis = precti(strana().naVypis);
  if (!naVypis) return;
  vyjednanoBezOdpovedi();
  zaklad::loguj("soubory: poškozená odpověď, zahazuji");
  naVypis("", {}, false, "Odpověď vzdáleného stroje se nedala přečíst.");
}

// One message of a file channel, only of the current one: read once, each kind to its handler.
void prijmi(const std::shared_ptr<webrtc::DataChannel>& k, Pohled z) {
  auto& s = strana();
  NaVolno naVolno;
  NaVysledekAkce naVysledek;
  {
    std::lock_guard l(s.zamek);
    if (s.kanal != k) return;  // an answer to what was asked on a channel no longer shown
    naVolno = s.naVolno;
    naVysledek = s.naVysledek;
  }
  const KanalNavazani n = navazaniNa(k);
  prenos::ZpravaSouboru zprava = prenos::RozbalSoubory(z);
  std::visit(prenos::Obsluhy{
                 [&](const prenos::OdpovedSchopnosti& m) { prijmiSchopnostiStroje(m.Obsah.Verze, m.Obsah.Maska); },
                 [&](const prenos::Manifest& m) {
                   if (auto u = prijmiZahajeniUTechnika(n, m)) hlasZahajeni(*u);
                 },
                 [&](const prenos::Zacatek& m) {
                   if (auto u = s.prijem.prijmi(m)) hlasZahajeni(*u);
                 },
                 [&](const prenos::KusV2& m) { hlasUdalost(s.prijem.prijmi(m)); },
                 [&](const prenos::Kus& m) { hlasUdalost(s.prijem.prijmi(m)); },
                 [&](const prenos::Dokonceni& m) { prijmiDokonceni(m); },
                 [&](const prenos::Konec&) { prijmiKonec(); },
                 [&](const prenos::OdpovedPredpony& m) { prijmiOdpovedPredponyUTechnika(n, m); },
                 [&](const prenos::OverPredponu& m) { prijmiOverPredponuUTechnika(n, m); },
                 [&](prenos::SeznamNedokoncenych& m) { prijmiSeznamNedokoncenych(n, std::move(m.Prenosy)); },
                 [&](const prenos::Rizeni& m) { zastavenoStrojem(m.Kod, std::nullopt); },
                 [&](const prenos::Selhani& m) { zastavenoStrojem(DuvodZrusit, m.Text); },
                 [&](const prenos::Volno& m) {
                   if (naVolno) naVolno(m.Cesta, m.Bajtu);
                 },
                 [&](const prenos::VysledekOperace& m) {
                   if (naVysledek) naVysledek(m.Uspech, m.Chyba);
                 },
                 [&](const prenos::VypisChyba& m) { prijmiChybuVypisu(m); },
                 [&](prenos::CastVypisu& m) { prijmiCastVypisu(std::move(m.Obsah)); },
                 [&](const prenos::CelyVypis& m) { prijmiCelyVypis(m.Obsah); },
                 [&](const prenos::NeznamaZpravaSouboru& m) { nerozumim(m.Tag); },
                 // A request only this side sends: its kind was read, so it has a whole tag.
                 [&](const auto&) { nerozumim({reinterpret_cast<const char*>(z.data()), 2}); },
             },
             zprava);
}

std::shared_ptr<webrtc::DataChannel> aktualni() { return precti(strana().kanal); }

}  // namespace

void PriVypisuSouboru(NaVypisSouboru f) { nastav(strana().naVypis, std::move(f)); }
void PriVolnu(NaVolno f) { nastav(strana().naVolno, std::move(f)); }
void PriVysledkuAkce(NaVysledekAkce f) { nastav(strana().naVysledek, std::move(f)); }

void PripravKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return;
  std::weak_ptr<webrtc::DataChannel> slaby = kanal;
  kanal->onMessage([slaby](webrtc::Message& m) {
    if (auto k = slaby.lock()) prijmi(k, m.data);
  });
  kanal->onClose([slaby] {
    if (auto k = slaby.lock()) OdpojKanalSouboru(k);
  });
}

void OdpojKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return;
  auto& s = strana();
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
      byl = true;
    }
  }
  kanal->close();
  // A version-2 download stays resumable; an upload ends with its own channel; what was asked
  // for on it and has not started will not come.
  if (byl) {
    s.prijem.prerus();
    s.prijem.zapomenOcekavane();
  }
}

void AktivujKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) {
  auto& s = strana();
  std::shared_ptr<webrtc::DataChannel> stary;
  {
    std::lock_guard l(s.zamek);
    stary = std::exchange(s.kanal, kanal);
    // Parts of a listing asked for on the previous channel will not come.
    s.skladanaCesta.clear();
    s.skladane = {};
    s.cekamDalsi = false;
    s.skladaneUseknuto = false;
    if (stary != kanal) s.zastavenoNaposledy = {};
  }
  if (stary && stary != kanal && s.prijem.bezi()) s.prijem.prerus();
  // Answers to what was asked on another channel are not taken.
  if (stary != kanal) s.prijem.zapomenOcekavane();
  zapojObnovu(kanal);
}

void zapojKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) {
  PripravKanalSouboru(kanal);
  AktivujKanalSouboru(std::move(kanal));
}

zaklad::Vysledek<void> overKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return zaklad::selhani("kanál souborů není otevřený");
  switch (kanal->readyState()) {
    case webrtc::DataChannelState::open:
      return {};
    case webrtc::DataChannelState::closing:
    case webrtc::DataChannelState::closed:
      // The machine closes a file channel at once when file transfer is not allowed there.
      return zaklad::selhani(
          "vzdálený stroj přenos souborů odmítl — nejspíš ho nemá povolený (portál → stroj → Přenášet soubory)");
    default:
      return zaklad::selhani("kanál souborů se ještě otevírá, zkus to za chvíli");
  }
}

zaklad::Vysledek<void> posliPoKanalu(Pohled zprava) {
  auto kanal = aktualni();
  if (auto r = overKanalSouboru(kanal); !r) return r;
  return kanal->send(zprava);
}

RizeniPrenosu& rizeniTechnika() { return strana().rizeni; }
prijemSouboru& prijemTechnika() { return strana().prijem; }
KanalNavazani kanalNavazaniTechnika() { return navazaniNa(aktualni()); }

zaklad::Vysledek<void> StahniSoubor(std::string_view slozka, std::string_view jmeno, std::string_view cil,
                                   VolbyPrenosu volby) {
  auto& s = strana();
  const Prenasene co{std::string(jmeno.substr(0, std::min<std::size_t>(jmeno.size(), 255))),
                     volby.cislo ? volby.cislo : NoveCisloPrenosu()};
  const std::string& nazev = co.jmeno;
  const auto kanal = aktualni();
  s.prijem.OcekavejStazeni(nazev, std::string(cil), std::nullopt, co.cislo, volby.prepsat);
  nastavStahovane(co);
  auto r = overKanalSouboru(kanal);
  if (r) {
    hlasPrenos(co, "žádám o soubor", DruhBezi);
    r = kanal->send(prenos::ZabalStahni(nazev, slozka));
  }
  if (!r) nezacalo(co.cislo);
  return r;
}

zaklad::Vysledek<void> PosliSouborDo(std::string_view mistni, std::string_view jmeno, std::string_view slozka,
                                     std::string_view podslozka, VolbyPrenosu volby) {
  auto& s = strana();
  const auto kanal = aktualni();
  if (auto r = overKanalSouboru(kanal); !r) return r;
  const std::string zdroj(mistni), nazev(jmeno);
  const std::string cesta = soubory::Krok(zdroj, nazev);
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) return zaklad::selhani(soubory::chybaSystemu(cesta, errno));
  if (S_ISDIR(st.st_mode)) return zaklad::selhani("složky se zatím přenášet nedají");
  const auto velikost = static_cast<std::uint64_t>(st.st_size);
  const Prenasene co{nazev, volby.cislo ? volby.cislo : NoveCisloPrenosu()};
  nastavPosilane(co);
  const std::string_view kratke = std::string_view(nazev).substr(0, std::min<std::size_t>(nazev.size(), 255));
  const auto zprava = podslozka.empty()
                          ? prenos::ZabalUloz(velikost, kratke, slozka)
                          : prenos::ZabalUlozDo({velikost, std::string(podslozka), std::string(kratke),
                                                 std::string(slozka)});
  if (auto r = kanal->send(zprava); !r) {
    nezacalo(co.cislo);
    return r;
  }
  std::optional<OdchoziPrenos> popis;
  if (UmiProtistranaObnovu()) {
    if (auto id = NoveIdPrenosu()) popis = OdchoziPrenos{.Id = *id, .Smer = prenos::SmerKeStroji};
  }
  if (popis) zapamatujPrenos(co.cislo, popis->Id, popis->Smer);
  if (!s.ulohy.spust([kanal, zdroj, co, popis] {
        if (auto r = posliSoubor(kanal, zdroj, co.jmeno, strana().rizeni, prubehOdesilani(co), popis); !r) {
          hlasSelhaniOdesilani(co, r.error().text());
        }
      })) {
    nezacalo(co.cislo);
    return zaklad::selhani("odesílání se nespustilo");
  }
  return zaklad::ok();
}

zaklad::Vysledek<void> ZadejVypisSouboru(std::string_view zaklad, std::string_view krok, bool skryte) {
  return posliPoKanalu(prenos::ZabalVypisZadost(
      {.Priznaky = prenos::bajtSkrytych(skryte),
       .Krok = std::string(krok),
       .Zaklad = std::string(zaklad)}));
}

zaklad::Vysledek<void> ZadejMisto(int misto, bool skryte) {
  if (misto < 0 || misto >= prenos::PocetMist) return zaklad::selhani(soubory::ErrNeznameMisto);
  return posliPoKanalu(prenos::ZabalMisto(
      {.Priznaky = prenos::bajtSkrytych(skryte),
       .Misto = static_cast<std::uint8_t>(misto)}));
}

zaklad::Vysledek<void> ZadejVolno(std::string_view cesta) { return posliPoKanalu(prenos::ZabalVolnoZadost(cesta)); }

zaklad::Vysledek<void> SmazSoubor(std::string_view slozka, std::string_view jmeno) {
  return posliPoKanalu(prenos::ZabalSmaz(jmeno, slozka));
}

zaklad::Vysledek<void> PrejmenujSoubor(std::string_view slozka, std::string_view stare, std::string_view nove) {
  return posliPoKanalu(prenos::ZabalPrejmenuj({std::string(stare), std::string(nove), std::string(slozka)}));
}

}  // namespace prikazy
