/*
 * Drives connecting, from the machine's reservation to the portal's end verdict, against a
 * loopback portal with prepared answers. No receiver runs: the fixture's `plocha` callback asks
 * the portal through the given request and returns the end the test put into `konec`. A test
 * prepares answers first, calls one action of `Pripojeni`, then compares the caught status lines,
 * the requests the server counted and the maps in `a.technik`. The support-number tests reuse that
 * fixture, two tests go through `zapoj` on a record of their own, and a parameterized test repeats
 * the main steps with the portal failing in three ways.
 */
#include "aplikace/aplikace.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/pripojeni.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "aplikace/technik/aktualizace.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/pripojeni_zkousky_test.hpp"
#include "aplikace/technik/technik.hpp"
#include "okno/most/okno_test.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "verze/verze.hpp"
#include "zaklad/json.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;

// The window callbacks write into the fields below, so a test reads what the window was asked to
// do from them. `p` is built before `SetUp` signs anyone in; the sign-in and the console are
// reached through `a` when an action runs, which is why tests can replace or sign out the sign-in
// later.
class PripojeniPortal : public PripojeniZkouska {
 protected:
  // The base goes first, since loading the machine list needs its signed-in client. `nastavStroje`
  // also resets the request count, so `dotazu()` starts each test at 0. Machine 5 is granted
  // session 55, whose end report brings an empty verdict; a test that needs another answer
  // registers it again under the same key.
  void SetUp() override {
    PripojeniZkouska::SetUp();
    portal::Stroj s;
    s.Id = 5;
    s.Nazev = "Účetní";
    nastavStroje({s});
    odpovez("POST /api/aplikace/stroje/5/relace",
            testy::Odpoved::json(R"({"id":55,"relace":"r-55","sluzba":"https://sig.test","klic":"abcd"})"));
    odpovez("POST /api/aplikace/relace/55/konec", testy::Odpoved::json(R"({"duvod":""})"));
  }
  // `uloha` stays empty, so work that would get a task of its own runs at once on the caller's
  // thread and an action has finished by the time it returns.
  OknoPripojeni okno() {
    OknoPripojeni o;
    o.stav = [this](const std::string& t) { zapisStav(t); };
    // The prefix keeps failures and ordinary lines in one ordered list and still tells them apart,
    // so a test can check both the order and the kind.
    o.selhani = [this](const std::string& t) { zapisStav("✗ " + t); };
    // The address is recorded before the failure is returned, so a test also sees the attempts the
    // browser refused.
    o.otevri = [this](const std::string& adresa) -> zaklad::Vysledek<void> {
      std::lock_guard g(m);
      otevreno.push_back(adresa);
      if (prohlizecSelze) return zaklad::selhani("xdg-open chybí");
      return zaklad::ok();
    };
    o.nactiStroje = [this](bool) { ++nacteni; };
    o.vyprazdniKod = [this] { ++vyprazdneno; };
    o.nabidniAktualizaci = [this](std::int64_t) {
      ++nabidnuto;
      return pripojit;
    };
    o.ukazBezici = [this](std::int64_t s) { ukazano = s; };
    o.ukonciPlochuStroje = [this](std::int64_t s) {
      ukoncenaPlocha = s;
      return maZalozku;
    };
    o.ukonciSvojiRelaci = [this] { ++ukoncenaSvoje; };
    // The session: asks the portal as the receiver would, then ends as the test says.
    o.plocha = [this](ZadostORelaci zadost, bool sledovani, std::int64_t stroj, const std::string& jmeno,
                      HlaseniBehu beh) {
      {
        // Notes whether the wait deadline was already set when the session started, then writes a
        // restore deadline as a running session would. Without that write, a later check that
        // `obnovujeDo` is empty would prove nothing. The lock is released before the portal is
        // asked.
        std::lock_guard g(a.technik->zamekLhut);
        cekaBehem = a.technik->cekaDo.contains(static_cast<int>(stroj));
        a.technik->obnovujeDo[static_cast<int>(stroj)] = hodiny.ted();
      }
      plochy.push_back({sledovani, stroj, jmeno});
      // A default stop token never reports a stop, so the request here is never broken off by
      // closing the tab.
      auto r = zadost({});
      // A refusal comes back as the session's own error with `koncimSam` false, so the caller has
      // to recognise it as already told and not add a text of a lost connection.
      if (!r) return KonecPlochy{r.error(), false};
      odpoved = *r;
      // Runs only with a granted session, so a hook may rely on the answer's id and may call the
      // run report itself. Without a hook no run report is made.
      if (poZadosti) poZadosti(*r, beh);
      return konec;
    };
    return o;
  }
  // The note and reason code of the last end report.
  std::pair<std::string, std::string> konecPortalu() {
    for (const auto& p : server.pozadavky()) {
      if (p.cesta != "/api/aplikace/relace/55/konec") continue;
      auto j = zaklad::ctiJson(p.telo);
      EXPECT_TRUE(j.has_value());
      return {j->value("poznamka", ""), j->value("duvod_kod", "")};
    }
    // Differs from every note the tests expect, so a missing report cannot pass for one with an
    // empty note.
    return {"(žádný)", ""};
  }

  struct Plocha {
    bool sledovani;
    std::int64_t stroj;
    std::string jmeno;
  };
  std::vector<Plocha> plochy;
  std::vector<std::string> otevreno;
  bool prohlizecSelze = false, pripojit = true, maZalozku = true, cekaBehem = false;
  std::atomic<int> nacteni{0}, vyprazdneno{0}, nabidnuto{0}, ukoncenaSvoje{0};
  // -1 means the callback was not called; 0 would not do, because a session by support number runs
  // with machine 0.
  std::int64_t ukazano = -1, ukoncenaPlocha = -1;
  KonecPlochy konec;
  portal::Relace odpoved;
  // What the session does once the portal gave it the machine (the picture, its run report, …).
  std::function<void(const portal::Relace&, const HlaseniBehu&)> poZadosti;
  // Must stand before `p`, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  Probouzeni probouzeni{a, OknoProbouzeni{.stav = [this](const std::string& t) { zapisStav(t); }}, hodiny};
  Pripojeni p{a, okno(), probouzeni, hodiny};
};

// One whole session: reserved, granted as r-55, ended without an error, reported, and the verdict
// "zakaznik" turned into the third status line. The report carries the end's text, not the
// verdict, which is known only from its answer.
TEST_F(PripojeniPortal, RelaceSeStrojemOdRezervaceDoVerdiktu) {
  odpovez("POST /api/aplikace/relace/55/konec", testy::Odpoved::json(R"({"duvod":"zakaznik"})"));
  p.spustRelaci(5, false);
  ASSERT_EQ(plochy.size(), 1U);
  EXPECT_FALSE(plochy[0].sledovani);
  EXPECT_EQ(plochy[0].jmeno, "Účetní");
  EXPECT_TRUE(cekaBehem);
  EXPECT_EQ(odpoved.NazevRelace, "r-55");
  EXPECT_EQ(nabidnuto, 1);
  EXPECT_EQ(stav(), (std::vector<std::string>{"Připojuji se…", "Relace skončila.", "Relaci ukončil zákazník."}));
  EXPECT_EQ(konecPortalu(), (std::pair<std::string, std::string>{"Relace skončila.", ""}));
  // The default of true makes a request without the field fail, so the test proves that false was
  // really sent.
  EXPECT_EQ(zaklad::ctiJson(prvniDotaz().telo)->value("sledovani", true), false);
  // Both the wait deadline seen during the session and the restore deadline written by `plocha`
  // must be gone, or the list would go on treating machine 5 as awaited or restoring.
  std::lock_guard g(a.technik->zamekLhut);
  EXPECT_TRUE(a.technik->cekaDo.empty());
  EXPECT_TRUE(a.technik->obnovujeDo.empty());
  EXPECT_TRUE(a.technik->beziciStroje.empty());
}

// How a session ends: the status lines after "Připojuji se…" and the end report.
TEST_F(PripojeniPortal, KonceRelace) {
  // The lost connection is wrapped in another text, so it has to be recognised by its cause. That
  // row gets the code "ztrata_spojeni" and names the restore budget, 120 s written as 2m0s; the
  // plain error "žádný obraz" gets neither.
  const auto ztrata = zaklad::obal("spojení", prikazy::SpojeniPreruseno);
  // Each row gives the receiver's end and the verdict, then the expected lines and report. The end
  // and the verdict are independent: "chyba" and "zakaznik" add a line after a clean end and after
  // a failure alike, while "technik" and an empty verdict add none. With `koncimSam` set, the
  // error is dropped and the end reads as an ordinary one.
  struct Pripad {
    std::optional<zaklad::Chyba> chyba;
    bool koncimSam;
    std::string verdikt;
    std::vector<std::string> stavy;
    std::pair<std::string, std::string> hlaseni;
  } pripady[] = {
      {std::nullopt,
       false,
       "chyba",
       {"Relace skončila.", "Relace skončila chybou na straně zákazníka."},
       {"Relace skončila.", ""}},
      // Closed by the technician while the receiver still waited for the machine.
      {zaklad::Chyba("stroj neposlal nabídku do 60s"), true, "technik", {"Relace skončila."}, {"Relace skončila.", ""}},
      {ztrata,
       false,
       "",
       {"✗ Spojení se přerušilo — obnova se nepovedla ani po 2m0s. Zkus se připojit znovu."},
       {"Relace skončila chybou: " + ztrata.text(), "ztrata_spojeni"}},
      {zaklad::Chyba("žádný obraz"),
       false,
       "zakaznik",
       {"✗ Spojení se přerušilo. Zkus se připojit znovu.", "Relaci ukončil zákazník."},
       {"Relace skončila chybou: žádný obraz", ""}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.stavy.front());
    odpovez("POST /api/aplikace/relace/55/konec", testy::Odpoved::json(fmt::format(R"({{"duvod":"{}"}})", c.verdikt)));
    stavy.clear();
    konec = KonecPlochy{c.chyba, c.koncimSam};
    const auto pred = dotazu();
    p.spustRelaci(5, true);
    auto ocekavane = c.stavy;
    ocekavane.insert(ocekavane.begin(), "Připojuji se ke sledování…");
    EXPECT_EQ(stav(), ocekavane);
    // Exactly two requests, the session's and its end report, since no hook makes a run report
    // here. This is also what makes the server's last request the end report read below.
    ASSERT_EQ(dotazu(), pred + 2);
    const auto posledni = server.posledni();
    auto j = zaklad::ctiJson(posledni.telo);
    EXPECT_EQ(std::pair(j->value("poznamka", ""), j->value("duvod_kod", "")), c.hlaseni);
  }
  EXPECT_EQ(nabidnuto, 0);  // watching skips the outdated-machine offer
}

// A refusal is told once: no end text follows it. The page from `soubor` is opened only for the
// https address; with http, or with no address, the technician gets just the sentence.
TEST_F(PripojeniPortal, OdmitnutiPortaluZustaneVeStavu) {
  struct Pripad {
    std::string telo;
    std::vector<std::string> otevreno;
  } pripady[] = {
      {R"({"error":"aplikace je stará","duvod_kod":"stara_aplikace","soubor":"https://portal.test/stahni"})",
       {"https://portal.test/stahni"}},
      {R"({"error":"aplikace je stará","duvod_kod":"stara_aplikace","soubor":"http://portal.test/stahni"})", {}},
      {R"({"error":"aplikace je stará","duvod_kod":"stara_aplikace"})", {}},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.telo);
    odpovez("POST /api/aplikace/stroje/5/relace", testy::Odpoved::json(c.telo, 426));
    stavy.clear();
    otevreno.clear();
    p.spustRelaci(5, false);
    EXPECT_EQ(stav(), (std::vector<std::string>{"Připojuji se…", "✗ aplikace je stará"}));
    EXPECT_EQ(otevreno, c.otevreno);
  }
  // A refused request gave no session, so there is nothing to report as ended, yet the reservation
  // made before asking must still be released.
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/konec"), 0U);
  std::lock_guard g(a.technik->zamekStroju);
  EXPECT_TRUE(a.technik->beziciStroje.empty());
}

// A reservation succeeds once: the first call gives (true, 0), the second (false, 5), naming the
// machine that already runs. Starting a session with it then only brings the running one forward,
// with no tab and no status line.
TEST_F(PripojeniPortal, BeziciStrojJenUkazeAOdmitnutaAktualizaceHoUvolni) {
  ASSERT_EQ(p.rezervujStroj(5), (std::pair<bool, std::int64_t>{true, 0}));
  EXPECT_EQ(p.rezervujStroj(5), (std::pair<bool, std::int64_t>{false, 5}));
  p.spustRelaci(5, false);
  EXPECT_EQ(ukazano, 5);
  EXPECT_TRUE(plochy.empty());
  p.oznacBezici(5, false);

  pripojit = false;
  p.pripojSe(5);
  p.pripojSe(5);  // asks again: the declined offer left the machine free
  // Two offers prove that the second attempt got past the reservation; a machine left marked as
  // running would have been shown instead, and the count would stay at 1.
  EXPECT_EQ(nabidnuto, 2);
  EXPECT_TRUE(plochy.empty());
  EXPECT_TRUE(stav().empty());
  EXPECT_EQ(p.rezervujStroj(5).first, true);
}

// Signed out, an attempt ends before any tab or request. The name of machine 5 is still found,
// because the list loaded earlier outlives the sign-out; an unknown machine gets the general name
// "Relace".
TEST_F(PripojeniPortal, BezPrihlaseniNicAJmenoNeznamehoStroje) {
  a.technik->prihlaseni->odhlasSe();
  p.spustRelaci(5, false);
  EXPECT_TRUE(plochy.empty());
  EXPECT_EQ(dotazu(), 0U);
  EXPECT_EQ(p.jmenoStroje(5), "Účetní");
  EXPECT_EQ(p.jmenoStroje(6), "Relace");
}

TEST_F(PripojeniPortal, SpiciStrojSeBudiADruheOtevreniBuzeniZrusi) {
  auto s = a.technik->konzole->stroje()[0];
  s.Probudim = true;
  nastavStroje({s});
  odpovez("POST /api/aplikace/stroje/5/probudit", testy::Odpoved::json(R"({"budic":"Recepce"})"));
  p.pripojSe(5);  // the wake-up runs on its own task
  // Waits until the wake-up task sleeps on the fake clock. Opening the machine again before that
  // could come ahead of the wake-up, and there would be nothing to cancel.
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  EXPECT_TRUE(seznamUkazujeProbouzeni(probouzeni, 5));
  p.pripojSe(5);
  EXPECT_EQ(posledniStav(), "Probouzení zrušeno.");
  EXPECT_FALSE(seznamUkazujeProbouzeni(probouzeni, 5));
  EXPECT_TRUE(plochy.empty());
  s.Probudim = false;  // the portal cannot wake it: an ordinary connection
  nastavStroje({s});
  p.pripojSe(5);
  EXPECT_EQ(plochy.size(), 1U);
}

// Ending from the machine's row takes three paths: a machine not marked as running is left alone,
// a running one has its tab closed, and when it has no tab the technician's own visible session is
// ended instead.
TEST_F(PripojeniPortal, KonecZRadkuStroje) {
  p.ukonciRelaciStroje(5);  // no session with it
  EXPECT_EQ(ukoncenaPlocha, -1);
  p.oznacBezici(5, true);
  p.ukonciRelaciStroje(5);
  EXPECT_EQ(ukoncenaPlocha, 5);
  EXPECT_EQ(ukoncenaSvoje, 0);
  maZalozku = false;
  p.ukonciRelaciStroje(5);
  EXPECT_EQ(ukoncenaSvoje, 1);
}

// Both reports need a client and a granted session. The first pair of calls lacks the session's
// id, the second the client, and neither sends anything. A 404 to the end report gives an empty
// verdict text, not a failure.
TEST_F(PripojeniPortal, HlaseniBehuAKonceJenSOdpovediPortalu) {
  odpovez("POST /api/aplikace/relace/55/bezi", testy::Odpoved::json("{}"));
  const auto k = a.technik->prihlaseni->klient();
  portal::Relace r;
  p.ohlasBehRelace(k, r);
  EXPECT_EQ(p.ohlasKonecRelace(k, std::nullopt, r), "");
  EXPECT_EQ(dotazu(), 0U);
  r.Id = 55;
  p.ohlasBehRelace(nullptr, r);
  EXPECT_EQ(p.ohlasKonecRelace(nullptr, std::nullopt, r), "");
  EXPECT_EQ(dotazu(), 0U);
  p.ohlasBehRelace(k, r);
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/bezi"), 1U);
  odpovez("POST /api/aplikace/relace/55/konec", testy::Odpoved::json(R"({"error":"nenalezeno"})", 404));
  EXPECT_EQ(p.ohlasKonecRelace(k, std::nullopt, r), "");
}

// Adds nothing to the fixture; it gives the support-number tests a suite name of their own.
class KodPortal : public PripojeniPortal {};

TEST_F(KodPortal, ZakaznikPovoliPoCekani) {
  // Counted on the server's side and read by the test, hence atomic. Answers 1 and 2 say to wait
  // and the third grants the session, so the request must be repeated until `kol` is 3.
  std::atomic<int> kol{0};
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/jednorazova") {
      if (++kol < 3) return testy::Odpoved::json(R"({"cekame":true,"zadost":"z1"})");
      return testy::Odpoved::json(R"({"id":55,"relace":"r","sledovani":true,"prekazky":["zamceno"]})");
    }
    return testy::Odpoved::json(R"({"duvod":""})");
  });
  p.pripojNaKod("123 456");
  EXPECT_EQ(kol, 3);
  const auto s = stav();
  ASSERT_GE(s.size(), 6U);
  EXPECT_EQ(
      std::vector<std::string>(s.begin(), s.begin() + 4),
      (std::vector<std::string>{"◐ hledám stroj podle kódu…",
                                "◐ čekám na zákazníka · na jeho obrazovce svítí žádost, může to trvat i půl minuty",
                                "● zákazník povolil, navazuji spojení…", "Spojeno, otevírám plochu…"}));
  // Checks only that the line starts with the warning sign; its wording depends on the obstacles.
  // The line after it comes from the session's end, which is why at least six are required.
  EXPECT_EQ(s[4].rfind("⚠ ", 0), 0U);  // the obstacles' warning
  EXPECT_EQ(vyprazdneno, 1);
  ASSERT_EQ(plochy.size(), 1U);
  EXPECT_EQ(plochy[0].jmeno, "123 456");
  // A session by number has no machine from the list, so it runs as machine 0. Its tab keeps the
  // number as typed, "123 456", while the portal gets it without the space; whether it only
  // watches is the portal's choice.
  EXPECT_EQ(plochy[0].stroj, 0);
  EXPECT_TRUE(plochy[0].sledovani);
  EXPECT_EQ(zaklad::ctiJson(prvniDotaz().telo)->value("kod", ""), "123456");
}

