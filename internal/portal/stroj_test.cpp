/*
 * Checks the machine's calls from both sides of the wire, against a test portal that records
 * requests and gives scripted answers. One test compares the method, path, body and headers that
 * arrive; another feeds in answers and checks the decoded records and the wording of errors. A
 * third shows that an unusable invitation code is refused before any request is made. The last
 * needs no portal and exercises the decisions made by the records themselves. Each networked test
 * builds its own Portal, so scripted answers and request counts do not carry over.
 */
#include <gtest/gtest.h>

#include "portal/zkousky_test.hpp"
#include "testy/prostredi.hpp"

using namespace portal;
using nlohmann::json;
using zkousky::Portal;

// Each row makes one call and the request it caused is compared with the row. The results are
// thrown away, since only what was sent matters here.
TEST(Stroj, PozadavkyVolani) {
  Portal p;
  // The address ends in a slash on purpose: the expected paths start with a single one, so joining
  // must not double it.
  const std::string a = p.adresa() + "/";
  const json m = {{"stroj", "u1"}, {"klic", "k1"}};
  // Adds a row's own fields to a copy of the identity, leaving m unchanged for the rows that send
  // nothing more.
  auto sM = [&](json navic) {
    json j = m;
    j.update(navic);
    return j;
  };
  sys::Stav stav;
  stav.DiskVolne = 5;
  stav.DiskCelkem = 10;
  stav.Nabehl = *zaklad::ctiRfc3339("2026-09-03T06:00:00Z");
  stav.Uzivatel = "eva";
  stav.UzivatelZnam = true;
  // Must stay in scope until the loop has run: the rows are only lambdas, and OhlasStav formats
  // the time when called, turning 06:00Z into 08:00+02:00.
  testy::Pasmo pasmo("Europe/Prague");
  const std::string pocitac = sys::JmenoPocitace();
  // The lambdas capture the locals above by reference, so those must be declared before the table
  // and outlive it.
  struct {
    std::function<void()> volani;
    const char* metoda;
    const char* cesta;
    json telo;  // null: no body
  } pripady[] = {
      {[&] { (void)PridejStroj(a, "  --AbCd1234.. "); },
       "POST",
       "/api/stroj/pozvanka",
       {{"kod", "abcd1234"}, {"zarizeni", pocitac}, {"platforma", "linux"}, {"system", sys::Nazev()}}},
      {[&] { (void)KdoZve(a, " -AbCd1234- "); }, "GET", "/api/stroj/pozvanka/abcd1234", nullptr},
      {[&] { (void)OhlasVerzi(a, "u1", "k1", "1.2.3", "abc", "2026-09-01T00:00:00Z"); }, "POST", "/api/stroj/verze",
       sM({{"verze", "1.2.3"}, {"otisk", "abc"}, {"postaveno", "2026-09-01T00:00:00Z"}, {"pocitac", pocitac}})},
      {[&] { (void)OhlasVerzi(a, "u1", "k1", "1.2.3", "", ""); }, "POST", "/api/stroj/verze",
       sM({{"verze", "1.2.3"}, {"otisk", ""}, {"postaveno", ""}, {"pocitac", pocitac}})},
      {[&] { (void)ZahajujiAktualizaci(a, "u1", "k1"); }, "POST", "/api/stroj/verze/zahajuji", m},
      {[&] { (void)AktualizujiPoRelaci(a, "u1", "k1"); }, "POST", "/api/stroj/verze/po-relaci", m},
      {[&] { (void)PotvrdAktualizaci(a, "u1", "k1", "1.2.3 · vývojová", true, "nejde stáhnout — zkusím znovu"); },
       "POST", "/api/stroj/verze/hotovo",
       sM({{"verze", "1.2.3 · vývojová"}, {"duvod", "nejde stáhnout — zkusím znovu"}, {"opakuji", true}})},
      {[&] { (void)NactiSestaveni(a, "windows"); }, "GET", "/api/verze/windows", nullptr},
      {[&] { (void)NactiKatalogPristupu(a); }, "GET", "/api/pristup/katalog", nullptr},
      {[&] { (void)NactiPristup(a, "u1", "k1"); }, "POST", "/api/stroj/nastaveni", m},
      {[&] {
         (void)UlozPristup(a, "u1", "k1", {{"smi_soubory", true}, {"neznamy", true}});
       },
       "POST", "/api/stroj/nastaveni/uloz",
       sM({{"smi_soubory", true}, {"smi_restart", false}, {"smi_instalovat", false}, {"smi_nahravat", false}})},
      {[&] { (void)NactiKdoMaPristup(a, "u1", "k1"); }, "POST", "/api/stroj/pristup/kdo", m},
      {[&] { (void)NastavTechnika(a, "u1", "k1", 42, "odebrat", {}); }, "POST", "/api/stroj/pristup/technik",
       sM({{"technik", 42}, {"akce", "odebrat"}})},
      {[&] {
         (void)NastavTechnika(a, "u1", "k1", 42, "prava", {{"smi_restart", false}});
       },
       "POST", "/api/stroj/pristup/technik",
       sM({{"technik", 42}, {"akce", "prava"}, {"prava", {{"smi_restart", false}}}})},
      {[&] { (void)OdeberTechnikaZRelace(a, "u1", "k1", "rel-1"); }, "POST", "/api/stroj/pristup/odeber-z-relace",
       sM({{"relace", "rel-1"}})},
      {[&] { (void)NactiPravaRelace(a, "u1", "k1", "rel-1"); }, "POST", "/api/stroj/relace/prava",
       sM({{"relace", "rel-1"}})},
      {[&] { (void)OhlasKonecRelace(a, "u1", "k1", "rel-1", "zákazník ukončil", ""); }, "POST",
       "/api/stroj/relace/konec", sM({{"relace", "rel-1"}, {"duvod", "zákazník ukončil"}})},
      {[&] { (void)OhlasKonecRelace(a, "u1", "k1", "rel-1", "x", "zakaznik"); }, "POST", "/api/stroj/relace/konec",
       sM({{"relace", "rel-1"}, {"duvod", "x"}, {"duvod_kod", "zakaznik"}})},
      {[&] { (void)OhlasStav(a, "u1", "k1", stav, "notebook"); }, "POST", "/api/stroj/stav",
       sM({{"disk_volne", "5"},
           {"disk_celkem", "10"},
           {"nabehl", "2026-09-03T08:00:00+02:00"},
           {"prihlasen", "eva"},
           {"prihlaseni_zname", "true"},
           {"typ_zarizeni", "notebook"}})},
      {[&] {
         (void)OhlasStav(a, "u1", "k1", sys::Stav{0, 0, {}, "", true}, "");
       },
       "POST", "/api/stroj/stav", sM({{"prihlasen", ""}, {"prihlaseni_zname", "true"}})},
      {[&] {
         (void)OhlasStav(a, "u1", "k1", sys::Stav{7, 0, {}, "", false}, "");
       },
       "POST", "/api/stroj/stav", m},
  };
  for (const auto& c : pripady) {
    c.volani();
    // Read straight after the call, because the portal is asked for its latest request and the
    // next row would replace it.
    const auto q = p.posledni();
    EXPECT_EQ(q.metoda, c.metoda) << c.cesta;
    EXPECT_EQ(q.cesta, c.cesta);
    // JSON equality is strict about types and extra keys: it tells "5" from 5, and it proves that
    // optional fields were left out, not just sent empty.
    EXPECT_EQ(zkousky::telo(q), c.telo) << c.cesta;
    // A machine call never carries a login or the build.
    for (const char* h : {"Authorization", "X-Verze", "X-Otisk", "X-Postaveno"}) EXPECT_FALSE(q.ma(h)) << c.cesta << h;
    EXPECT_EQ(q.hlavicka("X-Platforma"), "linux");
  }
}

