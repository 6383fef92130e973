// The receive mode against the loopback test portal, on a fake clock.
#include "aplikace/aplikace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/prijem.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "bdeni/bdeni.hpp"
#include "okno/most/okno_test.hpp"
#include "testy/cekani.hpp"
#include "zaklad/json.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;

// What the receive mode told its hooks, and a loop on its own thread.
class PrijemZkouska : public PortalZkouska {
 protected:
  // The hooks and the clock are set before spust starts the thread, because the loop reads them
  // without a lock. Each hook only adds to its list; the portal's address is left to the test.
  void SetUp() override {
    PortalZkouska::SetUp();
    p.Hodiny = &hodiny;
    p.PriKodu = [this](const std::string& k) { pridej(kody, k); };
    p.PriStavu = [this](const std::string& v) { pridej(stavy, v); };
    p.PriNovemCisle = [this](const std::string& v) { pridej(noveCislo, v); };
    p.PriSpojeni = [this](bool d, const std::optional<zaklad::Chyba>&) { pridej(spojeni, d); };
  }
  // The loop is stopped and joined while the server still runs, and before the lists it writes to
  // are gone. A test that never started it, or has joined it already, skips this step.
  void TearDown() override {
    if (smycka.joinable()) {
      smycka.request_stop();
      smycka.join();
    }
    server.zastav();
    PortalZkouska::TearDown();
  }
  template <class T>
  void pridej(std::vector<T>& v, T x) {
    std::lock_guard z(m);
    v.push_back(std::move(x));
  }
  template <class T>
  std::vector<T> kopie(const std::vector<T>& v) {
    std::lock_guard z(m);
    return v;
  }
  // Waits for a sentence to turn up, as the loop reports from its own thread. The whole sentence
  // has to match, and an earlier occurrence counts too, so a repeated sentence has to be counted
  // instead.
  bool stavObsahuje(const std::string& veta) {
    return testy::pockej([&] {
      for (const auto& s : kopie(stavy)) {
        if (s == veta) return true;
      }
      return false;
    });
  }
  // Called once the portal's address and the hooks are in place. The jthread supplies the stop
  // token that TearDown uses to end the loop.
  void spust() {
    smycka = std::jthread([this](std::stop_token st) { p.Spust(st); });
  }
  // The bodies the portal got at one path, as JSON.
  std::vector<zaklad::Json> tela(const std::string& cesta) {
    std::vector<zaklad::Json> v;
    for (const auto& r : server.pozadavky()) {
      if (r.cesta == cesta) v.push_back(zaklad::Json::parse(r.telo));
    }
    return v;
  }

  Prijem p;
  std::mutex m;
  std::vector<std::string> kody, stavy, noveCislo;
  std::vector<bool> spojeni;
  // Declared last and so destroyed first: its destructor stops and joins the loop while the
  // members the loop uses still exist.
  std::jthread smycka;
};

constexpr const char* Ohlas = "/api/jednorazova/ohlas";
constexpr const char* Cekam = "/api/jednorazova/cekam";
constexpr const char* Odpoved = "/api/jednorazova/odpoved";
constexpr const char* Konec = "/api/jednorazova/konec";

// Nobody asks: the waiting room holds the call a moment and answers "ceka".
testy::Odpoved nikdo() {
  auto o = testy::Odpoved::json(R"({"stav":"ceka"})");
  // An answer without a request sends the loop straight into the next wait with no pause, so
  // without this delay it would flood the server's list of requests.
  o.zpozdeni = 20ms;
  return o;
}

