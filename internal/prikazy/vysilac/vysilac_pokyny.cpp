/*
 * Applies rights that change during a session and ends the session, on request from instruction
 * lines or from SIGTERM. Lines arrive through the handlers built by obsluhyPokynuVysilace. For the
 * signal, the handler records the first code and wakes a descriptor, cekejNaZadostOKonec returns
 * that code, and ukonciNaZadost maps it to an ending. zachytavejZadostOKonec has to run before the
 * wait, since it creates the descriptor that both sides use.
 */
#include "prikazy/vysilac/vysilac_pokyny.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>

#include "prenos/zpravy.hpp"
#include "prikazy/pokyny/konec.hpp"
#include "prikazy/vysilac/nahravani.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"

namespace prikazy {

namespace {

// A text for the technician; the control channel may not be open, then it is dropped.
void hlaska(const PosliOvladani& posli, std::string_view text) {
  if (posli) (void)posli(prenos::ZabalHlasku(text));
}

// The first SIGTERM's asked code (-1: none came yet) and the descriptor that wakes its waiter; the
// handler only stores and writes, as a signal handler may.
std::atomic<int> zadanyKod{-1};
// Nothing reads this eventfd, so once written it stays readable and a poll that starts later
// returns at once.
int budikZadosti = -1;

void priZadostiOKonec(int, siginfo_t* info, void*) {
  int kod = info && info->si_code == SI_QUEUE ? info->si_value.sival_int : KonecBezDuvodu;
  // A negative value would look like "none came yet" in zadanyKod, so it is replaced.
  if (kod < 0) kod = KonecBezDuvodu;
  int zadny = -1;
  // The exchange succeeds only while the value is still -1: after a first request with 5, a later
  // one with 3 changes nothing.
  if (!zadanyKod.compare_exchange_strong(zadny, kod)) return;
  const std::uint64_t jedna = 1;
  // write may change errno, which the interrupted code may be about to read.
  const int e = errno;
  (void)!::write(budikZadosti, &jedna, sizeof jedna);
  errno = e;
}

}  // namespace

void pouzijPravoZaBehu(std::string_view pravo, bool hodnota, obsluhaNahravani* nahravani, const PosliOvladani& posli,
                       zaklad::Log& log) {
  if (pravo == PravoSoubory) {
    if (hodnota) {
      VratPravoSouboru(log);
    } else {
      OdeberPravoSouboru(log);
      hlaska(posli, "zákazník odebral právo na soubory");
    }
  } else if (pravo == PravoUkoncit) {
    relaceVysilace().SmiUkoncit.store(hodnota);
  } else if (pravo == PravoNahravat) {
    if (nahravani) nahravani->zmenPravo(hodnota, posli);
  }
}

namespace {

// The technician reads the same line: the session ends on that side too.
void ukonciSKodem(std::string_view text, int kod, const PosliOvladani& posli, zaklad::Log& log) {
  log.pis(text);
  hlaska(posli, text);
  // The code is stored before Ukonci, so whatever the end step runs can already read it.
  relaceVysilace().UlozKod(kod);
  relaceVysilace().Ukonci();
}

}  // namespace

void ukonciPokynem(std::string_view duvod, const PosliOvladani& posli, zaklad::Log& log) {
  // Any reason but "pristup" and "technik" gets the customer's text, while kodKonce picks the code
  // separately; a new reason has to be handled in both.
  const std::string_view text = duvod == "pristup" ? "✗ přišel jsi o přístup k tomuto počítači, relace končí"
                                : duvod == "technik" ? "✗ technik ukončil vzdálenou podporu, končí i tahle relace"
                                                     : "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace";
  ukonciSKodem(text, kodKonce(duvod), posli, log);
}

void zachytavejZadostOKonec() {
  // Made before the handler is installed, because the handler writes to it; non-blocking, so that
  // write cannot hang.
  budikZadosti = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction sa {};
  sa.sa_sigaction = priZadostiOKonec;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
}

std::optional<int> cekejNaZadostOKonec(std::stop_token stop) {
  const int zastav = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  {
    // If stop was already requested, the callback runs right here, so the poll below still wakes.
    // The inner block ends before the close because the callback's destructor waits for a call
    // running on another thread, which would otherwise write to a closed descriptor.
    const std::stop_callback priStopu(stop, [zastav] {
      const std::uint64_t jedna = 1;
      (void)!::write(zastav, &jedna, sizeof jedna);
    });
    pollfd p[2] = {{budikZadosti, POLLIN, 0}, {zastav, POLLIN, 0}};
    while (zadanyKod.load() < 0 && !stop.stop_requested()) {
      // SA_RESTART does not resume poll: a signal makes it fail with EINTR, and the loop then
      // checks the code again.
      if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    }
  }
  ::close(zastav);
  const int kod = zadanyKod.load();
  if (kod < 0) return std::nullopt;
  return kod;
}

void ukonciNaZadost(int kod, const PosliOvladani& posli, zaklad::Log& log) {
  switch (kod) {
    // These three share the texts of the instruction lines; the code stored is what kodKonce
    // returns for the reason.
    case KodPristupOdebran: return ukonciPokynem("pristup", posli, log);
    case KodTechnikUkoncilPodporu: return ukonciPokynem("technik", posli, log);
    case KodZakaznikUkoncil: return ukonciPokynem("zakaznik", posli, log);
    case KodPravaZmenena:
      return ukonciSKodem("✗ zákazník změnil práva a tahle relace je nemůže převzít, končí", kod, posli, log);
    default: break;
  }
  constexpr std::string_view text = "✗ vzdálená podpora se na tomto počítači zastavuje, relace končí";
  log.pis(text);
  hlaska(posli, text);
  relaceVysilace().Ukonci();
}

ObsluhyPokynu obsluhyPokynuVysilace(PosliOvladani posli, std::function<void(int)> nastavKolegy,
                                    std::shared_ptr<obsluhaNahravani> nahravani, zaklad::Log& log) {
  ObsluhyPokynu o;
  // The handlers hold their own share of nahravani, but log only by reference, so it must outlive
  // them.
  o.naPravo = [posli, nahravani, &log](const std::string& pravo, bool hodnota) {
    pouzijPravoZaBehu(pravo, hodnota, nahravani.get(), posli, log);
  };
  o.naKonec = [posli, &log](const std::string& duvod) { ukonciPokynem(duvod, posli, log); };
  o.naKolegy = [nastavKolegy = std::move(nastavKolegy)](std::int64_t n) {
    // The minimum is taken in 64 bits, before the cast could change a large value.
    if (nastavKolegy) nastavKolegy(static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max())));
  };
  return o;
}

}  // namespace prikazy
