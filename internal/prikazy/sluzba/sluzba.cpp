/*
 * Runs the unattended service from its arguments to its exit code. Sluzba blocks the stop signals,
 * reads the flags and hands praceSluzby to spustPraciSluzby, which runs it in a thread under
 * systemd or in the calling thread in a console. Two signals tie the sides together: `konec` tells
 * the work to stop, `hotovo` tells the host that it has ended. The work starts its helper threads
 * and the application's socket around the machine loop and takes them down once that loop returns.
 */
#include "prikazy/sluzba/sluzba.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>

#include "adresa/adresa.hpp"
#include "aktualizace/vymena.hpp"
#include "cesty/cesty.hpp"
#include "dostupnost/dostupnost.hpp"
#include "prikazy/sluzba/sluzba_slozka.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/sluzba/sluzba_verze.hpp"
#include "roura/roura.hpp"
#include "signalizace/cekarna.hpp"
#include "system/system.hpp"
#include "prikazy/sluzba/sas.hpp"
#include "sprava/sprava.hpp"
#include "verze/verze.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/proces.hpp"
#include "zaklad/soubor.hpp"

namespace prikazy {

using namespace std::chrono_literals;

namespace {

std::string vlastniCesta() {
  std::string cesta(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", cesta.data(), cesta.size());
  // readlink neither ends the text with a zero nor reports a cut, so a result that fills the
  // buffer counts as a failure, as an error does.
  if (n <= 0 || static_cast<std::size_t>(n) >= cesta.size()) return {};
  cesta.resize(static_cast<std::size_t>(n));
  return cesta;
}

// One set serves both for blocking in Sluzba and for waiting in pockejNaSignal; a signal in just
// one of them would either kill the process or stay pending.
sigset_t signalyKonce() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGTERM);
  return s;
}

// The first stop signal, or nothing when `konec` closed (the work ended) first.
bool pockejNaSignal(const zaklad::Signal& konec) {
  const sigset_t s = signalyKonce();
  // sigtimedwait cannot watch `konec`, so it wakes every 200 ms to look; a closed `konec` is
  // noticed within about that time.
  const timespec krok{0, 200'000'000};
  while (!konec.zavreny()) {
    if (::sigtimedwait(&s, nullptr, &krok) > 0) return true;
  }
  return false;
}

}  // namespace

std::pair<std::string, std::string> cestaVysilace(const std::string& vysilac) {
  if (!vysilac.empty()) return {vysilac, ""};
  const std::string ja = vlastniCesta();
  if (ja.empty()) {
    std::fprintf(stderr, "✗ nelze zjistit vlastní cestu: %s\n", zaklad::chybaCisla(errno).text().c_str());
    std::exit(1);
  }
  return {ja, "vysilac"};
}

std::expected<parametrySluzby, int> parametryZPrepinacu(const std::vector<std::string>& argumenty) {
  parametrySluzby p;
  std::string vysilac;
  zaklad::Prepinace f("sluzba");
  // A deployment names its own servers without a rebuild (the unit reads /etc/default/vorlanex).
  const auto nasazeni = adresa::HodnotaNasazeniSeZdrojem(adresa::PromennaNasazeni);
  // The order of precedence is the flag, then the deployment's value, then the built-in address.
  const std::string vychozi = nasazeni.text.empty() ? adresa::VychoziSluzba() : nasazeni.text;
  f.text("sluzba", &p.sluzba, vychozi,
         "adresa seznamovací služby; bez něj platí VORLANEX_SLUZBA z prostředí nebo z /etc/default/vorlanex, "
         "je-li tam");
  f.text("totoznost", &p.totoznost, "", "složka s uloženou totožností stroje (stroj.json)");
  f.text("stroj", &p.stroj, "", "identifikátor tohoto stroje (výchozí: z totožnosti)");
  f.text("klic", &p.klic, "", "token tohoto stroje; lépe přes proměnnou SEZNAMENI_KLIC nebo z totožnosti");
  f.text("vysilac", &vysilac, "", "cesta k vysílači (výchozí: vedle této služby)");
  f.cele("sirka", &p.sirka, 0, "na jakou šířku obraz zmenšit natvrdo (0 = řídí stupeň kvality)");
  f.cele("kbitu", &p.kbitu, 0, "cílová rychlost kodéru v kbit/s natvrdo (0 = řídí stupeň kvality)");
  f.cele("vterin", &p.vterin, 3600, "nejdéle jedna relace");
  f.doba("cekat-na-technika", &p.cekatNaTechnika, 20s, "jak dlouho čekat, než se technik ozve");
  if (auto kod = f.zpracuj(argumenty)) return std::unexpected(*kod);
  // The message names the deployment's source when the address in force is the one that came from
  // there, so a refusal points at the setting to change.
  p.sluzba = adresa::MusiBytZabezpecena(p.sluzba, p.sluzba == vychozi && !nasazeni.text.empty()
                                                      ? "adresa seznamovací služby (" + nasazeni.zdroj + ")"
                                                      : "adresa seznamovací služby");
  // Read after the flags, so a non-empty variable wins over -klic; an empty one counts as unset.
  if (const char* k = std::getenv("SEZNAMENI_KLIC"); k && *k) p.klic = k;
  std::tie(p.cesta, p.podprikaz) = cestaVysilace(vysilac);
  return p;
}

