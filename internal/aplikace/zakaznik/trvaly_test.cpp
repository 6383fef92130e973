// Permanent access on the customer's side against the real service handler and the test portal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "aplikace/aplikace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/trvaly.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "aplikace/zakaznik/zakaznik_zkousky_test.hpp"
#include "zaklad/json.hpp"

namespace aplikace {
namespace {

namespace z = okno::zpravy;

using Trvaly = zkousky::Zakaznik;

// A right's place in this list is its bit in the mask the tests pass: smi_soubory is bit 0,
// smi_restart bit 1, smi_instalovat bit 2 and smi_nahravat bit 3. Each starts off and applicable
// to this computer.
std::vector<portal::Pravo> ctyriPrava() {
  std::vector<portal::Pravo> v;
  for (const char* k : {"smi_soubory", "smi_restart", "smi_instalovat", "smi_nahravat"})
    v.push_back({k, k, "", false, true});
  return v;
}

TEST(Pristup, VolbaZMaskyASouhrn) {
  EXPECT_EQ(volbaPristupu(ctyriPrava(), 0b10),
            (portal::Prava{
                {"smi_soubory", false}, {"smi_restart", true}, {"smi_instalovat", false}, {"smi_nahravat", false}}));
  // Rights past bit 63 are never on.
  std::vector<portal::Pravo> mnoho(66);
  for (std::size_t i = 0; i < mnoho.size(); ++i) mnoho[i].Klic = fmt::format("p{:02}", i);
  // With all 64 bits set, a shift by 64 or more would be undefined and on common processors wraps
  // round to bit 0, showing p64 as on. The two false checks catch a mask read without a test of
  // the index.
  const auto v = volbaPristupu(mnoho, ~std::uint64_t{0});
  EXPECT_TRUE(v.at("p63"));
  EXPECT_FALSE(v.at("p64"));
  EXPECT_FALSE(v.at("p65"));

  // The entries differ in the last two flags, on and applicable. Restart and the last entry have
  // both and are named; the first is on but not applicable, the third applicable but off. The
  // capitals with diacritics check that lower-casing goes beyond ASCII.
  const std::vector<portal::Pravo> prava = {{"smi_soubory", "Přenos souborů", "", true, false},
                                            {"smi_restart", "Restart", "", true, true},
                                            {"smi_nahravat", "Nahrávání", "", false, true},
                                            {"x", "ŘÍZENÍ ŽÁKŮ", "", true, true}};
  EXPECT_EQ(souhrnPristupu(prava), "Technik smí restart, řízení žáků");
  EXPECT_EQ(souhrnPristupu({prava[0], prava[2]}), "Technik nesmí nic navíc");
}

// Paired with the service running, the button switches off after a confirmation; a second press
// meanwhile is refused, and declining sends nothing.
TEST_F(Trvaly, VypnutiSPotvrzenimADruhyKlik) {
  sparovano();
  naPozadi([this] { zapniTrvaly(a); });
  // The first press must have reached its question before the second comes; otherwise the second
  // could win and wait on this thread for an answer the test has yet to give.
  ASSERT_TRUE(okno.okno->pockejNa<z::AnoNe>());
  zapniTrvaly(a);
  EXPECT_TRUE(vLogu("trvalý přístup: předchozí změna ještě běží, klik se ignoruje"));
  EXPECT_EQ(stavy().back(), "Počkejte prosím, předchozí změna trvalého přístupu ještě běží.");
  odpovezAnoNe(false);
  for (auto& u : ulohy) u.join();
  // TearDown joins whatever is still in ulohy, and joining a jthread a second time throws, so
  // joined tasks are removed.
  ulohy.clear();
  EXPECT_TRUE(vLogu("trvalý přístup: vypnutí nepotvrzeno"));
  EXPECT_TRUE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
  EXPECT_TRUE(jen<z::NastavTrvaly>().empty());
  EXPECT_FALSE(a.zakaznik->menimTrvaly);

  // Without clearing the window's record, odpovezAnoNe would find the answered question at once
  // and reply to that, and the exact list of states below would still hold the earlier refusal.
  okno.okno->vymaz();
  naPozadi([this] { zapniTrvaly(a); });
  odpovezAnoNe(true);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_FALSE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
  EXPECT_EQ(jen<z::NastavTrvaly>().back().zapnuto, false);
  EXPECT_EQ(stavy(), (std::vector<std::string>{"Vypínám trvalý přístup…",
                                               "Trvalý přístup vypnut. Technik se bez vás už nepřipojí."}));

  // Cancelling asks the same and says the one-off help stays.
  sparovano();
  // The switch-off removed the identity, hence the new pairing above; the record is cleared again
  // so that the answer goes to this question.
  okno.okno->vymaz();
  naPozadi([this] { zrusTrvaly(a); });
  odpovezAnoNe(true);
  for (auto& u : ulohy) u.join();
  ulohy.clear();
  EXPECT_EQ(stavy().back(), "Trvalý přístup je zrušený. Jednorázová pomoc funguje dál.");
}

// With a saved choice on an unpaired machine the rights screen is skipped: the choice is kept in
// pristupPoZapnuti while the customer is asked for the invitation code.
TEST_F(Trvaly, UlozenaVolbaJdeRovnouNaKod) {
  ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {{"smi_restart", true}}));
  zapniTrvaly(a);
  EXPECT_TRUE(vLogu("trvalý přístup: práva už vybraná, ptám se rovnou na kód pozvánky"));
  EXPECT_EQ(jen<z::StavPozvanky>().back().text,
            "Vložte kód, který vám poslal technik — bez něj není komu přístup dát.");
  EXPECT_EQ(jen<z::UkazKodPozvanky>().back().pozdeji, true);
  EXPECT_TRUE(jen<z::UkazPristup>().empty());
  ASSERT_TRUE(a.zakaznik->pristupPoZapnuti);
  EXPECT_EQ(a.zakaznik->pristupPoZapnuti->Prava, (portal::Prava{{"smi_restart", true}}));
}

