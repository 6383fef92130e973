#include "aplikace/aplikace.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/napojeni.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "nastaveni/nastaveni.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/zokna.hpp"
#include "testy/cekani.hpp"

namespace aplikace {
namespace {

// The display options reach the stored settings through each of their three ways in: the page
// sizes the window reports, the settings page's codes and the machine view the window switched.
TEST_F(PortalZkouska, ZobrazeniSeznamuSeUklada) {
  nastaveni::Otevri(slozka_.string());
  Aplikace a;
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);

  ulozRelaciNaStrance(a, 50);
  ulozStrojuNaStrance(a, 20);
  auto n = nastaveni::Ted();
  EXPECT_EQ(n.RelaciNaStrance, 50);
  EXPECT_EQ(n.StrojuNaStrance, 20);

  using enum okno::Nastaveni;
  const struct {
    okno::ZmenaVNastaveni z;
    int stroju, relaci;
  } kody[] = {{{StrojuNaStrance, 0}, 10, 50},
              {{StrojuNaStrance, 3}, 100, 50},
              {{RelaciNaStrance, 0}, 100, 10},
              {{RelaciNaStrance, 2}, 100, 50}};
  for (const auto& k : kody) {
    zmenaNastaveni(a, k.z);
    n = nastaveni::Ted();
    EXPECT_EQ(n.StrojuNaStrance, k.stroju) << static_cast<int>(k.z.nastaveni) << " " << k.z.volba;
    EXPECT_EQ(n.RelaciNaStrance, k.relaci) << static_cast<int>(k.z.nastaveni) << " " << k.z.volba;
  }

  // What the window reported reaches the disk (its handler runs on a task of its own). Watched in
  // the file itself: the settings in memory change before the file is written.
  okno::zmenaZobrazeniZOkna(1, 1);
  const auto soubor = (slozka_ / "nastaveni.json").string();
  ASSERT_TRUE(testy::pockej([&] {
    const auto t = zkousky::precti(soubor);
    return t.find("\"seznam_skupin\": true") != std::string::npos && t.find("\"dlazdice\": true") != std::string::npos;
  }));
  nastaveni::Otevri(slozka_.string());
  n = nastaveni::Ted();
  EXPECT_TRUE(n.SeznamSkupin && n.Dlazdice);
  EXPECT_EQ(n.StrojuNaStrance, 100);
  okno::PriZmeneZobrazeniStroju(nullptr);
  nastaveni::Otevri({});
}

// A retry of the outage notice without a technician makes no portal call; with one it reloads
// the list quietly.
TEST_F(PortalZkouska, ZkusSpojeniZnovu) {
  Aplikace a;
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);
  zkusSpojeniZnovu(a);
  EXPECT_EQ(server.pocet(), 0u);

  server.nastavObsluhu([](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(R"({"stroje":[]})");
    return testy::Odpoved::json("{}");
  });
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());
  const auto pred = pocetNa("GET", "/api/aplikace/stroje");
  zkusSpojeniZnovu(a);
  EXPECT_EQ(pocetNa("GET", "/api/aplikace/stroje"), pred + 1);
}

// A session's link breaking and coming back (the receiver's restore deadlines) reloads the overview.
TEST_F(PortalZkouska, LhutaObnovyNactePrehled) {
  Aplikace a;
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);
  server.nastavObsluhu([](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
    return testy::Odpoved::json("{}");
  });
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());
  // The sign-in loads the overview once on a task of its own.
  ASSERT_TRUE(testy::pockej([&] { return pocetNa("GET", "/api/aplikace/prehled") == 1; }));
  obnovujiSpojeniStroje(a, 7, hodiny.ted() + std::chrono::seconds(35));
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("GET", "/api/aplikace/prehled") == 2; }));
  obnovujiSpojeniStroje(a, 7, {});
  EXPECT_TRUE(testy::pockej([&] { return pocetNa("GET", "/api/aplikace/prehled") == 3; }));
}

// Each machine-list load hands the colleagues text and the right to end the whole support to the
// session tabs of that machine; another technician's session gives no such right.
TEST_F(PortalZkouska, SeznamStrojuDaKolegyZalozkam) {
  Aplikace a;
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);
  server.nastavObsluhu([](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
    if (q.cesta == "/api/aplikace/stroje") {
      return testy::Odpoved::json(R"({"stroje":[
        {"id":7,"nazev":"A","relace":{"technik":"Jana","moje":true,"smim_ukoncit":true},
         "relace_dalsi":[{"technik":" Petr "},{"technik":""},{"technik":"Já","moje":true}]},
        {"id":8,"nazev":"B","relace":{"technik":"Eva","smim_ukoncit":true}}]})");
    }
    return testy::Odpoved::json("{}");
  });
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());
  const auto vlastni = pridejZalozkuRelace(a, 7, "A", false);
  const auto cizi = pridejZalozkuRelace(a, 8, "B", false);
  a.technik->konzole->nactiStrojeSHlasenim(false);

  std::lock_guard z(a.technik->zalozky.zamek);
  EXPECT_EQ(vlastni->spolu, "+ Petr, kolega");
  EXPECT_TRUE(vlastni->smimUkoncit);
  EXPECT_EQ(cizi->spolu, "+ Eva");
  EXPECT_FALSE(cizi->smimUkoncit);
}

// Signing out counts every session tab (one by support number too) in its question and closes them
// all once the technician confirms.
TEST_F(PortalZkouska, OdhlaseniZavreRelace) {
  okno::zkouska::SOknem s;
  Aplikace a;
  a.portalAdresa = server.adresa();
  zapoj(a, hodiny);
  server.nastavObsluhu([](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
    return testy::Odpoved::json("{}");
  });
  a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_TRUE(a.technik->prihlaseni->klient());
  const auto stroj = pridejZalozkuRelace(a, 7, "A", false);
  const auto cislem = pridejZalozkuRelace(a, 0, "Podpora", false);
  s.okno->vymaz();

  auto odhlaseni = std::async(std::launch::async, [&a] { a.technik->prihlaseni->odhlasSe(); });
  EXPECT_TRUE(s.okno->pockejNa<okno::zpravy::OtazkaPanelu>());
  okno::chceOdpovedNaOtazkuZOkna(0, 0);
  odhlaseni.get();
  EXPECT_TRUE(s.okno->jen<okno::zpravy::OtazkaPanelu>().at(0).text.starts_with("Běží 2 relace a odhlášením skončí."));
  EXPECT_FALSE(a.technik->prihlaseni->klient());
  std::lock_guard z(a.technik->zalozky.zamek);
  EXPECT_TRUE(stroj->zaviraSe);
  EXPECT_TRUE(cislem->zaviraSe);
}

}  // namespace
}  // namespace aplikace
