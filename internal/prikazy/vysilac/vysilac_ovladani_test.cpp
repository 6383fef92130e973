#include "prikazy/vysilac/vysilac_ovladani.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <optional>

#include "prikazy/vysilac/vysilac_ovladani_pomoc_test.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/vysilac/vysilac_snimky.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "snimac/snimac.hpp"
#include "schranka/schranka.hpp"
#include "testy/pulse.hpp"
#include "testy/xvfb.hpp"
#include "vstupy/vstupy.hpp"
#include "zaklad/zkousky_hodin_test.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using zkousky::pockej;
using zkousky::Technik;

zaklad::Bajty bajty(std::initializer_list<std::uint8_t> b) { return zaklad::Bajty(b); }

// The messages of one kind the technician got on "ovladani".
template <class F>
auto rozbalene(const std::vector<zaklad::Bajty>& zpravy, F rozbal) {
  std::vector<std::decay_t<decltype(*rozbal(zaklad::Pohled{}))>> v;
  for (const auto& z : zpravy) {
    if (auto r = rozbal(z)) v.push_back(*r);
  }
  return v;
}

class Ovladani : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(zkousky::displejVysilace().empty()) << "Xvfb did not start";
    zkousky::novyStav();
  }
};

// ---- the hello ----

TEST_F(Ovladani, BezOhlaseniSeOvladaniZavreObrazJedeDal) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  struct Pripad {
    zaklad::Bajty prvni;
    const char* radek;
  } pripady[] = {
      {bajty({'S', 'R', 0, 2}), "✗ technik má ovládání verze 2, tenhle stroj 3 — ovládání odmítnuto"},
      {bajty({'S', 'R', 0, 3, 0}), "✗ technik se neohlásil — ovládání odmítnuto"},
      {prenos::ZabalKvalitu(1), "✗ technik se neohlásil — ovládání odmítnuto"},
  };
  for (const auto& p : pripady) {
    t.chyby.vymaz();
    auto k = t.otevri("ovladani");
    ASSERT_TRUE(k->send(p.prvni));
    (void)k->send(prenos::ZabalOhlaseni());  // too late: the channel is refused already
    EXPECT_TRUE(pockej([&] { return k->readyState() == webrtc::DataChannelState::closed; })) << p.radek;
    ASSERT_TRUE(pockej([&] { return t.strojDobehl("ovladani"); })) << p.radek;
    EXPECT_THAT(t.chyby.zacinajici("✗"), ElementsAre(p.radek));
    EXPECT_THAT(t.chyby.zacinajici("obrazovky:"), IsEmpty());
  }
  EXPECT_EQ(t.obraz->readyState(), webrtc::DataChannelState::open);
  EXPECT_EQ(t.relace.Kod(), 0);
  EXPECT_FALSE(t.relace.Konec().zavreny());
}

// A channel the machine has no use for is closed, not kept for the session; the session goes on.
TEST_F(Ovladani, NeznamyKanalStrojZavre) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto k = t.otevri("cizi");
  EXPECT_TRUE(pockej([&] { return k->readyState() == webrtc::DataChannelState::closed; }));
  EXPECT_TRUE(pockej([&] { return t.strojDobehl("cizi"); }));
  EXPECT_EQ(t.obraz->readyState(), webrtc::DataChannelState::open);
  EXPECT_FALSE(t.relace.Konec().zavreny());
}

TEST_F(Ovladani, PoOhlaseniMonitoryKolegoveASchranka) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  t.ovl->NastavPocetKolegu(300);  // no control channel yet: remembered, not sent
  auto k = t.ovladani();
  auto zpravy = t.pockejNa("ovladani", 2);
  auto seznamy = rozbalene(zpravy, prenos::RozbalSeznamMonitoru);
  ASSERT_EQ(seznamy.size(), 1u);
  ASSERT_EQ(seznamy[0].size(), 1u);
  EXPECT_EQ(seznamy[0][0].Sirka, 1280);
  EXPECT_EQ(seznamy[0][0].Vyska, 800);
  EXPECT_TRUE(seznamy[0][0].Primarni);
  EXPECT_THAT(rozbalene(zpravy, prenos::RozbalKolegy), ElementsAre(255));

  auto r = t.chyby.radky();
  EXPECT_THAT(r, Contains(::testing::StartsWith("klávesnice: ")));
  EXPECT_THAT(r, Contains("zápis přijatých vstupů: vypnutý — zapíná se proměnnou prostředí VORLANEX_LOG_VSTUPY=1"));
  EXPECT_THAT(r, Contains("obrazovky: vyjmenováno 1"));
  EXPECT_THAT(r, Contains("obrazovky:   0 · " + seznamy[0][0].Jmeno + " · 1280×800 na [0,0] (hlavní)"));
  EXPECT_THAT(r, Contains("schránka: zrcadlení zapnuto"));
  // The rectangle input is placed in is the selected monitor's now.
  const Vyrez v = t.ovl->aktualniVyrez(1, 1);
  EXPECT_EQ(std::tie(v.Vlevo, v.Nahore, v.Sirka, v.Vyska), std::tuple(0, 0, 1280, 800));
  EXPECT_FALSE(t.ovl->FrontaRestartu().zkusPrijmout()) << "the hello restarts nothing";

  // A second hello is dropped without a word.
  EXPECT_THAT(t.posli(k, prenos::ZabalOhlaseni()), IsEmpty());

  // The transmitter's own messages go through the control send function.
  t.zapomen("ovladani");
  t.ovl->NastavPocetKolegu(2);
  const prenos::StavKvality stav{3, 1, 1280, 720, 3000, 24, 2};
  t.ovl->HlaseniKvality()(stav);
  ASSERT_TRUE(t.ovl->Posilani()(prenos::ZabalHlasku("ahoj")));
  zpravy = t.pockejNa("ovladani", 3);
  EXPECT_THAT(rozbalene(zpravy, prenos::RozbalKolegy), ElementsAre(2));
  EXPECT_THAT(rozbalene(zpravy, prenos::RozbalStavKvality), ElementsAre(stav));
  EXPECT_THAT(rozbalene(zpravy, prenos::RozbalHlasku), ElementsAre("ahoj"));

  // Once the channel is closed, they are dropped silently.
  k->close();
  ASSERT_TRUE(pockej([&] { return k->readyState() == webrtc::DataChannelState::closed; }));
  ASSERT_TRUE(pockej([&] { return t.strojDobehl("ovladani"); }));
  t.zapomen("ovladani");
  const std::size_t radku = t.chyby.radky().size();
  t.ovl->HlasStavKvality(stav);
  EXPECT_TRUE(t.ovl->Posilani()(prenos::ZabalHlasku("nikam")));
  EXPECT_EQ(t.chyby.radky().size(), radku);
  EXPECT_THAT(t.prislo("ovladani"), IsEmpty());
}