TEST_F(Trvaly, BezSluzbyOpravaInstalaceSelze) {
  sprava::NastavRouru(koren / "zadna");
  zapniTrvaly(a);
  EXPECT_TRUE(vLogu("trvalý přístup: služba neběží — opravuji instalaci"));
  EXPECT_EQ(stavy(),
            (std::vector<std::string>{"Služba Vorlanex neběží — opravuji instalaci, potvrďte prosím heslem správce.",
                                      "✗ usazení aplikace není na téhle platformě hotové"}));
  EXPECT_TRUE(jen<z::UkazPristup>().empty());
  // The flag must drop on the failure path too, or every later press would be refused as a change
  // still running.
  EXPECT_FALSE(a.zakaznik->menimTrvaly);
}

TEST_F(Trvaly, ObrazovkaPravProZapnuti) {
  // Without a saved choice the catalogue's defaults; the start's loading screen is closed.
  int zavreno = 0;
  // The hook is one-shot: it has to run once and then be emptied, as the last two checks of this
  // part demand.
  a.zakaznik->dokresleno = [&] { ++zavreno; };
  zapniTrvaly(a);
  EXPECT_TRUE(vLogu("trvalý přístup: stroj přidaný není, ptám se na práva v aplikaci"));
  ASSERT_EQ(jen<z::UkazPristup>().size(), 1u);
  EXPECT_EQ(jen<z::UkazPristup>()[0].prava.size(), 4u);
  EXPECT_TRUE(jen<z::UkazPristup>()[0].prava[0].Zapnuto);
  EXPECT_EQ(jen<z::RezimPristupu>().back().proZapnuti, true);
  EXPECT_EQ(zavreno, 1);
  EXPECT_FALSE(a.zakaznik->dokresleno);

  // A filled-in saved choice replaces the defaults.
  ASSERT_TRUE(portal::UlozVolbu(obsluha.Slozka, true, {{"smi_nahravat", true}}));
  otevriPristupProZapnuti(a);
  EXPECT_TRUE(vLogu("trvalý přístup: mám uloženou volbu z minula, doplňuji ji"));
  std::vector<bool> zapnuto;
  const auto ukazano = jen<z::UkazPristup>();
  for (const auto& p : ukazano.back().prava) zapnuto.push_back(p.Zapnuto);
  // smi_soubory is on in the catalogue but off here, because the saved choice does not name it:
  // the two are not merged.
  EXPECT_EQ(zapnuto, (std::vector<bool>{false, false, false, true}));

  // Without a code the ticks wait for one on the code screen.
  ulozPristup(a, 0b1010, true);
  // Mask 0b1010 sets bits 1 and 3, smi_restart and smi_nahravat. The log lists the rights sorted
  // by key, not in the order shown.
  EXPECT_TRUE(vLogu(
      "trvalý přístup: zákazník povolil map[smi_instalovat:false smi_nahravat:true smi_restart:true smi_soubory:false]"));
  EXPECT_TRUE(vLogu("trvalý přístup: kód pozvánky neznám, ptám se na něj v aplikaci"));
  EXPECT_EQ(jen<z::UkazKodPozvanky>().back().pozdeji, true);
  EXPECT_EQ(jen<z::Nacitani>().back().nadpis, "Zapínám trvalý přístup");
  EXPECT_FALSE(jen<z::KonecNacitani>().empty());

  // The catalogue gone: an empty screen with its message, and the last catalogue still counts.
  portal.json("GET /api/pristup/katalog", "{}", 503);
  otevriPristupProZapnuti(a);
  EXPECT_TRUE(jen<z::UkazPristup>().back().prava.empty());
  EXPECT_EQ(jen<z::PristupHlaska>().back().text, "Nedovoláme se serveru — zapnout teď nepůjde.");
  EXPECT_EQ(a.zakaznik->ukazanyKatalog.Prava.size(), 4u);
}

