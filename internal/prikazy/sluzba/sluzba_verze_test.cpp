// The version manager on a fake clock with its portal calls and the swap recorded, the retry
// queue's delays, the classification of failures and the attempt record.
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "aktualizace/aktualizace.hpp"
#include "portal/klient.hpp"
#include "portal/stav.hpp"
#include "portal/zkousky_test.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba_predani_test.hpp"
#include "prikazy/sluzba/sluzba_verze.hpp"
#include "system/system.hpp"
#include "testy/prostredi.hpp"
#include "verze/verze.hpp"
#include "zaklad/http.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace {

using namespace std::chrono_literals;
using sluzba_test::obsahuje;

const verze::Hodnoty Bezi{"1.0.0", "aaa", "2026-12-01T10:00:00Z"};

portal::Nabidka nabidka(std::string postaveno = "2026-12-10T10:00:00Z") {
  portal::Nabidka n;
  n.Verze = "1.1.0";
  n.Otisk = "bbb";
  n.Postaveno = std::move(postaveno);
  n.Soubor = "https://127.0.0.1:1/vorlanex";
  n.Soucet = "00";
  return n;
}

zaklad::Chyba docasna(std::string text) {
  return zaklad::Chyba::sDetailem(std::move(text), zaklad::SelhaniSpojeni{zaklad::DruhSelhani::Spojeni});
}

// The manager running on a fake clock; every hook call is written down.
struct Spravce : ::testing::Test {
  testy::DocasnaSlozka slozka;
  testy::ZachytLogu log;
  zaklad::FalesneHodiny hodiny;
  zaklad::Signal konec;
  std::mutex m;
  std::vector<std::string> volani;
  std::deque<zaklad::Vysledek<portal::Nabidka>> odpovedi;  // empty: the current offer
  zaklad::Vysledek<void> vysledekVymeny = zaklad::ok();
  std::atomic<bool> relace{false};
  std::optional<testy::Smycka> beh;
  bool hotovoNaPortal = false;  // the outcome goes to the portal of `spust` (pripoj's own call)

  void SetUp() override {
    verze::NastavVestavene(Bezi);
    prikazy::nastavNastaveniStroje(nullptr);
    prikazy::spravceVerze().vezmi();
    prikazy::zapomenPredani();
  }
  void TearDown() override {
    beh.reset();
    prikazy::nastavNastaveniStroje(nullptr);
    if (HasFailure()) {
      for (const auto& r : log.radky()) std::fputs(r.c_str(), stdout);
    }
  }

  void zapis(std::string co) {
    std::lock_guard l(m);
    volani.push_back(std::move(co));
  }
  std::vector<std::string> vsechna() {
    std::lock_guard l(m);
    return volani;
  }
  std::size_t kolik(const std::string& co) {
    auto v = vsechna();
    return static_cast<std::size_t>(std::ranges::count(v, co));
  }
  bool pockejNa(const std::string& co, std::size_t n = 1) {
    return testy::pockej([&] { return kolik(co) >= n; });
  }
  // Until the manager has looked at the clock's last move and sleeps on it again: whatever the move
  // was due to start has happened by then.
  void nicSeNedeje() {
    EXPECT_TRUE(zaklad::pockejNaProbuzeni(hodiny));
    EXPECT_TRUE(zaklad::pockejNaSpici(hodiny, 1));
  }

