// The posted updates of the customer's screens: the number, the connection request, permanent
// access and its rights, who has access, settings, installation and the recording and invitation
// questions.
#include "okno/skorapka/posty.hpp"

#include "okno/most/zokna.hpp"

namespace okno {

void Skorapka::zpracuj(zpravy::UkazKod& z) {
  ukazPoprve();
  s_.kresleniKod(z.cislo);
}

void Skorapka::zpracuj(zpravy::VyprazdniKod&) { s_.kod.vyprazdni(); }

// The answered flag falls and the number is stored before the screen appears, because hiding the
// request later uses both to decide whether an answer still has to go out and for which request.
void Skorapka::zpracuj(zpravy::UkazZadost& z) {
  h_.zadostZodpovezena = false;
  h_.zadostCislo = z.cislo;
  s_.kresleniZadost(z.kdo);
  s_.kresleniNastavObrazovku(obrazovka::Zadost);
  fokus(6);
  o_.doPopredi();
  // Coming forward can be denied by the window manager, so the result is checked and the user's
  // attention asked for only when it did not happen.
  if (!o_.vPopredi()) o_.upozorni();
}

void Skorapka::zpracuj(zpravy::SkryjZadost&) {
  // A hide that arrives after another screen has taken over changes nothing, neither the screen
  // shown nor the answered flag.
  if (s_.kresleniObrazovka() != obrazovka::Zadost) return;
  // A request hidden while still open is answered here with zeros under its stored number. The
  // flag goes up before the call, so a repeated hide cannot answer it twice.
  if (!h_.zadostZodpovezena) {
    h_.zadostZodpovezena = true;
    rozhodlZOkna(0, 0, h_.zadostCislo);
  }
  ukazDomov(false);  // an unlocked technician's home is the console
  fokus(1);
}

void Skorapka::zpracuj(zpravy::PopisTechnika& z) { s_.kresleniPodrobnostiZadosti(z.technik, z.odkud); }

void Skorapka::zpracuj(zpravy::ZvukZadosti&) { zvukZadosti(); }

void Skorapka::zpracuj(zpravy::SouhrnRelace& z) { s_.kresleniSouhrn(z.nadpis, z.veta); }

void Skorapka::zpracuj(zpravy::RamecekZakaznika& z) {
  zaloguj(z.zapnout ? "okno: rámeček zákazníka zapnut" : "okno: rámeček zákazníka vypnut");
  if (napojeni.ramecek) napojeni.ramecek(z.zapnout, z.technik);
}

// The way home comes first and the invitation screen is set after it, so this screen is the one
// that stays. The other handlers here that go home and then set a screen keep the same order.
void Skorapka::zpracuj(zpravy::UkazKodPozvanky& z) {
  ukazDomov(false);
  s_.kresleniPozvankaVymaz();
  s_.kresleniKodPozvankyPozdeji(z.pozdeji);
  s_.kresleniNastavObrazovku(obrazovka::KodPozvanky);
  fokus(18);
  posadPole();
  pole(PoleKodPozvanky);
}

void Skorapka::zpracuj(zpravy::TrvalyCeka& z) { s_.kresleniTrvalyCeka(z.ceka); }

// The painted switch and the copy in h_ change together, so code that reads the copy agrees with
// what the customer sees.
void Skorapka::zpracuj(zpravy::NastavTrvaly& z) {
  s_.kresleniTrvaly(z.zapnuto);
  h_.trvalyPristup = z.zapnuto;
}

void Skorapka::zpracuj(zpravy::UkazPristup& z) {
  s_.kresleniPristupZacni();
  for (const auto& p : z.prava) s_.kresleniPristupPravo(p.Klic, p.Nazev, p.Popis, p.Zapnuto, p.Uplatnuje);
  ukazDomov(false);
  s_.kresleniNastavObrazovku(obrazovka::Pristup);
}

void Skorapka::zpracuj(zpravy::RezimPristupu& z) { s_.kresleniPristupProZapnuti(z.proZapnuti); }

void Skorapka::zpracuj(zpravy::PristupHlaska& z) { s_.kresleniPristupHlaska(z.text, z.priznak); }

void Skorapka::zpracuj(zpravy::ZadostNavic& z) {
  static_assert(NejvicPravNavic == static_cast<std::size_t>(MaxPravNavic),
                "the controller grants only the rows the screen holds");
  s_.kresleniNavicZacni(z.nadpis);
  for (const auto& p : z.prava) {
    // The first row without a name ends the list: names A, B, empty, C draw only A and B. The list
    // of people with access treats gaps differently.
    if (p.Nazev.empty()) break;
    s_.kresleniNavicRadek(p.Nazev, p.Popis, p.Uplatnuje);
  }
  ukazDomov(false);
  s_.kresleniNastavObrazovku(obrazovka::ZadostNavic);
  fokus(30);
}

void Skorapka::zpracuj(zpravy::KdoMaPristup& z) {
  // The list after a change on the screen already shown: the customer keeps the place and
  // the focus, so the next click lands on the card it was aimed at.
  const bool obnova = s_.kresleniObrazovka() == obrazovka::KdoMaPristup;
  // The scroll position is read before the list is rebuilt and put back only when this same screen
  // was already showing.
  const float posun = s_.posunKdoMaPristup;
  s_.kresleniKdoMaPristupZacni(z.hlavicka1, z.hlavicka2);
  for (const auto& t : z.technici) {
    // An empty name is skipped and does not end the list, so entries after a gap are still drawn.
    if (t.jmeno.empty()) continue;
    s_.kresleniKdoMaPristupRadek(t.jmeno, t.naposledy, t.odebrano, static_cast<std::int32_t>(t.prava));
  }
  s_.kresleniPristupHlaska("", false);  // a new list: an earlier failure is over
  if (obnova) {
    s_.posunKdoMaPristup = posun;  // the painter clamps it to the new list
  } else {
    ukazDomov(false);
    s_.kresleniNastavObrazovku(obrazovka::KdoMaPristup);
    fokus(49);
  }
}

void Skorapka::zpracuj(zpravy::UkazNastaveni& z) {
  s_.kresleniNastaveniZakaznika(z.poPrihlaseni, z.nainstalovano, z.pristup);
  ukazDomov(false);
  s_.kresleniNastavObrazovku(obrazovka::NastaveniZakaznika);
}

void Skorapka::zpracuj(zpravy::NabidniInstalaci& z) { s_.kresleniNabidniInstalaci(z.nabidnuta); }

// Starts the installation screen from phase 0 with an empty step text, so nothing from an earlier
// attempt is left on it. The later handlers move it to phase 2 when it is done and to phase 3 when
// it failed.
void Skorapka::zpracuj(zpravy::OtevriInstalaci& z) {
  s_.kresleniFazeInstalace(0);
  s_.kresleniKrokInstalace("");
  s_.kresleniInstalaceProTrvaly(z.kTrvalemu);
  s_.kresleniNastavObrazovku(obrazovka::Instalace);
  fokus(116);
  naCelouPlochu(false);
  posadPole();
}

void Skorapka::zpracuj(zpravy::JmenoStroje& z) { s_.kresleniInstalaceStroj(z.jmeno); }

void Skorapka::zpracuj(zpravy::InstalaceKrok& z) { s_.kresleniKrokInstalace(z.text); }

void Skorapka::zpracuj(zpravy::InstalaceHotova& z) {
  s_.kresleniKrokInstalace(z.veta);
  s_.kresleniFazeInstalace(2);
  fokus(118);
}

void Skorapka::zpracuj(zpravy::InstalaceNezdar& z) {
  s_.kresleniNezdarInstalace(z.nadpis, z.vysvetleni, z.rada, z.detail, z.naMiste, z.castecne);
  s_.kresleniFazeInstalace(3);
  // A partly finished installation puts the focus on a different control than a complete failure,
  // which shares its focus with the finished state.
  fokus(z.castecne ? 34 : 118);
}

void Skorapka::zpracuj(zpravy::DotazNaNahravani& z) {
  // Only the first question records where to return to. If a second one arrives while the first is
  // showing, saving again would record the question screen itself as the place to go back to. The
  // minimised state is also read here, before the calls below bring the window up.
  if (!dotazUkazan_) {
    dotazObrazovka_ = s_.kresleniObrazovka();
    dotazFokus_ = z_.kresleniFokus();
    bylZmensen_ = o_.zmenseno();
  }
  dotazUkazan_ = true;
  s_.kresleniDotazNahravani(z.technik, z.nabidnoutVzdy);
  s_.kresleniNastavObrazovku(obrazovka::DotazNahravani);
  fokus(2954);
  ukazPoprve();
  o_.navrchu(true);
  o_.doPopredi();
  if (!o_.vPopredi()) o_.upozorni();
}

void Skorapka::zpracuj(zpravy::ZrusDotazNaNahravani&) { uzavriDotazNahravani(-1); }

void Skorapka::zpracuj(zpravy::JenDotazNahravani&) { jenDotaz_ = true; }

void Skorapka::zpracuj(zpravy::ZneniSouhlasu& z) {
  s_.kresleniZneniSouhlasu(z.nadpis, z.poznamka, z.prijmout, z.odmitnout);
  for (const auto& b : z.body) {
    if (!b.empty()) s_.kresleniBodSouhlasu(b);
  }
}

// The message comes by non-const reference because its reply is moved out of it. The texts are
// separate members and can still be read afterwards.
void Skorapka::zpracuj(zpravy::Pozvani& z) {
  pozvani_ = std::move(z.odpoved);  // an older question still waiting is refused with it
  s_.kresleniOtazkaPozvani(z.technik, z.poznamka, z.veta);
  s_.kresleniNastavObrazovku(obrazovka::OtazkaPozvani);
  fokus(9);
  naCelouPlochu(false);
  posadPole();
  o_.doPopredi();
  zvukZadosti();
}

}  // namespace okno
