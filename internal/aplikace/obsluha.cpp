/*
 * Builds the table through which the window's actions reach the application's functions. Each
 * entry is a captureless lambda that fixes the argument types and names one target function, and a
 * shared adapter binds it to the application record. When the window calls an entry, its arguments
 * are moved through the adapter and the lambda into that target. Nothing here locks, checks or
 * reorders, so the targets must do that themselves.
 */
#include "aplikace/obsluha.hpp"

#include <utility>
#include "aplikace/aplikace.hpp"
#include "aplikace/nahravani/obsluhy.hpp"
#include "aplikace/soubory/obsluhy.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"

namespace aplikace {

// `a` must not be null: filling the table never dereferences it, but each handler does so when
// called. The adapter `s` takes its arguments by value and moves them on, and drops whatever the
// handler returns. The shared pointer is copied into each wrapper, so the record outlives any copy
// of the table.
okno::Obsluha naplnObsluhu(std::shared_ptr<Aplikace> a) {
  // The record lives until the process ends; each handler keeps its own reference anyway.
  auto s = [a](auto f) { return [a, f](auto... x) { f(*a, std::move(x)...); }; };
  okno::Obsluha o;
  o.Vybral = s([](Aplikace& a, int id) { pripojSe(a, id); });
  o.ChceSledovat = s([](Aplikace& a, int id) { sledujStroj(a, id); });
  o.ChceTrvaly = s([](Aplikace& a) { zapniTrvaly(a); });
  o.ZmenaNastaveni = s([](Aplikace& a, okno::ZmenaVNastaveni z) { zmenaNastaveni(a, z); });
  o.ChceZrusitTrvaly = s([](Aplikace& a) { zrusTrvaly(a); });
  o.ChcePrihlasit = s([](Aplikace& a) { prihlasSe(a); });
  // The strings are moved twice, into the lambda's parameters and then into the handler, so the
  // password is not copied on this path.
  o.ChcePrihlasitHeslem =
      s([](Aplikace& a, std::string e, std::string h, bool d) { prihlasHeslem(a, std::move(e), std::move(h), d); });
  o.OpustilParovani = s([](Aplikace& a) { opustilParovani(a); });
  o.ChceNovyKod = s([](Aplikace& a) { novyKod(a); });
  o.ChceKodPozvanky = s([](Aplikace& a, std::string k) { prijmiOpsanouPozvanku(a, std::move(k)); });
  o.ChceNovouVerzi = s([](Aplikace& a) { klikNaNovouVerzi(a); });
  o.ChceKdoMaPristup = s([](Aplikace& a) { otevriKdoMaPristup(a); });
  // Both values are plain ints, row first and right second; swapping them would still compile.
  o.ChceZmenitTechnika = s([](Aplikace& a, int r, int p) { zmenTechnika(a, r, p); });
  o.PrisloOdkazem = s([](Aplikace& a, std::string odkaz) { prijmiOdkaz(a, std::move(odkaz)); });
  o.ChcePreskocitPozvanku = s([](Aplikace& a) { preskocPozvanku(a); });
  o.ChceNavic = s([](Aplikace& a, bool ano) { odpovedNaZadostNavic(a, ano); });
  o.ChceOtevritPristup = s([](Aplikace& a) { otevriPristup(a); });
  o.ChceNastaveni = s([](Aplikace& a) { otevriNastaveni(a); });
  o.ChceNapovedu = s([](Aplikace& a) { otevriNapovedu(a); });
  o.ChcePrepnoutSpousteni = s([](Aplikace& a) { prepniSpousteni(a); });
  o.ChceOdinstalovat = s([](Aplikace& a) { odinstalujSe(a); });
  o.ChceUlozitPristup = s([](Aplikace& a, int m, bool z) { ulozPristup(a, m, z); });
  o.ChceKod = s([](Aplikace& a, std::string c) { pripojNaKod(a, std::move(c)); });
  o.ChceZkusitSpojeni = s([](Aplikace& a) { zkusSpojeniZnovu(a); });
  // Position comes first, then size, the same order as for the torn-off window below.
  o.ZmenilaSeVelikostRelace = s([](Aplikace& a, int x, int y, int w, int h) { posadRelaci(a, x, y, w, h); });
  o.ChceZalozku = s([](Aplikace& a, int z) { prepniZalozku(a, z); });
  o.ChceSekci = s([](Aplikace& a, int z) { prepnutaSekce(a, z); });
  o.ZmenilPoznamku = s([](Aplikace& a, int id, std::string t) { ulozPoznamku(a, id, std::move(t)); });
  o.ChcePozvat = s([](Aplikace& a) { pozviPocitac(a); });
  // Three bools told apart only by position: desktop, menu, after sign-in.
  o.ChceInstalovat = s([](Aplikace& a, bool p, bool n, bool pp) { nainstaluj(a, p, n, pp); });
  o.DokoncilInstalaci = s([](Aplikace& a) { spustNainstalovanou(a); });
  // This and the next three entries share one signature, so a mix-up between the endings would
  // compile unnoticed.
  o.ChceUkoncit = s([](Aplikace& a) { ukonciRelaci(a); });
  o.ChceUkoncitRelaci = s([](Aplikace& a) { ukonciSvojiRelaci(a); });
  o.ChceUkoncitPodporu = s([](Aplikace& a) { ukonciPodporu(a); });
  o.ChceOdejitZRelace = s([](Aplikace& a) { odejdiZRelace(a); });
  o.ChceCtrlAltDel = s([](Aplikace& a) { posliCtrlAltDel(a); });
  o.ChceMonitor = s([](Aplikace& a, int i) { prepniMonitor(a, i); });
  o.ChcePrepnoutKlavesnici = s([](Aplikace& a) { prepnoutKlavesniciRelace(a); });
  // Wired to the function that takes the chosen level, not to the argumentless
  // prepnoutKvalituRelace, which would lose `u`.
  o.ChceKvalitu = s([](Aplikace& a, int u) { nastavKvalituRelace(a, u); });
  o.ChceZvuk = s([](Aplikace& a, int v) { nastavZvukRelace(a, v); });
  o.ChceRoztazeni = s([](Aplikace& a, bool r) { nastavRoztazeniRelace(a, r); });
  o.ChceRelaciNaStrance = s([](Aplikace& a, int n) { ulozRelaciNaStrance(a, n); });
  o.ChceStrojuNaStrance = s([](Aplikace& a, int n) { ulozStrojuNaStrance(a, n); });
  o.ChceStrankuRelaci = s([](Aplikace& a) { nactiRelaceKdyzJsouVidet(a); });
  o.ZmenilaSeVelikostVytrzene = s([](Aplikace& a, int x, int y, int w, int h) { posadObrazVeVytrzene(a, x, y, w, h); });
  o.ChceObrazDoVytrzeneho =
      s([](Aplikace& a, okno::Popisovac p, int x, int y, int w, int h) { obrazDoVytrzeneho(a, p, x, y, w, h); });
  o.ChcePrepnoutKiosk = s([](Aplikace& a) { prepniCelouObrazovku(a); });
  o.ChceSoubory = s([](Aplikace& a) { otevriSoubory(a); });
  o.ChceSlozku = s([](Aplikace& a, bool v, std::string n) { prohledejSlozku(a, v, std::move(n)); });
  // Here `v` is the direction, not just a side: in the panel's queue true downloads from the
  // remote machine and false uploads to it.
  o.ChcePrenos =
      s([](Aplikace& a, bool v, std::string p, std::string c) { zahajPrenos(a, v, std::move(p), std::move(c)); });
  o.ChceSkryte = s([](Aplikace& a, bool u) { prepniSkryteSoubory(a, u); });
  o.ChceMisto = s([](Aplikace& a, bool v, int m) { vyberMisto(a, v, m); });
  o.ChceCestu = s([](Aplikace& a, bool v, std::string c) { zadejCestu(a, v, std::move(c)); });
  o.ChceHledatSoubory = s([](Aplikace& a, bool v, std::string t) { hledejSoubory(a, v, std::move(t)); });
  o.ChceRaditSoubory = s([](Aplikace& a, bool v, bool d) { seradSoubory(a, v, d); });
  o.ChceZavritSoubory = s([](Aplikace& a) { zavriSoubory(a); });
  // In the panel true cancels and false pauses; with nothing in progress, only true has an effect,
  // and only on a paused transfer.
  o.ChceRidicPrenosu = s([](Aplikace& a, bool z) { ridPrenos(a, z); });
  o.ChcePokracovatVPrenosu = s([](Aplikace& a) { pokracujVPrenosu(a); });
  o.ChceSmazat = s([](Aplikace& a, bool v, std::vector<std::string> j) { smazSoubory(a, v, std::move(j)); });
  // Old name first, then the new one.
  o.ChcePrejmenovat =
      s([](Aplikace& a, bool v, std::string s, std::string n) { prejmenujSoubor(a, v, std::move(s), std::move(n)); });
  o.ChceMazatBezPtani = s([](Aplikace& a, bool b) { nastavMazaniBezPtani(a, b); });
  // Slot and key, then Ctrl, Shift and Alt: Ctrl+Alt with a key arrives as (sl, k, true, false,
  // true).
  o.ChceZkratku =
      s([](Aplikace& a, int sl, int k, bool c, bool sh, bool al) { zachycenaZkratka(a, sl, k, c, sh, al); });
  o.ChceVytrhnout = s([](Aplikace& a) { prepniVytrzeni(a); });
  o.ChceUkoncitStroj = s([](Aplikace& a, int id) { ukonciRelaciStroje(a, id); });
  o.Rozhodl = s([](Aplikace& a, bool p, bool n, std::uint64_t c) { rozhodnuto(a, p, n, c); });
  return o;
}

}  // namespace aplikace