// A code found in the program's path pairs only once the portal knows it: a folder's name may merely
// end like one. Refused, the customer is asked for the real code.
TEST_F(Trvaly, KodZeSlozkyJenPoPrijetiPortalem) {
  a.ja = koren / "zaloha-20250101/vorlanex";
  portal.json("GET /api/stroj/pozvanka/20250101", R"({"error":"pozvánka neexistuje"})", 404);
  otevriPristupProZapnuti(a);
  ulozPristup(a, 0b10, true);
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/20250101"), 1u);
  EXPECT_TRUE(vLogu("trvalý přístup: kód pozvánky neznám, ptám se na něj v aplikaci"));
  ASSERT_FALSE(jen<z::UkazKodPozvanky>().empty());
  EXPECT_EQ(jen<z::UkazKodPozvanky>().back().pozdeji, true);
  EXPECT_FALSE(portal::NactiTotoznost(obsluha.Slozka).Uplna());

  // Nor does such a folder hide the remembered code, which pairs.
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4", R"({"technik":"Jana Dvořáková"})");
  portal::ZapamatujPozvanku("k3m9x2p7q4");
  otevriPristupProZapnuti(a);
  ulozPristup(a, 0b10, true);
  // The count rises from one to two: the earlier refusal is not remembered, and the folder's code
  // is asked about again.
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/20250101"), 2u);
  EXPECT_TRUE(vLogu("trvalý přístup: mám kód pozvánky, přidávám stroj rovnou"));
  const auto q = portal.server().pozadavky();
  // The comparison is exact because the check of a code uses the same path with the code after it;
  // the pairing request has the bare path and carries the code in its body.
  const auto par = std::find_if(q.begin(), q.end(), [](const auto& p) { return p.cesta == "/api/stroj/pozvanka"; });
  ASSERT_NE(par, q.end());
  EXPECT_EQ(::zkousky::telo(*par)["kod"], "k3m9x2p7q4");
}

