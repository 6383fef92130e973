/*
 * These tests run a Klient against local test servers, so each request passes through the whole
 * request core before its result is judged. The servers' recorded requests show what was sent, and
 * the returned Vysledek shows which typed error a status, a broken body or a failed connection
 * became. Build values, the replaced otisk and the captured log are state outside the client, so a
 * test sets them before the call. Clients that need a short time-out or a stop token get it
 * through Http after Novy has built them.
 */
#include <gtest/gtest.h>

#include "portal/zkousky_test.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "verze/verze.hpp"

using namespace portal;
using zkousky::Portal;

namespace {

// Build values for one test, put back afterwards.
struct JineSestaveni {
  // The old values are copied into puvodni before the body installs the new ones; the other way
  // round the destructor would put the test values back.
  explicit JineSestaveni(verze::Hodnoty h) : puvodni(verze::Vestavene()) { verze::NastavVestavene(std::move(h)); }
  ~JineSestaveni() { verze::NastavVestavene(puvodni); }
  verze::Hodnoty puvodni;
};

// A success and an error of another type both give null, so one ASSERT_TRUE on the pointer rules
// out both. The pointer is read only while the caller's result still holds that error.
const portal::Chyba* chybaPortalu(const zaklad::Vysledek<void>& r) {
  return r ? nullptr : zaklad::jako<portal::Chyba>(r.error());
}

}  // namespace

// The rows show which inputs control which headers. Authorization needs only a token, while the
// three build headers go together: an empty token (row 1), an empty second value (row 3) or an
// empty third value (row 4) drops all of them. The otisk header depends on its own value alone.
TEST(Jadro, AdresaAHlavicky) {
  Portal p;
  const std::string stamp = "2026-09-03T13:04:00Z";
  struct {
    std::string token;
    verze::Hodnoty sestaveni;
    std::optional<std::string> otisk;
    bool autorizace, sestavovaci, maOtisk;
  } pripady[] = {
      {"", {"1.2.3", "abc123", stamp}, "ab12", false, false, true},
      {"tok", {"1.2.3", "abc123", stamp}, "ab12", true, true, true},
      {"tok", {"1.2.3", "", stamp}, "ab12", true, false, true},
      {"tok", {"1.2.3", "abc123", ""}, "", true, false, false},
  };
  for (const auto& c : pripady) {
    // The guard ends with each pass, so every row saves and restores the values that stood before
    // the test, not those of the previous row.
    JineSestaveni s(c.sestaveni);
    sys::NahradOtisk(c.otisk);
    // Three slashes show that Novy strips the whole run and not just one; any left over would
    // stand before the "/" that starts the path.
    const Klient k = Novy(p.adresa() + "///", c.token);
    EXPECT_EQ(k.Adresa, p.adresa());
    ASSERT_TRUE(k.zeptejSe("GET", "/api/x?y=1"));
    const auto q = p.posledni();
    EXPECT_EQ(q.cesta, "/api/x?y=1");
    EXPECT_EQ(q.hlavicka("Accept"), "application/json");
    EXPECT_EQ(q.hlavicka("Content-Type"), "application/json");
    EXPECT_EQ(q.hlavicka("X-Platforma"), "linux");
    EXPECT_EQ(q.hlavicka("X-System"), sys::Nazev());
    EXPECT_EQ(q.hlavicka("X-Zarizeni"), sys::JmenoPocitace());
    EXPECT_EQ(q.ma("X-Zarizeni-Otisk"), c.maOtisk);
    if (c.maOtisk) { EXPECT_EQ(q.hlavicka("X-Zarizeni-Otisk"), *c.otisk); }
    EXPECT_EQ(q.ma("Authorization"), c.autorizace);
    if (c.autorizace) { EXPECT_EQ(q.hlavicka("Authorization"), "Bearer " + c.token); }
    for (const char* h : {"X-Verze", "X-Otisk", "X-Postaveno"}) EXPECT_EQ(q.ma(h), c.sestavovaci) << h;
    if (c.sestavovaci) {
      EXPECT_EQ(q.hlavicka("X-Verze"), "1.2.3");
      EXPECT_EQ(q.hlavicka("X-Otisk"), "abc123");
      EXPECT_EQ(q.hlavicka("X-Postaveno"), stamp);
    }
  }
  // The guard covers build values only, so the replaced otisk is cleared separately after the last
  // row.
  sys::NahradOtisk(std::nullopt);
  // A body goes as compact JSON.
  ASSERT_TRUE(Novy(p.adresa(), "").zeptejSe("PUT", "/b", zaklad::Json{{"a", 1}, {"b", "č"}}));
  EXPECT_EQ(p.posledni().telo, R"({"a":1,"b":"č"})");
}

