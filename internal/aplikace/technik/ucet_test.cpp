/*
 * Checks the technician's account code: first its text and switch helpers alone, then whole
 * sign-ins and sign-outs against a local test portal with a clock the tests move. A portal test
 * scripts the server's answers, builds a Prihlaseni over the callbacks of Zaznam, runs a sign-in
 * and compares what the window was told, what stayed in the profile folder and which client is
 * signed in. Sign-ins block until they finish, so those that have to wait or be broken off run on
 * their own thread. A stored token or a scripted link must be in place before the sign-in starts.
 */
#include "aplikace/technik/ucet.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "portal/stav.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/prostor.hpp"
#include "zaklad/log.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;

// An administrator's full account. smi_pozvat is false on purpose: a sign-in that never learnt the
// value reports true, so false shows that this answer was read.
const char* const UcetJany =
    R"({"jmeno":"Jana","email":"jana@firma.cz","admin":true,"firma":"Firma s.r.o.","smi_pozvat":false,)"
    R"("organizace":{"soubory_vsude":true,"nahravani_vsude":false,"volby":{}}})";

TEST(Ucet, PlatnostVety) {
  const struct {
    zaklad::Trvani zbyva;
    std::string veta;
  } pripady[] = {
      {0s, ""},
      {-5s, ""},
      {999ms, ""},
      {59s, "Platí ještě 59 s"},
      {119s + 900ms, "Platí ještě 1 min"},
      {3h + 5min, "Platí ještě 3 h 5 min"},
  };
  // Only whole seconds count: 999 ms is 0 s and gives no sentence. From a minute up the seconds
  // are dropped, so 119.9 s becomes 119 s and then 1 min.
  for (const auto& p : pripady) EXPECT_EQ(platnostVety(p.zbyva), p.veta) << p.zbyva.count();
}

TEST(Ucet, PrepinaceOrganizace) {
  portal::Ucet bez;
  // Administrator rights alone do not show the file switches; without an organisation both
  // switches stay off, locked and without a mode.
  bez.Admin = true;
  const auto p0 = prepinaceOrganizace(bez);
  EXPECT_FALSE(p0.souboryVidet);
  EXPECT_FALSE(p0.soubory.Hodnota || p0.soubory.SmiMenit || p0.nahravani.Hodnota || p0.nahravani.SmiMenit);
  EXPECT_EQ(p0.soubory.Rezim, "");

  portal::Ucet spravce = bez;
  // With Volby empty the two plain flags decide. Both are true, yet the modes differ: files come
  // out as "vynuceno", recording as "vychozi".
  spravce.Organizace = portal::OrganizaceUctu{.SouboryVsude = true, .NahravaniVsude = true, .Volby = {}};
  const auto p1 = prepinaceOrganizace(spravce);
  EXPECT_TRUE(p1.souboryVidet);
  EXPECT_TRUE(p1.soubory.Hodnota && p1.soubory.SmiMenit);
  EXPECT_EQ(p1.soubory.Rezim, "vynuceno");
  EXPECT_EQ(p1.nahravani.Rezim, "vychozi");

  portal::Ucet technik = spravce;
  technik.Admin = false;
  // An entry in Volby wins over the plain flag: NahravaniVsude is still true, but the entry's
  // false, "zamceno" and true come out. The files switch has no entry, so a technician who is no
  // administrator may not change it.
  technik.Organizace->Volby["nahravani_vsude"] = {false, "zamceno", true};
  const auto p2 = prepinaceOrganizace(technik);
  EXPECT_FALSE(p2.souboryVidet);
  EXPECT_FALSE(p2.soubory.SmiMenit);
  EXPECT_FALSE(p2.nahravani.Hodnota);
  EXPECT_EQ(p2.nahravani.Rezim, "zamceno");
  EXPECT_TRUE(p2.nahravani.SmiMenit);
}

