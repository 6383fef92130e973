// The transmitter child of one-off help, and the one-off session's end on both sides.
#include "aplikace/zakaznik/jednorazova.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "aplikace/aplikace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/prijem.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/otazky.hpp"
#include "prikazy/pokyny/konec.hpp"
#include "prikazy/pokyny/souhlas.hpp"
#include "relace/proces.hpp"
#include "zaklad/log.hpp"
#include "zaklad/signal.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

// The running child; `zamekRelace` guards the record's pointer to it.
struct BeziciVysilac {
  std::shared_ptr<relace::Proces> proces;
  zaklad::Signal pozadano;  // asked to end: killed when it is not gone in time
};

namespace {

constexpr std::size_t NejdelsiZbytek = 4096, PonechanyZbytek = 1024;
// How long the output may stay open after the child ended (a descendant holding it).
constexpr zaklad::Trvani DobehVystupu = std::chrono::seconds(2);
// How long a child asked to end may take (it tells the technician, releases the held keys, puts
// the sound back and closes the connection in a few seconds) before it is killed.
constexpr zaklad::Trvani LhutaKonce = std::chrono::seconds(10);

// The child's input, written from the window's answer tasks until the session returns; only
// questions still open are answered, each once.
struct VstupVysilace {
  std::mutex m;
  std::shared_ptr<relace::Proces> proces;  // empty once the session returned
  std::set<std::uint64_t> otevrene;

  // Writes all of it; a child that is gone gives EPIPE, never the signal.
  static zaklad::Vysledek<void> pis(int fd, std::string_view data) {
    sigset_t pipe, puvodni;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &puvodni);
    int chyba = 0;
    while (!data.empty()) {
      const ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        chyba = errno;
        break;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (chyba == EPIPE) {
      const timespec hned{};
      while (::sigtimedwait(&pipe, nullptr, &hned) > 0) {}
    }
    ::pthread_sigmask(SIG_SETMASK, &puvodni, nullptr);
    if (chyba != 0) return zaklad::selhani(zaklad::chybaf("zápis do vysílače selhal: {}", std::strerror(chyba)));
    return zaklad::ok();
  }

  void odpovez(std::uint64_t id, bool ano) {
    std::lock_guard z(m);
    if (!proces || otevrene.erase(id) == 0) return;  // withdrawn, answered, or the session is over
    zaklad::loguj("nahrávání: zákazník na dotaz {} odpověděl {}", id, ano);
    if (auto w = pis(proces->vstup(), prikazy::OdpovedNaDotazNahravani(id, ano)); !w) {
      zaklad::loguj("⚠ nahrávání: odpověď vysílači neodešla: {}", w.error().text());
    }
  }
};

// One whole output line of the child: the recording question and its withdrawal.
void dotazZVysilace(std::string_view radek, const std::string& jmeno, const std::shared_ptr<VstupVysilace>& vstup) {
  if (const auto id = prikazy::RozeberZruseniDotazuNahravani(radek)) {
    bool bylOtevreny;
    {
      std::lock_guard z(vstup->m);
      bylOtevreny = vstup->otevrene.erase(*id) > 0;
    }
    zaklad::loguj("nahrávání: vysílač dotaz {} stáhl", *id);
    if (bylOtevreny) okno::ZrusDotazNaNahravani();
    return;
  }
  const auto dotaz = prikazy::RozeberDotazNahravani(radek);
  if (!dotaz) return;
  const std::uint64_t id = dotaz->Id;
  zaklad::loguj("nahrávání: vysílač se ptá zákazníka (dotaz {})", id);
  {
    std::lock_guard z(vstup->m);
    vstup->otevrene.insert(id);
  }
  const bool ukazano = okno::ZeptejNaNahravani(jmeno.empty() ? dotaz->Technik : jmeno, false,
                                               [vstup, id](int volba) { vstup->odpovez(id, volba != 0); });
  if (!ukazano) vstup->odpovez(id, false);
}

// Copies the child's output to our standard error and the line counter until its end, or until
// asked to stop.
void ctiVystup(int fd, PocetPrenosu& radky, std::atomic<bool>& dost) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) {
      if (dost) return;
      continue;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    const std::string_view kus(buf, static_cast<std::size_t>(n));
    [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, kus.data(), kus.size());
    radky.Write(kus);
  }
}

}  // namespace

