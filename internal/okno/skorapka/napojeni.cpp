/*
 * Joins the parts of the main window's shell: the frame painter, edit fields, input, popup menu,
 * detached window, pill, question window and session areas. The constructor builds them and
 * installs event handlers and paint hooks; napojPosty fills the callbacks through which sk_ drives
 * them. After a paint, poKresleni brings the child windows into line with the state in o_ and
 * reacts to what changed since the last one. The field methods translate between NativniPole, used
 * in their signatures, and DruhPole, used by the edit fields.
 */
#include "okno/skorapka/napojeni.hpp"

#include <optional>
#include <utility>

#include "okno/most/zokna.hpp"
#include "okno/obrazovky/obsah.hpp"

namespace okno {

namespace {

// Okno is the window itself and no field, so it gives nothing, and callers must handle that.
std::optional<DruhPole> druh(NativniPole p) {
  switch (p) {
    case NativniPole::Email: return DruhPole::Email;
    case NativniPole::Heslo: return DruhPole::Heslo;
    case NativniPole::KodPozvanky: return DruhPole::Pozvanka;
    case NativniPole::Cislo: return DruhPole::Cislo;
    case NativniPole::Prejmenovani: return DruhPole::Prejmenovani;
    case NativniPole::HledaniVlevo: return DruhPole::Hledani0;
    case NativniPole::HledaniVpravo: return DruhPole::Hledani1;
    case NativniPole::Okno: return std::nullopt;
  }
  return std::nullopt;
}

NativniPole nativni(DruhPole p) {
  switch (p) {
    case DruhPole::Email: return NativniPole::Email;
    case DruhPole::Heslo: return NativniPole::Heslo;
    case DruhPole::Pozvanka: return NativniPole::KodPozvanky;
    case DruhPole::Cislo: return NativniPole::Cislo;
    case DruhPole::Prejmenovani: return NativniPole::Prejmenovani;
    case DruhPole::Hledani0: return NativniPole::HledaniVlevo;
    case DruhPole::Hledani1: return NativniPole::HledaniVpravo;
  }
  return NativniPole::Okno;
}

}  // namespace

SpojenaSkorapka::SpojenaSkorapka(HlavniOkno& o, Skorapka& sk, SystemOken& system, StavyOkna& stavy)
    : o_(o),
      sk_(sk),
      system_(system),
      kresleni_([](std::string_view r) { zaloguj(r); }),
      pole_(o, {.provedAkci = [this](int id) { provedAkci(id); },
                .doSchranky = [this](std::string t) { o_.schranka().nastav(t); },
                .zeSchranky = [this](std::function<void(std::string)> f) { o_.schranka().vloz(std::move(f)); }}),
      vstup_(o, sk.hodnoty(), *this, stavy),
      nabidka_(nabidkaHlavnihoOkna(o, kresleni_, [this](int id) { provedAkci(id); })),
      pilulka_(o.displej()) {
  vstup_.napojPole(&pole_);
  nastavObrazovky(kresleni_, &sk_.hodnoty());
  vytrzene_ = vytrzeneHlavnihoOkna(o, kresleni_,
                                   {.provedAkci =
                                        [this](int id) {
                                          // Tabs and menus of the detached window are its own.
                                          HodnotySkorapky& h = sk_.hodnoty();
                                          // Raised only for the length of the call, so that a
                                          // later action from the main window is not taken for one
                                          // of the detached window.
                                          h.vytrzeneKlika = true;
                                          provedAkci(id);
                                          h.vytrzeneKlika = false;
                                        },
                                    .umistiPilulku = [this] { umistiPilulku(); }});
  // The lambda uses vytrzene_ without a check, so it is connected only once that object exists.
  vstup_.napojKlavesyJinde([this](const XIDeviceEvent& e) { return vytrzene_->klavesa(e); });
  napojPilulku(o, pilulka_);
  otazka_ = std::make_unique<OknoOtazky>(
      o.displej(), o.okno(),
      HakyOtazky{
          .obdelnik = [this]() -> std::optional<x11::Obdelnik> {
            if (!Kresleni::kresleniOtazkaNadRelaci(o_.stav(), false)) return std::nullopt;
            const ObdelnikOkna m = sk_.mistoProRelaci();
            return x11::Obdelnik{m.x, m.y, m.sirka, m.vyska};
          },
          .kresli =
              [this](platno::Platno& p, const x11::Obdelnik& kde) {
                kresleni_.kresleniKresliOknoOtazky(o_.stav(), o_.zasahy(), p, {kde.x, kde.y, kde.sirka, kde.vyska});
              }});
  plochy_ = std::make_unique<PlochyRelaci>(o.displej(), o.okno(),
                                           [this] { return o_.stav().kresleniObrazovka() == obrazovka::Technik; });
  // Raised after the pill and the menu when the video comes up: the question stays on top.
  o.pridejObsluhu([this](XEvent& e) {
    plochy_->udalost(e);
    otazka_->udalost(e);
    // What the two calls return is ignored: neither claims the event, so other handlers still get
    // it.
    return false;
  });
  // The frame, the fields over it, then the popup-menu window follows the open menu.
  o.nastavKresleni(pole_.sPoli([this](platno::Platno& p, int sirka,
                                      int vyska) { kresleni_.kresleniKresli(o_.stav(), o_.zasahy(), p, sirka, vyska); },
                               [this] { return vstup().podOtazkou(); }));
  // Registered this late because poKresleni uses plochy_, nabidka_, otazka_ and vytrzene_ without
  // checking them.
  o.poKresleni([this] { poKresleni(); });
  napojPosty();
}

void SpojenaSkorapka::poKresleni() {
  // The menu raises itself when shown, so the question is placed after it.
  plochy_->posad();
  nabidka_->posad();
  otazka_->posad();
  // Another screen than the console hides the pill with the session; the console's return shows
  // them again, whether or not the window manager gave the console back its size.
  if (const int obrazovka = o_.stav().kresleniObrazovka(); std::exchange(obrazovka_, obrazovka) != obrazovka) {
    // std::exchange has already stored the new screen, so this block runs once per change and not
    // after each paint.
    if (obrazovka == okno::obrazovka::Technik) sk_.konzoleZpet();
    umistiPilulku();
  }
  // The keyboard leaves an edit field a question covers, and goes back to it when the question goes.
  const bool pod = vstup().podOtazkou();
  if (pod != podOtazkou_) {
    // Stored before the focus moves, so a paint caused by that move finds no change.
    podOtazkou_ = pod;
    if (pod) {
      // Okno here means that no field had the keyboard. On the way back the remembered field gets
      // it only if no other field took it meanwhile.
      poleZaOtazkou_ = fokusovane();
      if (poleZaOtazkou_ != NativniPole::Okno) fokus(NativniPole::Okno);
    } else if (const NativniPole f = std::exchange(poleZaOtazkou_, NativniPole::Okno);
               f != NativniPole::Okno && fokusovane() == NativniPole::Okno) {
      fokus(f);
    }
  }
  // A question opened or answered: the detached window shows it too, and the pill gives way to it.
  const bool otazka = o_.stav().kresleniSouboryJeOtazka();
  // The steps below are for the moment a question appears or goes, not for each paint.
  if (otazka == otazkaOtevrena_) return;
  otazkaOtevrena_ = otazka;
  vytrzene_->prekresli();
  umistiPilulku();
}

void SpojenaSkorapka::napojPosty() {
  NapojeniSkorapky& n = sk_.napojeni;
  n.posadPole = [this] { umistiPole(); };
  n.fokusPole = [this](int k) {
    switch (k) {
      case PoleEmail: return fokus(NativniPole::Email);
      case PoleKodPozvanky: return fokus(NativniPole::KodPozvanky);
      case PoleCislo: return fokus(NativniPole::Cislo);
      default: return fokus(NativniPole::Okno);
    }
  };
  n.posadNabidku = [this] { nabidka_->posad(); };
  n.pilulka = [this](std::string_view text) {
    pilulka_.nastavText(text);
    if (pilulka_.okno() == None) pilulka_.vytvor(o_.okno());
    umistiPilulku();
  };
  n.posadPilulku = [this] { umistiPilulku(); };
  n.vytrhni = [this](const zpravy::PozadejOVytrzeni& z) {
    vytrzene_->nastavTitulek(z.titulek);
    vytrzene_->vytvor(z.sirka, z.vyska, o_.stav().kresleniMeritko());
    umistiPilulku();
  };
  n.zavriVytrzenou = [this] {
    vytrzene_->zavri(&pilulka_, o_.okno());
    // oknaPilulky looks at the detached window too, so the pill is placed anew once that has been
    // closed.
    umistiPilulku();
  };
  n.vytrzenouDoPopredi = [this] { vytrzene_->doPopredi(); };
  n.prekresliVytrzenou = [this] { vytrzene_->prekresli(); };
  n.ramecek = [this](bool zapnout, std::string_view technik) {
    // Switching off never creates the frame; the first switching on does. If it could not be
    // created, ramecek_ stays empty and the next request tries again.
    if (!zapnout) {
      if (ramecek_) ramecek_->vypniRamec();
      return;
    }
    if (!ramecek_) ramecek_ = ramecekHlavnihoOkna(o_);
    if (!ramecek_ || !ramecek_->zapniRamec(technik)) zaloguj("⚠ okno: rámeček zákazníka se nepodařilo ukázat");
  };
  n.obnovCast = [this](const ObdelnikPixelu& r) { o_.obnov(r); };
  n.smazHledaniSouboru = [this](int panel) {
    // Panel 0 is the left one; any other number means the right.
    vyprazdniPole(panel == 0 ? NativniPole::HledaniVlevo : NativniPole::HledaniVpravo);
  };
}

// The fields are painted together with the frame, so their new places show only after a repaint.
void SpojenaSkorapka::umistiPole() {
  pole_.rozmisti();
  o_.obnov();
}

void SpojenaSkorapka::fokus(NativniPole p) {
  const std::optional<DruhPole> d = druh(p);
  // Id 0 stands for no field, which is how the keyboard returns to the window.
  pole_.fokusNa(d ? idPole(*d) : 0);
}

NativniPole SpojenaSkorapka::fokusovane() {
  const std::optional<DruhPole> d = pole_.editace().fokus();
  return d ? nativni(*d) : NativniPole::Okno;
}

// Returns a copy, which later typing does not change; Okno gives an empty text.
std::string SpojenaSkorapka::textPole(NativniPole p) {
  const std::optional<DruhPole> d = druh(p);
  return d ? std::string(pole_.editace().pole(*d).text()) : std::string();
}

void SpojenaSkorapka::vyprazdniPole(NativniPole p) {
  const std::optional<DruhPole> d = druh(p);
  if (!d) return;
  pole_.editace().pole(*d).vymaz();
  o_.obnov();
}

// Does nothing until the number is complete, so callers need not check that first.
void SpojenaSkorapka::pripojKodem() {
  const StavKresleni& s = o_.stav();
  if (s.kresleniCisloUplne()) chceKodZOkna(s.kresleniCisloText().c_str());
}

void SpojenaSkorapka::umistiPilulku() {
  if (pilulka_.okno() == None) return;  // made by the first metrics text
  pilulka_.umisti(o_.stav(), oknaPilulky(o_, *vytrzene_));
}

}  // namespace okno