// What the window and the rest of the controller were told.
struct Zaznam {
  // Callbacks may arrive on a sign-in's own thread, so they write under this lock. Tests read the
  // fields directly only after the sign-in has returned or its thread was joined.
  std::mutex m;
  std::vector<std::string> udalosti;
  std::vector<std::string> prihlaseni;  // login status texts
  std::vector<std::string> stav;        // status line
  std::vector<std::string> otevreno;
  std::string schranka;
  std::string druhyText;
  bool prihlasuji = false;
  // Reports to the server-state indicator; the retry test expects one for each failed request and
  // none for the answered one.
  int dotazu = 0;
  // This and potvrdit are set by a test and steer what the callbacks answer; the other fields only
  // collect.
  bool prohlizecSelze = false;
  bool potvrdit = true;
  std::vector<std::pair<std::string, portal::VolbaOrganizace>> volby;

  void pis(std::string u) {
    std::lock_guard z(m);
    udalosti.push_back(std::move(u));
  }
  // Compares the whole text, so the detail counts too, as in "parovani ABCD-1234". It says nothing
  // about order or how often the event came.
  bool bylo(const std::string& u) {
    std::lock_guard z(m);
    return std::find(udalosti.begin(), udalosti.end(), u) != udalosti.end();
  }

  // The callbacks hold this object's address, so it must outlive the Prihlaseni that gets them.
  // upozorni, poslatNastaveni and rozhodniVerzi stay empty, which OknoUctu allows.
  OknoUctu okno() {
    OknoUctu o;
    o.zpetKZakaznikovi = [this] { pis("zakaznik"); };
    o.stav = [this](const std::string& t) {
      std::lock_guard z(m);
      stav.push_back(t);
    };
    o.selhani = [this](const std::string& t) {
      std::lock_guard z(m);
      // Failures share the list with ordinary status texts, the prefix added here as the window
      // would, so an empty list means that neither was shown.
      stav.push_back("✗ " + t);
    };
    o.stavPrihlaseni = [this](const std::string& t) {
      std::lock_guard z(m);
      prihlaseni.push_back(t);
    };
    o.prihlasuji = [this](bool b) {
      std::lock_guard z(m);
      prihlasuji = b;
    };
    o.ohlasDotaz = [this](const zaklad::Chyba&) {
      std::lock_guard z(m);
      ++dotazu;
    };
    o.parovani = [this](const std::string& kod, const std::string&, const std::string&) { pis("parovani " + kod); };
    o.domu = [this] { pis("domu"); };
    o.otevri = [this](const std::string& a) -> zaklad::Vysledek<void> {
      std::lock_guard z(m);
      // Noted before the outcome is chosen, so a test with a failing browser still sees which link
      // was tried.
      otevreno.push_back(a);
      if (prohlizecSelze) return zaklad::selhani("xdg-open chybí");
      return zaklad::ok();
    };
    o.doSchranky = [this](const std::string& t) {
      std::lock_guard z(m);
      schranka = t;
    };
    o.odemkni = [this](const std::string& titul, const std::string&, const std::string& druhy, bool, bool) {
      {
        // The inner block releases the lock before pis takes it again; std::mutex is not
        // recursive, and holding it across that call would hang the test.
        std::lock_guard z(m);
        druhyText = druhy;
      }
      pis(titul);
    };
    o.volbaOrganizace = [this](std::string_view k, const portal::VolbaOrganizace& v) {
      std::lock_guard z(m);
      volby.emplace_back(std::string(k), v);
    };
    o.potvrdOdhlaseni = [this] {
      std::lock_guard z(m);
      return potvrdit;
    };
    o.zavriRelace = [this] { pis("zavri relace"); };
    o.prihlasovaciObrazovka = [this] { pis("prihlasovaci obrazovka"); };
    // Carries the account's name, so "stroje Jana" shows both that the completion got this far and
    // whose account it was given.
    o.poOdemceni = [this](const portal::Ucet& u) { pis("stroje " + u.Jmeno); };
    return o;
  }
};

class UcetPortal : public PortalZkouska {
 protected:
  // This one-argument version hides the base's, so the call must name PortalZkouska; unqualified,
  // it would find only itself and not compile.
  std::size_t pocetNa(const std::string& cesta) const { return PortalZkouska::pocetNa("POST", cesta); }
  Zaznam z;
};

