/*
 * Tests the transmitter's option parsing, the text of its sending summary, the timed link test and
 * the watch over the customer's panel. The parsing and summary cases are plain calls whose results
 * and Czech texts are compared. The link test and the panel watch run on threads of their own
 * against a fake clock: a test waits until the code sleeps, moves the clock by one period, then
 * looks at what was sent, logged or decided. That order matters, since moving the clock before the
 * code sleeps would make the number of rounds depend on thread timing.
 */
#include "prikazy/vysilac/vysilac.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;

// The newline after every line keeps a searched phrase from matching across two log lines.
std::string spoj(const std::vector<std::string>& radky) {
  std::string s;
  for (const auto& r : radky) s += r + "\n";
  return s;
}

TEST(VolbyVysilace, KodyAChybyPrikazoveRadky) {
  struct Pripad {
    std::vector<std::string> argumenty;
    int kod;  // -1: the role goes on
    std::string text;
  };
  // Zero is refused or accepted by context: -fps 0 fails alone but passes with -obrazovka, and
  // -velikost takes 0 but not -1.
  const std::vector<Pripad> pripady = {
      {{"-h"}, 0, "Použití vysilac:"},
      {{"-nic"}, 2, "Použití vysilac:"},
      {{"-vterin", "deset"}, 2, "Použití vysilac:"},
      // The link test divides a second by -fps.
      {{"-fps", "0"}, 2, "neplatná hodnota \"0\" přepínače -fps: bez -obrazovka musí být aspoň 1"},
      {{"-fps", "-5"}, 2, "neplatná hodnota \"-5\" přepínače -fps"},
      {{"-velikost", "-1"}, 2, "neplatná hodnota \"-1\" přepínače -velikost: číslo nesmí být záporné"},
      {{"-fps", "0", "-obrazovka"}, -1, ""},
      {{"-velikost", "0"}, -1, ""},
  };
  for (const Pripad& p : pripady) {
    zkousky::Zapisy z;
    // The same log serves as both outputs, so help and error texts land in one record.
    auto v = volbyVysilace(p.argumenty, z.log, z.log);
    const std::string vypis = spoj(z.radky());
    // A successful parse is mapped to -1, so one comparison covers both outcomes.
    EXPECT_EQ(v ? -1 : v.error(), p.kod) << p.argumenty[0] << "\n" << vypis;
    EXPECT_NE(vypis.find(p.text), std::string::npos) << p.text << "\n" << vypis;
    // The usage text must follow a specific error message too, not just stand in for one.
    if (p.kod == 2) { EXPECT_NE(vypis.find("Použití vysilac:"), std::string::npos) << vypis; }
  }
}

TEST(VolbyVysilace, VychoziHodnotyAPomoc) {
  zkousky::Zapisy z;
  auto v = volbyVysilace({}, z.log);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Seznameni, "/tmp/seznameni");
  EXPECT_EQ(v->Cekat, 60s);
  EXPECT_EQ(v->Fps, 60);
  EXPECT_EQ(v->Velikost, 40);
  EXPECT_EQ(v->Vterin, 10);
  EXPECT_TRUE(v->Pripominat && v->Viditelna && v->Soubory);
  EXPECT_FALSE(v->Obrazovka || v->Jednorazova || v->Sledovani || v->SmiUkoncit || v->Nahravat || v->Pokyny ||
               v->ZamekDrziSluzba || v->JenIPv4 || v->JenRelay);

  // Switches that default to on are turned off with the "=false" form; the others here take their
  // value from the next argument.
  auto w = volbyVysilace({"-viditelna=false", "-soubory=false", "-puvodni-ticho", "ano", "-cekat", "2s"}, z.log);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->Viditelna || w->Soubory);
  EXPECT_EQ(w->PuvodniTicho, "ano");
  EXPECT_EQ(w->Cekat, 2s);

  // Drops what the earlier parses logged, so the help text is searched alone.
  z.vymaz();
  ASSERT_FALSE(volbyVysilace({"-h"}, z.log, z.log));
  const std::string pomoc = spoj(z.radky());
  for (const char* text : {
           "vynutit přeposílání přes TURN — na ověření, že záchranná cesta funguje dřív, než ji bude někdo potřebovat",
           "jak dlouho posílat; 0 = dokud technik nepoloží",
           "jméno organizace pro zákazníka, z portálu; jméno od technikovy strany se nepoužije nikdy",
           "zámek jednoho vysílače drží služba (víc techniků naráz)",
           "ztlumení stroje před první relací (ano/ne), od služby",
       }) {
    EXPECT_NE(pomoc.find(text), std::string::npos) << text << "\n" << pomoc;
  }
}

