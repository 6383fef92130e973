// The handlers of the window's actions, one group per file that owns it. Each runs on a task
// of its own (the window starts one per action), so it takes the locks of what it touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "portal/stav.hpp"
#include "portal/zaznamy.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// pripojeni.cpp: connecting to a machine and its session tabs
void pripojSe(Aplikace& a, int stroj);
void sledujStroj(Aplikace& a, int stroj);
void ukonciRelaciStroje(Aplikace& a, int stroj);

// trvaly.cpp: permanent access on the customer's computer
void zapniTrvaly(Aplikace& a);
void zrusTrvaly(Aplikace& a);
void otevriPristup(Aplikace& a);
void ulozPristup(Aplikace& a, int maska, bool proZapnuti);

// nastaveni_technika.cpp: the technician's settings page and shortcuts
void zmenaNastaveni(Aplikace& a, int zmena);
void zachycenaZkratka(Aplikace& a, int slot, int klavesa, bool ctrl, bool shift, bool alt);

// ucet.cpp: signing the technician in
void prihlasSe(Aplikace& a);
void prihlasHeslem(Aplikace& a, std::string email, std::string heslo, bool drzet);

// prijem.cpp: the customer's receive mode
void novyKod(Aplikace& a);
void rozhodnuto(Aplikace& a, bool povolil, bool povolitNavrat);

// pozvanka.cpp: invitations on the customer's side
void prijmiOpsanouPozvanku(Aplikace& a, std::string kod);
void prijmiOdkaz(Aplikace& a, std::string odkaz);
void preskocPozvanku(Aplikace& a);

// aktualizace.cpp: the version check and the update offer
void klikNaNovouVerzi(Aplikace& a);
// The account's build against ours after sign-in, in the polling and on account events.
bool zkontrolujVerzi(Aplikace& a, const portal::Ucet& ucet);
void zkontrolujAktualizaciRucne(Aplikace& a);
void prepniAutoAktualizaci(Aplikace& a);
// Before a session with a listed machine: offers to update an outdated machine; whether to connect.
bool nabidniAktualizaci(Aplikace& a, std::int64_t stroj);
void prevezmiAutoAktualizaci(Aplikace& a, bool zapnuto);
void zapomenAutoAktualizaci(Aplikace& a);
void nabidniAktualizaciVOkne(Aplikace& a, const portal::Sestaveni& s);
// Updates to `s` unless a session runs; a failure is shown (by hand: always).
void aktualizujTed(Aplikace& a, const portal::Sestaveni& s, bool rucne);
void stahniNovouVerzi(Aplikace& a);

// samoaktualizace.cpp: the self-update. On success this process has ended (exit code 0) after
// starting the new build; a caller sees only failures.
zaklad::Vysledek<void> aktualizujSe(Aplikace& a, const portal::Sestaveni& s);
zaklad::Vysledek<void> aktualizujPresSluzbu(Aplikace& a, const std::string& soubor, const std::string& verzeSouboru);
// Where builds are downloaded to (a folder of the user's own in the temporary folder).
zaklad::Vysledek<std::string> cilStazeni();

// pristup.cpp: who has access and requests for more rights
void otevriKdoMaPristup(Aplikace& a);
void zmenTechnika(Aplikace& a, int radek, int pravo);
void odpovedNaZadostNavic(Aplikace& a, bool ano);

// instalace.cpp: installation, customer settings and help
void otevriNastaveni(Aplikace& a);
void otevriNapovedu(Aplikace& a);
void prepniSpousteni(Aplikace& a);
void odinstalujSe(Aplikace& a);
void nainstaluj(Aplikace& a, bool plocha, bool nabidka, bool poPrihlaseni);
void spustNainstalovanou(Aplikace& a);

// podpora.cpp: connecting by a support number and the portal page
void pripojNaKod(Aplikace& a, std::string cislo);
void otevriPortal(Aplikace& a);

