/*
 * Runs three command-line roles and returns their exit codes: a probe of screen capture and mouse
 * control, a readiness report, and the service set-up. The two reports build plain lines first and
 * hand them to one output routine, which picks the -do file or standard output. The probe combines
 * session facts with a live capture run and a real cursor move, so it takes a few seconds and
 * touches the desktop. The set-up role calls a function that has to be registered beforehand; a
 * mutex guards that registration. It leaves a reason file in the service folder on failure and
 * removes it on success.
 */
#include "aplikace/zakaznik/sonda.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "aplikace/spolecne/zapisnik.hpp"
#include "pripravenost/pripravenost.hpp"
#include "relace/relace.hpp"
#include "snimac/snimac.hpp"
#include "system/system.hpp"
#include "vstupy/vstupy.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

const zaklad::Chyba ChybaNastaveniSluzbyNeniHotove =
    zaklad::Chyba::pevna("nastavení služby není na téhle platformě hotové");

namespace {

std::mutex nastaveniZamek;
NastaveniSluzby nastaveni_;

std::string casNyni() {
  const std::time_t t = std::time(nullptr);
  std::tm m{};
  ::localtime_r(&t, &m);
  return fmt::format("{:02}:{:02}:{:02}", m.tm_hour, m.tm_min, m.tm_sec);
}

std::string radkyJakoText(const std::vector<std::string>& radky) {
  std::string s;
  for (auto& r : radky) s += r + "\n";
  return s;
}

// Appends to `cesta` (or replaces its content: `pripojit` false), made with `mod` (less the umask)
// when new.
zaklad::Vysledek<void> zapis(const std::string& cesta, const std::string& text, bool pripojit, mode_t mod) {
  const int fd = ::open(cesta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (pripojit ? O_APPEND : O_TRUNC), mod);
  if (fd < 0) return zaklad::selhani(zaklad::chybaCisla(errno));
  int chyba = 0;
  // write may accept only part of the text, so the loop goes on from the first unwritten byte; an
  // interrupted call is repeated. Empty text skips the loop and still creates or truncates the
  // file.
  for (std::size_t hotovo = 0; hotovo < text.size();) {
    const ssize_t n = ::write(fd, text.data() + hotovo, text.size() - hotovo);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk instead of looping
      // forever.
      chyba = n < 0 ? errno : ENOSPC;
      break;
    }
    hotovo += static_cast<std::size_t>(n);
  }
  // close can report a late write error, but an earlier one takes precedence. EINTR here is not
  // counted as a failure, and close is not repeated because the descriptor may already be gone.
  if (::close(fd) != 0 && chyba == 0 && errno != EINTR) chyba = errno;
  if (chyba != 0) return zaklad::selhani(zaklad::chybaCisla(chyba));
  return zaklad::ok();
}

// The report into -do's file, else on standard output. A file that cannot be written is said, and
// the report goes to standard output after all: exit code 1, not a success nobody can find.
int vydejZpravu(const std::string& role, const std::string& kam, const std::string& zprava, bool pripojit, mode_t mod) {
  zaklad::Vysledek<void> r = zaklad::ok();
  // The result is kept in r because it decides the exit code below: with no file name r stays ok
  // and printing counts as success, while after a failed write it carries the reason.
  if (!kam.empty() && (r = zapis(kam, zprava, pripojit, mod))) return 0;
  std::fwrite(zprava.data(), 1, zprava.size(), stdout);
  std::fflush(stdout);
  if (r) return 0;
  fmt::print(stderr, "✗ vorlanex {}: zprávu se nepodařilo zapsat do {}: {}\n", role, kam, r.error());
  return 1;
}

}  // namespace

// At x=700 on a 1280 px screen the target is 600; exactly on the middle, 640, it goes right to
// 740. Dividing by 2.0 keeps the half pixel of odd widths. Going towards the middle keeps the
// target off the near edge, where the cursor would be stopped short.
std::pair<double, double> cilPohybu(double x, double y, int sirka) { return {x > sirka / 2.0 ? x - 100 : x + 100, y}; }