// ---- the switches ----

TEST_F(Ovladani, PrepinaceKvalityKodekuAMonitoru) {
  int omezeni = 0;
  ZavislostiOvladani z;
  z.omezKodek = [&](bool jenH264) {
    EXPECT_TRUE(jenH264);
    ++omezeni;
  };
  Technik t(z);
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({.VychoziSirka = 1280, .VychoziVyska = 800});
  auto k = t.ovladani();
  const std::string nizka = "kvalita: technik chce „nízká“ — pás R4–R7, start R5 (1200 kbit/s)";
  const std::string jenH264 = "kodeky: technik umí rozbalit jen H.264";
  struct Krok {
    zaklad::Bajty zprava;
    std::vector<std::string> radky;
    std::optional<int> restart;
    int rung;  // the current rung afterwards
  } kroky[] = {
      {prenos::ZabalKvalitu(3), {}, {}, 0},
      {prenos::ZabalKvalitu(1), {nizka}, 0, 5},
      {prenos::ZabalKvalitu(1), {nizka}, 0, 5},  // the same choice again restarts again
      {prenos::ZabalKvalitu(2), {"kvalita: technik chce „vysoká“ — pás R0–R3, start R1 (8000 kbit/s)"}, 0, 1},
      {prenos::ZabalKvalitu(0), {"kvalita: technik chce „auto“ — pás R0–R7, start R1 (8000 kbit/s)"}, 0, 1},
      {bajty({'S', 'K', 0}), {}, {}, 1},
      {prenos::ZabalUmimKodeky(1), {jenH264, "kodeky: HEVC zakázán, snímání se rozjede znovu s H.264"}, 0, 1},
      {prenos::ZabalUmimKodeky(1), {jenH264}, {}, 1},
      {prenos::ZabalUmimKodeky(3), {"kodeky: technik umí rozbalit H.264 i HEVC"}, {}, 1},
      {prenos::ZabalVyberMonitoru(0), {}, {}, 1},  // already selected
      {prenos::ZabalVyberMonitoru(255), {}, 255, 1},
      {prenos::ZabalVyberMonitoru(255), {}, {}, 1},
      {prenos::ZabalVyberMonitoru(7), {}, 7, 1},
      {bajty({'S', 'Q', 1, 0}), {}, {}, 1},     // wrong length
      {bajty({'S', 'U', 2}), {}, {}, 1},        // not a request to end
      {bajty({'X', 'Y', 1, 2, 3}), {}, {}, 1},  // unknown
  };
  for (std::size_t i = 0; i < std::size(kroky); ++i) {
    const auto& krok = kroky[i];
    SCOPED_TRACE(i);
    EXPECT_THAT(t.posli(k, krok.zprava), ElementsAreArray(krok.radky));
    EXPECT_EQ(t.ovl->FrontaRestartu().zkusPrijmout(), krok.restart);
    EXPECT_EQ(kvalitaVysilace().Rung.load(), krok.rung);
    if (i == 10) {
      // All monitors of a one-monitor desktop: that monitor.
      const Vyrez v = t.ovl->aktualniVyrez(1, 1);
      EXPECT_EQ(std::tie(v.Vlevo, v.Nahore, v.Sirka, v.Vyska), std::tuple(0, 0, 1280, 800));
    }
  }
  EXPECT_EQ(omezeni, 1);
  EXPECT_EQ(t.ovl->vybranaKvalita(), 0);
  EXPECT_EQ(t.ovl->vybranyMonitor(), 7);
  // No monitor 7: no rectangle, input goes by the primary screen.
  Vyrez v = t.ovl->aktualniVyrez(1280, 800);
  EXPECT_EQ(std::tie(v.Vlevo, v.Nahore, v.Sirka, v.Vyska), std::tuple(0, 0, 1280, 800));
  // Going back after a failed switch sets the index only.
  t.ovl->Prepinace().nastavMonitor(0);
  EXPECT_EQ(t.ovl->Prepinace().vybranyMonitor(), 0);
  EXPECT_FALSE(t.ovl->FrontaRestartu().zkusPrijmout());

  // A full restart queue drops further posts: one restart is pending already.
  t.ovl->prepniKvalitu(1);
  t.ovl->prepniKvalitu(2);
  EXPECT_EQ(t.ovl->FrontaRestartu().zkusPrijmout(), 0);
  EXPECT_FALSE(t.ovl->FrontaRestartu().zkusPrijmout());
}