// Answers are registered under "METHOD path", so a call that used the wrong method or path would
// miss its answer and fail the checks below.
TEST(Stroj, OdpovediAPredpony) {
  Portal p;
  p.json("POST /api/stroj/pozvanka", R"({"uid":"u9","nazev":"Účetní","klic":"k9"})");
  p.json("GET /api/stroj/pozvanka/abcd1234",
         R"({"kdo":"Eva","firma":"  Servis s.r.o. ","zadost":{"vyplnena":true,"prava":{"smi_restart":true}}})");
  p.json("POST /api/stroj/nastaveni",
         R"({"prava":[{"klic":"smi_soubory","nazev":"Soubory","zapnuto":true,"uplatnuje_se":true}]})");
  p.json("POST /api/stroj/pristup/odeber-z-relace", R"({"jmeno":"Jan"})");
  p.json("POST /api/stroj/relace/prava", R"({"povoleno":true,"prava":{"smi_soubory":true},"turn":{"url":"turn:t"}})");
  // Three different failures: a refusal with its own text, an error status with an empty body, and
  // a success status whose body is not JSON.
  p.json("POST /api/stroj/verze", R"({"error":"neznámý stroj"})", 404);
  p.json("GET /api/verze/windows", "", 503);
  p.json("GET /api/pristup/katalog", "nejson");

  auto t = PridejStroj(p.adresa(), "abcd1234");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Uid, "u9");
  EXPECT_TRUE(t->Uplna());
  // Upper-case input finds the answer registered under the lower-case path, so tidying happens
  // before the address is built.
  auto z = KdoZve(p.adresa(), "ABCD1234");
  ASSERT_TRUE(z);
  // The scripted answer holds no code, so this value can only come from KdoZve itself.
  EXPECT_EQ(z->Kod, "abcd1234");
  EXPECT_EQ(z->FirmaProSouhlas(), "Servis s.r.o.");
  EXPECT_TRUE(z->Zadost.Prava.at("smi_restart"));
  auto prava = NactiPristup(p.adresa(), "u", "k");
  ASSERT_TRUE(prava);
  ASSERT_EQ(prava->size(), 1u);
  EXPECT_TRUE((*prava)[0].Uplatnuje);
  EXPECT_EQ(*OdeberTechnikaZRelace(p.adresa(), "u", "k", "r"), "Jan");
  auto pr = NactiPravaRelace(p.adresa(), "u", "k", "r");
  ASSERT_TRUE(pr);
  EXPECT_TRUE(pr->Povoleno);
  ASSERT_TRUE(pr->Turn);
  // The answer's "turn" has nothing but a url: the record is present, yet not complete enough to
  // use.
  EXPECT_FALSE(pr->Turn->Plna());

  auto v = OhlasVerzi(p.adresa(), "u", "k", "1", "", "");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), "dotaz na verzi: neznámý stroj");
  // The 404 must stay recognisable through the prefix, otherwise a caller could not tell a final
  // refusal from a passing outage.
  EXPECT_TRUE(JeKonecnaChyba(v.error()));
  auto s = NactiSestaveni(p.adresa(), "windows");
  // With no text in the body, the status number supplies the wording.
  EXPECT_EQ(s.error().text(), "aktuální sestavení: portál odpověděl 503");
  auto k = NactiKatalogPristupu(p.adresa());
  // Only the beginning is compared, as the rest is the JSON reader's own message.
  EXPECT_TRUE(k.error().text().starts_with("katalog přístupu: odpověď portálu se nepodařilo přečíst: "));
  EXPECT_TRUE(NactiKdoMaPristup(p.adresa(), "u", "k"));  // "{}" reads as an empty record
}

