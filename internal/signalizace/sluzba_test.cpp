/*
 * Runs the service client against a local test service, with a stepping clock shared by both, so
 * waits of a minute finish at once and elapsed times can be compared exactly. The tests set up
 * what is stored, which answers go wrong and what changes during a sleep, then check the result,
 * the error text, the requests seen and the time gone. The last ones need no fixture: they cover
 * the choice between service and folder, the parsing of HTTP dates and the age check on its own.
 */
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signalizace/pomoc_test.hpp"
#include "signalizace/seznameni.hpp"
#include "signalizace/vnitrni.hpp"
#include "testy/https.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"

namespace {

using namespace std::chrono_literals;
using signalizace::Popis;
using signalizace::Sluzba;
using signalizace::test::SkokoveHodiny;
using testy::SignalizacniSluzba;

const Popis nabidka{"offer", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\na=ice-ufrag:prvni\r\n"};
// The same description as `nabidka`, written out by hand. UlozPosilaJsonAKlic compares the stored
// body with it as text, so key order and spacing must match what the encoder writes.
const std::string nabidkaJson = R"({"type":"offer","sdp":"v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\na=ice-ufrag:prvni\r\n"})";

// Gives each test its own clock and service. The order of the members matters: `h` must be built
// before `s`, which takes it, and outlive it.
class SluzbaTest : public testing::Test {
 protected:
  // The client checks certificates, so the suite first has to trust the authority that signs the
  // test servers' ones.
  static void SetUpTestSuite() { testy::duverujTestoveCA(); }

  Sluzba sluzba(std::string klic = "tajny-klic") { return Sluzba(s.adresa(), "relace-1", std::move(klic), h); }
  // Counts the requests on the exchange paths; health checks are left out.
  std::size_t dotazu(const std::string& metoda) { return s.pozadavky(metoda, "/vymena/").size(); }

  testy::Promenna stara{"VORLANEX_NEZABEZPECENE", "1"};  // opens nothing
  SkokoveHodiny h;
  SignalizacniSluzba s{h};
};

TEST_F(SluzbaTest, Cekani404PakPopisPoPulVterinach) {
  // The hook runs before the clock jumps. The request at 10.0 s has already got its 404 when the
  // description is stored, so the one at 10.5 s finds it.
  h.priSpanku = [&](zaklad::Trvani uplynulo) {
    if (uplynulo >= 10s && !s.ulozene("relace-1", "nabidka")) s.uloz("relace-1", "nabidka", nabidkaJson);
  };
  auto p = sluzba().Pockej("nabidka", h.cas(), 60s);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, nabidka);
  EXPECT_EQ(h.uplynulo(), 10500ms);
  // t = 0, 0.5, ..., 10.0 answered 404, t = 10.5 the description
  const auto dotazy = s.pozadavky("GET", "/vymena/relace-1/nabidka");
  // 21 requests from 0 to 10.0 s in half-second steps, plus the successful one.
  ASSERT_EQ(dotazy.size(), 22u);
  for (const auto& d : dotazy) EXPECT_EQ(d.hlavicka("X-Klic"), "tajny-klic");
}

TEST_F(SluzbaTest, TerminVyprsi) {
  auto p = sluzba().Pockej("odpoved", h.cas(), 1min);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), "druhá strana se do 1m0s neozvala");
  // The last request goes out at 59.5 s. The sleep after it lands exactly on the deadline, which
  // counts as expired.
  EXPECT_EQ(h.uplynulo(), 60s);
}

// One stored description and the clocks around it; `vzat` says whether the wait should take it.
struct PripadStari {
  const char* nazev;
  zaklad::Trvani ulozenoPredOdKdy;  // X-Ulozeno reads odKdy minus this
  zaklad::Trvani posunSluzby;       // the service's clock against ours
  bool date;
  bool ulozeno;
  bool vzat;
};