// A technician that decodes only H.264 answers before the first capture start, during it or after
// it (and, in the race the session really has, right before it): capture starts once, restarts at
// most once, is never refused, and ends up sending H.264 frames.
TEST_F(Ovladani, JenH264KdykoliKolemPrvnihoStartu) {
  enum Kdy { Pred, Soubezne, Behem, Po };
  for (const Kdy kdy : {Pred, Soubezne, Behem, Po}) {
    for (int kolo = 0; kolo < 4; ++kolo) {
      SCOPED_TRACE(testing::Message() << "kdy " << kdy << ", kolo " << kolo);
      snimac::OmezKodek(false);
      Technik t;
      ASSERT_TRUE(t.spoj());
      t.ovl->Nastav({});
      auto k = t.ovladani();
      const std::string zakazano = "kodeky: HEVC zakázán, snímání se rozjede znovu s H.264";
      const auto oznam = [&](bool pockat) {
        EXPECT_TRUE(k->send(prenos::ZabalUmimKodeky(prenos::KodekH264)));
        if (pockat) {
          EXPECT_TRUE(pockej([&] { return !t.chyby.zacinajici(zakazano).empty(); }));
        }
      };

      std::atomic<int> startu = 0, snimku = 0;
      std::atomic<bool> vBehu = false, h264 = false;
      SpousteniSnimani s;
      s.prepinace = t.ovl->Prepinace();
      s.zpetne = [&](zaklad::Bajty, bool) { ++snimku; };
      s.spust = [&](int fps, int kbitu, int sirka, int monitor, snimac::ZpetneVolaniSnimku zpetne) {
        if (kdy == Behem && startu == 0) oznam(true);
        vBehu = true;
        ++startu;
        snimku = 0;
        auto r = snimac::SpustVysilani(fps, kbitu, sirka, monitor, std::move(zpetne));
        h264 = r && snimac::ZjistenyStroj().Kodek.starts_with("H.264");
        vBehu = false;
        return r;
      };
      s.vypisKoder = [](zaklad::Log&) {};
      zaklad::Fronta<int>& restart = t.ovl->FrontaRestartu();  // the queue the announcement posts to
      zaklad::SkupinaUloh beh;
      if (kdy == Pred) oznam(true);
      if (kdy == Soubezne) oznam(false);
      const auto prvni = rozjedSnimani(restart, s, beh, zaklad::skutecneHodiny(), t.chyby.log);
      EXPECT_TRUE(prvni) << (prvni ? "" : prvni.error().text());
      if (kdy == Po) oznam(true);

      // Settled: the announcement handled, no restart pending or running, H.264 frames coming.
      const int ocekavano = kdy == Pred ? 1 : 2;
      EXPECT_TRUE(pockej(
          [&] {
            return !t.chyby.zacinajici(zakazano).empty() && restart.velikost() == 0 && !vBehu &&
                   (kdy == Soubezne || startu == ocekavano) && h264 && snimku > 0;
          },
          20s));
      EXPECT_LE(startu.load(), ocekavano);
      EXPECT_THAT(t.chyby.radky(), Not(Contains(testing::HasSubstr("pokus selhal"))));
      beh.zastav();
      snimac::ZastavVysilani();
    }
  }
  snimac::OmezKodek(false);
}

// The customer's screen changes size under a running capture, smaller and back: each time the
// technician gets the new monitor list, input follows the new rectangle, and the capture owner
// restarts capture on the new size, whose frames come.
TEST_F(Ovladani, ZmenaVelikostiObrazovky) {
  const std::string& displej = zkousky::displejVysilace();
  const auto xrandr = [&](std::vector<std::string> a) {
    a.insert(a.begin(), "xrandr");
    return testy::spustNaDispleji(displej, a);
  };
  ASSERT_EQ(xrandr({"--newmode", "1024x768", "0", "1024", "0", "0", "0", "768", "0", "0", "0"}), 0);
  ASSERT_EQ(xrandr({"--addmode", "screen", "1024x768"}), 0);
  // The program's screen is put back whatever happens.
  struct Vrat {
    std::function<void()> f;
    ~Vrat() { f(); }
  } vrat{[&] { xrandr({"--output", "screen", "--mode", "1280x800"}); }};

  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto k = t.ovladani();
  snimac::PriZmeneObrazovky(t.ovl->HlaseniZmenObrazovky());
  kvalitaVysilace().Rung = 0;  // a rung that scales nothing: the encoder gets the screen's size

  std::atomic<int> startu = 0, snimku = 0;
  SpousteniSnimani s;
  s.prepinace = t.ovl->Prepinace();
  s.zpetne = [&](zaklad::Bajty, bool) { ++snimku; };
  s.spust = [&](int fps, int kbitu, int sirka, int monitor, snimac::ZpetneVolaniSnimku zpetne) {
    snimku = 0;
    auto r = snimac::SpustVysilani(fps, kbitu, sirka, monitor, std::move(zpetne));
    ++startu;
    return r;
  };
  s.vypisKoder = [](zaklad::Log&) {};
  zaklad::SkupinaUloh beh;
  struct Uklid {
    zaklad::SkupinaUloh& beh;
    ~Uklid() {
      beh.zastav();
      snimac::ZastavVysilani();
      snimac::PriZmeneObrazovky(nullptr);
    }
  } uklid{beh};
  ASSERT_TRUE(rozjedSnimani(t.ovl->FrontaRestartu(), s, beh, zaklad::skutecneHodiny(), t.chyby.log));
  ASSERT_TRUE(pockej([&] { return snimku > 0; }));
  EXPECT_EQ(snimac::ZjistenyObraz().Sirka, 1280);

  struct Krok {
    std::string rezim;
    int sirka, vyska;
  };
  for (const Krok& krok : {Krok{"1024x768", 1024, 768}, Krok{"1280x800", 1280, 800}}) {
    SCOPED_TRACE(krok.rezim);
    t.zapomen("ovladani");
    const int predtim = startu;
    ASSERT_EQ(xrandr({"--output", "screen", "--mode", krok.rezim}), 0);
    const auto velikost = [&] {
      const snimac::FaktaObrazu f = snimac::ZjistenyObraz();
      return std::pair(f.Sirka, f.Vyska);
    };
    EXPECT_TRUE(
        pockej([&] { return startu > predtim && velikost() == std::pair(krok.sirka, krok.vyska) && snimku > 0; }, 20s))
        << "startů " << startu << ", snímků " << snimku << ", kodér " << velikost().first << "×" << velikost().second;

    std::vector<std::vector<prenos::Monitor>> seznamy;
    EXPECT_TRUE(pockej([&] {
      seznamy = rozbalene(t.prislo("ovladani"), prenos::RozbalSeznamMonitoru);
      return !seznamy.empty() && seznamy.back().size() == 1 && seznamy.back()[0].Sirka == krok.sirka &&
             seznamy.back()[0].Vyska == krok.vyska;
    })) << seznamy.size()
        << " seznamů";
    const Vyrez v = t.ovl->aktualniVyrez(1, 1);
    EXPECT_EQ(std::tie(v.Sirka, v.Vyska), std::tie(krok.sirka, krok.vyska));
  }
  EXPECT_THAT(t.chyby.radky(), Not(Contains(testing::HasSubstr("✗ snímání"))));
}