// Walks through the pauses of the first announcement one by one. The clock moves only when the
// test moves it, so over a minute of waiting takes hardly any real time.
TEST_F(PrijemZkouska, BezPortaluCekaSProdlevami1248_16_15AHlasiVypadekJednou) {
  p.Portal = "https://127.0.0.1:" + std::to_string(testy::zavrenyPort());
  spust();
  ASSERT_TRUE(stavObsahuje("Čekám na spojení se serverem…"));
  for (int sekund : {1, 2, 4, 8, 16, 15, 15, 15}) {
    // The loop has to be asleep before the clock moves. Otherwise the step would pass before the
    // pause began, and the pause would be counted from the later time.
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    const std::size_t pokusu = kopie(stavy).size();
    // Each pause is tested from both sides: for 4 s the clock moves 3.999 s and the loop must
    // still sleep, then the last millisecond must wake it.
    hodiny.posun(std::chrono::seconds(sekund) - 1ms);
    EXPECT_EQ(zaklad::spicich(hodiny), 1) << "pauza " << sekund << " s skončila dřív";
    EXPECT_EQ(kopie(stavy).size(), pokusu);
    hodiny.posun(1ms);
    // A further sentence shows that the next attempt was made and failed as well.
    ASSERT_TRUE(testy::pockej([&] { return kopie(stavy).size() > pokusu; })) << "po pauze " << sekund << " s";
  }
  // Nine attempts have failed by now, the first and one after each pause, yet the hook heard of
  // the outage once.
  EXPECT_EQ(kopie(spojeni), std::vector<bool>{false});
  EXPECT_TRUE(kopie(kody).empty());
}

// The first announcement meets a portal that is down, hangs up, answers 500 or says nothing past
// the client's 20 s: the customer reads that the program waits, the window hears the outage with
// the sentence of its kind, no number is shown; once the portal answers again the number comes.
struct PoruchaOhlaseni {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* nazev;
  testy::Odpoved odpoved;
  // The exact text of the error the connection hook receives.
  const char* chyba;
  bool dole = false;  // nothing listens at the address
};

class PrvniOhlaseni : public PrijemZkouska, public ::testing::WithParamInterface<PoruchaOhlaseni> {};

TEST_P(PrvniOhlaseni, CekaHlasiDruhVypadkuAPakUkazeCislo) {
  // Atomic, because the server's handler reads it while the test changes it.
  std::atomic<bool> porucha{true};
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == Ohlas) {
      return porucha ? GetParam().odpoved : testy::Odpoved::json(R"({"kod":"1","tajemstvi":"t"})");
    }
    return nikdo();
  });
  std::vector<std::string> chyby;
  // Replaces the hook from SetUp to keep the error's text as well. A report without an error adds
  // an empty text, which keeps both lists the same length.
  p.PriSpojeni = [&](bool d, const std::optional<zaklad::Chyba>& c) {
    pridej(spojeni, d);
    pridej(chyby, c ? c->text() : std::string());
  };
  // The mode's hooks use this scope: it stops before the scope ends, and nothing of it goes on.
  struct Zastav {
    std::jthread& s;
    ~Zastav() {
      s.request_stop();
      if (s.joinable()) s.join();
    }
  } zastav{smycka};
  const std::string dole = "https://127.0.0.1:" + std::to_string(testy::zavrenyPort());
  p.Portal = GetParam().dole ? dole : server.adresa();
  spust();
  ASSERT_TRUE(stavObsahuje("Čekám na spojení se serverem…"));
  // Once the loop sleeps, the first attempt is over with all its reports, so the lists can be
  // compared exactly.
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  EXPECT_EQ(kopie(spojeni), std::vector<bool>{false});
  EXPECT_EQ(kopie(chyby), std::vector<std::string>{GetParam().chyba});
  EXPECT_TRUE(kopie(kody).empty());
  if (GetParam().dole) return;  // the address's own recovery is the case above
  // The portal recovers before the clock moves, so the single retry after the 1 s pause succeeds
  // and the reports are exactly false, true.
  porucha = false;
  hodiny.posun(1s);
  ASSERT_TRUE(testy::pockej([&] { return !kopie(kody).empty(); }));
  EXPECT_EQ(kopie(kody), std::vector<std::string>{"1"});
  EXPECT_EQ(kopie(spojeni), (std::vector<bool>{false, true}));
}

