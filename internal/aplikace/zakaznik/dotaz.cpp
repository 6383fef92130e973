/*
 * Asks the recording question in a process of its own, whose result is the exit code. The calling
 * thread runs the window loop, while a second thread waits for the window, posts the question and
 * then sleeps through the answer time. The customer's answer, the time-out and the end of the loop
 * all go through the same `ukonci`, so the first of them sets the code. An answer of "always" is
 * stored through the service before the process ends.
 */
#include "aplikace/zakaznik/dotaz.hpp"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "okno/most/obrazovka.hpp"
#include "okno/most/otazky.hpp"
#include "portal/zaznamy.hpp"
#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/pokyny/souhlas.hpp"
#include "sprava/sprava.hpp"
#include "zaklad/log.hpp"
#include "zaklad/prepinace.hpp"

namespace aplikace {

namespace {

constexpr zaklad::Trvani CekaniNaOkno = std::chrono::seconds(10);
constexpr zaklad::Trvani NejdelDotaz = std::chrono::seconds(180);

// _exit runs no destructors and flushes no stdio buffers, so both streams are flushed by hand;
// either thread can end the process without joining the other.
[[noreturn]] void ukonciProces(int kod) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(kod);
}

}  // namespace

zaklad::Vysledek<void> ulozNahravaniVzdy() {
  auto pristup = sprava::NactiPristup();
  if (!pristup) return zaklad::selhani(zaklad::obalf(pristup.error(), "načtení přístupu: {}", pristup.error().text()));
  const auto prava = portal::Pristup{*pristup}.SPravem(prikazy::PravoNahravat);
  if (auto u = sprava::UlozPristup(prava); !u) {
    return zaklad::selhani(zaklad::obalf(u.error(), "uložení přístupu: {}", u.error().text()));
  }
  // The customer's saved choice follows, so the right is not taken back at the next start.
  if (auto volba = sprava::NactiVolbu(); volba && volba->Vyplnena) {
    volba->Prava[std::string(prikazy::PravoNahravat)] = true;
    // A failure here only warns: the machine's right is already stored, so the caller still
    // answers "always".
    if (auto u = sprava::UlozVolbu(*volba); !u) {
      zaklad::chyby()("⚠ nahrávání: volba zákazníka se na disk neuložila: {}", u.error());
    }
  }
  return zaklad::ok();
}

int dotazNaNahravani(const std::vector<std::string>& argumenty, OknoDotazu okno) {
  if (!okno.ukonci) okno.ukonci = ukonciProces;
  if (!okno.hodiny) okno.hodiny = &zaklad::skutecneHodiny();
  std::string technik;
  bool vzdy = false;
  zaklad::Prepinace p("dotaz-nahravani");
  p.text("technik", &technik, "", "jméno technika, který chce nahrávat");
  p.logicky("vzdy", &vzdy, false, "nabídnout i „Povolit vždy“ (bezobslužný stroj)");
  if (auto kod = p.zpracuj(argumenty)) return *kod;
  auto& log = zaklad::chyby();
  const auto ukonci = okno.ukonci;
  // Maps the window's choice to the exit code: 1 gives 20, 2 gives 22, and anything else, such as
  // 0 or 7, counts as refused and gives 21. When "always" cannot be stored, the consent still
  // holds for this session and the code is 20.
  auto odpoved = [ukonci, &log](int volba) {
    if (volba == 1) return ukonci(prikazy::DotazPovoleno);
    if (volba != 2) return ukonci(prikazy::DotazOdmitnuto);
    if (auto u = ulozNahravaniVzdy(); !u) {
      log("✗ nahrávání: „Povolit vždy“ se neuložilo: {}", u.error());
      return ukonci(prikazy::DotazPovoleno);
    }
    ukonci(prikazy::DotazPovolenoVzdy);
  };

  if (okno.priprav) okno.priprav();
  // Has to start before `spust`, which holds the calling thread until the loop ends. If `ukonci`
  // returns, leaving the function stops and joins this thread, and the stop token cuts the long
  // sleep short.
  std::jthread dotaz([&](std::stop_token stop) {
    if (!okno::PockejNaOtevreni(CekaniNaOkno, *okno.hodiny)) {
      log("✗ dotaz na nahrávání: okno se neotevřelo");
      return ukonci(prikazy::DotazBezOdpovedi);
    }
    if (!okno::ZeptejNaNahravani(technik, vzdy, odpoved)) {
      log("✗ dotaz na nahrávání se nepodařilo ukázat");
      return ukonci(prikazy::DotazBezOdpovedi);
    }
    if (okno.hodiny->spi(NejdelDotaz, stop)) ukonci(prikazy::DotazBezOdpovedi);
  });
  okno::JenDotazNahravani();
  if (okno.spust) okno.spust();
  ukonci(prikazy::DotazBezOdpovedi);
  return prikazy::DotazBezOdpovedi;
}

}  // namespace aplikace
