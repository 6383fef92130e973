/*
 * Checks the colleagues text and the paths by which a support ends. The fixture opens a tab for
 * machine 9 with record 77, the right to end the support and a fake control sender that records
 * its messages. The tests ask for an end, then play the machine's answer or let the wait run out
 * on a test clock, and look at whether the session is closing and how many end reports reached the
 * portal. The window's hooks read the fixture's flags when called, so a test can change an answer
 * between two actions.
 */
#include "aplikace/aplikace.hpp"
#include "aplikace/technik/konec_podpory.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aplikace/technik/pripojeni_zkousky_test.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "prenos/zpravy.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

portal::RelaceStroje technik(std::string jmeno, bool moje = false) {
  portal::RelaceStroje r;
  r.Technik = std::move(jmeno);
  r.Moje = moje;
  return r;
}

// The cases cover the three plural forms, blank and padded names, and own records in either place.
// In the second, names and blanks are mixed: Jana and Petr come first and the three blanks are
// counted at the end.
TEST(Spolupracovnici, JmenaPakPocetBezejmennych) {
  struct Pripad {
    std::optional<portal::RelaceStroje> relace;
    std::vector<portal::RelaceStroje> dalsi;
    std::string text;
  } pripady[] = {
      {technik("Já", true), {technik(""), technik("  ")}, "+ 2 kolegové"},
      {technik(" Jana "), {technik(""), technik("Petr"), technik(""), technik("")}, "+ Jana, Petr, 3 kolegové"},
      {std::nullopt, {technik("")}, "+ kolega"},
      {std::nullopt, std::vector<portal::RelaceStroje>(5, technik("")), "+ 5 kolegů"},
      {technik("Já", true), {technik("Já", true)}, ""},
      {std::nullopt, {}, ""},
  };
  for (const auto& c : pripady) {
    portal::Stroj s;
    s.Relace = c.relace;
    s.RelaceDalsi = c.dalsi;
    EXPECT_EQ(spolupracovnici(s), c.text);
  }
  EXPECT_EQ(kdoZustane("  + Jana, kolega "), "Jana, kolega");
  EXPECT_EQ(kdoZustane(""), "");
}

class KonecPodporyPortal : public PripojeniZkouska {
 protected:
  void SetUp() override {
    PripojeniZkouska::SetUp();
    odpovez("POST /api/aplikace/relace/77/konec", testy::Odpoved::json(R"({"duvod":"technik"})"));
    r = pridejZalozkuRelace(a, 9, "Kancelář", false);
    std::lock_guard z(a.technik->zalozky.zamek);
    r->zaznam = 77;
    r->smimUkoncit = true;
    // The message is recorded before the channel flag is looked at, so odeslano also holds
    // attempts that failed.
    r->posliOvladanim = [this](zaklad::Pohled z) -> zaklad::Vysledek<void> {
      std::lock_guard g(m);
      odeslano.emplace_back(z.begin(), z.end());
      if (kanalZavreny) return zaklad::selhani("kanál je zavřený");
      return zaklad::ok();
    };
  }
  void TearDown() override {
    // Stopped first, since the waiting tasks still use k and the session.
    a.technik->ulohyRelaci.zastav();
    PripojeniZkouska::TearDown();
  }
  OknoPodpory okno() {
    OknoPodpory o;
    o.potvrdOdchod = [this](const std::string& kdo) {
      otazky.push_back(kdo);
      return odejit;
    };
    o.potvrdKdyzPrenasi = [this](const RelacePtr&) { return !prenosZpet; };
    o.hlasKonceRelace = [this](std::int64_t z) { return ukonciRelaciVPortalu(a, z); };
    o.stavRelace = [this](const std::string& t) { zapisStav(t); };
    return o;
  }
  bool zavrena() {
    std::lock_guard z(a.technik->zalozky.zamek);
    return r->zaviraSe;
  }
  std::size_t konceNaPortalu() { return pocetNa("POST", "/api/aplikace/relace/77/konec"); }
  // Lets the answer's wait run out and waits for its task to finish.
  void uplynou() {
    // The clock may move only once the task sleeps on it; moved earlier, the wait would start
    // after the jump and not run out.
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
    hodiny.posun(CekaniNaKonecPodpory);
    a.technik->ulohyRelaci.zastav();
  }

  RelacePtr r;
  std::vector<zaklad::Bajty> odeslano;
  std::vector<std::string> otazky;
  bool odejit = false, kanalZavreny = false, prenosZpet = false;
  // Declared last, so it is built after the members its hooks use and destroyed before them.
  KonecPodpory k{a, okno(), hodiny};
};

TEST_F(KonecPodporyPortal, StrojPotvrdiAZaloznaCestaNicNedela) {
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  ASSERT_EQ(odeslano.size(), 1U);
  EXPECT_EQ(odeslano[0], prenos::ZabalKonecRelace());
  k.konecPodporyOdpoved(r, true);
  EXPECT_TRUE(zavrena());
  // The wait still runs to its end here, but the answer has raised the counter and the task leaves
  // without a report.
  uplynou();
  EXPECT_EQ(konceNaPortalu(), 0U);
}