// In the first case the prepared answer is never used, since the loop is given a closed port
// instead of the server's address. The other three reach the server and fail there.
INSTANTIATE_TEST_SUITE_P(
    Portal, PrvniOhlaseni,
    ::testing::Values(
        PoruchaOhlaseni{"Dole", {}, "server není k zastižení — zkontroluj připojení k internetu", true},
        PoruchaOhlaseni{"Zavre", testy::Odpoved{.zavrit = true}, "portál neodpověděl — zkus to prosím znovu"},
        PoruchaOhlaseni{"Chyba500", testy::Odpoved{500, "", {}, "<html>chyba</html>"}, "portál odpověděl 500"},
        PoruchaOhlaseni{"Pomaly", testy::Odpoved{.zpozdeni = 25s}, "portál neodpovídá včas — zkus to prosím znovu"}),
    [](const auto& i) { return std::string(i.param.nazev); });

// One request from announcement to the end report, for each way the session can go.
struct PrubehZadosti {
  const char* nazev;
  const char* zadost;                  // the waiting room's answer
  OdpovedZakaznika odpoved;            // the customer's
  const char* relace;                  // the portal's session record
  std::optional<zaklad::Chyba> konec;  // what the session returned
  // The name expected in the question and in the status sentence.
  std::string jmeno;
  // The time limit the question's hook should be given.
  zaklad::Trvani limit;
  std::string turn;   // the relay the session got
  const char* duvod;  // sent at the end; empty: no session
  // Reported after the last portal call for the request, so its arrival tells the test that the
  // request is finished.
  std::string posledniStav;
};

class Zadost : public PrijemZkouska, public ::testing::WithParamInterface<PrubehZadosti> {};

TEST_P(Zadost, OdpovedRelaceAKonecVPortalu) {
  const PrubehZadosti& c = GetParam();
  std::atomic<int> cekani{0};
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == Ohlas) {
      return testy::Odpoved::json(
          R"({"kod":"123 456 789","tajemstvi":"t1","turn":{"url":"turn:ohlas","uzivatel":"u","heslo":"h"}})");
    }
    // Only the first wait brings the request. Were it repeated, the loop would handle it again and
    // the counts of one below would fail.
    if (r.cesta == Cekam) return cekani++ == 0 ? testy::Odpoved::json(c.zadost) : nikdo();
    if (r.cesta == Odpoved) return testy::Odpoved::json(c.relace);
    return testy::Odpoved::json("{}");
  });
  p.Portal = server.adresa();
  // Written on the loop's thread without a lock of their own. The test reads them only after
  // seeing the last sentence, which passes through `m` after these writes.
  std::string jmeno, turn;
  zaklad::Trvani limit{};
  p.PriZadosti = [&](const std::string& j, zaklad::Trvani l) {
    jmeno = j, limit = l;
    return c.odpoved;
  };
  std::vector<std::string> drzeno;
  std::atomic<int> pusteno{0};
  // Puts the previous holder back when the test leaves its scope, also when an ASSERT returns
  // early, so that later tests don't call into this one's variables.
  struct Vrat {
    bdeni::Drzak d;
    ~Vrat() { bdeni::NastavDrzak(d); }
  } vrat{bdeni::drzak()};
  // Stands in for the real holder: it notes the reason of each hold and counts the releases.
  bdeni::NastavDrzak([&](std::string_view duvod) -> bdeni::Uvolneni {
    drzeno.emplace_back(duvod);
    return [&] { ++pusteno; };
  });
  std::atomic<int> relaci{0};
  p.PriRelaci = [&](portal::Relace r) -> zaklad::Vysledek<void> {
    ++relaci;
    turn = r.Turn ? r.Turn->Url : "";
    EXPECT_EQ(r.Klic, "k1");
    // The hold must already be in place when the session starts.
    EXPECT_EQ(drzeno.size(), 1u);
    if (c.konec) return zaklad::selhani(*c.konec);
    return zaklad::ok();
  };
  spust();
  // The answer and the end report are sent before this sentence, so the bodies read below are
  // complete.
  ASSERT_TRUE(stavObsahuje(c.posledniStav)) << c.nazev;
  EXPECT_EQ(kopie(kody), std::vector<std::string>{"123 456 789"});
  EXPECT_EQ(jmeno, c.jmeno);
  EXPECT_EQ(limit, c.limit);
  EXPECT_TRUE(stavObsahuje(c.jmeno + " se chce připojit."));
  const auto odpovedi = tela(Odpoved);
  ASSERT_EQ(odpovedi.size(), 1u);
  EXPECT_EQ(odpovedi[0]["tajemstvi"], "t1");
  EXPECT_EQ(odpovedi[0]["zadost_id"], "z1");
  EXPECT_EQ(odpovedi[0]["povoleno"], c.odpoved.povolil);
  EXPECT_EQ(odpovedi[0]["navrat"], c.odpoved.povolitNavrat);
  const auto konce = tela(Konec);
  // A refused request still sends its answer, but starts no session, takes no hold and reports no
  // end.
  if (*c.duvod == '\0') {
    EXPECT_EQ(relaci, 0);
    EXPECT_TRUE(konce.empty());
    EXPECT_TRUE(drzeno.empty());
    return;
  }
  EXPECT_EQ(turn, c.turn);
  EXPECT_EQ(drzeno, std::vector<std::string>{"Vorlanex: probiha vzdalena podpora"});
  // Released exactly once, also when the session returned an error.
  EXPECT_EQ(pusteno, 1);
  ASSERT_EQ(konce.size(), 1u);
  EXPECT_EQ(konce[0]["duvod"], c.duvod);
  EXPECT_EQ(konce[0]["tajemstvi"], "t1");
  // The same number waits for the next request.
  const std::size_t cekalo = pocetNa("POST", Cekam);
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("POST", Cekam) > cekalo; }));
  EXPECT_EQ(tela(Cekam).back()["tajemstvi"], "t1");
  // The clock has not moved, so the number hasn't aged and the first announcement is the only one.
  EXPECT_EQ(pocetNa("POST", Ohlas), 1u);
}

