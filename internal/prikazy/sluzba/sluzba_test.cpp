// The service's loops without a transmitter: the session group, the machine events, the machine
// loop's states, the waiting room against the test signalling service, and the host's pieces.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "adresa/adresa.hpp"
#include "portal/portal.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "prikazy/sluzba/sluzba_skupina.hpp"
#include "prikazy/sluzba/sluzba_stroj.hpp"
#include "prikazy/sluzba/sluzba_udalosti.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/sluzba/sluzba_verze.hpp"
#include "zaklad/soubor.hpp"
#include <nlohmann/json.hpp>
#include "testy/https.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace {

using namespace std::chrono_literals;
using prikazy::ClenSkupiny;
using prikazy::skupinaRelaci;
using sluzba_test::obsahuje;

// ---- the session group ----

// A session whose transmitter only collects the lines it is sent.
struct Clen {
  // Both callbacks capture `this`, so the object must stay where it was built; its mutex already
  // rules out copying and moving.
  explicit Clen(std::string jmeno) {
    c.relace = std::move(jmeno);
    c.posli = [this](std::string r) {
      std::lock_guard l(m);
      radky.push_back(std::move(r));
    };
    c.zazvon = [this] { ++zvoneni; };
  }
  // Hands over the lines and leaves the list empty, so each check sees just what was sent since
  // the previous call.
  std::vector<std::string> vezmi() {
    std::lock_guard l(m);
    return std::exchange(radky, {});
  }
  ClenSkupiny c;
  std::mutex m;
  std::vector<std::string> radky;
  int zvoneni = 0;
};

// A group whose lock and mute state the test controls. A refused lock returns before `zamceno`
// goes up, so the counter holds successful locks, and `odemceno` counts how often the release
// callback ran.
struct Skupina {
  int zamceno = 0, odemceno = 0;
  bool zamekSelze = false;
  std::pair<bool, bool> ticho{true, true};
  // Declared last because its callbacks use the members above: they are built before the group and
  // destroyed after it.
  skupinaRelaci s{[this]() -> zaklad::Vysledek<bdeni::Uvolneni> {
                    if (zamekSelze) return zaklad::selhani("vysílání už běží jinde");
                    ++zamceno;
                    return bdeni::Uvolneni([this] { ++odemceno; });
                  },
                  [this] { return ticho; }};
};

TEST(SkupinaRelaci, KolegoveZamekATicho) {
  Skupina g;
  Clen a("a"), b("b");
  EXPECT_EQ(g.s.zacni(a.c, false).value(), "ano");
  EXPECT_TRUE(prikazy::relaceBezi().load());
  // The number counts the other sessions, not the receiver: one member hears 0, two members hear 1
  // each.
  EXPECT_EQ(a.vezmi(), std::vector<std::string>{"vorlanex-kolegove:0\n"});
  g.ticho = {false, true};  // read only by the first join
  EXPECT_EQ(g.s.zacni(b.c, false).value(), "ano");
  EXPECT_EQ(a.vezmi(), std::vector<std::string>{"vorlanex-kolegove:1\n"});
  EXPECT_EQ(b.vezmi(), std::vector<std::string>{"vorlanex-kolegove:1\n"});
  g.s.zazvonVsem();
  EXPECT_EQ(a.zvoneni + b.zvoneni, 2);

  // Leaving in another order than joining: the lock goes once, with the last one.
  EXPECT_FALSE(g.s.skonci(a.c));
  EXPECT_EQ(b.vezmi(), std::vector<std::string>{"vorlanex-kolegove:0\n"});
  EXPECT_EQ(g.odemceno, 0);
  EXPECT_TRUE(g.s.skonci(b.c));
  EXPECT_EQ(g.zamceno, 1);
  EXPECT_EQ(g.odemceno, 1);
  EXPECT_FALSE(prikazy::relaceBezi().load());

  // A new first session reads the mute state anew; an unknown one gives no text.
  g.ticho = {false, false};
  // This join takes the lock again and asks for the mute state again, which is why `zamceno`
  // reaches 2 below while two sessions held together needed one lock.
  EXPECT_EQ(g.s.zacni(a.c, false).value(), "");
  EXPECT_TRUE(g.s.skonci(a.c));
  EXPECT_EQ(g.zamceno, 2);
  EXPECT_EQ(g.odemceno, 2);
}

// A refused lock must leave no trace of the join: the caller gets the lock's own error, the
// session hears nothing, and the next join is again a first one that takes the lock.
TEST(SkupinaRelaci, ZamekNejdeVzit) {
  Skupina g;
  g.zamekSelze = true;
  Clen a("a");
  auto r = g.s.zacni(a.c, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "vysílání už běží jinde");
  EXPECT_TRUE(a.vezmi().empty());
  g.zamekSelze = false;
  ASSERT_TRUE(g.s.zacni(a.c, false));
  EXPECT_EQ(g.zamceno, 1);
  g.s.skonci(a.c);
}

TEST(SkupinaRelaci, SledovaniBezTechnikaKonci) {
  testy::ZachytLogu log;
  Skupina g;
  Clen plna("plna"), sledovani("sledovani");
  ASSERT_TRUE(g.s.zacni(plna.c, false));
  ASSERT_TRUE(g.s.zacni(sledovani.c, true));
  // Drops the count sent at joining, so that the next check holds just what the technician's
  // leaving caused.
  sledovani.vezmi();
  EXPECT_FALSE(g.s.skonci(plna.c));
  // The end comes before the new count: the session learns that it is to stop, then that it has no
  // colleague left.
  EXPECT_EQ(sledovani.vezmi(), (std::vector<std::string>{"vorlanex-konec:technik\n", "vorlanex-kolegove:0\n"}));
  EXPECT_TRUE(
      obsahuje(log.radky(),
               "▸ odešel poslední technik, končím i sledování \"sledovani\" — zákazník o něm neví a panel už není"));
  g.s.skonci(sledovani.c);

  // A group that only ever held watch-only sessions keeps them.
  Clen s1("s1"), s2("s2");
  ASSERT_TRUE(g.s.zacni(s1.c, true));
  ASSERT_TRUE(g.s.zacni(s2.c, true));
  EXPECT_FALSE(g.s.skonci(s1.c));
  // The 1 is from its own joining and the 0 from s1's leaving; no end line stands between them,
  // because no full session was ever in this group.
  EXPECT_EQ(s2.vezmi(), (std::vector<std::string>{"vorlanex-kolegove:1\n", "vorlanex-kolegove:0\n"}));
  g.s.skonci(s2.c);
}