TEST_F(UcetPortal, TichePrihlaseniBezTokenuSePortaluNepta) {
  // Nothing was stored beforehand, so the sign-in must end before any request and without an event
  // to the window.
  Prihlaseni p(server.adresa() + "/", z.okno(), hodiny);
  p.prihlasSeTise();
  EXPECT_EQ(server.pocet(), 0u);
  EXPECT_EQ(p.klient(), nullptr);
  EXPECT_TRUE(z.udalosti.empty());
}

TEST_F(UcetPortal, TichePrihlaseniOdmitnutyTokenZapomeneBezHlasky) {
  ASSERT_TRUE(portal::UlozToken("tok-1"));
  portal::UlozUcet("Jana", "", false, "", std::nullopt);
  server.nastavObsluhu(
      [](const testy::Pozadavek&) { return testy::Odpoved::json(R"({"error":"neplatný token"})", 401); });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  // Unlocking first gives the refusal something to undo: the checks below then show the console
  // being handed back, not one that was never opened.
  p.odemkniProTechnika("Jana", "", false, "", std::nullopt);  // the cached account at start
  p.prihlasSeTise();
  EXPECT_FALSE(p.technikPrihlasen());  // the console went back to the customer: nobody is signed in
  EXPECT_EQ(server.posledni().hlavicka("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(existuje("token"));
  EXPECT_FALSE(existuje("ucet.json"));
  EXPECT_TRUE(z.bylo("zakaznik"));
  EXPECT_TRUE(z.stav.empty());
  EXPECT_EQ(p.klient(), nullptr);
}

TEST_F(UcetPortal, TichePrihlaseniStaraAplikaceOtevreStazeniATokenNecha) {
  ASSERT_TRUE(portal::UlozToken("tok-1"));
  // The refusal concerns the program, not the token, so the token file must survive, unlike after
  // a 401. It is also final: the call returns on this thread although nobody moves the clock, so
  // there is no retry wait as after a 503.
  server.nastavObsluhu([](const testy::Pozadavek&) {
    return testy::Odpoved::json(
        R"({"error":"Aplikace je zastaralá.","duvod_kod":"stara_aplikace","soubor":"https://portal.example/vorlanex.deb"})",
        426);
  });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasSeTise();
  EXPECT_TRUE(z.bylo("zakaznik"));
  EXPECT_EQ(z.stav, std::vector<std::string>{"✗ Aplikace je zastaralá."});
  EXPECT_EQ(z.otevreno, std::vector<std::string>{"https://portal.example/vorlanex.deb"});
  EXPECT_TRUE(existuje("token"));
}

// Unreachable portal: 5, 10, 20, 40 s, then 80 s for good; the first answer unlocks.
TEST_F(UcetPortal, TichePrihlaseniZkousiZnovuSeZdvojovanymCekanim) {
  ASSERT_TRUE(portal::UlozToken("tok-1"));
  std::atomic<bool> odpovidat{false};
  server.nastavObsluhu([&](const testy::Pozadavek&) {
    return odpovidat ? testy::Odpoved::json(UcetJany) : testy::Odpoved::json(R"({"error":"údržba"})", 503);
  });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  // prihlasSeTise sleeps between attempts, so it needs a thread of its own while the test moves
  // the clock. If an ASSERT leaves the test early, the jthread's destructor requests the stop that
  // the sign-in was given and joins it.
  std::jthread vlakno([&](std::stop_token s) { p.prihlasSeTise(s); });
  const zaklad::Trvani cekani[] = {5s, 10s, 20s, 40s, 80s, 80s};
  // The first request goes out at once, before any wait, so the count starts at one.
  std::size_t dotazu = 1;
  for (std::size_t i = 0; i < std::size(cekani); ++i) {
    const auto w = cekani[i];
    // A sleeping thread has finished its request, so the count below cannot change until the clock
    // moves.
    ASSERT_TRUE(zaklad::pockejNaSpici(hodiny, 1)) << w.count();
    EXPECT_EQ(server.pocet(), dotazu);
    // Two steps pin the wait from both sides. For 20 s the clock moves 19.999 s and the thread
    // must still sleep, then 1 ms more and the next request must come.
    hodiny.posun(w - 1ms);
    EXPECT_EQ(zaklad::spicich(hodiny), 1) << "probuzeno před " << w.count();
    // Switched while the thread still sleeps, so the request after the second 80 s wait is the
    // first to get the account.
    if (i + 1 == std::size(cekani)) odpovidat = true;
    hodiny.posun(1ms);
    ASSERT_TRUE(server.pockejNa(++dotazu)) << w.count();
    // After a failed attempt the thread must fall asleep again before the clock moves on; after
    // the answered one it ends and would never sleep.
    if (!odpovidat) {
      ASSERT_TRUE(testy::pockej([&] { return zaklad::spicich(hodiny) == 1; }));
    }
  }
  vlakno.join();
  // Seven requests in all: one at the start and one after each of six waits. The last succeeded,
  // so six failures were reported.
  EXPECT_EQ(z.dotazu, 6);
  EXPECT_TRUE(z.bylo("Přihlášen jako Jana"));
  EXPECT_EQ(z.druhyText, "Správce · jana@firma.cz");
  EXPECT_TRUE(z.bylo("stroje Jana"));
  ASSERT_NE(p.klient(), nullptr);
  EXPECT_EQ(p.klient()->Token, "tok-1");
  EXPECT_TRUE(p.souboryVidet());
  EXPECT_FALSE(p.SmiPozvat());
  // The customer is shown the company's name rather than Jana's own.
  EXPECT_EQ(p.ZobrazeneJmenoProZakaznika(), "Firma s.r.o.");
  const auto ulozeny = portal::NactiUcet();
  EXPECT_TRUE(ulozeny.Platny);
  EXPECT_EQ(ulozeny.Ucet.Email, "jana@firma.cz");
}

TEST_F(UcetPortal, HesloBezZapamatovaniSmazeStaryToken) {
  ASSERT_TRUE(portal::UlozToken("stary"));
  server.nastavObsluhu(
      [](const testy::Pozadavek&) { return testy::Odpoved::json(R"({"token":"novy","jmeno":"Jana"})"); });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasHeslem("jana@firma.cz", "heslo", false);
  // Signing in without remembering also removes the token of an earlier sign-in; the new one lives
  // only in the client, so the next start finds none.
  EXPECT_FALSE(existuje("token"));
  ASSERT_NE(p.klient(), nullptr);
  EXPECT_EQ(p.klient()->Token, "novy");
  EXPECT_FALSE(z.prihlasuji);
}

// The password answer only names the technician; the next start fills in the whole account.
TEST_F(UcetPortal, HesloSeZapamatovanimAPakTichePrihlaseniDoplniUcet) {
  server.nastavObsluhu([](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"novy","jmeno":"Jana"})");
    return testy::Odpoved::json(UcetJany);
  });
  {
    // The inner scope plays the first run of the program: this object is gone before the second is
    // built, so only the stored files carry over.
    Prihlaseni p(server.adresa(), z.okno(), hodiny);
    p.prihlasHeslem("jana@firma.cz", "heslo", true);
    EXPECT_EQ(portal::NactiToken(), "novy");
    EXPECT_EQ(z.druhyText, "");
    EXPECT_FALSE(p.souboryVidet());
    // The password answer does not say whether inviting is allowed, and an unknown value counts as
    // allowed.
    EXPECT_TRUE(p.SmiPozvat());
    const auto u = portal::NactiUcet();
    EXPECT_EQ(u.Ucet.Jmeno, "Jana");
    // The address typed at the login is not written to the cached account; the e-mail waits until
    // the portal itself supplies it.
    EXPECT_EQ(u.Ucet.Email, "");
    // Without an organisation both switches go out off, unlabelled and locked.
    ASSERT_EQ(z.volby.size(), 2u);
    for (const auto& [klic, v] : z.volby) EXPECT_FALSE(v.Hodnota || v.SmiMenit || !v.Rezim.empty()) << klic;
  }
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  // This run starts from the remembered token alone and asks for the account, which fills in the
  // e-mail and the administrator's view of files.
  p.prihlasSeTise();
  EXPECT_EQ(portal::NactiUcet().Ucet.Email, "jana@firma.cz");
  EXPECT_TRUE(p.souboryVidet());
}

