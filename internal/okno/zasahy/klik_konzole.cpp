// The actions of the technician's console: sections, machine and session rows, filters, menus and
// pagers, quick search, the machine card, groups and settings.
#include "okno/zasahy/klik.hpp"

#include "okno/most/zokna.hpp"
#include "okno/zasahy/akce.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {

// The section changes in the drawing state at once, without waiting for an answer from the
// application, and the focus moves to the clicked section.
void Dispecer::sekce(int id, bool) {
  const int n = idy::Sekce.index(id);
  sekceZmenenaZOkna(n);
  s_.kresleniSekce(n);
  fokus(id);
  k_.prekresli();
}

// Machine and session rows.
void Dispecer::radekStroje(int id, bool) {
  // The note is committed before the card closes, because `potvrdPoznamku` needs the chosen
  // machine and returns at once without it.
  if (idy::JinaAkceStroje.obsahuje(id) && s_.kresleniJeVybranStroj()) {
    potvrdPoznamku();
    s_.kresleniOtevriStroj(0);
  }
  // An empty result means that the id stands for no action at the moment, and nothing is sent.
  if (const auto a = akceStroje(s_, id)) {
    switch (a->druh) {
      case AkceStroje::Ukoncit: chceUkoncitStrojZOkna(a->stroj); break;
      case AkceStroje::Sledovat: chceSledovatZOkna(a->stroj); break;
      case AkceStroje::Otevrit:
      case AkceStroje::ZKarty: strojVybranZOkna(a->stroj); break;
    }
  }
}

void Dispecer::kartaStroje(int id, bool) {
  // Machines are opened by a number from 1, as 0 closes the card: the first tile has index 0 and
  // opens 1.
  s_.kresleniOtevriStroj(idy::KartaStroje.index(id) + 1);
  k_.prekresli();
}

// ---- filters, menus, pagers

void Dispecer::filtrStroju(int id, bool) {
  // Filters of machines change just the drawing state; those of sessions below also ask the
  // application for the list again.
  s_.kresleniVyberStav(idy::FiltrStroju.index(id));
  zavriNabidkuAPrekresli();
}

void Dispecer::skupinaZNabidky(int id, bool) {
  s_.kresleniVyberSkupinu(idy::SkupinaZNabidky.index(id));
  // The first id of the range only sets the choice. A later one also leaves the grouped view, and
  // the application is told 0 for groups along with the unchanged tile setting.
  if (id > idy::SkupinaZNabidky.od) {
    s_.seznamSkupin = false;  // the group's machines as a plain list; its choice stays
    zmenaZobrazeniZOkna(0, s_.kresleniJeDlazdice() ? 1 : 0);
  }
  zavriNabidkuAPrekresli();
}

void Dispecer::filtrRelaci(int id, bool) {
  // The filter is set before the sessions are asked for again, so that the new list follows the
  // new choice.
  s_.kresleniNastavFiltrKonce(idy::FiltrRelaci.index(id));
  relaceZnovuZOkna();
  zavriNabidkuAPrekresli();
}

void Dispecer::druhyFiltrStroju(int id, bool) {
  s_.kresleniVyberTechnikaStroju(idy::DruhyFiltrStroju.index(id));
  zavriNabidkuAPrekresli();
}

// The sessions' period, customer and technician menus.
void Dispecer::volbaRelaci(int id, bool) {
  // The last branch takes whatever is neither a period nor a customer as a technician. Another
  // range given this handler needs a test of its own, or its index would be counted from the wrong
  // start.
  if (idy::ObdobiRelaci.obsahuje(id)) s_.kresleniFiltrKdyNastav(idy::ObdobiRelaci.index(id));
  else if (idy::ZakaznikRelaci.obsahuje(id)) s_.kresleniVyberZakaznikaRelaci(idy::ZakaznikRelaci.index(id));
  else s_.kresleniVyberTechnikaRelaci(idy::TechnikRelaci.index(id));
  relaceZnovuZOkna();
  zavriNabidkuAPrekresli();
}

void Dispecer::zrusitFiltryRelaci(int, bool) {
  s_.kresleniZrusFiltryRelaci();
  relaceZnovuZOkna();
  k_.prekresli();
}

void Dispecer::zrusitHledaniAFiltry(int, bool) {
  s_.kresleniPrepniVseRelaci();
  relaceZnovuZOkna();  // the list of the filters cleared, not the empty one of those before
  k_.prekresli();
}

void Dispecer::zrusitFiltryStroju(int, bool) {
  s_.kresleniZrusFiltryStroju();
  k_.prekresli();
}

void Dispecer::mimoNabidku(int, bool) {
  zavriNabidku();
  s_.kresleniSouboryZavriNabidku();
  k_.prekresli();
}

void Dispecer::relaciNaStranku(int id, bool) {
  // The menu index is turned into the number of rows first; the drawing state and the application
  // both get that number, not the index.
  const int n = StavKresleni::kresleniRelaceNaStranceVolba(idy::RelaciNaStranku.index(id));
  s_.kresleniRelaceNaStrance(n);
  relaceNaStranceZOkna(n);
  relaceZnovuZOkna();
  zavriNabidkuAPrekresli();
}

