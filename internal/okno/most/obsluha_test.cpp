#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "okno/most/balik.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/zokna.hpp"
#include "testy/cekani.hpp"
#include "zaklad/zkousky_uloh_test.hpp"

namespace {

using namespace okno;

// What the handlers were called with, one line per call, in the order they ran.
struct Zaznam {
  std::mutex m;
  std::vector<std::string> radky;
  void pridej(std::string r) {
    std::lock_guard z(m);
    radky.push_back(std::move(r));
  }
  std::vector<std::string> pockejNa(std::size_t n) {
    testy::vyckej([&] {
      std::lock_guard z(m);
      return radky.size() >= n;
    });
    std::lock_guard z(m);
    return radky;
  }
};

std::string b(bool v) { return v ? "1" : "0"; }

class ObsluhaTest : public ::testing::Test {
 protected:
  void TearDown() override { Nastav({}); }
  Zaznam z;
};

TEST_F(ObsluhaTest, PrevodArgumentuOknaNaArgumentyObsluhy) {
  Obsluha o;
  o.ChcePrihlasitHeslem = [this](std::string e, std::string h, bool d) {
    z.pridej("heslem " + e + " " + h + " " + b(d));
  };
  o.ZmenaNastaveni = [this](ZmenaVNastaveni k) {
    z.pridej("nastaveni " + std::to_string(static_cast<int>(k.nastaveni)) + " " + std::to_string(k.volba));
  };
  o.ChceSmazat = [this](bool v, std::vector<std::string> j) {
    std::string r = "smazat " + b(v);
    for (auto& s : j) r += " [" + s + "]";
    z.pridej(r);
  };
  o.ChceSlozku = [this](bool v, std::string j) { z.pridej("slozka " + b(v) + " [" + j + "]"); };
  o.ChceCestu = [this](bool v, std::string c) { z.pridej("cesta " + b(v) + " [" + c + "]"); };
  o.ChceRidicPrenosu = [this](bool zrusit) { z.pridej("ridic " + b(zrusit)); };
  o.ChceInstalovat = [this](bool a, bool c, bool d) { z.pridej("instalovat " + b(a) + b(c) + b(d)); };
  o.Rozhodl = [this](bool p, bool n, std::uint64_t c) { z.pridej("rozhodl " + b(p) + b(n) + " " + std::to_string(c)); };
  Nastav(o);

  struct Pripad {
    std::function<void()> volani;
    std::string cekam;
  };
  const Pripad pripady[] = {
      {[] { chcePrihlasitHeslemZOkna("a@b.cz", "tajne", 2); }, "heslem a@b.cz tajne 0"},
      {[] { chcePrihlasitHeslemZOkna("a@b.cz", "tajne", 1); }, "heslem a@b.cz tajne 1"},
      {[] { nastaveniZOkna(idNastaveni(Nastaveni::VychoziSlozka, 4)); },
       "nastaveni " + std::to_string(static_cast<int>(Nastaveni::VychoziSlozka)) + " 4"},
      {[] {
         const std::string_view jmena[] = {"a.txt", "b\nc\t\xff.txt"};
         chceSmazatZOkna(1, jmena);
       },
       "smazat 1 [a.txt] [b\nc\t\xff.txt]"},  // names as on disk, whatever bytes they hold
      {[] { chceSmazatZOkna(0, {}); }, "smazat 0"},
      {[] { chceSlozkuZOkna(5, ""); }, "slozka 1 []"},
      {[] { chceSlozkuZOkna(0, "\xe9t\xe9\r"); }, "slozka 0 [\xe9t\xe9\r]"},
      {[] { chceCestuZOkna(0, u"/\u017elut\u00e9 \U0001F600"); }, "cesta 0 [/žluté 😀]"},
      {[] {
         const char16_t samotna[] = {u'a', 0xD800, u'b', 0xDC00, 0};
         chceCestuZOkna(0, samotna);
       },
       "cesta 0 [a\uFFFDb\uFFFD]"},
      {[] { chceCestuZOkna(1, nullptr); }, "cesta 1 []"},
      {[] { chceZastavitPrenosZOkna(); }, "ridic 0"},
      {[] { chceZrusitPrenosZOkna(); }, "ridic 1"},
      {[] { chceInstalovatZOkna(1, 0, -3); }, "instalovat 101"},
      {[] { rozhodlZOkna(7, 0, 12); }, "rozhodl 10 12"},
  };
  // One at a time: the tasks of two actions may run in either order.
  for (std::size_t i = 0; i < std::size(pripady); ++i) {
    pripady[i].volani();
    auto r = z.pockejNa(i + 1);
    ASSERT_EQ(r.size(), i + 1);
    EXPECT_EQ(r[i], pripady[i].cekam);
  }
}

TEST_F(ObsluhaTest, OknoNecekaNaObsluhuKteraBlokuje) {
  testy::Zadrzeni drz;
  Obsluha o;
  o.Vybral = [&, d = drz.drz()](int id) {
    z.pridej("vybral " + std::to_string(id));
    d();
  };
  o.ChceSledovat = [this](int id) { z.pridej("sledovat " + std::to_string(id)); };
  Nastav(o);

  strojVybranZOkna(7);  // returns although its handler holds its task
  ASSERT_TRUE(testy::pockej([&] { return drz.drzi(); }));
  // The next action runs beside it, and a new table replaces the old for actions from now on.
  chceSledovatZOkna(8);
  EXPECT_EQ(z.pockejNa(2).back(), "sledovat 8");
  o.ChceSledovat = [this](int id) { z.pridej("nove " + std::to_string(id)); };
  Nastav(o);
  chceSledovatZOkna(9);
  EXPECT_EQ(z.pockejNa(3).back(), "nove 9");
  EXPECT_TRUE(drz.drzi());
  drz.pust();
}

TEST_F(ObsluhaTest, PrazdnePoleAkciZahodi) {
  Obsluha o;
  o.ChceKod = [this](std::string k) { z.pridej("kod " + k); };
  Nastav(o);
  chceKodPozvankyZOkna("abcd2345");  // nobody handles it
  chceKodZOkna("123");
  EXPECT_EQ(z.pockejNa(1), std::vector<std::string>{"kod 123"});
}

TEST_F(ObsluhaTest, ZobrazeniStrojuZvlastniObsluhou) {
  PriZmeneZobrazeniStroju([this](bool s, bool d) { z.pridej("zobrazeni " + b(s) + b(d)); });
  zmenaZobrazeniZOkna(0, 2);
  EXPECT_EQ(z.pockejNa(1).front(), "zobrazeni 01");
  PriZmeneZobrazeniStroju(nullptr);
}

TEST(VytahniKodPozvankyZOkna, KodZVlozenehoTextu) {
  EXPECT_EQ(vytahniKodPozvankyZOkna("https://portal.example/pozvanka/ABCD2345"), "abcd2345");
  EXPECT_EQ(vytahniKodPozvankyZOkna(nullptr), "");
}

// In a child process: the stop waits for a handler that is running, and after it no action of the
// program runs again.
int zastavAZkusDalsi() {
  testy::Zadrzeni drz;
  std::atomic<int> dobehlo{0}, pozde{0};
  Obsluha o;
  o.Vybral = [&, d = drz.drz()](int) {
    d();
    ++dobehlo;
  };
  o.ChceSledovat = [&](int) { ++pozde; };
  Nastav(o);
  strojVybranZOkna(1);
  if (!testy::pockej([&] { return drz.drzi(); })) return 2;
  // The stop runs beside the handler, which is held until the stop has taken its task out of the
  // group: from then on the stop can only wait for the handler, or return while it is still held.
  int dobehloPriNavratu = -1;
  std::thread stop([&] {
    ZastavUlohy();
    dobehloPriNavratu = dobehlo;
  });
  const bool vzal = testy::pockej([] { return zaklad::drzenych(detail::ulohy()) == 0; });
  drz.pust();
  stop.join();
  chceSledovatZOkna(2);
  ZastavUlohy();  // would join a task started after the first stop
  return vzal && dobehloPriNavratu == 1 && pozde == 0 ? 0 : 1;
}

TEST(ZastavUloh, PockaNaBeziciObsluhuAPakNicNespusti) {
  // The child runs this test alone from a fresh start: tasks of earlier tests are not in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(zastavAZkusDalsi()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
