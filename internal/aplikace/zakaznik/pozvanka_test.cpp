// Invitations on the customer's side against the real service handler and the test portal.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/obsluha.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/pozvanka.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "aplikace/zakaznik/zakaznik_zkousky_test.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/zokna.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"

namespace aplikace {
namespace {

using okno::zpravy::Pozvani;
namespace z = okno::zpravy;

const char* Pozvanka = R"({"kdo":"Jana Dvořáková","skupina":"Servis","firma":"  Morvak s.r.o.  ",
  "zadost":{"vyplnena":false,"prava":{"smi_soubory":true,"smi_nahravat":true,"smi_restart":false}}})";

struct Pozvanky : zkousky::Zakaznik {
  void SetUp() override {
    Zakaznik::SetUp();
    portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4", Pozvanka);
    portal.json("POST /api/stroj/pozvanka", R"({"uid":"u7","nazev":"Kancelář","klic":"tajny"})");
    portal.json("POST /api/stroj/nastaveni/uloz", R"({"prava":[]})");
  }
};

TEST_F(Pozvanky, OpsanyKodSeUklidiPrijmeASparuje) {
  naPozadi([this] { prijmiOpsanouPozvanku(a, " -k3m9x2p7q4_ "); });
  odpovezNaPozvani(1);
  ASSERT_TRUE(testy::pockej([&] { return !jen<z::TrvalyCeka>().empty(); }));
  for (auto& u : ulohy) u.join();
  ulohy.clear();

  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/k3m9x2p7q4"), 1u);
  const auto otazka = jen<Pozvani>().at(0);
  EXPECT_EQ(otazka.technik, "Jana Dvořáková");
  EXPECT_EQ(otazka.poznamka, "Morvak s.r.o.");
  EXPECT_EQ(otazka.veta, "Technik navíc žádá: přenos souborů, nahrávání.");
  // The code screen's earlier message is cleared before the question.
  EXPECT_EQ(jen<z::StavPozvanky>().at(0).text, "");
  EXPECT_EQ(a.zakaznik->kdoZadal, "Jana Dvořáková");

  // Paired by the service at the portal with the clean code; nothing remembered any more.
  EXPECT_EQ(::zkousky::telo(portal.server().pozadavky().at(2))["kod"], "k3m9x2p7q4");
  EXPECT_TRUE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
  EXPECT_EQ(zapamatovana(), "");
  // Without a choice of the customer the request is stored as it came.
  EXPECT_TRUE(vLogu("přístup: zákazník nemá nic nastaveného, platí žádost technika"));
  EXPECT_TRUE(vLogu("přístup: uloženo — map[smi_nahravat:true smi_restart:false smi_soubory:true]"));
  EXPECT_EQ(jen<z::NastavTrvaly>().back().zapnuto, true);
  EXPECT_EQ(jen<z::TrvalyCeka>().back().ceka, false);
  EXPECT_EQ(stavy().back(), "Hotovo. Technik se teď může připojit i bez vás.");
  EXPECT_EQ(jen<z::UkazHlavni>().size(), 1u);
}

TEST_F(Pozvanky, OdkazSVelkymiPismeny) {
  portal.json("GET /api/stroj/pozvanka/abc12345xy", Pozvanka);
  naPozadi([this] { prijmiOdkaz(a, "VORLANEX://POZVANKA/AbC12345Xy"); });
  odpovezNaPozvani(0);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/abc12345xy"), 1u);
  EXPECT_TRUE(vLogu("pozvánka: přišla odkazem z prohlížeče"));
  // Declined: forgotten and back home; nothing paired.
  EXPECT_EQ(zapamatovana(), "");
  EXPECT_EQ(jen<z::UkazHlavni>().size(), 1u);
  EXPECT_FALSE(portal::NactiTotoznost(obsluha.Slozka).Uplna());

  // Seven characters are no code: a warning and nothing else.
  const auto pred = portal.pocet();
  prijmiOdkaz(a, "vorlanex://pozvanka/abc1234");
  EXPECT_TRUE(vLogu("⚠ odkaz nenese kód pozvánky, nedělám nic"));
  EXPECT_EQ(portal.pocet(), pred);
}