TEST(SouhrnOdeslani, RadkyBezOdeslanehoIPodilKlicovych) {
  // With nothing sent the key frame share has a zero divisor; it must still print as 0 %.
  EXPECT_EQ(souhrnOdeslani({}, 0),
            "\nOdesláno 0 snímků, 0.00 MB\n"
            "  z toho klíčových: 0 snímků, 0.00 MB (0 % objemu)\n"
            "Zahozeno pro plnou frontu: 0 z 0 snímků (strop 512 kB)\n"
            "  z toho klíčových: 0 z 0 (strop 1024 kB, dvojnásobný)\n"
            "Žádostí o klíčový snímek: 0\n");
  // A MB is 1048576 bytes here, so 524288 key frame bytes print as 0.50 MB, 25 % of 2.00 MB.
  // Dropped frames are counted apart from sent ones: the totals are 30 + 5 = 35 frames and 2 + 1 =
  // 3 key frames.
  PocitadlaSnimku p;
  p.Odeslano = 30;
  p.Bajtu = 2 * 1048576;
  p.Klicovych = 2;
  p.KlicovychBajtu = 524288;
  p.Zahozeno = 5;
  p.ZahozenoKlicovych = 1;
  EXPECT_EQ(souhrnOdeslani(p, 7),
            "\nOdesláno 30 snímků, 2.00 MB\n"
            "  z toho klíčových: 2 snímků, 0.50 MB (25 % objemu)\n"
            "Zahozeno pro plnou frontu: 5 z 35 snímků (strop 512 kB)\n"
            "  z toho klíčových: 1 z 3 (strop 1024 kB, dvojnásobný)\n"
            "Žádostí o klíčový snímek: 7\n");
}

class ZkusebniVysilani : public ::testing::Test {
 protected:
  std::shared_ptr<zkousky::KanalNaUrovni> kanal = std::make_shared<zkousky::KanalNaUrovni>();
  zkousky::Zapisy z;
  zaklad::FalesneHodiny hodiny;
  // Built from the channel, clock and log above, so it must stay declared after them.
  OdesilatelSnimku odesilatel{kanal, hodiny, z.log};
  zaklad::Signal konec;
  const zaklad::Bajty data = zaklad::Bajty(3000, 0xAB);

  void SetUp() override { odesilatel.CasyStartu = nullptr; }
};

TEST_F(ZkusebniVysilani, StejnySnimekVTaktuPoDobuTestu) {
  std::atomic<bool> hotovo{false};
  testy::Smycka vysilani(konec, [&] {
    posilejZkusebne(odesilatel, data, 40, 1, konec, hodiny);
    hotovo = true;
  });
  // The clock moves one frame interval at a time, each once the sender sleeps after its frame.
  int kroku = 0;
  // The bound of 100 steps makes a sender that never finishes fail the count below instead of
  // looping forever.
  for (; kroku < 100; ++kroku) {
    ASSERT_TRUE(testy::pockej([&] { return hotovo || zaklad::spicich(hodiny) > 0; }));
    if (hotovo) break;
    const int pred = kanal->pokusu.load();
    hodiny.posun(25ms);
    // Waiting for a new attempt keeps the next round from mistaking the sleep just ended for a new
    // one.
    ASSERT_TRUE(testy::pockej([&] { return hotovo || kanal->pokusu.load() > pred; }));
  }
  // One frame at every step of the second, then the end.
  EXPECT_EQ(kroku, 40);
  // At 40 frames a second the interval is 25 ms. The first frame goes out before the clock moves,
  // 39 steps bring the rest, up to 975 ms, and the 40th step reaches 1 s and ends the test.
  const auto poslano = kanal->poslano();
  EXPECT_EQ(poslano.size(), 40u);
  for (const auto& zprava : poslano) {
    // The frame data follows a 17-byte header, whose byte 12 is zero when the frame is not a key
    // frame.
    ASSERT_EQ(zprava.size(), 17 + data.size());
    EXPECT_EQ(zprava[12], 0) << "klíčový snímek v testu linky";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), zprava.begin() + 17));
  }
  EXPECT_EQ(odesilatel.Pocitadla().Odeslano, static_cast<std::int64_t>(poslano.size()));
}