// With equal clocks the limit is odKdy - 3 s, so 5 s before is dropped and 2 s before is taken.
// With the service 10 s behind, its Date moves the limit to odKdy - 13 s: 5 s before is now taken
// and 15 s before dropped. Without Date the shift stays unknown and 5 s before is dropped again.
// Without X-Ulozeno there is no age to judge, so the description is taken.
TEST_F(SluzbaTest, StaryPopisSeZahazuje) {
  const PripadStari pripady[] = {
      {"5 s před odKdy", 5s, 0s, true, true, false},
      {"2 s před odKdy", 2s, 0s, true, true, true},
      {"naše hodiny napřed, 5 s", 5s, -10s, true, true, true},
      {"naše hodiny napřed, 15 s", 15s, -10s, true, true, false},
      {"bez Date se posun nepozná", 5s, -10s, false, true, false},
      {"bez X-Ulozeno vždy nový", 1h, 0s, true, false, true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    // A fresh clock and service for each row, so the shifts and time gone in one row do not reach
    // the next.
    SkokoveHodiny hodiny;
    SignalizacniSluzba sl(hodiny);
    sl.posunHodin(p.posunSluzby);
    sl.bezDate(!p.date);
    sl.bezUlozeno(!p.ulozeno);
    const zaklad::Cas odKdy = hodiny.cas();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>((odKdy - p.ulozenoPredOdKdy).time_since_epoch());
    sl.uloz("r", "nabidka", nabidkaJson, ms.count());

    testy::ZachytLogu log;
    auto r = Sluzba(sl.adresa(), "r", "", hodiny).Pockej("nabidka", odKdy, 2s);
    EXPECT_EQ(r.has_value(), p.vzat) << (r ? "" : r.error().text());
    // A dropped description leaves a log line and a taken one leaves none, so the log must be
    // empty exactly when the description was taken.
    EXPECT_EQ(log.radky().empty(), p.vzat);
    if (!p.vzat) { EXPECT_EQ(r.error().text(), "druhá strana se do 2s neozvala"); }
  }
}

TEST_F(SluzbaTest, ZahozenyPopisSeZapise) {
  // The log shows the local time of day, so the zone is fixed to make the expected text hold on
  // any computer.
  testy::Pasmo utc("UTC");
  const zaklad::Cas odKdy = h.cas();  // 22:13:20.000
  s.uloz("relace-1", "nabidka", nabidkaJson,
         std::chrono::duration_cast<std::chrono::milliseconds>((odKdy - 5s - 250ms).time_since_epoch()).count());
  testy::ZachytLogu log;
  ASSERT_FALSE(sluzba().Pockej("nabidka", odKdy, 1s));
  ASSERT_FALSE(log.radky().empty());
  // Stored 5.25 s before 22:13:20 gives 22:13:14.750; the limit is 3 s before, 22:13:17.000; the
  // difference is 2.25 s. Just the first line is compared, since each poll that drops the
  // description logs again.
  EXPECT_EQ(log.radky()[0],
            "  ⋯ nabidka: popis uložen 22:13:14.750, beru až od 22:13:17.000 (o 2.25s starší) — zahazuji\n");
}

TEST_F(SluzbaTest, BezOdKdyBereCokoli) {
  // Stored 5 ms after the start of 1970: as old as can be, yet taken, because a zero odKdy skips
  // the age check.
  s.uloz("relace-1", "nabidka", nabidkaJson, 5);
  auto p = sluzba().Pockej("nabidka", zaklad::Cas{}, 1s);
  EXPECT_TRUE(p) << p.error().text();
}

// A status the service gives while a description is already waiting, and the error it should end
// in.
struct PripadStavu {
  int stav;
  std::optional<std::string> chyba;  // none: the wait goes on and takes the description
};

TEST_F(SluzbaTest, OdpovediSluzbyPriCekani) {
  const PripadStavu pripady[] = {
      {401, "seznamovací služba odmítla klíč (401) — relace nejspíš vypršela"},
      {403, "seznamovací služba odmítla klíč (403) — relace nejspíš vypršela"},
      {429, "seznamovací služba hlásí příliš mnoho dotazů (429)"},
      {400, "seznamovací služba odpověděla 400"},
      {204, "seznamovací služba odpověděla 204"},
      {503, std::nullopt},
      {500, std::nullopt},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.stav);
    SkokoveHodiny hodiny;
    SignalizacniSluzba sl(hodiny);
    sl.uloz("r", "odpoved", nabidkaJson);
    // The first three requests get the faulty status, later ones the stored description. A status
    // that does not end the wait therefore costs three pauses of 500 ms, the 1500 ms checked
    // below.
    sl.pridejPoruchu({"GET", "/vymena/", testy::Odpoved{p.stav}, {}, 3});
    auto r = Sluzba(sl.adresa(), "r", "k", hodiny).Pockej("odpoved", hodiny.cas(), 30s);
    if (p.chyba) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *p.chyba);
      EXPECT_EQ(hodiny.spanku(), 0);  // ended at once
    } else {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(hodiny.uplynulo(), 1500ms);
    }
  }
}