// One client meets a range of error bodies: full JSON, HTML, an empty "error" and an empty object.
// Each must still become a portal::Chyba, with the status deciding the class and the body adding
// only what it really contains.
TEST(Jadro, ChyboveOdpovedi) {
  Portal p;
  p.json("GET /401", R"({"error":"přihlášení vypršelo","parovat":true,"duvod_kod":"token"})", 401);
  // A body that is not JSON has no message, so the text falls back to the status. The body is
  // still kept whole in Telo, and Soubor finds no address in it.
  p.odpoved("GET /502", {502, "", {{"Content-Type", "text/html"}}, "<html>chyba</html>"});
  p.json("GET /426", R"({"error":"stará","duvod_kod":"stara_aplikace","soubor":"https://x/v.exe"})", 426);
  // Same status as the route before but another reason code: JeStaraAplikace needs both 426 and
  // "stara_aplikace".
  p.json("GET /426jinak", R"({"error":"stará","duvod_kod":"jiny"})", 426);
  p.json("GET /429", R"({"error":""})", 429);
  p.json("GET /408", "{}", 408);
  const Klient k = Novy(p.adresa(), "t");

  auto r = k.zeptejSe("GET", "/401");
  auto* c = chybaPortalu(r);
  ASSERT_TRUE(c);
  EXPECT_EQ(r.error().text(), "přihlášení vypršelo");
  EXPECT_EQ(c->Error(), "přihlášení vypršelo");
  EXPECT_TRUE(c->JeNeprihlaseny());
  EXPECT_TRUE(c->ChceParovani());
  EXPECT_EQ(c->DuvodKod, "token");

  r = k.zeptejSe("GET", "/502");
  c = chybaPortalu(r);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Hlaska, "portál odpověděl 502");
  EXPECT_TRUE(c->JePoruchaServeru());
  EXPECT_FALSE(c->ChceParovani());
  EXPECT_EQ(c->Telo, "<html>chyba</html>");
  EXPECT_EQ(c->Soubor(), "");

  // The assignment inside the argument keeps the result alive in r while c is read; a temporary
  // passed directly would be gone at the end of the statement.
  c = chybaPortalu(r = k.zeptejSe("GET", "/426"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->JeStaraAplikace());
  EXPECT_EQ(c->Soubor(), "https://x/v.exe");
  c = chybaPortalu(r = k.zeptejSe("GET", "/426jinak"));
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->JeStaraAplikace());
  c = chybaPortalu(r = k.zeptejSe("GET", "/429"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->JePoruchaServeru());
  EXPECT_EQ(c->Hlaska, "portál odpověděl 429");  // an empty "error" does not count
  c = chybaPortalu(r = k.zeptejSe("GET", "/408"));
  ASSERT_TRUE(c);
  // 408 is below 500 and is not 429, so it does not count as a server failure even though it
  // reports a time-out.
  EXPECT_FALSE(c->JePoruchaServeru());

  // The answer record stays as it was.
  zaklad::Json j = zaklad::Json{{"a", "puvodni"}};
  // An error status returns before any decoding, so a caller's record keeps its earlier content
  // when a request fails.
  EXPECT_FALSE(k.zeptejSe("GET", "/401", std::nullopt, &j));
  EXPECT_EQ(j, (zaklad::Json{{"a", "puvodni"}}));
}

TEST(Jadro, KonecneChybyAVypadky) {
  // The list mixes final refusals with statuses near them, such as 400, 405 and 408, so widening
  // the rule to the whole 4xx range would fail here.
  for (int stav : {400, 401, 403, 404, 405, 408, 409, 413, 422, 426, 429, 500, 503}) {
    // The error is wrapped in context first, because callers pass wrapped errors and the
    // predicates must find the typed detail underneath.
    const zaklad::Chyba c = zaklad::obal("dotaz na verzi", chybaZOdpovedi(stav, ""));
    const bool konecna = stav == 401 || stav == 403 || stav == 404 || stav == 409 || stav == 413 || stav == 422;
    EXPECT_EQ(JeKonecnaChyba(c), konecna) << stav;
    EXPECT_FALSE(JeVypadekSite(c));
  }
  const zaklad::Chyba vypadek = zaklad::obal("kontext", chybaSpojeni(zaklad::Chyba("x")));
  EXPECT_TRUE(JeVypadekSite(vypadek));
  EXPECT_FALSE(JeKonecnaChyba(vypadek));
  // An error with no typed detail is not final, so a caller that decides on retries by this
  // predicate would not stop on it.
  EXPECT_FALSE(JeKonecnaChyba(zaklad::Chyba("obyčejná")));
}

TEST(Jadro, CteniOdpovedi) {
  Portal p;
  p.odpoved("GET /html", {200, "", {}, "<html>ne</html>"});
  // The key in capitals still fills Jmeno, and the unknown key is skipped together with the nested
  // values under it.
  p.json("GET /lenient", R"({"JMENO":"Eva","neznamy":[1,{"x":2}],"admin":true})");
  // The text around the filler is 25 bytes long, so this body has 1,048,576 + 25 = 1,048,601 bytes
  // and passes the limit. The later one has 1,048,576 - 40 + 25 = 1,048,561 bytes and stays 15
  // below it.
  std::string obrovska = R"({"jmeno":"Eva","vata":")" + std::string(StropOdpovedi, 'x') + "\"}";
  p.json("GET /velka", obrovska);
  p.json("GET /skorovelka", R"({"jmeno":"Eva","vata":")" + std::string(StropOdpovedi - 40, 'x') + "\"}");
  const Klient k = Novy(p.adresa(), "");

  Ucet u;
  auto r = k.zeptejSe("GET", "/html", std::nullopt, &u);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("odpověď portálu se nepodařilo přečíst: ")) << r.error().text();
  EXPECT_TRUE(k.zeptejSe("GET", "/html"));  // without a record the body does not matter

  ASSERT_TRUE(k.zeptejSe("GET", "/lenient", std::nullopt, &u));
  EXPECT_EQ(u.Jmeno, "Eva");
  EXPECT_TRUE(u.Admin);

  // A fresh record, so the name read from the earlier answer cannot make the last check pass.
  Ucet v;
  r = k.zeptejSe("GET", "/velka", std::nullopt, &v);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("odpověď portálu se nepodařilo přečíst: "));
  ASSERT_TRUE(k.zeptejSe("GET", "/skorovelka", std::nullopt, &v));
  EXPECT_EQ(v.Jmeno, "Eva");
}

