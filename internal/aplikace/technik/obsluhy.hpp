// The technician side's handlers of the window's actions and its start-up steps (the window's
// callback table, obsluha.cpp, and the start call them). Each runs on a task of its own (the window
// starts one per action), so it takes the locks of what it touches.
#pragma once

#include <cstdint>
#include <string>

#include "okno/most/nastaveni_technika.hpp"
#include "zaklad/chyba.hpp"

namespace portal {
struct Ucet;
struct Sestaveni;
struct UlozenyUcet;
}  // namespace portal

namespace aplikace {

struct Aplikace;

// pripojeni.cpp: connecting to a machine and its session tabs
void pripojSe(Aplikace& a, int stroj);
void sledujStroj(Aplikace& a, int stroj);
void ukonciRelaciStroje(Aplikace& a, int stroj);

// nastaveni_technika.cpp: the technician's settings page and shortcuts
void zmenaNastaveni(Aplikace& a, okno::ZmenaVNastaveni zmena);
void zachycenaZkratka(Aplikace& a, int slot, int klavesa, bool ctrl, bool shift, bool alt);

// ucet.cpp: signing the technician in
void prihlasSe(Aplikace& a);
void prihlasHeslem(Aplikace& a, std::string email, std::string heslo, bool drzet);
// The pairing screen left: its wait for the browser ends.
void opustilParovani(Aplikace& a);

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
// Updates to `s`; while a session runs it waits for its end. A failure is shown (by hand: always).
void aktualizujTed(Aplikace& a, const portal::Sestaveni& s, bool rucne);
// A session ended: the update it held up runs once none runs.
void aktualizujPoRelaci(Aplikace& a);
void stahniNovouVerzi(Aplikace& a);

// samoaktualizace.cpp: the self-update. On success the new build runs and this run is ending (exit
// code 0); a caller sees only failures.
zaklad::Vysledek<void> aktualizujSe(Aplikace& a, const portal::Sestaveni& s);
zaklad::Vysledek<void> aktualizujPresSluzbu(Aplikace& a, const std::string& soubor, const std::string& verzeSouboru);
// Where builds are downloaded to (a 0700 folder of the user's own cache folder).
zaklad::Vysledek<std::string> cilStazeni();
// What a self-update that did not finish (a killed application) left in that folder; at start.
void uklidStazeni();

// podpora.cpp: connecting by a support number and the portal page
void pripojNaKod(Aplikace& a, std::string kod);
void otevriPortal(Aplikace& a);

// ovladani_relace.cpp: the visible session's controls and its windows
void posadRelaci(Aplikace& a, int x, int y, int sirka, int vyska);
void posliCtrlAltDel(Aplikace& a);
void prepniMonitor(Aplikace& a, int index);
void prepnoutKlavesniciRelace(Aplikace& a);
void nastavKvalituRelace(Aplikace& a, int uroven);
void nastavZvukRelace(Aplikace& a, int volba);
void nastavRoztazeniRelace(Aplikace& a, bool roztahnout);
void posadObrazVeVytrzene(Aplikace& a, int x, int y, int sirka, int vyska);
void obrazDoVytrzeneho(Aplikace& a, std::uintptr_t okno, int x, int y, int sirka, int vyska);
void prepniCelouObrazovku(Aplikace& a);
void prepniVytrzeni(Aplikace& a);

// zalozky.cpp: session tabs
void prepniZalozku(Aplikace& a, int zalozka);

// konzole.cpp: the console's sections and pages, and the portal link's retry
void prepnutaSekce(Aplikace& a, int sekce);
void ulozRelaciNaStrance(Aplikace& a, int pocet);
void ulozStrojuNaStrance(Aplikace& a, int pocet);
void nactiRelaceKdyzJsouVidet(Aplikace& a);
void zkusSpojeniZnovu(Aplikace& a);

// stroje.cpp: the machine list
void ulozPoznamku(Aplikace& a, int stroj, std::string text);
void pozviPocitac(Aplikace& a);

// Start-up steps (start.cpp calls them in their order).
// ucet.cpp
void odemkniProTechnika(Aplikace& a, const portal::UlozenyUcet& ucet);  // the cached account, no portal call
void prihlasSeTise(Aplikace& a);
// aktualizace.cpp
void zjistiVerzi(Aplikace& a);
// konzole.cpp
void obnovZobrazeniStroju(Aplikace& a);
// nastaveni_technika.cpp
void posliNastaveni(Aplikace& a);
// What sessions ask the machine for, from the stored transfer-mode setting.
void pouzijRezimPrenosu(Aplikace& a);

// The end (start.cpp calls them in their order, once the window has closed).
// pripojeni.cpp: before the portal client stops, every session tab is closed and the sessions are
// waited for (CekaniNaKonecRelaci at most), so each reports its end to the portal.
void ukonciRelaceTechnika(Aplikace& a);
// technik.cpp: after the application's stop, the sessions' short tasks and the wake-ups stop and
// are joined; nothing of them outlives the start.
void zastavUlohyTechnika(Aplikace& a);

}  // namespace aplikace