TEST_F(SluzbaTest, OdmitnutyKlicUkonciCekani) {
  s.prijimejKlic("spravny");
  auto r = sluzba("jiny").Pockej("nabidka", h.cas(), 60s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "seznamovací služba odmítla klíč (401) — relace nejspíš vypršela");
  // One request shows that the refusal ended the wait instead of being asked again for 60 s.
  EXPECT_EQ(dotazu("GET"), 1u);
}

TEST_F(SluzbaTest, BezOdpovediCekaVterinu) {
  s.uloz("relace-1", "nabidka", nabidkaJson);
  testy::Odpoved zavrit;
  // The connection is closed without an answer, which the client must tell apart from an answer
  // with an error status.
  zavrit.zavrit = true;
  s.pridejPoruchu({"GET", "/vymena/", zavrit, {}, 2});
  auto r = sluzba().Pockej("nabidka", h.cas(), 30s);
  ASSERT_TRUE(r) << r.error().text();
  // Two failed requests, each followed by the one-second pause; with the ordinary pause it would
  // be 1 s.
  EXPECT_EQ(h.uplynulo(), 2s);
}

TEST_F(SluzbaTest, NectitelnyPopisUkonciCekani) {
  // Valid JSON, but 300,000 characters exceed the 262,144-byte limit, so the closing quote is cut
  // off and it fails like the other two.
  const std::string prilisDlouhy = R"({"type":"offer","sdp":")" + std::string(300'000, 'a') + "\"}";
  for (const std::string& telo : {std::string("tohle není JSON"), std::string("[1,2]"), prilisDlouhy}) {
    s.uloz("relace-1", "nabidka", telo);
    auto r = sluzba().Pockej("nabidka", h.cas(), 30s);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("popis spojení se nepodařilo přečíst: ")) << r.error().text();
  }
}

TEST_F(SluzbaTest, VyberPreskociPopisAJehoCekaniTrva) {
  // The description already answered (same ICE user fragment) is passed over; a new one is taken.
  const Popis nova{"offer", "v=0\r\na=ice-ufrag:druha\r\n"};
  s.uloz("relace-1", "nabidka", nabidkaJson);
  h.priSpanku = [&](zaklad::Trvani uplynulo) {
    // Equality works because polls fall on exact half seconds. The new description replaces the
    // old one after the request at 3.0 s and is taken by the one at 3.5 s.
    if (uplynulo == 3s) s.uloz("relace-1", "nabidka", zaklad::zakodujJson(nova));
  };
  auto jina = [](const Popis& p) { return p.Sdp.find("a=ice-ufrag:prvni") == std::string::npos; };
  auto r = sluzba().Pockej("nabidka", h.cas(), 15s, jina);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, nova);
  EXPECT_EQ(h.uplynulo(), 3500ms);

  // never a new one: the same deadline ends it
  SkokoveHodiny h2;
  SignalizacniSluzba s2(h2);
  s2.uloz("r", "nabidka", nabidkaJson);
  auto r2 = Sluzba(s2.adresa(), "r", "", h2).Pockej("nabidka", h2.cas(), 15s, jina);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().text(), "druhá strana se do 15s neozvala");
}

TEST_F(SluzbaTest, ZastaveniPreruseCekani) {
  std::stop_source stop;
  h.priSpanku = [&](zaklad::Trvani uplynulo) {
    // The stop comes inside the sleep that begins at 2 s. That sleep reports it, and the wait ends
    // without another request.
    if (uplynulo == 2s) stop.request_stop();
  };
  auto r = sluzba().Pockej("nabidka", h.cas(), 60s, {}, stop.get_token());
  ASSERT_FALSE(r);
  // Compared by identity rather than by text, as a caller would tell a stop from a wait that ran
  // out.
  EXPECT_TRUE(zaklad::je(r.error(), signalizace::Preruseno));
}

TEST_F(SluzbaTest, UlozPosilaJsonAKlic) {
  ASSERT_TRUE(sluzba().Uloz("nabidka", nabidka));
  EXPECT_EQ(s.ulozene("relace-1", "nabidka"), nabidkaJson);
  const auto d = s.server().posledni();
  EXPECT_EQ(d.metoda, "PUT");
  EXPECT_EQ(d.cesta, "/vymena/relace-1/nabidka");
  EXPECT_EQ(d.hlavicka("Content-Type"), "application/json");
  EXPECT_EQ(d.hlavicka("X-Klic"), "tajny-klic");

  ASSERT_TRUE(sluzba("").Uloz("odpoved", nabidka));
  // With an empty key the header is left out altogether, not sent empty.
  EXPECT_FALSE(s.server().posledni().ma("X-Klic"));
}