std::string popisPohybu(const Pohyb& p) {
  // Both axes must be within 3 px, exclusive: aiming at 110 and reading 107 already counts as no
  // movement.
  if (std::abs(p.bylX - p.cilX) < 3 && std::abs(p.bylY - p.cilY) < 3)
    return "ZABÍRÁ — kurzor se pohnul, kam jsme chtěli";
  return fmt::format("nezabírá — chtěli jsme [{:.0f} {:.0f}], kurzor zůstal na [{:.0f} {:.0f}]", p.cilX, p.cilY, p.bylX,
                     p.bylY);
}

std::string zkusVstup() {
  const auto [x, y] = vstupy::KdeJeMys();
  const int sirka = vstupy::RozmeryObrazovky().first;
  Pohyb p;
  std::tie(p.cilX, p.cilY) = cilPohybu(x, y, sirka);
  vstupy::MysNa(p.cilX, p.cilY);
  // Injected movement takes effect with a delay, so reading the position at once could report a
  // working input as dead. The cursor goes back only after the reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  std::tie(p.bylX, p.bylY) = vstupy::KdeJeMys();
  vstupy::MysNa(x, y);
  return popisPohybu(p);
}

// Takes no lock itself; the probe's callback holds the mutex stored beside the counter.
void PocetSnimku::pridej(std::size_t velikost) {
  ++snimku;
  bajtu += static_cast<long long>(velikost);
  nejvetsi = std::max(nejvetsi, static_cast<long long>(velikost));
}

// The verdict rests on the largest frame, not the total: sizes 3999, 10 and 500 add up to 4509
// bytes but still read as suspiciously small, and one more frame of 4000 turns the verdict round.
std::vector<std::string> zaverSnimani(const PocetSnimku& p) {
  std::vector<std::string> v{fmt::format("VÝSLEDEK: snímků={} bajtů={} největší={}", p.snimku, p.bajtu, p.nejvetsi)};
  if (p.snimku == 0) v.emplace_back("ZÁVĚR: kodér naběhl, ale nepřišel ani jeden snímek");
  else if (p.nejvetsi >= 4000) v.emplace_back("ZÁVĚR: snímat jde, obraz vypadá skutečně");
  else v.emplace_back("ZÁVĚR: snímky chodí, ale jsou podezřele malé — nejspíš černá obrazovka");
  return v;
}

std::vector<std::string> zpravaSondy() {
  std::vector<std::string> z;
  z.push_back(fmt::format("── sonda {} ──", casNyni()));
  // The ids tell whether the probe ran as the user, as root, or through a setuid program.
  z.push_back(fmt::format("uid={} euid={}", ::getuid(), ::geteuid()));

  // The second value separates "could not find out" from "nobody is logged in", which an empty
  // name alone could not do.
  const auto [uzivatel, znam] = sys::PrihlasenyUzivatel();
  z.push_back(fmt::format("u obrazovky: {}", !znam ? "nezjištěno" : uzivatel.empty() ? "nikdo" : uzivatel));
  auto konzole = relace::KonzolovaRelace();
  z.push_back(fmt::format("zamčeno: {}", !konzole ? "nezjištěno" : sys::PlochaZamcena(*konzole) ? "ano" : "ne"));

  if (auto u = relace::UObrazovky()) {
    z.push_back(
        fmt::format("relace.UObrazovky: jmeno={} uid={}", zaklad::uvozovky(u->Jmeno), zaklad::uvozovky(u->Relace)));
  } else {
    z.push_back(fmt::format("relace.UObrazovky: chyba {}", u.error().text()));
  }

  // The callback holds its own share of the counter and mutex, so both stay valid for as long as
  // the capture keeps the callback.
  auto pocet = std::make_shared<std::pair<std::mutex, PocetSnimku>>();
  auto spusteno = snimac::SpustVysilani(30, 2000, 1280, 0, [pocet](zaklad::Bajty b, bool) {
    std::lock_guard l(pocet->first);
    pocet->second.pridej(b.size());
  });
  if (!spusteno) {
    z.push_back(fmt::format("VÝSLEDEK: snímat NELZE — {}", spusteno.error().text()));
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    snimac::ZastavVysilani();
    // Read after stopping, under the same mutex the callback uses, so the three counts belong
    // together.
    std::lock_guard l(pocet->first);
    for (auto& r : zaverSnimani(pocet->second)) z.push_back(std::move(r));
  }

  z.push_back(fmt::format("ovládání: {}", zkusVstup()));
  z.push_back(fmt::format("zabezpečený vstup: {}", vstupy::ZabezpecenyVstup() ? "ZAPNUTÝ — umělé klávesy neprojdou"
                                                                              : "vypnutý — umělé klávesy by prošly"));
  return z;
}

