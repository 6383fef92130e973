/*
 * Checks the policy functions through the files they leave in temporary folders. The main test
 * takes each starting store through switching on, a second switching on after the value changed,
 * putting back, and putting back again. The others cover a missing store, unreadable or missing
 * input with the prefix of each error, and the log lines of the wrapper.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "prikazy/sluzba/sas.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/json.hpp"
#include "zaklad/soubor.hpp"

namespace prikazy {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testy::Zapisy;

// A missing file and one that does not parse both give nothing, so a failed lookup below does not
// tell the two apart.
std::optional<zaklad::Json> json(const std::string& soubor) {
  auto t = zaklad::prectiSoubor(soubor);
  if (!t) return std::nullopt;
  auto j = zaklad::ctiJson(*t);
  if (!j) return std::nullopt;
  return *j;
}

// A failed assertion leaves just this helper; the calling test is marked failed but runs on.
void zapis(const std::string& soubor, const std::string& text) { ASSERT_TRUE(zaklad::zapisNaMiste(soubor, text)); }

TEST(ZasadaSAS, ZapneBitAVratiPuvodniStav) {
  // The expected value is the old one with bit 0 set: 4 becomes 5, 3 stays 3, and a missing one
  // becomes 1 with "byla" false.
  struct Pripad {
    const char* zasady;    // the store before; nullptr: no store
    zaklad::Json zapnuto;  // the policy value after ZajistiSAS
    zaklad::Json ulozeno;  // sas.json
  } pripady[] = {
      {nullptr, 1, {{"byla", false}, {"hodnota", 0}}},
      {R"({"SoftwareSASGeneration": 4, "Jina": 7})", 5, {{"byla", true}, {"hodnota", 4}}},
      {R"({"SoftwareSASGeneration": 3})", 3, {{"byla", true}, {"hodnota", 3}}},
      {R"({"Jina": 7})", 1, {{"byla", false}, {"hodnota", 0}}},
      // A QWORD wider than 32 bits is no missing value: it is kept and given back whole.
      {R"({"SoftwareSASGeneration": 4294967296})", 4294967297u, {{"byla", true}, {"hodnota", 4294967296u}}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.zasady ? p.zasady : "(žádné zásady)");
    testy::DocasnaSlozka s;
    if (p.zasady) zapis(s / SouborZasad, p.zasady);
    const auto pred = json(s / SouborZasad);

    ASSERT_TRUE(ZajistiSAS(s.cesta()));
    auto po = json(s / SouborZasad);
    ASSERT_TRUE(po);
    EXPECT_EQ((*po)[ZasadaSAS], p.zapnuto);
    // Other policies in the store must survive the rewrite of the whole file.
    if (pred && pred->contains("Jina")) { EXPECT_EQ((*po)["Jina"], 7); }
    auto ulozeno = json(s / SouborSAS);
    ASSERT_TRUE(ulozeno);
    EXPECT_EQ(*ulozeno, p.ulozeno);
    struct stat st {};
    ASSERT_EQ(stat((s / SouborSAS).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Someone turns the bit off again; a second start switches it on but keeps the first saved state.
    zapis(s / SouborZasad, R"({"SoftwareSASGeneration": 8})");
    ASSERT_TRUE(ZajistiSAS(s.cesta()));
    // 8 with bit 0 set is 9; the 8 must not reach the saved file, which still holds the state from
    // before the first call.
    EXPECT_EQ((*json(s / SouborZasad))[ZasadaSAS], 9);
    EXPECT_EQ(*json(s / SouborSAS), p.ulozeno);

    ASSERT_TRUE(VratSAS(s.cesta()));
    auto vraceno = json(s / SouborZasad);
    ASSERT_TRUE(vraceno);
    // The value put back is the first saved one, not the 8 written in between; where there was
    // none, the key itself must be gone.
    if (p.ulozeno["byla"]) {
      EXPECT_EQ((*vraceno)[ZasadaSAS], p.ulozeno["hodnota"]);
    } else {
      EXPECT_FALSE(vraceno->contains(ZasadaSAS));
    }
    EXPECT_FALSE(json(s / SouborSAS));
    // Nothing saved: nothing to do, nothing changes.
    ASSERT_TRUE(VratSAS(s.cesta()));
    EXPECT_EQ(json(s / SouborZasad), vraceno);
  }
}

// There is no store here at all: it reads as an empty object, erasing the absent key changes
// nothing, and the saved file is still removed.
TEST(ZasadaSAS, VraceniKdyzHodnotaUzChybi) {
  testy::DocasnaSlozka s;
  zapis(s / SouborSAS, R"({"byla": false, "hodnota": 0})");
  ASSERT_TRUE(VratSAS(s.cesta()));
  EXPECT_FALSE(json(s / SouborSAS));
}

TEST(ZasadaSAS, Selhani) {
  testy::DocasnaSlozka s;
  zapis(s / SouborZasad, "{nedopsané");
  auto r = ZajistiSAS(s.cesta());
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().text(), StartsWith("klíč zásad nejde otevřít: "));
  EXPECT_FALSE(json(s / SouborSAS)) << "nothing saved when the policy could not be read";

  // In a folder that does not exist both files look merely absent, so the first step to fail is
  // writing the saved state.
  auto bez = ZajistiSAS(s / "neni");
  ASSERT_FALSE(bez);
  EXPECT_THAT(bez.error().text(), StartsWith("původní zásadu nejde uložit: "));

  testy::DocasnaSlozka t;
  // Valid JSON but not an object, so it is the decoding that fails and not the parsing.
  zapis(t / SouborSAS, "[]");
  auto v = VratSAS(t.cesta());
  ASSERT_FALSE(v);
  EXPECT_THAT(v.error().text(), StartsWith("uloženou zásadu nejde přečíst: "));
}

TEST(ZasadaSAS, ZapnutiZeSluzby) {
  Zapisy log;
  zajistiSAS("", log.log);
  EXPECT_THAT(log.radky(), IsEmpty());

  testy::DocasnaSlozka s;
  zajistiSAS(s.cesta(), log.log);
  EXPECT_THAT(log.radky(), ElementsAre("Ctrl+Alt+Del: zásada pro služby zapnutá"));
  auto zasady = zaklad::prectiSoubor(s / SouborZasad);
  ASSERT_TRUE(zasady);
  EXPECT_THAT(*zasady, HasSubstr("\"SoftwareSASGeneration\": 1"));

  log.vymaz();
  zajistiSAS(s / "chybi", log.log);
  ASSERT_EQ(log.radky().size(), 1u);
  EXPECT_THAT(log.radky()[0],
              StartsWith("⚠ zásadu pro Ctrl+Alt+Del se nepodařilo zapnout: původní zásadu nejde uložit: "));
}

}  // namespace
}  // namespace prikazy
