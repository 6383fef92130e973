#include "prikazy/soubory/technik_soubory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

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
  // The upload in progress as version 2: the machine's echo of its end names it.
  std::optional<prenos::IdPrenosu> idPosilaneho;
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

// A failed download or a failed reception message, reported under the download's name.
void hlasSelhani(const std::string& text) { hlasPrenos(jmenoPrenosu(), "přenos selhal: " + text, DruhSelhalo); }

// What a reception message did, for the panel.
void hlasUdalost(const UdalostPrijmu& u) {
  switch (u.druh) {
    case UdalostPrijmu::Kus:
      return hlasPrubeh(jmenoPrenosu(), "stahuji", u.zapsano, u.velikost, false);
    case UdalostPrijmu::Hotovo: {
      std::string text = "hotovo";
      if (u.zmenen) text = "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku";
      if (u.chybi > 0) {
        text = "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku (o " + soubory::Velikost(u.chybi) +
               " míň)";
      }
      return hlasPrenos(u.jmeno, text, DruhHotovo);
    }
    case UdalostPrijmu::Selhalo:
      return hlasSelhani(u.text);
    default:
      return;
  }
}

// The start of a download ("FB" or "FH").
void hlasZahajeni(const UdalostPrijmu& u) {
  if (u.druh == UdalostPrijmu::Zahajeno) {
    return hlasPrubeh(u.jmeno, u.offset > 0 ? "navazuji" : "stahuji", u.zapsano, u.velikost, true);
  }
  if (u.druh != UdalostPrijmu::Selhalo) return;
  if (u.text == "přenos byl zrušen") {
    zaklad::loguj("soubory: {} — zahájení zrušeného přenosu, zahazuji", zaklad::uvozovky(u.jmeno));
    return;
  }
  const std::string text = u.text == "rozepsaná data už nejsou, stáhni soubor znovu" ? u.text : "nejde uložit: " + u.text;
  hlasPrenos(u.jmeno, text, DruhSelhalo);
}

// The machine's echo of a finished upload ("FI"/"FK"), only for the upload in progress.
void dokoncenoNahravani(const std::optional<prenos::IdPrenosu>& id, bool zmenen) {
  auto& s = strana();
  std::string jmeno;
  {
    std::lock_guard l(s.zamek);
    if (id != s.idPosilaneho) return;  // an echo of another upload
    s.idPosilaneho.reset();
  }
  jmeno = jmenoPosilaneho();
  if (jmeno.empty()) return;
  nastavJmenoPosilaneho("");
  hlasPrenos(jmeno,
             zmenen ? "hotovo — soubor se během přenosu měnil, přeneseno k okamžiku začátku" : "hotovo", DruhHotovo);
}

// The machine stopped or refused what runs here ("FY", "FX"): one report, under the name of what
// it stopped (the download, else the upload).
void zastavenoStrojem(std::uint8_t kod, std::optional<std::string> textStroje, Pohled z) {
  auto& s = strana();
  const bool stahuje = s.prijem.bezi();
  const bool posilal = s.rizeni.zastav(kod);
  std::string jmeno = stahuje ? jmenoPrenosu() : jmenoPosilaneho();
  std::string text;
  if (stahuje) {
    if (textStroje) {
      (void)s.prijem.prijmi(z);  // the sender's "FX": what came is discarded
      text = *textStroje;
    } else {
      text = s.prijem.naloz(kod);
    }
  } else if (posilal || !jmeno.empty()) {
    text = textStroje ? *textStroje : kod == DuvodZrusit ? "zrušeno" : "zastaveno";
    nastavJmenoPosilaneho("");
    std::lock_guard l(s.zamek);
    s.idPosilaneho.reset();
  } else {
    return;  // nothing runs here that it could concern
  }
  const std::uint8_t druh = textStroje ? DruhSelhalo : kod == DuvodZrusit ? DruhZruseno : DruhZastaveno;
  zaklad::loguj("soubory: {} — {}", zaklad::uvozovky(jmeno), zaklad::bezRidicich(text));
  hlasPrenos(jmeno, text, druh);
}

// The transfer messages of the current channel; false when the message is none of them.
bool prijmiKusUTechnika(const std::shared_ptr<webrtc::DataChannel>& k, Pohled z) {
  auto& s = strana();
  if (auto m = prenos::RozbalSchopnostiOdpoved(z)) {
    prijmiSchopnostiStroje(m->Verze, m->Maska);
    return true;
  }
  const KanalNavazani n = navazaniNa(k);
  if (auto u = prijmiZahajeniUTechnika(n, z)) {
    hlasZahajeni(*u);
    return true;
  }
  if (prijmiOdpovedPredponyUTechnika(n, z) || prijmiOverPredponuUTechnika(n, z) || prijmiSeznamNedokoncenych(n, z)) {
    return true;
  }
  if (auto d = prenos::RozbalDokonceni(z); d && !s.prijem.bezi()) {
    dokoncenoNahravani(d->Id, d->ZdrojSeZmenil);
    return true;
  }
  if (prenos::JeKonec(z) && !s.prijem.bezi()) {
    dokoncenoNahravani(std::nullopt, false);
    return true;
  }
  if (auto kod = prenos::RozbalRizeni(z)) {
    zastavenoStrojem(*kod, std::nullopt, z);
    return true;
  }
  if (auto fx = prenos::RozbalSelhani(z)) {
    zastavenoStrojem(DuvodZrusit, *fx, z);
    return true;
  }
  if (auto u = s.prijem.prijmi(z)) {
    if (prenos::RozbalZacatek(z)) hlasZahajeni(*u);
    else hlasUdalost(*u);
    return true;
  }
  return jeZpravaPrenosu(z);
}

