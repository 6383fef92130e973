#include "okno/skorapka/aplikace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <utility>

#include "kod/kod.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/skorapka/predani.hpp"
#include "okno/skorapka/spust.hpp"
#include "zaklad/log.hpp"

namespace okno {

namespace {

// A stop signal (SIGTERM of a session manager, SIGINT, SIGHUP) asks the window to end as its tray's
// "Ukončit" does, so the application ends the normal way: its run marker goes and the next start
// says nothing of an unexpected end. The handler only writes the signal's number into a pipe the
// window's loop watches; a signal before the window exists waits there.
class KonecNaSignal {
 public:
  KonecNaSignal() {
    if (::pipe2(roura_, O_CLOEXEC | O_NONBLOCK) != 0) {
      roura_[0] = roura_[1] = -1;
      return;
    }
    zapis().store(roura_[1]);
    struct sigaction sa {};
    sa.sa_handler = [](int signal) {
      const int e = errno;
      const auto b = static_cast<unsigned char>(signal);
      if (const int fd = zapis().load(); fd >= 0) [[maybe_unused]]
        auto n = ::write(fd, &b, 1);
      errno = e;
    };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signaly.size(); ++i) ::sigaction(Signaly[i], &sa, &puvodni_[i]);
  }
  ~KonecNaSignal() {
    if (roura_[0] < 0) return;
    // The end already runs: a further stop signal is let go (the handler stays and writes nowhere),
    // so that it neither cuts the recordings' last writes nor leaves the run marker behind. The pipe
    // stays open for a handler running at this moment; a program started later gets the default.
    zapis().store(-1);
  }
  KonecNaSignal(const KonecNaSignal&) = delete;
  KonecNaSignal& operator=(const KonecNaSignal&) = delete;
  int cteni() const { return roura_[0]; }

 private:
  static constexpr std::array<int, 3> Signaly = {SIGTERM, SIGINT, SIGHUP};
  static std::atomic<int>& zapis() {
    static std::atomic<int> fd{-1};
    return fd;
  }
  int roura_[2];
  std::array<struct sigaction, 3> puvodni_{};
};

// The window PripravAplikaci installed, for Aplikace on the same thread of the start.
std::shared_ptr<OknoAplikace>& pripravene() {
  static std::shared_ptr<OknoAplikace> o;
  return o;
}

}  // namespace

void PripravAplikaci(std::string_view jmeno) {
  pripravene() = std::make_shared<OknoAplikace>(cestaPredani(jmeno));
  NastavNativniOkno(pripravene());
}

int Aplikace(const std::vector<std::string>& argumenty, std::string_view jmeno) {
  std::string odkaz;
  for (const auto& a : argumenty) {
    if (a.find("://") != std::string::npos) {
      odkaz = a;
      break;
    }
  }
  const std::string cesta = cestaPredani(jmeno);
  auto otevreno =
      cesta.empty() ? zaklad::Vysledek<std::unique_ptr<PrijemPredani>>(nullptr) : PrijemPredani::otevri(cesta);
  auto prijem = std::move(otevreno).value_or(nullptr);
  // Only a live listener means another instance; anything else in the socket's place (a folder) only
  // costs the hand-over, and the window opens (its start says why hand-overs cannot come).
  if (!otevreno && zaklad::jako<JinaInstance>(otevreno.error())) {
    // Another instance runs: only a link with an invitation code goes to it, else "come up".
    const bool sKodem = !kod::KodZOdkazu(odkaz).empty();
    const bool predano = predejOdkaz(cesta, sKodem ? odkaz : std::string());
    if (sKodem) {
      zaklad::chyby().pis(predano ? "odkaz předán běžící aplikaci" : "⚠ odkaz se běžící aplikaci předat nepodařilo");
    } else if (!predano) {
      zaklad::chyby().pis("⚠ běžící aplikaci se okno ukázat nepodařilo");
    }
    zaklad::chyby().pis("aplikace už běží — tahle instance končí");
    return 0;
  }
  auto okno = std::exchange(pripravene(), nullptr);
  if (!okno) {
    okno = std::make_shared<OknoAplikace>(cesta);
    NastavNativniOkno(okno);
  }
  KonecNaSignal naSignal;
  VolbySpusteni v;
  v.prijem = std::move(prijem);  // the window listens from its own loop
  v.konec = naSignal.cteni();
  const int vysledek = okno->spust(std::move(v));
  NastavNativniOkno(nullptr);
  ZastavUlohy();
  if (okno->neotevreno() || !okno->skoncilo()) {
    zaklad::rekniUzivateli("vorlanex: okno se nepodařilo otevřít (běží grafické prostředí, je nastavený DISPLAY?)");
    return 1;
  }
  return vysledek;
}

}  // namespace okno
