/*
 * Exchanges the running service's program for a new build and puts the old one back if the new one
 * does not prove itself. The service calls SpustHlidace, which starts a detached watcher, because
 * the process doing the exchange must survive the service's stop. The watcher enters through
 * Vymen, fills a Vymena from the switches and runs Proved: stop, check the sum, move the files,
 * start, wait for a fresh life marker, then watch for a steady time. The marker is a small JSON
 * file, written by ZapisZivot and read by PrectiZivot.
 */
#include "aktualizace/vymena.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "aktualizace/vnitrni.hpp"
#include "verze/verze.hpp"
#include "zaklad/json.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace aktualizace {

namespace {

using Hodiny = std::chrono::steady_clock;

std::string cestaZivota(const std::string& slozka) { return slozka + "/" + std::string(SouborZivota); }

// One run of the service manager's tool; its output trimmed.
struct Odpoved {
  std::string vystup;
  std::optional<zaklad::Chyba> chyba;
};
// Output and error are kept apart, because some callers need the text even when the tool reports
// failure. If the tool cannot be run at all, the text is empty and chyba is set.
Odpoved prikaz(const Vymena& v, const std::vector<std::string>& argumenty) {
  std::vector<std::string> argv{v.nastroj};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  auto b = spustSLimitem(argv, v.lhuty.prikaz);
  if (!b) return {"", b.error()};
  Odpoved o{std::string(zaklad::orizniMezery(b->vystup)), std::nullopt};
  if (b->vyprselo) {
    o.chyba = zaklad::chybaf("{} se do {} nevrátil a byl ukončen", v.nastroj, zaklad::trvani(v.lhuty.prikaz));
  } else {
    o.chyba = selhaniBehu(*b);
  }
  return o;
}

// The error is dropped on purpose: is-active exits with a non-zero code for a unit that is not
// running, yet still prints its state.
std::string stavSluzby(const Vymena& v) { return prikaz(v, {"is-active", v.JmenoSluzby}).vystup; }
// The service's main process ("0" when none runs).
std::string hlavniProces(const Vymena& v) {
  return prikaz(v, {"show", "--property=MainPID", "--value", v.JmenoSluzby}).vystup;
}

zaklad::Vysledek<void> zastav(const Vymena& v) {
  // The result is not examined; the state polled below decides. Even a stop command that timed out
  // counts as success if the service ends within the limit.
  prikaz(v, {"stop", v.JmenoSluzby});
  const auto konec = Hodiny::now() + v.lhuty.zastaveni;
  for (;;) {
    const std::string s = stavSluzby(v);
    // An unknown unit reads "inactive" too: nothing runs.
    if (s != "active" && s != "reloading" && s != "deactivating") return zaklad::ok();
    // The limit is tested after the state, so at least one reading is taken and a stop finishing
    // during the last pause is still noticed.
    if (Hodiny::now() >= konec) break;
    std::this_thread::sleep_for(v.lhuty.dotaz);
  }
  return zaklad::selhani(
      fmt::format("služba {} se do {} nezastavila", v.JmenoSluzby, zaklad::trvani(v.lhuty.zastaveni)));
}

// A refused start ends at once with the tool's own output. Otherwise the state is polled, since
// the command's return alone is not taken as proof that the service is active.
zaklad::Vysledek<void> spust(const Vymena& v) {
  if (auto o = prikaz(v, {"start", v.JmenoSluzby}); o.chyba) {
    return zaklad::selhani(
        zaklad::obalf(*o.chyba, "{} start {}: {} ({})", v.nastroj, v.JmenoSluzby, o.chyba->text(), o.vystup));
  }
  const auto konec = Hodiny::now() + v.lhuty.spusteni;
  for (;;) {
    if (stavSluzby(v) == "active") return zaklad::ok();
    if (Hodiny::now() >= konec) break;
    std::this_thread::sleep_for(v.lhuty.dotaz);
  }
  return zaklad::selhani(fmt::format("služba {} se do minuty nerozběhla", v.JmenoSluzby));
}

// Replaces whatever stands at na. A plain rename is tried first; across file systems (EXDEV) the
// file is copied, and the source is removed only after the copy succeeded. The mode is set in both
// cases, because a downloaded build arrives as 0600 and a copy as 0700.
zaklad::Vysledek<void> nahrad(const std::string& z, const std::string& na) {
  zaklad::Vysledek<void> r = zaklad::ok();
  if (::rename(z.c_str(), na.c_str()) != 0) {
    if (errno != EXDEV) {
      r = zaklad::selhani(zaklad::chybaCisla(errno));
    } else if (r = ZkopirujSoubor(z, na); r) {
      ::unlink(z.c_str());  // moved across file systems
    }
  }
  if (!r) return zaklad::selhani(zaklad::obalf(r.error(), "přesun {} → {}: {}", z, na, r.error().text()));
  if (auto p = ZdedPrava(na); !p)
    return zaklad::selhani(zaklad::obalf(p.error(), "práva po přesunu {}: {}", na, p.error().text()));
  return zaklad::ok();
}

// Waits for a marker that is both recent and from the expected build. An unreadable, old or
// foreign marker is no failure yet, as the service may still be starting; the last such reason is
// kept for the final message.
zaklad::Vysledek<Zije> pockejNaZivot(const Vymena& v, std::chrono::system_clock::time_point zacatek) {
  const auto konec = Hodiny::now() + v.lhuty.stopa;
  std::optional<zaklad::Chyba> posledni;
  while (Hodiny::now() < konec) {
    std::this_thread::sleep_for(v.lhuty.cteniStopy);
    auto z = PrectiZivot(v.SlozkaStopy);
    if (!z) {
      posledni = z.error();
      continue;
    }
    const auto kdy = zaklad::ctiRfc3339(z->Kdy);
    if (!kdy) {
      posledni = zaklad::chybaf("stopa služby má nečitelný čas {}", zaklad::uvozovky(z->Kdy));
      continue;
    }
    // The tolerance is needed because ZapisZivot cuts the time to whole seconds. For an exchange
    // begun at 12:00:05.4, a marker written at 12:00:05.9 says 12:00:05, which looks older. With a
    // tolerance of 1 s the bound is 12:00:04.4 and it passes.
    if (*kdy <= zacatek - v.lhuty.tolerance) {
      posledni = zaklad::chybaf("stopa služby je z {}, tedy ještě od předchozí verze", z->Kdy);
      continue;
    }
    const auto postaveno = zaklad::ctiRfc3339(z->Postaveno), cekane = zaklad::ctiRfc3339(v.Postaveno);
    // Compared as moments when both parse, so the same instant written in two time zones matches;
    // otherwise the texts must be equal. Version and build time are needed besides the age, since
    // the old service may have written a marker between the start of the exchange and its stop.
    const bool stejnyCas = postaveno && cekane ? *postaveno == *cekane : z->Postaveno == v.Postaveno;
    if (z->Verze == v.Verze && stejnyCas) return *z;
    posledni = zaklad::chybaf("stopa služby je od sestavení {} z {}, ne od nového {} z {}", zaklad::uvozovky(z->Verze),
                              zaklad::uvozovky(z->Postaveno), zaklad::uvozovky(v.Verze), zaklad::uvozovky(v.Postaveno));
  }
  const zaklad::Chyba pricina = posledni ? *posledni : zaklad::Chyba("služba se neozvala");
  return zaklad::selhani(
      zaklad::obalf(pricina, "nová verze se do {} neozvala: {}", zaklad::trvani(v.lhuty.stopa), pricina.text()));
}

// The new build keeps running, as one process, for the steady time after its first marker: a
// build that crashes after it wrote the marker is gone or started anew by then.
zaklad::Vysledek<void> vydrzi(const Vymena& v) {
  const auto konec = Hodiny::now() + v.lhuty.ustaleni;
  // Taken once, before the loop, as the reference. A service that crashed and was restarted is
  // active again, but under another process number, and only this comparison reveals it.
  const std::string pid = hlavniProces(v);
  std::string proc;
  for (;;) {
    if (const std::string s = stavSluzby(v); s != "active") {
      proc = fmt::format("služba je {}", s.empty() ? "pryč" : s);
    } else if (const std::string ted = hlavniProces(v); ted.empty() || ted == "0" || ted != pid) {
      proc = fmt::format("hlavní proces služby už není ten s první stopou ({} → {})", pid, ted);
    }
    if (!proc.empty()) break;
    // Measured after the checks, so success requires a good reading at or after the end of the
    // steady time. The last pause is shortened to what remains: with 2 s between readings and 0.5
    // s left it sleeps 0.5 s.
    const auto zbyva = konec - Hodiny::now();
    if (zbyva <= Hodiny::duration::zero()) return zaklad::ok();
    std::this_thread::sleep_for(std::min<Hodiny::duration>(v.lhuty.cteniStopy, zbyva));
  }
  return zaklad::selhani(
      fmt::format("nová verze po první stopě nevydržela běžet {}: {}", zaklad::trvani(v.lhuty.ustaleni), proc));
}

// Always returns an error, since even a successful return to the old version means the exchange
// failed. The text tells apart three ends: no program in place, the old one in place but not
// started, and the old one running. Each carries the reason for going back.
zaklad::Chyba vratZpatky(const Vymena& v, const std::string& duvod) {
  (void)zastav(v);
  (void)nahrad(v.CilovyProgram, v.NovyProgram);
  // The two steps before are best effort. Setting the failed build aside may fail without harm,
  // because this move replaces the target anyway; only this one decides whether the service has
  // its old program.
  if (auto r = nahrad(v.CestaZalohy, v.CilovyProgram); !r) {
    return zaklad::obalf(r.error(),
                         "vrácení: předchozí verze se nepodařilo usadit ({}) — služba je bez programu, na stroj musí "
                         "někdo přijít; důvod vrácení: {}",
                         r.error().text(), duvod);
  }
  if (auto r = spust(v); !r) {
    return zaklad::obalf(r.error(), "vrácení: předchozí verze je na místě, ale nespustila se ({}); důvod vrácení: {}",
                         r.error().text(), duvod);
  }
  return zaklad::chybaf("nová verze se neosvědčila ({}), vrácena předchozí", duvod);
}

}  // namespace

