// Installation, customer settings and help.
#include "aplikace/zakaznik/instalace.hpp"

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/pozvanka.hpp"
#include "aplikace/zakaznik/trvaly.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "instalace/instalace.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/texty.hpp"
#include "portal/volani.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/log.hpp"

namespace aplikace {

namespace {

// The installed copy would end the session that runs: the customer starts it (the finish
// button's label) once the session ended. Two lines at most, as the finished screen has room for.
constexpr std::string_view TextPredaniPoRelaci =
    "Spuštění by ukončilo běžící relaci. Až skončí, stiskněte „Spustit nainstalovanou verzi“.";

// The installation stands, but the application is ending: the installed copy opens when the user
// starts it.
void nespoustim(const std::string& cesta) {
  zaklad::loguj("instalace: aplikace končí, usazenou kopii {} nespouštím", cesta);
}

// The failed installation as the window describes it.
void ukazNezdar(const zaklad::Chyba& c) {
  // An error that carries no window detail is shown with cause 0, as not in place, with its own
  // text.
  const okno::ChybaInstalace* ch = zaklad::jako<okno::ChybaInstalace>(c);
  okno::ChybaInstalace jina{0, false, c.text()};
  okno::InstalaceNezdar(okno::ProInstalaci(ch ? ch : &jina));
}

}  // namespace

std::string kdeHoNajdu(bool plocha, bool nabidka) { return instalace::KdeHoNajdu({plocha, nabidka, false, "", {}}); }

// Flags that let the installed copy carry on with switching permanent access on. With just a
// portal address X and a folder Y set, the result is -pokracuj trvaly -portal X -slozka Y; an
// empty field adds neither its flag nor a value.
std::vector<std::string> argumentyProUsazenou(const Aplikace& a) {
  std::vector<std::string> v{"-pokracuj", "trvaly"};
  if (!a.portalAdresa.empty()) v.insert(v.end(), {"-portal", a.portalAdresa});
  if (!a.slozka.empty()) v.insert(v.end(), {"-slozka", a.slozka});
  if (!a.profil.empty()) v.insert(v.end(), {"-profil", a.profil});
  return v;
}

// Installs through the installer hook, then either shows the finish screen or, when the
// installation is a step of switching permanent access on, goes straight to the hand-over. A
// failure returns before the path is stored, so `nainstalovanoDo` keeps its earlier value.
void nainstaluj(Aplikace& a, bool plocha, bool nabidka, bool poPrihlaseni) {
  zaklad::loguj("instalace: začínám (plocha={} nabídka={} po přihlášení={})", plocha, nabidka, poPrihlaseni);
  VolbyInstalace v;
  v.ZastupceNaPlose = plocha;
  v.ZastupceVNabidce = nabidka;
  v.SpustitPoPrihlaseni = poPrihlaseni;
  v.Seznameni = naPortalu(a.portalAdresa, "seznameni");
  v.Prubeh = [](std::string_view krok) {
    zaklad::loguj("instalace: {}", krok);
    okno::InstalaceKrok(std::string(krok));
  };
  // Lets the end of the application interrupt a running installation.
  v.Zastaveni = a.konec.get_token();
  if (auto r = nainstalujProVsechny(v); !r) {
    // Once the application is ending, an error is taken as the interruption and is only logged;
    // the failure screen is for a customer who is still there.
    if (a.konec.stop_requested()) {
      zaklad::loguj("instalace: aplikace končí, instalace se přerušila — {}", r.error());
      return;
    }
    zaklad::loguj("✗ instalace selhala: {}", r.error());
    ukazNezdar(r.error());
    return;
  }
  auto u = usazeni();
  // Without the path hook this stays empty, and spustNainstalovanou then logs a warning and does
  // nothing.
  const std::string cesta = u.cesta ? u.cesta() : "";
  {
    // The path is shared under `zamekZakaznika`. The block ends here because spustNainstalovanou
    // takes the same lock again.
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    a.zakaznik->nainstalovanoDo = cesta;
  }
  zaklad::loguj("instalace: hotovo, usazeno do {}", cesta);
  if (a.zakaznik->instalujeProTrvaly) {
    spustNainstalovanou(a);
    return;
  }
  std::string veta = kdeHoNajdu(plocha, nabidka);
  if (poPrihlaseni) veta += " Spustí se sám po přihlášení.";
  okno::InstalaceHotova(cesta, veta);
}

// Hands the run over to the installed copy in one of two ways. For permanent access the copy gets
// flags to continue, and if it cannot start, this program finishes the job itself. Otherwise it
// starts without flags, and a failure goes to the finish or failure screen.
void spustNainstalovanou(Aplikace& a) {
  std::string cesta;
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    cesta = a.zakaznik->nainstalovanoDo;
  }
  if (cesta.empty()) {
    zaklad::loguj("⚠ spuštění usazené kopie: neznám cestu, nedělám nic");
    return;
  }
  if (a.zakaznik->instalujeProTrvaly) {
    zaklad::loguj("instalace: byla součástí zapínání trvalého přístupu, předávám to usazené kopii");
    // Cleared before the attempt, so after a failed hand-over a later call takes the plain path
    // below and does not repeat this one.
    a.zakaznik->instalujeProTrvaly = false;
    auto r = predejBeh(cesta, argumentyProUsazenou(a));
    if (r) return;
    // An ending application must not reach the fallback below, which would begin switching
    // permanent access on in a program that is closing.
    if (zaklad::je(r.error(), ChybaAplikaceKonci)) return nespoustim(cesta);
    zaklad::loguj("⚠ usazená kopie nešla spustit, pokračuji v běžící: {}", r.error());
    a.zakaznik->trvalyPoInstalaci = true;
    okno::UkazHlavni();
    std::string pozvanka;
    {
      // The invitation is copied out under the lock, which is released before the call that uses
      // it. With an invitation, permanent access is switched on through it; without one, the
      // ordinary way.
      std::lock_guard z(a.zakaznik->zamekZakaznika);
      pozvanka = a.zakaznik->pozvankaPoInstalaci;
    }
    if (!pozvanka.empty()) {
      zapniTrvalyPozvankou(a, pozvanka);
    } else {
      zapniTrvaly(a);
    }
    return;
  }
  zaklad::loguj("instalace: předávám běh usazené kopii {}", cesta);
  if (auto r = predejBeh(cesta, {}, "instalace: usazená kopie běží, končím"); !r) {
    // The installation stands; only the hand-over waits, and the finish button stays for it.
    if (zaklad::je(r.error(), ChybaAplikaceKonci)) return nespoustim(cesta);
    // A running session is no failure. The finish screen comes back with the reason as its
    // sentence, and since the path stays stored, the next press of the button tries the same
    // hand-over again.
    if (zaklad::je(r.error(), ChybaBeziRelace)) {
      zaklad::loguj("instalace: běží relace, předání usazené kopii počká na Dokončit po jejím konci");
      okno::InstalaceHotova(cesta, std::string(TextPredaniPoRelaci));
      return;
    }
    zaklad::loguj("✗ usazenou kopii nešlo spustit: {}", r.error());
    // The `true` tells the window that the program is in place, because just its start failed.
    okno::ChybaInstalace ch{7, true, fmt::format("spuštění usazené kopie: {}", r.error())};
    okno::InstalaceNezdar(okno::ProInstalaci(&ch));
  }
}