// Lacks both the company and the validity, so the general name and the 60 s default apply.
const char* BezFirmy = R"({"stav":"zada","zadost_id":"z1","kdo":"Eva"})";
// Here the company is shown instead of the person, and the limit is 25 s.
const char* SFirmou = R"({"stav":"zada","zadost_id":"z1","kdo":"Eva","firma":"Servis Novák","plati_vterin":25})";
// Has no relay, so the session should get the one from the announcement, "turn:ohlas".
const char* BezTurn = R"({"id":7,"relace":"r1","sluzba":"https://s","klic":"k1"})";
// Brings a relay of its own, which must not be overwritten by the announced one.
const char* SvujTurn =
    R"({"id":7,"relace":"r1","sluzba":"https://s","klic":"k1","turn":{"url":"turn:vlastni","uzivatel":"a","heslo":"b"}})";

// The three sessions differ in what the hook returns: success, the customer's own ending wrapped
// in another error, and a plain error. The wrapped one checks that the ending is recognised under
// the added text. The fourth case is a refusal, where the portal's record is empty.
INSTANTIATE_TEST_SUITE_P(Prubehy, Zadost,
                         ::testing::Values(PrubehZadosti{"technik",
                                                         BezFirmy,
                                                         {true, true},
                                                         BezTurn,
                                                         std::nullopt,
                                                         "Servisní technik",
                                                         60s,
                                                         "turn:ohlas",
                                                         "technik",
                                                         "Relaci ukončil technik. Číslo platí dál."},
                                           PrubehZadosti{"zakaznik",
                                                         SFirmou,
                                                         {true, false},
                                                         SvujTurn,
                                                         zaklad::obal("vysílač", UkoncilZakaznik()),
                                                         "Servis Novák",
                                                         25s,
                                                         "turn:vlastni",
                                                         "zakaznik",
                                                         "Relaci jste ukončili. Číslo platí dál."},
                                           PrubehZadosti{"chyba",
                                                         SFirmou,
                                                         {true, false},
                                                         BezTurn,
                                                         zaklad::Chyba::pevna("vysílač skončil s kódem 3"),
                                                         "Servis Novák",
                                                         25s,
                                                         "turn:ohlas",
                                                         "chyba",
                                                         "Relace skončila chybou: vysílač skončil s kódem 3"},
                                           PrubehZadosti{"odmitnuto",
                                                         BezFirmy,
                                                         {false, false},
                                                         "{}",
                                                         std::nullopt,
                                                         "Servisní technik",
                                                         60s,
                                                         "",
                                                         "",
                                                         "Připojení odmítnuto. Číslo platí dál."}),
                         [](const auto& i) { return std::string(i.param.nazev); });