zaklad::Vysledek<void> ZapisZivot(const std::string& slozka, const std::string& verze, const std::string& otisk,
                                  const std::string& postaveno, zaklad::Cas kdy) {
  // Whole seconds only, so the recorded time can lie almost a second before the real one.
  // pockejNaZivot has to allow for that.
  const zaklad::Json j = {{"verze", verze},
                          {"otisk", otisk},
                          {"postaveno", postaveno},
                          {"kdy", zaklad::rfc3339(std::chrono::floor<std::chrono::seconds>(kdy), true)}};
  // Through a sibling and a rename: a reader never meets half a marker.
  return zaklad::zapisAtomicky(cestaZivota(slozka), zaklad::jsonText(j));
}

zaklad::Vysledek<Zije> PrectiZivot(const std::string& slozka) {
  auto text = zaklad::prectiSoubor(cestaZivota(slozka), 64u << 10);
  if (!text) return zaklad::selhani(text.error());
  // The last argument turns exceptions off: broken text gives a discarded value, handled like JSON
  // that is not an object.
  auto j = zaklad::Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return zaklad::selhani(zaklad::Chyba("stopa služby je poškozená: není to objekt JSON"));
  }
  Zije z;
  // A missing key or one that is not a string leaves its field as it was, so markers with fewer
  // fields can still be read. Judging the values is left to the caller.
  auto pole = [&](const char* klic, std::string& kam) {
    if (auto i = j.find(klic); i != j.end() && i->is_string()) kam = i->get<std::string>();
  };
  pole("verze", z.Verze);
  pole("otisk", z.Otisk);
  pole("postaveno", z.Postaveno);
  pole("kdy", z.Kdy);
  return z;
}