// Follows two ending rules over one group of two full sessions and one watch-only session. Being
// told to end does not remove a session: it stays a member, counted and informed, until its own
// `skonci`.
TEST(SkupinaRelaci, KonecZakaznikaAKonecTechnika) {
  testy::ZachytLogu log;
  Skupina g;
  Clen a("a"), b("b"), s("s");
  for (auto* c : {&a, &b}) ASSERT_TRUE(g.s.zacni(c->c, false));
  ASSERT_TRUE(g.s.zacni(s.c, true));
  for (auto* c : {&a, &b, &s}) c->vezmi();

  // The customer ended a's session: b (which the customer sees) ends too, the watch-only one stays.
  g.s.ukonciOstatni(a.c, "zakaznik", false);
  EXPECT_EQ(b.vezmi(), std::vector<std::string>{"vorlanex-konec:zakaznik\n"});
  EXPECT_TRUE(s.vezmi().empty());
  EXPECT_TRUE(obsahuje(log.radky(), "▸ zákazník ukončil podporu, končím i relaci \"b\""));
  // A second rule never sends b another end; the watch-only session ends once no full one is left.
  g.s.ukonciOstatni(a.c, "technik", true);
  EXPECT_TRUE(b.vezmi().empty());
  EXPECT_EQ(s.vezmi(), std::vector<std::string>{"vorlanex-konec:technik\n"});
  g.s.skonci(a.c);
  // b and s are left, so s has one colleague. Counts still reach a session that was already told
  // to end, but the end itself is not repeated.
  EXPECT_EQ(s.vezmi(), std::vector<std::string>{"vorlanex-kolegove:1\n"});
  g.s.skonci(b.c);
  EXPECT_EQ(s.vezmi(), std::vector<std::string>{"vorlanex-kolegove:0\n"});  // already told to end
  EXPECT_TRUE(g.s.skonci(s.c));
}

// `obsluhuj` registers a handler and returns the callback that signs it off. The wait for all
// handlers may return only when the number of registered ones is down to zero.
TEST(SkupinaRelaci, ObsluhaACekaniNaVsechny) {
  Skupina g;
  auto hotovo1 = g.s.obsluhuj();
  auto hotovo2 = g.s.obsluhuj();
  EXPECT_EQ(g.s.pocet(), 2);
  hotovo1();
  hotovo1();  // once only
  EXPECT_EQ(g.s.pocet(), 1);
  std::atomic<bool> dockal{false};
  // The waiting thread publishes its kernel thread id, so the test can see it asleep in the kernel
  // and need not guess with a fixed delay. Zero means it has not started yet.
  std::atomic<pid_t> vlakno{0};
  testy::Smycka cekani([&] {
    vlakno = gettid();
    g.s.pockejNaVsechny();
    dockal = true;
  });
  // Asleep in the wait with a handler left, or back too early.
  ASSERT_TRUE(testy::pockej([&] { return dockal || (vlakno != 0 && testy::spiVJadru(vlakno)); }));
  EXPECT_FALSE(dockal.load());
  hotovo2();
  EXPECT_TRUE(testy::pockej([&] { return dockal.load(); }));
}

// ---- machine events ----

TEST(UdalostiStroje, PoradiOdkladyAObnova) {
  testy::ZachytLogu log;
  prikazy::spravaVerze verze;
  zaklad::Signal sparovano;
  std::deque<zaklad::Vysledek<std::vector<std::string>>> odpovedi;
  for (int i = 0; i < 8; ++i) odpovedi.push_back(zaklad::selhani("služba neodpovídá"));
  odpovedi.push_back(std::vector<std::string>{});
  odpovedi.push_back(zaklad::selhani("zase"));
  odpovedi.push_back(std::vector<std::string>{"nastaveni", "jine", "aktualizace"});
  std::vector<zaklad::Trvani> odklady;
  prikazy::spravaVerze::Zadosti poObnove;
  prikazy::drzUdalosti(
      sparovano,
      [&](zaklad::Trvani cekat) -> zaklad::Vysledek<std::vector<std::string>> {
        EXPECT_EQ(cekat, 45s);
        // Two replies are left exactly when the eight failures and the first success have been
        // consumed. Taking the requests here separates what the first recovery raised from what
        // the later replies raise.
        if (odpovedi.size() == 2) poObnove = verze.vezmi();
        if (odpovedi.empty()) {
          // With the replies used up, closing the signal is what lets the loop return; the empty
          // list handed back carries no event.
          sparovano.zavri();
          return std::vector<std::string>{};
        }
        auto r = odpovedi.front();
        odpovedi.pop_front();
        return r;
      },
      verze,
      [&](const zaklad::Signal&, zaklad::Trvani d) {
        // Records the requested pause and returns true at once, as if it had passed in full, so
        // more than three minutes of back-off take no time.
        odklady.push_back(d);
        return true;
      });
  // The pause doubles from 1 s and stops growing at 64 s, reached by the seventh failure and kept
  // by the eighth. The success in between resets it, so the ninth failure waits 1 s again.
  EXPECT_EQ(odklady, (std::vector<zaklad::Trvani>{1s, 2s, 4s, 8s, 16s, 32s, 64s, 64s, 1s}));
  EXPECT_TRUE(poObnove.spojeni);
  // `spojeni` was taken out after the first recovery, so seeing it again proves that the second
  // recovery raised it anew. `aktualizace` comes after the unknown kind in the same reply, so the
  // unknown one must not stop the rest.
  const auto z = verze.vezmi();
  EXPECT_TRUE(z.nastaveni && z.aktualizace && z.spojeni);
  const auto r = log.radky();
  // One line for each return to success after a failure: after the first eight failures and after
  // the single later one.
  EXPECT_EQ(std::ranges::count(r, std::string("události: spojení se službou je zpátky\n")), 2);
  EXPECT_TRUE(obsahuje(r, "⚠ události: služba neodpovídá (zkusím za 1m4s)"));
  EXPECT_TRUE(obsahuje(r, "⚠ události: neznámý druh \"jine\", přeskakuji"));
  EXPECT_TRUE(obsahuje(r, "verze: portál žádá o aktualizaci"));
}

