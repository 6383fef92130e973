// The technician's application in this process: the real start (aplikace::Spust) with the shell's
// window on a private X server, a profile holding a stored login and a loopback test portal whose
// account carries an event channel. The window's state is read as its queries read it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/spolecne/zapisnik.hpp"
#include "aplikace/start.hpp"
#include "aplikace/usazeni.hpp"
#include "instalace/instalace.hpp"
#include "okno/most/balik.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/nativni.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/aplikace.hpp"
#include "okno/skorapka/napojeni.hpp"
#include "okno/skorapka/predani.hpp"
#include "okno/zasahy/idy.hpp"
#include "okno/zasahy/vstup.hpp"
#include "zaklad/http.hpp"
#include "okno/stav/stav.hpp"
#include "portal/stav.hpp"
#include "prikazy/prijemce/prani_prenosu.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"
#include "testy/ruka.hpp"
#include "testy/xvfb.hpp"

#include "aplikace_test.hpp"

namespace {

using namespace std::chrono_literals;

std::string seznam(const std::string& prvni) {
  return R"({"stroje":[{"id":7,"nazev":")" + prvni +
         R"(","zakaznik":"Novákovi","dostupny":true},{"id":9,"nazev":"Sklad","dostupny":false}]})";
}

// Lets a held portal answer go when the test ends, passed or failed: a handler still holding it
// would keep the test's portal from going.
struct Pust {
  std::shared_ptr<std::atomic<bool>> p;
  ~Pust() { *p = true; }
};

// The shell's values the console shows: unlocked, screen, machine names.
// An xdg-open of the test's own first on PATH: a sign-in in a test never starts a real browser.
struct Prohlizec {
  testy::DocasnaSlozka bin;
  std::optional<testy::Promenna> cesta;
  explicit Prohlizec(const std::string& telo = "exit 0\n") {
    const auto program = std::filesystem::path(bin.cesta()) / "xdg-open";
    std::ofstream(program) << "#!/bin/sh\n" << telo;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    cesta.emplace("PATH", bin.cesta() + ":/usr/bin:/bin");
  }
};

struct Pohled {
  bool odemceno = false;
  int obrazovka = -1;
  std::vector<std::string> stroje;
  std::vector<std::string> naposledy;  // each row's last contact
  std::vector<std::string> akce;       // each row's button
  std::string stav;                    // the status line
  bool stavVarovani = false;           // ... drawn as a warning
  std::string upozorneni;              // the start's notices
  bool zavritUpozorneni = false;       // ... with their "✕" painted and clickable
  bool vypadek = false;                // the outage page covers the screen
  std::string stavCisla;               // the caption of the console's number card
  std::string stavPrihlaseni;          // the login screens' status
  std::string pocitac;                 // this computer's name, as the installation screen names it
  bool mazatBezPtani = false;          // the file panels delete without asking
  bool nabidnoutInstalaci = false;
  bool souboryVsude = false, souboryZamceno = false;  // the settings page's organisation switch for files
};

// The application started as the product starts it, on its own X server with its own profile and
// runtime folder; the test's portal answers what `portal.nastavObsluhu` says.
class Napojeni : public ::testing::Test {
 protected:
  void SetUp() override {
    testy::duverujTestoveCA();
    ASSERT_EQ(::chmod(beh.cesta().c_str(), 0700), 0);
    portal::NastavSlozkuTokenu(profil.cesta());
  }
  void TearDown() override {
    // The application's own start prints its log after a failure; a test of processes of their
    // own has only the log.
    const bool spustena = a.spustena();
    if (spustena) { EXPECT_EQ(a.zavri(), 0); }
    if (HasFailure() && !spustena) std::cerr << "aplikace.log:\n" << log();
    portal::NastavSlozkuTokenu({});
  }

  void spust() { a.spust(portal.adresa()); }
  // Started signed in as Jana, once the console lists the two machines of `seznam`; `jinak` answers
  // every other request ("{}" without it).
  bool spustPrihlaseneho(std::function<testy::Odpoved(const testy::Pozadavek&)> jinak = {}) {
    portal.nastavObsluhu([jinak](const testy::Pozadavek& q) {
      if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana","email":"jana@firma.cz"})");
      if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(seznam("Kancelář"));
      return jinak ? jinak(q) : testy::Odpoved::json("{}");
    });
    if (!portal::UlozToken("tajny-token")) return false;
    spust();
    return testy::pockej(
        [&] {
          const auto v = pohled();
          return v.odemceno && v.stroje.size() == 2;
        },
        30s);
  }

  Pohled pohled() {
    Pohled p;
    okno::HlavniOkno* h = hlavni ? hlavni->hlavni() : nullptr;
    if (!h) return p;
    std::lock_guard z(h->zamekStavu());
    p.odemceno = hlavni->skorapka()->technikOdemcen();
    p.obrazovka = h->stav().kresleniObrazovka();
    for (int i = 0; i < h->stav().pocetStroju; ++i) {
      p.stroje.emplace_back(h->stav().stroje[i].nazev.pohled());
      p.naposledy.emplace_back(h->stav().stroje[i].naposledy.pohled());
      p.akce.emplace_back(h->stav().stroje[i].akce.pohled());
    }
    p.stav = h->stav().stavText.pohled();
    p.stavVarovani = h->stav().stavVarovani;
    p.upozorneni = h->stav().upozorneni.pohled();
    p.zavritUpozorneni = h->zasahy().kresleniObdelnikPrvku(okno::idy::ZavritUpozorneni).has_value();
    p.vypadek = h->stav().kresleniUkazVypadek();
    p.stavCisla = h->stav().cislo.stav.pohled();
    p.stavPrihlaseni = h->stav().stavPrihlaseni.pohled();
    p.pocitac = h->stav().instalaceStroj.pohled();
    p.mazatBezPtani = h->stav().kresleniSouboryJeMazatBezPtani();
    p.nabidnoutInstalaci = h->stav().nabidnoutInstalaci;
    p.souboryVsude = h->stav().souboryVsude.zapnuto;
    p.souboryZamceno = h->stav().souboryVsude.odSpravce;
    return p;
  }
  // The user's own click on element `id` once it is painted.
  bool klikni(int id) {
    std::optional<std::pair<int, int>> b;
    const bool videt = testy::pockej([&] {
      okno::HlavniOkno* h = hlavni->hlavni();
      if (!h || !hlavni->hlavniVidet()) return false;
      std::lock_guard z(h->zamekStavu());
      if (auto r = h->zasahy().kresleniObdelnikPrvku(id)) b = {{(r->vlevo + r->vpravo) / 2, (r->nahore + r->dole) / 2}};
      return b.has_value();
    });
    if (!videt) return false;
    testy::Ruka ruka(x.jmeno());
    ruka.klikni(hlavni->popisovac(), b->first, b->second);
    return ruka.funguje();
  }
  std::size_t pocet(const std::string& cesta) const {
    std::size_t n = 0;
    for (const auto& p : portal.pozadavky()) n += p.cesta.starts_with(cesta);
    return n;
  }
  std::string log() const { return a.log(); }

  testy::Xvfb x;
  testy::DocasnaSlozka profil, beh;
  testy::Promenna runtime{"XDG_RUNTIME_DIR", beh.cesta()};
  testy::Promenna displej{"DISPLAY", x.jmeno()};
  testy::HttpsServer portal;
  AplikaceVProcesu a{x.jmeno(), profil.cesta()};
  std::shared_ptr<okno::OknoAplikace>& hlavni = a.hlavni;
};

