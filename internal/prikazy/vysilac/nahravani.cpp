/*
 * Decides whether a recording may start and tells the technician the outcome as a code. A request
 * either passes on the customer's standing right or becomes a question, put through the parent
 * application's lines or through a separately started process. Both ways give back the same pair,
 * an answer queue and a withdrawal function, so the handler treats them alike. A task waits on
 * that queue outside the handler's lock, then takes the lock and checks that its question is still
 * the current one before it changes any state.
 */
#include "prikazy/vysilac/nahravani.hpp"

#include <atomic>
#include <filesystem>
#include <map>
#include <stop_token>

#include "prenos/zpravy.hpp"
#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/pokyny/souhlas.hpp"
#include "relace/relace.hpp"
#include "ukazatel/ukazatel.hpp"
#include "zaklad/casovac.hpp"

namespace prikazy {

namespace {

constexpr zaklad::Trvani LhutaOdpovedi = std::chrono::seconds(60);
constexpr zaklad::Trvani LhutaPanelu = std::chrono::seconds(3);
// With a limit of 3 s, a step of 50 ms gives about 60 looks at the overlay.
constexpr zaklad::Trvani KrokPanelu = std::chrono::milliseconds(50);

// The one-off way's questions: ids, their answer queues, and whether the parent still writes.
struct otazkyAplikaci {
  // Guards the numbering, the waiting questions and the closed flag, which the reader task and the
  // askers share.
  std::mutex m;
  std::uint64_t dalsi = 1;
  std::map<std::uint64_t, std::shared_ptr<zaklad::Fronta<bool>>> cekajici;
  bool vstupZavreny = false;
  int vystup = 1;

  // Lines that are not answers and ids nobody waits for are passed over. The entry goes with its
  // first answer, so a repeated line for the same id finds nothing.
  void prectiOdpoved(std::string_view radek) {
    const auto o = RozeberOdpovedNahravani(radek);
    if (!o) return;
    std::lock_guard l(m);
    auto it = cekajici.find(o->Id);
    if (it == cekajici.end()) return;
    it->second->zkusPoslat(o->Ano);
    cekajici.erase(it);
  }

  // Closing the queues wakes the waiting tasks without a value, and the flag turns later questions
  // down at once instead of letting them run into the time limit.
  void vstupSkoncil() {
    std::lock_guard l(m);
    vstupZavreny = true;
    for (auto& [id, fronta] : cekajici) fronta->zavri();
    cekajici.clear();
  }
};

// Owns the answer reader; the question function holds it.
struct ctecOdpovedi {
  std::shared_ptr<otazkyAplikaci> otazky = std::make_shared<otazkyAplikaci>();
  std::jthread vlakno;