// The code "odmitl" has a sentence of its own, while the unknown "udrzba" falls back to the
// portal's text after "✕". For "abc" the prepared answer holds no error, so the sentence comes
// from the application.
TEST_F(KodPortal, NeuspechyJednouVetou) {
  struct Pripad {
    std::string kod;
    testy::Odpoved odpoved;
    std::string veta;
  } pripady[] = {
      {"1", testy::Odpoved::json(R"({"error":"ne","duvod_kod":"odmitl"})", 409),
       "○ zákazník připojení odmítl · zavolejte mu a zkuste to znovu, kód zůstává v platnosti"},
      {"1", testy::Odpoved::json(R"({"error":"portál má údržbu","duvod_kod":"udrzba"})", 409), "✕ portál má údržbu"},
      {"abc", testy::Odpoved::json("{}"), "✕ kód musí být číslo"},
  };
  for (const auto& c : pripady) {
    odpovez("POST /api/aplikace/jednorazova", c.odpoved);
    stavy.clear();
    p.pripojNaKod(c.kod);
    EXPECT_EQ(stav(), (std::vector<std::string>{"◐ hledám stroj podle kódu…", c.veta}));
  }
  // A failed attempt leaves the number in its field, so the technician can try again without
  // typing it.
  EXPECT_EQ(vyprazdneno, 0);
  EXPECT_TRUE(plochy.empty());
  odpovez("POST /api/aplikace/jednorazova",
          testy::Odpoved::json(R"({"error":"stará","duvod_kod":"stara_aplikace","soubor":"https://p.test/s"})", 426));
  p.pripojNaKod("1");
  EXPECT_EQ(otevreno, std::vector<std::string>{"https://p.test/s"});
  a.technik->prihlaseni->odhlasSe();
  p.pripojNaKod("1");
  EXPECT_EQ(posledniStav(), "Nejdřív se přihlas jako technik.");
}

// The portal's answer to a support number lands while the sign-out closes the tabs: no tab opens
// in the console being signed out, and the session the portal made is ended there.
TEST_F(KodPortal, OdpovedBehemOdhlaseniZalozkuNeotevre) {
  std::atomic<bool> pustit{false};
  // Replaces the handling of every path, so the sign-in needs an answer here too. The
  // support-number request is held until `pustit` is set, with a limit so that a broken test ends.
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})");
    if (r.cesta == "/api/aplikace/jednorazova") {
      testy::vyckej([&] { return pustit.load(); }, 20s, 5ms);
      return testy::Odpoved::json(R"({"id":55,"relace":"r-55","sluzba":"https://sig.test","klic":"abcd"})");
    }
    return testy::Odpoved::json(R"({"duvod":""})");
  });
  std::future<void> kod;
  OknoUctu o;
  // Called in the middle of the sign-out: it lets the held answer go and waits until the
  // connecting attempt has finished. The answer thus lands while tabs are being closed, not before
  // or after.
  o.zavriRelace = [&] {
    pustit = true;
    EXPECT_EQ(kod.wait_for(20s), std::future_status::ready);
  };
  // The console was built on the old sign-in, so it goes before that sign-in is replaced.
  a.technik->konzole.reset();
  a.technik->prihlaseni = std::make_unique<Prihlaseni>(server.adresa(), std::move(o), hodiny);
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());

  kod = std::async(std::launch::async, [this] { p.pripojNaKod("123 456 789"); });
  // The sign-out may start only once the request is at the portal; earlier, the attempt could find
  // nobody signed in and the case under test would not arise.
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/jednorazova") == 1; }));
  a.technik->prihlaseni->odhlasSe();
  kod.get();
  EXPECT_TRUE(plochy.empty());
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/relace/55/konec"), 1U);
}