TEST_F(Ovladani, TelemetrieAPraniPrenosu) {
  int vynuceno = 0, pozadano = 0;
  bool vynutit = false;
  ZavislostiOvladani z;
  z.vynutKlicovy = [&] {
    ++vynuceno;
    return vynutit;
  };
  z.pozadejKlicovy = [&] {
    ++pozadano;
    return true;
  };
  Technik t(z);
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto k = t.ovladani();
  EXPECT_THAT(t.posli(k, prenos::ZabalTelemetrii({120ms, 15, 30})), IsEmpty());
  EXPECT_TRUE(kvalitaVysilace().TelemetrieVidena.load());
  EXPECT_EQ(kvalitaVysilace().PosledniOdezva(), 120ms);
  EXPECT_EQ(kvalitaVysilace().Ztrata.load(), 16);

  EXPECT_THAT(t.posli(k, prenos::ZabalPraniPrenosu(1, false)),
              ElementsAre("soubory: technik zvolil režim přenosu „nejvyšší rychlost“",
                          "obraz: technik relaci nevidí — vysílání obrazu pozastaveno, soubory mají celou linku"));
  EXPECT_TRUE(kvalitaVysilace().ObrazPozastaven.load());
  // Back on screen: a key frame, forced, or asked for when forcing is refused.
  t.posli(k, prenos::ZabalPraniPrenosu(1, true));
  EXPECT_EQ(std::pair(vynuceno, pozadano), std::pair(1, 1));
  vynutit = true;
  t.posli(k, prenos::ZabalPraniPrenosu(1, false));
  t.posli(k, prenos::ZabalPraniPrenosu(1, true));
  EXPECT_EQ(std::pair(vynuceno, pozadano), std::pair(2, 1));
  // A new hello forgets the wish.
  t.posli(k, prenos::ZabalPraniPrenosu(2, false));
  EXPECT_TRUE(kvalitaVysilace().ObrazPozastaven.load());
  t.ovladani();
  EXPECT_FALSE(kvalitaVysilace().ObrazPozastaven.load());
  EXPECT_EQ(linkaProSoubory().Rezim, 0);
}

// ---- end of support and key frames ----

TEST_F(Ovladani, KonecPodporyOdTechnika) {
  struct Pripad {
    bool smi, sledovani;
    const char* radek;
  } pripady[] = {
      {true, false, "✗ vzdálenou podporu ukončil technik tlačítkem v liště"},
      {false, false, "⚠ pokyn k ukončení podpory od technika, který na to nemá právo — zahozeno"},
      {true, true, "⚠ sledování: přišel pokyn k ukončení podpory, zahozeno"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.radek);
    Technik t;
    int krokuKonce = 0;
    t.relace.NastavKrokKonce([&] { ++krokuKonce; }, {});
    t.relace.SmiUkoncit = p.smi;
    ASSERT_TRUE(t.spoj());
    t.ovl->Nastav({.Sledovani = p.sledovani});
    auto k = t.ovladani();
    t.zapomen("ovladani");
    EXPECT_THAT(t.posli(k, prenos::ZabalKonecRelace()), ElementsAre(p.radek));
    auto zpravy = t.pockejNa("ovladani", p.smi && !p.sledovani ? 1 : 2);
    if (p.smi && !p.sledovani) {
      EXPECT_THAT(rozbalene(zpravy, prenos::RozbalKonecOdpoved), ElementsAre(true));
      EXPECT_EQ(t.relace.Kod(), KodTechnikUkoncilPodporu);
      EXPECT_TRUE(t.relace.Konec().zavreny());
      EXPECT_EQ(krokuKonce, 1);
    } else {
      ASSERT_EQ(zpravy.size(), 2u);
      EXPECT_EQ(prenos::RozbalKonecOdpoved(zpravy[0]), false);
      EXPECT_EQ(prenos::RozbalHlasku(zpravy[1]), "relaci smí ukončit jen její vlastník, zákazník nebo správce");
      EXPECT_EQ(t.relace.Kod(), 0);
      EXPECT_FALSE(t.relace.Konec().zavreny());
    }
  }
}

// The end asked for (access lost, the service stopping) before the technician opened its control
// channel: the reason waits for the channel and reaches the technician when it comes; with none
// coming the wait ends at its limit.
TEST_F(Ovladani, DuvodKonceDojdeIPredOvladanim) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  const std::string duvod = "✗ přišel jsi o přístup k tomuto počítači, relace končí";
  t.ovl->PosilaniNaKonec(50ms)(prenos::ZabalHlasku("nikdo neslyší"));
  std::jthread konec([&] { t.ovl->PosilaniNaKonec(60s)(prenos::ZabalHlasku(duvod)); });
  auto k = t.otevri("ovladani");
  konec.join();
  EXPECT_THAT(rozbalene(t.pockejNa("ovladani", 1), prenos::RozbalHlasku), ElementsAre(duvod));
}

TEST_F(Ovladani, KlicovySnimekNaZadost) {
  bool umi = false;
  ZavislostiOvladani z;
  z.pozadejKlicovy = [&] { return umi; };
  Technik t(z);
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto k = t.ovladani();
  const char* neumi = "⚠ technik žádá klíčový snímek, ale tenhle vysílač ho vynutit neumí";
  EXPECT_THAT(t.posli(k, prenos::ZabalZadostOKlicovy(5)), ElementsAre(neumi));
  EXPECT_THAT(t.posli(k, prenos::ZabalZadostOKlicovy(6)), IsEmpty()) << "said once per process";
  umi = true;
  t.posli(k, prenos::ZabalZadostOKlicovy(77));
  EXPECT_THAT(t.vystup.radky(), ElementsAre("  ↻ klíčový snímek na žádost technika (chybí snímek 77)"));
  EXPECT_EQ(t.ovl->ZadostiOKlicovy(), 3);
}