TEST_F(Napojeni, TichePrihlaseniSeznamUdalostAOdhlaseni) {
  // The portal: the account with a channel on the same server, the machine list, the overview and
  // the channel's long poll, which hands out one "stroje" event when the test releases it. The
  // handlers share nothing with the test's scope: the listener may still ask after the test ends.
  auto pustUdalost = std::make_shared<std::atomic<bool>>(false),
       novySeznam = std::make_shared<std::atomic<bool>>(false);
  const std::string ucet = R"({"jmeno":"Jana","email":"jana@firma.cz","kanal":{"sluzba":")" + portal.adresa() +
                           R"(/kanal","kdo":"t1","token":"klic-kanalu","poradi":5}})";
  portal.nastavObsluhu([pustUdalost, novySeznam, ucet](const testy::Pozadavek& q) {
    if (q.metoda == "GET" && q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(ucet);
    if (q.metoda == "GET" && q.cesta == "/api/aplikace/stroje") {
      return testy::Odpoved::json(seznam(*novySeznam ? "Kancelář 2" : "Kancelář"));
    }
    if (q.metoda == "GET" && q.cesta == "/api/aplikace/prehled") return testy::Odpoved::json("{}");
    if (q.cesta.starts_with("/kanal/udalosti")) {
      if (pustUdalost->exchange(false)) return testy::Odpoved::json(R"({"poradi":6,"druh":"stroje"})");
      std::this_thread::sleep_for(100ms);  // a short long poll: nothing came
      testy::Odpoved o;
      o.stav = 204;
      return o;
    }
    return testy::Odpoved::json(R"({"error":"tohle portál nezná"})", 404);
  });

  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  {
    std::ofstream n(std::filesystem::path(profil.cesta()) / "nastaveni.json");
    n << R"({"prenos_souboru":2})";
  }
  spust();

  // The stored login signs in without a word and the console shows what the portal lists.
  ASSERT_TRUE(testy::pockej(
      [&] {
        const auto p = pohled();
        return p.odemceno && p.obrazovka == okno::obrazovka::Technik && p.stroje.size() == 2;
      },
      30s));
  EXPECT_EQ(pohled().stroje, (std::vector<std::string>{"Kancelář", "Sklad"}));
  EXPECT_GE(pocet("/api/aplikace/ja"), 1u);
  // The stored transfer mode is what sessions ask the machine for, and the settings page changes it.
  EXPECT_EQ(prikazy::RezimPrenosu(), 2);
  okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::RezimPrenosu, 0));
  EXPECT_TRUE(testy::pockej([] { return prikazy::RezimPrenosu() == 0; }));

  // One "stroje" event reloads the list once (the polling net would load the overview too).
  ASSERT_TRUE(testy::pockej([&] { return pocet("/kanal/udalosti") >= 2 && pocet("/api/aplikace/prehled") >= 1; }));
  const auto stroju = pocet("/api/aplikace/stroje"), prehledu = pocet("/api/aplikace/prehled");
  *novySeznam = true;
  *pustUdalost = true;
  ASSERT_TRUE(testy::pockej([&] { return pohled().stroje == std::vector<std::string>{"Kancelář 2", "Sklad"}; }));
  // The listener asked from the event's sequence on, and went on polling.
  const auto poUdalosti = pocet("/kanal/udalosti");
  ASSERT_TRUE(testy::pockej([&] { return pocet("/kanal/udalosti") >= poUdalosti + 2; }));
  EXPECT_GE(pocet("/kanal/udalosti?kdo=t1&od=6"), 2u);
  EXPECT_EQ((pocet("/api/aplikace/stroje") - stroju) - (pocet("/api/aplikace/prehled") - prehledu), 1u);

  // Signing out from the settings page, confirmed in the window's question, locks the console.
  okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::OdhlasitKonzoli));
  ASSERT_TRUE(testy::pockej([&] { return hlavni->otazkaOtevrena(); }));
  okno::chceOdpovedNaOtazkuZOkna(0, 0);
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return !p.odemceno && p.obrazovka == okno::obrazovka::PrihlaseniEmailem;
  }));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(profil.cesta()) / "token"));
}

// A machine the portal last heard of "never", written as an encoder's zero time: the list comes
// whole and that machine's last contact is blank, the other's filled.
TEST_F(Napojeni, NulovyCasPortaluJeNenastaveny) {
  portal.nastavObsluhu([](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana","email":"jana@firma.cz"})");
    if (q.cesta == "/api/aplikace/stroje") {
      return testy::Odpoved::json(R"({"stroje":[{"id":7,"nazev":"Kancelář","naposledy":"0001-01-01T00:00:00Z"},)"
                                  R"({"id":9,"nazev":"Sklad","naposledy":"2026-12-01T10:00:00Z"}]})");
    }
    return testy::Odpoved::json("{}");
  });
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  spust();
  ASSERT_TRUE(testy::pockej([&] { return pohled().stroje.size() == 2; }, 30s)) << log();
  const auto p = pohled();
  EXPECT_EQ(p.stroje, (std::vector<std::string>{"Kancelář", "Sklad"}));
  ASSERT_EQ(p.naposledy.size(), 2u);
  EXPECT_EQ(p.naposledy[0], "—");
  EXPECT_TRUE(p.naposledy[1].starts_with("1. 12. ")) << p.naposledy[1];
  EXPECT_EQ(log().find("RFC 3339"), std::string::npos) << log();
}