// Copies into a sibling and renames it over na at the end, so na holds either the old file or the
// complete new one. The sibling lies in the same folder, which keeps that rename within one file
// system. On failure the sibling is removed and na is left alone.
zaklad::Vysledek<void> ZkopirujSoubor(const std::string& z, const std::string& na) {
  const int in = ::open(z.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return zaklad::selhani(zaklad::chybaSystemu(z, errno));
  const std::string docasny = na + ".novy";
  const int out = ::open(docasny.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return zaklad::selhani(zaklad::chybaSystemu(docasny, e));
  }
  ::fchmod(out, 0700);
  std::vector<char> buf(64u << 10);
  int e = 0;
  // Names the path the error belongs to: the source while reading, the sibling while writing, the
  // target at the rename.
  std::string kde = z;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) e = errno;
      break;
    }
    // Continues after a short write from where it ended. An interrupted write leaves both e and w
    // unchanged, so the same bytes are offered again.
    for (ssize_t w = 0; w < n && e == 0;) {
      const ssize_t k = ::write(out, buf.data() + w, static_cast<std::size_t>(n - w));
      if (k < 0 && errno != EINTR) e = errno, kde = docasny;
      if (k > 0) w += k;
    }
    if (e != 0) break;
  }
  // The data must reach the disk before the rename gives it the final name; otherwise a power cut
  // could leave that name on an incomplete program.
  if (e == 0 && ::fsync(out) != 0) e = errno, kde = docasny;
  ::close(in);
  // Closed in every case, but its error is recorded only if none came earlier, so the first cause
  // is the one reported.
  if (::close(out) != 0 && e == 0) e = errno, kde = docasny;
  if (e == 0 && ::rename(docasny.c_str(), na.c_str()) != 0) e = errno, kde = na;
  if (e != 0) {
    ::unlink(docasny.c_str());
    return zaklad::selhani(zaklad::chybaSystemu(kde, e));
  }
  return zaklad::ok();
}