TEST_F(Pozvanky, NeplatnyKodANedostupnyServer) {
  portal.json("GET /api/stroj/pozvanka/zzzzzzzz", R"({"chyba":"pozvánka neexistuje"})", 404);
  testy::Odpoved zavreno;
  zavreno.zavrit = true;
  portal.odpoved("GET /api/stroj/pozvanka/yyyyyyyy", zavreno);
  struct Pripad {
    const char* kod;
    const char* text;
    std::size_t dotazu;
  };
  const Pripad pripady[] = {
      {"zzzzzzzz", "Tenhle kód neplatí. Zkontrolujte ho, nebo si nechte poslat nový.", 1},
      {"yyyyyyyy", "Nedovoláme se serveru. Zkuste to prosím za chvíli znovu.", 1},
      // Not a code at all: never sent anywhere.
      {"abc", "Tenhle kód neplatí. Zkontrolujte ho, nebo si nechte poslat nový.", 0},
      {"abcd/../efgh", "Tenhle kód neplatí. Zkontrolujte ho, nebo si nechte poslat nový.", 0},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.kod);
    okno.okno->vymaz();
    const auto pred = portal.pocet();
    prijmiOpsanouPozvanku(a, p.kod);
    EXPECT_EQ(portal.pocet() - pred, p.dotazu);
    ASSERT_EQ(jen<z::StavPozvanky>().size(), 1u);
    EXPECT_EQ(jen<z::StavPozvanky>()[0].text, p.text);
    EXPECT_TRUE(jen<Pozvani>().empty());
    EXPECT_EQ(zapamatovana(), "");
  }
}

// The question's sentence names what the technician asks for on top, in the catalogue's order;
// without the catalogue it names nothing.
TEST_F(Pozvanky, VetaZadosti) {
  struct Pripad {
    const char* prava;  // the request as the portal sends it
    const char* veta;
    bool katalog = true;
  };
  const Pripad pripady[] = {
      {"{}", "Technik nežádá o nic navíc."},
      {R"({"smi_restart":false})", "Technik nežádá o nic navíc."},
      {R"({"neznamy":true})", "Technik nežádá o nic navíc."},
      // Catalogue order, not the request's.
      {R"({"smi_nahravat":true,"smi_restart":true})", "Technik navíc žádá: restart, nahrávání."},
      {R"({"smi_restart":true})", "", false},
      {"{}", "Technik nežádá o nic navíc.", false},
  };
  std::size_t n = 0;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.prava);
    if (!p.katalog) portal.json("GET /api/pristup/katalog", "{}", 500);
    portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4",
                fmt::format(R"({{"kdo":"Jana","zadost":{{"vyplnena":false,"prava":{}}}}})", p.prava));
    naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
    odpovezNaPozvani(0, ++n);
    for (auto& u : ulohy) u.join();
    ulohy.clear();
    EXPECT_EQ(jen<Pozvani>().at(n - 1).veta, p.veta);
  }
}

// The question is still asked when the catalogue does not load, only without the sentence.
// Accepting grants only the rights the question named: none without the catalogue, and never one
// the catalogue does not know.
TEST_F(Pozvanky, PozvankaSProgramemBezKatalogu) {
  portal.json("GET /api/pristup/katalog", "{}", 500);
  portal::ZapamatujPozvanku("k3m9x2p7q4");
  naPozadi([this] { nabidniPozvanku(a); });
  odpovezNaPozvani(0);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(jen<Pozvani>().at(0).veta, "");
  // Declined at start: forgotten, and the window stays where it is.
  EXPECT_EQ(zapamatovana(), "");
  EXPECT_TRUE(jen<z::UkazHlavni>().empty());

  portal::ZapamatujPozvanku("k3m9x2p7q4");
  naPozadi([this] { nabidniPozvanku(a); });
  odpovezNaPozvani(1, 2);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(jen<Pozvani>().at(1).veta, "");
  EXPECT_TRUE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
  EXPECT_TRUE(vLogu("přístup: uloženo — map[smi_nahravat:false smi_restart:false smi_soubory:false]"));

  // A paired computer ignores the invitation that came with the program.
  portal::ZapamatujPozvanku("k3m9x2p7q4");
  const auto pred = portal.pocet();
  nabidniPozvanku(a);
  EXPECT_EQ(portal.pocet(), pred);
  EXPECT_EQ(zapamatovana(), "k3m9x2p7q4");
}

