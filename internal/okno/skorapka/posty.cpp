#include "okno/skorapka/posty.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "okno/most/zokna.hpp"
#include "okno/obrazovky/panel_relace.hpp"
#include "okno/zasahy/vstup.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

void zaloguj(std::string_view radek) {
  const std::string r(zaklad::orizniNaHraniciZnaku(radek, 1023));
  zapisZOkna(r.c_str());
}

void Skorapka::ukazDomov(bool parovani) {
  parovaniRozlozeni_ = parovani;
  const int ted = s_.kresleniObrazovka();
  if (parovani || (ted != obrazovka::PrihlaseniEmailem && ted != obrazovka::Instalace && ted != obrazovka::Nacitani)) {
    s_.kresleniNastavObrazovku(parovani            ? obrazovka::PrihlaseniProhlizecem
                               : h_.technikOdemcen ? obrazovka::Technik
                                                   : obrazovka::Domov);
  }
  naCelouPlochu(s_.kresleniObrazovka() == obrazovka::Technik);
  pole(PoleZadne);
  obnovOkno();
}

void Skorapka::obnovOkno() {
  const bool technik = s_.kresleniObrazovka() == obrazovka::Technik;
  if (h_.technikOdemcen && technik != celaPlocha_) naCelouPlochu(technik);
  o_.obnov();
  if (napojeni.posadNabidku) napojeni.posadNabidku();
}

void Skorapka::ukazPoprve() {
  if (prvniUkazano_) return;
  prvniUkazano_ = true;
  o_.zrusCasovac(casovac::PrvniUkazani);
  o_.ukaz();
  if (h_.technikOdemcen && !parovaniRozlozeni_) pole(PoleCislo);
}

void Skorapka::naCelouPlochu(bool zapnout) {
  zaloguj(fmt::format("okno: naCelouPlochu({}), teď {}, technikOdemcen {}, viditelné {}", int{zapnout},
                      int{celaPlocha_}, int{h_.technikOdemcen}, int{o_.videt()}));
  if (zapnout == celaPlocha_) return;
  celaPlocha_ = zapnout;
  o_.rozlozeniTechnika(zapnout);
  o_.obnov();
}

void Skorapka::casovacVyprsel(int id) {
  switch (id) {
    case casovac::HlaskaRelace:
      o_.zrusCasovac(id);
      s_.kresleniHlaskaRelace("");
      obnovOkno();
      break;
    case casovac::PrvniUkazani: ukazPoprve(); break;
    case casovac::Hodiny:
      // Only the session's running clock changes with the time.
      if (const std::optional<ObdelnikPixelu> r = kresleniObdelnikCasu(s_)) {
        if (napojeni.obnovCast) napojeni.obnovCast(*r);
        else o_.obnov();
      }
      break;
    default:
      o_.zrusCasovac(id);
      s_.kresleniSkryjToast();
      obnovOkno();
      break;
  }
}

void Skorapka::zavreni() {
  if (dotazUkazan_) {
    uzavriDotazNahravani(0);  // closing refuses the recording
    return;
  }
  if (naPozadi_) {
    pridejIkonu();
    if (ikona_) {
      o_.skryj();
      return;
    }
  }
  odeberIkonu();
  o_.znic();
}

void Skorapka::listaOtevrit() { o_.doPopredi(); }

void Skorapka::listaUkoncit() {
  odeberIkonu();
  naPozadi_ = false;
  o_.znic();
}

void Skorapka::pridejIkonu() {
  if (ikona_) return;
  ikona_ = o_.pridejIkonu();
}

void Skorapka::odeberIkonu() {
  if (!ikona_) return;
  o_.odeberIkonu();
  ikona_ = false;
}

ObdelnikOkna Skorapka::mistoProRelaci() {
  const int sirka = o_.sirka(), vyska = o_.vyska();
  const int hlavicka = static_cast<int>(s_.kresleniMeritko() * (s_.kresleniJeCelaObrazovka() ? 44 : 85));
  return {0, hlavicka, sirka, std::max(0, vyska - hlavicka)};
}

void Skorapka::ohlasMistoRelace() {
  // Only the console hosts the session: on another screen its views stay hidden and unplaced.
  if (o_.sirka() <= 0 || s_.kresleniObrazovka() != obrazovka::Technik) return;
  const ObdelnikOkna m = mistoProRelaci();
  if (m.vyska > 0) velikostRelaceZOkna(m.x, m.y, m.sirka, m.vyska);
}

void Skorapka::konzoleZpet() {
  // From the customers' small window the console grows, and the size change reports the area (an
  // earlier report of the small one could overtake it); a window the manager kept at the console's
  // size changes none, and is reported here.
  const Velikost nejmene = nejmensiKonzole(s_.kresleniMeritko());
  if (o_.sirka() >= nejmene.sirka && o_.vyska() >= nejmene.vyska) ohlasMistoRelace();
}

void Skorapka::poZmeneVelikosti() {
  obnovOkno();
  ohlasMistoRelace();
  if (napojeni.posadPilulku) napojeni.posadPilulku();
  obnovOkno();
}

void Skorapka::zvukZadosti() {
  if (o_.vPopredi()) return;
  o_.pipni();
  o_.upozorni();
}

void Skorapka::uzavriDotazNahravani(int odpoved) {
  if (!dotazUkazan_) return;
  dotazUkazan_ = false;
  if (jenDotaz_) o_.skryj();
  if (odpoved >= 0) {
    nahravaniRozhodnutoZOkna(odpoved);
    if (jenDotaz_) return;
  } else if (jenDotaz_) {
    o_.znic();
    return;
  }
  if (s_.kresleniObrazovka() == obrazovka::DotazNahravani) {
    s_.kresleniNastavObrazovku(dotazObrazovka_);
    fokus(dotazFokus_);
  }
  o_.navrchu(false);
  if (bylZmensen_) o_.zmensi();
  obnovOkno();
}

void Skorapka::odpovezNaPozvani(int odpoved) {
  if (pozvani_) pozvani_->odpovez(odpoved);
  pozvani_.reset();
  s_.kresleniNastavObrazovku(h_.technikOdemcen ? obrazovka::Technik : obrazovka::Domov);
  naCelouPlochu(h_.technikOdemcen);
  posadPole();
  obnovOkno();
}

void Skorapka::proved(Zprava zprava) {
  const int obrazovkaPred = s_.obrazovka;
  const std::uint64_t zadostPred = h_.zadostCislo;
  const bool otazkaPred = s_.soubory.otazka.otevrena;
  // A question opened, replaced or closed changes what a click answers, as a new screen does.
  const bool otazka = std::holds_alternative<zpravy::OtazkaPanelu>(zprava);
  // A kind without its handler does not compile.
  std::visit([this](auto& z) { zpracuj(z); }, zprava);
  if (s_.obrazovka != obrazovkaPred || h_.zadostCislo != zadostPred || otazka ||
      s_.soubory.otazka.otevrena != otazkaPred) {
    s_.kresleniNovaVerzeObrazovky();
    // A popup menu belongs to what was in front: left open, it would lie over the new screen and
    // take its clicks and keys. Both windows show the one open menu.
    if (s_.kotvaNabidky != 0) {
      s_.kresleniZavriNabidku();
      if (napojeni.prekresliVytrzenou) napojeni.prekresliVytrzenou();
    }
  }
  obnovOkno();
}

}  // namespace okno
