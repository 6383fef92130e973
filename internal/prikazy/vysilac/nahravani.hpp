// Whether the technician may record the session: allowed at once by the customer's right, or
// after asking the customer on the customer's own screen; while it runs the overlay shows it.
// The technician's "NZ" comes in, "NS" with a code goes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "prikazy/spolecne/ovladani.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/fronta.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/ulohy.hpp"

namespace prikazy {

// One question to the customer: its answer queue delivers one yes/no value, or is closed without
// one when no answer will come; `zrus` withdraws the question.
struct DotazNaNahravani {
  std::shared_ptr<zaklad::Fronta<bool>> Odpoved;
  std::function<void()> Zrus;
};
// Asks the customer whether the technician of that name may record.
using ZeptejNaNahravani = std::function<zaklad::Vysledek<DotazNaNahravani>(std::string_view technik)>;

// The one-off session's way: question and withdrawal lines go to the parent application on
// `vystup`, its answer lines come on `vstup` (read by a task of its own, which ends at the end of
// that input or when the last copy of the function goes).
ZeptejNaNahravani dotazPresAplikaci(int vstup, int vystup);

// "u stroje není nikdo přihlášený": nobody at the console could agree (compare with zaklad::je).
extern const zaklad::Chyba ErrNikdoPrihlaseny;

// The service session's way: this program's role "dotaz-nahravani" started as the user signed in at
// the console, in that user's graphical session; its exit code is the answer. Withdrawing kills it.
zaklad::Vysledek<DotazNaNahravani> dotazSpustenimAplikace(std::string_view technik);
// The same with the program given; `log` gets the start and "always" lines.
zaklad::Vysledek<DotazNaNahravani> dotazSpustenimProgramu(const std::string& program, std::string_view technik,
                                                          zaklad::Log& log);

// "NZ" and rights changes may come on several tasks at once; one lock serialises them.
class obsluhaNahravani {
 public:
  // What the handler works with besides its flags; the defaults are the overlay's own.
  struct Zavislosti {
    std::function<bool()> umi;          // the overlay can show the recording mark now
    std::function<void(bool)> nahrava;  // the recording mark on or off
    ZeptejNaNahravani zeptej;           // empty: the customer cannot be asked
    zaklad::Hodiny* hodiny = nullptr;
    zaklad::Log* log = nullptr;
  };

  obsluhaNahravani(bool bezPtani, bool viditelna, zaklad::Signal zavreno, Zavislosti z);
  ~obsluhaNahravani();
  obsluhaNahravani(const obsluhaNahravani&) = delete;
  obsluhaNahravani& operator=(const obsluhaNahravani&) = delete;

  // The name shown in the question.
  void nastavTechnika(std::string_view jmeno);
  // The technician's "NZ": 1 start, 0 stop. May wait up to 3 s for the overlay; run it on a task
  // of its own.
  void prijmi(std::uint8_t hodnota, const PosliOvladani& posli);
  // The customer's right to record without asking changed while the session runs.
  void zmenPravo(bool bezPtani, const PosliOvladani& posli);

 private:
  void odpovez(const PosliOvladani& posli, std::uint8_t kod);
  bool pockejNaPanel();
  void cekejNaOdpoved(std::uint64_t cislo, zaklad::Signal konec, std::shared_ptr<zaklad::Fronta<bool>> odpoved,
                      PosliOvladani posli, std::stop_token st);
  void zrusCekani();

  const bool viditelna_;
  const zaklad::Signal zavreno_;
  Zavislosti z_;

  std::mutex zamek_;
  bool bezPtani_;
  std::string technik_;
  bool ceka_ = false;
  bool bezi_ = false;
  std::uint64_t dotaz_ = 0;  // number of the current question
  zaklad::Signal konec_;     // ends the wait for the current question
  std::function<void()> zrusDotaz_;
  zaklad::SkupinaUloh ulohy_;
};

// The session's consent handler: `bezPtani` from -nahravat, `viditelna` when the overlay shows the
// session, `jednorazova` for one-off help (the parent application asks over standard output and
// input; otherwise the question process in the console user's session asks); `konec` is the
// session's end signal.
std::shared_ptr<obsluhaNahravani> novaObsluhaNahravani(bool bezPtani, bool viditelna, bool jednorazova,
                                                       zaklad::Signal konec);

}  // namespace prikazy