TEST(UdalostiStroje, VypnutiBehemOdkladu) {
  zaklad::Signal sparovano;
  prikazy::spravaVerze verze;
  int dotazu = 0;
  std::atomic<int> odkladu{0};
  // Starts as true, so the false expected below can come only from a pause that was cut short.
  bool dospal = true;
  testy::Smycka vypni([&] {
    // Waits until a back-off has been entered, so that the signal cannot close before the first
    // poll and end the loop with nothing tested.
    if (testy::pockej([&] { return odkladu.load() > 0; })) sparovano.zavri();
  });
  // The switch-off comes during the hour's back-off: the wait ends early and the loop with it.
  prikazy::drzUdalosti(
      sparovano,
      [&](zaklad::Trvani) -> zaklad::Vysledek<std::vector<std::string>> {
        ++dotazu;
        return zaklad::selhani("nic");
      },
      verze,
      [&](const zaklad::Signal& s, zaklad::Trvani) {
        ++odkladu;
        // Returns false when the signal closes before the hour is over; that false is passed on to
        // the loop, which must then not poll again.
        dospal = prikazy::pockejPrerusitelne(s, 1h);
        return dospal;
      });
  EXPECT_FALSE(dospal);
  EXPECT_EQ(odkladu.load(), 1);
  EXPECT_EQ(dotazu, 1);
}

// ---- small pieces ----

TEST(Sluzba, AdresaPortalu) {
  // Trailing slashes go first, then a final "/seznameni". The suffix counts only with its slash,
  // so the bare word "seznameni" stays as it is, while "/seznameni" leaves an empty address.
  const std::pair<const char*, const char*> pripady[] = {
      {"https://podpora.example/seznameni/", "https://podpora.example"},
      {"https://podpora.example/seznameni", "https://podpora.example"},
      {"https://podpora.example/jinde//", "https://podpora.example/jinde"},
      {"/seznameni", ""},
      {"seznameni", "seznameni"},
  };
  for (const auto& [vstup, cekam] : pripady) EXPECT_EQ(prikazy::adresaPortalu(vstup), cekam) << vstup;
}

TEST(Sluzba, VsesmerovaAdresaSite) {
  const std::tuple<const char*, const char*, bool> pripady[] = {
      {"192.168.1.0/24", "192.168.1.255", true},  {"192.168.1.0/24", "::ffff:192.168.1.255", true},
      {"10.0.0.0/8", "10.255.255.255", true},     {"172.16.4.0/22", "172.16.7.255", true},
      {"192.168.1.0/24", "192.168.1.77", false},  {"192.168.1.0/24", "255.255.255.255", false},
      {"192.168.1.0/24", "192.168.2.255", false}, {"192.168.1.0", "192.168.1.255", false},
      {"192.168.1.0/x", "192.168.1.255", false},  {"192.168.1.0/33", "192.168.1.255", false},
      {"fd00::/64", "fd00::ffff", false},         {"192.168.1.0/24", "nic", false},
  };
  for (const auto& [sit, cil, ano] : pripady) EXPECT_EQ(prikazy::vsesmerovaSite(sit, cil), ano) << sit << " " << cil;
}

TEST(Sluzba, RelayZeSdilenehoNastaveni) {
  // The machine's settings are shared by the whole process, so the test starts from none and puts
  // none back at its end.
  prikazy::nastavNastaveniStroje(nullptr);
  EXPECT_TRUE(prikazy::TurnProVysilac().Url.empty());
  EXPECT_FALSE(prikazy::obnovTurn(std::nullopt));
  // An offer without a password is refused whole: it must not create settings either, as the next
  // line checks.
  EXPECT_FALSE(prikazy::obnovTurn(portal::TurnNabidka{"turn:a", "u", ""}));
  EXPECT_EQ(prikazy::nastaveniStroje(), nullptr);
  ASSERT_TRUE(prikazy::obnovTurn(portal::TurnNabidka{"turn:a", "u", "h"}));
  auto n = prikazy::nastaveniStroje();
  ASSERT_TRUE(n);
  // There were no settings before, so the offer created them, with `Automaticky` switched on.
  // Settings that already exist keep their own value, as the second half shows.
  EXPECT_TRUE(n->Automaticky);
  const auto t = prikazy::TurnProVysilac();
  EXPECT_EQ(t.Url + t.Uzivatel + t.Heslo, "turn:auh");
  // Other settings survive a new offer.
  prikazy::nastavNastaveniStroje(
      std::make_shared<portal::NastaveniStroje>(portal::NastaveniStroje{.Automaticky = false, .Soubory = true}));
  // Replaces just the relay's fields. The new settings are read again afterwards, since `n` still
  // points to the earlier object.
  ASSERT_TRUE(prikazy::obnovTurn(portal::TurnNabidka{"turn:b", "v", "g"}));
  n = prikazy::nastaveniStroje();
  EXPECT_FALSE(n->Automaticky);
  EXPECT_TRUE(n->Soubory);
  EXPECT_EQ(n->TurnUrl, "turn:b");
  prikazy::nastavNastaveniStroje(nullptr);
}

