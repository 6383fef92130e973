#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "testy/https.hpp"
#include "zaklad/http.hpp"

using namespace zaklad;
using testy::Certifikat;
using testy::HttpsServer;
using testy::Odpoved;
using testy::Pozadavek;

namespace {

class Http : public ::testing::Test {
 protected:
  void SetUp() override { testy::duverujTestoveCA(); }
  HttpKlient klient(Trvani limit = 5s) {
    HttpKlient k;
    k.casovyLimit = limit;
    return k;
  }
};

DruhSelhani druh(const Vysledek<HttpOdpoved>& r) {
  if (r) return static_cast<DruhSelhani>(-1);
  const auto* s = jako<SelhaniSpojeni>(r.error());
  return s ? s->druh : static_cast<DruhSelhani>(-2);
}

}  // namespace

TEST_F(Http, PozadavekAOdpoved) {
  HttpsServer server([](const Pozadavek& p) {
    Odpoved o = Odpoved::json(R"({"ok":true})", 201);
    o.hlavicky.push_back({"X-Ulozeno", p.metoda});
    return o;
  });
  auto r = klient().posli({"PATCH",
                           server.adresa() + "/a/b?x=1",
                           {{"X-Klic", "tajne"}, {"Content-Type", "application/json"}},
                           R"({"a":1})"});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->stav, 201);
  EXPECT_EQ(r->radekStavu, "201 Created");
  EXPECT_EQ(r->hlavicka("x-ulozeno"), "PATCH");
  EXPECT_EQ(r->telo, R"({"ok":true})");
  const Pozadavek p = server.posledni();
  EXPECT_EQ(p.metoda, "PATCH");
  EXPECT_EQ(p.cesta, "/a/b?x=1");
  EXPECT_EQ(p.hlavicka("X-Klic"), "tajne");
  EXPECT_EQ(p.hlavicka("Content-Type"), "application/json");
  EXPECT_EQ(p.telo, R"({"a":1})");
  EXPECT_FALSE(p.ma("Expect"));

  // POST without a body still says its length; nothing adds a form content type.
  ASSERT_TRUE(klient().posli({"POST", server.adresa() + "/prazdne", {}, std::nullopt}));
  EXPECT_EQ(server.posledni().hlavicka("Content-Length"), "0");
  EXPECT_FALSE(server.posledni().ma("Content-Type"));
  ASSERT_TRUE(klient().posli({"GET", server.adresa() + "/g", {}, std::nullopt}));
  EXPECT_EQ(server.posledni().metoda, "GET");
  EXPECT_FALSE(server.posledni().ma("Content-Length"));
}

TEST_F(Http, HlavickaSeZlomemRadkuSeNeposle) {
  HttpsServer server([](const Pozadavek&) { return Odpoved::json("{}"); });
  const std::vector<HttpHlavicka> spatne[] = {
      {{"X-Klic", "klic\r\nX-Podvrh: 1"}},
      {{"X-Klic", "klic\nX-Podvrh: 1"}},
      {{"X-Klic", std::string("klic\0x", 6)}},
      {{"X-Podvrh: 1\r\nX-Klic", "k"}},
      {{"X-Podvrh: 1", "k"}},
  };
  for (const auto& h : spatne) {
    auto r = klient().posli({"GET", server.adresa() + "/x", h, std::nullopt});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("řídicí znaky"), std::string::npos);
  }
  EXPECT_EQ(server.pocet(), 0u);
}

TEST_F(Http, StropTela) {
  const std::size_t strop = 1 << 20;
  HttpsServer server([&](const Pozadavek& p) {
    Odpoved o;
    o.telo.assign(p.cesta == "/presne" ? strop : 3 * strop, 'x');
    return o;
  });
  HttpKlient k = klient();
  auto velka = k.posli({"GET", server.adresa() + "/velka"});
  ASSERT_TRUE(velka) << velka.error().text();
  EXPECT_TRUE(velka->oriznuto);
  EXPECT_EQ(velka->telo.size(), strop);
  auto presne = k.posli({"GET", server.adresa() + "/presne"});
  ASSERT_TRUE(presne);
  EXPECT_FALSE(presne->oriznuto);
  EXPECT_EQ(presne->telo.size(), strop);
}