// Without a known address the browser is not asked at all. Two recorded addresses therefore belong
// to the later two calls, the second of which fails and puts the browser's error into the status
// line.
TEST_F(KodPortal, OtevreniPortalu) {
  p.otevriPortal();
  EXPECT_EQ(posledniStav(), "Adresa portálu není známá, odkaz se nedá otevřít.");
  a.portalAdresa = "https://portal.test";
  p.otevriPortal();
  prohlizecSelze = true;
  p.otevriPortal();
  EXPECT_EQ(posledniStav(), "Prohlížeč se neotevřel: xdg-open chybí");
  EXPECT_EQ(otevreno, (std::vector<std::string>{"https://portal.test", "https://portal.test"}));
}

// The start's wiring: the window's support-number action reaches the portal only with the client
// of the record's sign-in; the session ends the customer side calls answer "none here" while no
// session tab is shown.
TEST_F(SmerovanyPortal, ZapojeniPripojeniVeZaznamu) {
  Aplikace a;
  // Declared after `a`, so it is destroyed first, also when an ASSERT leaves the test early: the
  // stop is requested before the record's own destructor runs.
  struct Konec {
    Aplikace& a;
    ~Konec() { a.konec.request_stop(); }  // the listener and the polling net sleep on the fake clock
  } konec{a};
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);
  ASSERT_TRUE(a.technik->pripojeni && a.technik->probouzeni && a.technik->konecPodpory && a.technik->ovladani);
  EXPECT_FALSE(a.ukonciPlochu());
  EXPECT_FALSE(a.ukonciPodporuPlochy());
  EXPECT_FALSE(a.odejdiZPlochy());
  a.technik->sousedniMonitor(1);

  odpovez("POST /api/aplikace/prihlaseni", testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})"));
  odpovez("POST /api/aplikace/jednorazova", testy::Odpoved::json(R"({"error":"číslo neplatí"})", 404));
  pripojNaKod(a, "123 456");
  EXPECT_EQ(pocetNa("POST", "/api/aplikace/jednorazova"), 0u);  // nobody signed in yet
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());
  pripojNaKod(a, "123 456");
  // Waits for the request instead of counting at once, as the action may return before the portal
  // has received it.
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("POST", "/api/aplikace/jednorazova") == 1; }));
}