zaklad::Vysledek<void> ZdedPrava(const std::string& cesta) {
  if (::chmod(cesta.c_str(), 0755) != 0) return zaklad::selhani(zaklad::chybaCisla(errno));
  return zaklad::ok();
}

// Until the new program is started, a failed step restarts the service with the old one where that
// is possible; from the start on, failures go through vratZpatky. The order matters: the old
// program must be set aside before the new one takes its place, or there would be nothing to
// return to.
zaklad::Vysledek<std::string> Vymena::Proved() const {
  // Taken before the stop, so markers from well before the exchange are recognised as old.
  const auto zacatek = std::chrono::system_clock::now();
  // Nothing has been moved yet, so a service that will not stop is simply left as it is.
  if (auto r = zastav(*this); !r) return zaklad::selhani(zaklad::obal("výměna", r.error()));
  // Only the bytes the service checked; nothing of the service runs now that could change them.
  if (auto s = SoucetSouboru(NovyProgram); !s || *s != Soucet) {
    (void)spust(*this);
    const std::string proc = s ? fmt::format("součet {}, ověřen byl {}", *s, Soucet) : s.error().text();
    return zaklad::selhani(fmt::format("výměna: {} není sestavení, které služba ověřila ({})", NovyProgram, proc));
  }
  if (auto r = nahrad(CilovyProgram, CestaZalohy); !r) {
    (void)spust(*this);
    return zaklad::selhani(zaklad::obalf(r.error(), "výměna: dosavadní program nešel odložit: {}", r.error().text()));
  }
  if (auto r = nahrad(NovyProgram, CilovyProgram); !r) {
    // The target is empty at this point, so the backup goes back first. If that fails as well
    // there is nothing to start, and the message says that someone must come to the machine.
    if (auto z = nahrad(CestaZalohy, CilovyProgram); !z) {
      return zaklad::selhani(zaklad::obalf(
          r.error(),
          "výměna: nový program nešel usadit ({}) a záloha se nevrátila ({}) — služba je bez programu, na stroj musí "
          "někdo přijít",
          r.error().text(), z.error().text()));
    }
    (void)spust(*this);
    return zaklad::selhani(
        zaklad::obalf(r.error(), "výměna: nový program nešel usadit, vrácena předchozí verze: {}", r.error().text()));
  }
  if (auto r = spust(*this); !r) {
    return zaklad::selhani(vratZpatky(*this, fmt::format("nová verze nešla spustit: {}", r.error().text())));
  }
  auto z = pockejNaZivot(*this, zacatek);
  if (!z) return zaklad::selhani(vratZpatky(*this, z.error().text()));
  if (auto u = vydrzi(*this); !u) return zaklad::selhani(vratZpatky(*this, u.error().text()));
  return fmt::format("hotovo, běží {} · {} · {}", z->Verze, z->Otisk, z->Postaveno);
}