  // With `hlasitStav` false the state report is the manager's own (to `portalAdresa`).
  void spust(std::string portalAdresa = "https://portal", bool hlasitStav = true) {
    prikazy::HakyVerze h;
    h.dotazNaVerzi = [this]() -> zaklad::Vysledek<portal::Nabidka> {
      zapis("dotaz");
      std::lock_guard l(m);
      if (odpovedi.empty()) return nabidka(Bezi.Postaveno);
      auto r = odpovedi.front();
      odpovedi.pop_front();
      return r;
    };
    h.hlasZahajuji = [this] {
      zapis("zahajuji");
      return zaklad::ok();
    };
    h.hlasPoRelaci = [this] {
      zapis("porelaci");
      return zaklad::ok();
    };
    if (!hotovoNaPortal) {
      h.hlasHotovo = [this](const std::string& t, bool) {
        zapis(fmt::format("hotovo:{}", t));
        return zaklad::ok();
      };
    }
    if (hlasitStav) h.hlasStav = [this] { zapis("stav"); };
    h.vymen = [this](const portal::Nabidka& n, const std::function<void()>& ohlas) {
      // The announcement comes before the hand-over, so whoever has seen the hand-over sees it too.
      ohlas();
      zapis(fmt::format("vymen:{}", n.Postaveno));
      std::lock_guard l(m);
      return vysledekVymeny;
    };
    h.uklid = [this] { zapis("uklid"); };
    h.relaceBezi = [this] { return relace.load(); };
    beh.reset();
    konec = zaklad::Signal();
    beh.emplace(konec, [this, h, k = konec, portalAdresa] {
      prikazy::hlidejVerzi(k, portalAdresa, "u1", "k1", slozka.cesta(), hodiny, h);
    });
    // Requests are timed on the manager's clock once it runs.
    ASSERT_TRUE(testy::pockej([] { return prikazy::nastaveniStroje() != nullptr; }));
  }
};

TEST_F(Spravce, PrvniKontrolaPoStartuAktualniVerze) {
  ASSERT_TRUE(prikazy::ulozPokus(slozka.cesta(), {"2026-12-10T10:00:00Z", Bezi.Postaveno, 2, false}));
  ASSERT_TRUE(portal::UlozNastaveni(slozka.cesta(), true, false, true, "turn:stary", "u", "h"));
  spust();
  ASSERT_TRUE(testy::pockej([] { return prikazy::TurnProVysilac().Url == "turn:stary"; }));
  hodiny.posun(44s);
  nicSeNedeje();
  EXPECT_EQ(kolik("dotaz"), 0u);
  hodiny.posun(16s);
  ASSERT_TRUE(pockejNa("stav"));
  // Current: an empty outcome, the attempt record gone; the offer named no relay, so none is left.
  EXPECT_EQ(vsechna(), (std::vector<std::string>{"uklid", "dotaz", "hotovo:", "stav"}));
  EXPECT_FALSE(std::filesystem::exists(slozka / "aktualizace-pokus.json"));
  EXPECT_EQ(prikazy::TurnProVysilac().Url, "");
  EXPECT_FALSE(portal::NactiNastaveni(slozka.cesta()).MaTurn());
  EXPECT_TRUE(obsahuje(log.radky(), "nastavení: bez přeposílacího serveru, jen přímé spojení"));
}

// Without a hook of its own the manager reports the machine's state to the portal after the first
// check: the facts and the device type this platform reads.
TEST_F(Spravce, StavStrojeJdeNaPortal) {
  zkousky::Portal portal;
  sys::NastavHacekStavu([] { return sys::Stav{5, 10, {}, "eva", true}; });
  sys::NastavHacekTypu([] { return std::string("notebook"); });
  struct Vrat {
    ~Vrat() {
      sys::NastavHacekStavu(&sys::zjistiStav);
      sys::NastavHacekTypu(&sys::typZarizeni);
    }
  } vrat;
  spust(portal.adresa(), false);
  hodiny.posun(60s);
  ASSERT_TRUE(portal.server().pockejNa(1, 30s)) << "no report came";
  const auto q = portal.posledni();
  EXPECT_EQ(q.metoda, "POST");
  EXPECT_EQ(q.cesta, "/api/stroj/stav");
  EXPECT_EQ(zkousky::telo(q), (nlohmann::json{{"stroj", "u1"},
                                              {"klic", "k1"},
                                              {"disk_volne", "5"},
                                              {"disk_celkem", "10"},
                                              {"prihlasen", "eva"},
                                              {"prihlaseni_zname", "true"},
                                              {"typ_zarizeni", "notebook"}}));
  EXPECT_EQ(portal.pocet(), 1u);
}