// A technician who opened the browser sign-in and then signed in with e-mail and password: the
// browser's wait ends with that sign-in and never throws the running console back to the customer's
// home screen, even when the portal's pairing later expires.
TEST_F(Napojeni, PrihlaseniHeslemUkonciCekaniNaProhlizec) {
  auto vyprselo = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([this, vyprselo](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/parovani") {
      return testy::Odpoved::json(
          fmt::format(R"({{"kod":"ABCD-1234","tajemstvi":"t","odkaz":"{}/p","vyprsi":""}})", portal.adresa()));
    }
    if (q.cesta == "/api/aplikace/parovani/stav") {
      if (*vyprselo) return testy::Odpoved::json(R"({"error":"nenalezeno"})", 404);
      return testy::Odpoved::json(R"({"stav":"ceka"})");
    }
    if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"t","jmeno":"Jana"})");
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(seznam("Kancelář"));
    return testy::Odpoved::json("{}");
  });
  Prohlizec prohlizec;
  spust();

  // The window's actions reach the controller once its window runs.
  ASSERT_TRUE(testy::pockej([&] { return pohled().obrazovka == okno::obrazovka::Domov; }));
  ASSERT_TRUE(klikni(okno::idy::PrihlasitProhlizecem));
  ASSERT_TRUE(testy::pockej([&] { return pocet("/api/aplikace/parovani/stav") >= 1; }));
  okno::chcePrihlasitHeslemZOkna("jana@firma.cz", "heslo", 0);
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return p.odemceno && p.obrazovka == okno::obrazovka::Technik && p.stroje.size() == 2;
  }));
  *vyprselo = true;
  ASSERT_TRUE(testy::pockej([&] { return log().find("technik se přihlásil jinak") != std::string::npos; }));
  EXPECT_EQ(log().find("SELHALO"), std::string::npos);
  // What the window shows after everything posted before this.
  okno::Stav("po čekání");
  ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "po čekání"; }));
  const auto p = pohled();
  EXPECT_TRUE(p.odemceno);
  EXPECT_EQ(p.obrazovka, okno::obrazovka::Technik);
}

// The technician opens the browser sign-in and leaves its screen by "← Zpět" while the first poll
// is under way: the poll is broken off, the portal is asked no more, and the broken poll's "server
// does not answer" never reaches the screen the user went to.
TEST_F(Napojeni, ZpetZParovaniUkonciCekani) {
  auto pustit = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([this, pustit](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/parovani") {
      return testy::Odpoved::json(
          fmt::format(R"({{"kod":"ABCD-1234","tajemstvi":"t","odkaz":"{}/p","vyprsi":""}})", portal.adresa()));
    }
    if (q.cesta == "/api/aplikace/parovani/stav") {
      testy::vyckej([&] { return pustit->load(); }, 60s, 10ms);
      return testy::Odpoved::json(R"({"stav":"ceka"})");
    }
    return testy::Odpoved::json("{}");
  });
  Pust pust{pustit};
  // A browser that opens nothing.
  Prohlizec prohlizec;
  spust();

  ASSERT_TRUE(testy::pockej([&] { return pohled().obrazovka == okno::obrazovka::Domov; }));
  ASSERT_TRUE(klikni(okno::idy::PrihlasitProhlizecem));
  ASSERT_TRUE(testy::pockej([&] {
    return pohled().obrazovka == okno::obrazovka::PrihlaseniProhlizecem && pocet("/api/aplikace/parovani/stav") >= 1;
  }));
  ASSERT_TRUE(klikni(okno::idy::ZpetZPrihlaseni));
  // The wait has returned once it says so: every poll it made was counted before that line.
  ASSERT_TRUE(testy::pockej([&] { return log().find("čekání v prohlížeči skončilo") != std::string::npos; }));
  *pustit = true;
  const auto dotazu = pocet("/api/aplikace/parovani/stav");
  // What the window shows after everything the controller posted before this.
  okno::Stav("po čekání");
  ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "po čekání"; }));
  EXPECT_EQ(pocet("/api/aplikace/parovani/stav"), dotazu);
  EXPECT_EQ(pohled().obrazovka, okno::obrazovka::Domov);
  EXPECT_EQ(pohled().stavPrihlaseni, "");
  EXPECT_EQ(log().find("SELHALO"), std::string::npos);
}

// The stored login's silent sign-in is still waiting for the portal when the technician signs in
// with a password and "remember"; the portal then refuses the old token. That refusal belongs to a
// sign-in that is over: the console stays unlocked and the new token stays stored.
TEST_F(Napojeni, PozdniOdmitnutiTichehoPrihlaseniNechaJinePrihlaseni) {
  auto pustit = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([pustit](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") {
      testy::vyckej([&] { return pustit->load(); }, 60s, 10ms);
      return testy::Odpoved::json(R"({"error":"neplatný token"})", 401);
    }
    if (q.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"novy","jmeno":"Jana"})");
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(seznam("Kancelář"));
    return testy::Odpoved::json("{}");
  });
  Pust pust{pustit};
  ASSERT_TRUE(portal::UlozToken("stary"));
  spust();

  ASSERT_TRUE(
      testy::pockej([&] { return pocet("/api/aplikace/ja") >= 1 && pohled().obrazovka == okno::obrazovka::Domov; }));
  okno::chcePrihlasitHeslemZOkna("jana@firma.cz", "heslo", 1);
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return p.odemceno && p.obrazovka == okno::obrazovka::Technik && p.stroje.size() == 2;
  }));
  ASSERT_EQ(portal::NactiToken(), "novy");
  *pustit = true;
  // Until the refusal is handled: said so, or the new sign-in undone.
  ASSERT_TRUE(testy::pockej([&] {
    return log().find("technik se mezitím přihlásil jinak") != std::string::npos || portal::NactiToken() != "novy" ||
           !pohled().odemceno;
  })) << log();
  // What the window shows after everything posted before this.
  okno::Stav("po odmítnutí");
  ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "po odmítnutí"; }));
  const auto p = pohled();
  EXPECT_TRUE(p.odemceno);
  EXPECT_EQ(p.obrazovka, okno::obrazovka::Technik);
  EXPECT_EQ(portal::NactiToken(), "novy");
}