TEST_F(Http, DruhySelhani) {
  HttpsServer neznama({}, Certifikat::NeznamaAutorita);
  HttpsServer prosly({}, Certifikat::Prosly);
  HttpsServer budouci({}, Certifikat::JesteNeplatny);
  HttpsServer ciziJmeno({}, Certifikat::CiziJmeno);
  testy::MlcenlivyServer mlci;
  HttpsServer pomaly([](const Pozadavek&) {
    Odpoved o;
    o.telo = "pozdě";
    o.zpozdeniTela = 10min;  // until the server stops
    return o;
  });
  // A failure that the server decides comes long before its limit, however loaded the machine:
  // only a server that never answers may end in the time-out.
  struct {
    std::string adresa;
    DruhSelhani druh;
    Trvani limit = 30s;
  } pripady[] = {
      {fmt::format("https://127.0.0.1:{}/", testy::zavrenyPort()), DruhSelhani::Spojeni},
      {neznama.adresa(), DruhSelhani::Certifikat},
      {ciziJmeno.adresa(), DruhSelhani::Certifikat},
      {prosly.adresa(), DruhSelhani::CertifikatMimoPlatnost},
      {budouci.adresa(), DruhSelhani::CertifikatMimoPlatnost},
      {mlci.adresa(), DruhSelhani::CasVyprsel, 300ms},
  };
  for (const auto& p : pripady) {
    auto r = klient(p.limit).posli({"GET", p.adresa});
    EXPECT_EQ(druh(r), p.druh) << p.adresa << ": " << (r ? "" : r.error().text());
    if (!r) { EXPECT_FALSE(jako<SelhaniSpojeni>(r.error())->poHlavickach); }
  }
  // The body never comes, so every attempt ends in the time-out; a loaded machine may spend a short
  // limit before the headers are in, so it doubles until they were.
  for (Trvani limit = 300ms;; limit *= 2) {
    auto r = klient(limit).posli({"GET", pomaly.adresa()});
    ASSERT_EQ(druh(r), DruhSelhani::CasVyprsel) << r.error().text();
    EXPECT_NE(r.error().text().find("GET \"" + pomaly.adresa() + "\": "), std::string::npos) << r.error().text();
    if (jako<SelhaniSpojeni>(r.error())->poHlavickach) break;
    ASSERT_LT(limit, 20s) << "hlavičky nepřišly";
  }
}

// With no limit on the whole exchange, only the connection's own limit can end a request that a
// silent server never answers (a stop after 30 s ends one that ignores it, as a failure).
TEST_F(Http, CasovyLimitSpojeniZvlast) {
  testy::MlcenlivyServer mlci;
  HttpKlient k = klient(0s);
  k.limitSpojeni = 200ms;
  std::stop_source vzdat;
  k.zastaveni = vzdat.get_token();
  auto f = std::async(std::launch::async, [&] { return k.posli({"GET", mlci.adresa()}); });
  if (f.wait_for(30s) != std::future_status::ready) {
    vzdat.request_stop();
    ADD_FAILURE() << "limit spojení nezabral";
  }
  EXPECT_EQ(druh(f.get()), DruhSelhani::CasVyprsel);
}

// A stop breaks a request off (here one the server holds for a minute) long before its time-out;
// with a stop that never comes a request goes as any other.
TEST_F(Http, ZastaveniPreruziPozadavek) {
  HttpsServer server([](const Pozadavek&) { return Odpoved{200, "", {}, "tělo"}; });
  std::stop_source nikdy;
  HttpKlient k = klient(60s);
  k.zastaveni = nikdy.get_token();
  auto r = k.posli({"GET", server.adresa() + "/"});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->stav, 200);
  EXPECT_EQ(r->telo, "tělo");

  HttpsServer pomaly([](const Pozadavek&) {
    Odpoved o{200, "", {}, "pozdě"};
    o.zpozdeni = 60s;
    return o;
  });
  std::stop_source stop;
  k.zastaveni = stop.get_token();
  auto f = std::async(std::launch::async, [&] { return k.posli({"GET", pomaly.adresa() + "/"}); });
  // The stop comes once the request is on the server: one stopped before it started proves nothing.
  ASSERT_TRUE(pomaly.pockejNa(1, 30s));
  stop.request_stop();
  const bool vcas = f.wait_for(10s) == std::future_status::ready;
  pomaly.zastav();  // wakes the held answer, so a client that ignored the stop ends too
  ASSERT_TRUE(vcas) << "zastavení požadavek nepřerušilo";
  EXPECT_FALSE(f.get());
}

