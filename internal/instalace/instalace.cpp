/*
 * Installs the running program for all users. Without root, Nainstaluj makes an empty result file,
 * starts the same program under the administrator's rights and turns the JSON it finds there into
 * a path or an error. NainstalujPodSpravcem is the other end: it parses the switches, runs the
 * steps and writes that JSON. The steps copy the program first, then set up the certificate, icon,
 * shortcuts, start at logon, list entry, links and service. Errors raised after the copy say that
 * the program is in place, and a service stopped for a failed installation is started again.
 */
#include "instalace/instalace.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "instalace/stopy.hpp"
#include "sluzba/sluzba.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/soubor.hpp"

// POSIX leaves this declaration to the program; SpustZnovuS hands the environment on to the
// process it starts.
extern char** environ;

namespace instalace {

namespace fs = std::filesystem;

zaklad::Chyba chybaInstalace(int pricina, std::string kde, const zaklad::Chyba* proc, bool usazeno) {
  std::string text = kde;
  if (proc) text = kde.empty() ? proc->text() : fmt::format("{}: {}", kde, proc->text());
  // The text had to be built first, because `kde` is moved away here.
  Chyba d{pricina, usazeno, std::move(kde)};
  return proc ? zaklad::Chyba::sDetailem(std::move(text), std::move(d), *proc)
              : zaklad::Chyba::sDetailem(std::move(text), std::move(d));
}

// An error without the installation detail gives Jina, so errors from other modules may be passed
// in too.
int PricinaChyby(const zaklad::Chyba& c) {
  const auto* d = zaklad::jako<Chyba>(c);
  return d ? d->Pricina : Jina;
}

bool JeUsazeno(const zaklad::Chyba& c) {
  const auto* d = zaklad::jako<Chyba>(c);
  return d && d->Usazeno;
}

// Works from the errno carried in the error; an error that carries none gives Jina, whatever its
// text says.
int pricinaZapisu(const zaklad::Chyba& c) {
  const auto* e = zaklad::jako<zaklad::CisloChyby>(c);
  if (!e) return Jina;
  if (e->cislo == ENOSPC || e->cislo == EDQUOT) return PlnyDisk;
  if (e->cislo == EACCES || e->cislo == EPERM || e->cislo == EROFS) return Odepreno;
  return Jina;
}

namespace {

Misto misto() { return Misto{sluzba::prostredi().koren, ""}; }

// Progress is optional: calling an empty std::function would throw.
void hlas(const Volby& v, std::string_view text) {
  if (v.Prubeh) v.Prubeh(text);
}

zaklad::Vysledek<std::string> vlastniCesta() {
  auto ja = sluzba::VlastniCesta();
  if (!ja)
    return zaklad::selhani(
        zaklad::obalf(ja.error(), "nezjistil jsem, odkud běžím (/proc/self/exe): {}", ja.error().text()));
  return ja;
}

// The errno value comes in as an argument, so a caller that closes or unlinks something first must
// save it before that.
zaklad::Chyba chybaSouboru(std::string kde, int cislo, bool usazeno = false) {
  const auto c = zaklad::chybaCisla(cislo);
  return chybaInstalace(pricinaZapisu(c), std::move(kde), &c, usazeno);
}

// The program's bytes into `cil` + ".novy", then renamed over `cil`; a target that cannot be
// replaced is moved aside to ".stary" first.
zaklad::Vysledek<void> zkopiruj(const std::string& zdroj, const std::string& cil) {
  const int vstup = ::open(zdroj.c_str(), O_RDONLY | O_CLOEXEC);
  if (vstup < 0) {
    const auto c = zaklad::chybaCisla(errno);
    return zaklad::selhani(zaklad::obalf(c, "nešlo otevřít {}: {}", zdroj, c.text()));
  }
  struct stat s {};
  if (::fstat(vstup, &s) != 0) {
    const auto c = zaklad::chybaCisla(errno);
    ::close(vstup);
    return zaklad::selhani(zaklad::obalf(c, "nešlo zjistit velikost {}: {}", zdroj, c.text()));
  }
  // The new file lies beside the target, so the rename stays within one folder and swaps the whole
  // file at once; a copy that breaks off leaves the old program untouched.
  const std::string novy = cil + ".novy";
  // O_TRUNC empties what an interrupted copy left under this name, and O_NOFOLLOW refuses a
  // symbolic link there. The umask can narrow the 0755 given here, hence the fchmod after the
  // copy.
  const int vystup = ::open(novy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (vystup < 0) {
    const int e = errno;
    ::close(vstup);
    return zaklad::selhani(chybaSouboru("založení souboru " + novy, e));
  }
  // For failures while `vystup` is open: it drops the half-made file. It does not close `vstup`,
  // so that must be closed before the first use, and it must not be used once `vystup` has been
  // closed.
  auto nezdar = [&](zaklad::Chyba c) {
    ::close(vystup);
    ::unlink(novy.c_str());
    return zaklad::selhani(std::move(c));
  };
  long long preneseno = 0;
  char buf[1 << 16];
  int chyba = 0;
  for (;;) {
    const ssize_t n = ::read(vstup, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) chyba = errno;
      break;
    }
    // write may take less than it was given: of 65536 bytes read it may accept 40000, and the next
    // turn sends the remaining 25536 from buf + 40000.
    for (ssize_t hotovo = 0; hotovo < n && chyba == 0;) {
      const ssize_t w = ::write(vystup, buf + hotovo, static_cast<std::size_t>(n - hotovo));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        chyba = errno;
        break;
      }
      hotovo += w;
      preneseno += w;
    }
    if (chyba != 0) break;
  }
  ::close(vstup);
  if (chyba != 0) return nezdar(chybaSouboru("kopírování programu", chyba));
  // The size was read before the copying, so a source that shrank or grew meanwhile fails here as
  // well, with the cause PlnyDisk.
  if (preneseno != s.st_size) {
    const auto c =
        zaklad::chybaf("z {} se přeneslo {} z {} bajtů", zdroj, preneseno, static_cast<long long>(s.st_size));
    return nezdar(chybaInstalace(PlnyDisk, "kopírování programu", &c));
  }
  ::fchmod(vystup, 0755);
  // The data must reach the disk before the rename; otherwise a power cut could leave the
  // program's name on an incomplete file.
  if (::fsync(vystup) != 0) return nezdar(chybaSouboru("dokončení zápisu", errno));
  // close can still report a failed write. The descriptor is not to be closed a second time, so
  // this branch cleans up without `nezdar`.
  if (::close(vystup) != 0) {
    const int e = errno;
    ::unlink(novy.c_str());
    return zaklad::selhani(chybaSouboru("dokončení zápisu", e));
  }
  // usadSoubor
  const std::string stary = cil + ".stary";
  // Usually this one rename is enough: a process running the old program keeps its old file even
  // after the name points to the new one.
  if (::rename(novy.c_str(), cil.c_str()) != 0) {
    if (::rename(cil.c_str(), stary.c_str()) != 0) {
      const auto c = zaklad::chybaCisla(errno);
      ::unlink(novy.c_str());
      return zaklad::selhani(chybaInstalace(Drzeno, "odsunutí běžící kopie", &c));
    }
    // The target's name is free now. If this fails as well, the old program is renamed back, so
    // that the service and the shortcuts still find something to run.
    if (::rename(novy.c_str(), cil.c_str()) != 0) {
      const auto c = zaklad::chybaCisla(errno);
      ::rename(stary.c_str(), cil.c_str());
      ::unlink(novy.c_str());
      return zaklad::selhani(chybaInstalace(Drzeno, "usazení programu", &c));
    }
  }
  ::unlink(stary.c_str());
  return zaklad::ok();
}

}  // namespace