// An administrator switches file transfer on for the whole organisation and signs out while the
// portal still thinks about it: its late answer neither stores the switch nor shows it as one the
// signed-out console may change.
TEST_F(Napojeni, PrepinacOrganizacePoOdhlaseniNicNezmeni) {
  auto pustit = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([pustit](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") {
      return testy::Odpoved::json(R"({"jmeno":"Jana","email":"jana@firma.cz","admin":true,)"
                                  R"("organizace":{"soubory_vsude":false,"nahravani_vsude":false,"volby":{}}})");
    }
    if (q.cesta == "/api/aplikace/organizace/soubory") {
      testy::vyckej([&] { return pustit->load(); }, 60s, 10ms);
      return testy::Odpoved::json(R"({"rezim":"vynuceno"})");
    }
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(seznam("Kancelář"));
    return testy::Odpoved::json("{}");
  });
  Pust pust{pustit};
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  spust();
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return p.odemceno && p.stroje.size() == 2 && !p.souboryVsude && !p.souboryZamceno;
  }));

  okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::PrenosVsude));
  ASSERT_TRUE(testy::pockej([&] { return pocet("/api/aplikace/organizace/soubory") == 1; }));
  okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::OdhlasitKonzoli));
  ASSERT_TRUE(testy::pockej([&] { return hlavni->otazkaOtevrena(); }));
  okno::chceOdpovedNaOtazkuZOkna(0, 0);
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return !p.odemceno && p.obrazovka == okno::obrazovka::PrihlaseniEmailem && p.souboryZamceno;
  }));
  *pustit = true;
  // Until the answer is handled: said so, or the switch shown otherwise.
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return log().find("doběhlo po odhlášení") != std::string::npos || p.souboryVsude || !p.souboryZamceno;
  })) << log();
  okno::Stav("po přepnutí");
  ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "po přepnutí"; }));
  const auto p = pohled();
  EXPECT_FALSE(p.souboryVsude);
  EXPECT_TRUE(p.souboryZamceno);
  EXPECT_FALSE(p.odemceno);
}

// Signing out while a support number waits for its customer ends that wait: the portal's answer
// that comes after the sign-out opens no tab in the signed-out console, its session never runs,
// and the portal hears that it ended.
TEST_F(Napojeni, OdhlaseniUkonciCekaniNaZakaznika) {
  auto pustit = std::make_shared<std::atomic<bool>>(false);
  Pust pust{pustit};
  portal.nastavObsluhu([pustit](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(seznam("Kancelář"));
    if (q.cesta == "/api/aplikace/jednorazova") {
      testy::vyckej([&] { return pustit->load(); }, 60s, 10ms);
      return testy::Odpoved::json(R"({"id":50,"relace":"kod-50","sluzba":"https://127.0.0.1:9","klic":"k"})");
    }
    return testy::Odpoved::json("{}");
  });
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  spust();
  ASSERT_TRUE(testy::pockej([&] { return pohled().odemceno; }));
  okno::chceKodZOkna("123 456 789");
  ASSERT_TRUE(testy::pockej([&] { return pocet("/api/aplikace/jednorazova") == 1; }));
  okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::OdhlasitKonzoli));
  ASSERT_TRUE(testy::pockej([&] { return hlavni->otazkaOtevrena(); }));
  okno::chceOdpovedNaOtazkuZOkna(0, 0);
  ASSERT_TRUE(testy::pockej([&] { return !pohled().odemceno; }));
  *pustit = true;
  EXPECT_TRUE(testy::pockej([&] {
    return log().find("připojení: technik se odhlásil, relace s kódem se neotevře") != std::string::npos;
  })) << log();
  EXPECT_EQ(log().find("relace: spouštím příjemce"), std::string::npos) << log();
  EXPECT_EQ(pocet("/api/aplikace/relace/50/bezi"), 0u);
  EXPECT_TRUE(testy::pockej([&] { return pocet("/api/aplikace/relace/50/konec") == 1; })) << log();
}

// The browser sign-in where xdg-open finds no browser (it ends with an error code): the pairing
// address is on the X clipboard for other programs to paste, and the login screen says so.
TEST_F(Napojeni, ProhlizecSeNeotevrelOdkazJeVeSchrance) {
  const std::string odkaz = portal.adresa() + "/parovani?kod=ABCD-1234";
  // The pairing poll is held until the test has looked (its progress texts would replace the login
  // screen's status), then ends the wait: the pairing is gone.
  auto odpovidat = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([odkaz, odpovidat](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/parovani") {
      return testy::Odpoved::json(
          fmt::format(R"({{"kod":"ABCD-1234","tajemstvi":"t","odkaz":"{}","vyprsi":""}})", odkaz));
    }
    if (q.cesta == "/api/aplikace/parovani/stav") {
      testy::vyckej([&] { return odpovidat->load(); }, 60s, 10ms);
      return testy::Odpoved::json(R"({"error":"nenalezeno"})", 404);
    }
    // A portal that answers: no outage notice covers the home screen's sign-in link.
    return testy::Odpoved::json("{}");
  });
  Pust pust{odpovidat};
  Prohlizec prohlizec("echo 'xdg-open: no method available for opening' >&2\nexit 3\n");
  spust();

  ASSERT_TRUE(testy::pockej([&] { return pohled().obrazovka == okno::obrazovka::Domov; }));
  ASSERT_TRUE(klikni(okno::idy::PrihlasitProhlizecem));
  EXPECT_TRUE(testy::pockej([&] {
    return pohled().stavPrihlaseni == "Prohlížeč se neotevřel. Odkaz je ve schránce, vlož ho do adresního řádku.";
  }));
  std::string schranka;
  EXPECT_TRUE(testy::pockej(
      [&] {
        schranka.clear();
        return testy::spustNaDispleji(x.jmeno(), {"xclip", "-o", "-selection", "clipboard"}, &schranka) == 0 &&
               schranka == odkaz;
      },
      10s, 100ms))
      << schranka;
  // The wait ends before the portal goes: a wait left running would outlive the test's portal.
  *odpovidat = true;
  EXPECT_TRUE(testy::pockej([&] { return log().find("přihlášení: SELHALO") != std::string::npos; }));
}

// What the start posts before its window runs reaches the window once it does: the warning that the
// previous run ended unexpectedly, this computer's name, the stored delete-without-asking setting,
// and the home screen's offer to install this copy, which is not installed.
TEST_F(Napojeni, CoPrisloPredOknemOknoUkaze) {
  // The portal holds its answers until the test has looked: no later status replaces the warning.
  auto odpovidat = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([odpovidat](const testy::Pozadavek&) {
    testy::vyckej([&] { return odpovidat->load(); }, 60s, 10ms);
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });
  Pust pust{odpovidat};
  {
    std::ofstream znamka(std::filesystem::path(profil.cesta()) / "bezi.znamka");
    znamka << "2024-05-01T10:00:00Z";
  }
  {
    std::ofstream n(std::filesystem::path(profil.cesta()) / "nastaveni.json");
    n << R"({"mazat_bez_ptani":true})";
  }
  aplikace::zapojInstalaci();  // as the program does before the start
  spust();
  char pocitac[256] = {};
  ASSERT_EQ(::gethostname(pocitac, sizeof pocitac - 1), 0);
  EXPECT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return p.upozorneni ==
               "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v " + profil.cesta() + "/aplikace.log." &&
           p.pocitac == pocitac && p.mazatBezPtani && p.nabidnoutInstalaci;
  }));
}