TEST_F(SluzbaTest, UlozOdmitnuty) {
  // The body has blanks around it on purpose: the error text must carry it trimmed.
  s.pridejPoruchu({"PUT", "/vymena/", testy::Odpoved{403, "", {}, "  relace vypršela \n"}, {}, 1});
  auto r = sluzba().Uloz("nabidka", nabidka);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "seznamovací služba vrátila 403 Forbidden: relace vypršela");

  // only the first 1024 bytes of a long answer
  s.pridejPoruchu({"PUT", "/vymena/", testy::Odpoved{500, "", {}, std::string(5000, 'x')}, {}, 1});
  r = sluzba().Uloz("nabidka", nabidka);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "seznamovací služba vrátila 500 Internal Server Error: " + std::string(1024, 'x'));
}

TEST_F(SluzbaTest, BezSluzby) {
  // Nothing listens on this port, so each call fails without an answer, and each method's handling
  // of that is checked in turn.
  Sluzba nikdo("https://127.0.0.1:" + std::to_string(testy::zavrenyPort()), "r", "k", h);
  auto u = nikdo.Uloz("nabidka", nabidka);
  ASSERT_FALSE(u);
  EXPECT_TRUE(u.error().text().starts_with("seznamovací služba neodpověděla: ")) << u.error().text();
  EXPECT_FALSE(nikdo.Smaz("nabidka"));
  auto z = nikdo.Zdravi();
  ASSERT_FALSE(z);
  EXPECT_TRUE(z.error().text().starts_with("na " + nikdo.Adresa + " se nedá dosáhnout: ")) << z.error().text();
  // no answer keeps the wait going, a second apart
  auto p = nikdo.Pockej("nabidka", h.cas(), 3s);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), "druhá strana se do 3s neozvala");
  // Requests at 0, 1 and 2 s, each followed by a one-second sleep; at 3 s the time is up.
  EXPECT_EQ(h.spanku(), 3);
}

TEST_F(SluzbaTest, SmazKazdyStavStaci) {
  s.uloz("relace-1", "odpoved", nabidkaJson);
  ASSERT_TRUE(sluzba().Smaz("odpoved"));
  EXPECT_FALSE(s.ulozene("relace-1", "odpoved"));
  EXPECT_EQ(s.server().posledni().metoda, "DELETE");
  EXPECT_EQ(s.server().posledni().hlavicka("X-Klic"), "tajny-klic");
  // Every DELETE from here on is answered with 500, and Smaz still has to report success.
  s.pridejPoruchu({"DELETE", "", testy::Odpoved{500}, {}, -1});
  EXPECT_TRUE(sluzba().Smaz("odpoved"));
}

TEST_F(SluzbaTest, Zdravi) {
  EXPECT_TRUE(sluzba().Zdravi());
  EXPECT_EQ(s.server().posledni().cesta, "/zdravi");
  EXPECT_EQ(s.server().posledni().hlavicka("X-Klic"), "tajny-klic");

  s.prijimejKlic("jiny-klic");
  const std::string a = s.adresa();
  const std::pair<std::string, std::string> pripady[] = {
      {"tajny-klic", a + " odmítla klíč relace (poslán, 10 znaků) — čeká jiný"},
      {"klíč", a + " odmítla klíč relace (poslán, 6 znaků) — čeká jiný"},
      {"", a + " odmítla připojení: klíč relace je prázdný, nedorazil od portálu"},
  };
  for (const auto& [klic, text] : pripady) {
    auto r = sluzba(klic).Zdravi();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), text);
  }
  EXPECT_TRUE(sluzba("jiny-klic").Zdravi());

  // The key is right here, so the 503 reaches the general branch that quotes the status line.
  s.pridejPoruchu({"GET", "/zdravi", testy::Odpoved{503}, {}, 1});
  auto r = sluzba("jiny-klic").Zdravi();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), a + " odpověděl 503 Service Unavailable");
}

