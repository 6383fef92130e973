// The customer's one-off help end to end: the controller's receive mode in the real window on a
// private X server, the loopback test portal, the test signalling service, the real `vorlanex
// vysilac` as the application's child (and the same role with the overlay's test hooks where the
// customer clicks its panel), and the technician's session in this process.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "aplikace/obsluha.hpp"
#include "aplikace/zakaznik/prijem.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/spust.hpp"
#include "portal/stav.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/log.hpp"
#include "testy/pulse.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/json.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// The classes of the top-level windows on the display.
std::vector<std::string> tridyNaKoreni(const std::string& displej) {
  std::vector<std::string> v;
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) return v;
  Window koren = None, r = None, *deti = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &koren, &r, &deti, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      XClassHint h{};
      if (!XGetWindowAttributes(d, deti[i], &a) || a.map_state != IsViewable || !XGetClassHint(d, deti[i], &h))
        continue;
      v.emplace_back(h.res_class ? h.res_class : "");
      XFree(h.res_name);
      XFree(h.res_class);
    }
  }
  if (deti) XFree(deti);
  XCloseDisplay(d);
  return v;
}

bool maRamecek(const std::string& displej) {
  for (const auto& t : tridyNaKoreni(displej)) {
    if (t == "VorlanexLista") return true;
  }
  return false;
}