// What the start found (the last run's unexpected end, settings it could not read) reaches the
// signed-in technician too: on the console, in the warning colour, with the whole paths, until the
// technician closes it; the customer's line shows it as a warning.
TEST_F(Napojeni, UpozorneniStartuVidiITechnik) {
  portal.nastavObsluhu([](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana","email":"jana@firma.cz"})");
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(seznam("Kancelář"));
    return testy::Odpoved::json("{}");
  });
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  const std::filesystem::path p(profil.cesta());
  std::ofstream(p / "bezi.znamka") << "2024-05-01T10:00:00Z";
  std::ofstream(p / "nastaveni.json") << R"({"zvuk_u_zadosti": fal)";
  spust();
  ASSERT_TRUE(testy::pockej(
      [&] {
        const auto v = pohled();
        return v.odemceno && v.obrazovka == okno::obrazovka::Technik && v.stroje.size() == 2 &&
               v.upozorneni.find('\n') != std::string::npos;
      },
      30s));
  std::string odlozene;
  for (const auto& e : std::filesystem::directory_iterator(p)) {
    if (e.path().filename().string().starts_with("nastaveni.json.poskozeny-")) odlozene = e.path();
  }
  ASSERT_NE(odlozene, "");
  EXPECT_EQ(pohled().upozorneni,
            "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v " + (p / "aplikace.log").string() +
                ".\n⚠ Nastavení se nedalo přečíst, platí výchozí. Původní soubor je uložen jako " + odlozene + ".");

  // The notice's bar as the window drew it: in the console's warning orange, at the foot of the
  // console above the version strip.
  const auto [bx, by] = [&] {
    okno::HlavniOkno* h = hlavni->hlavni();
    std::lock_guard z(h->zamekStavu());
    const auto& s = h->stav();
    const float vlevo = (s.sirkaObsahu >= 1280 ? 248 : 200) + 20;
    return std::pair{static_cast<int>((vlevo + 11) * s.kresleniMeritko() + s.posunX),
                     static_cast<int>((s.vyskaObsahu - 44 - 14) * s.kresleniMeritko() + s.posunY)};
  }();
  EXPECT_TRUE(testy::ukazujeBarvu(x.jmeno(), hlavni->popisovac(), {{bx, by, 2, 2}}, {0xF0, 0x91, 0x3C}, 10s, 4));

  // Closed by its "✕", it is gone; a new one comes back the same way.
  ASSERT_TRUE(klikni(okno::idy::ZavritUpozorneni));
  EXPECT_TRUE(testy::pockej([&] { return pohled().upozorneni.empty(); }));
  okno::Upozorni("⚠ zkouška");
  EXPECT_TRUE(testy::pockej([&] {
    const auto v = pohled();
    return v.upozorneni == "⚠ zkouška" && v.zavritUpozorneni;
  }));
}

// A choice the settings file cannot keep is said on the status line, as the settings page says it:
// the machine view ("Dlaždice" clicked by the user) and deleting without asking, chosen in the window.
TEST_F(Napojeni, NeulozeneNastaveniOknoRekne) {
  ASSERT_TRUE(spustPrihlaseneho());
  // A folder where the file goes: no write can replace it.
  const auto soubor = std::filesystem::path(profil.cesta()) / "nastaveni.json";
  std::filesystem::remove(soubor);
  std::filesystem::create_directories(soubor / "obsah");
  const struct {
    const char* co;
    std::function<void()> klik;
  } volby[] = {{"dlaždice", [this] { EXPECT_TRUE(klikni(okno::idy::DlazdiceZapnout)); }},
               {"mazat bez ptaní", [] { okno::chceMazatBezPtaniZOkna(1); }}};
  for (const auto& v : volby) {
    SCOPED_TRACE(v.co);
    okno::Stav("—");
    ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "—"; }));
    v.klik();
    EXPECT_TRUE(testy::pockej([&] { return pohled().stav.starts_with("Nastavení se nepodařilo uložit: "); }))
        << pohled().stav;
  }
}

// A machine list of more elements than an answer may hold is refused before it is decoded, and the
// status line says why: the console is not filled with ten thousand and one empty machines.
TEST_F(Napojeni, PrilisDlouhySeznamStrojuOknoRekne) {
  std::string stroje = R"({"stroje":[{})";
  for (int i = 0; i < 10'000; ++i) stroje += ",{}";
  stroje += "]}";
  portal.nastavObsluhu([stroje](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana","email":"jana@firma.cz"})");
    if (q.cesta == "/api/aplikace/stroje") return testy::Odpoved::json(stroje);
    return testy::Odpoved::json("{}");
  });
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  spust();
  EXPECT_TRUE(testy::pockej(
      [&] {
        const auto v = pohled();
        return v.odemceno && v.stav == "Seznam strojů se nepodařilo načíst: odpověď portálu je příliš velká";
      },
      30s))
      << pohled().stav;
  EXPECT_TRUE(pohled().stroje.empty());
}

// The customer screen keeps the start's notice while the portal is down at start: over the outage
// page, through the receive mode's retry lines and after the number comes, until the "✕" closes it.
TEST_F(Napojeni, UpozorneniStartuPrezijeVypadekUZakaznika) {
  auto dostupny = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([dostupny](const testy::Pozadavek& q) {
    if (!*dostupny) return testy::Odpoved::json(R"({"error":"údržba"})", 503);
    if (q.cesta == "/api/jednorazova/ohlas") return testy::Odpoved::json(R"({"kod":"123 456 789","tajemstvi":"t1"})");
    if (q.cesta == "/api/jednorazova/cekam") {
      auto o = testy::Odpoved::json(R"({"stav":"ceka"})");
      o.zpozdeni = 100ms;
      return o;
    }
    return testy::Odpoved::json("{}");
  });
  Pust pust{dostupny};
  std::ofstream(std::filesystem::path(profil.cesta()) / "bezi.znamka") << "2024-05-01T10:00:00Z";
  const std::string pad =
      "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v " + profil.cesta() + "/aplikace.log.";
  spust();
  ASSERT_TRUE(testy::pockej(
      [&] {
        const auto v = pohled();
        return v.vypadek && v.stav == "Čekám na spojení se serverem…" && v.upozorneni == pad && v.zavritUpozorneni;
      },
      30s))
      << pohled().stav << " | " << pohled().upozorneni;

  *dostupny = true;
  ASSERT_TRUE(testy::pockej(
      [&] {
        okno::HlavniOkno* h = hlavni->hlavni();
        std::lock_guard z(h->zamekStavu());
        return std::string(h->stav().kod.pohled()) == "123 456 789" && !h->stav().kresleniUkazVypadek();
      },
      30s));
  auto v = pohled();
  EXPECT_EQ(v.upozorneni, pad);
  EXPECT_TRUE(v.zavritUpozorneni);
  ASSERT_TRUE(klikni(okno::idy::ZavritUpozorneni));
  EXPECT_TRUE(testy::pockej([&] { return pohled().upozorneni.empty() && !pohled().zavritUpozorneni; }));
}