// Goes through the sources of each parameter and which one wins. They differ: for the machine key
// the environment beats the flag, for the service address the flag beats the environment.
TEST(Sluzba, Prepinace) {
  testy::Promenna klic("SEZNAMENI_KLIC", "z-prostredi");
  auto p = prikazy::parametryZPrepinacu(
      {"-sluzba", "127.0.0.1:9/seznameni/", "-klic", "z-radky", "-sirka", "1280", "-cekat-na-technika", "1m"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sluzba, "https://127.0.0.1:9/seznameni/");
  EXPECT_EQ(prikazy::adresaPortalu(p->sluzba), "https://127.0.0.1:9");
  EXPECT_EQ(p->klic, "z-prostredi");
  EXPECT_EQ(p->sirka, 1280);
  EXPECT_EQ(p->vterin, 3600);
  EXPECT_EQ(p->cekatNaTechnika, 1min);
  // Without -vysilac the transmitter is this same program, so it needs the role word before its
  // arguments. A transmitter given by path, as below, gets none.
  EXPECT_EQ(p->podprikaz, "vysilac");
  // `readlink` does not terminate the text it writes; the zeroed buffer, offered one byte short,
  // does.
  char ja[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", ja, sizeof ja - 1), 0);
  EXPECT_EQ(p->cesta, ja);

  // An empty variable counts as not set, so this time the key from the flag is used.
  testy::Promenna prazdny("SEZNAMENI_KLIC", "");
  p = prikazy::parametryZPrepinacu({"-sluzba", "https://127.0.0.1:9/x", "-klic", "z-radky", "-vysilac", "/opt/v"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->klic, "z-radky");
  EXPECT_EQ(p->cesta, "/opt/v");
  EXPECT_EQ(p->podprikaz, "");

  // The deployment's address from its file when the environment names none (a start outside the
  // unit), from the environment otherwise; a flag still wins.
  {
    testy::DocasnaSlozka d;
    std::ofstream(d / "vorlanex") << "VORLANEX_SLUZBA=https://soubor.firma.test/seznameni\n";
    adresa::NastavSouborNasazeni(d / "vorlanex");
    testy::Promenna bez("VORLANEX_SLUZBA", std::nullopt);
    p = prikazy::parametryZPrepinacu({});
    // Undone before the assertion: a failing ASSERT leaves the test at once, and later tests would
    // then read their address from a file that is gone.
    adresa::NastavSouborNasazeni({});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sluzba, "https://soubor.firma.test/seznameni");
  }
  testy::Promenna nasazeni("VORLANEX_SLUZBA", "podpora.firma.test/seznameni");
  p = prikazy::parametryZPrepinacu({});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sluzba, "https://podpora.firma.test/seznameni");
  EXPECT_EQ(prikazy::adresaPortalu(p->sluzba), "https://podpora.firma.test");
  p = prikazy::parametryZPrepinacu({"-sluzba", "https://127.0.0.1:9/x"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sluzba, "https://127.0.0.1:9/x");

  testy::ZachytLogu log;
  // The error is the number 2, and the text describing the flags goes to the log.
  EXPECT_EQ(prikazy::parametryZPrepinacu({"-nic"}).error(), 2);
  EXPECT_TRUE(obsahuje(log.radky(), "adresa seznamovací služby"));
}

// The stamp belongs to a line, not to a read. The two writes split "druhá" in the middle, so its
// halves must be joined under one stamp; an empty line gets a stamp too, and the unfinished last
// line is completed with a newline when the input ends.
TEST(Sluzba, RazitkovaniProtokolu) {
  testy::DocasnaSlozka f;
  int roura[2];
  ASSERT_EQ(::pipe(roura), 0);
  const std::string cesta = f / "sluzba.log";
  const int soubor = ::open(cesta.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(soubor, 0);
  std::jthread r([&] { zaklad::razitkuj(roura[0], soubor, [] { return std::string("2026-01-02 03:04:05.006 "); }); });
  for (std::string_view kus : {"první\ndru", "há\n\nčtvrtá bez konce"}) {
    ASSERT_EQ(::write(roura[1], kus.data(), kus.size()), static_cast<ssize_t>(kus.size()));
    // Gives the stamping thread time to read the first piece by itself; otherwise both could
    // arrive in one read and the split line would go untested.
    std::this_thread::sleep_for(20ms);
  }
  ::close(roura[1]);
  // The thread ends at the end of its input, so the pipe's write end has to be closed before this
  // join, or the join would wait forever.
  r.join();
  ::close(roura[0]);
  ::close(soubor);
  std::ifstream in(cesta);
  const std::string obsah((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(obsah,
            "2026-01-02 03:04:05.006 první\n2026-01-02 03:04:05.006 druhá\n2026-01-02 03:04:05.006 \n"
            "2026-01-02 03:04:05.006 čtvrtá bez konce\n");
}

// The service's log stays bounded: a large log from before is cut at start, and the lines of the
// running service cut it again whenever it passes the limit; the newest line always stays.
TEST(Sluzba, ProtokolZustavaOmezeny) {
  testy::DocasnaSlozka f;
  const std::string cesta = f / "sluzba.log";
  constexpr std::uintmax_t limit = 1024;
  {
    std::ofstream stary(cesta);
    // About 3 kB in all, some three times the limit, so the log is already too long when the
    // service opens it.
    for (int i = 0; i < 300; ++i) stary << "stará " << i << "\n";
  }
  // The log takes over standard output and error: in a child of its own.
  const pid_t dite = ::fork();
  ASSERT_GE(dite, 0);
  if (dite == 0) {
    prikazy::zalozProtokol(f.cesta(), limit);
    // A stamped line takes about 36 bytes, so 200 of them make roughly 7 kB and the limit is
    // passed several times while the child runs.
    for (int i = 0; i < 200; ++i) {
      std::fprintf(i % 2 ? stdout : stderr, "řádek %03d\n", i);
      // Without the flush the odd lines could stay in the stdio buffer, and closing descriptor 1
      // and leaving through `_Exit` would lose them.
      std::fflush(stdout);
    }
    ::close(1);
    ::close(2);
    // `_Exit` ends every thread of the child at once, so the child first waits until the last line
    // has really reached the file.
    const bool dopsano = testy::pockej(
        [&] {
          std::ifstream in(cesta);
          const std::string obsah((std::istreambuf_iterator<char>(in)), {});
          return obsah.ends_with("řádek 199\n");
        },
        20s);
    // The exit code carries the result, because a failed expectation in the child would not count
    // in the parent. `_Exit` also skips the exit handlers and static destructors that the child
    // inherited from the test program.
    std::_Exit(dopsano ? 0 : 1);
  }
  int stav = 0;
  ASSERT_EQ(::waitpid(dite, &stav, 0), dite);
  ASSERT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << "poslední řádek se do protokolu nedostal";
  std::ifstream in(cesta);
  const std::string obsah((std::istreambuf_iterator<char>(in)), {});
  EXPECT_LE(obsah.size(), limit);
  // The lower bound shows that a cut keeps a good part of the recent lines and does not simply
  // empty the file.
  EXPECT_GE(obsah.size(), limit / 2);
  EXPECT_EQ(obsah.find("stará"), std::string::npos);
  EXPECT_NE(obsah.find(" řádek 198\n"), std::string::npos) << obsah;
}

// Under systemd standard error is the journal's stream: every line of the service reaches it as it
// was written (the journal stamps it), and the log file as before, stamped.
TEST(Sluzba, ProtokolIDoZurnalu) {
  testy::DocasnaSlozka f;
  // The pipe takes the place of the journal's stream: the child has its write end as standard
  // error before the log is set up.
  int zurnal[2];
  ASSERT_EQ(::pipe(zurnal), 0);
  const pid_t dite = ::fork();
  ASSERT_GE(dite, 0);
  if (dite == 0) {
    ::close(zurnal[0]);
    ::dup2(zurnal[1], 2);
    ::close(zurnal[1]);
    prikazy::zalozProtokol(f.cesta(), 1u << 20);
    std::fputs("▸ na výstup\n", stdout);
    // The parent compares the order of the two lines, so the buffered standard output must be
    // written out before the line on standard error.
    std::fflush(stdout);
    std::fputs("✗ na chyby\n", stderr);
    ::close(1);
    ::close(2);
    const bool dopsano = testy::pockej(
        [&] {
          std::ifstream in(f / "sluzba.log");
          const std::string obsah((std::istreambuf_iterator<char>(in)), {});
          return obsah.ends_with(" ✗ na chyby\n");
        },
        20s);
    std::_Exit(dopsano ? 0 : 1);
  }
  ::close(zurnal[1]);
  std::string prijato;
  char buf[256];
  // Read before `waitpid`, so a full pipe cannot hold the child up. The end of input comes only
  // when the last write end is closed, which is why the parent gave up its own copy above.
  for (ssize_t n; (n = ::read(zurnal[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    prijato.append(buf, static_cast<std::size_t>(n));
  }
  ::close(zurnal[0]);
  int stav = 0;
  ASSERT_EQ(::waitpid(dite, &stav, 0), dite);
  ASSERT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << "řádky se do protokolu nedostaly";
  // Exactly the written bytes, without stamps; the space before the text in the check of the log
  // file below shows that a stamp precedes it there.
  EXPECT_EQ(prijato, "▸ na výstup\n✗ na chyby\n");
  std::ifstream in(f / "sluzba.log");
  const std::string obsah((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(obsah.find(" ▸ na výstup\n"), std::string::npos) << obsah;
}

TEST(Sluzba, CekaniNaDobehnuti) {
  testy::ZachytLogu log;
  std::vector<zaklad::Trvani> hlaseni;
  zaklad::Signal hotovo;
  // The work ends right after the third report: the reports go on until then, and no more follow.
  EXPECT_TRUE(prikazy::pockejNaDobehnuti(
      hotovo,
      [&](zaklad::Trvani r) {
        hlaseni.push_back(r);
        if (hlaseni.size() == 3) hotovo.zavri();
      },
      40ms, 1h));
  EXPECT_EQ(hlaseni.size(), 3u);
  // Each report announces one and a half times the 40 ms period, that is 60 ms, so a report that
  // comes a little late still falls within the time announced before it.
  EXPECT_TRUE(std::ranges::all_of(hlaseni, [](zaklad::Trvani r) { return r == 60ms; }));
  EXPECT_FALSE(obsahuje(log.radky(), "nedoběhla"));

  zaklad::Signal nikdy;
  hlaseni.clear();
  // Nobody closes this signal, so the wait must give up at its 100 ms limit, return false and say
  // so in the log.
  EXPECT_FALSE(prikazy::pockejNaDobehnuti(
      nikdy, [&](zaklad::Trvani r) { hlaseni.push_back(r); }, 30ms, 100ms));
  EXPECT_TRUE(obsahuje(log.radky(), "⚠ práce služby nedoběhla do 100ms, končím bez ní"));
}

// ---- the machine loop ----

struct Stroj {
  testy::DocasnaSlozka f;
  zaklad::Signal konec;
  std::mutex m;
  // What the loop did, in order. The loop's thread writes it while the test reads it, hence the
  // mutex.
  std::vector<std::string> deje;
  std::unique_ptr<prikazy::sluzbaStroje> s;

  // Filled in by a test after construction. The loop's thread reads it without a lock, so it has
  // to be set before the loop starts.
  std::function<void(std::string_view)> mezi;

  // With `sparovanyStav` the paired state is the service's own (waiting room, events, sessions).
  explicit Stroj(prikazy::parametrySluzby p = {}, bool sparovanyStav = false) {
    prikazy::ZavislostiStroje z;
    z.mezi = [this](std::string_view krok) {
      if (mezi) mezi(krok);
    };
    // Makes an operation that records its own name, so one list shows the order of holding,
    // releasing and returning the policy.
    auto zapis = [this](std::string co) {
      return [this, co](const std::string&) -> zaklad::Vysledek<void> {
        std::lock_guard l(m);
        deje.push_back(co);
        // Releasing fails on purpose: the failure must be logged and must not keep the policy from
        // being returned after it.
        if (co == "pust") return zaklad::selhani("nejde");
        return zaklad::ok();
      };
    };
    z.drz = zapis("drz");
    z.pust = zapis("pust");
    z.vratSAS = zapis("vratSAS");
    if (!sparovanyStav) {
      // Keeps the contract of the real paired state, returning when `sparovano` closes, but does
      // nothing else than note whose identity it was given.
      z.sparovany = [this](const portal::Totoznost& t, const zaklad::Signal& sparovano) {
        {
          std::lock_guard l(m);
          deje.push_back("sparovany " + t.Uid);
        }
        sparovano.pockej();
      };
    }
    // The service gets a copy of `konec`. Copies of a signal share one state, so closing the one
    // in this struct stops the loop.
    s = std::make_unique<prikazy::sluzbaStroje>(std::move(p), f.cesta(), konec, std::move(z));
  }
  std::vector<std::string> vezmi() {
    std::lock_guard l(m);
    return std::exchange(deje, {});
  }
  // Looks without removing anything, so a later `vezmi` still returns the whole order of events.
  bool pockejNa(const std::string& dej) {
    return testy::pockej(
        [&] {
          std::lock_guard l(m);
          return std::ranges::find(deje, dej) != deje.end();
        },
        5s);
  }
};

// Takes the loop through unpaired, paired and unpaired again, and then stops it.
TEST(SmyckaStroje, ParovaniVypnutiAKonec) {
  testy::ZachytLogu log;
  Stroj st;
  // Switching off while unpaired still restores availability and the policy.
  st.s->vypnuto();
  EXPECT_EQ(st.vezmi(), (std::vector<std::string>{"pust", "vratSAS"}));
  EXPECT_TRUE(obsahuje(log.radky(), "⚠ dostupnost se nepodařilo vrátit: nejde"));
  EXPECT_TRUE(obsahuje(log.radky(), "trvalý přístup vypnut — odcházím z čekárny, služba běží dál"));

  testy::Smycka smycka(st.konec, [&] { st.s->bez(); });
  ASSERT_TRUE(testy::pockej(
      [&] { return obsahuje(log.radky(), "stroj není spárovaný — čekám na zapnutí trvalého přístupu"); }));

  // The identity has to be stored before the wake-up, because the woken loop looks for it in the
  // folder.
  ASSERT_TRUE(portal::UlozTotoznost(st.f.cesta(), "u1", "stroj", "k1"));
  st.s->probud();
  ASSERT_TRUE(st.pockejNa("sparovany u1"));

  // "vypni" deletes the identity, then the hook ends the paired state.
  ASSERT_TRUE(portal::ZapomenTotoznost(st.f.cesta()));
  st.s->vypnuto();
  const auto nesparovany = [&] {
    return std::ranges::count_if(
        log.radky(), [](const std::string& r) { return r.find("stroj není spárovaný") != std::string::npos; });
  };
  EXPECT_TRUE(testy::pockej([&] { return nesparovany() >= 2; }));
  // Once at the start and once after the switch-off. A third line would mean that the loop goes
  // round without waiting for a pairing.
  EXPECT_EQ(nesparovany(), 2);

  smycka.zastav();
  EXPECT_TRUE(obsahuje(log.radky(), "služba končí"));
}

// The identity is there before the loop starts, so it enters the paired state without any
// `probud`.
TEST(SmyckaStroje, KonecVeSparovanemStavu) {
  Stroj st;
  ASSERT_TRUE(portal::UlozTotoznost(st.f.cesta(), "u2", "stroj", "k2"));
  testy::Smycka smycka(st.konec, [&] { st.s->bez(); });
  ASSERT_TRUE(st.pockejNa("sparovany u2"));
  smycka.zastav();
  // A stop leaves availability and the policy in force.
  EXPECT_EQ(st.vezmi(), (std::vector<std::string>{"drz", "sparovany u2"}));
}

// A "vypni" (identity deleted, then the hook) that lands between the loop's steps of entering the
// paired state must still leave the machine unpaired and not held awake.
TEST(SmyckaStroje, VypnutiMeziKrokyParovani) {
  for (const std::string krok : {"precteno", "drzeni"}) {
    SCOPED_TRACE(krok);
    testy::ZachytLogu log;
    Stroj st;
    ASSERT_TRUE(portal::UlozTotoznost(st.f.cesta(), "u3", "stroj", "k3"));
    std::once_flag jednou;
    // Runs on the loop's own thread, so the whole switch-off is finished exactly between the two
    // steps, with no race to win.
    st.mezi = [&](std::string_view k) {
      if (k != krok) return;
      // The loop may come to the same step again; the switch-off is to happen a single time.
      std::call_once(jednou, [&] {
        ASSERT_TRUE(portal::ZapomenTotoznost(st.f.cesta()));
        st.s->vypnuto();
      });
    };
    std::jthread smycka([&] { st.s->bez(); });
    // The result is kept and checked only after the loop has been stopped. An ASSERT here would
    // leave the test with the loop still running, and the destructor of `smycka` would wait for it
    // without end.
    const bool nesparovany = testy::pockej([&] { return obsahuje(log.radky(), "stroj není spárovaný"); }, 5s);
    st.konec.zavri();
    smycka.join();
    EXPECT_TRUE(nesparovany);
    // Whatever was held is given back after it was held; the paired state never ran.
    const auto deje = st.vezmi();
    // The search for "drz" starts at the release: a hold before it was given back, a hold after it
    // would keep an unpaired machine awake.
    const auto pust = std::ranges::find(deje, "pust");
    ASSERT_NE(pust, deje.end());
    EXPECT_EQ(std::ranges::find(pust, deje.end(), "drz"), deje.end()) << testing::PrintToString(deje);
    EXPECT_EQ(std::ranges::find_if(deje, [](const std::string& d) { return d.starts_with("sparovany"); }), deje.end())
        << testing::PrintToString(deje);
  }
}

// A poll of the waiting room runs on after a switch-off or a stop. The session instruction it then
// brings is dropped: the portal is not asked about a machine whose access just went, and no
// transmitter starts.
TEST(SmyckaStroje, PokynPoVypnutiNeboZastaveniSeZahodi) {
  testy::duverujTestoveCA();
  for (const bool vypnuti : {true, false}) {
    SCOPED_TRACE(vypnuti ? "vypnutí" : "zastavení");
    testy::ZachytLogu log;
    // The signalling service also plays the portal (both share one base address); it would admit
    // the session.
    testy::SignalizacniSluzba sig;
    // Far longer than the test needs, so the poll stays open until the test itself adds an
    // instruction and does not come back empty in between.
    sig.nastavDrzeni(60s);
    using P = testy::SignalizacniSluzba::Porucha;
    sig.pridejPoruchu(P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(R"({"povoleno":true})")});
    sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});
    std::atomic<int> vysilacu{0};
    // Counts the attempts to start a transmitter and refuses each. The hook is shared by the
    // process and refers to a local counter, so it is taken out again once the loop has ended.
    prikazy::NastavPripravuVysilace(
        [&](const std::string&, std::vector<std::string>) -> zaklad::Vysledek<relace::Prikaz> {
          ++vysilacu;
          return zaklad::selhani("vysílač se tu nespouští");
        });
    prikazy::parametrySluzby p;
    p.sluzba = sig.adresa();
    Stroj st(p, true);
    ASSERT_TRUE(portal::UlozTotoznost(st.f.cesta(), "u1", "stroj", "k1"));
    std::jthread smycka([&] { st.s->bez(); });
    // The poll is held; the switch-off or the stop comes during it, the instruction after that.
    ASSERT_TRUE(testy::pockej([&] { return !sig.pozadavky("POST", "/cekam/u1").empty(); }));
    if (vypnuti) {
      ASSERT_TRUE(portal::ZapomenTotoznost(st.f.cesta()));
      st.s->vypnuto();
    } else {
      st.konec.zavri();
    }
    sig.pridejPokyn("u1", R"({"relace":"r1","token":"t1"})");
    // The machine-events poll is released as well, so the paired state can end.
    sig.pridejUdalosti("u1", R"({"druhy":[]})");
    if (vypnuti) {
      // After a switch-off the loop goes back to waiting for a pairing, so it still needs the
      // stop; in the other case the stop has already been given.
      EXPECT_TRUE(testy::pockej([&] { return obsahuje(log.radky(), "stroj není spárovaný"); }));
      st.konec.zavri();
    }
    // The checks below expect things not to have happened, so they make sense only once the loop
    // has finished.
    smycka.join();
    prikazy::NastavPripravuVysilace({});
    EXPECT_EQ(sig.pozadavky("POST", "/api/stroj/relace/").size(), 0u);
    EXPECT_EQ(vysilacu.load(), 0);
    // The log must give the true reason: a switch-off and a stop both end the paired state, but
    // are told apart here.
    EXPECT_TRUE(obsahuje(log.radky(), fmt::format("▸ {}, pokyn z čekárny zahazuji: relace \"r1\"",
                                                  vypnuti ? "trvalý přístup vypnut" : "služba se zastavuje")));
    EXPECT_FALSE(obsahuje(log.radky(), "technik se připojuje"));
  }
}

// ---- the waiting room ----

TEST(Cekarna, ProbuzeniPobidkaAOdklady) {
  testy::duverujTestoveCA();
  testy::ZachytLogu log;
  testy::SignalizacniSluzba sluzba;
  sluzba.nastavDrzeni(100ms);
  // The version watch is shared by the process; requests left by earlier tests are thrown away so
  // that the check at the end sees this prompt alone.
  prikazy::spravceVerze().vezmi();
  // A wake-up that also names a session is a wake-up only; the prompt goes to the version watch.
  sluzba.pridejPokyn("m1", R"({"druh":"probud","relace":"r1","mac":"aa:bb:cc:dd:ee:ff","cil":"256.1.1.1"})");
  sluzba.pridejPokyn("m1", R"({"druh":"verze"})");
  sluzba.pridejPoruchu(
      {.metoda = "POST", .predpona = "/cekam/", .odpoved = testy::Odpoved::json("{}", 500), .kolikrat = 1});
  skupinaRelaci g([]() -> zaklad::Vysledek<bdeni::Uvolneni> { return bdeni::Uvolneni([] {}); }, {});
  zaklad::Signal sparovano;
  testy::Smycka smycka(sparovano, [&] { prikazy::cekejNaPokyny(sluzba.adresa(), "m1", "k1", sparovano, {}, g, 1s); });
  // Enough for the refused poll, for the two instructions even if each takes a poll of its own,
  // and for one more after them.
  EXPECT_TRUE(testy::pockej([&] { return sluzba.pozadavky("POST", "/cekam/m1").size() >= 4; }));
  smycka.zastav();
  const auto r = log.radky();
  EXPECT_TRUE(obsahuje(r, "⚠ čekárna: "));
  EXPECT_TRUE(obsahuje(r, "(zkusím za 1s)"));
  EXPECT_TRUE(obsahuje(r, "verze: portál pobízí k aktualizaci"));
  EXPECT_FALSE(obsahuje(r, "technik se připojuje"));
  EXPECT_TRUE(obsahuje(r, "probuzení: "));
  EXPECT_TRUE(obsahuje(r, "služba končí"));
  EXPECT_TRUE(prikazy::spravceVerze().vezmi().aktualizace);
  EXPECT_EQ(sluzba.pozadavky("POST", "/cekam/m1").front().hlavicka("X-Klic"), "k1");
}

}  // namespace

// ---- the version watch and the lifecycle marker ----

namespace {

// The marker is written at the start and then repeatedly by the given clock, which the test moves
// by hand, so the 20 s period takes no real time.
TEST(HlidaniVerze, StopaOBehu) {
  testy::DocasnaSlozka f;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny hodiny;
  zaklad::Signal konec;
  testy::Smycka stopa(konec, [&] { prikazy::zivot(konec, f.cesta(), hodiny); });
  const std::string cesta = f / "zije.json";
  ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(cesta); }));
  auto prvni = zaklad::prectiSoubor(cesta);
  ASSERT_TRUE(prvni);
  const auto j = nlohmann::json::parse(*prvni);
  EXPECT_TRUE(j.contains("verze") && j.contains("otisk") && j.contains("postaveno") && j.contains("kdy"));
  // Every 20 s anew; a folder that is gone is not made again, only logged.
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  std::filesystem::remove_all(f.cesta());
  hodiny.posun(20s);
  EXPECT_TRUE(testy::pockej([&] { return obsahuje(log.radky(), "⚠ stopa o běhu služby nejde zapsat: "); }));
  EXPECT_FALSE(std::filesystem::exists(f.cesta()));
}

}  // namespace

// ---- the host under systemd ----

namespace {

// What the host told the service manager and wrote into its log, run in a child with a private
// /var/lib (the service's log lives there) and a notify socket of the test's own.
struct BehPodSystemd {
  std::vector<std::string> zpravy;
  // The child sends its log back as text, because its private /var/lib disappears together with
  // it.
  std::string protokol;
  // Stays -1 when the child was ended by a signal and so has no exit code; 90 means that the
  // private /var/lib could not be set up.
  int kod = -1;
};

// Runs the service's host in a forked child and plays the service manager for it. With `zastavit`
// the work waits for the stop, which the parent sends as SIGTERM after READY=1; without it the
// work returns by itself. The messages come over the datagram socket, the log over the pipe.
BehPodSystemd spustPodSystemd(bool zastavit) {
  BehPodSystemd v;
  testy::DocasnaSlozka f;
  const std::string cesta = f / "notify";
  const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", cesta.c_str());
  // Bound before the fork, so the socket exists when the child sends its first message.
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // If the child falls silent, the receive fails after ten seconds and the loop below ends instead
  // of hanging.
  const timeval limit{10, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  int roura[2];
  EXPECT_EQ(::pipe(roura), 0);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(roura[0]);
    // The order matters: a mount namespace of its own, then all mounts made private, and only then
    // the tmpfs. With shared mounts the new /var/lib would spread to the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/var/lib", "tmpfs", 0, "mode=0755") != 0) {
      ::_exit(90);
    }
    // Blocked while the child has a single thread, so the threads started later inherit the mask
    // and a SIGTERM cannot kill the process by its default action.
    sigset_t m;
    sigemptyset(&m);
    sigaddset(&m, SIGINT);
    sigaddset(&m, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &m, nullptr);
    ::setenv("NOTIFY_SOCKET", cesta.c_str(), 1);
    // The child inherited the parent's log settings. They are reset so that log lines go to
    // descriptor 2.
    zaklad::chyby().nastavCil({});
    zaklad::chyby().nastavFd(2);
    const int kod = prikazy::spustPraciSluzby([&](const zaklad::Signal& konec) {
      zaklad::loguj("práce běží");
      std::fputs("standardní výstup\n", stdout);
      std::fflush(stdout);
      if (zastavit) konec.pockej();
    });
    // The stamping task has written the last line the test looks for.
    testy::vyckej([&] {
      // The awaited line is the last one of the given run: the work's own output when it is
      // stopped from outside, the host's note when the work ended by itself.
      auto o = zaklad::prectiSoubor("/var/lib/vorlanex/sluzba.log");
      return o && o->find(zastavit ? " standardní výstup\n" : " práce služby skončila sama\n") != std::string::npos;
    });
    auto obsah = zaklad::prectiSoubor("/var/lib/vorlanex/sluzba.log");
    const std::string t = obsah ? *obsah : "<žádný protokol>";
    [[maybe_unused]] auto n = ::write(roura[1], t.data(), t.size());
    ::_exit(kod);
  }
  ::close(roura[1]);
  char buf[512];
  for (;;) {
    // On a datagram socket one receive returns one whole message, so no splitting is needed.
    const ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    v.zpravy.emplace_back(buf, static_cast<std::size_t>(n));
    if (v.zpravy.back() == "READY=1" && zastavit) ::kill(pid, SIGTERM);
    // Stops at the last message the test expects; whatever the child sends after it is not in the
    // result.
    if (v.zpravy.back().starts_with("EXTEND_TIMEOUT_USEC") || (!zastavit && v.zpravy.back() == "READY=1")) break;
  }
  ssize_t n;
  while ((n = ::read(roura[0], buf, sizeof buf)) > 0) v.protokol.append(buf, static_cast<std::size_t>(n));
  ::close(roura[0]);
  int stav = 0;
  ::waitpid(pid, &stav, 0);
  v.kod = WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
  ::close(s);
  return v;
}

TEST(SluzbaPodSystemd, HlaseniAProtokol) {
  ASSERT_EQ(::geteuid(), 0u) << "vlastní /var/lib potřebuje roota: testy se spouštějí jako root";
  // Date, time with milliseconds and a space; the anchor demands it at the very start of each
  // line.
  const std::regex razitko(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
  {
    const auto v = spustPodSystemd(true);
    EXPECT_EQ(v.kod, 0);
    // Ready, then stopping, then a request for more time: 4500000 microseconds are 4.5 s.
    EXPECT_EQ(v.zpravy, (std::vector<std::string>{"READY=1", "STOPPING=1", "EXTEND_TIMEOUT_USEC=4500000"}));
    std::vector<std::string> radky;
    // Takes complete lines; a rest without a newline at its end is not checked for a stamp.
    for (std::size_t od = 0, lf; (lf = v.protokol.find('\n', od)) != std::string::npos; od = lf + 1) {
      radky.push_back(v.protokol.substr(od, lf - od));
    }
    ASSERT_FALSE(radky.empty()) << v.protokol;
    for (const auto& r : radky) EXPECT_TRUE(std::regex_search(r, razitko)) << r;
    EXPECT_NE(v.protokol.find(" práce běží\n"), std::string::npos) << v.protokol;
    EXPECT_NE(v.protokol.find(" standardní výstup\n"), std::string::npos) << v.protokol;
  }
  {
    const auto v = spustPodSystemd(false);
    EXPECT_EQ(v.kod, 0);
    EXPECT_EQ(v.zpravy, std::vector<std::string>{"READY=1"});
    EXPECT_NE(v.protokol.find(" práce služby skončila sama\n"), std::string::npos) << v.protokol;
  }
}

}  // namespace

namespace {

// Started as the installed program, the service renews its mode and puts back the installation's
// missing entries, each failure on a line of its own; started from anywhere else it touches nothing.
TEST(Sluzba, OpravaInstalaceJenZInstalovanehoProgramu) {
  testy::DocasnaSlozka d;
  testy::ZachytLogu log;
  const std::string program = d / "opt/vorlanex/vorlanex";
  std::filesystem::create_directories(d / "opt/vorlanex");
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms(0700));
  std::vector<std::string> doplneno;
  // Replaces the process-wide repair steps. The lambda refers to a local list, so the hooks are
  // reset before the test ends.
  prikazy::NastavOpravyInstalace(
      {.doplnProVsechny =
           [&](const std::string& p) {
             doplneno.push_back(p);
             return std::vector<zaklad::Chyba>{zaklad::Chyba("seznam programů"), zaklad::Chyba("odkaz vorlanex://")};
           },
       .opravCestu = {}});
  // The first path is the running program, the second the installed one. They differ, so neither
  // the mode nor the entries may change.
  prikazy::doplnInstalaciProVsechny(d / "jinde/vorlanex", program);
  EXPECT_TRUE(doplneno.empty());
  EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0700));

  // The same file by a roundabout path: the comparison must look past the spelling, and the repair
  // gets the installed path in its plain form.
  prikazy::doplnInstalaciProVsechny(d / "opt/vorlanex/../vorlanex/vorlanex", program);
  EXPECT_EQ(doplneno, std::vector<std::string>{program});
  // From 0700 to 0755, so that other users can read and run the program too.
  EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0755));
  const auto radky = log.radky();
  EXPECT_TRUE(sluzba_test::obsahuje(radky, "⚠ doplnění instalace pro všechny: seznam programů"));
  EXPECT_TRUE(sluzba_test::obsahuje(radky, "⚠ doplnění instalace pro všechny: odkaz vorlanex://"));
  prikazy::NastavOpravyInstalace({});
}

}  // namespace