TEST_F(Pozvanky, PravoMimoKatalogSeNeudeli) {
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4",
              R"({"kdo":"Jana","skupina":"Servis","firma":"","zadost":{"vyplnena":false,
                  "prava":{"smi_soubory":true,"smi_vsechno":true}}})");
  naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
  odpovezNaPozvani(1);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(jen<Pozvani>().at(0).veta, "Technik navíc žádá: přenos souborů.");
  EXPECT_TRUE(vLogu("přístup: uloženo — map[smi_soubory:true smi_vsechno:false]"));
}

// The extra-rights question names what the catalogue knows when it is asked (here the portal has
// dropped a right since the invitation), and the customer's "yes" from the window grants those
// rights and none other of the request.
TEST_F(Pozvanky, NavicUdeliJenUkazanaPrava) {
  ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {{"smi_soubory", true}}));
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4",
              R"({"kdo":"Jana","skupina":"Servis","firma":"","zadost":{"vyplnena":true,
                  "prava":{"smi_soubory":true,"smi_nahravat":true,"smi_restart":true}}})");
  okno::Nastav(naplnObsluhu(std::shared_ptr<Aplikace>(&a, [](Aplikace*) {})));
  struct Zpet {
    ~Zpet() { okno::Nastav({}); }
  } zpet;
  naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
  ASSERT_TRUE(okno.okno->pockejNa<Pozvani>());
  EXPECT_EQ(jen<Pozvani>().at(0).veta, "Technik navíc žádá: přenos souborů, restart, nahrávání.");
  portal.json("GET /api/pristup/katalog", R"({"prava":[
    {"klic":"smi_soubory","nazev":"Přenos souborů","popis":"Posílat soubory","zapnuto":true,"uplatnuje_se":true},
    {"klic":"smi_nahravat","nazev":"Nahrávání","popis":"Nahrávat sezení","zapnuto":false,"uplatnuje_se":true}]})");
  odpovezNaPozvani(1);
  ASSERT_TRUE(okno.okno->pockejNa<z::ZadostNavic>());
  const auto otazka = jen<z::ZadostNavic>().at(0);
  ASSERT_EQ(otazka.prava.size(), 1u);
  EXPECT_EQ(otazka.prava[0].Nazev, "Nahrávání");
  EXPECT_TRUE(vLogu("přístup: technik žádá o víc: [smi_nahravat smi_restart] — ptám se"));

  const auto domu = jen<z::UkazHlavni>().size();
  okno::chceNavicZOkna(1);  // "Povolit i to navíc"
  ASSERT_TRUE(testy::pockej([&] { return jen<z::UkazHlavni>().size() > domu; }));
  EXPECT_TRUE(vLogu("přístup: uloženo — map[smi_nahravat:true smi_restart:false smi_soubory:true]"));
  EXPECT_EQ(ulozenaVolba().Prava, (portal::Prava{{"smi_soubory", true}, {"smi_nahravat", true}}));
}

// Extra rights none of which the catalogue gives a name: no empty question, the saved choice stands.
TEST_F(Pozvanky, NavicBezZnamychPravSeNepta) {
  ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {{"smi_soubory", true}}));
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4",
              R"({"kdo":"Jana","skupina":"Servis","firma":"","zadost":{"vyplnena":true,
                  "prava":{"smi_soubory":true,"smi_restart":true}}})");
  portal.json("GET /api/pristup/katalog", R"({"prava":[
    {"klic":"smi_soubory","nazev":"Přenos souborů","popis":"Posílat soubory","zapnuto":true,"uplatnuje_se":true},
    {"klic":"smi_restart","nazev":"","popis":"","zapnuto":true,"uplatnuje_se":true}]})");
  naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
  odpovezNaPozvani(1);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_TRUE(vLogu("přístup: katalog nezná nic z toho navíc, ptát se není na co"));
  EXPECT_TRUE(vLogu("přístup: uloženo — map[smi_restart:false smi_soubory:true]"));
  EXPECT_TRUE(jen<z::ZadostNavic>().empty());
  EXPECT_EQ(ulozenaVolba().Prava, (portal::Prava{{"smi_soubory", true}}));
}

