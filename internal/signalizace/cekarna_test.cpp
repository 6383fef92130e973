/*
 * Runs both long polls of Cekarna against a test signalling service. A test queues an instruction
 * or an event list, or plants a fault, makes a poll, and checks the result and often the last
 * request the service received. The fixture sets a hold of 100 ms, so a poll with nothing to
 * deliver ends quickly. Error texts are compared by prefix where the detail behind them comes from
 * another layer.
 */
#include "signalizace/cekarna.hpp"

#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testy/https.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"

namespace {

using namespace std::chrono_literals;
using signalizace::Cekarna;
using signalizace::Pokyn;

class CekarnaTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the trust is in place before a poll connects.
  static void SetUpTestSuite() { testy::duverujTestoveCA(); }
  void SetUp() override { s.nastavDrzeni(100ms); }
  // The desktop reader belongs to the whole process; one left installed would add its header to
  // the requests of later tests.
  void TearDown() override { signalizace::NastavVstupniPlochu({}); }

  Cekarna cekarna(std::string klic = "klic-stroje") { return Cekarna{s.adresa(), "stroj-7", std::move(klic), {}}; }

  testy::SignalizacniSluzba s;
};

TEST_F(CekarnaTest, PokynSeVsemiPoli) {
  // The unknown field with a nested array must be skipped without spoiling the known ones around
  // it.
  s.pridejPokyn("stroj-7", R"({"relace":"r-42","token":"t0k3n","druh":"probud","sledovani":true,)"
                           R"("mac":"aa:bb:cc:dd:ee:ff","cil":"192.0.2.255","neznamy":[1,2]})");
  auto p = cekarna().Cekej(1s);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, (Pokyn{"r-42", "t0k3n", "probud", true, "aa:bb:cc:dd:ee:ff", "192.0.2.255"}));
  EXPECT_TRUE(p->JeProbuzeni());
  EXPECT_FALSE(p->JePobidka());

  const auto d = s.server().posledni();
  EXPECT_EQ(d.metoda, "POST");
  EXPECT_EQ(d.cesta, "/cekam/stroj-7");
  EXPECT_EQ(d.hlavicka("X-Klic"), "klic-stroje");
  // A POST without a body still states its zero length.
  EXPECT_EQ(d.hlavicka("Content-Length"), "0");
}

TEST_F(CekarnaTest, PokynPrijdeBehemCekani) {
  std::jthread pozde([&] {
    // The instruction is queued only after the service has seen the request, so it cannot be an
    // answer that was ready beforehand.
    EXPECT_TRUE(s.server().pockejNa(1));
    s.pridejPokyn("stroj-7", R"({"druh":"verze"})");
  });
  // Set before the poll starts: with the fixture's 100 ms the service could answer 204 before the
  // thread has queued the instruction.
  s.nastavDrzeni(10s);
  auto p = cekarna().Cekej(10s);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_TRUE(p->JePobidka());
}

TEST_F(CekarnaTest, Nic204JePrazdnyPokyn) {
  // An empty key must leave the header out altogether, not send it with an empty value.
  auto p = cekarna("").Cekej(1s);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, Pokyn{});
  EXPECT_FALSE(s.server().posledni().ma("X-Klic"));
}

