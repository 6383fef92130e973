// The click dispatcher: what a hit id does when it is clicked, activated from the keyboard or
// chosen in a menu. Most actions change the drawing state and repaint, or hand a request to the
// application through a …ZOkna call, which returns at once; the dispatcher never waits for logic.
// Window thread only. What only the shell can do (windows, native fields, clipboard, timers) goes
// through `SkorapkaAkci`, which tests record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "okno/stav/stav.hpp"
#include "okno/zasahy/zasahy.hpp"

namespace okno {

// The shell's own values the dispatcher reads besides the drawing state, in one record. The
// window thread writes them when it applies the posted messages named beside each.
struct HodnotySkorapky {
  bool technikOdemcen = false;     // the console is unlocked: back buttons lead to screen 4
  bool zadostZodpovezena = false;  // the connection request got its one answer (UkazZadost clears it)
  std::uint64_t zadostCislo = 0;   // UkazZadost: the number its answer carries
  bool prihlasovani = false;       // an e-mail sign-in is running (PrihlasovaniBezi)
  bool smiPozvat = false;          // NastavSmiPozvat
  bool trvalyPristup = false;      // NastavTrvaly
  bool vytrzeneKlika = false;      // the detached window dispatches a click: tabs are its tabs
  std::string verze;               // NastavVerzi, for "O aplikaci"
};

// The shell's fields with a keyboard focus of their own, and the main window itself.
enum class NativniPole { Okno, Email, Heslo, KodPozvanky, Cislo, Prejmenovani, HledaniVlevo, HledaniVpravo };

// What the dispatcher asks of the native shell.
class SkorapkaAkci {
 public:
  virtual ~SkorapkaAkci() = default;
  virtual void prekresli() = 0;                        // the main window's next paint
  virtual void doSchranky(std::string_view text) = 0;  // failures are silent
  virtual void casovac(int id, int ms) = 0;            // (re)starts the window's timer `id`
  virtual void zavri() = 0;                            // the main window's close request
  virtual void minimalizuj() = 0;
  virtual void prepniMaximalizaci() = 0;         // restore when maximised, else maximise
  virtual void naCelouPlochu(bool technik) = 0;  // the window's layout for console or customer
  virtual void umistiPole() = 0;                 // native fields re-placed for the screen
  virtual void fokus(NativniPole p) = 0;
  virtual NativniPole fokusovane() = 0;             // which field has the keyboard, or Okno
  virtual std::string textPole(NativniPole p) = 0;  // e-mail and password
  virtual void vyprazdniPole(NativniPole p) = 0;
  virtual void pripojKodem() = 0;        // connect by the ten digits, when all are filled
  virtual void vlozKodZeSchranky() = 0;  // the clipboard into the ten digit boxes
  virtual void umistiPilulku() = 0;      // the metrics pill follows the visible tab
  virtual bool maVytrzene() = 0;
  virtual void obnovVytrzene() = 0;             // repaint and its menu strip re-placed
  virtual void prekresliVytrzenou() = 0;        // only its repaint
  virtual void ukazDomov(bool prihlaseni) = 0;  // with the flag: the browser sign-in screen
  virtual void ukazInstalaci(bool kTrvalemu) = 0;
  virtual void odpovezNaPozvani(int volba) = 0;      // 1 yes, 0 no, 2 later
  virtual void uzavriDotazNahravani(int volba) = 0;  // 1 yes, 0 no, 2 always
  virtual void zacniPrejmenovani() = 0;
};

class Dispecer {
 public:
  Dispecer(StavKresleni& s, Zasahy& z, HodnotySkorapky& h, SkorapkaAkci& k) : s_(s), z_(z), h_(h), k_(k) {}

  // The action of element `id`; `ctrl` whether Ctrl is held (file rows and the panes' empty area).
  void provedAkci(int id, bool ctrl = false);
  // Ends a running quick search and note edit; the first step of every action.
  void dokonciUpravy(int id);
  // Tab `i` (−1 home) of the detached window while it dispatches, else of the main window.
  void vyberZalozku(int i);
  // The connection request's one answer; later calls do nothing.
  void rozhodniZadost(bool ano);
  // Reports the open card's note when it changed.
  void potvrdPoznamku();
  void ukazOAplikaci();
  // The files view's question: 0, 1 or 2.
  void odpovezNaOtazku(int volba);
  void potvrdSmazani();
  void smazVybrane();
  // Button release at (x, y) pixels over hit id `id`: drops a file drag on the other pane. Whether
  // a drag was under way.
  bool dokonciTah(float x, float y, int id);

 private:
  struct Akce;     // one row: ids and their handler
  struct Tabulka;  // every action id and its handler (klik.cpp)
  // The handler of one action or family of ids; `ctrl` whether Ctrl is held.
  using Obsluha = void (Dispecer::*)(int id, bool ctrl);

  void fokus(int id);
  void zavriNabidku() { s_.kresleniZavriNabidku(); }
  void zavriNabidkuAPrekresli();
  // Names on disk of the active pane's selected files, together at most 8192 UTF-16 units with a
  // unit between two names; a name that no longer fits ends the list.
  std::vector<std::string_view> vybranaJmena() const;