zaklad::Vysledek<std::string> Kam() { return sluzba::SlozkaProgramu(); }
zaklad::Vysledek<std::string> cil() { return sluzba::Program(); }

// Compares folders, not file names, so a differently named copy in the install folder counts too.
// If either path cannot be found out, the answer is false.
bool Nainstalovano() {
  auto ja = sluzba::VlastniCesta();
  auto kam = Kam();
  return ja && kam && sluzba::stejnaCesta(fs::path(*ja).parent_path().string(), *kam);
}

namespace {

// `zastavena`: the service ran and this installation stopped it.
zaklad::Vysledek<std::string> nainstalujElevovane(const Volby& v, bool& zastavena) {
  auto ja = vlastniCesta();
  if (!ja) return ja;
  auto c = cil();
  if (!c) return c;
  // Started from the installed file itself, there is nothing to copy: the service is not stopped,
  // `zastavena` stays false and the steps below only renew the entries.
  if (!sluzba::stejnaCesta(*ja, *c)) {
    hlas(v, "Zakládám složku…");
    const std::string slozka = fs::path(*c).parent_path().string();
    std::error_code e;
    fs::create_directories(slozka, e);
    // When create_directories fails, chmod is not run and the code comes from `e`; otherwise it is
    // chmod's errno. The chmod is needed because the umask applies to new folders.
    if (e || ::chmod(slozka.c_str(), 0755) != 0)
      return zaklad::selhani(chybaSouboru("založení složky " + slozka, e ? e.value() : errno));
    // Must be asked before the stop, and stored before the copying, so that the caller knows to
    // start the service again if the copy fails.
    zastavena = sluzba::Bezi();
    sluzba::ZastavAPockej();
    hlas(v, "Kopíruji program…");
    if (auto r = zkopiruj(*ja, *c); !r) return zaklad::selhani(r.error());
  }
  // From here on the program is in place.
  if (auto r = sluzba::UsadCertifikatVydani(); !r) {
    return zaklad::selhani(chybaInstalace(pricinaZapisu(r.error()), "certifikát vydání", &r.error(), true));
  }
  const Misto m = misto();
  const std::string program = sluzba::vSystemu(*c);
  // Lets success through and wraps a failure with the step's name and Usazeno = true, so it fits
  // only steps that follow the copy.
  auto krok = [&](int pricina, const char* kde, const zaklad::Vysledek<void>& r) -> zaklad::Vysledek<void> {
    if (r) return r;
    return zaklad::selhani(chybaInstalace(pricina, kde, &r.error(), true));
  };
  // The shortcuts and the tray item name the icon by its theme name.
  if (auto r = krok(Zastupci, "ikona programu", zapisIkony(m)); !r) return zaklad::selhani(r.error());
  if (v.Nabidka) {
    hlas(v, "Zakládám zástupce v nabídce aplikací…");
    if (auto r =
            krok(Zastupci, "zástupce v nabídce aplikací", zastupceVe(m, Slozka::Programy, program, "nabídka aplikací"));
        !r)
      return zaklad::selhani(r.error());
  }
  if (v.Plocha) {
    hlas(v, "Zakládám zástupce na ploše…");
    if (auto r = krok(Zastupci, "zástupce na ploše", zastupceVe(m, Slozka::Plocha, program, "plocha")); !r)
      return zaklad::selhani(r.error());
  }
  // Called for a false choice too, so the setting is passed on either way.
  hlas(v, "Nastavuji spouštění po přihlášení…");
  if (auto r = krok(Zastupci, "spouštění po přihlášení", nastavSpousteniVsem(m, program, v.PoPrihlaseni)); !r)
    return zaklad::selhani(r.error());
  hlas(v, "Zapisuji do seznamu programů…");
  if (auto r = krok(Seznam, "zápis do seznamu programů", zapisDoSeznamuProgramu(m, program)); !r)
    return zaklad::selhani(r.error());
  hlas(v, "Registruji odkazy z prohlížeče…");
  if (auto r =
          krok(Seznam, "registrace odkazů vorlanex://", zapisOdkazDoKorene(m, KorenOdkazu::VsemUzivatelum, program));
      !r)
    return zaklad::selhani(r.error());
  hlas(v, "Zapínám službu Vorlanex…");
  // A missing address counts as a failure of the service step. The entries above are already
  // written by then, and the error says the program is in place.
  auto sl = v.Seznameni.empty() ? zaklad::Vysledek<void>(zaklad::selhani("chybí adresa seznamovací služby"))
                                : sluzba::ZalozProProgram(*c, v.Seznameni);
  if (auto r = krok(Jina, "založení služby", sl); !r) return zaklad::selhani(r.error());
  // No firewall step: an accept in a table of our own cannot lift another table's drop, and the
  // sessions need no inbound port (ICE goes out through the machine's own connections).
  return *c;
}

}  // namespace

