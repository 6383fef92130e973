/*
 * Runs the one-time help calls and the event channel against local servers and checks both the
 * decoded results and the requests that went out. Portal returns canned replies per method and
 * path, and a later p.json for the same path replaces the earlier one, so the order of steps
 * within a test matters. Request counts taken before a call show that it sent nothing.
 */
#include <gtest/gtest.h>

#include "portal/zkousky_test.hpp"

using namespace portal;
using nlohmann::json;
using zkousky::Portal;

TEST(Jednorazova, OhlaseniOdpovedAKonec) {
  Portal p;
  p.json("POST /api/jednorazova/ohlas",
         R"({"kod":"123 456","tajemstvi":"s","turn":{"url":"turn:x","uzivatel":"u","heslo":"h"},
             "cekarna":{"sluzba":"https://c","kdo":"m1"}})");
  auto o = OhlasSe(p.adresa(), std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Kod, "123 456");
  ASSERT_TRUE(o->Turn);
  EXPECT_TRUE(o->Turn->Plna());
  ASSERT_TRUE(o->Cekarna);
  EXPECT_FALSE(o->Cekarna->Pouzitelne());  // no token
  // The whole body is compared, so an added or missing field fails the test; the absent prekazky
  // must arrive as null.
  EXPECT_EQ(zkousky::telo(p.posledni()), (json{{"zarizeni", sys::JmenoPocitace()},
                                               {"platforma", "linux"},
                                               {"system", sys::Nazev()},
                                               {"prekazky", nullptr}}));
  ASSERT_TRUE(OhlasSe(p.adresa(), std::vector<std::string>{"zamcena_obrazovka"}));
  EXPECT_EQ(zkousky::telo(p.posledni())["prekazky"], json::array({"zamcena_obrazovka"}));
  // One-time calls carry no token, so there must be no Authorization header.
  EXPECT_FALSE(p.posledni().ma("Authorization"));

  p.json("POST /api/jednorazova/odpoved", R"({"id":3,"relace":"r","cekame":false})");
  auto r = Odpovez(p.adresa(), "s", "z7", true, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->NazevRelace, "r");
  EXPECT_EQ(zkousky::telo(p.posledni()),
            (json{{"tajemstvi", "s"}, {"zadost_id", "z7"}, {"povoleno", true}, {"navrat", false}}));

  // Both calls lack one of the required values, so the count must not move.
  const auto pred = p.pocet();
  OhlasKonec("", "s", "zakaznik");
  OhlasKonec(p.adresa(), "", "zakaznik");
  EXPECT_EQ(p.pocet(), pred);
  // The reply is a 500, yet OhlasKonec reports nothing; only the request can be checked.
  p.json("POST /api/jednorazova/konec", "{}", 500);
  OhlasKonec(p.adresa(), "s", "technik");
  EXPECT_EQ(p.posledni().cesta, "/api/jednorazova/konec");
  EXPECT_EQ(zkousky::telo(p.posledni()), (json{{"tajemstvi", "s"}, {"duvod", "technik"}}));
}

