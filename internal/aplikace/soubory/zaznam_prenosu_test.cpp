#include "aplikace/aplikace.hpp"
#include "aplikace/soubory/zaznam_prenosu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/ranges.h>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;
using prikazy::DruhHotovo;
using prikazy::DruhSelhalo;
using prikazy::DruhZruseno;

const std::string Prenosy = "/api/aplikace/relace/9/prenosy";

// The application wired against the test portal; the transfer records it posts are kept.
class ZaznamPrenosu : public PortalZkouska {
 protected:
  void SetUp() override {
    PortalZkouska::SetUp();
    server.nastavObsluhu([this](const testy::Pozadavek& q) {
      if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
      if (q.cesta == Prenosy && selhat) return testy::Odpoved::json(R"({"error":"plný disk"})", 500);
      return testy::Odpoved::json("{}");
    });
    a.portalAdresa = server.adresa();
    zapoj(a, hodiny);
    // The files tab belongs to the session the portal filed as 9.
    relace = pridejZalozkuRelace(a, 5, "Účetní", false);
    nastavZaznam(9);
    otevriZalozkuSouboru(a, "Účetní");
    ASSERT_EQ(relaceSouboru(a), 9);
  }
  void nastavZaznam(std::int64_t zaznam) {
    std::lock_guard z(a.technik->zalozky.zamek);
    relace->zaznam = zaznam;
  }
  void prihlas() {
    a.technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
    ASSERT_TRUE(a.technik->prihlaseni->technikPrihlasen());
  }
  // The bodies of the records posted so far, sorted (each goes on a task of its own).
  std::vector<std::string> zaznamy() {
    std::vector<std::string> v;
    for (const auto& p : server.pozadavky()) {
      if (p.metoda == "POST" && p.cesta == Prenosy) v.push_back(p.telo);
    }
    std::sort(v.begin(), v.end());
    return v;
  }
  // Waits for `n` records; none arrives late after that, as the record's tasks have all ended.
  std::vector<std::string> pockejNa(std::size_t n) {
    EXPECT_TRUE(testy::pockej([&] { return zaznamy().size() >= n; }));
    a.technik->ulohyRelaci.zastav();
    return zaznamy();
  }

  // One report of the queue or the progress hook.
  struct Krok {
    enum { Zacatek, Velikost, Konec } co;
    std::uint64_t cislo;
    std::string jmeno;
    std::uint64_t velikost = 0;  // Velikost: the total; Zacatek: 1 for a download
    std::uint8_t druh = 0;       // Konec
    std::string text = {};
  };
  void proved(const std::vector<Krok>& kroky) {
    for (const auto& k : kroky) {
      switch (k.co) {
        case Krok::Zacatek: evidujZacatek(a, k.cislo, k.jmeno, k.velikost == 1); break;
        case Krok::Velikost: evidujVelikost(a, k.cislo, k.jmeno, k.velikost); break;
        case Krok::Konec: evidujKonec(a, k.cislo, k.jmeno, k.druh == DruhHotovo, k.druh, k.text); break;
      }
    }
  }

  std::atomic<bool> selhat{false};
  Aplikace a;
  RelacePtr relace;
};

// One record per ended transfer with the keys of the log: size left out while unknown, the
// message only for what did not finish; a transfer whose start was not seen goes without a
// direction; a name of blanks is no transfer. (A pause and its resume: Panel.PozastavenyANavazany…)
TEST_F(ZaznamPrenosu, JedenZaznamNaPrenos) {
  prihlas();
  const auto n = [] { return prikazy::NoveCisloPrenosu(); };
  const auto dolu = n(), nahoru = n(), zastaveny = n(), neznamy = n(), prazdny = n();
  using K = Krok;
  proved({
      {K::Zacatek, dolu, "a.txt", 1},
      {K::Velikost, dolu, "a.txt", 5},
      {K::Konec, dolu, "a.txt", 0, DruhHotovo, "hotovo — soubor se během přenosu měnil"},
      {K::Zacatek, nahoru, "b.txt", 0},
      {K::Velikost, nahoru, "b.txt", 0},
      {K::Konec, nahoru, "b.txt", 0, DruhZruseno, "zrušeno"},
      {K::Zacatek, zastaveny, "c.txt", 1},
      {K::Konec, zastaveny, "c.txt", 0, DruhSelhalo, "přenos se zastavil"},
      {K::Velikost, neznamy, "e.txt", 3},
      {K::Konec, neznamy, "e.txt", 0, DruhSelhalo, "na tenhle přenos se navázat nedá"},
      {K::Zacatek, prazdny, " \t", 1},
      {K::Konec, prazdny, " \t", 0, DruhSelhalo, "chyba"},
  });

  std::vector<std::string> cekane{
      R"({"smer":"dolu","jmeno":"a.txt","velikost":5,"vysledek":"hotovo"})",
      R"({"smer":"nahoru","jmeno":"b.txt","vysledek":"zruseno","hlaska":"zrušeno"})",
      R"({"smer":"dolu","jmeno":"c.txt","vysledek":"selhalo","hlaska":"přenos se zastavil"})",
      R"({"smer":"","jmeno":"e.txt","velikost":3,"vysledek":"selhalo","hlaska":"na tenhle přenos se navázat nedá"})",
  };
  std::sort(cekane.begin(), cekane.end());
  EXPECT_EQ(pockejNa(cekane.size()), cekane);
}