// Through the start's wiring to the window: a portal refusal is a failure by its kind, and its
// wording (here one that says "obnovil") chooses nothing, neither the renewal's toast nor the colour.
TEST_F(SmerovanyPortal, OdmitnutiPortaluDoOknaJakoSelhani) {
  // Declared before the record, so the window outlives it and whatever the record still sends
  // while ending has somewhere to go.
  okno::zkouska::SOknem w;
  Aplikace a;
  struct Konec {
    Aplikace& a;
    ~Konec() { a.konec.request_stop(); }
  } konec{a};
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);
  odpovez("POST /api/aplikace/prihlaseni", testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})"));
  odpovez("GET /api/aplikace/stroje",
          testy::Odpoved::json(R"({"stroje":[{"id":5,"nazev":"Účetní","dostupny":true}]})"));
  odpovez("POST /api/aplikace/stroje/5/relace",
          testy::Odpoved::json(R"({"error":"Portál obnovil údržbu, zkuste to za chvíli"})", 503));
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());
  a.technik->konzole->nactiStrojeSHlasenim(false);
  a.technik->pripojeni->spustRelaci(5, false);
  const auto stavy = w.okno->jen<okno::zpravy::Stav>();
  // Searched by its text, because the sign-in and the list load may put lines of their own into
  // the same window.
  const auto odmitnuti =
      std::ranges::find_if(stavy, [](const auto& s) { return s.text.find("údržbu") != std::string::npos; });
  ASSERT_NE(odmitnuti, stavy.end());
  EXPECT_EQ(odmitnuti->text, "✗ Portál obnovil údržbu, zkuste to za chvíli");
  EXPECT_EQ(odmitnuti->druh, okno::DruhStavu::Selhani);
  for (const auto& s : stavy) EXPECT_NE(s.druh, okno::DruhStavu::NoveCislo) << s.text;
}