namespace {

// Must match the switches Vymen registers, name for name. Of the time limits only ustaleni is
// passed on; the others, and the tool, keep the defaults of the watcher's own Vymena.
std::vector<std::string> argumentyHlidace(const std::string& program, const Vymena& v) {
  return {program,         "vymen",       "-sluzba",     v.JmenoSluzby, "-cil",
          v.CilovyProgram, "-nova",       v.NovyProgram, "-zaloha",     v.CestaZalohy,
          "-slozka",       v.SlozkaStopy, "-verze",      v.Verze,       "-postaveno",
          v.Postaveno,     "-soucet",     v.Soucet,      "-ustaleni",   zaklad::trvani(v.lhuty.ustaleni)};
}

// fork, a new session, fork again (the watcher is nobody's child), exec; an exec failure comes back
// through a pipe that a successful exec closes.
zaklad::Vysledek<void> spustVRelaci(const std::vector<std::string>& argumenty, int protokol) {
  // Built before the fork, since the child of a process with several threads should not allocate
  // memory. The pointers lead into argumenty, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (const auto& a : argumenty) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int roura[2];
  if (::pipe2(roura, O_CLOEXEC) != 0) return zaklad::selhani(zaklad::chybaCisla(errno));
  const int nic = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(roura[0]);
    ::close(roura[1]);
    if (nic >= 0) ::close(nic);
    return zaklad::selhani(zaklad::chybaCisla(e));
  }
  if (pid == 0) {
    ::setsid();
    // The first child ends at once and is collected by waitpid below, so no zombie stays behind.
    // _exit skips exit handlers and buffered output inherited from the service.
    if (::fork() != 0) ::_exit(0);
    sigset_t zadne;
    sigemptyset(&zadne);
    ::sigprocmask(SIG_SETMASK, &zadne, nullptr);
    // A blocked signal mask and ignored signals survive an exec. Without the reset the watcher
    // could inherit the service's settings and miss, for example, a request to terminate.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    // dup2 clears close-on-exec on its copies, so descriptors 0, 1 and 2 stay open in the watcher
    // while the originals close at the exec.
    if (nic >= 0) ::dup2(nic, 0);
    ::dup2(protokol, 1);
    ::dup2(protokol, 2);
    ::execv(argv[0], argv.data());
    const int e = errno;
    (void)!::write(roura[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(roura[1]);
  if (nic >= 0) ::close(nic);
  int stav = 0;
  while (::waitpid(pid, &stav, 0) < 0 && errno == EINTR) {}
  int e = 0;
  ssize_t n;
  // The parent's own writing end must be closed by now, or this read would never see the end of
  // the pipe. A full int is the errno of a failed exec; 0 bytes mean the pipe closed without a
  // message.
  while ((n = ::read(roura[0], &e, sizeof e)) < 0 && errno == EINTR) {}
  ::close(roura[0]);
  if (n == static_cast<ssize_t>(sizeof e)) return zaklad::selhani(zaklad::chybaCisla(e));
  return zaklad::ok();
}

}  // namespace

zaklad::Vysledek<void> SpustHlidace(const std::string& program, const std::string& protokol, const Vymena& v,
                                    Odpojeni jak) {
  // Opened for both ways of starting, so an unusable log is reported before anything runs, and a
  // new one gets mode 0600. Appending keeps the records of earlier exchanges.
  const int fd = ::open(protokol.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const auto c = zaklad::chybaCisla(errno);
    return zaklad::selhani(zaklad::obalf(c, "protokol výměny {} nejde otevřít: {}", protokol, c.text()));
  }
  zaklad::Vysledek<void> r = zaklad::ok();
  if (jak == Odpojeni::Relace) {
    r = spustVRelaci(argumentyHlidace(program, v), fd);
  } else {
    // A unit of its own: stopping the service ends every process of the service's unit.
    std::vector<std::string> argv{"systemd-run",
                                  fmt::format("--unit=vorlanex-vymena-{}", ::time(nullptr)),
                                  "--collect",
                                  "--no-block",
                                  "--quiet",
                                  fmt::format("--property=StandardOutput=append:{}", protokol),
                                  fmt::format("--property=StandardError=append:{}", protokol)};
    for (auto& a : argumentyHlidace(program, v)) argv.push_back(std::move(a));
    auto b = spustSLimitem(argv, std::chrono::seconds(30));
    if (!b) {
      r = zaklad::selhani(b.error());
    } else if (auto c = b->vyprselo ? std::optional(zaklad::Chyba("systemd-run se nevrátil")) : selhaniBehu(*b)) {
      r = zaklad::selhani(zaklad::chybaf("{} ({})", c->text(), zaklad::orizniMezery(b->vystup)));
    }
  }
  ::close(fd);
  if (!r) return zaklad::selhani(zaklad::obalf(r.error(), "hlídač výměny se nespustil: {}", r.error().text()));
  return zaklad::ok();
}

// Entry point of the watcher process. Exit codes: 0 when the new version runs, 1 when the exchange
// failed, 2 when a required switch is missing; a code from the switch parser is passed through.
// Messages go to stderr, which both ways of starting direct into the log.
int Vymen(const std::vector<std::string>& argumenty) {
  Vymena v;
  zaklad::Prepinace p("vymen");
  p.text("sluzba", &v.JmenoSluzby, "", "jméno služby ve správci služeb");
  p.text("cil", &v.CilovyProgram, "", "program, který se vyměňuje");
  p.text("nova", &v.NovyProgram, "", "stažený a ověřený program");
  p.text("zaloha", &v.CestaZalohy, "", "kam odložit dosavadní program");
  p.text("slozka", &v.SlozkaStopy, "", "složka, kde služba nechává stopu, že žije");
  p.text("verze", &v.Verze, "", "verze nového sestavení");
  p.text("postaveno", &v.Postaveno, "", "kdy bylo nové sestavení postaveno (RFC 3339)");
  p.text("soucet", &v.Soucet, "", "SHA-256 sestavení, které služba ověřila");
  p.doba("ustaleni", &v.lhuty.ustaleni, v.lhuty.ustaleni, "jak dlouho musí nová verze po první stopě běžet");
  if (auto kod = p.zpracuj(argumenty)) return *kod;
  // -postaveno is not required. When it is missing, pockejNaZivot falls back to comparing the
  // texts, so only a marker whose build time is empty as well will match.
  if (v.JmenoSluzby.empty() || v.CilovyProgram.empty() || v.NovyProgram.empty() || v.CestaZalohy.empty() ||
      v.SlozkaStopy.empty() || v.Verze.empty() || v.Soucet.empty()) {
    std::fputs("vymen: chybí některý z přepínačů -sluzba -cil -nova -zaloha -slozka -verze -soucet\n", stderr);
    return 2;
  }
  const std::string hlavicka =
      fmt::format("\n=== výměna {} · hlídač {} · {} ===\n", v.JmenoSluzby, verze::Popis(),
                  zaklad::rfc3339(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()), true));
  std::fputs(hlavicka.c_str(), stderr);
  auto r = v.Proved();
  if (!r) {
    std::fputs(fmt::format("✗ {}\n", r.error().text()).c_str(), stderr);
    return 1;
  }
  std::fputs(fmt::format("✓ {}\n", *r).c_str(), stderr);
  return 0;
}

}  // namespace aktualizace