TEST(Jednorazova, CekarnaPredPortalem) {
  Portal p;
  // The path picks the reply. The default body of 100 KiB is over the 64 KiB cap, so that wait can
  // only succeed on its status.
  testy::HttpsServer cekarna([](const testy::Pozadavek& q) {
    if (q.cesta.find("zakaz") != std::string::npos) return testy::Odpoved{403};
    if (q.cesta.find("prazdno") != std::string::npos) return testy::Odpoved{204};
    return testy::Odpoved{200, "", {}, std::string(100 << 10, 'x')};
  });
  p.json("POST /api/jednorazova/cekam",
         R"({"stav":"zada","kdo":"Eva","zadost_id":"z1","plati_vterin":30,"firma":"F"})");

  // A cut-off body and an empty 204 must both lead on to the portal. The doubled slash at the end
  // of the address has to disappear.
  for (const char* kdo : {"m 1/&x", "prazdno"}) {
    auto r = PockejNaZadostVCekarne(p.adresa(), "s", {"a"}, MistoVCekarne{cekarna.adresa() + "//", kdo, "tk"});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->Id, "z1");
    EXPECT_EQ(r->PlatiVterin, 30);
    EXPECT_EQ(r->Kdo, "Eva");
    EXPECT_EQ(r->Firma, "F");
    const auto c = cekarna.posledni();
    EXPECT_EQ(c.metoda, "GET");
    EXPECT_EQ(c.hlavicka("X-Klic"), "tk");
    EXPECT_EQ(zkousky::telo(p.posledni()), (json{{"tajemstvi", "s"}, {"prekazky", {"a"}}, {"drz", false}}));
  }
  // The first loop pass: the slash in the name becomes %2F and so stays within one path segment,
  // while & may remain in a path.
  EXPECT_EQ(cekarna.pozadavky()[0].cesta, "/jednorazova/m%201%2F&x");

  const auto pred = p.pocet();
  auto r = PockejNaZadostVCekarne(p.adresa(), "s", {}, MistoVCekarne{cekarna.adresa(), "zakaz", "tk"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "čekárna odmítla čekání (403)");
  EXPECT_EQ(p.pocet(), pred);  // the portal is not asked after a failure

  const auto cekarnaPred = cekarna.pocet();
  // An empty token makes the place unusable, so the waiting room is skipped and the portal is
  // asked to hold the call.
  r = PockejNaZadostVCekarne(p.adresa(), "s", {}, MistoVCekarne{cekarna.adresa(), "m1", ""});
  ASSERT_TRUE(r);
  EXPECT_EQ(cekarna.pocet(), cekarnaPred);
  EXPECT_EQ(zkousky::telo(p.posledni())["drz"], true);

  // The zadost_id must be ignored because the state is not "zada".
  p.json("POST /api/jednorazova/cekam", R"({"stav":"nic","zadost_id":"z2"})");
  r = PockejNaZadostVCekarne(p.adresa(), "s", {}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Id, "");

  // Nothing listens on the port, so the failure comes before any headers and counts as an outage.
  auto vypadek = PockejNaZadostVCekarne(
      p.adresa(), "s", {}, MistoVCekarne{fmt::format("https://127.0.0.1:{}", testy::zavrenyPort()), "m", "t"});
  ASSERT_FALSE(vypadek);
  EXPECT_TRUE(JeVypadekSite(vypadek.error()));
}

TEST(KanalUdalosti, DlouheCekani) {
  testy::duverujTestoveCA();
  // The od value in the query picks the reply; the token is checked first, so a wrong one gets 401
  // whatever the number.
  testy::HttpsServer kanal([](const testy::Pozadavek& q) {
    if (q.hlavicka("X-Klic") != "tk") return testy::Odpoved{401};
    if (q.cesta.find("od=9") != std::string::npos) return testy::Odpoved{204};
    if (q.cesta.find("od=5") != std::string::npos) return testy::Odpoved{500};
    if (q.cesta.find("od=6") != std::string::npos) return testy::Odpoved::json("{" + std::string(5000, ' ') + "}");
    return testy::Odpoved::json(R"({"poradi":12,"druh":"stroje"})");
  });
  const Kanal k{kanal.adresa() + "/", "eva nováková&x=1", "tk", 0, 0};

  auto u = CekejNaUdalost(k, 11);
  ASSERT_TRUE(u) << u.error().text();
  ASSERT_TRUE(*u);
  EXPECT_EQ((*u)->Poradi, 12u);
  EXPECT_EQ((*u)->Druh, "stroje");
  const auto q = kanal.posledni();
  // In a query the space turns into + and á into its two UTF-8 bytes. Escaped & and = keep the
  // name from adding a parameter of its own.
  EXPECT_EQ(q.cesta, "/udalosti?kdo=eva+nov%C3%A1kov%C3%A1%26x%3D1&od=11");
  EXPECT_EQ(q.hlavicka("Accept"), "application/json");

  u = CekejNaUdalost(k, 9);
  ASSERT_TRUE(u);
  // The call succeeded but the inner optional is empty: no event came.
  EXPECT_FALSE(*u);
  u = CekejNaUdalost(k, 5);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().text(), "kanál vrátil 500 Internal Server Error");
  EXPECT_FALSE(CekejNaUdalost(k, 6));  // more than 4096 bytes of event

  Kanal spatny = k;
  spatny.Token = "jiny";
  u = CekejNaUdalost(spatny, 1);
  ASSERT_FALSE(u);
  EXPECT_TRUE(zaklad::je(u.error(), KanalNeznaToken()));

  // Both fail before a request is made, the second because its Kdo is empty.
  EXPECT_EQ(CekejNaUdalost(std::nullopt, 1).error().text(), "kanál není nastavený");
  EXPECT_EQ(CekejNaUdalost(Kanal{kanal.adresa(), "", "tk", 0, 0}, 1).error().text(), "kanál není nastavený");
}