// The portal failing at each step of a technician's work, from the sign-in to the end report: down
// (connections refused), answering 500 with a page instead of JSON, or silent past the client's
// time-out. The fault starts at that step and lasts. Each step ends by itself with the client's
// Czech text where the technician acts, nothing half-done stays behind (no running machine, no
// deadline, no session counted as open) and nothing is stored from a failed sign-in.
enum class Vypadek { Dole, Chyba500, Pomaly };
// The order must match `kroky` in `jmenoVypadku`, which is indexed by the value; the same holds
// for `Vypadek` and `vypadky`. A new step also needs its place in the list of the instantiation.
enum class Krok { Prihlaseni, SeznamStroju, PredObrazem, PoObrazu, KonecRelace, KontrolaVerze };

class VypadekPortalu : public PripojeniPortal, public ::testing::WithParamInterface<std::tuple<Krok, Vypadek>> {
 protected:
  // Called in the middle of a test, after the set-up had a working portal, and from then on every
  // path fails alike. It can be called again without changing the outcome, which the step
  // `PoObrazu` does.
  void vypadni() {
    switch (std::get<Vypadek>(GetParam())) {
      case Vypadek::Dole: server.zastav(); break;
      case Vypadek::Chyba500:
        server.nastavObsluhu([](const testy::Pozadavek&) {
          return testy::Odpoved{.stav = 500, .telo = "<html>Internal Server Error</html>"};
        });
        break;
      case Vypadek::Pomaly:
        // Longer than any of the client's time-outs; the server's stop at the end wakes it.
        server.nastavObsluhu([](const testy::Pozadavek&) {
          auto o = testy::Odpoved::json("{}");
          o.zpozdeni = std::chrono::minutes(5);
          return o;
        });
        break;
    }
  }
  // The client's sentence for each fault, the same at every step; the steps differ only in what
  // they put before it.
  std::string textVypadku() const {
    switch (std::get<Vypadek>(GetParam())) {
      case Vypadek::Dole: return "server není k zastižení — zkontroluj připojení k internetu";
      case Vypadek::Chyba500: return "portál odpověděl 500";
      case Vypadek::Pomaly: return "portál neodpovídá včas — zkus to prosím znovu";
    }
    return {};
  }
};