// Text and number forms of an integer are equal, and null or empty text counts as 0. A fraction, a
// boolean or an object is refused, not rounded or converted, and the message quotes the value that
// came.
TEST(Jadro, TolerantniCislo) {
  struct {
    const char* json;
    std::optional<std::int64_t> cislo;
    const char* chyba;
  } pripady[] = {
      {"42", 42, nullptr},
      {"\"42\"", 42, nullptr},
      {"\"\"", 0, nullptr},
      {"null", 0, nullptr},
      {"\"-7\"", -7, nullptr},
      {"\"+7\"", 7, nullptr},
      {"\"4x\"", std::nullopt, "čekalo se celé číslo, přišel řetězec \"4x\""},
      {"4.5", std::nullopt, "čekalo se celé číslo, přišlo 4.5"},
      {"true", std::nullopt, "čekalo se celé číslo, přišlo true"},
      {"{}", std::nullopt, "čekalo se celé číslo, přišlo {}"},
  };
  for (const auto& c : pripady) {
    auto v = ctiCislo(zaklad::Json::parse(c.json));
    ASSERT_EQ(v.has_value(), c.cislo.has_value()) << c.json;
    if (v) {
      EXPECT_EQ(*v, *c.cislo) << c.json;
    } else {
      EXPECT_EQ(v.error().text(), c.chyba);
    }
  }
  // The same tolerance inside a record: the id arrives as the text "15" and is written back as a
  // number. The first nine characters, up to the comma after 15, show that it has no quotes.
  Relace r;
  ASSERT_TRUE(zaklad::dekodujJson(R"({"id":"15","relace":"r1"})", r));
  EXPECT_EQ(r.Zaznam(), 15);
  EXPECT_EQ(r.NazevRelace, "r1");
  EXPECT_EQ(zaklad::zakodujJson(r).substr(0, 9), R"({"id":15,)");
  // The decoder may put its own context around the message, so the inner text is searched for
  // instead of compared whole.
  auto spatne = zaklad::dekodujJson(R"({"id":"4x"})", r);
  ASSERT_FALSE(spatne);
  EXPECT_NE(spatne.error().text().find("přišel řetězec \"4x\""), std::string::npos);
}

