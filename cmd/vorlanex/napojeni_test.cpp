// The technician's application in this process: the real start (aplikace::Spust) with the shell's
// window on a private X server, a profile holding a stored login and a loopback test portal whose
// account carries an event channel. The window's state is read as its queries read it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "aplikace/start.hpp"
#include "okno/most/nativni.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/spust.hpp"
#include "okno/stav/stav.hpp"
#include "portal/stav.hpp"
#include "prikazy/prijemce/prani_prenosu.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

std::string seznam(const std::string& prvni) {
  return R"({"stroje":[{"id":7,"nazev":")" + prvni +
         R"(","zakaznik":"Novákovi","dostupny":true},{"id":9,"nazev":"Sklad","dostupny":false}]})";
}

// The shell's values the console shows: unlocked, screen, machine names.
struct Pohled {
  bool odemceno = false;
  int obrazovka = -1;
  std::vector<std::string> stroje;
};

// The descriptors 1 and 2 of the test, which the application's log takes over, put back at scope end.
struct VratVystup {
  int out = ::dup(1), err = ::dup(2);
  ~VratVystup() {
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
  }
};

TEST(Napojeni, TichePrihlaseniSeznamUdalostAOdhlaseni) {
  testy::duverujTestoveCA();
  testy::Xvfb x;
  testy::DocasnaSlozka profil, beh;
  ASSERT_EQ(::chmod(beh.cesta().c_str(), 0700), 0);
  testy::Promenna runtime("XDG_RUNTIME_DIR", beh.cesta());
  testy::Promenna displej("DISPLAY", x.jmeno());

  // The portal: the account with a channel on the same server, the machine list, the overview and
  // the channel's long poll, which hands out one "stroje" event when the test releases it.
  testy::HttpsServer portal;
  std::atomic<bool> pustUdalost{false}, novySeznam{false};
  const std::string ucet = R"({"jmeno":"Jana","email":"jana@firma.cz","kanal":{"sluzba":")" + portal.adresa() +
                           R"(/kanal","kdo":"t1","token":"klic-kanalu","poradi":5}})";
  portal.nastavObsluhu([&](const testy::Pozadavek& q) {
    if (q.metoda == "GET" && q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(ucet);
    if (q.metoda == "GET" && q.cesta == "/api/aplikace/stroje") {
      return testy::Odpoved::json(seznam(novySeznam ? "Kancelář 2" : "Kancelář"));
    }
    if (q.metoda == "GET" && q.cesta == "/api/aplikace/prehled") return testy::Odpoved::json("{}");
    if (q.cesta.starts_with("/kanal/udalosti")) {
      if (pustUdalost.exchange(false)) return testy::Odpoved::json(R"({"poradi":6,"druh":"stroje"})");
      std::this_thread::sleep_for(100ms);  // a short long poll: nothing came
      testy::Odpoved o;
      o.stav = 204;
      return o;
    }
    return testy::Odpoved::json(R"({"error":"tohle portál nezná"})", 404);
  });
  auto pocet = [&](const std::string& cesta) {
    std::size_t n = 0;
    for (const auto& p : portal.pozadavky()) n += p.cesta.starts_with(cesta);
    return n;
  };

  portal::NastavSlozkuTokenu(profil.cesta());
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  {
    std::ofstream n(std::filesystem::path(profil.cesta()) / "nastaveni.json");
    n << R"({"prenos_souboru":2})";
  }

  std::shared_ptr<okno::OknoAplikace> hlavni;
  std::atomic<bool> pripraveno{false};
  std::thread aplikace;
  int vysledek = -1;
  {
    VratVystup vratit;
    aplikace = std::thread([&] {
      vysledek = aplikace::Spust({"-portal", portal.adresa(), "-profil", profil.cesta()},
                                 {.spust = [&](const std::vector<std::string>&,
                                               const std::string&) { return hlavni->spust({.predani = false}); },
                                  .predej = nullptr,
                                  .priprav =
                                      [&](const std::string&) {
                                        hlavni = std::make_shared<okno::OknoAplikace>("");
                                        okno::NastavNativniOkno(hlavni);
                                        pripraveno = true;
                                      }});
    });
    struct Konec {
      std::thread& t;
      std::shared_ptr<okno::OknoAplikace>& o;
      std::string displej;
      ~Konec() {
        if (o && o->existuje()) testy::zavriOkno(displej, o->popisovac());
        if (t.joinable()) t.join();
        okno::NastavNativniOkno(nullptr);
      }
    } konec{aplikace, hlavni, x.jmeno()};

    auto pohled = [&] {
      Pohled p;
      okno::HlavniOkno* h = hlavni ? hlavni->hlavni() : nullptr;
      if (!h) return p;
      std::lock_guard z(h->zamekStavu());
      p.odemceno = hlavni->skorapka()->technikOdemcen();
      p.obrazovka = h->stav().kresleniObrazovka();
      for (int i = 0; i < h->stav().pocetStroju; ++i) p.stroje.emplace_back(h->stav().stroje[i].nazev.pohled());
      return p;
    };
    ASSERT_TRUE(testy::pockej([&] { return pripraveno.load(); }));

    // The stored login signs in without a word and the console shows what the portal lists.
    ASSERT_TRUE(testy::pockej([&] {
      const auto p = pohled();
      return p.odemceno && p.obrazovka == okno::obrazovka::Technik && p.stroje.size() == 2;
    }, 30s));
    EXPECT_EQ(pohled().stroje, (std::vector<std::string>{"Kancelář", "Sklad"}));
    EXPECT_GE(pocet("/api/aplikace/ja"), 1u);
    // The stored transfer mode is what sessions ask the machine for, and the settings page changes it.
    EXPECT_EQ(prikazy::RezimPrenosu(), 2);
    okno::nastaveniZOkna(2984 + 28);
    EXPECT_TRUE(testy::pockej([] { return prikazy::RezimPrenosu() == 0; }));

    // One "stroje" event reloads the list once (the polling net would load the overview too).
    ASSERT_TRUE(testy::pockej([&] { return pocet("/kanal/udalosti") >= 2 && pocet("/api/aplikace/prehled") >= 1; }));
    const auto stroju = pocet("/api/aplikace/stroje"), prehledu = pocet("/api/aplikace/prehled");
    novySeznam = true;
    pustUdalost = true;
    ASSERT_TRUE(testy::pockej([&] { return pohled().stroje == std::vector<std::string>{"Kancelář 2", "Sklad"}; }));
    // The listener asked from the event's sequence on, and went on polling.
    const auto poUdalosti = pocet("/kanal/udalosti");
    ASSERT_TRUE(testy::pockej([&] { return pocet("/kanal/udalosti") >= poUdalosti + 2; }));
    EXPECT_GE(pocet("/kanal/udalosti?kdo=t1&od=6"), 2u);
    EXPECT_EQ((pocet("/api/aplikace/stroje") - stroju) - (pocet("/api/aplikace/prehled") - prehledu), 1u);

    // Signing out from the settings page, confirmed in the window's question, locks the console.
    okno::nastaveniZOkna(2984 + 25);
    ASSERT_TRUE(testy::pockej([&] { return hlavni->otazkaOtevrena(); }));
    okno::chceOdpovedNaOtazkuZOkna(0, 0);
    ASSERT_TRUE(testy::pockej([&] {
      const auto p = pohled();
      return !p.odemceno && p.obrazovka == okno::obrazovka::PrihlaseniEmailem;
    }));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(profil.cesta()) / "token"));
  }
  EXPECT_EQ(vysledek, 0);
  if (HasFailure()) {
    std::ifstream log(std::filesystem::path(profil.cesta()) / "aplikace.log");
    std::stringstream s;
    s << log.rdbuf();
    std::cerr << "aplikace.log:\n" << s.str();
  }
  portal::NastavSlozkuTokenu({});
}

}  // namespace