// The sign-in, the machine list and the version check look at objects of their own and return
// early. The session steps break out of the switch and share the checks at the end, that nothing
// stays reserved or counted.
TEST_P(VypadekPortalu, KazdyKrokSkonciSHlaskou) {
  odpovez("POST /api/aplikace/relace/55/bezi", testy::Odpoved::json("{}"));
  switch (std::get<Krok>(GetParam())) {
    case Krok::Prihlaseni: {
      const auto ucet = zkousky::precti((slozka_ / "ucet.json").string());
      std::vector<std::string> hlasky;
      Prihlaseni nove(server.adresa(), OknoUctu{.stavPrihlaseni = [&](const std::string& t) { hlasky.push_back(t); }},
                      hodiny);
      vypadni();
      nove.prihlasHeslem("jana@firma.cz", "heslo", true);
      ASSERT_EQ(hlasky.size(), 2U);
      EXPECT_EQ(hlasky[0], "Přihlašuji…");
      EXPECT_EQ(hlasky[1], "✗ " + textVypadku());
      EXPECT_FALSE(nove.klient());
      EXPECT_FALSE(existuje("token"));
      EXPECT_EQ(zkousky::precti((slozka_ / "ucet.json").string()), ucet);  // the earlier account as it was
      return;
    }
    case Krok::SeznamStroju: {
      OknoKonzole o;
      o.stav = [this](const std::string& t) { zapisStav(t); };
      // A second console, because the fixture's own has no status callback. The fixture's console
      // also serves as the list already shown, which must keep its one machine.
      Konzole konzole(*a.technik->prihlaseni, std::move(o), hodiny);
      vypadni();
      EXPECT_FALSE(konzole.nactiStrojeSHlasenim(true));
      ASSERT_EQ(stav().size(), 1U);
      EXPECT_EQ(stav()[0], "Seznam strojů se nepodařilo načíst: " + textVypadku());
      EXPECT_EQ(a.technik->konzole->stroje().size(), 1U);  // the list already shown stays
      return;
    }
    case Krok::KontrolaVerze: {
      // A stamped build asks; the footer's check at start stays silent, the technician's own
      // check says why it has no answer.
      const auto puvodni = verze::Vestavene();
      verze::NastavVestavene({"1.0.0", "aaaa1111", "2026-03-01T10:00:00Z"});
      okno::zkouska::SOknem w;
      testy::ZachytLogu log;
      a.portalAdresa = server.adresa();
      vypadni();
      zjistiVerzi(a);
      zkontrolujAktualizaciRucne(a);
      // The stamp is global to the process, so it is put back before the first check: an ASSERT
      // that returns early would otherwise leave it to the tests that follow.
      verze::NastavVestavene(puvodni);
      EXPECT_TRUE(w.okno->jen<okno::zpravy::StavVerze>().empty());
      const auto stavy = w.okno->jen<okno::zpravy::Stav>();
      ASSERT_EQ(stavy.size(), 1U);
      EXPECT_EQ(stavy[0].druh, okno::DruhStavu::Selhani);
      EXPECT_EQ(stavy[0].text, "✗ Portálu se nepodařilo zeptat: " + textVypadku());
      EXPECT_THAT(log.radky(), ::testing::Contains(::testing::StartsWith("⚠ aktuální sestavení se nezjistilo: ")));
      return;
    }
    case Krok::PredObrazem:
      vypadni();
      p.spustRelaci(5, false);
      ASSERT_EQ(stav().size(), 2U);
      EXPECT_EQ(stav()[0], "Připojuji se…");
      EXPECT_EQ(stav()[1], "✗ " + textVypadku());
      break;
    case Krok::PoObrazu:
    case Krok::KonecRelace:
      // With `PoObrazu` the portal fails before the run report, so both reports are lost. With
      // `KonecRelace` the run report still gets through and only the end report meets the fault.
      poZadosti = [this](const portal::Relace& r, const HlaseniBehu& beh) {
        if (std::get<Krok>(GetParam()) == Krok::PoObrazu) vypadni();
        beh(r);
        vypadni();
      };
      p.spustRelaci(5, false);
      // The session itself does not hang on the portal: it ends as it would, only the verdict
      // the end report would have brought is missing.
      EXPECT_EQ(stav(), (std::vector<std::string>{"Připojuji se…", "Relace skončila."}));
      break;
  }
  // A zero wait asks for the state right now: by the time `spustRelaci` returns, the session must
  // already be past its end report, even a failed one.
  EXPECT_TRUE(p.pockejNaKonceRelaci(std::chrono::seconds(0)));
  {
    // The running machines and the deadlines have separate locks; the inner block releases the
    // first before the second is taken, so the two are not held together.
    std::lock_guard g(a.technik->zamekStroju);
    EXPECT_TRUE(a.technik->beziciStroje.empty());
  }
  std::lock_guard g(a.technik->zamekLhut);
  EXPECT_TRUE(a.technik->cekaDo.empty());
  EXPECT_TRUE(a.technik->obnovujeDo.empty());
}