// In a window that plays both sides the customer side's retry lines stay on its own status line:
// the signed-in technician's number card keeps its caption.
TEST_F(Napojeni, ZakaznikovyPokusyNepisouTechnikovi) {
  ASSERT_TRUE(spustPrihlaseneho([](const testy::Pozadavek& q) {
    if (q.cesta.starts_with("/api/jednorazova/")) return testy::Odpoved::json(R"({"error":"údržba"})", 503);
    return testy::Odpoved::json("{}");
  }));
  okno::Stav("Vyrábím pozvánku…");
  ASSERT_TRUE(testy::pockej([&] { return pocet("/api/jednorazova/ohlas") >= 2; }, 30s));
  ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "Čekám na spojení se serverem…"; }, 30s));
  EXPECT_EQ(pohled().stavCisla, "Vyrábím pozvánku…");
}

// A sleeping machine opened from the console is woken: its row shows the wake-up under way, the
// list's load that finds it reachable says so and ends the wake-up, and opening it then connects.
TEST_F(Napojeni, ProbuzenyStrojSeOhlasiAPripojiSe) {
  auto vzhuru = std::make_shared<std::atomic<bool>>(false);
  portal.nastavObsluhu([vzhuru](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
    if (q.cesta == "/api/aplikace/stroje") {
      return testy::Odpoved::json(
          fmt::format(R"({{"stroje":[{{"id":9,"nazev":"Sklad","dostupny":{},"probudim":true,"stav":"{}"}}]}})",
                      vzhuru->load(), *vzhuru ? "online" : "vypnuty"));
    }
    if (q.cesta == "/api/aplikace/stroje/9/probudit") return testy::Odpoved::json(R"({"budic":"Kancelář"})");
    return testy::Odpoved::json(R"({"error":"tohle portál nezná"})", 404);
  });
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  spust();
  ASSERT_TRUE(testy::pockej([&] {
    const auto p = pohled();
    return p.odemceno && p.stroje.size() == 1;
  }));

  okno::strojVybranZOkna(9);
  ASSERT_TRUE(testy::pockej([&] { return pohled().akce == std::vector<std::string>{"Zrušit"}; }));
  *vzhuru = true;
  ASSERT_TRUE(testy::pockej([&] { return pohled().stav == "Sklad se probudil a je k zastižení."; }));
  okno::strojVybranZOkna(9);
  EXPECT_TRUE(testy::pockej([&] { return pocet("/api/aplikace/stroje/9/relace") == 1; }));
  EXPECT_NE(pohled().stav, "Probouzení zrušeno.");
  EXPECT_EQ(pocet("/api/aplikace/stroje/9/probudit"), 1u);
}

// The threads of this process now.
std::size_t vlaken() {
  std::size_t n = 0;
  std::error_code e;
  for (std::filesystem::directory_iterator it("/proc/self/task", e), konec; !e && it != konec; it.increment(e)) ++n;
  return n;
}

// The application of Napojeni.ZavreniOknaUkonciCekajiciObsluhy in a process of its own, as the
// program runs it (the window layer's own start and end): this test program started again with
// VORLANEX_ZAVRENI_PROFIL set runs it before any test and ends with its exit code, or 4 when a
// thread the start made still runs after it returned. The window's action
// (VORLANEX_ZAVRENI_AKCE) comes once it shows (and the technician is signed in, for those of the
// console); the window's id then goes to the file the test reads, so that the test closes it as a
// user would.
class AplikaceVLastnimProcesu : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* profil = std::getenv("VORLANEX_ZAVRENI_PROFIL");
    if (!profil) return;
    const std::string portal = std::getenv("VORLANEX_ZAVRENI_PORTAL"), kde = std::getenv("VORLANEX_ZAVRENI_OKNO");
    const std::string akce = std::getenv("VORLANEX_ZAVRENI_AKCE");
    zaklad::nastavSouborCA(std::getenv("VORLANEX_ZAVRENI_CA"));
    portal::NastavSlozkuTokenu(profil);
    const std::size_t predtim = vlaken();
    std::thread([akce, kde] {
      const std::string selhani = kde + ".selhani";
      if (!testy::krok(selhani, "okno", [] { return okno::PopisovacOkna() != 0; })) return;
      if (akce == "parovani") {
        okno::chcePrihlasitZOkna();
      } else if (akce == "novy-kod") {
        okno::chceNovyKodZOkna();
      } else {
        if (!testy::krok(selhani, "přihlášení", [] { return portal::NactiUcet().Platny; })) return;
        if (akce == "kod") okno::chceKodZOkna("123 456");
        if (akce == "probud") {
          // Once the console lists the machine, as the user sees it before clicking.
          if (!testy::krok(selhani, "stroj v konzoli", [] {
                const auto o = std::dynamic_pointer_cast<okno::OknoAplikace>(okno::detail::okno());
                okno::HlavniOkno* h = o ? o->hlavni() : nullptr;
                if (!h) return false;
                std::lock_guard z(h->zamekStavu());
                return h->stav().pocetStroju == 1;
              })) {
            return;
          }
          okno::strojVybranZOkna(9);
        }
      }
      std::ofstream(kde + "~") << okno::PopisovacOkna();
      std::filesystem::rename(kde + "~", kde);
    }).detach();
    const int kod = aplikace::Spust(
        {"-portal", portal, "-profil", profil},
        {.spust = [](const std::vector<std::string>& a, const std::string& j) { return okno::Aplikace(a, j); },
         .predej = {},
         .priprav = [](const std::string& j) { okno::PripravAplikaci(j); }});
    // Threads of a call that ended (a name look-up, the browser's reaper) may take a moment to go.
    if (!testy::pockej([&] { return vlaken() <= predtim; }, 10s)) {
      std::ofstream l(std::filesystem::path(profil) / "aplikace.log", std::ios::app);
      l << "(zkouška) po konci aplikace běží vláken: " << vlaken() << ", předtím " << predtim << "\n";
      std::_Exit(4);
    }
    std::_Exit(kod);
  }
};
[[maybe_unused]] ::testing::Environment* const aplikaceVLastnimProcesu =
    ::testing::AddGlobalTestEnvironment(new AplikaceVLastnimProcesu);