TEST_F(Pozvanky, OdmitnutaPozvankaZeStartuSeZapomeneTise) {
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4", R"({"chyba":"vypršela"})", 410);
  portal::ZapamatujPozvanku("k3m9x2p7q4");
  nabidniPozvanku(a);
  EXPECT_EQ(zapamatovana(), "");
  EXPECT_TRUE(okno.okno->zpravy().empty());
}

// The application ends while the portal checks the invitation that came with the program: the
// check ends with it, and the code stays for the next start.
TEST_F(Pozvanky, KonecAplikaceBehemKontrolyKodNezapomene) {
  auto mlci = testy::Odpoved::json(Pozvanka);
  mlci.zpozdeni = std::chrono::seconds(60);
  portal.odpoved("GET /api/stroj/pozvanka/k3m9x2p7q4", mlci);
  portal::ZapamatujPozvanku("k3m9x2p7q4");
  auto hotovo = std::make_shared<std::atomic<bool>>(false);
  naPozadi([this, hotovo] {
    nabidniPozvanku(a);
    *hotovo = true;
  });
  ASSERT_TRUE(testy::pockej([&] { return naPortalu("GET", "/api/stroj/pozvanka/k3m9x2p7q4") == 1; }));
  a.konec.request_stop();
  EXPECT_TRUE(testy::pockej([&] { return hotovo->load(); }, std::chrono::seconds(10)));
  EXPECT_EQ(zapamatovana(), "k3m9x2p7q4");
  EXPECT_TRUE(jen<Pozvani>().empty());
}

// The invitation that came with the program's name is asked about once; a folder that merely ends
// like a code, which the portal does not know, neither hides nor forgets the remembered invitation.
TEST_F(Pozvanky, KodZeJmenaProgramuAZapamatovanyZaSlozkou) {
  a.ja = koren / "zaloha-20250101/Vorlanex-k3m9x2p7q4";
  naPozadi([this] { nabidniPozvanku(a); });
  odpovezNaPozvani(0);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(jen<Pozvani>().at(0).technik, "Jana Dvořáková");
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/k3m9x2p7q4"), 1u);
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/20250101"), 0u);

  a.ja = koren / "zaloha-20250101/vorlanex";
  portal.json("GET /api/stroj/pozvanka/20250101", R"({"error":"pozvánka neexistuje"})", 404);
  portal::ZapamatujPozvanku("k3m9x2p7q4");
  naPozadi([this] { nabidniPozvanku(a); });
  odpovezNaPozvani(1, 2);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/20250101"), 1u);
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/k3m9x2p7q4"), 2u);
  EXPECT_TRUE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
}

TEST_F(Pozvanky, ParovaniSelzeKodZustane) {
  sparovano();  // the service refuses a second pairing
  naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
  odpovezNaPozvani(1);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(stavy().back(), "✗ tenhle počítač už trvalý přístup má");
  EXPECT_EQ(zapamatovana(), "k3m9x2p7q4");
  EXPECT_TRUE(jen<z::NastavTrvaly>().empty());
}