TEST(Stroj, KodPozvankyDoAdresyJenPlatny) {
  Portal p;
  // Separators alone tidy down to nothing, so these get the message about a missing code.
  for (const char* kod : {" -- ", "", "..__"}) {
    auto r = KdoZve(p.adresa(), kod);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "pozvánka nemá kód");
  }
  // Not empty, but invalid: a path, a code one character shorter than the accepted "abcd1234", a
  // query and accented letters. Each could change the address or never match.
  for (const char* kod : {"abc/../../api/aplikace/ja", "abcd123", "abcd1234?x=1", "čáp12345"}) {
    EXPECT_FALSE(KdoZve(p.adresa(), kod)) << kod;
  }
  // Covers both loops: a refused code causes no request at all.
  EXPECT_EQ(p.pocet(), 0u);
}

TEST(Stroj, MetodyZaznamu) {
  testy::Pasmo pasmo("UTC");
  Nabidka n;
  // Before anything is decoded, updating by itself is allowed and files are not; the answer below
  // reverses both.
  EXPECT_TRUE(n.SmiSam());
  EXPECT_FALSE(n.SmiSoubory());
  EXPECT_EQ(n.Popis(), "žádná");
  ASSERT_TRUE(zaklad::dekodujJson(R"({"verze":"2.0.0","otisk":"ff","postaveno":"2026-09-03T15:04:00Z",
      "automaticky":false,"soubory":true})",
                                  n));
  EXPECT_FALSE(n.SmiSam());
  EXPECT_TRUE(n.SmiSoubory());
  EXPECT_EQ(n.Popis(), "2.0.0 · ff · 3. 9. 2026 15:04");
  // Age is judged by the build time, not by the version number. An empty or unreadable time on
  // either side gives false, so it never triggers an update.
  EXPECT_TRUE(n.Novejsi("2026-09-01T00:00:00Z"));
  EXPECT_FALSE(n.Novejsi(""));
  EXPECT_FALSE(n.Novejsi("nesmysl"));
  n.Postaveno = "brzy";
  // An unreadable build time is shown as it came instead of being dropped.
  EXPECT_EQ(n.Popis(), "2.0.0 · ff · brzy");
  EXPECT_FALSE(n.Novejsi("2026-09-01T00:00:00Z"));

  const Volba zakaznik{true, {{"smi_soubory", true}}};
  const Volba zadost{true, {{"smi_soubory", true}, {"smi_restart", true}, {"smi_nahravat", false}}};
  // Navic lists what the request wants beyond the customer's choice: smi_soubory is already
  // granted and smi_nahravat is requested as false, which leaves smi_restart.
  EXPECT_EQ(zakaznik.Navic(zadost), std::vector<std::string>{"smi_restart"});
  // Prunik keeps the keys of both sides and sets true only where both agree, so a right missing on
  // one side comes out as false. The next check shows the same against an empty choice.
  EXPECT_EQ(zakaznik.Prunik(zadost), (Prava{{"smi_soubory", true}, {"smi_restart", false}, {"smi_nahravat", false}}));
  EXPECT_EQ((Volba{true, {{"b", false}, {"a", true}}}.Prunik(Volba{})), (Prava{{"a", false}, {"b", false}}));
  EXPECT_EQ((Volba{}.Navic(Volba{true, {{"z", true}, {"a", true}}})), (std::vector<std::string>{"a", "z"}));

  const Pristup pristup{{{"smi_soubory", "", "", false, false}, {"smi_restart", "", "", true, true}}};
  // SPravem gives the whole current map with one right switched on: smi_restart keeps its true. A
  // key not in the list is added, hence three entries below.
  EXPECT_EQ(pristup.SPravem("smi_soubory"), (Prava{{"smi_soubory", true}, {"smi_restart", true}}));
  EXPECT_EQ(pristup.SPravem("smi_ukoncit").size(), 3u);
}