TEST(Zakaznik, CisloZadostSouhlasVysilacDokudTechnikNepolozi) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  // One veth address for ICE; the transmitter child trusts the test authority through the system
  // bundle of this mount namespace and keeps its lock in a folder of its own.
  ASSERT_TRUE(testy::vethPar("vzk", "10.205.0.1/24"));
  testy::duverujTestoveCA();
  ASSERT_EQ(::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount("none", "/run/lock", "tmpfs", 0, nullptr), 0);

  testy::Xvfb x("1280x720x24");
  ASSERT_TRUE(x.bezi());
  testy::Promenna displej("DISPLAY", x.jmeno());
  testy::DocasnaSlozka profil;
  portal::NastavSlozkuTokenu(profil.cesta());
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");

  std::mutex m;
  int zadat = 0, zadano = 0;  // requests the technician made, requests handed to the customer
  std::vector<zaklad::Json> odpovedi, konce;
  testy::HttpsServer portal([&](const testy::Pozadavek& r) {
    if (r.cesta == "/api/jednorazova/ohlas") return testy::Odpoved::json(R"({"kod":"123 456 789","tajemstvi":"t1"})");
    std::lock_guard z(m);
    if (r.cesta == "/api/jednorazova/cekam") {
      if (zadano < zadat) {
        return testy::Odpoved::json(
            fmt::format(R"({{"stav":"zada","zadost_id":"z{}","kdo":"Eva","firma":"Servis Novák"}})", ++zadano));
      }
      auto o = testy::Odpoved::json(R"({"stav":"ceka"})");
      o.zpozdeni = 100ms;
      return o;
    }
    if (r.cesta == "/api/jednorazova/odpoved") {
      odpovedi.push_back(zaklad::Json::parse(r.telo));
      return testy::Odpoved::json(
          fmt::format(R"({{"id":5,"relace":"jednorazova{}","sluzba":"{}","klic":"klic-relace"}})",
                      odpovedi.size() == 1 ? "" : fmt::format("-{}", odpovedi.size()), sluzba.adresa()));
    }
    if (r.cesta == "/api/jednorazova/konec") konce.push_back(zaklad::Json::parse(r.telo));
    return testy::Odpoved::json("{}");
  });

  // The application: its record, the window's callbacks to the controller, the real window. Its
  // transmitter is the real role; once "panel" exists, the same role with the overlay's test hooks,
  // whose end button the test presses through the commands it reads on descriptor 3.
  testy::DocasnaSlozka slozka;
  const std::string povely = slozka.cesta() + "/povely", panel = slozka.cesta() + "/panel";
  ASSERT_EQ(::mkfifo(povely.c_str(), 0600), 0);
  const std::string program = slozka.cesta() + "/vysilac";
  std::ofstream(program) << "#!/bin/sh\n"
                         << "[ -e '" << panel << "' ] && exec '" VYSILAC_ZKOUSKA "' \"$@\" 3<>'" << povely << "'\n"
                         << "exec '" VORLANEX "' vysilac \"$@\"\n";
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  auto a = std::make_shared<aplikace::Aplikace>();
  a->portalAdresa = portal.adresa();
  a->ja = VORLANEX;
  a->vysilac = program;
  auto o = std::make_shared<okno::OknoAplikace>("");
  okno::NastavNativniOkno(o);
  okno::Nastav(aplikace::naplnObsluhu(a));
  std::thread smycka([&] { o->spust({.displej = x.jmeno()}); });
  std::jthread prijem;
  struct Konec {
    std::thread& t;
    std::jthread& prijem;
    std::shared_ptr<okno::OknoAplikace>& o;
    std::string displej;
    ~Konec() {
      prijem.request_stop();
      if (prijem.joinable()) prijem.join();
      if (o->existuje()) testy::zavriOkno(displej, o->popisovac());
      t.join();
      okno::Nastav({});
      okno::NastavNativniOkno(nullptr);
    }
  } konec{smycka, prijem, o, x.jmeno()};
  ASSERT_TRUE(testy::pockej([&] { return o->existuje(); }));
  prijem = std::jthread([a](std::stop_token st) { aplikace::prijimejDo(*a, st); });

  auto naObrazovce = [&](auto f) {
    okno::HlavniOkno* h = o->hlavni();
    if (!h) return decltype(f(std::declval<okno::StavKresleni&>())){};
    std::lock_guard l(h->zamekStavu());
    return f(h->stav());
  };
  // The number the portal handed out is on the home screen.
  ASSERT_TRUE(testy::pockej(
      [&] { return naObrazovce([](okno::StavKresleni& s) { return std::string(s.kod.pohled()) == "123 456 789"; }); }));

  // The technician types it: the request screen shows the company.
  prikazy::VolbyPrijemce volby;
  auto plocha = std::make_shared<prikazy::plochaBezOkna>();
  volby.Sluzba = sluzba.adresa();
  volby.Relace = "jednorazova";
  volby.Klic = "klic-relace";
  volby.Cekat = 60s;
  volby.Oknem = true;
  volby.Plocha = plocha;
  std::atomic<bool> obraz{false};
  volby.PriPrvnimObrazu = [&] { obraz = true; };
  std::optional<zaklad::Vysledek<void>> technik;
  std::jthread relace([&] { technik = prikazy::PrijmiSVolbami(volby); });
  struct Zavri {
    std::shared_ptr<prikazy::plochaBezOkna> p;
    ~Zavri() { p->Zavri(); }
  } zavri{plocha};
  {
    std::lock_guard z(m);
    zadat = 1;
  }
  ASSERT_TRUE(testy::pockej(
      [&] {
        return naObrazovce([](okno::StavKresleni& s) { return s.kresleniObrazovka() == okno::obrazovka::Zadost; });
      },
      20s));

  // The customer allows it: the transmitter child runs the session and the frame shows.
  okno::rozhodlZOkna(1, 0, 1);  // the first request
  ASSERT_TRUE(testy::pockej([&] { return obraz.load(); }, 40s)) << "the technician saw no picture";
  {
    std::lock_guard z(m);
    ASSERT_EQ(odpovedi.size(), 1u);
    EXPECT_EQ(odpovedi[0]["povoleno"], true);
    EXPECT_EQ(odpovedi[0]["navrat"], false);
    EXPECT_EQ(odpovedi[0]["zadost_id"], "z1");
  }
  EXPECT_TRUE(testy::pockej([&] { return maRamecek(x.jmeno()); }));
  {
    std::lock_guard z(a->zakaznik->zamekRelace);
    EXPECT_TRUE(a->zakaznik->bezici);
    EXPECT_EQ(a->zakaznik->kdoSePripojil, "Servis Novák");
  }

  // The technician hangs up: the child ends by itself, the end reaches the portal, the frame goes
  // and the summary shows; the same number waits for the next request.
  plocha->Zavri();
  relace.join();
  ASSERT_TRUE(technik && *technik) << (technik && !*technik ? technik->error().text() : "");
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(m);
        return !konce.empty();
      },
      40s));
  {
    std::lock_guard z(m);
    EXPECT_EQ(konce[0]["duvod"], "technik");
    EXPECT_EQ(konce[0]["tajemstvi"], "t1");
  }
  {
    std::lock_guard z(a->zakaznik->zamekRelace);
    EXPECT_FALSE(a->zakaznik->bezici);
  }
  EXPECT_TRUE(testy::pockej([&] { return !maRamecek(x.jmeno()); }));
  EXPECT_TRUE(testy::pockej([&] {
    return naObrazovce(
        [](okno::StavKresleni& s) { return std::string(s.souhrnTitulek.pohled()) == "Sezení skončilo"; });
  }));
  EXPECT_EQ(naObrazovce([](okno::StavKresleni& s) { return std::string(s.kod.pohled()); }), "123 456 789");

  // The next request: now the customer ends the session with the end button of the transmitter's
  // own panel. The child says so by its exit code: the end reaches the portal and the summary as the
  // customer's.
  std::ofstream(panel) << "";
  auto plocha2 = std::make_shared<prikazy::plochaBezOkna>();
  volby.Plocha = plocha2;
  volby.Relace = "jednorazova-2";
  obraz = false;
  std::jthread relace2([&] { (void)prikazy::PrijmiSVolbami(volby); });
  Zavri zavri2{plocha2};
  {
    std::lock_guard z(m);
    zadat = 2;
  }
  // The request screen is still up from the first answer: wait for the second request itself.
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(a->zakaznik->zamekOdpovedi);
        return a->zakaznik->cisloZadosti == 2;
      },
      20s));
  okno::rozhodlZOkna(1, 0, 2);
  ASSERT_TRUE(testy::pockej([&] { return obraz.load(); }, 40s)) << "the technician saw no picture";
  {
    std::ofstream p(povely);
    p << "tlacitko\n";
  }
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(m);
        return konce.size() == 2;
      },
      40s));
  {
    std::lock_guard z(m);
    EXPECT_EQ(konce[1]["duvod"], "zakaznik");
  }
  EXPECT_TRUE(testy::pockej([&] {
    return naObrazovce(
        [](okno::StavKresleni& s) { return std::string(s.souhrnTitulek.pohled()) == "Sezení jste ukončili"; });
  }));
  {
    std::lock_guard z(a->zakaznik->zamekRelace);
    EXPECT_FALSE(a->zakaznik->bezici);
  }

  // The third: the technician listens with the machine muted, and the customer presses "Ukončit
  // sezení" in the window. The transmitter is asked to end as the customer's (exit code 3), not
  // killed: the machine's sound comes back, the technician is told why and its side ends with it.
  std::filesystem::remove(panel);
  testy::PulseServer zvukZakaznika;  // PULSE_SERVER of this process, and so of the next child
  ASSERT_TRUE(zvukZakaznika.pripraven());
  testy::ZachytLogu log;
  auto plocha3 = std::make_shared<prikazy::plochaBezOkna>();
  volby.Plocha = plocha3;
  volby.Relace = "jednorazova-3";
  volby.PraniZvuku = 2;  // only the technician hears: the machine is muted
  std::vector<std::string> hlasky;
  volby.PriHlasceStroje = [&](const std::string& t) {
    std::lock_guard z(m);
    hlasky.push_back(t);
  };
  obraz = false;
  std::atomic<bool> technikSkoncil{false};
  std::optional<zaklad::Vysledek<void>> technik3;
  std::jthread relace3([&] {
    technik3 = prikazy::PrijmiSVolbami(volby);
    technikSkoncil = true;
  });
  Zavri zavri3{plocha3};
  {
    std::lock_guard z(m);
    zadat = 3;
  }
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(a->zakaznik->zamekOdpovedi);
        return a->zakaznik->cisloZadosti == 3;
      },
      20s));
  okno::rozhodlZOkna(1, 0, 3);
  ASSERT_TRUE(testy::pockej([&] { return obraz.load(); }, 40s)) << "the technician saw no picture";
  ASSERT_TRUE(testy::pockej([&] { return zvukZakaznika.ztlumeny(); }, 20s)) << "the machine was not muted";
  okno::chceUkoncitZOkna();
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(m);
        return konce.size() == 3;
      },
      40s));
  {
    std::lock_guard z(m);
    EXPECT_EQ(konce[2]["duvod"], "zakaznik");
  }
  EXPECT_TRUE(testy::pockej([&] { return !zvukZakaznika.ztlumeny(); }, 10s)) << "the machine stayed muted";
  auto zapsano = [&log](std::string_view radek) {
    return std::ranges::any_of(log.radky(), [&](const std::string& r) { return r.starts_with(radek); });
  };
  EXPECT_TRUE(zapsano("relace: vysílač skončil s kódem 3"));
  // The technician's side ends with the machine, told why.
  ASSERT_TRUE(testy::pockej([&] { return technikSkoncil.load(); }, 20s)) << "the technician's side still waits";
  relace3.join();
  EXPECT_TRUE(technik3 && *technik3) << (technik3 && !*technik3 ? technik3->error().text() : "");
  {
    std::lock_guard z(m);
    EXPECT_NE(std::ranges::find(hlasky, "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace"), hlasky.end());
  }
}

}  // namespace