// ---- the recording request and the file channel go to their handlers ----

TEST_F(Ovladani, NahravaniASoubory) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  obsluhaNahravani::Zavislosti zn;
  zn.umi = [] { return false; };
  zn.nahrava = [](bool) {};
  zn.log = &t.chyby.log;
  auto nahravani = std::make_shared<obsluhaNahravani>(true, false, t.relace.Konec(), zn);
  t.ovl->Nastav({.Nahravani = nahravani});
  auto k = t.ovladani();
  // A request being handled holds the handler until it is answered.
  const long drzeno = nahravani.use_count();
  t.zapomen("ovladani");
  t.posli(k, prenos::ZabalNahravani(true));
  auto zpravy = t.pockejNa("ovladani", 1);
  EXPECT_THAT(rozbalene(zpravy, prenos::RozbalOdpovedNahravani), ElementsAre(prenos::NahravaniPredemPovoleno));
  t.posli(k, prenos::ZabalNahravani(false));
  EXPECT_TRUE(pockej([&] { return t.chyby.obsahuje("nahrávání: technik nahrávání zastavil"); }));
  t.posli(k, bajty({'N', 'Z', 2}));
  // No request in hand any more: a message of the machine's own comes behind every answer.
  ASSERT_TRUE(pockej([&] { return nahravani.use_count() == drzeno; }));
  ASSERT_TRUE(t.ovl->Posilani()(prenos::ZabalHlasku("značka")));
  ASSERT_TRUE(pockej([&] { return !rozbalene(t.prislo("ovladani"), prenos::RozbalHlasku).empty(); }));
  EXPECT_EQ(rozbalene(t.prislo("ovladani"), prenos::RozbalOdpovedNahravani).size(), 1u) << "no answer to 0 or 2";

  // Files not allowed: the channel is closed; allowed: it stays and is served.
  NastavSmiSoubory(false);
  auto zavreny = t.otevri("soubory");
  EXPECT_TRUE(pockej([&] { return zavreny->readyState() == webrtc::DataChannelState::closed; }));
  EXPECT_TRUE(t.chyby.obsahuje("soubory: zákazník přenos souborů nepovolil — kanál se zavírá"));
  NastavSmiSoubory(true);
  auto otevreny = t.otevri("soubory");
  ASSERT_TRUE(otevreny->send(prenos::ZabalVolnoZadost("")));
  EXPECT_THAT(rozbalene(t.pockejNa("soubory", 1), prenos::RozbalVolnoOdpoved), ElementsAre(prenos::Volno{0, ""}));
  EXPECT_TRUE(t.chyby.obsahuje("soubory: technik otevřel kanál souborů"));
  EXPECT_EQ(otevreny->readyState(), webrtc::DataChannelState::open);
}

// The recording decision as the technician sees it: allowed in advance, or the question process
// started for real as the console's user and its answer, its silence, or nobody at the console.
TEST_F(Ovladani, NahravaniRozhodnutiZakaznika) {
  struct Pripad {
    const char* jak;
    bool bezPtani;
    int kod;  // the question process's exit code; negative: never answers
    std::optional<std::string> uzivatel;
    std::vector<std::uint8_t> odpovedi;  // "NS" codes in order
    const char* radek;
  };
  const Pripad pripady[] = {
      {"právo předem", true, 20, "nobody", {1}, "nahrávání: povoleno právem zákazníka"},
      {"zákazník povolil", false, 20, "nobody", {3, 2}, "nahrávání: zákazník povolil"},
      {"povolil vždy", false, 22, "nobody", {3, 2}, "nahrávání: zákazník zvolil „Povolit vždy“"},
      {"zákazník nepovolil", false, 21, "nobody", {3, 0}, "nahrávání: zákazník nepovolil"},
      {"okno se neotevřelo",
       false,
       1,
       "nobody",
       {3, 5},
       "nahrávání: aplikace se ztratila dřív, než zákazník odpověděl"},
      {"60 s bez odpovědi", false, -1, "nobody", {3, 5}, "nahrávání: zákazník na dotaz neodpověděl"},
      {"přihlašovací obrazovka",
       false,
       20,
       "",
       {6},
       "nahrávání: odmítnuto — u stroje není nikdo přihlášený, kdo by souhlasil"},
      {"u konzole nic",
       false,
       20,
       std::nullopt,
       {6},
       "nahrávání: odmítnuto — u stroje není nikdo přihlášený, kdo by souhlasil"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jak);
    Technik t;
    ASSERT_TRUE(t.spoj());
    zkousky::ProgramDotazu program(p.kod, p.uzivatel);
    zaklad::FalesneHodiny hodiny;
    obsluhaNahravani::Zavislosti zn;
    zn.umi = [] { return true; };
    zn.nahrava = [](bool) {};
    zn.zeptej = [&](std::string_view technik) { return dotazSpustenimProgramu(program.cesta, technik, t.chyby.log); };
    zn.hodiny = &hodiny;
    zn.log = &t.chyby.log;
    auto nahravani = std::make_shared<obsluhaNahravani>(p.bezPtani, true, t.relace.Konec(), zn);
    nahravani->nastavTechnika("Eva Nováková");
    t.ovl->Nastav({.Nahravani = nahravani});
    auto k = t.ovladani();
    t.zapomen("ovladani");
    t.posli(k, prenos::ZabalNahravani(true));
    if (p.kod < 0) {
      // The script wrote all it writes before it waits.
      ASSERT_TRUE(pockej([&] { return program.zapsal().ends_with(">"); }));
      ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
      hodiny.posun(60s);
    }
    auto zpravy = t.pockejNa("ovladani", p.odpovedi.size());
    EXPECT_THAT(rozbalene(zpravy, prenos::RozbalOdpovedNahravani), ElementsAreArray(p.odpovedi));
    EXPECT_TRUE(pockej([&] { return t.chyby.obsahuje(p.radek); }));
    if (p.odpovedi.size() == 2) {
      // Started as the console's user with the name as one argument, whatever it holds.
      EXPECT_EQ(program.zapsal(), "nobody\n<dotaz-nahravani><-vzdy><-technik><Eva Nováková>");
      EXPECT_TRUE(t.chyby.obsahuje("nahrávání: aplikace s dotazem spuštěna u přihlášeného uživatele"));
    } else {
      EXPECT_EQ(program.zapsal(), "");
    }
  }
}