// The installer's own name wins over its folder's.
TEST_F(Trvaly, KodZeJmenaInstalatoruPredSlozkou) {
  a.ja = koren / "zaloha-20250101/Vorlanex-k3m9x2p7q4";
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4", R"({"technik":"Jana Dvořáková"})");
  otevriPristupProZapnuti(a);
  ulozPristup(a, 0b10, true);
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/k3m9x2p7q4"), 1u);
  // The folder's code is not even asked about once the file name has given one that the portal
  // knows.
  EXPECT_EQ(naPortalu("GET", "/api/stroj/pozvanka/20250101"), 0u);
  EXPECT_TRUE(vLogu("trvalý přístup: mám kód pozvánky, přidávám stroj rovnou"));
}

// No rights screen was opened first, so ukazanyKatalog is empty and the mask's bits have no keys
// to stand for. The save stops there and keeps no choice for later.
TEST_F(Trvaly, ZapnutiBezKataloguSeZastavi) {
  ulozPristup(a, 1, true);
  EXPECT_EQ(jen<z::PristupHlaska>().back().text, "Nastavení se nepodařilo přečíst. Otevřete ho prosím znovu.");
  EXPECT_FALSE(a.zakaznik->pristupPoZapnuti);
}

TEST_F(Trvaly, UpravaPravSparovanehoStroje) {
  ulozPristup(a, 1, false);
  EXPECT_EQ(jen<z::PristupHlaska>().back().text, "Tenhle počítač nemá trvalý přístup, není co uložit.");

  sparovano();
  portal.json("POST /api/stroj/nastaveni", zkousky::KatalogPrav);
  portal.json("POST /api/stroj/nastaveni/uloz", zkousky::KatalogPrav);
  otevriPristup(a);
  EXPECT_EQ(jen<z::RezimPristupu>().back().proZapnuti, false);
  EXPECT_EQ(jen<z::UkazPristup>().back().prava.size(), 4u);

  // Bits by the position in the list shown, even when the machine's list has changed since.
  std::string obracene = zkousky::KatalogPrav;
  {
    auto j = zaklad::Json::parse(obracene);
    std::reverse(j["prava"].begin(), j["prava"].end());
    obracene = j.dump();
  }
  portal.json("POST /api/stroj/nastaveni", obracene);
  // In the list shown, 0b0011 means smi_soubory and smi_restart. Read against the reversed list it
  // would mean smi_nahravat and smi_instalovat, so the four checks below tell the two apart.
  ulozPristup(a, 0b0011, false);
  const auto telo = ::zkousky::telo(portal.posledni());
  EXPECT_EQ(portal.posledni().cesta, "/api/stroj/nastaveni/uloz");
  EXPECT_EQ(telo["smi_soubory"], true);
  EXPECT_EQ(telo["smi_restart"], true);
  EXPECT_EQ(telo["smi_instalovat"], false);
  EXPECT_EQ(telo["smi_nahravat"], false);
  EXPECT_EQ(jen<z::PristupHlaska>().back().text, "Uloženo.");

  // A save that the server refuses and settings that cannot be read have messages of their own.
  portal.json("POST /api/stroj/nastaveni/uloz", "{}", 500);
  ulozPristup(a, 1, false);
  EXPECT_EQ(jen<z::PristupHlaska>().back().text, "Uložit se to nepovedlo. Zkuste to prosím znovu.");
  portal.json("POST /api/stroj/nastaveni", "{}", 500);
  otevriPristup(a);
  ulozPristup(a, 1, false);
  EXPECT_EQ(jen<z::PristupHlaska>().back().text, "Nedovoláme se serveru. Zkuste to prosím za chvíli znovu.");
}

}  // namespace
}  // namespace aplikace