// udalosti.cpp: the portal link: events and retries
void zkusSpojeniZnovu(Aplikace& a);

// ovladani_relace.cpp: the visible session's controls and its windows
void posadRelaci(Aplikace& a, int x, int y, int sirka, int vyska);
void posliCtrlAltDel(Aplikace& a);
void prepniMonitor(Aplikace& a, int index);
void prepnoutKlavesniciRelace(Aplikace& a);
void prepnoutKvalituRelace(Aplikace& a);
void nastavKvalituRelace(Aplikace& a, int uroven);
void prepnoutZvukRelace(Aplikace& a);
void nastavZvukRelace(Aplikace& a, int volba);
void nastavRoztazeniRelace(Aplikace& a, bool roztahnout);
void posadObrazVeVytrzene(Aplikace& a, int x, int y, int sirka, int vyska);
void obrazDoVytrzeneho(Aplikace& a, std::uintptr_t okno, int x, int y, int sirka, int vyska);
void prepniCelouObrazovku(Aplikace& a);
void prepniVytrzeni(Aplikace& a);

// nahravani_relace.cpp: the session bar's recording toggle and a machine's automatic recording
void prepniNahravani(Aplikace& a);
void nastavAutomatickeNahravani(Aplikace& a, int stroj, bool zapnout);

// zalozky.cpp: session tabs
void prepniZalozku(Aplikace& a, int zalozka);

// konzole.cpp: the console's sections and pages
void prepnutaSekce(Aplikace& a, int sekce);
void ulozRelaciNaStrance(Aplikace& a, int pocet);
void ulozStrojuNaStrance(Aplikace& a, int pocet);
void nactiRelaceKdyzJsouVidet(Aplikace& a);

// stroje.cpp: the machine list
void ulozPoznamku(Aplikace& a, int stroj, std::string text);
void pozviPocitac(Aplikace& a);

// jednorazova.cpp: the one-off session's end on both sides
void ukonciRelaci(Aplikace& a);
void ukonciSvojiRelaci(Aplikace& a);
void ukonciPodporu(Aplikace& a);
void odejdiZRelace(Aplikace& a);

// panel_souboru.cpp: the files tab
void otevriSoubory(Aplikace& a);
void prohledejSlozku(Aplikace& a, bool vzdaleny, std::string slozka);
void zahajPrenos(Aplikace& a, bool zVzdaleneho, std::string polozka, std::string podslozka);
void prepniSkryteSoubory(Aplikace& a, bool ukazat);
void vyberMisto(Aplikace& a, bool vzdaleny, int misto);
void zadejCestu(Aplikace& a, bool vzdaleny, std::string cesta);
void hledejSoubory(Aplikace& a, bool vzdaleny, std::string text);
void seradSoubory(Aplikace& a, bool vzdaleny, bool podleData);
void zavriSoubory(Aplikace& a);
void ridPrenos(Aplikace& a, bool zrusit);
void pokracujVPrenosu(Aplikace& a);
void smazSoubory(Aplikace& a, bool vzdaleny, std::vector<std::string> jmena);
void prejmenujSoubor(Aplikace& a, bool vzdaleny, std::string stare, std::string nove);
void nastavMazaniBezPtani(Aplikace& a, bool bezPtani);

// Start-up steps and tasks the owners above fill (start.cpp calls them in their order).
// ucet.cpp
void odemkniProTechnika(Aplikace& a, const portal::UlozenyUcet& ucet);  // the cached account, no portal call
void prihlasSeTise(Aplikace& a);
// prijem.cpp
void prijimej(Aplikace& a);
// pozvanka.cpp
void nabidniPozvanku(Aplikace& a);
// aktualizace.cpp
void zjistiVerzi(Aplikace& a);
// trvaly.cpp
void otevriPristupProZapnuti(Aplikace& a);
// konzole.cpp
void obnovZobrazeniStroju(Aplikace& a);
// nastaveni_technika.cpp
void posliNastaveni(Aplikace& a);

}  // namespace aplikace
