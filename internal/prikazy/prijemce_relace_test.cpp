// Receiver sessions against a scripted machine (aiortc) through a test signalling service on
// loopback, on a surface and callbacks that record what the session did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "prenos/spojeni.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/prijemce.hpp"
#include "prikazy/prijemce_pomoc_test.hpp"
#include "schranka/schranka.hpp"
#include "testy/https.hpp"
#include "testy/signalizace.hpp"
#include "testy/stroj.hpp"
#include "testy/xvfb.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using test::ObaLogy;
using test::PlochaZkusebni;
using test::Zpetna;
using testy::SkriptovanyStroj;

std::string tag(const zaklad::Bajty& z) { return z.size() >= 2 ? std::string{char(z[0]), char(z[1])} : ""; }

std::vector<zaklad::Bajty> sTagem(const std::vector<SkriptovanyStroj::Zaznam>& zz, std::string_view t) {
  std::vector<zaklad::Bajty> v;
  for (const auto& z : zz) {
    if (tag(z.data) == t && z.data.size() != prenos::DelkaUdalosti) v.push_back(z.data);
  }
  return v;
}

class Prijemce : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testy::duverujTestoveCA();
    // Relay servers of the environment would be tried; the tests stay on loopback.
    unsetenv("VORLANEX_TURN");
    unsetenv("VORLANEX_TURN_UZIVATEL");
    unsetenv("VORLANEX_TURN_HESLO");
    ASSERT_FALSE(testy::proudH264().empty()) << "ffmpeg nevyrobil proud H.264";
  }

  Prijemce() {
    static int cislo = 0;
    relace = "relace-" + std::to_string(++cislo);
  }

  ~Prijemce() override {
    if (getenv("VYPIS_LOG")) for (auto& r : log.radky()) fprintf(stderr, "%s\n", r.c_str());
    if (plocha) plocha->Zavri();
    if (beh.joinable()) beh.join();
  }

  VolbyPrijemce volby() {
    VolbyPrijemce v;
    v.Sluzba = sluzba.adresa();
    v.Relace = relace;
    v.Klic = "klic-relace";
    v.Cekat = 30s;
    v.Oknem = true;
    v.Plocha = plocha;
    v.Ladeni = prenos::LadeniIce{};
    v.Ladeni->Adresy = {"127.0.0.1"};
    zpetna.napoj(v, plocha.get());
    return v;
  }

  void spust(const VolbyPrijemce& v) {
    beh = std::jthread([this, v] {
      auto r = PrijmiSVolbami(v);
      std::lock_guard l(m);
      vysledek = r;
    });
  }
  std::optional<zaklad::Vysledek<void>> dobehla(zaklad::Trvani max = 30s) {
    const auto konec = std::chrono::steady_clock::now() + max;
    while (std::chrono::steady_clock::now() < konec) {
      {
        std::lock_guard l(m);
        if (vysledek) return vysledek;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  std::unique_ptr<SkriptovanyStroj> stroj() {
    return std::make_unique<SkriptovanyStroj>(sluzba.adresa(), relace, "klic-relace");
  }

  // One status tick of a session on the fake clock `h`: moves the clock in small steps until the
  // surface got its next status line.
  void tik(zaklad::FalesneHodiny& h) {
    const std::size_t predtim = plocha->stavyLisy().size();
    for (int krok = 0; krok < 30; ++krok) {
      h.posun(100ms);
      if (plocha->pockej([&] { return plocha->stavy.size() > predtim; }, 60ms)) return;
    }
    FAIL() << "stavová lišta se nepohnula";
  }

  ObaLogy log;
  testy::SignalizacniSluzba sluzba;
  std::string relace;
  std::shared_ptr<PlochaZkusebni> plocha = std::make_shared<PlochaZkusebni>();
  Zpetna zpetna;
  std::mutex m;
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread beh;
};

const prenos::Monitor Monitory[] = {{0, true, 1920, 1080, 0, 0, "HDMI-1"}, {1, false, 1280, 1024, 1920, -56, "DP-2"}};

TEST_F(Prijemce, CelaRelaceSeJmenemPranimAObrazem) {
  auto m = stroj();
  m->naOhlaseni({prenos::ZabalSeznamMonitoru(Monitory), prenos::ZabalKolegy(2),
                 prenos::ZabalStavKvality({1, 0, 1280, 720, 5000, 30, 0})});
  VolbyPrijemce v = volby();
  v.Sluzba.clear();
  v.Relace.clear();
  v.Klic.clear();
  v.Technik = "Jana Nováková";
  v.Kvalita = 2;
  v.PraniZvuku = 1;
  // The portal's part: the session data, and a relay server that cannot be applied.
  const std::string adresa = sluzba.adresa(), jmeno = relace;
  v.Doplnit = [adresa, jmeno](VolbyPrijemce& o) -> zaklad::Vysledek<void> {
    o.Sluzba = adresa;
    o.Relace = jmeno;
    o.Klic = "klic-relace";
    o.Turn = {{"turn:", "u", "h"}};
    return zaklad::ok();
  };
  spust(v);

  ASSERT_TRUE(plocha->pockejNaUdalost("Otevri"));
  ASSERT_TRUE(m->pockej([](const auto& zz) {
    return std::ranges::any_of(zz, [](const auto& z) { return z.u == "kanal" && z.kanal == "ovladani" && z.stav == "open"; });
  }));
  const auto idSnimku = m->snimky(30, 30);
  ASSERT_TRUE(m->pockejNaHotovo(idSnimku));
  ASSERT_TRUE(plocha->pockejNaSnimky(30)) << plocha->pocetSnimku();
  ASSERT_TRUE(plocha->pockejNaUdalost("NastavMonitory 2"));
  ASSERT_TRUE(m->pockejNaZpravy("ovladani", 5));
  ASSERT_TRUE(log.pockej("stroj hlásí 2 dalších techniků v relaci"));
  // The status line shows the machine's quality state once a tick has passed.
  ASSERT_TRUE(plocha->pockej([&] {
    return std::ranges::any_of(plocha->stavy, [](const std::string& s) { return s.find("720p") != std::string::npos; });
  }));
  plocha->Zavri();
  const auto r = dobehla();
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r) << r->error().text();

  // The hello and what follows it, in order (the transfer wish and input may come in between).
  std::vector<std::string> uvod;
  const auto ovladani = m->zpravy("ovladani");
  for (const auto& z : ovladani) {
    const std::string t = tag(z.data);
    if (t == "SR" || t == "ST" || t == "SK" || t == "SQ" || t == "SZ") uvod.push_back(t);
  }
  EXPECT_EQ(uvod, (std::vector<std::string>{"SR", "ST", "SK", "SQ", "SZ"}));
  EXPECT_EQ(sTagem(ovladani, "SR").at(0), prenos::ZabalOhlaseni());
  EXPECT_EQ(sTagem(ovladani, "ST").at(0), *prenos::ZabalTechnika("Jana Nováková"));
  EXPECT_EQ(sTagem(ovladani, "SQ").at(0), prenos::ZabalKvalitu(2));
  EXPECT_EQ(sTagem(ovladani, "SZ").at(0), prenos::ZabalPraniZvuku(1));
  EXPECT_EQ(sTagem(ovladani, "SO").at(0), prenos::ZabalPraniPrenosu(0, true));
  EXPECT_EQ(log.pocet("O kodeky: umím rozbalit "), 1u);
  EXPECT_EQ(log.pocet("O ✓ ovládání připraveno"), 1u);
  EXPECT_EQ(log.pocet("kvalita: relace začíná na „vysoká“ (z nastavení aplikace)"), 1u);
  EXPECT_EQ(log.pocet("zvuk: relace začíná přáním 1"), 1u);
  EXPECT_EQ(log.pocet("E ⚠ přeposílací server se nepodařilo nastavit: "), 1u);

  // Frames: every one the machine sent reached the surface, the first-picture callback came once,
  // after the phase summary and before the first frame was shown.
  std::vector<std::int64_t> poslane, ukazane;
  for (const auto& z : m->zaznamy()) {
    if (z.u == "snimek") poslane.push_back(z.delka);
  }
  for (const auto& s : plocha->snimky) ukazane.push_back(static_cast<std::int64_t>(s.data.size()));
  std::ranges::sort(poslane);
  std::ranges::sort(ukazane);
  EXPECT_EQ(ukazane, poslane);
  EXPECT_TRUE(plocha->snimky.front().klicovy);
  EXPECT_EQ(zpetna.snimku, 30u);
  const auto u = plocha->udalosti();
  EXPECT_EQ(std::ranges::count(u, "PriPrvnimObrazu"), 1);
  EXPECT_LT(std::ranges::find(u, "PriPrvnimObrazu"), std::ranges::find(u, "Ukaz"));
  EXPECT_EQ(log.pocet("E \nčas k prvnímu obrazu: "), 1u);
  const auto shrnuti = log.s("čas k prvnímu obrazu")[0];
  std::size_t kde = 0;
  for (const char* f : {"příprava spojení", "odpověď portálu", "žádost o seznámení", "čekání na nabídku stroje",
                        "sbírání adres (ICE)", "odeslání odpovědi", "první snímek"}) {
    const std::size_t dalsi = shrnuti.find(f, kde);
    EXPECT_NE(dalsi, std::string::npos) << f;
    kde = dalsi == std::string::npos ? kde : dalsi;
  }
  // The waiting display ran and was ended.
  EXPECT_TRUE(std::ranges::any_of(u, [](const std::string& s) { return s.starts_with("Cekani 0 "); }));
  EXPECT_EQ(std::ranges::count(u, "Cekani -1 "), 1);

  // The machine's messages reached the menu and the callbacks.
  ASSERT_EQ(plocha->monitory.size(), 2u);
  EXPECT_EQ(plocha->monitory[0].Popis, "HDMI-1 · 1920×1080 (hlavní)");
  EXPECT_EQ(plocha->monitory[1].Index, 1);
  EXPECT_EQ(plocha->monitory[1].Popis, "DP-2 · 1280×1024");
  EXPECT_EQ(log.pocet("obrazovky:   1 · DP-2 · 1280×1024 na [1920,-56]"), 1u);
  EXPECT_EQ(log.pocet("obrazovky: přepínač nabídnut, 2 položek"), 1u);

  // The way out: handlers taken back in order, the caller's sender withdrawn, playback stopped.
  const auto z = zpetna.vse();
  EXPECT_EQ(std::ranges::count(z, "PriOvladani"), 1);
  EXPECT_EQ(z.back(), "PriOvladani zadne");
  EXPECT_EQ(std::ranges::count(z, "PriObnoveSpojeni nula"), 1);
  EXPECT_EQ(std::ranges::count(z, "PriKolezich 2"), 1);
  EXPECT_FALSE(plocha->maObsluhy());
  std::vector<std::string> konec(u.end() - 5, u.end());
  EXPECT_EQ(konec, (std::vector<std::string>{"PrestanPrehravat", "PosilejVstupy zadne", "PriVyberuMonitoru zadne",
                                             "PriVyberuKvality zadne", "PriVyberuZvuku zadne"}))
      << fmt::format("{}", fmt::join(u, " | "));
  EXPECT_EQ(std::ranges::count(u, "KanalSouboru soubory"), 1);

  // The end statistics.
  EXPECT_EQ(log.pocet("O \n  přijato          30 snímků, 0 ztraceno (0.00 %)\n"), 1u);
}

}  // namespace
}  // namespace prikazy
