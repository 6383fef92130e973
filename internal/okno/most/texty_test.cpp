/*
 * Checks the wording functions by direct calls and the confirmation questions against a recording
 * window. Most comparisons are on exact strings, so a change to a tested text has to be made here
 * too, down to dashes and quotation marks. A question blocks its caller, so it runs on a second
 * thread while the test waits for the posted message, answers it and then collects the result. The
 * window object must exist before a question starts.
 */
#include "okno/most/texty.hpp"

#include <gtest/gtest.h>

#include <future>

#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"

namespace {

using namespace okno;
using namespace std::chrono;

TEST(Vypadek, ZneniPodleDruhuAPohledu) {
  // A present time far from the epoch, about 57 years, keeps real contact times apart from the
  // default value that stands for no contact.
  const zaklad::Cas ted = zaklad::Cas{} + hours(500'000);
  Vypadek v = ProVypadek(3, ted - minutes(5), ted, false);
  EXPECT_EQ(v.Nadpis, "Server se ozývá pomalu");
  EXPECT_EQ(v.Rada, "Zkoušíme to dál sami.");
  EXPECT_EQ(v.Dopad, "Číslo se ukáže samo, jakmile se spojení vrátí. Nemusíte nic dělat.");
  // The contact five minutes ago was passed in, yet a customer is told no list age.
  EXPECT_EQ(v.StariSeznamu, "");

  // The same kind for a technician uses the other column, whose null advice is replaced by the
  // default one.
  v = ProVypadek(3, ted - minutes(1), ted, true);
  EXPECT_EQ(v.Nadpis, "Portál neodpovídá včas");
  EXPECT_EQ(v.Rada, "Zkoušíme to dál sami. Když to potrvá, dejte vědět správci.");
  EXPECT_EQ(v.StariSeznamu, "Seznam na obrazovce je minutu starý.");

  EXPECT_EQ(ProVypadek(5, {}, ted, false).Dopad, "Dokud se datum nesrovná, spojení nenaváže ani opakování.");
  EXPECT_EQ(ProVypadek(6, {}, ted, false).Nadpis, "Porucha na naší straně");
  // Kind 9 lies outside the table and must read the general row instead of running past the end.
  EXPECT_EQ(ProVypadek(9, {}, ted, true).Nadpis, "Portál se neozývá");
  EXPECT_EQ(ProVypadek(0, {}, ted, false).Nadpis, "Nemáme spojení se serverem");

  // Values around the limits: 0 is still fresh, 3 and 59 need different word forms, and 61 no
  // longer shows a number.
  const struct {
    minutes pred;
    const char* text;
  } stari[] = {
      {minutes(0), "Portál se ozval před chvílí, seznam je čerstvý."},
      {minutes(3), "Seznam na obrazovce je 3 minuty starý."},
      {minutes(59), "Seznam na obrazovce je 59 minut starý."},
      {minutes(61), "Seznam na obrazovce je starý přes hodinu — neřiďte se podle něj."},
  };
  for (const auto& s : stari) EXPECT_EQ(ProVypadek(1, ted - s.pred, ted, true).StariSeznamu, s.text);
  EXPECT_EQ(ProVypadek(1, {}, ted, true).StariSeznamu, "");
}

// Covers both sources of NaMiste. Cause 0 takes it from the error, while causes 5 and 7 are given
// false here and must still come out true from their table rows.
TEST(Instalace, VysledekPodlePriciny) {
  EXPECT_EQ(ProInstalaci(nullptr).Nadpis, "");
  ChybaInstalace jina{0, true, "zápis selhal"};
  VysledekInstalace v = ProInstalaci(&jina);
  EXPECT_EQ(v.Nadpis, "Instalace se nedokončila");
  EXPECT_EQ(v.Detail, "zápis selhal");
  EXPECT_TRUE(v.NaMiste);  // from the error
  ChybaInstalace misto{1, false, "plno"};
  EXPECT_EQ(ProInstalaci(&misto).Nadpis, "Na disku není místo");
  ChybaInstalace zastupce{5, false, ""};
  v = ProInstalaci(&zastupce);
  EXPECT_TRUE(v.NaMiste);
  EXPECT_TRUE(v.Castecne);
  ChybaInstalace spusteni{7, false, ""};
  v = ProInstalaci(&spusteni);
  EXPECT_TRUE(v.NaMiste);
  EXPECT_FALSE(v.Castecne);
}

TEST(Souhrn, NadpisAVeta) {
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // argument at the commas inside the braces.
  EXPECT_EQ((SouhrnRelace{"", 0, 0, 0}.Veta()), "Technik · chvíli · nic se nepřeneslo");
  EXPECT_EQ((SouhrnRelace{"Eva", 59, 1, 2}.Veta()), "Eva · 59 s · 1 soubor");
  EXPECT_EQ((SouhrnRelace{"Eva", 120, 5, 2}.Veta()), "Eva · 2 min · 5 souborů");
  EXPECT_EQ((SouhrnRelace{"", 0, 0, 2}.Nadpis()), "Sezení skončilo výpadkem");
  EXPECT_EQ((SouhrnRelace{"", 0, 0, 7}.Nadpis()), "Sezení skončilo");
}

// A known code must win over the text "x", an empty code must show the text, and an unknown code
// without a text must give the fixed phrase. The lines without an advice also show that no
// separator is left at the end.
TEST(Zadost, VetyFazeANeuspechu) {
  EXPECT_EQ(ProNeuspechZadosti("odmitl", "x").Veta(),
            "○ zákazník připojení odmítl · zavolejte mu a zkuste to znovu, kód zůstává v platnosti");
  EXPECT_EQ(ProNeuspechZadosti("", "Spojení spadlo").Veta(), "✕ Spojení spadlo");
  EXPECT_EQ(ProNeuspechZadosti("neco", "").Veta(), "✕ připojení se nepovedlo");
  EXPECT_EQ(ProFaziZadosti(FazeZadosti::Hledam).Veta(), "◐ hledám stroj podle kódu…");
}

// Answers the next in-panel question with `volba` and returns what the window was asked.
template <class F>
std::pair<zpravy::OtazkaPanelu, std::invoke_result_t<F>> odpovez(zkouska::ZaznamOkna& okno, F otazka, int volba,
                                                                 int neptat = 0) {
  // Clears earlier messages first, so that the wait below and at(0) find this question and not a
  // previous one.
  okno.vymaz();
  // The async policy is essential: a deferred call would start only in get(), and the wait for its
  // message would come before it.
  auto f = std::async(std::launch::async, otazka);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one.
  EXPECT_TRUE(okno.pockejNa<zpravy::OtazkaPanelu>());
  // The answer must precede get(), which blocks until the question returns.
  chceOdpovedNaOtazkuZOkna(volba, neptat);
  auto v = f.get();
  return {okno.jen<zpravy::OtazkaPanelu>().at(0), v};
}

TEST(Potvrzeni, TextyTlacitkaAVysledky) {
  zkouska::SOknem s;
  auto [o, ano] = odpovez(
      *s.okno, [] { return PotvrdOdhlaseni(0); }, 0);
  EXPECT_TRUE(ano);
  EXPECT_EQ(o.nadpis, "Odhlásit z tohoto počítače?");
  EXPECT_EQ(o.text,
            "Z tohoto počítače se smaže přihlášení a aplikace se vrátí na přihlašovací obrazovku.\n\nŽádná relace teď "
            "neběží.\n\nTrvalý přístup ke strojům ani nic na portálu se nemění — přihlásit se jde hned zpátky.");
  EXPECT_EQ(o.prvni, "Odhlásit");
  EXPECT_EQ(o.druha, "");
  EXPECT_EQ(o.treti, "Zpět");

  // Index 2 is the third button, which must come back as false.
  auto [o3, ne] = odpovez(
      *s.okno, [] { return PotvrdOdhlaseni(3); }, 2);
  EXPECT_FALSE(ne);
  EXPECT_TRUE(o3.text.starts_with("Běží 3 relace a odhlášením skončí.\n\nZ tohoto"));

  // The final 1 stands for the ticked "do not ask again", expected as the second value of the
  // pair.
  auto [op, prepsat] = odpovez(
      *s.okno, [] { return PotvrdPrepsani("a.txt", ""); }, 0, 1);
  EXPECT_EQ(prepsat, std::make_pair(true, true));
  EXPECT_TRUE(op.nabidnoutNeptat);
  EXPECT_TRUE(op.text.starts_with("Soubor „a.txt“ už v cílové složce je.\n\n"));

  // Here the index itself is the result, so 1 must arrive unchanged.
  auto [on, pokracovat] = odpovez(
      *s.okno, [] { return NabidniPokracovani("b.iso", "hotovo 40 %"); }, 1);
  EXPECT_EQ(pokracovat, 1);
  EXPECT_EQ(on.druha, "Zahodit");
  EXPECT_TRUE(on.text.starts_with("Z minula tu zůstal nedokončený přenos souboru „b.iso“ — hotovo 40 %.\n\n"));

  auto [oz, zrusit] = odpovez(
      *s.okno, [] { return PotvrdZruseniPrenosu("c", "3 MB"); }, 0);
  EXPECT_TRUE(zrusit);
  EXPECT_EQ(oz.text,
            "Soubor „c“ — už přeneseno 3 MB.\n\nZrušením se rozepsaný soubor smaže a bude se muset začít od začátku.");
}

// The end of a session with a transfer running says whether it can be finished later, and why not.
TEST(Potvrzeni, KonecPriPrenosuRikaCoSNimBude) {
  zkouska::SOknem s;
  const std::pair<Navazani, const char*> pripady[] = {
      {Navazani::Lze, "Po ukončení se dá dokončit při příštím připojení — nabídne se v Souborech."},
      {Navazani::StrojNeumi, "Tenhle stroj navazování neumí, takže ukončením přijdete o to, co už prošlo."},
      {Navazani::RelaceNeschovava,
       "V relaci přes číslo podpory se přenos nedá dokončit později, takže ukončením přijdete o to, co už prošlo."},
  };
  for (const auto& [navazani, veta] : pripady) {
    auto [o, volba] = odpovez(
        *s.okno, [n = navazani] { return PotvrdUkonceniPriPrenosu("d.bin", n); }, 1);
    EXPECT_EQ(volba, 1);
    EXPECT_EQ(o.nadpis, "Ukončit relaci?");
    EXPECT_EQ(o.text, std::string("Běží přenos souboru „d.bin“. ") + veta);
    EXPECT_EQ(o.druha, "Zrušit přenos a ukončit");
  }
}

// This question travels as an AnoNe message and not as a panel question, so odpovez does not fit;
// the test answers through the object carried in the message.
TEST(Potvrzeni, VypnutiTrvalehoVlastnimOknemAnoNe) {
  zkouska::SOknem s;
  auto f = std::async(std::launch::async, [] { return PotvrdVypnutiTrvaleho(); });
  ASSERT_TRUE(s.okno->pockejNa<zpravy::AnoNe>());
  auto a = s.okno->jen<zpravy::AnoNe>().at(0);
  EXPECT_EQ(a.nadpis, "Vypnout trvalý přístup?");
  a.odpoved->odpovez(true);
  EXPECT_TRUE(f.get());
}

}  // namespace