// Closing the window while a handler or a task waits ends the application: the waits end with the
// window, every task of the start is waited for (no thread of it runs on), and the process ends
// cleanly. The waits: the browser's confirmation until the portal's deadline; a support number the
// portal keeps waiting on; a wake-up of a sleeping machine, which polls the list for three minutes;
// a new support number of the customer's, whose request the portal holds.
TEST_F(Napojeni, ZavreniOknaUkonciCekajiciObsluhy) {
  struct Pripad {
    const char* akce;
    bool prihlasen;    // a stored login signs the technician in first
    std::string drzi;  // the request that shows the wait is under way
    std::size_t kolikrat = 1;
  };
  const Pripad pripady[] = {{"parovani", false, "/api/aplikace/parovani/stav"},
                            {"kod", true, "/api/aplikace/jednorazova"},
                            {"probud", true, "/api/aplikace/stroje/9/probudit"},
                            {"novy-kod", false, "/api/jednorazova/ohlas", 2}};
  auto pustit = std::make_shared<std::atomic<bool>>(false);
  Pust pust{pustit};
  auto ohlaseni = std::make_shared<std::atomic<int>>(0);
  portal.nastavObsluhu([this, pustit, ohlaseni](const testy::Pozadavek& q) {
    if (q.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
    // No expiry: the wait takes the 180 s of its own.
    if (q.cesta == "/api/aplikace/parovani") {
      return testy::Odpoved::json(
          fmt::format(R"({{"kod":"ABCD-1234","tajemstvi":"t","odkaz":"{}/p","vyprsi":""}})", portal.adresa()));
    }
    if (q.cesta == "/api/aplikace/parovani/stav") return testy::Odpoved::json(R"({"stav":"ceka"})");
    if (q.cesta == "/api/aplikace/jednorazova") {
      testy::vyckej([&] { return pustit->load(); }, 150s, 10ms);
      return testy::Odpoved::json(R"({"cekame":true,"zadost":"z1"})");
    }
    if (q.cesta == "/api/aplikace/stroje") {
      return testy::Odpoved::json(
          R"({"stroje":[{"id":9,"nazev":"Sklad","dostupny":false,"probudim":true,"stav":"vypnuty"}]})");
    }
    if (q.cesta == "/api/aplikace/stroje/9/probudit") return testy::Odpoved::json(R"({"budic":"Kancelář"})");
    // The customer's number: the first one comes, a new one the portal keeps making.
    if (q.cesta == "/api/jednorazova/ohlas") {
      if (++*ohlaseni > 1) testy::vyckej([&] { return pustit->load(); }, 150s, 10ms);
      return testy::Odpoved::json(R"({"kod":"123456789","tajemstvi":"t"})");
    }
    if (q.cesta == "/api/jednorazova/cekam") {
      std::this_thread::sleep_for(100ms);  // a short long poll: nobody asked
      return testy::Odpoved::json(R"({"stav":"ceka"})");
    }
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });
  const std::string kde = beh / "okno";
  Prohlizec prohlizec;
  testy::Promenna proProfil("VORLANEX_ZAVRENI_PROFIL", profil.cesta());
  testy::Promenna proPortal("VORLANEX_ZAVRENI_PORTAL", portal.adresa());
  testy::Promenna proOkno("VORLANEX_ZAVRENI_OKNO", kde);
  testy::Promenna proCA("VORLANEX_ZAVRENI_CA", testy::souborCA());

  for (const auto& p : pripady) {
    SCOPED_TRACE(p.akce);
    std::filesystem::remove(kde);
    std::filesystem::remove(kde + ".selhani");
    (void)portal::ZapomenToken();
    if (p.prihlasen) { ASSERT_TRUE(portal::UlozToken("tajny-token")); }
    *ohlaseni = 0;
    testy::Promenna akce("VORLANEX_ZAVRENI_AKCE", p.akce);
    const std::size_t predtim = pocet(p.drzi);
    const pid_t pid = tentoTestZnovu();
    ASSERT_GT(pid, 0);
    unsigned long id = 0;
    std::string neproslo;
    const bool ceka = testy::pockej(
        [&] {
          std::ifstream(kde) >> id;
          neproslo = testy::neproslyKrok(kde + ".selhani");
          return neproslo.empty() && pocet(p.drzi) >= predtim + p.kolikrat && id != 0;
        },
        60s);
    if (ceka) {
      testy::zavriOkno(x.jmeno(), id);
    } else {
      ::kill(pid, SIGKILL);
    }
    const auto stav = konecProcesu(pid, 60s);
    ASSERT_TRUE(ceka) << neproslo << log();
    ASSERT_TRUE(stav) << log();
    EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0) << *stav << log();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(profil.cesta()) / "bezi.znamka"));
  }
  EXPECT_NE(log().find("přihlášení: čekání v prohlížeči skončilo, aplikace končí"), std::string::npos) << log();
}

// Whether a live process listens at the hand-off socket of `profil`'s instance.
bool predaniPosloucha(const std::string& profil) {
  const std::string cesta = okno::cestaPredani(aplikace::jmenoInstance(profil));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (cesta.empty() || cesta.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, cesta.data(), cesta.size());
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ano = s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) ::close(s);
  return ano;
}