// GoogleTest wants unique names of letters, digits and underscores, so the two words are simply
// joined: step `PoObrazu` with fault `Pomaly` becomes "PoObrazuPomaly".
std::string jmenoVypadku(const ::testing::TestParamInfo<std::tuple<Krok, Vypadek>>& i) {
  static const char* const kroky[] = {"Prihlaseni", "SeznamStroju", "PredObrazem",
                                      "PoObrazu",   "KonecRelace",  "KontrolaVerze"};
  static const char* const vypadky[] = {"Dole", "Chyba500", "Pomaly"};
  return std::string(kroky[static_cast<int>(std::get<0>(i.param))]) + vypadky[static_cast<int>(std::get<1>(i.param))];
}

// Every step meets every fault, 6 × 3 = 18 tests.
INSTANTIATE_TEST_SUITE_P(Portal, VypadekPortalu,
                         ::testing::Combine(::testing::Values(Krok::Prihlaseni, Krok::SeznamStroju, Krok::PredObrazem,
                                                              Krok::PoObrazu, Krok::KonecRelace, Krok::KontrolaVerze),
                                            ::testing::Values(Vypadek::Dole, Vypadek::Chyba500, Vypadek::Pomaly)),
                         jmenoVypadku);

}  // namespace
}  // namespace aplikace