// The portal learns whether the manager tries again from the failure's kind, never from how its
// reason reads: a final refusal whose text ends like a retry's goes as final, a passing failure as
// one the manager repeats.
TEST_F(Spravce, OpakovaniPodleDruhuSelhani) {
  zkousky::Portal portal;
  {
    std::lock_guard l(m);
    odpovedi.push_back(zaklad::Vysledek<portal::Nabidka>(zaklad::selhani("stroj je vyřazený — zkusím znovu")));
    odpovedi.push_back(zaklad::Vysledek<portal::Nabidka>(zaklad::selhani(docasna("portál mlčí"))));
  }
  hotovoNaPortal = true;
  spust(portal.adresa());
  auto hlaseni = [&] {
    std::vector<nlohmann::json> v;
    for (const auto& q : portal.server().pozadavky()) {
      if (q.cesta == "/api/stroj/verze/hotovo") v.push_back(zkousky::telo(q));
    }
    return v;
  };
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(testy::pockej([&] { return hlaseni().size() == 1; }));
  hodiny.posun(11s);  // past the window in which the same request by the other way is dropped
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(testy::pockej([&] { return hlaseni().size() == 2; }));
  const auto v = hlaseni();
  EXPECT_EQ(v[0]["duvod"], "stroj je vyřazený — zkusím znovu");
  EXPECT_EQ(v[0]["opakuji"], false);
  EXPECT_EQ(v[1]["duvod"], "portál mlčí — zkusím znovu");
  EXPECT_EQ(v[1]["opakuji"], true);
}

TEST_F(Spravce, ZadostPredKontrolouJednouAPoPredaniUzNic) {
  {
    std::lock_guard l(m);
    odpovedi.push_back(nabidka());
  }
  spust();
  // A request before the first-check timer: handled at once, and as a request, not as the check.
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("vymen:2026-12-10T10:00:00Z"));
  // The state report of the first wake comes first.
  EXPECT_EQ(vsechna(), (std::vector<std::string>{"stav", "zahajuji", "uklid", "dotaz", "vymen:2026-12-10T10:00:00Z"}));
  EXPECT_EQ(prikazy::nactiPokus(slozka.cesta()).Pokusu, 1);
  // The same request by the other way within 10 s, and a later one after the hand-over: dropped.
  hodiny.posun(5s);
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(testy::pockej([&] { return obsahuje(log.radky(), "verze: výměna je už předaná, další žádost"); }));
  EXPECT_EQ(kolik("dotaz"), 1u);
}

TEST_F(Spravce, DvojiCestouSeVyridiJednou) {
  spust();
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("hotovo:"));
  hodiny.posun(10s);
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(
      testy::pockej([&] { return obsahuje(log.radky(), "táž žádost o aktualizaci dorazila i druhou cestou"); }));
  hodiny.posun(1s);
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("hotovo:", 2));
  EXPECT_EQ(kolik("dotaz"), 2u);
}

TEST_F(Spravce, OdlozeniDoKonceRelace) {
  relace = true;
  spust();
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("porelaci"));
  EXPECT_EQ(kolik("dotaz"), 0u);
  {
    std::lock_guard l(m);
    odpovedi.push_back(nabidka());
  }
  relace = false;
  hodiny.posun(1min);  // a deferred request is not compared with the time of the first
  prikazy::spravceVerze().skoncilaRelace();
  ASSERT_TRUE(pockejNa("vymen:2026-12-10T10:00:00Z"));
  EXPECT_GE(kolik("stav"), 1u);
}

TEST_F(Spravce, DocasneSelhaniCekaVeFronte) {
  {
    std::lock_guard l(m);
    odpovedi.push_back(zaklad::Vysledek<portal::Nabidka>(zaklad::selhani(docasna("portál mlčí"))));
    odpovedi.push_back(zaklad::Vysledek<portal::Nabidka>(zaklad::selhani(docasna("portál pořád mlčí"))));
    odpovedi.push_back(nabidka());
  }
  spust();
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("hotovo:portál mlčí — zkusím znovu"));
  EXPECT_TRUE(
      obsahuje(log.radky(),
               "fronta: aktualizace se nepovedlo (portál mlčí), zkusím znovu po obnovení spojení, nejpozději za 5m0s"));
  // 5 minutes less up to a quarter: not before 3m45s, surely by 5m.
  hodiny.posun(3min + 44s);
  nicSeNedeje();
  EXPECT_EQ(kolik("dotaz"), 1u);
  hodiny.posun(76s);
  ASSERT_TRUE(pockejNa("dotaz", 2));
  ASSERT_TRUE(testy::pockej([&] { return obsahuje(log.radky(), "nejpozději za 15m0s"); }));
  EXPECT_TRUE(obsahuje(log.radky(), "fronta: vypršela pojistka, zkouším nevyřízené znovu"));
  EXPECT_EQ(kolik("hotovo:portál pořád mlčí — zkusím znovu"), 0u);  // this cycle was reported once
  // The connection back brings the retry at once; the offer is handed over and announced once.
  prikazy::spravceVerze().obnovenoSpojeni();
  ASSERT_TRUE(pockejNa("vymen:2026-12-10T10:00:00Z"));
  EXPECT_TRUE(obsahuje(log.radky(), "fronta: spojení je zpátky, zkouším nevyřízené znovu"));
  EXPECT_EQ(kolik("zahajuji"), 2u);  // on acceptance, and before the retry's hand-over
}