TEST_F(KonecPodporyPortal, BezOdpovediKonciPresPortal) {
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  EXPECT_FALSE(zavrena());
  uplynou();
  EXPECT_TRUE(zavrena());
  ASSERT_EQ(konceNaPortalu(), 1U);
  auto j = zaklad::ctiJson(server.posledni().telo);
  EXPECT_EQ(j->value("poznamka", ""), "Relaci ukončil technik.");
  EXPECT_FALSE(j->contains("duvod_kod"));
}

// Signed out meanwhile: the portal hears nothing, the log says why, the session still closes.
TEST_F(KonecPodporyPortal, BezPrihlaseniPortalNicNeslysi) {
  testy::ZachytLogu log;
  // The session keeps record 77, so the fallback does call the report hook, which then finds no
  // client.
  a.technik->prihlaseni->odhlasSe();
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  uplynou();
  EXPECT_TRUE(zavrena());
  EXPECT_EQ(konceNaPortalu(), 0U);
  const std::string zaznam = fmt::format("{}", fmt::join(log.radky(), ""));
  EXPECT_NE(zaznam.find("relace: konec relace 77 se portálu nepodařilo ohlásit: aplikace není přihlášená k portálu\n"),
            std::string::npos)
      << zaznam;
}

TEST_F(KonecPodporyPortal, JenNejnovejsiZadostMuzeSkoncitZalozneCestou) {
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  // The requests start at 0 s and 1 s, so their waits end at 2 s and 3 s. At 2 s the first finds
  // the counter raised by the second and stops; only the second reports.
  hodiny.posun(std::chrono::seconds(1));
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 2));
  hodiny.posun(std::chrono::seconds(1));  // the first wait ends: an older request does nothing
  uplynou();
  EXPECT_TRUE(zavrena());
  EXPECT_EQ(konceNaPortalu(), 1U);
}

TEST_F(KonecPodporyPortal, OdmitnutiNechaRelaciBezet) {
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  k.konecPodporyOdpoved(r, false);
  uplynou();
  EXPECT_FALSE(zavrena());
  EXPECT_EQ(konceNaPortalu(), 0U);
}

TEST_F(KonecPodporyPortal, NeodeslanyPokynKonciHned) {
  kanalZavreny = true;
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  EXPECT_TRUE(zavrena());
  EXPECT_EQ(konceNaPortalu(), 1U);
  // The fallback ran inside the call, so no task sleeps on the clock.
  EXPECT_EQ(zaklad::spicich(hodiny), 0);
}

TEST_F(KonecPodporyPortal, BezPravaNeboKanaluOdchaziJenTechnik) {
  prenosZpet = true;  // a running transfer whose question says back: nothing ends
  EXPECT_TRUE(k.ukonciPodporuPlochy());
  EXPECT_TRUE(k.ukonciPlochu());
  EXPECT_FALSE(zavrena());
  prenosZpet = false;
  // The right to end stays on, so the missing sender alone turns this into a plain leaving.
  k.ovladaniRelace(r, nullptr);
  ASSERT_TRUE(k.ukonciPodporuPlochy());
  EXPECT_TRUE(zavrena());
  EXPECT_TRUE(odeslano.empty());
  EXPECT_EQ(konceNaPortalu(), 0U);
}

TEST_F(KonecPodporyPortal, OdchodSeZeptaKdyzKolegoveZustanou) {
  k.nastavSpolupracovniky(9, "+ Jana", true);
  EXPECT_TRUE(k.odejdiZPlochy());  // no report of colleagues yet: asks
  EXPECT_EQ(otazky, std::vector<std::string>{"Jana"});
  EXPECT_FALSE(zavrena());
  // With zero colleagues reported the question is skipped, although odejit would still answer no.
  k.nastavKolegy(r, 0);
  EXPECT_TRUE(k.odejdiZPlochy());
  EXPECT_EQ(otazky.size(), 1U);
  EXPECT_TRUE(zavrena());
  {
    std::lock_guard z(a.technik->zalozky.zamek);
    a.technik->zalozky.vybrana = -1;  // the console's home: no visible session
  }
  EXPECT_FALSE(k.odejdiZPlochy());
  EXPECT_FALSE(k.ukonciPlochu());
  EXPECT_FALSE(k.ukonciPodporuPlochy());
}

TEST_F(KonecPodporyPortal, SpolupracovniciJenSeZmenou) {
  k.nastavSpolupracovniky(9, "+ kolega", false);
  // The same values again, and then another machine's values, must leave the session as the first
  // call set it.
  k.nastavSpolupracovniky(9, "+ kolega", false);
  k.nastavSpolupracovniky(4, "+ Petr", true);  // another machine
  std::lock_guard z(a.technik->zalozky.zamek);
  EXPECT_EQ(r->spolu, "+ kolega");
  EXPECT_FALSE(r->smimUkoncit);
}

}  // namespace
}  // namespace aplikace