TEST_F(SluzbaTest, NezabezpecenaAdresaNikamNejde) {
  const std::string chyba =
      "adresa \"http://signal.example.net\" je nezabezpečená (http://) — po téhle lince chodí tokeny; použij "
      "https:// (http:// jen na tento počítač)";
  Sluzba venku("http://signal.example.net", "r", "tajny", h);
  // All the calls build their address through the same check, so each must fail with the same
  // text.
  const zaklad::Vysledek<void> vysledky[] = {venku.Zdravi(), venku.Uloz("nabidka", nabidka), venku.Smaz("nabidka")};
  for (const auto& r : vysledky) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), chyba);
  }
  auto p = venku.Pockej("nabidka", h.cas(), 10s);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), chyba);
  // No sleep: the address is refused before the polling starts, not retried until the deadline.
  EXPECT_EQ(h.spanku(), 0);
}

TEST_F(SluzbaTest, AdresaBezSchematuAHttpNaTentoPocitac) {
  // "https://" is put in front, trailing slashes go
  const std::string bezSchematu = s.adresa().substr(std::string("https://").size()) + "//";
  EXPECT_TRUE(Sluzba(bezSchematu, "r", "", h).Zdravi());

  testy::HttpsServer prosty([](const testy::Pozadavek&) { return testy::Odpoved{200}; }, testy::Certifikat::Platny,
                            false);
  EXPECT_TRUE(Sluzba(prosty.adresa(), "r", "k", h).Zdravi());
  EXPECT_EQ(prosty.posledni().hlavicka("X-Klic"), "k");
}

TEST_F(SluzbaTest, PresmerovaniSeNenasleduje) {
  // The redirect's target would answer 200 with a valid description, so following it would show as
  // a success as well as in its request count.
  testy::HttpsServer jinde([](const testy::Pozadavek&) { return testy::Odpoved{200, "", {}, nabidkaJson}; });
  for (const std::string predpona : {"/zdravi", "/vymena/"}) {
    // The empty method matches GET and PUT alike, and -1 keeps the fault in place for all the
    // calls below.
    s.pridejPoruchu({"", predpona, testy::Odpoved{307, "", {{"Location", jinde.adresa() + "/zdravi"}}}, {}, -1});
  }
  auto z = sluzba().Zdravi();
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().text(), s.adresa() + " odpověděl 307 Temporary Redirect");
  auto p = sluzba().Pockej("nabidka", h.cas(), 10s);
  ASSERT_FALSE(p);
  // 307 is neither 404 nor 5xx, so it ends the wait at the first answer.
  EXPECT_EQ(p.error().text(), "seznamovací služba odpověděla 307");
  EXPECT_FALSE(sluzba().Uloz("nabidka", nabidka));
  EXPECT_EQ(jinde.pocet(), 0u);
}

TEST_F(SluzbaTest, KlicSRidicimiZnakyNeodejde) {
  // Put into a header as it stands, the line break would begin a second header. The call must fail
  // before the server sees a request.
  auto r = sluzba("klic\r\nX-Jiny: podvrh").Zdravi();
  ASSERT_FALSE(r);
  EXPECT_EQ(s.server().pocet(), 0u);
}

TEST_F(SluzbaTest, JmenoRelaceJeJedenUsekCesty) {
  // Names that would alter the address if left unencoded: a slash or ".." changes the path, '?'
  // starts a query and '#' a fragment.
  for (const std::string relace : {"a b/../c?d", "..", "relace#1"}) {
    SCOPED_TRACE(relace);
    Sluzba sl(s.adresa(), relace, "", h);
    ASSERT_TRUE(sl.Uloz("nabidka", nabidka));
    // Looked up by the raw name, which shows that the service decodes the segment back to the same
    // text.
    EXPECT_EQ(s.ulozene(relace, "nabidka"), nabidkaJson) << s.server().posledni().cesta;
    auto p = sl.Pockej("nabidka", zaklad::Cas{}, 1s);
    ASSERT_TRUE(p) << p.error().text();
  }
  EXPECT_EQ(s.server().posledni().cesta, "/vymena/relace%231/nabidka");
}