// ---- pulses and the clipboard ----

TEST_F(Ovladani, PulsSeVraciBezeZmeny) {
  zaklad::FalesneHodiny hodiny;
  ZavislostiOvladani z;
  z.hodiny = &hodiny;
  Technik t(z);
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto puls = t.otevri("puls");
  const auto zprava = prenos::ZabalPulz(123456789);
  hodiny.posun(5s);
  ASSERT_TRUE(puls->send(zprava));
  auto zpet = t.pockejNa("puls", 1);
  ASSERT_EQ(zpet.size(), 1u);
  EXPECT_EQ(zpet[0], zprava);
  EXPECT_EQ(t.relace.PosledniPuls.load(), hodiny.unixNs());
}

TEST_F(Ovladani, SchrankaObemaSmery) {
  auto schranka = schranka::otevriX11(zkousky::displejVysilace());
  ASSERT_TRUE(schranka);
  ZavislostiOvladani z;
  z.schranka = schranka->get();
  Technik t(z);
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto k = t.ovladani();
  EXPECT_THAT(t.posli(k, *prenos::ZabalSchranku("od technika")), ElementsAre("schránka: přijato 11 B od technika"));
  EXPECT_EQ((*schranka)->text(), "od technika");
  // An empty text is a valid message; the clipboard keeps what it has.
  EXPECT_THAT(t.posli(k, bajty({'S', 'C', 0, 0, 0, 0})), ElementsAre("schránka: přijato 0 B od technika"));
  EXPECT_EQ((*schranka)->text(), "od technika");

  // What the customer copies goes to the technician.
  auto jina = schranka::otevriX11(zkousky::displejVysilace());
  ASSERT_TRUE(jina);
  ASSERT_TRUE((*jina)->nastavText("od zákazníka"));
  auto zpravy = t.pockejNa("ovladani", 2);
  EXPECT_THAT(rozbalene(zpravy, prenos::RozbalSchranku), Contains("od zákazníka"));

  // In watch-only sessions nothing is mirrored either way.
  t.ovl->Nastav({.Sledovani = true});
  t.chyby.vymaz();
  auto s = t.ovladani();
  EXPECT_TRUE(t.chyby.obsahuje("sledování: schránka se nezrcadlí"));
  EXPECT_THAT(t.posli(s, *prenos::ZabalSchranku("nic")), ElementsAre("sledování: schránka od technika se zahazuje"));
  EXPECT_EQ((*schranka)->text(), "od zákazníka");
}

// ---- input on a real X server ----

// The pointer and the button mask of the Xvfb.
struct Ukazatel {
  int x = -1, y = -1;
  unsigned maska = 0;
};
Ukazatel ukazatel() {
  Display* d = XOpenDisplay(zkousky::displejVysilace().c_str());
  if (!d) return {};
  Window r, c;
  int wx, wy;
  Ukazatel u;
  XQueryPointer(d, DefaultRootWindow(d), &r, &c, &u.x, &u.y, &wx, &wy, &u.maska);
  XCloseDisplay(d);
  return u;
}

prenos::Udalost pohyb(std::uint16_t x, std::uint16_t y) { return {.Druh = prenos::UdalostPohyb, .X = x, .Y = y}; }

class OvladaniVstupy : public Ovladani {
 protected:
  void SetUp() override {
    Ovladani::SetUp();
    // Two monitors: the left one 640 × 720, the right one 640 × 360 beside it.
    xrandr({"--setmonitor", "L", "640/170x720/190+0+0", "screen"});
    xrandr({"--setmonitor", "P", "640/170x360/95+640+0", "none"});
    auto [m, ok] = snimac::SeznamMonitoru();
    ASSERT_TRUE(ok);
    ASSERT_EQ(m.size(), 2u);
  }
  void TearDown() override {
    xrandr({"--delmonitor", "P"});
    xrandr({"--delmonitor", "L"});
    nastavZapisVstupu(false);
  }
  static void xrandr(const std::vector<std::string>& a) {
    std::vector<std::string> argv = {"xrandr"};
    argv.insert(argv.end(), a.begin(), a.end());
    std::string vystup;
    EXPECT_EQ(testy::spustNaDispleji(zkousky::displejVysilace(), argv, &vystup), 0);
  }
  static bool ukazatelNa(int x, int y) {
    return pockej(
        [&] {
          auto u = ukazatel();
          return u.x == x && u.y == y;
        },
        5s);
  }
};

TEST_F(OvladaniVstupy, PolohaVeVyrezuDrzeneAUvolnene) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({.VychoziSirka = 1280, .VychoziVyska = 800});
  auto k = t.ovladani();
  // A fifth of the picture's width and height, on each choice of monitor.
  struct Pripad {
    int monitor, x, y;
  } pripady[] = {{1, 640 + 128, 72}, {255, 256, 144}, {0, 128, 144}};
  for (const auto& p : pripady) {
    t.posli(k, prenos::ZabalVyberMonitoru(static_cast<std::uint8_t>(p.monitor)));
    t.posli(k, prenos::ZabalUdalost(pohyb(13107, 13107)));
    EXPECT_TRUE(ukazatelNa(p.x, p.y)) << p.monitor;
  }

  // Shift and the left button held, the pointer moved on, then the session ends.
  t.posli(k, prenos::ZabalUdalost({.Druh = prenos::UdalostKlavesa, .Kod = 0xE1, .Stisk = true}));
  t.posli(k, prenos::ZabalUdalost({.Druh = prenos::UdalostTlacitko, .X = 13107, .Y = 13107, .Kod = 0, .Stisk = true}));
  t.posli(k, prenos::ZabalUdalost(pohyb(30000, 30000)));
  ASSERT_TRUE(pockej([] { return vstupy::KlavesaDrzena(0xA0) && (ukazatel().maska & Button1Mask); }));
  // A key pressed and released is not released again.
  t.posli(k, prenos::ZabalUdalost({.Druh = prenos::UdalostKlavesa, .Kod = 0xE0, .Stisk = true}));
  t.posli(k, prenos::ZabalUdalost({.Druh = prenos::UdalostKlavesa, .Kod = 0xE0, .Stisk = false}));
  t.ovl->UvolniDrzene();
  EXPECT_TRUE(pockej([] { return !vstupy::KlavesaDrzena(0xA0) && !(ukazatel().maska & Button1Mask); }));
  EXPECT_TRUE(ukazatelNa(128, 144)) << "the button is let go where it was pressed";
}