TEST(Jadro, VypadkySpojeni) {
  // The test authority is trusted before any request, so the expired certificate is judged by its
  // dates and only the unknown authority fails on trust.
  testy::duverujTestoveCA();
  testy::HttpsServer neznama({}, testy::Certifikat::NeznamaAutorita);
  testy::HttpsServer prosla({}, testy::Certifikat::Prosly);
  testy::MlcenlivyServer mlci;
  struct {
    std::string adresa;
    DruhVypadku druh;
    const char* hlaska;
  } pripady[] = {
      {fmt::format("https://127.0.0.1:{}", testy::zavrenyPort()), DruhVypadku::Sit,
       "server není k zastižení — zkontroluj připojení k internetu"},
      {mlci.adresa(), DruhVypadku::Cas, "portál neodpovídá včas — zkus to prosím znovu"},
      {neznama.adresa(), DruhVypadku::Certifikat,
       "certifikát portálu se nepodařilo ověřit — nejsi na cizí síti, která hlídá provoz?"},
      {prosla.adresa(), DruhVypadku::Platnost,
       "certifikát portálu je podle tohohle počítače mimo platnost — zkontroluj datum a čas"},
  };
  for (const auto& c : pripady) {
    testy::ZachytLogu log;
    Klient k = Novy(c.adresa, "t");
    // Novy has filled Http, so it can be changed directly. Without the short limit the silent
    // server would hold the test for the default 20 s.
    k.Http->casovyLimit = std::chrono::milliseconds(400);
    auto r = k.zeptejSe("GET", "/api/aplikace/ja");
    ASSERT_FALSE(r);
    const auto* s = zaklad::jako<ChybaSpojeni>(r.error());
    ASSERT_TRUE(s) << r.error().text();
    EXPECT_EQ(s->Druh, c.druh) << c.adresa;
    EXPECT_EQ(r.error().text(), c.hlaska);
    // Each is a connection failure; only a certificate that fails is not a plain outage.
    const zaklad::Chyba obalena = zaklad::obal("kontext", r.error());
    EXPECT_TRUE(JeVypadekSite(obalena));
    EXPECT_EQ(JeChybaCertifikatu(obalena), c.druh == DruhVypadku::Certifikat || c.druh == DruhVypadku::Platnost);
    // One failed request leaves exactly one warning; the fresh capture in each pass keeps the rows
    // from counting each other's lines.
    ASSERT_EQ(log.radky().size(), 1u);
    EXPECT_TRUE(log.radky()[0].starts_with("⚠ spojení s portálem selhalo: ")) << log.radky()[0];
  }
  // The body breaking off is a read failure, not a connection failure.
  testy::HttpsServer pomaly([](const testy::Pozadavek&) {
    testy::Odpoved o;
    o.telo = "{}";
    // The delay of 4 s is longer than the client's limit of 1.5 s, so the headers arrive in time
    // and the wait for the body is what fails.
    o.zpozdeniTela = std::chrono::seconds(4);
    return o;
  });
  Klient k = Novy(pomaly.adresa(), "");
  // Long enough for the handshake on a busy machine, so it is the body that runs out of time.
  k.Http->casovyLimit = std::chrono::milliseconds(1500);
  auto r = k.zeptejSe("GET", "/x");
  ASSERT_FALSE(r);
  EXPECT_FALSE(JeVypadekSite(r.error()));

  // A request its caller broke off (the application ends) is no outage to warn about.
  testy::ZachytLogu log;
  std::stop_source stop;
  Klient zastaveny = Novy(mlci.adresa(), "t");
  zastaveny.Http->zastaveni = stop.get_token();
  // The stop is requested before the call, so the result does not depend on timing. The error is
  // still a ChybaSpojeni; only the warning is left out.
  stop.request_stop();
  auto z = zastaveny.zeptejSe("GET", "/api/aplikace/ja");
  ASSERT_FALSE(z);
  EXPECT_TRUE(JeVypadekSite(z.error()));
  EXPECT_TRUE(log.radky().empty()) << log.radky()[0];
}