// The sessions' previous, next and numbered pages.
void Dispecer::stranaRelaci(int id, bool) {
  // A numbered button passes its index among the buttons, while the arrows step from the current
  // page: from 3, `DalsiStranaRelaci` asks for 4 and the other arrow for 2.
  if (idy::StranaRelaci.obsahuje(id)) s_.kresleniStranaRelaciOd(idy::StranaRelaci.index(id));
  else s_.kresleniStranaRelaci(s_.kresleniKteraRelaceStrana() + (id == idy::DalsiStranaRelaci ? 1 : -1));
  relaceZnovuZOkna();
  k_.prekresli();
}

void Dispecer::strojuNaStranku(int id, bool) {
  // Machines use the same page sizes as sessions, but no new list is asked for.
  const int n = StavKresleni::kresleniRelaceNaStranceVolba(idy::StrojuNaStranku.index(id));
  s_.kresleniStrojeNaStrance(n);
  strojeNaStranceZOkna(n);
  zavriNabidkuAPrekresli();
}

// The machines' previous, next and numbered pages.
void Dispecer::stranaStroju(int id, bool) {
  if (idy::StranaStroju.obsahuje(id)) s_.kresleniStrankaStrojuOd(idy::StranaStroju.index(id));
  else s_.kresleniStrankaStroju(s_.kresleniKteraStrankaStroju() + (id == idy::DalsiStranaStroju ? 1 : -1));
  k_.prekresli();
}

// ---- quick search and the machine card

void Dispecer::vymazatHledani(int, bool) {
  s_.kresleniHledaniVymaz();
  // Clearing the text asks for the sessions again only in section 2; elsewhere a repaint is
  // enough.
  if (s_.kresleniSekceCislo() == 2) relaceZnovuZOkna();
  k_.prekresli();
}

void Dispecer::zavritUpozorneni(int, bool) {
  s_.kresleniZavriUpozorneni();
  k_.prekresli();
}

void Dispecer::poleHledani(int, bool) {
  s_.kresleniHledaniAktivni(true);
  k_.prekresli();
}

void Dispecer::vysledekHledani(int id, bool) {
  // The machine is read before the search is closed, while its results still stand.
  const int stroj = s_.kresleniVysledekHledani(idy::VysledekHledani.index(id));
  s_.kresleniHledaniAktivni(false);
  s_.kresleniZavriHledani();
  // `stroj` counts from 0. With 5 machines, 4 opens number 5, while −1 or 5 opens none and just
  // closes the search.
  if (stroj >= 0 && stroj < s_.pocetStroju) s_.kresleniOtevriStroj(stroj + 1);
  k_.prekresli();
}

// The card's close button and the dimmed area around it.
void Dispecer::zavritKartu(int, bool) {
  // Committing after the card is closed would report nothing, since no machine would be chosen any
  // more.
  potvrdPoznamku();
  s_.kresleniOtevriStroj(0);
  k_.prekresli();
}

void Dispecer::poznamkaKarty(int, bool) {
  if (s_.kresleniJeVybranStroj()) s_.kresleniUpravaPoznamky(true);
  k_.prekresli();
}

void Dispecer::nahravatKartu(int, bool) {
  const int novy = s_.kresleniPrepniAutomatickeNahravani();
  // A negative result means there is no new setting to report.
  if (novy >= 0) automatickeNahravaniZOkna(s_.kresleniVybranyStrojId(), novy);
  k_.prekresli();
}

// ---- groups and the machines' layout

// Groups on or off, tiles off or on.
void Dispecer::zobrazeniStroju(int id, bool) {
  // `PrepnoutSkupiny` flips the groups and keeps the tiles; the other two ids keep the groups and
  // set the tiles outright. With groups on and tiles off, `DlazdiceZapnout` gives true and true,
  // and a second click changes nothing.
  const bool skupiny = id == idy::PrepnoutSkupiny ? !s_.kresleniJeSeznamSkupin() : s_.kresleniJeSeznamSkupin();
  const bool dlazdice = id == idy::PrepnoutSkupiny ? s_.kresleniJeDlazdice() : id == idy::DlazdiceZapnout;
  s_.kresleniZobrazeniStroju(skupiny, dlazdice);
  zmenaZobrazeniZOkna(skupiny ? 1 : 0, dlazdice ? 1 : 0);
  k_.prekresli();
}

void Dispecer::zalozkaSkupin(int id, bool) {
  // Index 0 is the same choice that `vsechnySkupiny` makes.
  s_.kresleniSkupinaStroju(idy::ZalozkySkupin.index(id));
  k_.prekresli();
}

void Dispecer::vsechnySkupiny(int, bool) {
  s_.kresleniSkupinaStroju(0);
  k_.prekresli();
}

// ---- settings

void Dispecer::akceNastaveni(int id, bool) {
  // Any other settings action ends a running shortcut capture; −1 stands for none.
  s_.kresleniZachytavejZkratku(-1);
  // The id goes out whole, not as an index, because two separate ranges share this handler.
  nastaveniZOkna(id);
}

void Dispecer::zachytitZkratku(int id, bool) {
  s_.kresleniZachytavejZkratku(idy::ZachytitZkratku.index(id));
  k_.prekresli();
}

void Dispecer::podsekceNastaveni(int id, bool) {
  s_.kresleniPodsekceNastaveni(idy::PodsekceNastaveni.index(id));
  k_.prekresli();
}

}  // namespace okno