TEST_F(Spravce, AutomatickeAktualizaceVypnute) {
  auto vypnuto = nabidka();
  vypnuto.Automaticky = false;
  auto vyzadano = vypnuto;
  vyzadano.Vyzadano = true;
  {
    std::lock_guard l(m);
    odpovedi.push_back(vypnuto);
    odpovedi.push_back(vyzadano);
  }
  spust();
  hodiny.posun(61s);
  ASSERT_TRUE(pockejNa("stav"));
  EXPECT_EQ(kolik("dotaz"), 1u);
  EXPECT_EQ(vsechna().size(), 3u);  // uklid, dotaz, stav: nothing reported after the check at start
  EXPECT_TRUE(obsahuje(log.radky(), "verze: automatické aktualizace jsou vypnuté, čekám na vyžádání"));
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("vymen:2026-12-10T10:00:00Z"));
}

TEST_F(Spravce, NepovedenaVymenaVratiZaznamOPokusu) {
  const prikazy::pokusOVymenu pred{"2026-12-10T10:00:00Z", Bezi.Postaveno, 1, false};
  ASSERT_TRUE(prikazy::ulozPokus(slozka.cesta(), pred));
  vysledekVymeny = zaklad::selhani(prikazy::chybaOpakovani(zaklad::Chyba("kopie hlídače: disk je plný"), true));
  {
    std::lock_guard l(m);
    odpovedi.push_back(nabidka());
  }
  spust();
  prikazy::spravceVerze().zadejAktualizaci();
  ASSERT_TRUE(pockejNa("hotovo:kopie hlídače: disk je plný — zkusím znovu"));
  const auto po = prikazy::nactiPokus(slozka.cesta());
  EXPECT_EQ(po.Pokusu, 1);
  EXPECT_EQ(po.Cil, pred.Cil);
  EXPECT_TRUE(obsahuje(log.radky(), "✗ aktualizace: kopie hlídače: disk je plný"));
}

TEST_F(Spravce, TretiPokusOTotezSestaveniOdmitnut) {
  ASSERT_TRUE(prikazy::ulozPokus(slozka.cesta(), {"2026-12-10T10:00:00Z", Bezi.Postaveno, 2, false}));
  {
    std::lock_guard l(m);
    odpovedi.push_back(nabidka());
    odpovedi.push_back(nabidka());
  }
  spust();
  hodiny.posun(61s);
  const std::string odmitnuti =
      "hotovo:aktualizace se 2krát provedla, ale verze se nepohnula: portál nabízí sestavení 2026-12-10T10:00:00Z, po "
      "restartu tu pořád běží 2026-12-01T10:00:00Z. Nejspíš je v nabídce jiná binárka, než co říká její popis.";
  ASSERT_TRUE(pockejNa(odmitnuti));
  ASSERT_TRUE(testy::pockej([&] { return prikazy::nactiPokus(slozka.cesta()).Ohlaseno; }));
  // Reported once: the check after the next start only logs it.
  prikazy::nastavNastaveniStroje(nullptr);
  spust();
  hodiny.posun(61s);
  ASSERT_TRUE(pockejNa("stav", 2));
  EXPECT_EQ(kolik("dotaz"), 2u);
  EXPECT_EQ(kolik(odmitnuti), 1u);
  EXPECT_EQ(kolik("vymen:2026-12-10T10:00:00Z"), 0u);
}