TEST(Jadro, PrihlasovaciUdajeJenBezpecneANikdyPresPresmerovani) {
  Portal p, cizi;
  // http to another computer is refused before anything is sent, whatever the environment says.
  {
    testy::Promenna v("VORLANEX_NEZABEZPECENE", "1");
    auto r = Novy("http://portal.example", "tajny").zeptejSe("GET", "/api/aplikace/ja");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("nezabezpečená"), std::string::npos);
    // The scheme counts too: ftp is refused even for this computer's own address.
    EXPECT_FALSE(Novy("ftp://127.0.0.1", "").zeptejSe("GET", "/x"));
  }
  testy::HttpsServer prosty([](const testy::Pozadavek&) { return testy::Odpoved::json("{}"); },
                            testy::Certifikat::Platny, false);
  EXPECT_TRUE(Novy(prosty.adresa(), "t").zeptejSe("GET", "/x"));  // http on this computer is fine
  EXPECT_EQ(prosty.posledni().hlavicka("Authorization"), "Bearer t");

  // A 307 asks for the same method and body at the new address, so following it would hand the
  // "klic" in the body to the second server. Its request count of zero shows that nothing reached
  // it.
  p.odpoved("POST /api/stroj/verze", {307, "", {{"Location", cizi.adresa() + "/ukradeno"}}, ""});
  Nabidka n;
  auto r = Novy(p.adresa(), "tajny").zeptejSe("POST", "/api/stroj/verze", zaklad::Json{{"klic", "k"}}, &n);
  EXPECT_FALSE(r);  // a redirect is no answer
  EXPECT_EQ(cizi.pocet(), 0u);
}