// ---- the service's log ----

void zalozProtokol(const std::string& slozka, std::uintmax_t limit) {
  // mkdir makes just the last folder of the path. If it or the file cannot be made, output stays
  // where it was and the service runs on.
  if (::mkdir(slozka.c_str(), 0700) != 0 && errno != EEXIST) return;
  const int soubor =
      ::open(cesty::ProtokolSluzbyV(slozka).c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (soubor < 0) return;
  zaklad::oreProtokol(soubor, limit);
  // Both ends close on exec, but the copies dup2 puts on 1 and 2 do not, so programs started later
  // write into the same stamped log.
  int roura[2];
  if (::pipe2(roura, O_CLOEXEC) != 0) {
    ::dup2(soubor, 1);
    ::dup2(soubor, 2);
    return;
  }
  // Standard error as it came (under systemd the journal's stream) gets every line as well.
  const int puvodni = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(roura[1], 1);
  ::dup2(roura[1], 2);
  ::close(roura[1]);
  // The stamping task lives as long as the process.
  std::thread([cteni = roura[0], soubor, limit, puvodni] {
    // Everything is captured by value, because this thread outlives the function that starts it.
    zaklad::razitkuj(cteni, soubor, zaklad::znackaDataACasu, limit, puvodni);
  }).detach();
}

// ---- the host ----

bool jsmeSluzbaSystemd() {
  // The sd_notify calls here pass 0 as their first argument, which leaves the variable in the
  // environment, so this answer stays the same later on.
  const char* n = std::getenv("NOTIFY_SOCKET");
  return n && *n;
}

bool pockejNaDobehnuti(const zaklad::Signal& hotovo, const std::function<void(zaklad::Trvani)>& cekam,
                       zaklad::Trvani opakovani, zaklad::Trvani limit) {
  // With the defaults each announcement asks for 4.5 s and the next follows after 3 s, so one late
  // by up to 1.5 s still arrives in time. The last wait is shortened to what is left of the limit:
  // announcements at 0, 3, ... 18 s, then a wait of 2 s.
  const zaklad::Trvani rezerva = opakovani + opakovani / 2;
  const auto konec = std::chrono::steady_clock::now() + limit;
  cekam(rezerva);
  for (;;) {
    const auto ted = std::chrono::steady_clock::now();
    if (ted >= konec) break;
    if (hotovo.pockej(std::min<zaklad::Trvani>(opakovani, konec - ted))) return true;
    // Checked again after the wait, so that no further time is asked for once the limit has
    // passed.
    if (std::chrono::steady_clock::now() >= konec) break;
    cekam(rezerva);
  }
  zaklad::loguj("⚠ práce služby nedoběhla do {}, končím bez ní", zaklad::trvani(limit));
  return false;
}

namespace {

int spustJakoSluzbuSystemd(const std::function<void(const zaklad::Signal&)>& prace) {
  // Set up before the work's thread starts, so that its first lines are stamped too.
  zalozProtokol(cesty::DataSluzby());
  zaklad::Signal konec, hotovo;
  std::thread vlakno([&] {
    prace(konec);
    hotovo.zavri();
  });
  ::sd_notify(0, "READY=1");
  // False means that the work returned without a stop signal; the join is then short, as closing
  // `hotovo` is the thread's last step.
  if (!pockejNaSignal(hotovo)) {
    zaklad::loguj("práce služby skončila sama");
    vlakno.join();
    return 0;
  }
  ::sd_notify(0, "STOPPING=1");
  konec.zavri();
  const bool dobehla = pockejNaDobehnuti(hotovo, [](zaklad::Trvani rezerva) {
    ::sd_notifyf(0, "EXTEND_TIMEOUT_USEC=%lld",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(rezerva).count()));
  });
  if (dobehla) {
    vlakno.join();
    return 0;
  }
  // The work still runs: leave without it, once the stamping task had a moment for the last lines.
  std::this_thread::sleep_for(200ms);
  // Returning would destroy a thread that is still joinable, which terminates the process, and
  // would take `konec` and `hotovo` from under the work. _Exit runs no destructors and still gives
  // code 0.
  std::_Exit(0);
}

}  // namespace

// The caller must have blocked the stop signals already, as Sluzba does. In a console nothing
// limits the stop: it lasts until the work returns.
int spustPraciSluzby(const std::function<void(const zaklad::Signal&)>& prace) {
  if (jsmeSluzbaSystemd()) return spustJakoSluzbuSystemd(prace);
  zaklad::Signal konec, hotovo;
  std::jthread signaly([&] {
    if (pockejNaSignal(hotovo)) konec.zavri();
  });
  prace(konec);
  // Lets the waiting thread leave when no signal came; without it the jthread's destructor would
  // wait for one.
  hotovo.zavri();
  return 0;
}

