#include "prikazy/soubory/technik_soubory.hpp"

#include <mutex>
#include <utility>

#include "prikazy/soubory/kanal_souboru.hpp"
#include "soubory/soubory.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

namespace {

using zaklad::Pohled;

using PrenosyTechnika = std::function<void(const std::shared_ptr<webrtc::DataChannel>&, Pohled)>;

struct stranaTechnika {
  std::mutex zamek;  // the technician lock: never held while a callback runs or a message goes out
  std::shared_ptr<webrtc::DataChannel> kanal;  // the current file channel
  NaVypisSouboru naVypis;
  NaPrenosSouboru naPrenos;
  NaVolno naVolno;
  NaVysledekAkce naVysledek;
  // The listing being put together from "FT" parts.
  std::string skladanaCesta;
  std::vector<prenos::Polozka> skladane;
  bool cekamDalsi = false;
  // The transfer messages of the current channel ("FM", "FB", "FC", "FH", "FX", ...). The transfer
  // code fills it; until then `bezPrenosu` answers them.
  PrenosyTechnika prenosy;
};

stranaTechnika& strana() {
  static stranaTechnika s;
  return s;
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

// No download or upload was asked for here: a machine that starts one is told to stop.
void bezPrenosu(const std::shared_ptr<webrtc::DataChannel>& k, Pohled z) {
  const std::string_view tag = tagZpravy(z);
  if (tag == "FM") return;
  if (auto o = prenos::RozbalOverPredponu(z)) {
    posli(k, prenos::ZabalOdpovedPredpony({.Id = o->Id, .Kod = prenos::PredponaNelze}));
    return;
  }
  zaklad::loguj("soubory: stroj poslal {}, ale žádný přenos tu neběží — zahazuji", zaklad::bezRidicich(tag));
  if (tag == "FB" || tag == "FH") posli(k, prenos::ZabalRizeni(prenos::RizeniZrusit));
}

// Listings, "FE" and what nobody can read.
void prijmiVypis(Pohled z) {
  auto& s = strana();
  const NaVypisSouboru naVypis = precti(s.naVypis);
  if (!naVypis) return;
  if (auto e = prenos::RozbalVypisChybu(z)) return naVypis(e->Cesta, {}, false, e->Chyba);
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
  PrenosyTechnika prenosy;
  NaVolno naVolno;
  NaVysledekAkce naVysledek;
  {
    std::lock_guard l(s.zamek);
    if (s.kanal != k) return;  // an answer to what was asked on a channel no longer shown
    prenosy = s.prenosy;
    naVolno = s.naVolno;
    naVysledek = s.naVysledek;
  }
  if (jeZpravaPrenosu(z) || tagZpravy(z) == "FM") return prenosy ? prenosy(k, z) : bezPrenosu(k, z);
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
void PriPrenosuSouboru(NaPrenosSouboru f) { nastav(strana().naPrenos, std::move(f)); }
void PriVolnu(NaVolno f) { nastav(strana().naVolno, std::move(f)); }
void PriVysledkuAkce(NaVysledekAkce f) { nastav(strana().naVysledek, std::move(f)); }

NaPrenosSouboru obsluhaPrenosuSouboru() { return precti(strana().naPrenos); }

void PripravKanalSouboru(const std::shared_ptr<webrtc::DataChannel>& kanal) {
  if (!kanal) return;
  std::weak_ptr<webrtc::DataChannel> slaby = kanal;
  kanal->onMessage([slaby](webrtc::Message& m) {
    if (auto k = slaby.lock()) prijmi(k, m.data);
  });
  kanal->onClose([slaby] {
    auto& s = strana();
    std::lock_guard l(s.zamek);
    if (auto k = slaby.lock(); k && s.kanal == k) s.kanal.reset();
  });
}

void AktivujKanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) {
  auto& s = strana();
  std::lock_guard l(s.zamek);
  s.kanal = std::move(kanal);
  // Parts of a listing asked for on the previous channel will not come.
  s.skladanaCesta.clear();
  s.skladane = {};
  s.cekamDalsi = false;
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