int sonda(const std::vector<std::string>& argumenty) {
  if (const auto pockat = hodnotaPrepinace(argumenty, "-pockat"); !pockat.empty()) {
    // A wait that cannot be parsed, or is zero or negative, is ignored and the probe starts at
    // once.
    if (auto d = zaklad::ctiTrvani(pockat); d && d->count() > 0) std::this_thread::sleep_for(*d);
  }
  return vydejZpravu("sonda-obrazovky", hodnotaPrepinace(argumenty, "-do"), radkyJakoText(zpravaSondy()), true, 0644);
}

std::vector<std::string> zpravaPripravenosti(const std::vector<pripravenost::Chybejici>& chybi) {
  std::vector<std::string> z;
  for (const auto& c : chybi) {
    z.push_back(c.Proc.empty() ? fmt::format("chybí: {} — {}", c.Kod, c.Nazev)
                               : fmt::format("chybí: {} — {} ({})", c.Kod, c.Nazev, c.Proc));
  }
  // Closes the report even when conditions are missing, so a reader can tell a complete report
  // from one cut short.
  z.emplace_back("hotovo");
  return z;
}

int hlasPripravenost(const std::vector<std::string>& argumenty) {
  return vydejZpravu("pripravenost", hodnotaPrepinace(argumenty, "-do"),
                     radkyJakoText(zpravaPripravenosti(pripravenost::Zkontroluj())), false, 0666);
}

void nastavNastaveniSluzby(NastaveniSluzby n) {
  std::lock_guard l(nastaveniZamek);
  nastaveni_ = std::move(n);
}

int nastavSluzbu(const std::vector<std::string>& argumenty, const std::string& vychoziSlozka) {
  std::string seznameni, slozka;
  zaklad::Prepinace p("sluzba-nastav");
  p.text("seznameni", &seznameni, "", "adresa seznamovací služby");
  p.text("slozka", &slozka, vychoziSlozka, "složka s totožností stroje");
  // A value here means parsing has already settled the outcome, for instance 2 for an unknown
  // switch, and nothing on disk has been touched yet.
  if (auto konec = p.zpracuj(argumenty)) return *konec;

  const std::string vysledek = slozka + "/instalace-sluzby.log";
  auto vytvorSlozku = [&] {
    std::error_code e;
    // The mode is set only on a folder just created, to undo the umask; an existing folder keeps
    // its own. Parents created on the way are left as the umask made them.
    if (std::filesystem::create_directories(slozka, e)) ::chmod(slozka.c_str(), 0755);
    return !e && std::filesystem::is_directory(slozka, e);
  };
  int log = -1;
  if (vytvorSlozku()) {
    // The log is a side record: if it cannot be opened, or a symbolic link stands in its place,
    // the set-up still runs and logging stays where it was.
    log = ::open((slozka + "/sluzba-nastav-log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                 0644);
    if (log >= 0) zaklad::chyby().nastavFd(log);
  }
  NastaveniSluzby n;
  {
    // Copied out so the lock is not held during the set-up, which may take long.
    std::lock_guard l(nastaveniZamek);
    n = nastaveni_;
  }
  auto r = n ? n(seznameni, slozka) : zaklad::Vysledek<void>(zaklad::selhani(ChybaNastaveniSluzbyNeniHotove));
  if (log >= 0) {
    // The logger must leave this descriptor before it is closed, or later messages would go to a
    // closed or reused number.
    zaklad::chyby().nastavFd(2);
    ::close(log);
  }
  // The reason file exists only after a failed run; success deletes it so an old reason is not
  // taken for the current state.
  if (!r) {
    if (vytvorSlozku()) {
      // Whoever started us reads the reason here; a failed write leaves the message on stderr.
      [[maybe_unused]] auto w = zaklad::zapisAtomicky(vysledek, r.error().text(), 0644);
    }
    fmt::print(stderr, "✗ {}\n", r.error().text());
    return 1;
  }
  ::unlink(vysledek.c_str());
  return 0;
}

}  // namespace aplikace