TEST_F(ZkusebniVysilani, NulaVterinNicNeposleAKonecZastavi) {
  // Runs on the test's own thread with a clock nobody moves, so it must return without sleeping.
  posilejZkusebne(odesilatel, data, 60, 0, konec, hodiny);
  EXPECT_EQ(kanal->pokusu.load(), 0);

  // The end signal cuts a 30 s test short while the clock stands still.
  testy::Smycka vysilani([&] { posilejZkusebne(odesilatel, data, 10, 30, konec, hodiny); });
  // Once the sender sleeps, its first frame is already out; closing the signal earlier could leave
  // the count at 0.
  ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  konec.zavri();
  EXPECT_TRUE(testy::pockej([&] { return vysilani.skoncila(); }));
  EXPECT_EQ(kanal->pokusu.load(), 1);
}

TEST(HlidkaPanelu, VolbaZakaznikaUrcujeKodKonce) {
  struct Pripad {
    bool odebrat, ukoncit;
    int kod;
    std::string radek, technikovi;
  };
  // Removing access outranks ending the session: with both chosen the code is 4, not 3. In the
  // last case the log and the technician get different wordings.
  const std::vector<Pripad> pripady = {
      {true, true, 4, "✗ zákazník ukončil relaci a odebral technikovi přístup",
       "✗ zákazník ukončil relaci a odebral technikovi přístup"},
      {true, false, 4, "✗ zákazník ukončil relaci a odebral technikovi přístup",
       "✗ zákazník ukončil relaci a odebral technikovi přístup"},
      {false, true, 3, "✗ relaci ukončil zákazník tlačítkem v panelu", "✗ zákazník relaci ukončil"},
  };
  for (const Pripad& p : pripady) {
    RelaceVysilace r;
    zaklad::FalesneHodiny h;
    zkousky::Zapisy z;
    // Counts rounds: the first question raises it and the second only reads it, so both answers
    // can turn true from round two, provided the watch keeps asking in this order.
    std::atomic<int> dotazu = 0;
    std::vector<std::string> technikovi;
    auto rekni = [&](zaklad::Pohled zprava) -> zaklad::Vysledek<void> {
      // Told before the end step: the technician's side still hears it.
      EXPECT_FALSE(r.Konec().zavreny());
      technikovi.push_back(prenos::RozbalHlasku(zprava).value_or("?"));
      return {};
    };
    std::jthread hlidka([&] {
      hlidejPanel(r, {[&] { return ++dotazu >= 2 && p.odebrat; }, [&] { return dotazu >= 2 && p.ukoncit; }, rekni}, h,
                  z.log);
    });
    // The first round finds nothing; the second ends the session.
    for (int i = 0; i < 2; ++i) {
      // The watch sleeps before its first question, so round 0 starts with no question asked.
      // Checking the count along with the sleeper shows that the previous round is over.
      ASSERT_TRUE(zkousky::pockej([&] { return dotazu == i && zaklad::spicich(h) == 1; }));
      EXPECT_FALSE(r.Konec().zavreny());
      h.posun(500ms);
    }
    // Joining first also makes the plain vector of told messages fit to read here, as the watch
    // thread writes it without a lock.
    hlidka.join();
    EXPECT_TRUE(r.Konec().zavreny());
    EXPECT_EQ(r.Kod(), p.kod);
    EXPECT_EQ(z.radky(), std::vector<std::string>{p.radek});
    EXPECT_EQ(technikovi, std::vector<std::string>{p.technikovi});
  }
}

TEST(HlidkaPanelu, KonciSRelaciBezRozhodnuti) {
  RelaceVysilace r;
  zaklad::FalesneHodiny h;
  zkousky::Zapisy z;
  std::jthread hlidka([&] { hlidejPanel(r, {[] { return false; }, [] { return false; }}, h, z.log); });
  ASSERT_TRUE(zkousky::pockej([&] { return zaklad::spicich(h) == 1; }));
  h.posun(500ms);
  ASSERT_TRUE(zkousky::pockej([&] { return zaklad::spicich(h) == 1; }));
  // The clock stays still from here on, so the join returns only if the session's end itself wakes
  // the sleeping watch.
  r.Ukonci();
  hlidka.join();
  // An end that the customer did not choose leaves the code at 0 and logs nothing.
  EXPECT_EQ(r.Kod(), 0);
  EXPECT_TRUE(z.radky().empty());
}

}  // namespace
}  // namespace prikazy