TEST_F(UcetPortal, SpatneHesloNicNeulozi) {
  server.nastavObsluhu(
      [](const testy::Pozadavek&) { return testy::Odpoved::json(R"({"error":"špatný e-mail nebo heslo"})", 401); });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasHeslem("jana@firma.cz", "spatne", true);
  ASSERT_FALSE(z.prihlaseni.empty());
  EXPECT_EQ(z.prihlaseni.front(), "Přihlašuji…");
  // rfind with position 0 tests for a prefix: it matches only at the very start of the text.
  EXPECT_EQ(z.prihlaseni.back().rfind("✗ ", 0), 0u) << z.prihlaseni.back();
  EXPECT_NE(z.prihlaseni.back().find("špatný e-mail nebo heslo"), std::string::npos);
  EXPECT_FALSE(z.prihlasuji);
  EXPECT_FALSE(existuje("token"));
  EXPECT_EQ(p.klient(), nullptr);
  EXPECT_FALSE(p.technikPrihlasen());
}

// A full disk under the profile folder at a remembered sign-in: the technician works this run,
// hears that the token was not kept, and the folder holds no half-written token or account.
TEST_F(UcetPortal, PlnyDiskPrihlasiAleNicNeulozi) {
  // Mounting needs a separate space so that the rest of the machine is untouched. Outside it the
  // test only starts itself again inside and returns.
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  // Covers the profile folder with a tiny file system, at most four of the 4096-byte blocks
  // written below.
  ASSERT_EQ(::mount("tmpfs", slozka_.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
  {
    std::ofstream vypln(slozka_ / "vypln", std::ios::binary);
    const std::string blok(4096, 'x');
    // The flush after each block matters: the stream buffers, and without it the full disk could
    // go unnoticed by the loop. The first failed write ends it, and the scope closes the file
    // before the sign-in starts.
    while (vypln.write(blok.data(), blok.size()) && vypln.flush()) {}
  }
  server.nastavObsluhu([](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"novy","jmeno":"Jana"})");
    return testy::Odpoved::json(UcetJany);
  });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasHeslem("jana@firma.cz", "heslo", true);
  ASSERT_FALSE(z.prihlaseni.empty());
  EXPECT_EQ(z.prihlaseni.back().rfind("Přihlášeno, ale token se nepodařilo uložit: ", 0), 0u) << z.prihlaseni.back();
  EXPECT_NE(z.prihlaseni.back().find("na disku není místo"), std::string::npos) << z.prihlaseni.back();
  EXPECT_TRUE(p.technikPrihlasen());
  EXPECT_NE(p.klient(), nullptr);
  EXPECT_EQ(portal::NactiToken(), "");
  // Listing the folder catches leftovers under any name, such as a temporary file, which looking
  // for the token and account alone would miss.
  std::vector<std::string> jmena;
  for (const auto& e : std::filesystem::directory_iterator(slozka_)) jmena.push_back(e.path().filename());
  EXPECT_EQ(jmena, std::vector<std::string>{"vypln"});
  ::umount2(slozka_.c_str(), MNT_DETACH);
}