std::size_t PocetPrenosu::Write(std::string_view bajty) {
  std::lock_guard z(zamek_);
  zbytek_.append(bajty);
  std::size_t od = 0;
  for (std::size_t konec; (konec = zbytek_.find('\n', od)) != std::string::npos; od = konec + 1) {
    const std::string_view radek(zbytek_.data() + od, konec - od);
    if (zkraceny_) {
      zkraceny_ = false;
      continue;
    }
    if (prikazy::JeRadekPrenosuHotovo(radek)) ++pocet_;
    else if (priRadku_) priRadku_(radek);
  }
  zbytek_.erase(0, od);
  if (zbytek_.size() > NejdelsiZbytek) {
    zbytek_.erase(0, zbytek_.size() - PonechanyZbytek);
    zkraceny_ = true;
  }
  return bajty.size();
}

int PocetPrenosu::kolik() {
  std::lock_guard z(zamek_);
  return pocet_;
}

SpusteniVysilace argumentyVysilace(const Aplikace& a, const portal::Relace& r, const std::string& jmeno) {
  SpusteniVysilace s;
  if (!a.vysilac.empty()) {
    s.program = a.vysilac;
  } else {
    s.program = a.ja;
    s.argumenty.push_back("vysilac");
  }
  s.argumenty.insert(s.argumenty.end(), {"-sluzba", r.Sluzba, "-relace", r.NazevRelace, "-obrazovka", "-cekat", "60s",
                                         "-vterin", "0", "-jednorazova"});
  if (!jmeno.empty()) {
    s.argumenty.push_back("-firma");
    s.argumenty.push_back(jmeno);
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> promenneTurn(const std::optional<portal::TurnNabidka>& t) {
  if (!t || !t->Plna()) return {};
  return {{std::string(PromenneTurn[0]), t->Url},
          {std::string(PromenneTurn[1]), t->Uzivatel},
          {std::string(PromenneTurn[2]), t->Heslo}};
}

zaklad::Vysledek<void> vysilejDo(Aplikace& a, portal::Relace r) {
  std::string jmeno;
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    jmeno = a.zakaznik->kdoSePripojil;
    a.zakaznik->ukoncilZakaznik = false;
    a.zakaznik->bezObrazovky = false;
  }
  const SpusteniVysilace s = argumentyVysilace(a, r, jmeno);
  zaklad::loguj("relace: sluzba={} jmeno={} klic={} znaků", zaklad::uvozovky(r.Sluzba), zaklad::uvozovky(r.NazevRelace),
                r.Klic.size());

  relace::Spusteni sp;
  sp.Cesta = s.program;
  sp.Argumenty = s.argumenty;
  sp.Prostredi = relace::vlastniProstredi();
  relace::nastavPromennou(sp.Prostredi, "SEZNAMENI_KLIC", r.Klic);
  // Relays this session does not offer (inherited from the user's environment) are not the child's.
  for (const std::string_view jmeno : PromenneTurn) relace::odeberPromennou(sp.Prostredi, jmeno);
  const auto turn = promenneTurn(r.Turn);
  for (const auto& [k, v] : turn) relace::nastavPromennou(sp.Prostredi, k, v);
  if (!turn.empty()) zaklad::loguj("relace: přeposílací server k dispozici ({})", zaklad::bezRidicich(r.Turn->Url));
  sp.Proudy = {.Vstup = relace::Proud::Roura,
               .Vystup = relace::Proud::Roura,
               .Chyby = relace::Proud::Nic,
               .ChybyDoVystupu = true};

  auto vstup = std::make_shared<VstupVysilace>();
  PocetPrenosu radky([&jmeno, vstup](std::string_view radek) { dotazZVysilace(radek, jmeno, vstup); });

  const zaklad::Okamzik zacatek = zaklad::skutecneHodiny().ted();
  auto spusteny = relace::spust(sp);
  if (!spusteny) return zaklad::selhani(spusteny.error());
  std::shared_ptr<relace::Proces> proces = std::move(*spusteny);
  {
    std::lock_guard z(vstup->m);
    vstup->proces = proces;
  }
  std::atomic<bool> dost{false}, docteno{false};
  std::jthread ctec([fd = proces->vystup(), &radky, &dost, &docteno] {
    ctiVystup(fd, radky, dost);
    docteno = true;
  });

  auto bezici = std::make_shared<BeziciVysilac>(BeziciVysilac{proces, {}});
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    a.zakaznik->bezici = bezici;
  }
  // Asked to end, the child releases what the technician held, puts the sound back, hands the
  // clipboard on and tells the technician why; only a child that does not end in time is killed.
  zaklad::Signal skoncil;
  std::jthread zastavovac([bezici, skoncil] {
    zaklad::Signal::nebo(skoncil, bezici->pozadano).pockej();
    if (skoncil.zavreny() || skoncil.pockej(LhutaKonce)) return;
    zaklad::loguj("⚠ vysílač do {} od žádosti o konec neskončil, ukončuji ho natvrdo", zaklad::trvani(LhutaKonce));
    bezici->proces->Zabij();
  });
  // The application began to end while the child started: its end found no child to end.
  if (a.konec.stop_requested()) ukonciRelaciNaKonci(a);
  okno::ZapniRamecek(jmeno);
  const auto konec = proces->Pockej();
  skoncil.zavri();
  zastavovac.join();
  if (konec) zaklad::loguj("relace: vysílač skončil s kódem {}", *konec);
  bool zakaznik, bezObrazovky;
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    if (a.zakaznik->bezici == bezici) a.zakaznik->bezici.reset();
    zakaznik = a.zakaznik->ukoncilZakaznik;
    bezObrazovky = a.zakaznik->bezObrazovky;
  }
  // The end button of the transmitter's own panel: its exit code says the customer ended it.
  if (konec && (*konec == prikazy::KodZakaznikUkoncil || *konec == prikazy::KodZakaznikOdebral)) zakaznik = true;
  okno::VypniRamecek();
  // The rest of the output, unless something the child left behind keeps it open.
  for (const auto mez = zaklad::skutecneHodiny().ted() + DobehVystupu;
       !docteno && zaklad::skutecneHodiny().ted() < mez;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  dost = true;
  ctec.join();

  // Questions still open are answered by nobody now.
  bool otevreny;
  {
    std::lock_guard z(vstup->m);
    vstup->proces.reset();
    otevreny = !vstup->otevrene.empty();
    vstup->otevrene.clear();
  }
  proces->zavriVstup();
  if (otevreny) okno::ZrusDotazNaNahravani();

  if (bezObrazovky) zakaznik = false;
  const int druh = zakaznik ? 1 : (bezObrazovky || !konec || *konec != 0) ? 2 : 0;
  const auto trvani = zaklad::skutecneHodiny().ted() - zacatek;
  okno::UkazSouhrnRelace(
      {jmeno, std::chrono::duration_cast<std::chrono::seconds>(trvani).count(), radky.kolik(), druh});
  if (bezObrazovky) return zaklad::selhani("obrazovka zákazníka zmizela (X server skončil)");
  if (zakaznik) return zaklad::selhani(UkoncilZakaznik());
  if (!konec) return zaklad::selhani(konec.error());
  if (*konec != 0) return zaklad::selhani(zaklad::chybaf("vysílač skončil s kódem {}", *konec));
  return zaklad::ok();
}