// Each list and map of an answer is bounded by its number of elements, checked before it is sized:
// a megabyte of empty records would take gigabytes once decoded. Every answer that fails to decode
// leaves a log line naming the request.
TEST(Jadro, SeznamyOdpovediMajiStropPrvku) {
  // Builds a JSON list of n copies of one element: n = 3 with "{}" gives [{},{},{}], and n = 0
  // gives [].
  auto prvky = [](std::size_t n, std::string_view prvek) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += ',';
      s += prvek;
    }
    return s + "]";
  };
  // The calls return different types; dropping the value and keeping the error lets one table hold
  // them all.
  const auto bezHodnoty = [](const auto& r) -> zaklad::Vysledek<void> {
    if (!r) return zaklad::selhani(r.error());
    return zaklad::ok();
  };
  std::string volby;
  // Running up to and including StropPrvku gives 10,001 keys, one over the limit. The keys v0 to
  // v10000 are distinct, so none can fall together as a duplicate.
  for (std::size_t i = 0; i <= StropPrvku; ++i) volby += fmt::format("{}\"v{}\":{{}}", i ? "," : "", i);
  Portal p;
  const Klient k = Novy(p.adresa(), "tok");
  struct {
    const char* co;
    std::string kde, telo;
    std::function<zaklad::Vysledek<void>()> volani;
    bool velka;
  } pripady[] = {
      {"stroje na stropu", "GET /api/aplikace/stroje", R"({"stroje":)" + prvky(StropPrvku, "{}") + "}",
       [&] { return bezHodnoty(k.Stroje()); }, false},
      {"stroje přes strop", "GET /api/aplikace/stroje", R"({"stroje":)" + prvky(StropPrvku + 1, "{}") + "}",
       [&] { return bezHodnoty(k.Stroje()); }, true},
      {"megabajt prázdných strojů", "GET /api/aplikace/stroje",
       R"({"stroje":)" + prvky((StropOdpovedi - 20) / 3, "{}") + "}", [&] { return bezHodnoty(k.Stroje()); }, true},
      {"technici jednoho stroje", "GET /api/aplikace/stroje",
       R"({"stroje":[{"id":1,"technici":)" + prvky(StropPrvku + 1, R"("a")") + "}]}",
       [&] { return bezHodnoty(k.Stroje()); }, true},
      {"stránka relací", "GET /api/aplikace/relace", R"({"relace":)" + prvky(StropPrvku + 1, "{}") + "}",
       [&] { return bezHodnoty(k.StrankaHistorie(false, 1, 10, "", "", "", "", "")); }, true},
      {"volby organizace", "GET /api/aplikace/ja", R"({"organizace":{"volby":{)" + volby + "}}}",
       [&] { return bezHodnoty(k.Ja()); }, true},
  };
  for (auto& c : pripady) {
    SCOPED_TRACE(c.co);
    // Several rows share a route, so each sets its answer just before its own call.
    p.json(c.kde, c.telo);
    testy::ZachytLogu log;
    auto r = c.volani();
    if (!c.velka) {
      EXPECT_TRUE(r) << r.error().text();
      continue;
    }
    ASSERT_FALSE(r);
    // The user's text carries no numbers; the limit and the request appear only in the log line
    // checked below.
    EXPECT_EQ(r.error().text(), "odpověď portálu je příliš velká");
    EXPECT_NE(zaklad::jako<zaklad::PrilisMnohoPrvku>(r.error()), nullptr);
    const auto radky = log.radky();
    const std::string cesta = c.kde.substr(c.kde.find(' ') + 1);
    EXPECT_TRUE(std::ranges::any_of(radky, [&](const std::string& l) {
      return l.find("odpověď portálu na GET " + cesta + " se nepodařilo přečíst") != std::string::npos &&
             l.find("nejvýš smí 10000") != std::string::npos;
    })) << testing::PrintToString(radky);
  }

  // An answer that does not decode for another reason says why in the log too (the query left out).
  p.json("GET /api/aplikace/relace", R"({"relace":[{"id":"x"}]})");
  testy::ZachytLogu log;
  auto r = k.StrankaHistorie(false, 1, 10, "", "", "", "", "Nováková");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().find("odpověď portálu se nepodařilo přečíst: ") != std::string::npos)
      << r.error().text();
  const auto radky = log.radky();
  ASSERT_EQ(radky.size(), 1u) << testing::PrintToString(radky);
  EXPECT_NE(radky[0].find("odpověď portálu na GET /api/aplikace/relace se nepodařilo přečíst: "), std::string::npos)
      << radky[0];
  // "Nov" is plain ASCII and would look the same in a percent-encoded query, so this check catches
  // the searched name in raw and in encoded form.
  EXPECT_EQ(radky[0].find("Nov"), std::string::npos) << radky[0];
}