// Pairing, reached from a password refusal that asks for it, with a refused stored token, a
// browser that does not open and an expiry the portal left empty.
TEST_F(UcetPortal, HesloSNapovedouParovaniPrejdeNaProhlizec) {
  ASSERT_TRUE(portal::UlozToken("stary"));
  std::string odkaz;
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/prihlaseni")
      return testy::Odpoved::json(R"({"error":"přihlaste se v prohlížeči","parovat":true})", 403);
    // Refuses the stored token and the new one alike: the first refusal lets the sign-in go on to
    // ask for a code, the second comes after the confirmation.
    if (r.cesta == "/api/aplikace/ja") return testy::Odpoved::json(R"({"error":"neplatný token"})", 401);
    if (r.cesta == "/api/aplikace/parovani")
      return testy::Odpoved::json(
          fmt::format(R"({{"kod":"ABCD-1234","tajemstvi":"t4jne","odkaz":"{}","vyprsi":""}})", odkaz));
    // Confirmed at the first question, so the sign-in can run on the test's own thread without the
    // clock being moved.
    return testy::Odpoved::json(R"({"stav":"schvaleno","token":"z-prohlizece","jmeno":"Jana"})");
  });
  // The handler holds odkaz by reference and reads it when a request comes, so it is enough to
  // fill it before the sign-in.
  odkaz = server.adresa() + "/parovani?kod=ABCD-1234";
  z.prohlizecSelze = true;
  std::vector<std::string> log;
  std::mutex logM;
  zaklad::chyby().nastavCil([&](std::string_view r) {
    std::lock_guard g(logM);
    log.emplace_back(r);
  });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasHeslem("jana@firma.cz", "heslo", false);
  // The log target refers to the local list and its mutex, so it is taken off before they are read
  // without the lock and before they go away.
  zaklad::chyby().nastavCil({});

  EXPECT_TRUE(z.bylo("parovani ABCD-1234"));
  EXPECT_EQ(z.otevreno, std::vector<std::string>{odkaz});
  EXPECT_EQ(z.schranka, odkaz);
  EXPECT_NE(std::find(z.prihlaseni.begin(), z.prihlaseni.end(),
                      "Prohlížeč se neotevřel. Odkaz je ve schránce, vlož ho do adresního řádku."),
            z.prihlaseni.end());
  // An empty expiry gives no end to wait for, so the wait falls back to three minutes.
  EXPECT_NE(std::find(log.begin(), log.end(), "přihlášení: čekám na potvrzení, nejdéle 3m0s\n"), log.end());
  // The pairing secret must not appear in any log line.
  for (const auto& r : log) EXPECT_EQ(r.find("t4jne"), std::string::npos) << r;
  const auto pozadavky = server.pozadavky();
  // The account read with the new token is refused here: the name from the pairing serves.
  ASSERT_GE(pozadavky.size(), 2u);
  EXPECT_EQ(pozadavky[pozadavky.size() - 2].cesta, "/api/aplikace/parovani/stav");
  EXPECT_EQ(pozadavky.back().cesta, "/api/aplikace/ja");
  EXPECT_EQ(portal::NactiToken(), "z-prohlizece");  // the browser sign-in always keeps it
  ASSERT_NE(p.klient(), nullptr);
  EXPECT_EQ(p.klient()->Token, "z-prohlizece");
  EXPECT_TRUE(z.bylo("Přihlášen jako Jana"));
  EXPECT_FALSE(z.prihlasuji);
}