// The two processes of Napojeni.PredaniUsazeneKopiiSProhlizecemNaLogu, as the program runs them
// (the window layer's own start, its hand-off socket): this test program started again with
// VORLANEX_PREDANI_PROFIL set. The first run opens the help page (xdg-open on PATH is the test's
// browser, which leaves a child behind), installs with a stand-in installer and hands over to "the
// installed copy": this test program again, which first notes whether anybody still listens for
// later starts, then runs the application on.
class PredaniVLastnimProcesu : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* profil = std::getenv("VORLANEX_PREDANI_PROFIL");
    if (!profil) return;
    const std::string portal = std::getenv("VORLANEX_PREDANI_PORTAL"), kde = std::getenv("VORLANEX_PREDANI_KDE");
    zaklad::nastavSouborCA(std::getenv("VORLANEX_PREDANI_CA"));
    portal::NastavSlozkuTokenu(profil);
    const bool kopie = std::getenv("VORLANEX_PREDANI_KOPIE") != nullptr;
    auto zapis = [kde](const std::string& jmeno, const std::string& co) {
      std::ofstream(kde + "/" + jmeno + "~") << co;
      std::filesystem::rename(kde + "/" + jmeno + "~", kde + "/" + jmeno);
    };
    if (kopie) {
      zapis("kopie-posloucha", predaniPosloucha(profil) ? "ano" : "ne");
      zapis("kopie-pid", std::to_string(::getpid()));
      std::thread([zapis, kde] {
        if (!testy::krok(kde + "/selhani", "okno kopie", [] { return okno::PopisovacOkna() != 0; })) return;
        zapis("kopie-okno", std::to_string(okno::PopisovacOkna()));
      }).detach();
    } else {
      const std::string ja = std::filesystem::read_symlink("/proc/self/exe").string();
      aplikace::nastavInstalator(
          [](const aplikace::VolbyInstalace&) -> zaklad::Vysledek<void> { return zaklad::ok(); });
      aplikace::nastavUsazeni(
          {.nainstalovano = [] { return false; },
           .cesta = [ja] { return ja; },
           .spust = [](const std::string& program, const std::vector<std::string>&) -> zaklad::Vysledek<void> {
             ::setenv("VORLANEX_PREDANI_KOPIE", "1", 1);
             return instalace::SpustZnovuS(program, {});
           }});
      std::thread([kde, profil = std::string(profil)] {
        const std::string selhani = kde + "/selhani";
        if (!testy::krok(selhani, "okno", [] { return okno::PopisovacOkna() != 0; })) return;
        okno::chceNapoveduZOkna();
        if (!testy::krok(selhani, "prohlížeč", [&] { return std::filesystem::exists(kde + "/prohlizec-pid"); })) return;
        okno::chceInstalovatZOkna(0, 0, 0);
        if (!testy::krok(selhani, "instalace hotova", [&] {
              std::ifstream f(std::filesystem::path(profil) / "aplikace.log");
              std::stringstream t;
              t << f.rdbuf();
              return t.str().find("instalace: hotovo, usazeno do") != std::string::npos;
            })) {
          return;
        }
        okno::dokonciInstalaciZOkna();
      }).detach();
    }
    std::_Exit(aplikace::Spust(
        {"-portal", portal, "-profil", profil},
        {.spust = [](const std::vector<std::string>& a, const std::string& j) { return okno::Aplikace(a, j); },
         .predej =
             [](const std::string& j, const std::string& odkaz) {
               const std::string cesta = okno::cestaPredani(j);
               return !cesta.empty() && okno::predejOdkaz(cesta, odkaz);
             },
         .priprav = [](const std::string& j) { okno::PripravAplikaci(j); }}));
  }
};
[[maybe_unused]] ::testing::Environment* const predaniVLastnimProcesu =
    ::testing::AddGlobalTestEnvironment(new PredaniVLastnimProcesu);

// The finished installation hands over to the installed copy while a browser this run opened
// (the help page) still runs: the copy finds nobody listening for later starts, so it runs on as
// the application with its window, and the browser holds none of the old run's output.
TEST_F(Napojeni, PredaniUsazeneKopiiSProhlizecemNaLogu) {
  portal.nastavObsluhu([](const testy::Pozadavek&) { return testy::Odpoved::json(R"({"error":"nic"})", 404); });
  const std::string kde = beh / "predani";
  std::filesystem::create_directories(kde);
  // The browser: it stays a while, as a browser that xdg-open starts does, and notes where its
  // output goes.
  Prohlizec prohlizec(
      fmt::format("sleep 60 &\nreadlink /proc/$!/fd/1 >{0}/prohlizec-vystup\necho $! >{0}/prohlizec-pid\n"
                  "exit 0\n",
                  kde));
  testy::Promenna proProfil("VORLANEX_PREDANI_PROFIL", profil.cesta());
  testy::Promenna proPortal("VORLANEX_PREDANI_PORTAL", portal.adresa());
  testy::Promenna proKde("VORLANEX_PREDANI_KDE", kde);
  testy::Promenna proCA("VORLANEX_PREDANI_CA", testy::souborCA());
  auto precti = [&](const std::string& jmeno) {
    std::string obsah;
    if (!testy::pockej([&] { return std::filesystem::exists(kde + "/" + jmeno); }, 60s)) {
      ADD_FAILURE() << jmeno << " nevznikl " << testy::neproslyKrok(kde + "/selhani") << log();
    }
    std::ifstream(kde + "/" + jmeno) >> obsah;
    return obsah;
  };
  struct Uklid {
    std::function<void()> f;
    ~Uklid() { f(); }
  } uklid{[&] {
    for (const char* jmeno : {"prohlizec-pid", "kopie-pid"}) {
      pid_t pid = 0;
      std::ifstream(kde + "/" + jmeno) >> pid;
      if (pid > 0) ::kill(pid, SIGKILL);
    }
  }};

  const pid_t pid = tentoTestZnovu();
  ASSERT_GT(pid, 0);
  const auto stav = konecProcesu(pid, 90s);
  ASSERT_TRUE(stav) << testy::neproslyKrok(kde + "/selhani") << log();
  EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0) << *stav << log();
  EXPECT_EQ(precti("prohlizec-vystup"), "/dev/null");
  EXPECT_EQ(precti("kopie-posloucha"), "ne") << log();

  // The copy runs on with its window.
  const std::string okno = precti("kopie-okno");
  pid_t kopie = 0;
  std::istringstream(precti("kopie-pid")) >> kopie;
  ASSERT_GT(kopie, 0);
  EXPECT_TRUE(bezi(kopie)) << log();
  EXPECT_NE(okno, "0") << log();
  EXPECT_EQ(log().find("aplikace už běží — tahle instance končí"), std::string::npos) << log();
  EXPECT_NE(log().find("instalace: usazená kopie běží, končím"), std::string::npos) << log();
  // Closed as a user closes it, the copy ends by itself.
  if (okno != "0" && !okno.empty()) testy::zavriOkno(x.jmeno(), std::stoul(okno));
  EXPECT_TRUE(testy::pockej([&] { return !bezi(kopie); }, 60s)) << log();
}

}  // namespace
