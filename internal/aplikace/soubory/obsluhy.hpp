// The file panel's handlers of the window's actions (the window's callback table, obsluha.cpp,
// calls them), each on a task of its own.
#pragma once

#include <string>
#include <vector>

namespace aplikace {

struct Aplikace;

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

}  // namespace aplikace