TEST_F(CekarnaTest, HlavickyPlochyAPoctuRelaci) {
  struct Pripad {
    const char* nazev;
    std::optional<std::pair<std::string, bool>> plocha;  // none: the input layer has not installed it
    int relaci;
    bool vRelaciNastaveno;
    std::optional<std::string> prihlasovaci, vRelaci;
  };
  // The last case returns an empty name with false: the name differs from "Default", so only the
  // flag keeps the login header away. Zero sessions must look the same to the service as no
  // session counter at all.
  const Pripad pripady[] = {
      {"nic nenastaveno", std::nullopt, 0, false, std::nullopt, std::nullopt},
      {"běžná plocha, 0 relací", std::pair{std::string("Default"), true}, 0, true, std::nullopt, std::nullopt},
      {"přihlašovací obrazovka, 3 relace", std::pair{std::string("Winlogon"), true}, 3, true, "true", "3"},
      {"plochu nejde přečíst", std::pair{std::string(""), false}, 1, true, std::nullopt, "1"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazev);
    // Each pass replaces the reader, with an empty function where none is wanted, so no case
    // inherits the desktop of the one before.
    signalizace::NastavVstupniPlochu(p.plocha ? signalizace::CteniPlochy([v = *p.plocha] { return v; })
                                              : signalizace::CteniPlochy{});
    Cekarna c = cekarna();
    if (p.vRelaciNastaveno) c.VRelaci = [n = p.relaci] { return n; };
    ASSERT_TRUE(c.Cekej(1s));
    const auto d = s.server().posledni();
    // The optional keeps a missing header apart from one sent with an empty value.
    EXPECT_EQ(d.ma("X-Prihlasovaci-Obrazovka") ? std::optional(d.hlavicka("X-Prihlasovaci-Obrazovka")) : std::nullopt,
              p.prihlasovaci);
    EXPECT_EQ(d.ma("X-V-Relaci") ? std::optional(d.hlavicka("X-V-Relaci")) : std::nullopt, p.vRelaci);
  }
}

TEST_F(CekarnaTest, TeloDelsiNez4096SeNeprecte) {
  const std::string obal = R"({"relace":"","token":"x"})";
  // The frame is 25 bytes long, so 4071 letters fill the body to exactly 4096 bytes, the longest
  // that is still accepted.
  const std::string presne = R"({"relace":")" + std::string(4096 - obal.size(), 'r') + R"(","token":"x"})";
  ASSERT_EQ(presne.size(), 4096u);
  s.pridejPokyn("stroj-7", presne);
  EXPECT_TRUE(cekarna().Cekej(1s));

  // The JSON is valid and its fields have the right types, so only the length can make it fail.
  // The failure shows as a read error, not as a service that did not answer.
  s.pridejPokyn("stroj-7", R"({"relace":"x","token":")" + std::string(5000, 't') + "\"}");
  auto p = cekarna().Cekej(1s);
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().text().starts_with("pokyn se nepodařilo přečíst: ")) << p.error().text();

  s.pridejUdalosti("stroj-7", R"({"druhy":[")" + std::string(5000, 'd') + "\"]}");
  auto u = cekarna().CekejNaUdalosti(1s);
  ASSERT_FALSE(u);
  EXPECT_TRUE(u.error().text().starts_with("události se nepodařilo přečíst: ")) << u.error().text();
}

TEST_F(CekarnaTest, Udalosti) {
  s.pridejUdalosti("stroj-7", R"({"druhy":["pristup","nastaveni"]})");
  auto u = cekarna().CekejNaUdalosti(1s);
  ASSERT_TRUE(u) << u.error().text();
  EXPECT_EQ(*u, (std::vector<std::string>{"pristup", "nastaveni"}));
  const auto d = s.server().posledni();
  EXPECT_EQ(d.metoda, "GET");
  EXPECT_EQ(d.cesta, "/udalosti-stroje/stroj-7");
  EXPECT_EQ(d.hlavicka("X-Klic"), "klic-stroje");

  // the extra headers belong to the waiting room only
  signalizace::NastavVstupniPlochu([] { return std::pair<std::string, bool>{"Winlogon", true}; });
  // With this desktop and two running sessions Cekej would send both headers, so their absence
  // below shows that the event poll does not use them.
  Cekarna c = cekarna();
  c.VRelaci = [] { return 2; };
  // The first poll took the only queued list, so this one ends with a 204 and an empty list.
  auto prazdne = c.CekejNaUdalosti(1s);
  ASSERT_TRUE(prazdne) << prazdne.error().text();
  EXPECT_TRUE(prazdne->empty());
  EXPECT_FALSE(s.server().posledni().ma("X-Prihlasovaci-Obrazovka"));
  EXPECT_FALSE(s.server().posledni().ma("X-V-Relaci"));
}

