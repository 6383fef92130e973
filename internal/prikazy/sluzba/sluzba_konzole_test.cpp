// The whole service in console mode: its socket answers the application, pairing wakes the machine
// loop, the waiting room hears when the console shows its sign-in screen, the waiting room hands out
// two technician sessions at once (stand-in transmitters that echo their instruction lines), a right
// taken at the portal reaches both, and switching off ends both sessions, reports their ends and
// restores availability.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "dostupnost/dostupnost.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"

namespace {

using namespace std::chrono_literals;
using sluzba_test::obsahuje;

constexpr std::string_view VysilacKonzole = R"(#!/bin/sh
echo "vysílač $4 běží"
while IFS= read -r radek; do
  echo "pokyn $4: $radek"
done
sleep 60
)";

// logind's state of seat0 as sd-login reads it, in a /run/systemd of the test's own (mount namespace):
// an active session of a class, or no seat at all.
class Logind {
 public:
  Logind() { ok_ = ::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") == 0; }
  bool ok() const { return ok_; }
  bool aktivni(const std::string& relace, const std::string& trida) {
    std::error_code ec;
    std::filesystem::create_directories("/run/systemd/seats", ec);
    std::filesystem::create_directories("/run/systemd/sessions", ec);
    return zapis("/run/systemd/sessions/" + relace, "CLASS=" + trida + "\nTYPE=x11\nSEAT=seat0\n") &&
           zapis("/run/systemd/seats/seat0", "ACTIVE=" + relace + "\n");
  }
  void zadna() {
    std::error_code ec;
    std::filesystem::remove_all("/run/systemd/seats", ec);
    std::filesystem::remove_all("/run/systemd/sessions", ec);
  }

 private:
  static bool zapis(const std::string& cesta, const std::string& obsah) {
    std::ofstream f(cesta);
    f << obsah;
    return static_cast<bool>(f.flush());
  }
  bool ok_ = false;
};

TEST(SluzbaVKonzoli, ParovaniDveRelaceAVypnuti) {
  // In namespaces of its own: the console's sign-in screen is logind's state written for the test.
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Logind logind;
  ASSERT_TRUE(logind.ok()) << "/run/systemd nejde zakrýt";
  // The session group's one-transmitter lock in a folder of this namespace's own.
  ASSERT_EQ(::mount("none", "/run/lock", "tmpfs", 0, nullptr), 0);
  testy::duverujTestoveCA();
  testy::ZachytLogu log;
  auto pocet = [&](std::string_view kus) {
    const auto r = log.radky();
    return std::ranges::count_if(r, [&](const std::string& s) { return s.find(kus) != std::string::npos; });
  };

  testy::DocasnaSlozka koren;
  ::chmod(koren.cesta().c_str(), 0755);
  const std::string data = koren / "data", roura = koren / "roura/sluzba", program = koren / "vysilac";
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  std::ofstream(program) << VysilacKonzole;
  ::chmod(program.c_str(), 0755);

  testy::Promenna relace("VORLANEX_KONZOLE_RELACE", "c1"), uzivatel("VORLANEX_KONZOLE_UZIVATEL", "root"),
      displej("VORLANEX_KONZOLE_DISPLEJ", ":77");

  // The signalling service also plays the portal (both share one base address).
  testy::SignalizacniSluzba sig;
  sig.nastavDrzeni(300ms);
  using P = testy::SignalizacniSluzba::Porucha;
  sig.pridejPoruchu(
      P{"POST", "/api/stroj/pozvanka", testy::Odpoved::json(R"({"uid":"u1","nazev":"Kancl","klic":"k1"})")});
  sig.pridejPoruchu(
      P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(R"({"povoleno":true,"prava":{"smi_soubory":true}})")});
  sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});

  // Availability through operations that keep a display's state in memory.
  struct Displej {
    std::mutex m;
    bool sporic = true;
  } obrazovka;
  dostupnost::Nastav(dostupnost::Operace{.zjistiZmenu = [&]() -> zaklad::Vysledek<dostupnost::Zmena> {
                                           return dostupnost::Zmena{.MenilSeSporic = obrazovka.sporic,
                                                                    .PredchoziSporic = "600"};
                                         },
                                         .zapni = [&](const dostupnost::Zmena&) -> zaklad::Vysledek<void> {
                                           std::lock_guard l(obrazovka.m);
                                           obrazovka.sporic = false;
                                           return zaklad::ok();
                                         },
                                         .vrat = [&](const dostupnost::Zmena& z) -> zaklad::Vysledek<void> {
                                           std::lock_guard l(obrazovka.m);
                                           if (z.MenilSeSporic) obrazovka.sporic = true;
                                           return zaklad::ok();
                                         },
                                         .zjisti = [] { return dostupnost::Odpovedi{}; }});

  const pid_t ja = ::getpid();
  roura::nastavPopisSluzby([ja]() -> zaklad::Vysledek<roura::PopisSluzby> {
    return roura::PopisSluzby{true, ja, "", "/opt/vorlanex/vorlanex"};
  });
  sprava::NastavRouru(roura);

  prikazy::parametrySluzby p;
  p.sluzba = sig.adresa();
  p.cesta = program;
  // The hooks go back once the service has stopped (the service is stopped first).
  struct Uklid {
    ~Uklid() {
      roura::nastavPopisSluzby({});
      sprava::NastavRouru(std::string(roura::JmenoRoury));
      dostupnost::Nastav({});
    }
  } uklid;
  sluzba_test::BeziciSluzba sluzba(p, {roura, data}, log);

  ASSERT_TRUE(testy::pockej([&] { return pocet("stroj není spárovaný") == 1; }, 15s));
  auto stav = sprava::NactiStav();
  ASSERT_TRUE(stav) << stav.error().text();
  EXPECT_FALSE(stav->Pridan);

  auto sparovano = sprava::Sparuj("ABC-123");
  ASSERT_TRUE(sparovano) << sparovano.error().text();
  ASSERT_TRUE(testy::pockej([&] { return !sig.pozadavky("POST", "/cekam/u1").empty(); }, 15s));
  // The waiting room hears while the console shows its sign-in screen (a greeter session is active on
  // seat0), and no more once it does not.
  auto prihlasovaci = [&] {
    const auto r = sig.pozadavky("POST", "/cekam/u1");
    return r.back().ma("X-Prihlasovaci-Obrazovka") ? r.back().hlavicka("X-Prihlasovaci-Obrazovka") : "ne";
  };
  EXPECT_EQ(prihlasovaci(), "ne");
  ASSERT_TRUE(logind.aktivni("c9", "greeter"));
  EXPECT_TRUE(testy::pockej([&] { return prihlasovaci() == "true"; }, 15s));
  logind.zadna();
  EXPECT_TRUE(testy::pockej([&] { return prihlasovaci() == "ne"; }, 15s));
  EXPECT_TRUE(testy::pockej([&] { return std::filesystem::exists(data + "/dostupnost.json"); }, 15s));
  EXPECT_FALSE(obrazovka.sporic);
  // Services may send Ctrl+Alt+Del while paired; the policy from before is kept aside.
  EXPECT_TRUE(std::filesystem::exists(data + "/sas.json"));

  sig.pridejPokyn("u1", R"({"relace":"r1","token":"t1"})");
  sig.pridejPokyn("u1", R"({"relace":"r2","token":"t2","sledovani":true})");
  ASSERT_TRUE(testy::pockej(
      [&] { return pocet("pokyn r1: vorlanex-kolegove:1") == 1 && pocet("pokyn r2: vorlanex-kolegove:1") == 1; }, 15s));
  // Every poll tells the waiting room how many sessions run.
  ASSERT_TRUE(testy::pockej(
      [&] {
        const auto r = sig.pozadavky("POST", "/cekam/u1");
        return r.back().hlavicka("X-V-Relaci") == "2";
      },
      15s));

  // The customer takes the file right back and the portal says the settings changed: both
  // sessions' rights watches ask again and tell their transmitters.
  sig.zrusPoruchy();
  sig.pridejPoruchu(
      P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(R"({"povoleno":true,"prava":{"smi_soubory":false}})")});
  sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});
  sig.pridejUdalosti("u1", R"({"druhy":["nastaveni"]})");
  ASSERT_TRUE(testy::pockej(
      [&] {
        return pocet("pokyn r1: vorlanex-pravo:smi_soubory:ne") == 1 &&
               pocet("pokyn r2: vorlanex-pravo:smi_soubory:ne") == 1;
      },
      15s));

  // Switching off: both transmitters die, both ends are reported, availability comes back.
  const auto vypni = sprava::Vypni();
  ASSERT_TRUE(vypni) << vypni.error().text();
  ASSERT_TRUE(testy::pockej([&] { return pocet("stroj není spárovaný") == 2; }, 15s));
  std::vector<std::string> konce;
  for (const auto& z : sig.pozadavky("POST", "/api/stroj/relace/konec")) {
    const auto j = nlohmann::json::parse(z.telo);
    konce.push_back(j["relace"].get<std::string>() + ": " + j["duvod"].get<std::string>());
  }
  std::ranges::sort(konce);
  // The portal hears a switch-off, not a stop: the service runs on.
  EXPECT_EQ(konce, (std::vector<std::string>{"r1: trvalý přístup vypnut", "r2: trvalý přístup vypnut"}));
  EXPECT_EQ(pocet("▸ trvalý přístup vypnut, ukončuji relaci"), 2);
  EXPECT_FALSE(std::filesystem::exists(data + "/dostupnost.json"));
  EXPECT_TRUE(obrazovka.sporic);
  EXPECT_FALSE(std::filesystem::exists(data + "/sas.json"));
  EXPECT_FALSE(sprava::Pridan());

  sluzba.zastav();
  EXPECT_GE(pocet("služba končí"), 1);
}

}  // namespace