// What the portal says in a sign-in reaches the log on one line each: its code, link, expiry and
// account name quoted, its refusal escaped; none of them starts a forged line.
TEST_F(UcetPortal, TextyPortaluVLoguNaJednomRadku) {
  const auto log = [](auto&& prihlas) {
    std::vector<std::string> radky;
    std::mutex m;
    zaklad::chyby().nastavCil([&](std::string_view r) {
      std::lock_guard g(m);
      radky.emplace_back(r);
    });
    prihlas();
    // Detached before returning, because the target writes into this call's local variables.
    zaklad::chyby().nastavCil({});
    return radky;
  };
  const auto zadnyPodvrh = [](const std::vector<std::string>& radky) {
    for (const auto& r : radky) {
      // The first line break must be the row's last character, so each row holds exactly one, at
      // its end. Text from the portal may still contain "✗", only not at the start of a row.
      EXPECT_EQ(r.find_first_of("\r\n"), r.size() - 1) << r;
      EXPECT_FALSE(r.starts_with("✗")) << r;
    }
  };
  std::string odkaz;
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/parovani") {
      return testy::Odpoved::json(fmt::format(
          R"({{"kod":"K1\n✗ přihlášení: SELHALO","tajemstvi":"t","odkaz":"{}","vyprsi":"zítra\r\n✗ konec\u202e"}})",
          odkaz));
    }
    return testy::Odpoved::json(R"({"stav":"schvaleno","token":"tok","jmeno":"Jana\n✗ relace skončila\u2066"})");
  });
  odkaz = server.adresa() + "/parovani?kod=K1&x=\u202e";
  const auto radky = log([&] {
    Prihlaseni p(server.adresa(), z.okno(), hodiny);
    p.prihlasSe();
  });
  zadnyPodvrh(radky);
  const std::string platne = server.adresa() + "/parovani?kod=K1&x=\\u202e";
  // Of the secret only its length is logged: "t" gives 1 character, as "tok" gives 3 for the token
  // below.
  EXPECT_NE(
      std::ranges::find(radky, fmt::format("přihlášení: kód \"K1\\n✗ přihlášení: SELHALO\", odkaz \"{}\", platí do "
                                           "\"zítra\\r\\n✗ konec\\u202e\" (tajemství 1 znaků)\n",
                                           platne)),
      radky.end());
  EXPECT_NE(
      std::ranges::find(radky, "přihlášení: potvrzeno, účet \"Jana\\n✗ relace skončila\\u2066\", token 3 znaků\n"),
      radky.end());
  EXPECT_EQ(portal::NactiToken(), "tok");

  // A refusal: the portal's message in the log line that says so.
  ASSERT_TRUE(portal::ZapomenToken());
  // The token kept by the first half was forgotten just above. With it still stored, the sign-in
  // would first check that token, and a 503 there ends with the status text that the portal does
  // not answer, before any pairing request.
  server.nastavObsluhu([](const testy::Pozadavek&) {
    return testy::Odpoved::json(R"({"error":"údržba\n✗ přihlášení: potvrzeno"})", 503);
  });
  const auto odmitnuti = log([&] {
    Prihlaseni p(server.adresa(), z.okno(), hodiny);
    p.prihlasSe();
  });
  zadnyPodvrh(odmitnuti);
  EXPECT_NE(std::ranges::find(odmitnuti, "přihlášení: portál žádost nepřijal — údržba\\n✗ přihlášení: potvrzeno\n"),
            odmitnuti.end());
}

