/*
 * Runs the technician's portal client against an in-process HTTPS server and checks both
 * directions: the request that goes out and the value or error that comes back. A test registers
 * an answer under "METHOD path", or installs a handler for a whole sequence, then calls the client
 * and reads the recorded requests. Code that waits gets a fake clock, pushed on by a helper thread
 * or by the handler itself, so minutes of polling pass quickly. Registering the same key again
 * replaces the earlier answer, which lets one test walk through several outcomes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "portal/zkousky_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "verze/verze.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

using namespace portal;
using nlohmann::json;
using zkousky::Portal;

namespace {

// Moves a fake clock on by a second whenever somebody sleeps on it.
struct Posunovac {
  // Keeps a reference to the clock, so the clock must be declared before this object and outlive
  // it.
  explicit Posunovac(zaklad::FalesneHodiny& h)
      : vlakno([&h](std::stop_token s) {
          // The token comes from the jthread itself, whose destructor requests the stop and then
          // joins.
          while (!s.stop_requested()) {
            // The wait is cut into 20 ms slices: with nobody asleep the loop returns to the stop
            // check, so the join at the end of a test cannot hang here.
            if (!zaklad::pockejNaSpici(h, 1, std::chrono::milliseconds(20))) continue;
            // Fake time moves only after a sleeper was seen, so a limit of 5 seconds is used up by
            // the tested code's own sleeps and not by the speed of the machine.
            h.posun(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the sleeper wake up
          }
        }) {}
  // Destroying this member ends the loop. No separate stop call is needed, even when an ASSERT
  // leaves the test early.
  std::jthread vlakno;
};

// An answer per request number, the last one repeated.
testy::HttpsServer::Obsluha postupne(std::vector<testy::Odpoved> odpovedi, std::atomic<int>& pocet) {
  // The answers are copied into the handler, but the counter is only referenced: it has to stay
  // alive as long as requests can arrive. The list must not be empty, because size() - 1 would
  // wrap round.
  return [odpovedi, &pocet](const testy::Pozadavek&) {
    // The old value is the zero-based request number. The counter is atomic because the handler
    // need not run on the test's thread.
    const int i = pocet++;
    // With 6 answers, request number 5 gets the last one, and so does number 6, since min(6, 5) is
    // 5.
    return odpovedi[std::min<std::size_t>(i, odpovedi.size() - 1)];
  };
}

}  // namespace

// A table of calls with the exact request each must produce. The answers are thrown away here; the
// next test covers them.
TEST(Technik, PozadavkyVolani) {
  Portal p;
  const Klient k = Novy(p.adresa(), "tok");
  using V = std::function<void()>;
  // The rows also pin down what is left out of a body. A transfer of size 0 has no "velikost" and
  // an empty message no "hlaska", while an empty note is still sent when a session ends. A length
  // of 1999900 microseconds is cut to 1999 ms, not rounded to 2000.
  struct {
    V volani;
    const char* metoda;
    const char* cesta;
    const char* telo;  // nullptr: no body at all
  } pripady[] = {
      {[&] { (void)k.Ja(); }, "GET", "/api/aplikace/ja", nullptr},
      {[&] { (void)k.Prehled(); }, "GET", "/api/aplikace/prehled", nullptr},
      {[&] { (void)k.Relace(); }, "GET", "/api/aplikace/relace", nullptr},
      {[&] { (void)k.VyrobPozvanku(); }, "POST", "/api/aplikace/pozvanka", ""},
      {[&] { (void)k.Stroje(); }, "GET", "/api/aplikace/stroje", nullptr},
      {[&] { (void)k.ZahajRelaci(7, true); }, "POST", "/api/aplikace/stroje/7/relace", R"({"sledovani":true})"},
      {[&] { (void)k.Aktualizuj(7); }, "POST", "/api/aplikace/stroje/7/aktualizace", ""},
      {[&] { (void)k.Probud(7); }, "POST", "/api/aplikace/stroje/7/probudit", ""},
      {[&] { (void)k.UlozPoznamku(7, "tiskárna \"B\""); }, "PATCH", "/api/aplikace/stroje/7/poznamka",
       R"({"poznamka":"tiskárna \"B\""})"},
      {[&] { (void)k.NastavAutomatickeNahravani(7, false); }, "PATCH", "/api/aplikace/stroje/7/nahravani",
       R"({"automaticky":false})"},
      {[&] { (void)k.NastavNahravaniVsude(true, ""); }, "PATCH", "/api/aplikace/organizace/nahravani",
       R"({"zapnout":true})"},
      {[&] { (void)k.NastavSouboryVsude(false, "vynuceno"); }, "PATCH", "/api/aplikace/organizace/soubory",
       R"({"zapnout":false,"rezim":"vynuceno"})"},
      {[&] { (void)k.NastavAktualizovatSamo(true); }, "PATCH", "/api/aplikace/aktualizace", R"({"automaticky":true})"},
      {[&] { (void)k.RelaceBezi(9); }, "POST", "/api/aplikace/relace/9/bezi", ""},
      {[&] { (void)k.UkonciRelaci(9, "hotovo", ""); }, "POST", "/api/aplikace/relace/9/konec",
       R"({"poznamka":"hotovo"})"},
      {[&] { (void)k.UkonciRelaci(9, "", "zakaznik"); }, "POST", "/api/aplikace/relace/9/konec",
       R"({"poznamka":"","duvod_kod":"zakaznik"})"},
      {[&] {
         (void)k.ZapisPrenos(9, {"nahoru", "a.txt", 0, "hotovo", ""});
       },
       "POST", "/api/aplikace/relace/9/prenosy", R"({"smer":"nahoru","jmeno":"a.txt","vysledek":"hotovo"})"},
      {[&] {
         (void)k.ZapisPrenos(9, {"dolu", "b", 5, "chyba", "plný disk"});
       },
       "POST", "/api/aplikace/relace/9/prenosy",
       R"({"smer":"dolu","jmeno":"b","velikost":5,"vysledek":"chyba","hlaska":"plný disk"})"},
      {[&] { (void)k.ZalozZaznam(9, "vzdy", "h264", true); }, "POST", "/api/aplikace/relace/9/zaznamy",
       R"({"souhlas":"vzdy","kodek":"h264","zvuk":true})"},
      {[&] { (void)k.UkonciZaznam(4, 3, std::chrono::microseconds(1999900)); }, "POST", "/api/aplikace/zaznamy/4/konec",
       R"({"kusu":3,"delka_ms":1999})"},
  };
  for (const auto& c : pripady) {
    // The calls run one at a time, so the last recorded request belongs to this row.
    c.volani();
    const auto q = p.posledni();
    EXPECT_EQ(q.metoda, c.metoda) << c.cesta;
    EXPECT_EQ(q.cesta, c.cesta);
    EXPECT_EQ(q.hlavicka("Authorization"), "Bearer tok") << c.cesta;
    if (c.telo == nullptr) {
      // A request without a body must not announce a length at all, which differs from a body of
      // zero length.
      EXPECT_FALSE(q.ma("Content-Length")) << c.cesta;
    } else if (std::string_view(c.telo).empty()) {
      // A POST with nothing to say still has to state the length 0.
      EXPECT_EQ(q.hlavicka("Content-Length"), "0") << c.cesta;
    } else {
      // Both sides are compared as parsed JSON, so key order and spacing do not matter.
      EXPECT_EQ(zkousky::telo(q), json::parse(c.telo)) << c.cesta;
    }
  }
}

// Feeds prepared answers to the client and checks what the caller gets, including answers with
// missing keys and a server error.
TEST(Technik, Odpovedi) {
  Portal p;
  p.json("POST /api/aplikace/stroje/7/probudit", R"({"budic":"PC-2"})");
  p.json("PATCH /api/aplikace/organizace/nahravani", R"({"rezim":"vychozi"})");
  p.json("PATCH /api/aplikace/aktualizace", R"({"aktualizovat_samo":false})");
  p.json("POST /api/aplikace/relace/9/konec", R"({"duvod":"technik ukončil podporu"})");
  // One id is a string and the other a number, and both must decode. The second machine leaves out
  // most keys, so it also shows that they are optional.
  p.json("GET /api/aplikace/stroje", R"({"stroje":[{"id":"12","nazev":"Účetní","naposledy":"2026-09-03T13:04:00Z",
      "relace":{"technik":"Eva","moje":true},"relace_dalsi":[{"technik":"Jan"}],"uspava":true,"sifrovany":true,
      "disk_celkem":1000},{"id":13,"prihlasen":""}]})");
  p.json("GET /api/aplikace/relace", R"({"relace":[{"id":5,"trvani":61,"cizi":true}]})");
  const Klient k = Novy(p.adresa(), "tok");

  EXPECT_EQ(*k.Probud(7), "PC-2");
  EXPECT_EQ(*k.NastavNahravaniVsude(true, ""), "vychozi");
  // The call asks for true and the portal answers false: the caller must get the state the portal
  // reports, not an echo of the request.
  EXPECT_EQ(*k.NastavAktualizovatSamo(true), false);
  EXPECT_EQ(*k.UkonciRelaci(9, "", ""), "technik ukončil podporu");
  auto stroje = k.Stroje();
  ASSERT_TRUE(stroje);
  ASSERT_EQ(stroje->size(), 2u);
  const Stroj& s = (*stroje)[0];
  EXPECT_EQ(s.Id, 12);
  EXPECT_EQ(s.Nazev, "Účetní");
  // The time is decoded to a time point, so it is formatted back before comparing.
  EXPECT_EQ(zaklad::rfc3339(s.Naposledy), "2026-09-03T13:04:00Z");
  ASSERT_TRUE(s.Relace);
  EXPECT_TRUE(s.Relace->Moje);
  ASSERT_EQ(s.RelaceDalsi.size(), 1u);
  EXPECT_TRUE(s.UspavaSe);
  EXPECT_TRUE(s.SifrovanyDisk);
  // The first machine has no "prihlasen" key, which must stay an empty optional.
  EXPECT_FALSE(s.Prihlasen);
  ASSERT_TRUE((*stroje)[1].Prihlasen);  // present and empty differs from absent
  EXPECT_EQ(*(*stroje)[1].Prihlasen, "");
  auto relace = k.Relace();
  ASSERT_TRUE(relace);
  EXPECT_EQ((*relace)[0].Trvani, 61);

  // A successful status without the expected key is a failure here, as the caller could not tell
  // how the setting ended up.
  p.json("PATCH /api/aplikace/aktualizace", "{}");
  auto bez = k.NastavAktualizovatSamo(true);
  ASSERT_FALSE(bez);
  EXPECT_EQ(bez.error().text(), "portál neřekl, jak nastavení dopadlo");
  // A missing list, by contrast, is a success with no machines in it.
  p.json("GET /api/aplikace/stroje", "{}");
  EXPECT_TRUE(k.Stroje()->empty());
  // With status 500 the call must fail, so that an outage is not taken for an empty list.
  p.json("GET /api/aplikace/stroje", R"({"chyba":"x"})", 500);
  EXPECT_FALSE(k.Stroje());
}

// Checks how the filters of the history page become a query string.
TEST(Technik, StrankaHistorie) {
  Portal p;
  const Klient k = Novy(p.adresa(), "tok");
  // False, zero and empty filters are dropped from the query; the bare question mark stays.
  ASSERT_TRUE(k.StrankaHistorie(false, 0, 0, "", "", "", "", ""));
  EXPECT_EQ(p.posledni().cesta, "/api/aplikace/relace?");
  // The answer is registered under the path alone and still serves a request that carries a query.
  p.json("GET /api/aplikace/relace", R"({"relace":[{"id":1}],"celkem":31,"zakaznici":["A"],"technici":["Eva"]})");
  auto s = k.StrankaHistorie(true, 2, 25, "tyden", "2026-09-01", "Firma & syn", "", "a b");
  // Parameters come in alphabetical order, a space becomes a plus and the ampersand %26, so a
  // firm's name cannot split the query. The empty seventh argument leaves no parameter behind.
  EXPECT_EQ(
      p.posledni().cesta,
      "/api/aplikace/relace?hledat=a+b&kdy=tyden&konec=2026-09-01&na_strance=25&strana=2&tym=1&zakaznik=Firma+%26+syn");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Celkem, 31);
  EXPECT_EQ(s->Zakaznici, std::vector<std::string>{"A"});
}

// Checks the rules the records apply themselves; no portal is involved.
TEST(Technik, Zaznamy) {
  // Descriptions show local time, so the zone is fixed: 13:04 UTC is 15:04 in Prague in September.
  testy::Pasmo pasmo("Europe/Prague");
  Sestaveni s{"1.4.2", "1a2b", "2026-09-03T13:04:00Z", "", "", ""};
  EXPECT_EQ(s.Popis(), "1.4.2 · 1a2b · 3. 9. 2026 15:04");
  // Newer means strictly later. An equal time, an empty one and one that does not parse all give
  // false.
  EXPECT_TRUE(s.Novejsi("2026-09-01T00:00:00Z"));
  EXPECT_FALSE(s.Novejsi("2026-09-03T13:04:00Z"));
  EXPECT_FALSE(s.Novejsi(""));
  EXPECT_FALSE(s.Novejsi("včera"));
  EXPECT_EQ((Sestaveni{"1.4.2", "", "", "", "", ""}.Popis()), "1.4.2");
  // An unreadable build time is dropped from this description, separator included.
  EXPECT_EQ((Sestaveni{"1.4.2", "", "pozdě", "", "", ""}.Popis()), "1.4.2");
  EXPECT_FALSE((Sestaveni{"1.4.2", "", "", "", "", ""}.Novejsi("2026-09-01T00:00:00Z")));
  EXPECT_EQ(Popis(std::optional<Sestaveni>()), "neznámé");
  EXPECT_EQ(Sestaveni{}.Popis(), "neznámé");
  EXPECT_FALSE(Novejsi(std::nullopt, "2026-09-01T00:00:00Z"));

  Ucet u;
  // Without an organization the choice falls back to a default that is off, has no mode and may
  // not be changed.
  EXPECT_EQ(u.Volba("soubory_vsude").Hodnota, false);
  EXPECT_EQ(u.Volba("soubory_vsude").Rezim, "");
  EXPECT_FALSE(u.Volba("soubory_vsude").SmiMenit);
  // "volby" has no entry for "soubory_vsude", so that choice must be built from the plain boolean,
  // and the right to change it from "admin".
  ASSERT_TRUE(zaklad::dekodujJson(R"({"admin":true,"organizace":{"soubory_vsude":true,"nahravani_vsude":false,
      "volby":{"jina":{"hodnota":true,"rezim":"r","smi_menit":false}}}})",
                                  u));
  auto soubory = u.Volba("soubory_vsude");
  EXPECT_TRUE(soubory.Hodnota);
  EXPECT_EQ(soubory.Rezim, "vynuceno");
  EXPECT_TRUE(soubory.SmiMenit);
  EXPECT_EQ(u.Volba("nahravani_vsude").Rezim, "vychozi");
  // A choice listed in "volby" is returned as the portal sent it.
  EXPECT_EQ(u.Volba("jina").Rezim, "r");

  const auto ted = *zaklad::ctiRfc3339("2026-09-03T13:00:00Z");
  EXPECT_EQ((Parovani{"", "", "", "2026-09-03T13:03:00Z"}.PlatnostZadosti(ted)), std::chrono::minutes(3));
  // An expired request gives a negative duration, while a missing or unreadable expiry gives
  // exactly zero, so the two can be told apart.
  EXPECT_LT((Parovani{"", "", "", "2026-09-03T12:59:00Z"}.PlatnostZadosti(ted)), zaklad::Trvani::zero());
  EXPECT_EQ((Parovani{"", "", "", ""}.PlatnostZadosti(ted)), zaklad::Trvani::zero());
  EXPECT_EQ((Parovani{"", "", "", "zítra"}.PlatnostZadosti(ted)), zaklad::Trvani::zero());

  NovyZaznam z;
  ASSERT_TRUE(zaklad::dekodujJson(R"({"id":"8","kus_bajtu":1048576,"duvod":""})", z));
  EXPECT_EQ(z.Id, 8);
  // With no "nahravej" key the recording may go ahead; only the explicit false below forbids it.
  EXPECT_FALSE(z.NemaNahravat());
  ASSERT_TRUE(zaklad::dekodujJson(R"({"nahravej":false,"duvod":"nahrává kolega"})", z));
  EXPECT_TRUE(z.NemaNahravat());
}

// Covers sign-in with a password, its refusals, and the start of pairing through the browser.
TEST(Prihlaseni, HeslemAParovanim) {
  Portal p;
  EXPECT_EQ(PrihlasSe(p.adresa(), "eva@firma.cz", "").error().text(), "vyplňte e-mail i heslo");
  EXPECT_EQ(PrihlasSe(p.adresa(), "", "heslo").error().text(), "vyplňte e-mail i heslo");
  // Incomplete credentials are turned down locally, before a request is made.
  EXPECT_EQ(p.pocet(), 0u);

  p.json("POST /api/aplikace/prihlaseni", R"({"token":"t1","jmeno":"Eva"})");
  // The slash at the end of the address must not double up in the request path, or the registered
  // answer would not be found.
  auto r = PrihlasSe(p.adresa() + "/", "eva@firma.cz", "h");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::pair<std::string, std::string>{"t1", "Eva"}));
  EXPECT_EQ(
      zkousky::telo(p.posledni()),
      (json{{"platforma", "linux"}, {"email", "eva@firma.cz"}, {"heslo", "h"}, {"zarizeni", sys::JmenoPocitace()}}));
  EXPECT_FALSE(p.posledni().ma("Authorization"));
  // An answer that reads well but has no token must not count as signed in.
  p.json("POST /api/aplikace/prihlaseni", R"({"jmeno":"Eva"})");
  EXPECT_EQ(PrihlasSe(p.adresa(), "e", "h").error().text(), "portál nevrátil token");
  p.json("POST /api/aplikace/prihlaseni", R"({"error":"přihlas se v prohlížeči","parovat":true})", 403);
  auto parovat = PrihlasSe(p.adresa(), "e", "h");
  ASSERT_FALSE(parovat);
  // The refusal keeps its typed error, from which the caller learns to offer pairing instead.
  EXPECT_TRUE(zaklad::jako<portal::Chyba>(parovat.error())->ChceParovani());

  p.json("POST /api/aplikace/parovani", R"({"kod":"ABC","tajemstvi":"s","odkaz":"https://p/x","vyprsi":""})");
  auto z = Zacni(p.adresa(), "PC-1");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->Tajemstvi, "s");
  EXPECT_EQ(zkousky::telo(p.posledni()), (json{{"zarizeni", "PC-1"}}));
}

// Ten answers must give seven messages, because a state that repeats is reported once.
TEST(Prihlaseni, PockejHlasiZmenyJednou) {
  Portal p;
  std::atomic<int> pocet = 0;
  const auto ceka = testy::Odpoved::json(R"({"stav":"ceka"})");
  // The three server errors share one message, and the three waiting answers after them give two.
  // The refusal is not final: polling goes on, an unknown state gets a general text, and the
  // approval ends it.
  p.server().nastavObsluhu(
      postupne({testy::Odpoved{500}, testy::Odpoved{502}, testy::Odpoved{503}, ceka, ceka, ceka,
                testy::Odpoved::json(R"({"stav":"zamitnuto"})"), ceka, testy::Odpoved::json(R"({"stav":"neco"})"),
                testy::Odpoved::json(R"({"stav":"schvaleno","token":"t","jmeno":"Eva"})")},
               pocet));
  zaklad::FalesneHodiny hodiny;
  Posunovac posunovac(hodiny);
  std::vector<std::string> hlaseni;
  testy::ZachytLogu log;
  // The three minutes are fake time, used up one second at a time.
  auto r = Pockej(
      p.adresa(), "s", std::chrono::minutes(3), [&](const std::string& t) { hlaseni.push_back(t); }, hodiny);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (std::pair<std::string, std::string>{"t", "Eva"}));
  EXPECT_EQ(hlaseni, (std::vector<std::string>{
                         "Server se neozývá, zkouším to dál…",
                         "Server zase odpovídá. Čekám na potvrzení v prohlížeči.",
                         "Čekám, až přihlášení potvrdíte v prohlížeči.",
                         "Přihlášení bylo v prohlížeči odmítnuto.",
                         "Čekám, až přihlášení potvrdíte v prohlížeči.",
                         "Čekám na potvrzení v prohlížeči.",
                         "Potvrzeno, přihlašuji…",
                     }));
  // Guards the back() below, which is undefined on an empty list.
  ASSERT_FALSE(log.radky().empty());
  EXPECT_EQ(log.radky().back(), "párování: Potvrzeno, přihlašuji…\n");
  EXPECT_EQ(zkousky::telo(p.posledni()), (json{{"tajemstvi", "s"}}));
}

// Three ways for the wait to fail: the request is unknown to the portal, nobody confirms in time,
// or the portal stays down. The messages pile up over the three calls, so only the last one is
// checked.
TEST(Prihlaseni, PockejKonci) {
  Portal p;
  zaklad::FalesneHodiny hodiny;
  Posunovac posunovac(hodiny);
  std::vector<std::string> hlaseni;
  auto zapis = [&](const std::string& t) { hlaseni.push_back(t); };

  // A 404 means the pairing no longer exists, so it ends the wait as expired and is not treated as
  // an outage.
  p.json("POST /api/aplikace/parovani/stav", "{}", 404);
  auto r = Pockej(p.adresa(), "s", std::chrono::minutes(3), zapis, hodiny);
  EXPECT_EQ(r.error().text(), "žádost o přihlášení vypršela, zkuste to znovu");
  EXPECT_EQ(hlaseni.back(), "Žádost už neplatí. Zkuste to prosím znovu.");

  p.json("POST /api/aplikace/parovani/stav", R"({"stav":"ceka"})");
  // The portal would answer "ceka" forever, so only the limit can end this call.
  r = Pockej(p.adresa(), "s", std::chrono::seconds(5), zapis, hodiny);
  EXPECT_EQ(r.error().text(), "technik přihlášení nepotvrdil");
  EXPECT_EQ(hlaseni.back(), "Čas na potvrzení vypršel.");

  p.json("POST /api/aplikace/parovani/stav", R"({"error":"nejde to"})", 503);
  r = Pockej(p.adresa(), "s", std::chrono::seconds(5), zapis, hodiny);
  // When the limit runs out during an outage, the portal's own text is passed on and the error
  // keeps its type.
  EXPECT_EQ(r.error().text(), "portál se neozval: nejde to");
  EXPECT_TRUE(zaklad::jako<portal::Chyba>(r.error()));
}

// Joining by a one-time code: the code is checked first, then the call repeats while the portal
// says to wait.
TEST(JednorazovaTechnik, PripojNaKod) {
  Portal p;
  const Klient k = Novy(p.adresa(), "tok");
  EXPECT_EQ(k.PripojNaKod("abc-def", {}).error().text(), "kód musí být číslo");
  EXPECT_EQ(p.pocet(), 0u);

  std::atomic<int> pocet = 0;
  const auto ceka = testy::Odpoved::json(R"({"cekame":true,"zadost":"z1"})");
  p.server().nastavObsluhu(
      postupne({ceka, ceka, ceka, ceka, ceka,
                testy::Odpoved::json(R"({"id":"77","relace":"r","sluzba":"https://s","klic":"k"})")},
               pocet));
  // Counts the callback: five waiting answers must still announce the wait only once.
  int cekani = 0;
  // Spaces and dashes are removed from the code, so this input is sent as 123456.
  auto r = k.PripojNaKod(" 12 34-56 ", [&] { ++cekani; });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Id, 77);
  EXPECT_EQ(cekani, 1);
  const auto q = p.server().pozadavky();
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(zkousky::telo(q[0]), (json{{"kod", "123456"}}));
  // Later requests carry the "zadost" from the waiting answer, so the portal can tie them to the
  // one already pending.
  EXPECT_EQ(zkousky::telo(q[5]), (json{{"kod", "123456"}, {"zadost", "z1"}}));
  EXPECT_EQ(q[5].cesta, "/api/aplikace/jednorazova");
  EXPECT_EQ(q[5].hlavicka("Authorization"), "Bearer tok");

  // The portal keeps waiting past the deadline.
  zaklad::FalesneHodiny hodiny;
  // Each request moves the clock by 70 seconds, so the deadline is reached after a few rounds
  // without a helper thread.
  p.server().nastavObsluhu([&](const testy::Pozadavek&) {
    hodiny.posun(std::chrono::seconds(70));
    return ceka;
  });
  r = k.PripojNaKod("1", {}, hodiny);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "zákazník neodpověděl a portál čeká dál, než je zdrávo");

  // A second portal is used because the first one now has a handler that answers each request with
  // waiting.
  Portal q2;
  q2.json("POST /api/aplikace/jednorazova", R"({"error":"zákazník odmítl","duvod_kod":"odmitl"})", 409);
  auto odmitl = Novy(q2.adresa(), "tok").PripojNaKod("1", {});
  ASSERT_FALSE(odmitl);
  EXPECT_EQ(zaklad::jako<portal::Chyba>(odmitl.error())->DuvodKod, "odmitl");
}

// Joining needs a longer time limit than other calls. It must not get it by changing the shared
// client, which another thread may be using at that moment.
TEST(JednorazovaTechnik, VlastniCasovyLimitNemeniSdilenehoKlienta) {
  Portal p;
  testy::Odpoved pomala = testy::Odpoved::json(R"({"id":1})");
  // 800 ms lies well above the client's limit of 300 ms, so an ordinary call fails and only one
  // with its own limit succeeds.
  pomala.zpozdeni = std::chrono::milliseconds(800);
  p.odpoved("POST /api/aplikace/jednorazova", pomala);
  p.odpoved("GET /api/aplikace/ja", pomala);
  Klient k = Novy(p.adresa(), "tok");
  k.Http->casovyLimit = std::chrono::milliseconds(300);
  // Runs alongside the join below. If the join raised the shared limit, this call could succeed
  // and the expectation would fail. The thread is declared after the client, so it is joined
  // before the client goes away.
  std::jthread jinde([&] {
    auto ja = k.Ja();
    EXPECT_TRUE(!ja && JeVypadekSite(ja.error()));
  });
  auto r = k.PripojNaKod("42", {});
  EXPECT_TRUE(r) << r.error().text();
  EXPECT_EQ(k.Http->casovyLimit, std::chrono::milliseconds(300));
}

// Sends pieces of a recording as raw bytes and checks how failures are sorted into final,
// repeatable and missing pieces.
TEST(Nahravani, KusyAKonec) {
  Portal p;
  const Klient k = Novy(p.adresa(), "tok");
  // Opens a connection first, so that its reuse by the upload can be checked further down.
  ASSERT_TRUE(k.Ja());
  // The length is given because the first byte is zero and would otherwise end the string at once:
  // three bytes, a space and three letters make 7.
  const std::string bajty("\x00\x01\xff kus", 7);
  ASSERT_TRUE(k.PosliKusZaznamu(4, 2, bajty));
  const auto q = p.server().pozadavky();
  const auto& kus = q.back();
  EXPECT_EQ(kus.metoda, "PUT");
  EXPECT_EQ(kus.cesta, "/api/aplikace/zaznamy/4/kusy/2");
  EXPECT_EQ(kus.telo, bajty);
  EXPECT_EQ(kus.hlavicka("Content-Type"), "application/octet-stream");
  EXPECT_EQ(kus.hlavicka("Accept"), "application/json");
  EXPECT_EQ(kus.hlavicka("Authorization"), "Bearer tok");
  // The headers that describe the device are not repeated with the pieces.
  for (const char* h : {"X-Platforma", "X-System", "X-Zarizeni", "X-Zarizeni-Otisk", "X-Verze"}) {
    EXPECT_FALSE(kus.ma(h)) << h;
  }
  EXPECT_EQ(kus.spojeni, q.front().spojeni);  // the Klient's connections are reused

  p.json("PUT /api/aplikace/zaznamy/4/kusy/3", R"({"error":"moc velké"})", 413);
  auto velky = k.PosliKusZaznamu(4, 3, "x");
  ASSERT_FALSE(velky);
  // A piece that is too large would be refused again, so the error is final; the 503 below is not,
  // and the piece may be sent again.
  EXPECT_TRUE(JeKonecnaChyba(velky.error()));
  EXPECT_EQ(velky.error().text(), "moc velké");
  p.json("PUT /api/aplikace/zaznamy/4/kusy/3", "", 503);
  EXPECT_FALSE(JeKonecnaChyba(k.PosliKusZaznamu(4, 3, "x").error()));

  // A 409 that names pieces becomes its own error type, which tells the caller what to send again.
  p.json("POST /api/aplikace/zaznamy/4/konec", R"({"chybi":[3,7]})", 409);
  auto chybi = k.UkonciZaznam(4, 8, std::chrono::seconds(10));
  ASSERT_FALSE(chybi);
  ASSERT_TRUE(zaklad::jako<ChybiKousky>(chybi.error()));
  EXPECT_EQ(zaklad::jako<ChybiKousky>(chybi.error())->Poradi, (std::vector<std::int64_t>{3, 7}));
  EXPECT_EQ(chybi.error().text(), "portálu chybí 2 kousků záznamu");
  // An empty list, text that is not JSON and an empty body name no piece, so the plain portal
  // error with status 409 must remain.
  for (const char* telo : {R"({"chybi":[]})", "ne json", ""}) {
    p.json("POST /api/aplikace/zaznamy/4/konec", telo, 409);
    auto r = k.UkonciZaznam(4, 8, std::chrono::seconds(10));
    ASSERT_FALSE(r);
    EXPECT_FALSE(zaklad::jako<ChybiKousky>(r.error())) << telo;
    EXPECT_EQ(zaklad::jako<portal::Chyba>(r.error())->Stav, 409);
  }
}

// Puts a script named xdg-open first in PATH and checks which addresses reach it, and in what
// form.
TEST(Prohlizec, JenHttpsAArgumentovyVektor) {
  testy::DocasnaSlozka slozka;
  const std::string zapis = slozka / "argumenty";
  {
    // The inner block closes the file, so the script is complete before it is run.
    std::ofstream skript(slozka / "xdg-open");
    // Prints one argument per line, so an address split into several arguments would show as
    // several lines.
    skript << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << zapis << ".tmp\nmv " << zapis
           << ".tmp " << zapis << "\n";
  }
  // Without the execute bit the script could not be started.
  std::filesystem::permissions(slozka / "xdg-open", std::filesystem::perms::owner_all);
  // The system directories stay in PATH because the script itself needs mv.
  testy::Promenna cesta("PATH", slozka.cesta() + ":/usr/bin:/bin");

  for (const char* spatna : {"file:///etc/passwd", "javascript:alert(1)", "-e /bin/sh", "", "vorlanex://pozvanka/x",
                             "http://portal.example/x"}) {
    EXPECT_FALSE(OtevriVProhlizeci(spatna)) << spatna;
  }
  // Full of characters a shell would act on: had one parsed the address, the touch would create
  // /tmp/ne, which is checked at the end.
  const std::string adresa = "https://portal.example/x?a=1&b=$(touch${IFS}/tmp/ne);c=`id`|d";
  ASSERT_TRUE(OtevriVProhlizeci(adresa));
  // The script writes aside and renames: once the file is there, it is whole.
  ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(zapis); }, std::chrono::seconds(10)));
  std::ifstream f(zapis);
  std::string radek, vse;
  while (std::getline(f, radek)) vse += radek + "\n";
  // Exactly one line means exactly one argument, passed on unchanged.
  EXPECT_EQ(vse, adresa + "\n");
  EXPECT_FALSE(std::filesystem::exists("/tmp/ne"));
}