TEST_F(PrijemZkouska, PoDesetiMinutachNoveCisloNeuspesnaObnovaNechaStare) {
  std::atomic<int> ohlaseni{0};
  std::atomic<bool> portalBezi{true};
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    // While the portal is down every path fails, so the loop's own waiting fails too and it sleeps
    // on the test clock.
    if (!portalBezi) return testy::Odpoved::json(R"({"error":"údržba"})", 503);
    if (r.cesta == Ohlas) {
      // Each successful announcement gets the next number and a matching secret, such as "2" with
      // "t2". Failed calls don't count, so the first success after the outage is 3.
      const int n = ++ohlaseni;
      return testy::Odpoved::json(fmt::format(R"({{"kod":"{}","tajemstvi":"t{}"}})", n, n));
    }
    if (r.cesta == Cekam) return nikdo();
    return testy::Odpoved::json("{}");
  });
  p.Portal = server.adresa();
  spust();
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("POST", Cekam) >= 2; }));
  EXPECT_EQ(p.kod(), "1");

  // Reaches the age limit exactly. The clock stood still since the announcement, so the number is
  // now 600 s old.
  hodiny.posun(600s);
  // The renewal by its own hook (the window's toast), not as a status sentence.
  ASSERT_TRUE(testy::pockej([&] { return !kopie(noveCislo).empty(); }));
  EXPECT_EQ(kopie(noveCislo), std::vector<std::string>{"Číslo se obnovilo. Nadiktujte technikovi to nové."});
  EXPECT_EQ(std::ranges::count(kopie(stavy), "Číslo se obnovilo. Nadiktujte technikovi to nové."), 0);
  EXPECT_EQ(kopie(kody), (std::vector<std::string>{"1", "2"}));
  // Showing the new number isn't enough: the loop must also wait with the new secret, or a
  // technician typing "2" would not reach it.
  ASSERT_TRUE(testy::pockej([&] {
    const auto t = tela(Cekam);
    return !t.empty() && t.back()["tajemstvi"] == "t2";
  }));

  // On request, while the portal is down: twice, and the number stays.
  portalBezi = false;
  p.ObnovKod();
  ASSERT_TRUE(stavObsahuje("Nový kód se nepodařilo vyrobit, platí dál ten původní."));
  p.ObnovKod();
  // Counts the sentence, because its first occurrence would satisfy stavObsahuje before the second
  // attempt had finished.
  ASSERT_TRUE(testy::pockej([&] {
    int n = 0;
    for (const auto& s : kopie(stavy)) n += s == "Nový kód se nepodařilo vyrobit, platí dál ten původní.";
    return n == 2;
  }));
  EXPECT_EQ(p.kod(), "2");
  // A failed renewal doesn't call the number's hook, so the window keeps what it shows.
  EXPECT_EQ(kopie(kody).size(), 2u);

  // Back up: a renewal on request counts the ten minutes anew.
  portalBezi = true;
  p.ObnovKod();
  ASSERT_TRUE(stavObsahuje("Nadiktujte technikovi to nové číslo."));
  EXPECT_EQ(p.kod(), "3");
}