// Listings, "FE" and what nobody can read.
void prijmiVypis(Pohled z) {
  auto& s = strana();
  const NaVypisSouboru naVypis = precti(s.naVypis);
  if (!naVypis) return;
  if (auto e = prenos::RozbalVypisChybu(z)) return naVypis(e->Cesta, {}, false, e->Chyba);
  // A machine that never answers "FN" still answers listings.
  vyjednanoBezOdpovedi();
  if (auto c = prenos::RozbalVypisCast(z)) {
    std::vector<prenos::Polozka> hotove;
    {
      std::lock_guard l(s.zamek);
      if (c->Cesta != s.skladanaCesta || !s.cekamDalsi) {
        s.skladanaCesta = c->Cesta;
        s.skladane.clear();
      }
      for (auto& p : c->Polozky) s.skladane.push_back(std::move(p));
      s.cekamDalsi = c->Dalsi;
      if (c->Dalsi) return;
      hotove = std::move(s.skladane);
      s.skladane = {};
      s.skladanaCesta.clear();
    }
    return naVypis(c->Cesta, hotove, c->Oriznuto, "");
  }
  if (auto v = prenos::RozbalVypisOdpoved(z)) return naVypis(v->Cesta, v->Polozky, v->Oriznuto, "");
  zaklad::loguj("soubory: poškozená odpověď, zahazuji");
  naVypis("", {}, false, "Odpověď vzdáleného stroje se nedala přečíst.");
}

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
  if (prijmiKusUTechnika(k, z)) return;
  if (auto v = prenos::RozbalVolnoOdpoved(z)) {
    if (naVolno) naVolno(v->Cesta, v->Bajtu);
    return;
  }
  if (auto a = prenos::RozbalVysledek(z)) {
    if (naVysledek) naVysledek(a->Uspech, a->Chyba);
    return;
  }
  prijmiVypis(z);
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
    auto& s = strana();
    {
      std::lock_guard l(s.zamek);
      auto k = slaby.lock();
      if (!k || s.kanal != k) return;
      s.kanal.reset();
    }
    // A version-2 download stays resumable; an upload ends with its own channel.
    s.prijem.prerus();
  });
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
  }
  if (stary && stary != kanal && s.prijem.bezi()) s.prijem.prerus();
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

zaklad::Vysledek<void> StahniSoubor(std::string_view slozka, std::string_view jmeno, std::string_view cil) {
  auto& s = strana();
  const std::string nazev(jmeno.substr(0, std::min<std::size_t>(jmeno.size(), 255)));
  const auto kanal = aktualni();
  s.prijem.OcekavejStazeni(nazev, std::string(cil));
  nastavJmenoPrenosu(nazev);
  if (auto r = overKanalSouboru(kanal); !r) return r;
  hlasPrenos(nazev, "žádám o soubor", DruhBezi);
  return kanal->send(prenos::ZabalStahni(nazev, slozka));
}

zaklad::Vysledek<void> PosliSouborDo(std::string_view mistni, std::string_view jmeno, std::string_view slozka,
                                     std::string_view podslozka) {
  auto& s = strana();
  const auto kanal = aktualni();
  if (auto r = overKanalSouboru(kanal); !r) return r;
  const std::string zdroj(mistni), nazev(jmeno);
  const std::string cesta = soubory::Krok(zdroj, nazev);
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) return zaklad::selhani(soubory::chybaSystemu(cesta, errno));
  if (S_ISDIR(st.st_mode)) return zaklad::selhani("složky se zatím přenášet nedají");
  const auto velikost = static_cast<std::uint64_t>(st.st_size);
  nastavJmenoPosilaneho(nazev);
  const std::string_view kratke = std::string_view(nazev).substr(0, std::min<std::size_t>(nazev.size(), 255));
  const auto zprava = podslozka.empty()
                          ? prenos::ZabalUloz(velikost, kratke, slozka)
                          : prenos::ZabalUlozDo({velikost, std::string(podslozka), std::string(kratke),
                                                 std::string(slozka)});
  if (auto r = kanal->send(zprava); !r) return r;
  std::optional<OdchoziPrenos> popis;
  if (UmiProtistranaObnovu()) {
    if (auto id = NoveIdPrenosu()) popis = OdchoziPrenos{.Id = *id, .Smer = prenos::SmerKeStroji};
  }
  {
    std::lock_guard l(s.zamek);
    s.idPosilaneho = popis ? std::optional(popis->Id) : std::nullopt;
  }
  if (!s.ulohy.spust([kanal, zdroj, nazev, popis] {
        posliSoubor(kanal, zdroj, nazev, strana().rizeni, prubehOdesilani(nazev), popis);
      })) {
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