TEST_F(OvladaniVstupy, NeplatneZnakyANeznameDruhy) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({});
  auto k = t.ovladani();
  for (std::uint32_t z : {0xD800u, 0u, 0x110000u}) {
    EXPECT_THAT(t.posli(k, prenos::ZabalUdalost({.Druh = prenos::UdalostZnak, .Modifikatory = z})), IsEmpty());
  }
  EXPECT_THAT(t.posli(k, prenos::ZabalUdalost({.Druh = 9})), ElementsAre("⚠ vstup: neznámý druh události 9, zahozeno"));
}

TEST_F(OvladaniVstupy, SledovaniVstupZahodi) {
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({.Sledovani = true, .VychoziSirka = 1280, .VychoziVyska = 800});
  auto k = t.ovladani();
  t.posli(k, prenos::ZabalVyberMonitoru(0));
  vstupy::MysNa(5, 5);
  ASSERT_TRUE(ukazatelNa(5, 5));
  EXPECT_THAT(t.posli(k, prenos::ZabalUdalost(pohyb(13107, 13107))),
              ElementsAre("⚠ sledování: přišel vstup od technika, zahozeno"));
  // Injection goes through one thread in order: once a key of the test's own is down and up again,
  // nothing queued before it is still to come.
  ASSERT_TRUE(vstupy::Klavesa(0xE1, true, 0));
  ASSERT_TRUE(pockej([] { return vstupy::KlavesaDrzena(0xA0); }));
  ASSERT_TRUE(vstupy::Klavesa(0xE1, false, 0));
  ASSERT_TRUE(pockej([] { return !vstupy::KlavesaDrzena(0xA0); }));
  const Ukazatel u = ukazatel();
  EXPECT_EQ(std::pair(u.x, u.y), std::pair(5, 5));
}

// With the input log on, what the technician types stays out of it; kinds, positions and the
// keys that type nothing stay in.
TEST_F(OvladaniVstupy, ZapisVstupuBezPsanehoTextu) {
  nastavZapisVstupu(true);
  Technik t;
  ASSERT_TRUE(t.spoj());
  t.ovl->Nastav({.VychoziSirka = 1280, .VychoziVyska = 800});
  auto k = t.ovladani();
  EXPECT_TRUE(t.chyby.obsahuje("zápis přijatých vstupů: zapnutý (VORLANEX_LOG_VSTUPY=1)"));
  t.posli(k, prenos::ZabalVyberMonitoru(1));
  std::vector<std::string> radky;
  auto posli = [&](const prenos::Udalost& u) {
    for (auto& r : t.posli(k, prenos::ZabalUdalost(u))) radky.push_back(r);
  };
  posli({.Druh = prenos::UdalostTlacitko, .X = 13107, .Y = 13107, .Kod = 0, .Stisk = true});
  posli({.Druh = prenos::UdalostTlacitko, .X = 13107, .Y = 13107, .Kod = 0, .Stisk = false});
  // "Heslo5ř" typed as keys (h e s l o 5) and as characters, then Enter.
  for (std::uint16_t hid : {0x0B, 0x08, 0x16, 0x0F, 0x12, 0x22}) {
    posli({.Druh = prenos::UdalostKlavesa, .Kod = hid, .Stisk = true, .Modifikatory = prenos::ModShift});
    posli({.Druh = prenos::UdalostKlavesa, .Kod = hid, .Stisk = false});
  }
  for (char32_t z : U"Heslo5ř") {
    if (z) posli({.Druh = prenos::UdalostZnak, .Modifikatory = static_cast<std::uint32_t>(z)});
  }
  posli({.Druh = prenos::UdalostKlavesa, .Kod = 0x28, .Stisk = true});
  EXPECT_EQ(radky.front(), "vstup← tlačítko 0 dolů na 768,72");
  EXPECT_EQ(std::count(radky.begin(), radky.end(), "vstup← klávesa hid=skrytá dolů mods=0x1"), 6);
  EXPECT_EQ(std::count(radky.begin(), radky.end(), "vstup← klávesa hid=skrytá nahoru mods=0x0"), 6);
  EXPECT_EQ(std::count(radky.begin(), radky.end(), "vstup← znak skrytý"), 7);
  EXPECT_EQ(radky.back(), "vstup← klávesa hid=0x28 dolů mods=0x0");
  EXPECT_EQ(radky.size(), 2u + 12u + 7u + 1u);
  for (const auto& r : radky) {
    for (const char* stopa : {"0x0B", "0x08", "0x16", "0x0F", "0x12", "0x22", "ř", "U+", "\"H"}) {
      EXPECT_EQ(r.find(stopa), std::string::npos) << r;
    }
  }
}

// ---- sound, against a PulseAudio daemon of its own ----

class OvladaniZvuk : public Ovladani {
 protected:
  void SetUp() override {
    Ovladani::SetUp();
    ASSERT_TRUE(server.pripraven());
    ASSERT_TRUE(t.spoj());
  }
  void TearDown() override { zvuk::Zastav(); }
  // Batches of sound the technician got so far.
  std::size_t davek() { return t.prislo("zvuk").size(); }

  testy::PulseServer server;
  Technik t;
};