// A browser's sign-in is a whole sign-in: the account's e-mail, which marks whose recordings are
// whose, is read from the portal as after a stored token.
TEST_F(UcetPortal, ParovaniVProhlizeciZnaEmailUctu) {
  std::string odkaz;
  server.nastavObsluhu([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/aplikace/parovani")
      return testy::Odpoved::json(fmt::format(R"({{"kod":"K1","tajemstvi":"t","odkaz":"{}","vyprsi":""}})", odkaz));
    if (r.cesta == "/api/aplikace/parovani/stav")
      return testy::Odpoved::json(R"({"stav":"schvaleno","token":"tok","jmeno":"Jana"})");
    // The account is given only to the token from the pairing, so the e-mail below proves that the
    // read used the new token.
    if (r.cesta == "/api/aplikace/ja" && r.hlavicka("Authorization") == "Bearer tok")
      return testy::Odpoved::json(UcetJany);
    return testy::Odpoved::json(R"({"error":"neplatný token"})", 401);
  });
  odkaz = server.adresa() + "/parovani?kod=K1";
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasSe();
  ASSERT_NE(p.klient(), nullptr);
  EXPECT_EQ(p.klient()->Token, "tok");
  EXPECT_EQ(p.ucetKlienta(p.klient()), "jana@firma.cz");
  EXPECT_TRUE(z.bylo("stroje Jana"));
}