// Runs the steps and restarts the service only if they failed, this run had stopped it and it is
// still not running. A restart that fails is just logged; the caller gets the installation's own
// error.
zaklad::Vysledek<std::string> nainstalujElevovane(const Volby& v) {
  bool zastavena = false;
  auto r = nainstalujElevovane(v, zastavena);
  // A failed installation leaves unattended access as it found it.
  if (!r && zastavena && !sluzba::Bezi()) {
    if (auto s = sluzba::systemctl({"start", sluzba::Jmeno}); !s) {
      zaklad::loguj("⚠ instalace: služba se po nezdaru znovu nespustila: {}", s.error());
    }
  }
  return r;
}

namespace {

struct VysledekInstalace {
  std::string kam, chyba, kde;
  int pricina = 0;
  bool usazeno = false;
};

// The keys must match those in textVysledku: the elevated process writes them and the waiting one
// reads them.
void dekoduj(zaklad::JsonCtenar& r, VysledekInstalace& v) {
  r.pole("kam", v.kam).pole("chyba", v.chyba).pole("pricina", v.pricina).pole("kde", v.kde).pole("usazeno", v.usazeno);
}

// Empty and zero fields are left out, and VysledekInstalace starts with the same values. A full
// disk during the copy gives "chyba", "pricina" 1 and "kde", without "kam" or "usazeno".
std::string textVysledku(const VysledekInstalace& v) {
  zaklad::Json j = zaklad::Json::object();
  if (!v.kam.empty()) j["kam"] = v.kam;
  if (!v.chyba.empty()) j["chyba"] = v.chyba;
  if (v.pricina != 0) j["pricina"] = v.pricina;
  if (!v.kde.empty()) j["kde"] = v.kde;
  if (v.usazeno) j["usazeno"] = true;
  return zaklad::jsonText(j);
}

// Writes into the file the unprivileged parent made: never through a link, created only when it
// is not there.
void zapisVysledek(const std::string& cesta, const std::string& text) {
  // Tried without O_CREAT first: in a sticky folder open to all, such as /tmp, Linux can refuse
  // even root an O_CREAT open of another user's file.
  int fd = ::open(cesta.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(cesta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string docasnaSlozka() {
  for (const char* p : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    // A relative path is skipped, since the elevated process need not share this one's working
    // directory.
    if (const char* d = std::getenv(p); d && *d == '/') return d;
  }
  return "/tmp";
}

}  // namespace

zaklad::Vysledek<std::string> Nainstaluj(const Volby& v) {
  if (sluzba::JsmeSpravce()) return nainstalujElevovane(v);
  auto ja = vlastniCesta();
  if (!ja) return ja;
  std::string vzor = docasnaSlozka() + "/vorlanex-instalace-XXXXXX.json";
  // mkstemps rewrites the XXXXXX in place and creates the file; 5 is the length of ".json", which
  // must stay at the end.
  const int fd = ::mkstemps(vzor.data(), 5);
  if (fd < 0) return zaklad::selhani(chybaSouboru("příprava instalace", errno));
  ::fchmod(fd, 0644);
  ::close(fd);
  // Removes the result file on every return below; it is made after mkstemps so that it holds the
  // final name.
  struct Uklid {
    std::string cesta;
    ~Uklid() { ::unlink(cesta.c_str()); }
  } uklid{vzor};
  hlas(v, "Čekám na potvrzení správce…");
  // The switches must be those NainstalujPodSpravcem defines. A bool is formatted as a word, for
  // example -plocha=true.
  auto kod = sluzba::SpustPodSpravcem(
      *ja,
      {"instalace-nastav", fmt::format("-plocha={}", v.Plocha), fmt::format("-nabidka={}", v.Nabidka),
       fmt::format("-po-prihlaseni={}", v.PoPrihlaseni), "-seznameni", v.Seznameni, "-vysledek", vzor},
      v.Zastaveni);
  if (!kod) return zaklad::selhani(chybaInstalace(Odepreno, "potvrzení správce", &kod.error()));
  VysledekInstalace vysledek;
  if (auto text = zaklad::prectiSoubor(vzor, 1 << 20); text && !text->empty()) {
    (void)zaklad::dekodujJson(*text, vysledek);
  }
  // Either sign is enough. If the elevated run ends with code 2 over its switches, the file is
  // still empty, so the error names only the code, with cause 0 and no step.
  if (*kod != 0 || !vysledek.chyba.empty()) {
    const auto proc = vysledek.chyba.empty()
                          ? zaklad::chybaf("instalace pod správcem skončila s kódem {} a nic nenapsala", *kod)
                          : zaklad::Chyba(vysledek.chyba);
    return zaklad::selhani(chybaInstalace(vysledek.pricina, vysledek.kde, &proc, vysledek.usazeno));
  }
  hlas(v, "Hotovo.");
  if (!vysledek.kam.empty()) return vysledek.kam;
  return cil();
}

// Exit codes: 0 done, 1 the installation failed, 2 the switches were not accepted. A log file that
// cannot be opened does not stop the installation.
int NainstalujPodSpravcem(const std::vector<std::string>& argumenty) {
  // The log of the elevated run, kept in the machine data folder (root's own) for whoever helps.
  const std::string data = sluzba::DataSluzby();
  std::error_code e;
  fs::create_directories(data, e);
  const std::string protokol = data + "/instalace-nastav.log";
  ::unlink(protokol.c_str());
  const int log = ::open(protokol.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (log >= 0) zaklad::chyby().nastavFd(log);
  // Puts the log back on standard error before closing the file, so that it does not write to a
  // closed descriptor.
  struct Vrat {
    int log;
    ~Vrat() {
      if (log < 0) return;
      zaklad::chyby().nastavFd(2);
      ::close(log);
    }
  } vrat{log};

  Volby v;
  std::string vysledek;
  zaklad::Prepinace p("instalace-nastav");
  p.logicky("plocha", &v.Plocha, true, "zástupce na plochách všech uživatelů");
  p.logicky("nabidka", &v.Nabidka, true, "zástupce v nabídce aplikací pro všechny");
  p.logicky("po-prihlaseni", &v.PoPrihlaseni, false, "spouštět po přihlášení všech uživatelů");
  p.text("seznameni", &v.Seznameni, "", "adresa seznamovací služby");
  p.text("vysledek", &vysledek, "", "kam zapsat výsledek");
  // No result is written here, as its path is itself one of the switches; the parent has only the
  // exit code.
  if (auto konec = p.zpracuj(argumenty)) return *konec == 0 ? 0 : 2;

  auto r = nainstalujElevovane(v);
  VysledekInstalace z;
  if (r) {
    z.kam = *r;
    zaklad::loguj("instalace: hotovo, {}", *r);
  } else {
    zaklad::loguj("✗ instalace: {}", r.error());
    z.chyba = r.error().text();
    if (const auto* d = zaklad::jako<Chyba>(r.error())) {
      z.pricina = d->Pricina;
      z.kde = d->Kde;
      z.usazeno = d->Usazeno;
      // Sends the cause without the step's name, because the parent joins the two again; the
      // joined text would name the step twice.
      if (auto proc = r.error().pricina()) z.chyba = proc->text();
    }
  }
  if (!vysledek.empty()) zapisVysledek(vysledek, textVysledku(z));
  return r ? 0 : 1;
}

std::string KdeHoNajdu(const Volby& v) {
  std::string veta;
  if (v.Nabidka && v.Plocha) {
    veta = "Najdete ho v nabídce aplikací i na ploše.";
  } else if (v.Nabidka) {
    veta = "Najdete ho v nabídce aplikací.";
  } else if (v.Plocha) {
    veta = "Najdete ho na ploše.";
  } else {
    veta = "Zástupce jste nechtěli, takže ho najdete jen na téhle cestě.";
  }
  if (v.PoPrihlaseni) veta += " Spustí se sám po přihlášení.";
  return veta;
}

zaklad::Vysledek<void> SpustZnovuS(const std::string& program, const std::vector<std::string>& argumenty) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  // These pointers lead into the strings of `argv`, so it must be complete before this and stay
  // unchanged until posix_spawn returns.
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&akce, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t vlastnosti;
  posix_spawnattr_init(&vlastnosti);
  // A blocked mask and ignored signals would otherwise pass to the new program, which might then
  // not react to SIGTERM. The attributes take effect only through the flags set below.
  sigset_t zadne, vse;
  sigemptyset(&zadne);
  sigfillset(&vse);
  posix_spawnattr_setsigmask(&vlastnosti, &zadne);
  posix_spawnattr_setsigdefault(&vlastnosti, &vse);
  posix_spawnattr_setflags(&vlastnosti, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // The path is used as given, without a PATH search. The error comes back as the return value,
  // not in errno, and success does not tell how the program fares later.
  const int e = ::posix_spawn(&pid, a[0], &akce, &vlastnosti, a.data(), environ);
  posix_spawn_file_actions_destroy(&akce);
  posix_spawnattr_destroy(&vlastnosti);
  if (e != 0) {
    const auto c = zaklad::chybaCisla(e);
    return zaklad::selhani(zaklad::obalf(c, "nešlo spustit {}: {}", program, c.text()));
  }
  return zaklad::ok();
}

}  // namespace instalace