TEST_F(OvladaniZvuk, OdposlechAZtlumeni) {
  t.ovl->Nastav({.Zvuk = t.zvuk});
  auto k = t.ovladani();
  // (after the sound module's own lines about the device)
  EXPECT_EQ(t.posli(k, prenos::ZabalPraniZvuku(1)).back(), "zvuk: odposlech zapnut");
  EXPECT_TRUE(pockej([&] { return davek() >= 5; })) << "no sound reached the technician";
  EXPECT_FALSE(server.ztlumeny());
  // (the sound module notes that it now records the players one by one)
  EXPECT_THAT(t.posli(k, prenos::ZabalPraniZvuku(2)), Contains("zvuk: stroj ztlumen, slyší jen technik"));
  EXPECT_TRUE(server.ztlumeny());
  EXPECT_THAT(t.posli(k, bajty({'S', 'Z', 3})), IsEmpty());
  // The listener's summary comes with its end.
  auto vypnuto = t.posli(k, prenos::ZabalPraniZvuku(0));
  ASSERT_EQ(vypnuto.size(), 2u);
  EXPECT_THAT(vypnuto[0], ::testing::StartsWith("zvuk: odesláno "));
  EXPECT_EQ(vypnuto[1], "zvuk: odposlech vypnut");
  EXPECT_FALSE(server.ztlumeny()) << "back to how it was before listening";
  // The summary counts all the listener sent before it ended: that arrives, and nothing more.
  const std::size_t odeslano = std::stoul(vypnuto[0].substr(std::string_view("zvuk: odesláno ").size()));
  EXPECT_TRUE(pockej([&] { return davek() >= odeslano; }));
  EXPECT_EQ(davek(), odeslano) << "sound still flows after it was switched off";
  EXPECT_THAT(t.posli(k, prenos::ZabalPraniZvuku(0)), IsEmpty());
}

TEST_F(OvladaniZvuk, UklidVratiZtlumeniJakBylo) {
  struct Pripad {
    const char* puvodniTicho;  // -puvodni-ticho
    bool ztlumenyPred;         // the machine before the session
    int prani;                 // 0: sound never asked for
    bool ztlumenyPo;           // after the end step
    bool necitelny = false;    // the device's state cannot be read
  } pripady[] = {
      {"", true, 1, true},  // read from the device when listening starts
      {"", false, 2, false},
      {"ne", true, 2, false},  // given: the device's own state does not count
      {"ano", false, 1, true},
      {"ne", true, 0, true},  // untouched: the end leaves the machine as its user set it
      {"", true, 0, true},
      {"", false, 2, false, true},  // unknown before: the mute is not touched, so nothing needs putting back
      {"", true, 1, true, true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(std::string(p.puvodniTicho) + " " + std::to_string(p.prani) + (p.necitelny ? " nečitelný" : ""));
    t.chyby.vymaz();
    ZavislostiOvladani z{.chyby = &t.chyby.log};
    if (p.necitelny) z.jeZtlumeno = [] { return std::pair{false, false}; };
    auto ovl = std::make_shared<OvladaniVysilace>(z);
    ovl->Nastav({.Zvuk = t.zvuk, .PuvodniTicho = p.puvodniTicho});
    ASSERT_TRUE(zvuk::Ztlum(p.ztlumenyPred));
    ovl->prepniZvuk(p.prani, kanalZDatovehoKanalu(t.zvuk));
    EXPECT_EQ(server.ztlumeny(), p.prani == 0 || p.necitelny ? p.ztlumenyPred : p.prani == 2);
    EXPECT_EQ(t.chyby.obsahuje("⚠ ztlumení stroje před relací se nepodařilo zjistit, nechávám ho, jak je"),
              p.necitelny);
    int zastaveno = 0;
    ovl->uklidZvuk(
        [&] {
          ++zastaveno;
          zvuk::Zastav();
        },
        zvuk::Ztlum);
    EXPECT_EQ(zastaveno, p.prani == 0 ? 0 : 1);
    EXPECT_EQ(server.ztlumeny(), p.ztlumenyPo);
    // Put back once: what the user sets afterwards a second clean-up leaves alone.
    ASSERT_TRUE(zvuk::Ztlum(!p.ztlumenyPo));
    ovl->uklidZvuk([&] { ++zastaveno; }, zvuk::Ztlum);
    EXPECT_EQ(zastaveno, p.prani == 0 ? 0 : 1);
    EXPECT_EQ(server.ztlumeny(), !p.ztlumenyPo);
  }
}

// Sound that died with its server is started again by the technician's next wish.
TEST_F(OvladaniZvuk, PoPaduServeruDalsiPraniOdposlechObnovi) {
  t.ovl->Nastav({.Zvuk = t.zvuk});
  auto k = t.ovladani();
  EXPECT_EQ(t.posli(k, prenos::ZabalPraniZvuku(1)).back(), "zvuk: odposlech zapnut");
  ASSERT_TRUE(pockej([&] { return davek() >= 5; }));
  server.zastav();
  ASSERT_TRUE(pockej([] { return !zvuk::Snima(); }));
  testy::PulseServer novy;
  ASSERT_TRUE(novy.pripraven());
  EXPECT_THAT(t.posli(k, prenos::ZabalPraniZvuku(1)),
              ::testing::IsSupersetOf({"zvuk: odposlech mezitím skončil, zapínám ho znovu", "zvuk: odposlech zapnut"}));
  const std::size_t pred = davek();
  EXPECT_TRUE(pockej([&] { return davek() >= pred + 5; })) << "no sound after the restart";
}

TEST_F(OvladaniZvuk, BezKanaluZvukuNicNespusti) {
  t.ovl->Nastav({});
  auto k = t.ovladani();
  EXPECT_THAT(t.posli(k, prenos::ZabalPraniZvuku(2)), ElementsAre("⚠ technik chce zvuk, ale kanál zvuku nevznikl"));
  EXPECT_FALSE(server.ztlumeny());
  // Never listening and the state before never read: the end leaves the muted machine muted.
  ASSERT_TRUE(zvuk::Ztlum(true));
  t.ovl->uklidZvuk(zvuk::Zastav, zvuk::Ztlum);
  EXPECT_TRUE(server.ztlumeny());
}

}  // namespace
}  // namespace prikazy