TEST(Otevri, VolbaCesty) {
  testy::duverujTestoveCA();
  SignalizacniSluzba s;
  s.prijimejKlic("k");

  // Both ways are given and the service wins; the /zdravi request below shows that it was asked
  // before Otevri returned.
  auto obe = signalizace::Volba{"/tmp/seznameni", s.adresa(), "relace-9", "k"}.Otevri();
  ASSERT_TRUE(obe) << obe.error().text();
  EXPECT_NE(dynamic_cast<Sluzba*>(obe->seznameni.get()), nullptr);
  EXPECT_EQ(obe->popis, s.adresa() + ", relace \"relace-9\"");
  EXPECT_EQ(s.server().posledni().cesta, "/zdravi");

  // An address of blanks counts as none. The folder is not touched here, so it need not exist for
  // Otevri to succeed.
  auto slozka = signalizace::Volba{"/tmp/seznameni", "  ", "", ""}.Otevri();
  ASSERT_TRUE(slozka);
  EXPECT_NE(dynamic_cast<signalizace::Soubory*>(slozka->seznameni.get()), nullptr);
  EXPECT_EQ(slozka->popis, "sdílená složka /tmp/seznameni");

  // In the last two rows a usable folder name is given as well, yet the error about the service is
  // returned.
  const std::pair<signalizace::Volba, std::string> chyby[] = {
      {{"", "", "", ""}, "zadej buď -seznameni (složka), nebo -sluzba (server)"},
      {{" \t", " ", "r", "k"}, "zadej buď -seznameni (složka), nebo -sluzba (server)"},
      {{"/tmp/x", s.adresa(), "  ", "k"}, "k -sluzba patří i -relace: jméno, na kterém se obě strany domluví"},
      {{"/tmp/x", s.adresa(), "r", "spatny"}, s.adresa() + " odmítla klíč relace (poslán, 6 znaků) — čeká jiný"},
  };
  for (const auto& [volba, text] : chyby) {
    auto r = volba.Otevri();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), text);
  }
}

// The three date forms of HTTP, each strict in its own way: the first wants a two-digit day, the
// last pads it with a space. Two-digit years fall on both sides of 2000: 94 and 70 give 1994 and
// 1970, 48 gives 2048.
TEST(HttpDatum, TriTvary) {
  const zaklad::Cas cas = zaklad::Cas(std::chrono::seconds(784111777));  // 1994-11-06 08:49:37 UTC
  const std::pair<const char*, std::optional<zaklad::Cas>> pripady[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", cas},
      {"Sunday, 06-Nov-94 08:49:37 GMT", cas},
      {"Sun Nov  6 08:49:37 1994", cas},
      {"Sun Nov 16 08:49:37 1994", cas + std::chrono::days(10)},
      {"Thursday, 01-Jan-70 00:00:00 GMT", zaklad::Cas{}},
      {"Wednesday, 01-Jan-48 00:00:00 GMT", zaklad::Cas(std::chrono::sys_days(std::chrono::year(2048) / 1 / 1))},
      {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 30 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
      {"", std::nullopt},
      // A time a Cas cannot hold, or whose difference to now it cannot hold, is no date.
      {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
      {"Fri, 01 Jan 1701 00:00:00 GMT", std::nullopt},
  };
  for (const auto& [text, ocekavano] : pripady) {
    EXPECT_EQ(signalizace::vnitrni::ctiHttpDatum(text), ocekavano) << text;
  }
}

// The service's X-Ulozeno and Date headers date a stored description; a time no clock could give
// dates nothing (and before, the arithmetic on it overflowed).
TEST(HttpDatum, ZastaralyPopisSNesmyslnymCasem) {
  const zaklad::Cas ted = *zaklad::ctiRfc3339("2026-09-03T15:04:05Z");
  const std::int64_t predHodinou =
      std::chrono::duration_cast<std::chrono::milliseconds>((ted - std::chrono::hours(1)).time_since_epoch()).count();
  struct Pripad {
    std::string ulozeno, datum;
    bool zastaraly;
  };
  // An hour-old stamp is stale with no Date and with one equal to `ted`, where the limit is ted -
  // 3 s. The stamps of ±9223372036854 ms lie some 292 years from 1970 and are ignored, so the
  // description counts as fresh. A Date in the year 9999 is ignored too, and the hour-old stamp
  // stays stale.
  const Pripad pripady[] = {
      {std::to_string(predHodinou), "", true},
      {std::to_string(predHodinou), "Thu, 03 Sep 2026 15:04:05 GMT", true},
      {"-9223372036854", "", false},
      {"9223372036854", "", false},
      {std::to_string(predHodinou), "Fri, 31 Dec 9999 23:59:59 GMT", true},
      {"-9223372036854", "Sat, 01 Jan 1791 00:00:00 GMT", false},
  };
  for (const Pripad& p : pripady) {
    zaklad::HttpOdpoved o;
    o.stav = 200;
    o.hlavicky = {{"X-Ulozeno", p.ulozeno}, {"Date", p.datum}};
    EXPECT_EQ(signalizace::vnitrni::zastaraly(o, "nabidka", ted, ted), p.zastaraly) << p.ulozeno << " " << p.datum;
  }
}

}  // namespace
