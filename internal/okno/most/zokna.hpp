// The calls the window makes on the window thread. Each copies its arguments (texts up to their
// terminating zero: UTF-8, or UTF-16 for the file panel's path and search texts, where a null
// pointer is the empty text and an unpaired surrogate becomes U+FFFD; the file panel's names as on
// disk, byte for byte, since a name need not be UTF-8 and may hold a TAB or a line feed) and
// returns at once; the handler runs on a task of its own.
// Ints that stand for a flag are true when not zero. Exceptions, finished on the calling thread:
// zapisZOkna, vytahniKodPozvankyZOkna, chceOdpovedNaOtazkuZOkna.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "okno/most/obsluha.hpp"

namespace okno {

void strojVybranZOkna(int id);
void chceSledovatZOkna(int id);
void chceTrvalyZOkna();
// The settings control of the hit id, by the settings table (nastaveni_technika.hpp).
void nastaveniZOkna(int idZasahu);
void chceZrusitTrvalyZOkna();
void chcePrihlasitZOkna();
// Kept signed in only when `drzet` is exactly 1.
void chcePrihlasitHeslemZOkna(const char* email, const char* heslo, int drzet);
void opustilParovaniZOkna();
void chceNovyKodZOkna();
void chceKodPozvankyZOkna(const char* kod);
void chceNovouVerziZOkna();
void chceKdoMaPristupZOkna();
void kdoTechnikZOkna(int radek, int pravo);
void odkazZOkna(const char* odkaz);
void chcePreskocitPozvankuZOkna();
void chceNavicZOkna(int povolit);
void chceOtevritPristupZOkna();
void chceNastaveniZOkna();
void chceNapoveduZOkna();
void chcePrepnoutSpousteniZOkna();
void chceOdinstalovatZOkna();
void chcePristupZOkna(int maska, int proZapnuti);
void chceKodZOkna(const char* kod);
void chceZkusitSpojeniZOkna();
void velikostRelaceZOkna(int x, int y, int w, int h);
void zalozkaZOkna(int index);
void sekceZmenenaZOkna(int sekce);
void poznamkaZOkna(int id, const char* text);
void chcePozvatZOkna();
void chceInstalovatZOkna(int plocha, int nabidka, int poPrihlaseni);
void dokonciInstalaciZOkna();
void chceUkoncitZOkna();
void chceUkoncitRelaciZOkna();
void chceUkoncitPodporuZOkna();
void chceOdejitZRelaceZOkna();
void chceCtrlAltDelZOkna();
void chceMonitorZOkna(int index);
void chcePrepnoutKlavesniciZOkna();
void chceKvalituZOkna(int volba);
void chceZvukZOkna(int volba);
void chceRoztazeniZOkna(int roztahnout);
void relaceNaStranceZOkna(int n);
void strojeNaStranceZOkna(int n);
void relaceZnovuZOkna();
void velikostVytrzeneZOkna(int x, int y, int w, int h);
void vytrzenoZOkna(Popisovac okno, int x, int y, int w, int h);
void chcePrepnoutKioskZOkna();
void chceSouboryZOkna();
void chceSlozkuZOkna(int vzdaleny, std::string_view jmeno);
void chcePrenosZOkna(int zVzdaleneho, std::string_view jmeno, std::string_view slozka);
void chceSkryteZOkna(int ukazat);
void chceMistoZOkna(int vzdaleny, int misto);
void chceCestuZOkna(int vzdaleny, const char16_t* cesta);
void chceHledatSouboryZOkna(int vzdaleny, const char16_t* text);
void chceRaditSouboryZOkna(int vzdaleny, int podleData);
void chceZavritSouboryZOkna();
void chceZastavitPrenosZOkna();
void chceZrusitPrenosZOkna();
void chcePokracovatPrenosZOkna();
void chceSmazatZOkna(int vzdaleny, std::span<const std::string_view> jmena);
// The old name as on disk, the new one as typed.
void chcePrejmenovatZOkna(int vzdaleny, std::string_view stare, std::string_view nove);
void chceMazatBezPtaniZOkna(int bezPtani);
void zkratkaZachycenaZOkna(int slot, int klavesa, int ctrl, int shift, int alt);
void chceVytrhnoutZOkna();
void chceUkoncitStrojZOkna(int id);
void rozhodlZOkna(int povolit, int navrat, std::uint64_t cislo);
void zmenaZobrazeniZOkna(int skupiny, int dlazdice);

// Questions, recording and tabs.
void chceOdpovedNaOtazkuZOkna(int volba, int neptat);
void nahravaniRozhodnutoZOkna(int volba);
void chceNahravatZOkna();
void automatickeNahravaniZOkna(int stroj, int zapnout);
void zavritZalozkuZOkna(int zalozka, int souborova);
void zalozkaPresunutaZOkna(int odkud, int kam);

// A log line of the window's own code: the line and a line feed to standard error.
void zapisZOkna(const char* radek);
// The invitation code in pasted text, or the empty text.
std::string vytahniKodPozvankyZOkna(const char* text);

}  // namespace okno