TEST(FrontaVerze, ZpozdeniAPojistka) {
  const std::vector<std::pair<int, zaklad::Trvani>> tabulka = {{1, 5min}, {2, 15min}, {3, 1h}, {4, 6h}, {9, 6h}};
  for (auto [selhani, d] : tabulka) {
    EXPECT_EQ(prikazy::zpozdeniFronty(selhani), d) << selhani;
    for (int i = 0; i < 50; ++i) {
      const auto z = prikazy::zkratPojistku(d);
      EXPECT_TRUE(z <= d && z >= d - d / 4) << zaklad::trvani(z);
    }
  }
  EXPECT_EQ(prikazy::zkratPojistku(zaklad::Trvani::zero()), zaklad::Trvani::zero());
}

TEST(FrontaVerze, CoJeDocasne) {
  auto portalu = [](int stav) { return zaklad::Chyba::sDetailem("portál", portal::Chyba{.Stav = stav}); };
  auto stazeni = [](int stav) { return zaklad::Chyba::sDetailem("stahování", aktualizace::ChybaStazeni{stav}); };
  const std::vector<std::pair<zaklad::Chyba, bool>> pripady = {
      {portalu(503), true},
      {portalu(500), true},
      {portalu(429), true},
      // The portal down or silent past the time-out, as the portal client reports it.
      {zaklad::Chyba::sDetailem("dotaz na verzi", portal::ChybaSpojeni{portal::DruhVypadku::Sit, "x"}), true},
      {zaklad::Chyba::sDetailem("dotaz na verzi", portal::ChybaSpojeni{portal::DruhVypadku::Cas, "x"}), true},
      {portalu(403), false},
      {stazeni(503), true},
      {stazeni(0), true},
      {stazeni(404), false},
      {docasna("spojení odmítnuto"), true},
      {zaklad::chybaSystemu("stahování: složka /x nejde založit", EACCES), true},
      {zaklad::Chyba("stahování: součet nesedí"), false},
      {zaklad::Chyba("stažené sestavení není platně podepsané"), false},
      // A classification deeper in the chain decides over what it wraps.
      {zaklad::obal("aktualizace", prikazy::chybaOpakovani(stazeni(503), false)), false},
      {prikazy::chybaOpakovani(zaklad::Chyba("kopie hlídače"), true), true},
  };
  for (const auto& [c, cekam] : pripady) EXPECT_EQ(prikazy::jeDocasna(c), cekam) << c.text();
}

TEST(FrontaVerze, DalsiPokus) {
  const std::string A = "2026-12-01T10:00:00Z", B = "2026-12-10T10:00:00Z", C = "2026-12-11T10:00:00Z";
  auto r = prikazy::dalsiPokus({B, A, 2, true}, A, B);
  ASSERT_TRUE(r.odmitnuti);
  EXPECT_NE(r.odmitnuti->find("2krát"), std::string::npos);
  EXPECT_EQ(r.zaznam.Pokusu, 2);
  r = prikazy::dalsiPokus({B, A, 1, true}, A, B);
  EXPECT_FALSE(r.odmitnuti);
  EXPECT_EQ(r.zaznam.Pokusu, 2);
  EXPECT_TRUE(r.zaznam.Ohlaseno);
  r = prikazy::dalsiPokus({B, A, 2, true}, A, C);
  EXPECT_FALSE(r.odmitnuti);
  EXPECT_EQ(r.zaznam.Cil, C);
  EXPECT_EQ(r.zaznam.Pokusu, 1);
  EXPECT_FALSE(r.zaznam.Ohlaseno);

  testy::DocasnaSlozka f;
  EXPECT_EQ(prikazy::nactiPokus(f.cesta()).Pokusu, 0);  // none
  prikazy::vratPokus(f.cesta(), {});                    // none to delete: no error
  ASSERT_TRUE(prikazy::ulozPokus(f / "nova", {B, A, 1, false}));
  EXPECT_EQ(prikazy::nactiPokus(f / "nova").Cil, B);
  ASSERT_TRUE(zaklad::zapisAtomicky(f / "nova/aktualizace-pokus.json", "{rozbité"));
  EXPECT_TRUE(prikazy::nactiPokus(f / "nova").prazdny());
}

}  // namespace
