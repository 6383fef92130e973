// The customer side's handlers of the window's actions and its start-up steps (the window's
// callback table, obsluha.cpp, and the start call them). Each runs on a task of its own (the window
// starts one per action), so it takes the locks of what it touches.
#pragma once

#include <cstdint>
#include <string>

namespace aplikace {

struct Aplikace;

// trvaly.cpp: permanent access on the customer's computer
void zapniTrvaly(Aplikace& a);
void zrusTrvaly(Aplikace& a);
void otevriPristup(Aplikace& a);
void ulozPristup(Aplikace& a, int maska, bool proZapnuti);

// prijem.cpp: the customer's receive mode
void novyKod(Aplikace& a);
// The customer's answer to the connection request `cislo` (okno::UkazZadost); any other is dropped.
void rozhodnuto(Aplikace& a, bool povolil, bool povolitNavrat, std::uint64_t cislo);

// pozvanka.cpp: invitations on the customer's side
void prijmiOpsanouPozvanku(Aplikace& a, std::string kod);
void prijmiOdkaz(Aplikace& a, std::string odkaz);
void preskocPozvanku(Aplikace& a);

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

// jednorazova.cpp: the window's end buttons: the one-off session's child, or the technician's
// session through the record's hooks
void ukonciRelaci(Aplikace& a);
void ukonciSvojiRelaci(Aplikace& a);
// Whether the customer's one-off session runs (its transmitter child).
bool beziJednorazova(Aplikace& a);
void ukonciPodporu(Aplikace& a);
void odejdiZRelace(Aplikace& a);

// Start-up steps (start.cpp calls them in their order).
// prijem.cpp
void prijimej(Aplikace& a);
// pozvanka.cpp
void nabidniPozvanku(Aplikace& a);
// trvaly.cpp
void otevriPristupProZapnuti(Aplikace& a);

}  // namespace aplikace