// Reads the present state and asks for the opposite: when start at logon is on, the hook gets
// false. A missing reading hook counts as off, and a missing setting hook becomes an ordinary
// error that takes the same path as a failed change.
void prepniSpousteni(Aplikace& a) {
  auto u = usazeni();
  const bool zapnuto = u.spoustetPoPrihlaseni && u.spoustetPoPrihlaseni();
  auto r = u.nastavSpousteniPoPrihlaseni ? u.nastavSpousteniPoPrihlaseni(!zapnuto)
                                         : zaklad::Vysledek<void>(zaklad::selhani(ChybaInstalaceNeniHotova));
  if (!r) {
    zaklad::loguj("✗ spouštění po přihlášení: {}", r.error());
    okno::Stav("Spouštění po přihlášení se nepodařilo změnit.");
  } else {
    zaklad::loguj("nastavení: spouštění po přihlášení {}", !zapnuto);
  }
  // The screen is built from the state read anew, so after a failed change it shows what really
  // applies, not what was asked for.
  otevriNastaveni(a);
}

// Removes the program through the hook and reports the result in the status line, then opens the
// settings again. The application's stop token is passed on, so closing the program can interrupt
// the removal.
void odinstalujSe(Aplikace& a) {
  zaklad::loguj("odinstalace: začínám");
  auto u = usazeni();
  auto r = u.odinstaluj ? u.odinstaluj(a.konec.get_token())
                        : zaklad::Vysledek<void>(zaklad::selhani(ChybaInstalaceNeniHotova));
  // The stop counts only together with an error: a removal that finished despite it is still
  // reported as done.
  if (!r && a.konec.stop_requested()) {
    zaklad::loguj("odinstalace: aplikace končí, odinstalace se přerušila — {}", r.error());
    return;
  }
  if (!r) {
    zaklad::loguj("✗ odinstalace: {}", r.error());
    okno::Stav(fmt::format("Odebrat program se nepodařilo: {}", r.error()));
  } else {
    zaklad::loguj("odinstalace: hotovo, program se po skončení smaže");
    okno::Stav("Program se odebere, jakmile tohle okno zavřete.");
  }
  otevriNastaveni(a);
}

void otevriNapovedu(Aplikace& a) {
  const std::string adresa = naPortalu(a.portalAdresa, "napoveda");
  zaklad::loguj("nápověda: otevírám {}", adresa);
  // If no browser opens, the customer gets the address to type in.
  if (!portal::OtevriVProhlizeci(adresa)) okno::Stav(fmt::format("Nápovědu najdete na {}", adresa));
}

// Gathers what the settings screen shows, reading it afresh at each call. The summary of rights is
// asked for only when `Pridan` holds and is otherwise empty; if it cannot be loaded, a sentence
// takes its place, so the screen opens either way.
void otevriNastaveni(Aplikace& /*a*/) {
  std::string souhrn;
  if (sprava::Pridan()) {
    if (auto prava = nactiPristupStroje()) {
      souhrn = souhrnPristupu(*prava);
    } else {
      zaklad::loguj("⚠ nastavení: souhrn přístupu se nenačetl: {}", prava.error());
      souhrn = "Nedovoláme se serveru, takže nevím, co teď platí.";
    }
  }
  auto u = usazeni();
  const bool poPrihlaseni = u.spoustetPoPrihlaseni && u.spoustetPoPrihlaseni();
  okno::UkazNastaveni(poPrihlaseni, nainstalovano(), souhrn);
}

}  // namespace aplikace