TEST_F(CekarnaTest, ChybyObouDotazu) {
  struct Pripad {
    std::optional<testy::Odpoved> odpoved;  // none: a refused key
    std::string cekarna, udalosti;
  };
  // The redirect must be reported as a status and not followed. The last body serves both polls: a
  // number stands where one expects a string and the other a list, and only the start of the
  // message is given because the decoder's own text follows.
  const Pripad pripady[] = {
      {std::nullopt, "čekárna nepřijala token stroje \"stroj-7\" — je zaregistrovaný a patří tomuhle stroji?",
       "služba událostí nepřijala token stroje \"stroj-7\" — je zaregistrovaný a patří tomuhle stroji?"},
      {testy::Odpoved{500}, "čekárna odpověděla 500 Internal Server Error",
       "služba událostí odpověděla 500 Internal Server Error"},
      {testy::Odpoved{403}, "čekárna odpověděla 403 Forbidden", "služba událostí odpověděla 403 Forbidden"},
      {testy::Odpoved{302, "", {{"Location", "https://127.0.0.1:1/"}}}, "čekárna odpověděla 302 Found",
       "služba událostí odpověděla 302 Found"},
      {testy::Odpoved::json("{\"relace\": 5, \"druhy\": 5}"),
       "pokyn se nepodařilo přečíst: ", "události se nepodařilo přečíst: "},
  };
  for (const auto& p : pripady) {
    // A fresh service for each case keeps a planted fault or a changed key from reaching the next
    // one.
    testy::SignalizacniSluzba sl;
    // The fault names no method and only the root path, so it answers the POST and the GET alike.
    if (p.odpoved) sl.pridejPoruchu({"", "/", *p.odpoved});
    else sl.prijimejKlic("jiny");
    const Cekarna c{sl.adresa(), "stroj-7", "klic-stroje", {}};
    auto r = c.Cekej(1s);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with(p.cekarna)) << r.error().text();
    auto u = c.CekejNaUdalosti(1s);
    ASSERT_FALSE(u);
    EXPECT_TRUE(u.error().text().starts_with(p.udalosti)) << u.error().text();
  }
}

TEST_F(CekarnaTest, NeodpovidajiciANezabezpecenaSluzba) {
  // Nothing listens on this port, so the failure comes from the connection and carries the poll's
  // own prefix.
  const Cekarna nikdo{"https://127.0.0.1:" + std::to_string(testy::zavrenyPort()), "stroj-7", "k", {}};
  auto r = nikdo.Cekej(1s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("čekárna neodpověděla: ")) << r.error().text();
  auto u = nikdo.CekejNaUdalosti(1s);
  ASSERT_FALSE(u);
  EXPECT_TRUE(u.error().text().starts_with("služba událostí neodpověděla: ")) << u.error().text();

  testy::Promenna stara("VORLANEX_NEZABEZPECENE", "1");  // opens nothing
  // The address is refused before a request is built, so neither the key nor the machine's name
  // leaves the process. The poll's texts are not used yet at that point, which is why both polls
  // return the same message in full.
  const Cekarna venku{"http://signal.example.net/", "stroj-7", "tajny", {}};
  const std::string text =
      "adresa \"http://signal.example.net/\" je nezabezpečená (http://) — po téhle lince chodí tokeny; použij "
      "https:// (http:// jen na tento počítač)";
  auto rv = venku.Cekej(1s);
  ASSERT_FALSE(rv);
  EXPECT_EQ(rv.error().text(), text);
  auto uv = venku.CekejNaUdalosti(1s);
  ASSERT_FALSE(uv);
  EXPECT_EQ(uv.error().text(), text);
}

TEST_F(CekarnaTest, CasovyLimitJeCekaniPlus15s) {
  // held a little longer than the wait: still answered, the client allows 15 s on top
  s.pridejPoruchu({"POST", "/cekam/", std::nullopt, 1500ms, 1});
  s.pridejPokyn("stroj-7", R"({"relace":"r"})");
  // The answer comes after 1.5 s, past the 1 s wait but well within the client's limit of 16 s. A
  // limit equal to the wait would lose this instruction.
  auto p = cekarna().Cekej(1s);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->Relace, "r");
}

}  // namespace