  // ---- the handlers, grouped by screen
  // A request the application alone answers, and a step of the shell alone (klik.cpp).
  template <void (*Pozadavek)()>
  void pozadavek(int id, bool ctrl);
  template <void (SkorapkaAkci::*Krok)()>
  void skorapka(int id, bool ctrl);
  void prepniNabidku(int id, bool ctrl);
  // The customer's screens and the sign-in (klik_zakaznik.cpp).
  void kopirovatCislo(int id, bool ctrl);
  void trvalyPristup(int id, bool ctrl);
  void prihlasitProhlizecem(int id, bool ctrl);
  void odpovedNaZadost(int id, bool ctrl);
  void zapamatovatZadost(int id, bool ctrl);
  void odpovedNaPozvani(int id, bool ctrl);
  void prihlasEmailem(int id, bool ctrl);
  void pozvat(int id, bool ctrl);
  void emailemMisto(int id, bool ctrl);
  void zpet(int id, bool ctrl);
  void kodPozvankyOtevrit(int id, bool ctrl);
  void kodPozvanky(int id, bool ctrl);
  void pravoZakaznika(int id, bool ctrl);
  void navic(int id, bool ctrl);
  void ulozitPrava(int id, bool ctrl);
  void zrusitPrava(int id, bool ctrl);
  void instalovat(int id, bool ctrl);
  void nastaveniZNabidky(int id, bool ctrl);
  void napoveda(int id, bool ctrl);
  void oAplikaci(int id, bool ctrl);
  void ukoncit(int id, bool ctrl);
  void kdoOdebrat(int id, bool ctrl);
  void kdoPravo(int id, bool ctrl);
  void kopirovatVlastniCislo(int id, bool ctrl);
  void zapamatovatMe(int id, bool ctrl);
  void otevritInstalaci(int id, bool ctrl);
  void volbaInstalace(int id, bool ctrl);
  void opustInstalaci(int id, bool ctrl);
  void dokoncitInstalaci(int id, bool ctrl);
  void poleCisla(int id, bool ctrl);
  void souhlasNahravani(int id, bool ctrl);
  // The caption, the tabs and the session panel (klik_relace.cpp).
  void zavritZalozku(int id, bool ctrl);
  void zalozkaDomov(int id, bool ctrl);
  void tlacitkoDomov(int id, bool ctrl);
  void vytrhnoutNeboNahravat(int id, bool ctrl);
  void ctrlAltDel(int id, bool ctrl);
  void monitor(int id, bool ctrl);
  void zalozka(int id, bool ctrl);
  void prizpusobit(int id, bool ctrl);
  void celaObrazovkaZNabidky(int id, bool ctrl);
  void kvalitaRelace(int id, bool ctrl);
  void zvukRelace(int id, bool ctrl);
  void klavesnice(int id, bool ctrl);
  // The console: sections, rows, filters, pagers, quick search, card, groups, settings (klik_konzole.cpp).
  void sekce(int id, bool ctrl);
  void radekStroje(int id, bool ctrl);
  void filtrStroju(int id, bool ctrl);
  void skupinaZNabidky(int id, bool ctrl);
  void filtrRelaci(int id, bool ctrl);
  void druhyFiltrStroju(int id, bool ctrl);
  void volbaRelaci(int id, bool ctrl);
  void zrusitFiltryRelaci(int id, bool ctrl);
  void zrusitHledaniAFiltry(int id, bool ctrl);
  void relaciNaStranku(int id, bool ctrl);
  void stranaRelaci(int id, bool ctrl);
  void strojuNaStranku(int id, bool ctrl);
  void stranaStroju(int id, bool ctrl);
  void zrusitFiltryStroju(int id, bool ctrl);
  void mimoNabidku(int id, bool ctrl);
  void vymazatHledani(int id, bool ctrl);
  void zavritUpozorneni(int id, bool ctrl);
  void poleHledani(int id, bool ctrl);
  void vysledekHledani(int id, bool ctrl);
  void zavritKartu(int id, bool ctrl);
  void poznamkaKarty(int id, bool ctrl);
  void nahravatKartu(int id, bool ctrl);
  void zobrazeniStroju(int id, bool ctrl);
  void zalozkaSkupin(int id, bool ctrl);
  void vsechnySkupiny(int id, bool ctrl);
  void akceNastaveni(int id, bool ctrl);
  void zachytitZkratku(int id, bool ctrl);
  void podsekceNastaveni(int id, bool ctrl);
  void kartaStroje(int id, bool ctrl);
  // The files tab: panes, rows, the question and its menu (klik_soubory.cpp).
  void skryteSoubory(int id, bool ctrl);
  void nadrazenaSlozka(int id, bool ctrl);
  void segmentCesty(int id, bool ctrl);
  void znameMisto(int id, bool ctrl);
  void radekSouboru(int id, bool ctrl);
  void polePrejmenovani(int id, bool ctrl);
  void poleHledaniPanelu(int id, bool ctrl);
  void razeni(int id, bool ctrl);
  void prazdnaPlocha(int id, bool ctrl);
  void otazkaSouboru(int id, bool ctrl);
  void smazatZNabidky(int id, bool ctrl);
  void prejmenovatZNabidky(int id, bool ctrl);

  StavKresleni& s_;
  Zasahy& z_;
  HodnotySkorapky& h_;
  SkorapkaAkci& k_;
};

// Text cut to whole characters of at most `jednotek` UTF-16 units, as UTF-16.
std::u16string doUtf16(std::string_view s, std::size_t jednotek);

}  // namespace okno