  // The stop request comes before the join; otherwise the join would last until the input ended by
  // itself.
  ~ctecOdpovedi() {
    vlakno.request_stop();
    if (vlakno.joinable()) vlakno.join();
  }
};

}  // namespace

ZeptejNaNahravani dotazPresAplikaci(int vstup, int vystup) {
  auto ctec = std::make_shared<ctecOdpovedi>();
  ctec->otazky->vystup = vystup;
  // The task holds the shared questions, not their owner: holding the owner would keep it alive
  // from its own thread, and its destructor would never get to stop the reading.
  ctec->vlakno = std::jthread([otazky = ctec->otazky, vstup](std::stop_token stop) {
    ctecRadku radky(vstup);
    while (auto r = radky.dalsi(stop)) otazky->prectiOdpoved(*r);
    otazky->vstupSkoncil();
  });
  return [ctec](std::string_view technik) -> zaklad::Vysledek<DotazNaNahravani> {
    auto otazky = ctec->otazky;
    std::lock_guard l(otazky->m);
    if (otazky->vstupZavreny) return zaklad::selhani("aplikace zákazníka vysílači nenaslouchá");
    const std::uint64_t id = otazky->dalsi++;
    auto fronta = std::make_shared<zaklad::Fronta<bool>>(1);
    // Entered before the line is written, with the lock held throughout: an answer that comes back
    // at once waits for the lock and then finds its queue.
    otazky->cekajici[id] = fronta;
    if (auto w = pisVse(otazky->vystup, RadekDotazuNahravani(id, technik)); !w) {
      otazky->cekajici.erase(id);
      return zaklad::selhani(zaklad::obalf(w.error(), "dotaz aplikaci neodešel: {}", w.error()));
    }
    // The entry is removed under the lock, but the line is written after it is released, so a slow
    // output does not hold up the reader. An answer that crosses the withdrawal finds no entry and
    // is dropped.
    auto zrus = [otazky, id] {
      int vystup;
      {
        std::lock_guard l(otazky->m);
        otazky->cekajici.erase(id);
        vystup = otazky->vystup;
      }
      (void)pisVse(vystup, RadekZruseniDotazuNahravani(id));
    };
    return DotazNaNahravani{std::move(fronta), std::move(zrus)};
  };
}

const zaklad::Chyba ErrNikdoPrihlaseny = zaklad::Chyba::pevna("u stroje není nikdo přihlášený");

namespace {

// The question process and the task that waits for its end; going away kills the process first.
struct procesDotazu {
  // The waiting task uses this process through a plain pointer, so it must be joined before the
  // process object is freed. Killing first lets that wait end; without it the join would last as
  // long as the question stays open.
  std::unique_ptr<relace::Proces> proces;
  std::jthread cekani;
  ~procesDotazu() {
    if (proces) proces->Zabij();
    if (cekani.joinable()) cekani.join();
  }
};

// The question process of a non-root transmitter: as its own user, with its own environment.
zaklad::Vysledek<std::unique_ptr<relace::Proces>> spustPrimo(const std::string& program,
                                                             const std::vector<std::string>& argumenty) {
  relace::Spusteni s;
  s.Cesta = program;
  s.Argumenty = argumenty;
  s.Prostredi = relace::vlastniProstredi();
  s.Slozka = std::filesystem::path(program).parent_path().string();
  s.Proudy.Chyby = relace::Proud::Zdedit;
  return relace::spust(s);
}

}  // namespace

// Three outcomes are kept apart: nobody signed in gives the fixed error the handler knows, missing
// permission to start as another user falls back to a start as our own user, and other errors are
// returned as they are.
zaklad::Vysledek<DotazNaNahravani> dotazSpustenimProgramu(const std::string& program, std::string_view technik,
                                                          zaklad::Log& log) {
  const std::vector<std::string> argumenty = {"dotaz-nahravani", "-vzdy", "-technik", std::string(technik)};
  auto konzole = relace::konzole();
  if (!konzole) return zaklad::selhani(konzole.error());
  // No session at the console at all: nobody sits there either.
  if (!*konzole) return zaklad::selhani(ErrNikdoPrihlaseny);
  auto p = relace::SpustPodPrihlasenym((*konzole)->Id, program, argumenty);
  if (!p && zaklad::je(p.error(), relace::ErrNeniPrihlaseny)) return zaklad::selhani(ErrNikdoPrihlaseny);
  // The result replaces the failed one, so the check below judges whichever start came last.
  if (!p && zaklad::je(p.error(), relace::ErrBezOpravneni)) p = spustPrimo(program, argumenty);
  if (!p) return zaklad::selhani(p.error());
  log("nahrávání: aplikace s dotazem spuštěna u přihlášeného uživatele");

  auto fronta = std::make_shared<zaklad::Fronta<bool>>(1);
  auto d = std::make_shared<procesDotazu>();
  d->proces = std::move(*p);
  // The log is held by reference, so it must outlive the process wait.
  d->cekani = std::jthread([proces = d->proces.get(), fronta, &log] {
    const auto kod = proces->Pockej();
    // A failed wait is turned into -1. A code other than the three answers closes the queue, which
    // the handler reads as no answer rather than as a refusal.
    switch (kod ? *kod : -1) {
      case DotazPovoleno: fronta->zkusPoslat(true); break;
      case DotazPovolenoVzdy:
        log("nahrávání: zákazník zvolil „Povolit vždy“");
        fronta->zkusPoslat(true);
        break;
      case DotazOdmitnuto: fronta->zkusPoslat(false); break;
      default: fronta->zavri();
    }
  });
  // The withdrawal function also keeps the process alive: when its last copy is dropped, the
  // process is killed and its waiting task joined.
  return DotazNaNahravani{std::move(fronta), [d] { d->proces->Zabij(); }};
}

zaklad::Vysledek<DotazNaNahravani> dotazSpustenimAplikace(std::string_view technik) {
  std::error_code chyba;
  const auto ja = std::filesystem::read_symlink("/proc/self/exe", chyba);
  if (chyba) return zaklad::selhani(zaklad::chybaf("vlastní cestu programu nelze zjistit: {}", chyba.message()));
  return dotazSpustenimProgramu(ja.string(), technik, zaklad::chyby());
}

// Fills in defaults for the dependencies left empty, so later calls need no check. The asking
// function gets none; its absence is handled where the question is put.
obsluhaNahravani::obsluhaNahravani(bool bezPtani, bool viditelna, zaklad::Signal zavreno, Zavislosti z)
    : viditelna_(viditelna), zavreno_(std::move(zavreno)), z_(std::move(z)), bezPtani_(bezPtani) {
  if (!z_.umi) z_.umi = [] { return false; };
  if (!z_.nahrava) z_.nahrava = [](bool) {};
  if (!z_.hodiny) z_.hodiny = &zaklad::skutecneHodiny();
  if (!z_.log) z_.log = &zaklad::chyby();
}

obsluhaNahravani::~obsluhaNahravani() {
  // Each task wakes on its stop request and takes the lock before it ends: not held here.
  ulohy_.zastav();
}

void obsluhaNahravani::nastavTechnika(std::string_view jmeno) {
  std::lock_guard l(zamek_);
  technik_ = jmeno;
}

// Without a sender the code is dropped quietly; a failed send is only logged and does not undo the
// decision.
void obsluhaNahravani::odpovez(const PosliOvladani& posli, std::uint8_t kod) {
  const auto zprava = prenos::ZabalOdpovedNahravani(kod);
  if (auto r = posli ? posli(zprava) : zaklad::Vysledek<void>{}; !r) {
    (*z_.log)("⚠ nahrávání: odpověď technikovi neodešla: {}", r.error());
  }
}

// Looks once before any sleep, so a ready overlay costs no delay. It runs under the caller's lock,
// so other requests and changes of the right wait too; the end of the session cuts the sleep
// short.
bool obsluhaNahravani::pockejNaPanel() {
  const auto start = z_.hodiny->ted();
  for (;;) {
    if (z_.umi()) return true;
    if (z_.hodiny->ted() - start >= LhutaPanelu) return false;
    if (!z_.hodiny->spi(KrokPanelu, zavreno_.token())) return false;
  }
}

// The caller holds the lock. Closing the signal wakes the waiting task, which then sees that no
// question is open and leaves the state alone.
void obsluhaNahravani::zrusCekani() {
  konec_.zavri();
  ceka_ = false;
  if (zrusDotaz_) zrusDotaz_();
  zrusDotaz_ = nullptr;
}

// Zero stops, any other value asks to start. A start is checked against the present state first,
// so a repeated request opens no second question.
void obsluhaNahravani::prijmi(std::uint8_t hodnota, const PosliOvladani& posli) {
  std::lock_guard l(zamek_);
  auto& log = *z_.log;
  if (hodnota == 0) {
    // A stop also withdraws a question still open, and no code is sent for it.
    if (ceka_) zrusCekani();
    if (bezi_) {
      bezi_ = false;
      z_.nahrava(false);
      log("nahrávání: technik nahrávání zastavil");
    }
    return;
  }
  if (bezi_) return odpovez(posli, prenos::NahravaniPredemPovoleno);
  if (ceka_) return odpovez(posli, prenos::NahravaniSePta);
  if (!viditelna_) {
    if (!bezPtani_) {
      log("nahrávání: odmítnuto — bez panelu se zákazníka nejde zeptat a právo chybí");
      return odpovez(posli, prenos::NahravaniNelzeUkazat);
    }
    bezi_ = true;
    log("nahrávání: povoleno právem, bez upozornění (panel je vypnutý)");
    return odpovez(posli, prenos::NahravaniPredemPovoleno);
  }
  // Never record unseen: without the mark on the customer's screen the answer is no.
  if (!pockejNaPanel()) {
    log("nahrávání: odmítnuto — zákazníkovi nejde ukázat, že se nahrává");
    return odpovez(posli, prenos::NahravaniNelzeUkazat);
  }
  // Checked only after the overlay is ready, so on a visible session the right does not replace
  // the mark.
  if (bezPtani_) {
    bezi_ = true;
    z_.nahrava(true);
    log("nahrávání: povoleno právem zákazníka");
    return odpovez(posli, prenos::NahravaniPredemPovoleno);
  }
  auto dotaz =
      z_.zeptej ? z_.zeptej(technik_) : zaklad::Vysledek<DotazNaNahravani>(zaklad::selhani("otázku nemá kdo položit"));
  if (!dotaz && zaklad::je(dotaz.error(), ErrNikdoPrihlaseny)) {
    log("nahrávání: odmítnuto — u stroje není nikdo přihlášený, kdo by souhlasil");
    return odpovez(posli, prenos::NahravaniNikdoPrihlasen);
  }
  if (!dotaz) {
    log("nahrávání: odmítnuto — zákazníka se nejde zeptat: {}", dotaz.error());
    return odpovez(posli, prenos::NahravaniNelzeUkazat);
  }
  ceka_ = true;
  konec_ = zaklad::Signal();
  // The number tells questions apart. If question 1 is withdrawn and question 2 asked before the
  // first task gets the lock, that task sees an open question but compares 2 with its own 1 and
  // returns.
  const std::uint64_t cislo = ++dotaz_;
  zrusDotaz_ = std::move(dotaz->Zrus);
  log("nahrávání: ptám se zákazníka v aplikaci");
  // Sent while the lock is held; the waiting task needs the same lock for its result, so the
  // technician gets this code before the final one.
  odpovez(posli, prenos::NahravaniSePta);
  ulohy_.spust([this, cislo, konec = konec_, odpoved = std::move(dotaz->Odpoved), posli](std::stop_token st) {
    cekejNaOdpoved(cislo, konec, odpoved, posli, st);
  });
}

void obsluhaNahravani::cekejNaOdpoved(std::uint64_t cislo, zaklad::Signal konec,
                                      std::shared_ptr<zaklad::Fronta<bool>> odpoved, PosliOvladani posli,
                                      std::stop_token st) {
  // One stop source gathers four reasons to wake: the time limit, a withdrawal, the end of the
  // session and the stop of the task group. The queue can then be waited on with a single token.
  std::stop_source probud;
  std::atomic<bool> vyprselo{false};
  std::optional<bool> v;
  {
    zaklad::Casovac limit(
        LhutaOdpovedi,
        [&] {
          vyprselo = true;
          probud.request_stop();
        },
        *z_.hodiny);
    auto zastav = [&] { probud.request_stop(); };
    std::stop_callback a(konec.token(), zastav);
    std::stop_callback b(zavreno_.token(), zastav);
    std::stop_callback c(st, zastav);
    v = odpoved->prijmi(probud.get_token());
    limit.zastav();
  }
  std::lock_guard l(zamek_);
  if (!ceka_ || dotaz_ != cislo) return;  // withdrawn meanwhile, or a later question
  auto& log = *z_.log;
  // An answer is looked at first, so it counts even if the limit ran out at the same moment.
  if (v) {
    ceka_ = false;
    zrusDotaz_ = nullptr;
    if (*v) {
      bezi_ = true;
      z_.nahrava(true);
      log("nahrávání: zákazník povolil");
      return odpovez(posli, prenos::NahravaniOdsouhlaseno);
    }
    log("nahrávání: zákazník nepovolil");
    return odpovez(posli, prenos::NahravaniOdmitnuto);
  }
  if (zavreno_.zavreny() || st.stop_requested()) {
    // The session ended (or the handler goes away): withdraw, nobody to answer.
    zrusCekani();
    return;
  }
  // The question has ended by itself here, so its withdrawal function is dropped without being
  // called.
  if (odpoved->zavrena()) {
    ceka_ = false;
    zrusDotaz_ = nullptr;
    log("nahrávání: aplikace se ztratila dřív, než zákazník odpověděl");
    return odpovez(posli, prenos::NahravaniBezOdpovedi);
  }
  if (!vyprselo) return;
  // Withdrawn before the reply, which also lets the technician's next request open a new question.
  zrusCekani();
  log("nahrávání: zákazník na dotaz neodpověděl");
  odpovez(posli, prenos::NahravaniBezOdpovedi);
}

// A right given back changes only later requests; an open question stays open. Taking it away
// withdraws the question and stops a running recording, even one the customer had agreed to by
// answering.
void obsluhaNahravani::zmenPravo(bool bezPtani, const PosliOvladani& posli) {
  std::lock_guard l(zamek_);
  bezPtani_ = bezPtani;
  if (bezPtani) {
    (*z_.log)("nahrávání: zákazník právo nahrávat vrátil");
    return;
  }
  (*z_.log)("nahrávání: zákazník právo nahrávat odebral");
  if (ceka_) zrusCekani();
  if (bezi_) {
    // The state and the mark change first, so recording counts as stopped even if neither message
    // gets through.
    bezi_ = false;
    z_.nahrava(false);
    if (posli) {
      (void)posli(prenos::ZabalOdpovedNahravani(prenos::NahravaniOdmitnuto));
      (void)posli(prenos::ZabalHlasku("zákazník odebral právo nahrávat"));
    }
  }
}

std::shared_ptr<obsluhaNahravani> novaObsluhaNahravani(bool bezPtani, bool viditelna, bool jednorazova,
                                                       zaklad::Signal konec) {
  obsluhaNahravani::Zavislosti z;
  z.umi = ukazatel::UmiNahravani;
  z.nahrava = ukazatel::Nahrava;
  // The numbers are standard input and output. An invisible session gets no asking function, since
  // its requests are settled before a question would be put.
  if (viditelna) { z.zeptej = jednorazova ? dotazPresAplikaci(0, 1) : ZeptejNaNahravani(dotazSpustenimAplikace); }
  return std::make_shared<obsluhaNahravani>(bezPtani, viditelna, std::move(konec), std::move(z));
}

}  // namespace prikazy
