/*
 * Turns a hit id into one call of a handler. `provedAkci` first ends a running search or note
 * edit, then finds the id's row by binary search in a table sorted at compile time and calls the
 * member function stored there. Requests and shell steps that need no id share two templates, so
 * they have no handler of their own. The helpers for tabs, the connection request and the note
 * change the drawing state, report to the application and ask the shell to repaint where needed.
 * They share that state through references, so everything here belongs to the window thread.
 */
#include "okno/zasahy/klik.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "okno/most/zokna.hpp"
#include "okno/zasahy/idy.hpp"
#include "zaklad/utf8.hpp"

namespace okno {

// ---- the helpers other parts of the window call too

void Dispecer::fokus(int id) {
  // Keeps whether the ring shows: an action taken from the keyboard keeps it.
  z_.hlavni().fokus = id;
}

// The search and the note are ended independently. A click on the search's clear button, field or
// result leaves the search alone but still ends a note edit. Nothing here asks for a repaint; that
// is left to the action that follows.
void Dispecer::dokonciUpravy(int id) {
  // A result of the search closes it itself, once it has read which machine it is.
  if (id != idy::VymazatHledani && id != idy::PoleHledani && !idy::VysledekHledani.obsahuje(id) &&
      s_.kresleniJeHledaniAktivni()) {
    s_.kresleniHledaniAktivni(false);
    s_.kresleniZavriHledani();
  }
  // A click into the note keeps its edit running, though the search above has already been ended
  // by then.
  if (id == idy::PoznamkaKarty) return;
  if (s_.kresleniJeUpravaPoznamky()) {
    s_.kresleniUpravaPoznamky(false);
    // The note belongs to the chosen machine, so without one the edit just ends and nothing is
    // reported.
    if (s_.kresleniJeVybranStroj()) potvrdPoznamku();
  }
}

// `vytrzeneKlika` decides which window's tab changes, so it must be set before a click from the
// detached window is dispatched. The application gets the same `i` in both cases, −1 for home
// included.
void Dispecer::vyberZalozku(int i) {
  if (h_.vytrzeneKlika) s_.kresleniVyberZalozkuVytrzene(i);
  else s_.kresleniVyberZalozkuHlavni(i);
  zalozkaZOkna(i);
  // The pill follows the visible tab, so it is placed after the tab has changed and before the
  // repaint.
  k_.umistiPilulku();
  k_.prekresli();
  if (k_.maVytrzene()) k_.obnovVytrzene();
}

void Dispecer::rozhodniZadost(bool ano) {
  // The flag is set before the answer goes out, so a second click, or a click after a keyboard
  // answer, sends nothing until the flag is cleared for the next request.
  if (h_.zadostZodpovezena) return;
  h_.zadostZodpovezena = true;
  // The second value can be 1 only together with a yes; a refusal sends 0 and 0. The number ties
  // the answer to the request it was given for.
  rozhodlZOkna(ano ? 1 : 0, ano && s_.kresleniJeNavratPoVypadku() ? 1 : 0, h_.zadostCislo);
}

void Dispecer::potvrdPoznamku() {
  // The row written at the end is `vybranyStroj - 1`, so without a chosen machine there is no row
  // to compare or update.
  if (!s_.kresleniJeVybranStroj()) return;
  const std::string_view nova = zaklad::orizniNaHraniciZnaku(s_.kresleniPoznamkaText(), 1024);
  // Both texts are cut at the same limit before they are compared, so a difference that lies
  // wholly beyond the cut does not count as a change.
  if (nova == zaklad::orizniNaHraniciZnaku(s_.kresleniPoznamkaPuvodni(), 1024)) return;
  // A string_view promises no terminating zero; the copy gives `c_str()` one.
  const std::string text(nova);
  poznamkaZOkna(s_.kresleniVybranyStrojId(), text.c_str());
  // The card's row holds what was reported until the logic refills the rows: a second commit of
  // the same edit reports nothing.
  s_.stroje[s_.vybranyStroj - 1].poznamka.nastav(text);
}

void Dispecer::ukazOAplikaci() { s_.kresleniStav(fmt::format("Vorlanex {}", h_.verze)); }

// ---- the dispatch

template <void (*Pozadavek)()>
void Dispecer::pozadavek(int, bool) {
  // The request is a template argument, so each instance is a separate member function with the
  // signature of `Obsluha` and fits into a table row. The id and Ctrl are dropped: use this only
  // where the request needs neither. No repaint is asked for here.
  Pozadavek();
}

// The same for a method of the shell. The call through a member pointer stays virtual, so it
// reaches whichever `SkorapkaAkci` the dispatcher was given.
template <void (SkorapkaAkci::*Krok)()>
void Dispecer::skorapka(int, bool) {
  (k_.*Krok)();
}

// The id of the clicked anchor is itself what names the menu, which lets the chips and the column
// anchors share this handler.
void Dispecer::prepniNabidku(int id, bool) {
  s_.kresleniOtevriNabidku(id);
  k_.prekresli();
}

void Dispecer::zavriNabidkuAPrekresli() {
  zavriNabidku();
  k_.prekresli();
}

// One row of the table. Neither constructor is explicit, so a row can be written in braces with a
// range or with a single id, which becomes a range of length 1. Both are constexpr because the
// table is built and checked at compile time.
struct Dispecer::Akce {
  idy::Rozsah ids;
  Obsluha obsluha;
  constexpr Akce(idy::Rozsah r, Obsluha o) : ids(r), obsluha(o) {}
  constexpr Akce(int id, Obsluha o) : ids{id, 1}, obsluha(o) {}
};

// Rows sorted by id and disjoint (checked below); an id without a row does nothing, 0 included.
struct Dispecer::Tabulka {
  using D = Dispecer;
  using K = SkorapkaAkci;
  // A new row goes where its id belongs, not where its screen is grouped; the order is what the
  // search relies on. The array takes its size from the list. Where several ids share a handler,
  // the handler tells them apart by the id it receives.
  static constexpr auto radky = std::to_array<Akce>({
      // the customer's screens and the sign-in
      {idy::KopirovatCislo, &D::kopirovatCislo},
      {idy::NovyKod, &D::pozadavek<chceNovyKodZOkna>},
      {idy::TrvalyPristup, &D::trvalyPristup},
      {idy::PrihlasitProhlizecem, &D::prihlasitProhlizecem},
      {idy::ZadostAno, &D::odpovedNaZadost},
      {idy::ZadostNe, &D::odpovedNaZadost},
      {idy::ZapamatovatZadost, &D::zapamatovatZadost},
      {idy::PozvaniAno, &D::odpovedNaPozvani},
      {idy::PozvaniNe, &D::odpovedNaPozvani},
      {idy::PrihlasitEmailem, &D::prihlasEmailem},
      {idy::Pozvat, &D::pozvat},
      {idy::EmailemMisto, &D::emailemMisto},
      {idy::ProhlizecemMisto, &D::prihlasitProhlizecem},
      {idy::ZpetZPrihlaseni, &D::zpet},
      {idy::ZavritUpozorneni, &D::zavritUpozorneni},
      {idy::KodPozvankyOtevrit, &D::kodPozvankyOtevrit},
      {idy::PotvrditPozvanku, &D::kodPozvanky},
      {idy::ZpetZPozvanky, &D::zpet},
      {idy::PreskocitPozvanku, &D::pozadavek<chcePreskocitPozvankuZOkna>},
      {idy::ZpetZHesla, &D::zpet},
      {idy::PravaZakaznika, &D::pravoZakaznika},
      {idy::ZrusitTrvaly, &D::pozadavek<chceZrusitTrvalyZOkna>},
      {idy::NavicAno, &D::navic},
      {idy::NavicNe, &D::navic},
      {idy::UlozitPrava, &D::ulozitPrava},
      {idy::ZpetZPrav, &D::zpet},
      {idy::ZrusitPrava, &D::zrusitPrava},
      {idy::Instalovat, &D::instalovat},
      {idy::NabidkaZakaznika, &D::prepniNabidku},
      {idy::NastaveniZNabidky, &D::nastaveniZNabidky},
      {idy::Napoveda, &D::napoveda},
      {idy::OAplikaci, &D::oAplikaci},
      {idy::Ukoncit, &D::ukoncit},
      {idy::ZrusitNastaveni, &D::zrusitPrava},
      {idy::PrepnoutSpousteni, &D::pozadavek<chcePrepnoutSpousteniZOkna>},
      {idy::Odinstalovat, &D::pozadavek<chceOdinstalovatZOkna>},
      {idy::ZpetZNastaveni, &D::zpet},
      {idy::PozvaniPozdeji, &D::odpovedNaPozvani},
      {idy::NovaVerze, &D::pozadavek<chceNovouVerziZOkna>},
      {idy::KdoMaPristupOtevrit, &D::pozadavek<chceKdoMaPristupZOkna>},
      {idy::OtevritPristup, &D::pozadavek<chceOtevritPristupZOkna>},
      {idy::ZrusitTrvalyNastaveni, &D::pozadavek<chceZrusitTrvalyZOkna>},
      {idy::NastaveniZakaznika, &D::pozadavek<chceNastaveniZOkna>},
      {idy::KdoOdebrat, &D::kdoOdebrat},
      {idy::KdoPravo, &D::kdoPravo},
      {idy::KopirovatVlastniCislo, &D::kopirovatVlastniCislo},
      {idy::ZapamatovatMe, &D::zapamatovatMe},
      {idy::OtevritInstalaci, &D::otevritInstalaci},
      {idy::VolbyInstalace, &D::volbaInstalace},
      {idy::SpustitInstalaci, &D::instalovat},
      {idy::OpustitInstalaci, &D::opustInstalaci},
      {idy::DokoncitInstalaci, &D::dokoncitInstalaci},
      {idy::PoleCisla, &D::poleCisla},
      {idy::PripojitKodem, &D::skorapka<&K::pripojKodem>},
      // the caption, the tabs and the session panel
      {idy::Minimalizovat, &D::skorapka<&K::minimalizuj>},
      {idy::Maximalizovat, &D::skorapka<&K::prepniMaximalizaci>},
      {idy::Zavrit, &D::skorapka<&K::zavri>},
      {idy::ZavritZalozku, &D::zavritZalozku},
      {idy::ZalozkaDomov, &D::zalozkaDomov},
      {idy::TlacitkoDomov, &D::tlacitkoDomov},
      {idy::UkoncitPodporu, &D::pozadavek<chceUkoncitPodporuZOkna>},
      {idy::OdejitZRelace, &D::pozadavek<chceOdejitZRelaceZOkna>},
      {idy::Vytrhnout, &D::vytrhnoutNeboNahravat},
      {idy::Nahravat, &D::vytrhnoutNeboNahravat},
      {idy::CtrlAltDel, &D::ctrlAltDel},
      {idy::PrepnoutKlavesnici, &D::pozadavek<chcePrepnoutKlavesniciZOkna>},
      {idy::CipKvality, &D::prepniNabidku},
      {idy::CipZvuku, &D::prepniNabidku},
      {idy::CelaObrazovka, &D::pozadavek<chcePrepnoutKioskZOkna>},
      {idy::Monitory, &D::monitor},
      {idy::Zalozky, &D::zalozka},
      // the console
      {idy::Sekce, &D::sekce},
      {idy::UkoncitStroj, &D::radekStroje},
      {idy::OtevritStroj, &D::radekStroje},
      {idy::SledovatStroj, &D::radekStroje},
      {idy::JinaAkceStroje, &D::radekStroje},
      {idy::UkoncitRelaci, &D::radekStroje},
      {idy::OtevritRelaci, &D::radekStroje},
      {idy::FiltrStroju, &D::filtrStroju},
      {idy::SkupinaZNabidky, &D::skupinaZNabidky},
      {idy::FiltrRelaci, &D::filtrRelaci},
      {idy::DruhyFiltrStroju, &D::druhyFiltrStroju},
      {idy::ObdobiRelaci, &D::volbaRelaci},
      {idy::ZakaznikRelaci, &D::volbaRelaci},
      {idy::TechnikRelaci, &D::volbaRelaci},
      {idy::KotvyNabidek, &D::prepniNabidku},
      {idy::ZrusitFiltryRelaci, &D::zrusitFiltryRelaci},
      {idy::ZrusitHledaniAFiltry, &D::zrusitHledaniAFiltry},
      {idy::KotvaRelaciNaStranku, &D::prepniNabidku},
      {idy::RelaciNaStranku, &D::relaciNaStranku},
      {idy::PredchoziStranaRelaci, &D::stranaRelaci},
      {idy::DalsiStranaRelaci, &D::stranaRelaci},
      {idy::StranaRelaci, &D::stranaRelaci},
      {idy::KotvaStrojuNaStranku, &D::prepniNabidku},
      {idy::StrojuNaStranku, &D::strojuNaStranku},
      {idy::PredchoziStranaStroju, &D::stranaStroju},
      {idy::DalsiStranaStroju, &D::stranaStroju},
      {idy::StranaStroju, &D::stranaStroju},
      {idy::ZrusitFiltryStroju, &D::zrusitFiltryStroju},
      {idy::MimoNabidku, &D::mimoNabidku},
      {idy::VymazatHledani, &D::vymazatHledani},
      {idy::PoleHledani, &D::poleHledani},
      {idy::VysledekHledani, &D::vysledekHledani},
      {idy::ZkusitZnovu, &D::pozadavek<chceZkusitSpojeniZOkna>},
      {idy::ZavritKartu, &D::zavritKartu},
      {idy::PoznamkaKarty, &D::poznamkaKarty},
      {idy::NahravatKartu, &D::nahravatKartu},
      {idy::PozadiKarty, &D::zavritKartu},
      {idy::SouhlasNahravani, &D::souhlasNahravani},
      {idy::PrepnoutSkupiny, &D::zobrazeniStroju},
      {idy::DlazdiceVypnout, &D::zobrazeniStroju},
      {idy::DlazdiceZapnout, &D::zobrazeniStroju},
      {idy::ZalozkySkupin, &D::zalozkaSkupin},
      {idy::VsechnySkupiny, &D::vsechnySkupiny},
      {idy::AkceNastaveni, &D::akceNastaveni},
      {idy::ZachytitZkratku, &D::zachytitZkratku},
      {idy::DalsiAkceNastaveni, &D::akceNastaveni},
      {idy::PodsekceNastaveni, &D::podsekceNastaveni},
      // the session's chips and menus
      {idy::CipZobrazeni, &D::prepniNabidku},
      {idy::Soubory, &D::pozadavek<chceSouboryZOkna>},
      {idy::CipAkci, &D::prepniNabidku},
      {idy::Prizpusobit, &D::prizpusobit},
      {idy::Roztahnout, &D::prizpusobit},
      {idy::CelaObrazovkaZNabidky, &D::celaObrazovkaZNabidky},
      {idy::KvalitaRelace, &D::kvalitaRelace},
      {idy::ZvukRelace, &D::zvukRelace},
      {idy::KlavesniceMoje, &D::klavesnice},
      {idy::KlavesniceVzdalena, &D::klavesnice},
      // the files tab
      {idy::ZavritSoubory, &D::pozadavek<chceZavritSouboryZOkna>},
      {idy::PozastavitPrenos, &D::pozadavek<chceZastavitPrenosZOkna>},
      {idy::PokracovatPrenos, &D::pozadavek<chcePokracovatPrenosZOkna>},
      {idy::ZrusitPrenos, &D::pozadavek<chceZrusitPrenosZOkna>},
      {idy::SkryteSoubory, &D::skryteSoubory},
      {idy::NadrazenaSlozka, &D::nadrazenaSlozka},
      {idy::SegmentCesty, &D::segmentCesty},
      {idy::ZnameMisto, &D::znameMisto},
      {idy::RadekSouboru, &D::radekSouboru},
      {idy::PolePrejmenovani, &D::polePrejmenovani},
      {idy::PoleHledaniPanelu, &D::poleHledaniPanelu},
      {idy::Razeni, &D::razeni},
      {idy::PrazdnaPlocha, &D::prazdnaPlocha},
      {idy::OtazkaSouboru, &D::otazkaSouboru},
      {idy::SmazatZNabidky, &D::smazatZNabidky},
      {idy::PrejmenovatZNabidky, &D::prejmenovatZNabidky},
      // the console's machine rows and tiles
      {idy::KartaStroje, &D::kartaStroje},
  });
  // Looks for neighbours where the later row starts at or before the end of the earlier one; rows
  // 5..8 and 8..9 give 8 <= 8 and stop the build. Comparing neighbours is enough as long as every
  // range holds at least one id.
  static_assert(std::ranges::adjacent_find(radky,
                                           [](const Akce& a, const Akce& b) { return b.ids.od <= a.ids.posledni(); }) ==
                    radky.end(),
                "rows sorted by id and disjoint");
};

// Ending the edits comes before the lookup, so a click on an id without a row, such as 0, still
// commits a note and closes the search. Handlers therefore start from a state in which those edits
// are finished, apart from the ids that `dokonciUpravy` exempts.
void Dispecer::provedAkci(int id, bool ctrl) {
  // A question's answer leaves an edit under it as it was, as its Enter and Escape do.
  if (!idy::OtazkaSouboru.obsahuje(id)) dokonciUpravy(id);
  const auto& radky = Tabulka::radky;
  // Finds the first row that starts after `id`; since rows are sorted and disjoint, only the one
  // before it can hold the id. With rows 10..12 and 20..20, both 12 and 15 find the row at 20 and
  // step back to 10..12, which holds 12 but not 15.
  const auto za = std::ranges::upper_bound(radky, id, {}, [](const Akce& r) { return r.ids.od; });
  // `begin()` means that the id lies below the first row, so there is no previous row to look at.
  // The second test catches gaps between rows and ids beyond the last one.
  if (za == radky.begin() || !std::prev(za)->ids.obsahuje(id)) return;
  (this->*std::prev(za)->obsluha)(id, ctrl);
}

}  // namespace okno