// ---- the window's end buttons

namespace {

// Asks the running child to end (the session's task kills it if it does not); `zakaznik` marks
// the end as the customer's, which the child says with its exit code too.
void ukonciVysilac(Aplikace& a, bool zakaznik) {
  std::shared_ptr<BeziciVysilac> b;
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    b = a.zakaznik->bezici;
    if (!b || !b->proces) return;
    if (zakaznik) a.zakaznik->ukoncilZakaznik = true;
  }
  b->proces->PozadejKonec(zakaznik ? prikazy::KodZakaznikUkoncil : prikazy::KonecBezDuvodu);
  b->pozadano.zavri();
}

bool zkus(const std::function<bool()>& f) { return f && f(); }

}  // namespace

void ukonciRelaci(Aplikace& a) { ukonciVysilac(a, true); }

void ukonciRelaciNaKonci(Aplikace& a) {
  if (!okno::DispejOdesel()) return ukonciRelaci(a);
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    if (a.zakaznik->bezici) a.zakaznik->bezObrazovky = true;
  }
  ukonciVysilac(a, false);
}

bool beziJednorazova(Aplikace& a) {
  std::lock_guard z(a.zakaznik->zamekRelace);
  return a.zakaznik->bezici != nullptr;
}

void ukonciSvojiRelaci(Aplikace& a) {
  if (zkus(a.ukonciPlochu)) return;
  ukonciVysilac(a, false);
}

void ukonciPodporu(Aplikace& a) {
  if (!zkus(a.ukonciPodporuPlochy)) ukonciSvojiRelaci(a);
}

void odejdiZRelace(Aplikace& a) {
  if (!zkus(a.odejdiZPlochy)) ukonciSvojiRelaci(a);
}

}  // namespace aplikace