// Transfer A stalls and the queue goes on with B of the same name; A's late reports (its size, its
// end under the free name it got) neither close B's record nor send a second one for A.
TEST_F(ZaznamPrenosu, PozdniHlaseniNezavreCiziZaznam) {
  prihlas();
  const auto a1 = prikazy::NoveCisloPrenosu(), b = prikazy::NoveCisloPrenosu();
  using K = Krok;
  proved({
      {K::Zacatek, a1, "a.bin", 1},
      {K::Velikost, a1, "a.bin", 100},
      {K::Konec, a1, "a.bin", 0, DruhSelhalo, "přenos se zastavil"},
      {K::Zacatek, b, "a.bin", 0},
      {K::Velikost, a1, "a.bin", 100},
      {K::Konec, a1, "a (2).bin", 0, DruhHotovo, "hotovo"},
      {K::Konec, a1, "a.bin", 0, DruhSelhalo, "přenos selhal: kanál se zavřel"},
      {K::Velikost, b, "a.bin", 7},
      {K::Konec, b, "a.bin", 0, DruhHotovo, "hotovo"},
  });

  std::vector<std::string> cekane{
      R"({"smer":"dolu","jmeno":"a.bin","velikost":100,"vysledek":"selhalo","hlaska":"přenos se zastavil"})",
      R"({"smer":"nahoru","jmeno":"a.bin","velikost":7,"vysledek":"hotovo"})",
  };
  std::sort(cekane.begin(), cekane.end());
  EXPECT_EQ(pockejNa(2), cekane);
}

// Without a signed-in technician the record is dropped without a word.
TEST_F(ZaznamPrenosu, BezTechnikaNicNeodejde) {
  testy::ZachytLogu log;
  const auto c = prikazy::NoveCisloPrenosu();
  proved({{Krok::Zacatek, c, "a.txt", 1}, {Krok::Konec, c, "a.txt", 0, DruhHotovo, "hotovo"}});
  a.technik->ulohyRelaci.zastav();
  EXPECT_TRUE(zaznamy().empty());
  EXPECT_TRUE(log.radky().empty());
}

// Without the panel's session nothing goes either; a record the portal refuses is logged.
TEST_F(ZaznamPrenosu, BezRelaceNicAOdmitnutiSeZaloguje) {
  prihlas();
  testy::ZachytLogu log;
  const auto konec = [&](const std::string& jmeno) {
    const auto c = prikazy::NoveCisloPrenosu();
    proved({{Krok::Zacatek, c, jmeno, 1}, {Krok::Konec, c, jmeno, 0, DruhSelhalo, "chyba"}});
  };
  nastavZaznam(0);  // the portal has not filed the panel's session
  konec("bez-relace.txt");
  nastavZaznam(9);
  selhat = true;
  konec("c.txt");
  EXPECT_EQ(pockejNa(1),
            std::vector<std::string>{R"({"smer":"dolu","jmeno":"c.txt","vysledek":"selhalo","hlaska":"chyba"})"});
  EXPECT_EQ(log.radky(),
            std::vector<std::string>{"⚠ soubory: záznam přenosu „c.txt“ se na portál nedostal: plný disk\n"});
}

// The portal silent past the client's time-out, then down: each record goes on a task of its own,
// so the transfers never wait for it, and its failure reaches only the log.
TEST_F(ZaznamPrenosu, PortalMlciNeboJeDoleJenVLogu) {
  prihlas();
  testy::ZachytLogu log;
  const auto konec = [&](const std::string& jmeno) {
    const auto c = prikazy::NoveCisloPrenosu();
    proved({{Krok::Zacatek, c, jmeno, 1}, {Krok::Konec, c, jmeno, 0, DruhHotovo, ""}});
  };
  const auto vLogu = [&](const std::string& radek) {
    return testy::pockej(
        [&] {
          const auto radky = log.radky();
          return std::ranges::find(radky, radek + "\n") != radky.end();
        },
        40s);
  };
  server.nastavObsluhu([](const testy::Pozadavek&) {
    auto o = testy::Odpoved::json("{}");
    o.zpozdeni = 5min;
    return o;
  });
  konec("mlci.txt");
  EXPECT_TRUE(
      vLogu("⚠ soubory: záznam přenosu „mlci.txt“ se na portál nedostal: portál neodpovídá včas — zkus to "
            "prosím znovu"))
      << fmt::format("{}", fmt::join(log.radky(), ""));
  server.zastav();
  konec("dole.txt");
  EXPECT_TRUE(
      vLogu("⚠ soubory: záznam přenosu „dole.txt“ se na portál nedostal: server není k zastižení — "
            "zkontroluj připojení k internetu"))
      << fmt::format("{}", fmt::join(log.radky(), ""));
}

}  // namespace
}  // namespace aplikace