namespace {

std::mutex zamekOprav;
OpravyInstalace opravy;

OpravyInstalace opravyInstalace() {
  std::lock_guard l(zamekOprav);
  // A copy is returned, so the repairs run without the lock held.
  return opravy;
}

}  // namespace

void NastavOpravyInstalace(OpravyInstalace o) {
  std::lock_guard l(zamekOprav);
  opravy = std::move(o);
}

void doplnInstalaciProVsechny(const std::string& ja, const std::string& program) {
  // The paths are compared as text after tidying: "/a/x/../b" equals "/a/b", but links are not
  // resolved.
  if (ja.empty() || program.empty() ||
      std::filesystem::path(ja).lexically_normal() != std::filesystem::path(program).lexically_normal()) {
    return;
  }
  if (auto r = aktualizace::ZdedPrava(program); !r) zaklad::loguj("⚠ práva programu: {}", r.error().text());
  const auto doplnit = opravyInstalace().doplnProVsechny;
  if (!doplnit) return;
  for (const auto& c : doplnit(program)) zaklad::loguj("⚠ doplnění instalace pro všechny: {}", c.text());
}

void praceSluzby(const parametrySluzby& p, const zaklad::Signal& konec, const MistaSluzby& mista) {
  const OpravyInstalace o = opravyInstalace();
  const std::string slozka = mista.slozka.empty() ? slozkaDatSluzby(p.totoznost, p.sluzba, o.opravCestu) : mista.slozka;
  // A folder given by the caller also skips the repairs of the installation.
  if (mista.slozka.empty()) {
    if (auto ja = zaklad::vlastniProgram(); ja) {
      if (auto program = cesty::Program(); program) doplnInstalaciProVsechny(*ja, *program);
    }
  }

  ZavislostiStroje z;
  z.vratSAS = [](const std::string& s) { return VratSAS(s); };
  z.zajistiSAS = [](const std::string& s) { zajistiSAS(s); };
  // Declared before the threads, the handlers and the server, so it is destroyed after them: the
  // callbacks below hold references to it.
  sluzbaStroje stroj(p, slozka, konec, std::move(z));

  // These threads are joined when the function leaves, and zivot repeats until `konec` closes, so
  // the function does not return before that.
  std::jthread stopa([&] { zivot(konec, slozka); });
  std::jthread staraStopa(
      [&] { zivotVeStareSlozce(konec, [](const zaklad::Signal& k, const std::string& s) { zivot(k, s); }); });
  std::jthread uklid([&] { uklidStarouSlozku(konec, zaklad::skutecneHodiny()); });

  // The waiting room tells the portal when the console shows its sign-in or lock screen.
  signalizace::NastavVstupniPlochu(&sys::VstupniPlocha);

  // Filled in completely before the server starts, since requests may arrive from that moment on.
  sprava::Obsluha obsluha;
  obsluha.Slozka = slozka;
  obsluha.Portal = adresaPortalu(p.sluzba);
  obsluha.Verze = verze::Popis();
  obsluha.Sestaveni = verze::Vestavene();
  obsluha.PriSparovani = [&](const portal::Totoznost&) { stroj.probud(); };
  obsluha.PriVypnuti = [&] { stroj.vypnuto(); };
  obsluha.Aktualizuj = [&](const sprava::PredanySoubor& f) { return AktualizujZeSouboru(f, slozka); };
  obsluha.PoZmenePrav = ZmenilaSePrava;

  roura::Server server(
      mista.roura.empty() ? std::string(roura::JmenoRoury) : mista.roura,
      roura::ObsluhaVolajiciho([&](const roura::Volajici& kdo, const std::string& druh, const std::string& data) {
        return obsluha.Vyrid(kdo, druh, data);
      }));
  const auto spustena = server.Spust();
  // Without the socket the machine loop still runs; just the application cannot reach the service.
  if (!spustena) zaklad::loguj("⚠ roura pro aplikaci: {}", spustena.error().text());

  stroj.bez();

  // Stopped while `obsluha` and `stroj` still exist, as its handler uses both.
  if (spustena) server.Zastav();
}

int Sluzba(const std::vector<std::string>& argumenty) {
  // The stop signals are taken by a task of the host: blocked before any thread starts.
  const sigset_t s = signalyKonce();
  ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
  // Any thread started from here on inherits the blocked signals, which therefore stay pending
  // until pockejNaSignal takes them.
  auto p = parametryZPrepinacu(argumenty);
  if (!p) return p.error();
  dostupnost::Nastav(dostupnost::linuxOperace());
  return spustPraciSluzby([&](const zaklad::Signal& konec) { praceSluzby(*p, konec); });
}

}  // namespace prikazy