TEST_F(Pozvanky, UpravitPredZapnutimPredvyplniPrava) {
  naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
  odpovezNaPozvani(2);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(a.zakaznik->pozvankaPoInstalaci, "k3m9x2p7q4");
  // The rights screen shows the request, not the catalogue's defaults.
  const auto prava = jen<z::UkazPristup>().at(0).prava;
  std::vector<bool> zapnuto;
  for (const auto& p : prava) zapnuto.push_back(p.Zapnuto);
  EXPECT_EQ(zapnuto, (std::vector<bool>{true, false, false, true}));
  EXPECT_FALSE(a.zakaznik->predvyplnenaZadost);

  // Switching on with the customer's ticks pairs by the kept code and stores the ticks.
  ulozPristup(a, 0b0001, true);
  EXPECT_TRUE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
  EXPECT_TRUE(
      vLogu("přístup: uloženo — map[smi_instalovat:false smi_nahravat:false smi_restart:false smi_soubory:true]"));
  EXPECT_TRUE(ulozenaVolba().Vyplnena);
  EXPECT_EQ(ulozenaVolba().Prava.at("smi_soubory"), true);
  EXPECT_EQ(a.zakaznik->pozvankaPoInstalaci, "");
}

TEST_F(Pozvanky, PreskoceniUloziCekajiciVolbu) {
  preskocPozvanku(a);
  EXPECT_TRUE(vLogu("pozvánka: přeskočení bez čekající volby, jen se vracím"));
  EXPECT_EQ(jen<z::UkazHlavni>().size(), 1u);

  a.zakaznik->pristupPoZapnuti = std::make_shared<portal::Volba>(portal::Volba{true, {{"smi_restart", true}}});
  sprava::NastavRouru(koren / "zadna");  // no service: nothing is lost, the customer is told
  preskocPozvanku(a);
  EXPECT_EQ(jen<z::StavPozvanky>().back().text, "Nastavení se nepodařilo uložit. Zkuste to prosím znovu.");
  ASSERT_TRUE(a.zakaznik->pristupPoZapnuti);

  sprava::NastavRouru(koren / "roura");
  preskocPozvanku(a);
  EXPECT_FALSE(a.zakaznik->pristupPoZapnuti);
  EXPECT_TRUE(vLogu("pozvánka: kód zákazník nemá, uložil jsem volbu map[smi_restart:true]"));
  EXPECT_EQ(ulozenaVolba().Prava, (portal::Prava{{"smi_restart", true}}));
  EXPECT_TRUE(ulozenaVolba().Vyplnena);
  EXPECT_EQ(jen<z::TrvalyCeka>().back().ceka, true);
  EXPECT_EQ(stavy().back(), "Vybraná práva jsme si uložili. Přístup zapnete kódem od technika.");
}

// The skip's saving goes through the service; a choice the customer made on another task meanwhile
// stays pending instead of being dropped with the one that was saved.
TEST_F(Pozvanky, PreskoceniNechaVolbuZMezitimu) {
  std::promise<void> pustit;
  const auto pusteno = pustit.get_future().share();
  // Lets the held saving go on however the test ends, so that its task can be joined.
  struct Pust {
    std::promise<void>& p;
    bool hotovo = false;
    void operator()() {
      if (!std::exchange(hotovo, true)) p.set_value();
    }
    ~Pust() { (*this)(); }
  } pust{pustit};
  std::atomic<bool> uklada{false};
  server->Zastav();
  server = std::make_unique<roura::Server>(
      koren / "roura",
      roura::ObsluhaVolajiciho([&](const roura::Volajici& kdo, const std::string& druh, const std::string& d) {
        if (druh == "volba-uloz") {
          uklada = true;
          pusteno.wait();
        }
        return obsluha.Vyrid(kdo, druh, d);
      }));
  ASSERT_TRUE(server->Spust());

  const auto stara = std::make_shared<portal::Volba>(portal::Volba{true, {{"smi_restart", true}}});
  const auto nova = std::make_shared<portal::Volba>(portal::Volba{true, {{"smi_soubory", true}}});
  a.zakaznik->pristupPoZapnuti = stara;
  naPozadi([this] { preskocPozvanku(a); });
  ASSERT_TRUE(testy::pockej([&] { return uklada.load(); }));
  {
    std::lock_guard z(a.zakaznik->zamekZakaznika);
    a.zakaznik->pristupPoZapnuti = nova;
  }
  pust();
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(ulozenaVolba().Prava, (portal::Prava{{"smi_restart", true}}));
  EXPECT_EQ(a.zakaznik->pristupPoZapnuti, nova);
}

}  // namespace
}  // namespace aplikace