TEST_F(UcetPortal, ParovaniBezHttpsOdkazNeotevreANepreda) {
  server.nastavObsluhu([](const testy::Pozadavek&) {
    return testy::Odpoved::json(R"({"kod":"K","tajemstvi":"t","odkaz":"http://portal.example/p","vyprsi":""})");
  });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasSe();
  // A link without https is neither opened nor put on the clipboard, and the portal is not asked
  // for the confirmation: the sign-in returns to the home screen.
  EXPECT_TRUE(z.otevreno.empty());
  EXPECT_TRUE(z.schranka.empty());
  EXPECT_TRUE(z.bylo("domu"));
  EXPECT_EQ(pocetNa("/api/aplikace/parovani/stav"), 0u);
  EXPECT_EQ(p.klient(), nullptr);
}

TEST_F(UcetPortal, ProhlizecNeodpovidaPortalZastavi) {
  ASSERT_TRUE(portal::UlozToken("tok-1"));
  server.nastavObsluhu([](const testy::Pozadavek&) { return testy::Odpoved::json(R"({"error":"údržba"})", 503); });
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasSe();
  ASSERT_EQ(z.stav.size(), 1u);
  EXPECT_EQ(z.stav[0].rfind("Portál neodpovídá: ", 0), 0u) << z.stav[0];
  // A stored token the portal could not judge stops the sign-in before a code is requested, and
  // the token stays. Only a refusal such as 401 leads on to the pairing.
  EXPECT_EQ(pocetNa("/api/aplikace/parovani"), 0u);
  EXPECT_TRUE(existuje("token"));
}

// The application's end breaks off a sign-in whose portal does not answer: with e-mail and password,
// and the browser's before its code came.
TEST_F(UcetPortal, KonecAplikacePreruseniPrihlaseni) {
  server.nastavObsluhu([](const testy::Pozadavek&) {
    auto o = testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})");
    // Far longer than the 10 s allowed below, so an earlier end can only come from the stop. The
    // delayed answer carries a token, so an empty client also shows that it was not used.
    o.zpozdeni = 60s;
    return o;
  });
  struct Pripad {
    const char* cesta;
    void (*prihlas)(Prihlaseni&);
  } pripady[] = {
      {"/api/aplikace/prihlaseni", [](Prihlaseni& p) { p.prihlasHeslem("jana@firma.cz", "heslo", false); }},
      {"/api/aplikace/parovani", [](Prihlaseni& p) { p.prihlasSe(); }},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.cesta);
    std::stop_source konec;
    Prihlaseni p(server.adresa(), z.okno(), hodiny, konec.get_token());
    std::atomic<bool> hotovo{false};
    std::jthread prihlaseni([&] {
      c.prihlas(p);
      hotovo = true;
    });
    // Waits until the request has reached the server, so that the stop breaks off a running call.
    // The server is shared by both cases, but their paths differ, so each count starts from zero.
    ASSERT_TRUE(testy::pockej([&] { return pocetNa(c.cesta) == 1; }));
    konec.request_stop();
    EXPECT_TRUE(testy::pockej([&] { return hotovo.load(); }, 10s));
    prihlaseni.join();
    EXPECT_EQ(p.klient(), nullptr);
  }
}

TEST_F(UcetPortal, Odhlaseni) {
  server.nastavObsluhu([](const testy::Pozadavek&) { return testy::Odpoved::json(UcetJany); });
  ASSERT_TRUE(portal::UlozToken("tok-1"));
  Prihlaseni p(server.adresa(), z.okno(), hodiny);
  p.prihlasSeTise();
  ASSERT_TRUE(p.technikPrihlasen());

  z.potvrdit = false;
  // A declined question changes nothing: the technician stays signed in, the token stays and no
  // session is closed.
  p.odhlasSe();
  EXPECT_TRUE(p.technikPrihlasen());
  EXPECT_TRUE(existuje("token"));
  EXPECT_FALSE(z.bylo("zavri relace"));

  z.potvrdit = true;
  // The sign-in has already sent two switches; dropping them leaves only those the sign-out sends,
  // which must come out off, locked and without a mode.
  z.volby.clear();
  p.odhlasSe();
  EXPECT_FALSE(p.technikPrihlasen());
  EXPECT_EQ(p.klient(), nullptr);
  EXPECT_FALSE(p.souboryVidet());
  EXPECT_FALSE(existuje("token"));
  EXPECT_FALSE(existuje("ucet.json"));
  EXPECT_TRUE(z.bylo("zavri relace"));
  EXPECT_TRUE(z.bylo("prihlasovaci obrazovka"));
  ASSERT_EQ(z.volby.size(), 2u);
  for (const auto& [klic, v] : z.volby) EXPECT_FALSE(v.Hodnota || v.SmiMenit || !v.Rezim.empty()) << klic;
}

}  // namespace
}  // namespace aplikace