TEST_F(Http, PresmerovaniJenNaPozadaniABezTajemstviJinam) {
  HttpsServer cil([](const Pozadavek&) { return Odpoved{200, "", {}, "cíl"}; });
  HttpsServer zdroj([&](const Pozadavek& p) {
    if (p.cesta == "/doma") return Odpoved{302, "", {{"Location", "/tady"}}, ""};
    if (p.cesta == "/tady") return Odpoved{200, "", {}, "doma"};
    if (p.cesta == "/telo") return Odpoved{307, "", {{"Location", cil.adresa() + "/telo"}}, ""};
    return Odpoved{302, "", {{"Location", cil.adresa() + "/jinde"}}, ""};
  });
  const std::vector<HttpHlavicka> tajne = {{"Authorization", "Bearer t"}, {"X-Klic", "k", true}, {"X-Verejna", "v"}};

  auto bez = klient().posli({"GET", zdroj.adresa() + "/pryc", tajne});
  ASSERT_TRUE(bez);
  EXPECT_EQ(bez->stav, 302);
  EXPECT_EQ(cil.pocet(), 0u);

  HttpKlient k = klient();
  k.presmerovani = true;
  auto doma = k.posli({"GET", zdroj.adresa() + "/doma", tajne});
  ASSERT_TRUE(doma);
  EXPECT_EQ(doma->telo, "doma");
  EXPECT_EQ(zdroj.posledni().hlavicka("Authorization"), "Bearer t");  // the same server keeps them

  auto jinde = k.posli({"POST", zdroj.adresa() + "/pryc", tajne, "{}"});
  ASSERT_TRUE(jinde);
  EXPECT_EQ(jinde->telo, "cíl");
  EXPECT_EQ(jinde->adresa, cil.adresa() + "/jinde");
  const Pozadavek p = cil.posledni();
  EXPECT_EQ(p.metoda, "GET");
  EXPECT_FALSE(p.ma("Authorization"));
  EXPECT_FALSE(p.ma("X-Klic"));
  EXPECT_EQ(p.hlavicka("X-Verejna"), "v");

  auto telo = k.posli({"PUT", zdroj.adresa() + "/telo", tajne, "tajny klic"});
  ASSERT_TRUE(telo);
  EXPECT_EQ(telo->stav, 307);  // not carried to another server
  EXPECT_EQ(cil.pocet(), 1u);
}

TEST_F(Http, SdilenyPrenosPouzijeSpojeniZnovu) {
  HttpsServer server([](const Pozadavek&) { return Odpoved{200, "", {}, "ok"}; });
  HttpKlient a = klient();
  HttpKlient b = a;
  b.casovyLimit = 30s;  // another time-out, the same connections
  ASSERT_TRUE(a.posli({"GET", server.adresa() + "/1"}));
  ASSERT_TRUE(b.posli({"GET", server.adresa() + "/2"}));
  HttpKlient jiny = klient();
  ASSERT_TRUE(jiny.posli({"GET", server.adresa() + "/3"}));
  auto p = server.pozadavky();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].spojeni, p[1].spojeni);
  EXPECT_NE(p[0].spojeni, p[2].spojeni);
}

TEST(Adresy, MistniHostAEscapovani) {
  for (const char* h :
       {"localhost", "LOCALHOST.", "a.localhost", "127.0.0.1", "127.8.9.1", "::1", "[::1]", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(jeMistniHost(h)) << h;
  }
  for (const char* h : {"", "example.com", "localhost.example", "10.0.0.1", "128.0.0.1", "::2", "0.0.0.0"}) {
    EXPECT_FALSE(jeMistniHost(h)) << h;
  }
  EXPECT_EQ(escapujDotaz("a b&c=d/é~"), "a+b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(escapujUsek("a b/c?d&e:f"), "a%20b%2Fc%3Fd&e:f");
  auto c = rozeberAdresu("HTTPS://[::1]:8443/x/y?q=1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->schema, "https");
  EXPECT_EQ(c->host, "::1");
  EXPECT_EQ(c->port, "8443");
  EXPECT_EQ(c->cesta, "/x/y");
  EXPECT_EQ(c->dotaz, "q=1");
  EXPECT_FALSE(rozeberAdresu("není adresa"));
}