TEST_F(PrijemZkouska, TriNezdaryCekaniHlasiJednouAPakJednouDostupnost) {
  std::atomic<int> cekani{0};
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == Ohlas) return testy::Odpoved::json(R"({"kod":"1","tajemstvi":"t"})");
    // The first three waits fail and the fourth works; announcements succeed throughout.
    if (r.cesta == Cekam && ++cekani <= 3) return testy::Odpoved::json(R"({"error":"přetíženo"})", 500);
    return nikdo();
  });
  p.Portal = server.adresa();
  spust();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(testy::pockej([&] { return cekani >= i; }));
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    // 20 s is longer than any pause in the series, so one step always wakes the loop. Three steps
    // make 60 s, far from the 600 s that would bring a renewal into the reports.
    hodiny.posun(20s);
  }
  // A fifth wait proves that the loop has dealt with the successful fourth one and reported the
  // portal reachable again.
  ASSERT_TRUE(testy::pockej([&] { return cekani >= 5; }));
  // Announced (reachable), three failures (one report), then waiting again (one report).
  EXPECT_EQ(kopie(spojeni), (std::vector<bool>{true, false, true}));
  bool sChybou = false;
  // Only the beginning is compared, as the text in the brackets comes from the error.
  for (const auto& s : kopie(stavy)) sChybou |= s.starts_with("Spojení se serverem se ztratilo, zkouším to znovu… (");
  EXPECT_TRUE(sChybou);
}

TEST(ZeptejSe, StaraOdpovedSeZahodiLhutaOdmitneOdpovedOknaPlati) {
  okno::zkouska::SOknem s;
  Aplikace a;
  rozhodnuto(a, true, true, 0);  // left from a screen the window closed: no request is open
  // Runs on real time and gets no valid answer. The consent given above must not count, so the
  // result is a refusal on both points.
  const OdpovedZakaznika pozde = zeptejSe(a, "Eva", 50ms);
  EXPECT_FALSE(pozde.povolil || pozde.povolitNavrat);
  EXPECT_EQ(s.okno->jen<okno::zpravy::SkryjZadost>().size(), 1u);
  const auto st = s.okno->jen<okno::zpravy::Stav>();
  ASSERT_FALSE(st.empty());
  EXPECT_EQ(st.back().text, "Žádost o připojení vypršela. Pokud technik pořád čeká, řekněte mu, ať to zkusí znovu.");
  // The customer side's line: a signed-in technician's number card keeps its caption.
  EXPECT_EQ(st.back().druh, okno::DruhStavu::Zakaznik);

  std::optional<OdpovedZakaznika> o;
  // zeptejSe blocks until it is answered, so it needs a thread of its own. `o` is read only after
  // the join.
  std::thread t([&] { o = zeptejSe(a, "Servis Novák", 30s); });
  // The second request is awaited because its number is needed for the answer. The name is stored
  // before the window is told, so it can be checked right after this.
  ASSERT_TRUE(s.okno->pockejNa<okno::zpravy::UkazZadost>(2));
  const auto zadosti = s.okno->jen<okno::zpravy::UkazZadost>();
  {
    std::lock_guard z(a.zakaznik->zamekRelace);
    EXPECT_EQ(a.zakaznik->kdoSePripojil, "Servis Novák");
  }
  // Eva's answer, come late, while Novák's request waits: it does not answer his.
  rozhodnuto(a, true, true, zadosti.at(0).cislo);
  rozhodnuto(a, true, false, zadosti.at(1).cislo);
  t.join();
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->povolil);
  EXPECT_FALSE(o->povolitNavrat);
  EXPECT_NE(zadosti.at(0).cislo, zadosti.at(1).cislo);
  EXPECT_EQ(zadosti.at(1).kdo, "Servis Novák");
  // Still one: only the expired request was hidden by zeptejSe, while an answered one returns
  // without that message.
  EXPECT_EQ(s.okno->jen<okno::zpravy::SkryjZadost>().size(), 1u);
}

}  // namespace
}  // namespace aplikace
