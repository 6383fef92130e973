// The service with real transmitters: a paired service in console mode takes two technician
// sessions from the test waiting room, starts `vorlanex vysilac` for each on the customer's private
// X server, and the technicians' receivers (`vorlanex prijemac` on X servers of their own) get the
// picture and each other's count; the access taken at the portal reaches both running transmitters
// and both ends are reported with that reason. Runs in network and mount namespaces of its own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "portal/portal.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "prikazy/sluzba/sluzba_relace.hpp"
#include "prikazy/sluzba/sluzba_skupina.hpp"
#include "testy/https.hpp"
#include "testy/log.hpp"
#include "testy/program.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using sluzba_test::obsahuje;

// A receiver: `vorlanex prijemac` on its own display.
class Prijemce : public testy::Program {
 public:
  Prijemce(const std::string& displej, const std::string& sluzba, const std::string& relace, const std::string& klic)
      : Program({VORLANEX, "prijemac", "-sluzba", sluzba, "-relace", relace, "-klic", klic, "-okno", "-cekat", "60s"},
                {"DISPLAY=" + displej}) {}
  // Waits until its standard error holds `text`.
  bool vypise(const std::string& text) { return Program::vypise(text, 60s, true); }
};

// Whether the middle of the technician's display shows the customer's blue.
bool ukazujeModrou(const std::string& displej) {
  return testy::ukazujeBarvu(displej, 0, {{540, 500, 200, 100}}, {0x33, 0x66, 0xcc}, 20s);
}

// What each test here runs in, inside its namespaces: the customer's X server (blue) as root's
// console, the signalling service that also answers the portal's calls (the rights as `prava` says),
// the process log.
struct Stroj {
  testy::Xvfb zakaznik{"640x400x24"};
  testy::ZachytLogu log;
  testy::Promenna relace{"VORLANEX_KONZOLE_RELACE", "c1"}, uzivatel{"VORLANEX_KONZOLE_UZIVATEL", "root"},
      displej{"VORLANEX_KONZOLE_DISPLEJ", zakaznik.jmeno()}, klic{"SEZNAMENI_KLIC", std::nullopt};
  testy::SignalizacniSluzba sig;

  // One veth address for ICE (`veth`, `adresa`); the transmitters and receivers trust the test
  // authority through the system bundle of this mount namespace; the transmitter lock lives in a
  // folder of its own.
  void priprav(const std::string& veth, const std::string& adresa) {
    ASSERT_TRUE(testy::vethPar(veth, adresa));
    testy::duverujTestoveCA();
    ASSERT_EQ(::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount("none", "/run/lock", "tmpfs", 0, nullptr), 0);
    ASSERT_FALSE(zakaznik.jmeno().empty());
    ASSERT_EQ(testy::spustNaDispleji(zakaznik.jmeno(), {"xsetroot", "-solid", "#3366cc"}), 0);
    sig.nastavDrzeni(500ms);
    prava(R"({"povoleno":true,"prava":{"smi_soubory":true}})");
  }
  void prava(const std::string& odpoved) {
    using P = testy::SignalizacniSluzba::Porucha;
    sig.zrusPoruchy();
    sig.pridejPoruchu(P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(odpoved)});
    sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});
  }
};

TEST(SluzbaSVysilacem, DvaTechniciObrazKolegoveAOdebranyPristup) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsl", "10.202.0.1/24"));
  testy::ZachytLogu& log = stroj.log;
  testy::SignalizacniSluzba& sig = stroj.sig;
  auto prava = [&](const std::string& odpoved) { stroj.prava(odpoved); };
  testy::Xvfb technik1("1280x800x24"), technik2("1280x800x24");
  ASSERT_FALSE(technik1.jmeno().empty() || technik2.jmeno().empty());
  testy::DocasnaSlozka data;
  ASSERT_TRUE(portal::UlozTotoznost(data.cesta(), "u1", "Kancelář", "k1"));

  prikazy::parametrySluzby p;
  p.sluzba = sig.adresa();
  p.cesta = VORLANEX;
  p.podprikaz = "vysilac";
  p.cekatNaTechnika = 60s;
  sluzba_test::BeziciSluzba sluzba(p, {data / "roura", data.cesta()}, log);

  sig.pridejPokyn("u1", R"({"relace":"r1","token":"t1"})");
  Prijemce prvni(technik1.jmeno(), sig.adresa(), "r1", "t1");
  ASSERT_TRUE(prvni.vypise("čas k prvnímu obrazu")) << prvni.chyby();
  EXPECT_TRUE(ukazujeModrou(technik1.jmeno())) << "obrazovka zákazníka se u technika neukázala";

  sig.pridejPokyn("u1", R"({"relace":"r2","token":"t2","sledovani":true})");
  Prijemce druhy(technik2.jmeno(), sig.adresa(), "r2", "t2");
  ASSERT_TRUE(druhy.vypise("čas k prvnímu obrazu")) << druhy.chyby();
  EXPECT_TRUE(ukazujeModrou(technik2.jmeno()));
  EXPECT_TRUE(prvni.vypise("stroj hlásí 1 dalších techniků v relaci")) << prvni.chyby();
  EXPECT_TRUE(druhy.vypise("stroj hlásí 1 dalších techniků v relaci")) << druhy.chyby();

  // The customer takes the file right: the running transmitter tells its technician.
  prava(R"({"povoleno":true,"prava":{"smi_soubory":false}})");
  sig.pridejUdalosti("u1", R"({"druhy":["nastaveni"]})");
  EXPECT_TRUE(prvni.vypise("stroj hlásí: zákazník odebral právo na soubory")) << prvni.chyby();

  // The technicians lose access altogether: both transmitters end, both ends say why.
  prava(R"({"povoleno":false,"duvod":"technik už u firmy nepracuje"})");
  sig.pridejUdalosti("u1", R"({"druhy":["nastaveni"]})");
  ASSERT_TRUE(testy::pockej([&] { return sig.pozadavky("POST", "/api/stroj/relace/konec").size() == 2; }, 60s));
  std::vector<std::string> konce;
  for (const auto& z : sig.pozadavky("POST", "/api/stroj/relace/konec")) {
    const auto j = nlohmann::json::parse(z.telo);
    konce.push_back(j.value("relace", "") + " " + j.value("duvod", "") + " " + j.value("duvod_kod", ""));
  }
  std::ranges::sort(konce);
  EXPECT_EQ(konce, (std::vector<std::string>{"r1 pristup_odebran:technik už u firmy nepracuje pristup_odebran",
                                             "r2 pristup_odebran:technik už u firmy nepracuje pristup_odebran"}));
  EXPECT_TRUE(prvni.vypise("přišel jsi o přístup k tomuto počítači")) << prvni.chyby();
}

// The end of one session as the portal heard it: reason and detail code.
std::string konecRelace(testy::SignalizacniSluzba& sig, const std::string& relace) {
  for (const auto& z : sig.pozadavky("POST", "/api/stroj/relace/konec")) {
    const auto j = nlohmann::json::parse(z.telo);
    if (j.value("relace", "") == relace) return j.value("duvod", "") + " " + j.value("duvod_kod", "");
  }
  return "";
}

// A session asked to end while its transmitter runs: first the access lost while the transmitter
// has no input (its rights watch cannot write to it), then the service's stop. Each time the
// technician reads why, the transmitter ends by itself through its end step (its summary comes,
// nothing is killed), and the portal hears the end as what it was.
TEST(SluzbaSVysilacem, KonecNaZadostTechnikSeDozviProc) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsk", "10.203.0.1/24"));
  testy::ZachytLogu& log = stroj.log;
  testy::SignalizacniSluzba& sig = stroj.sig;
  auto prava = [&](const std::string& odpoved) { stroj.prava(odpoved); };
  testy::Xvfb technik("1280x800x24");
  ASSERT_FALSE(technik.jmeno().empty());

  // The service's own rights watch, as when the pipe for the transmitter's input could not be made.
  prikazy::NastavVyrobuHlidky([](const prikazy::ZadaniHlidky& z) {
    prikazy::HlidkaRelace h = prikazy::hlidkaZPortalu(z);
    h.zapisuj = [zapisuj = h.zapisuj](int fd, const zaklad::Signal& stop,
                                      std::function<void(std::string_view, bool)> ukonci) {
      if (fd >= 0) ::close(fd);
      zapisuj(-1, stop, std::move(ukonci));
    };
    return h;
  });
  struct Zpet {
    ~Zpet() { prikazy::NastavVyrobuHlidky({}); }
  } zpet;
  auto spust = [&](const std::string& jmeno, const std::string& token, const zaklad::Signal& sparovano) {
    prikazy::ZadostORelaci z{sig.adresa(), "u1", "k1", sparovano, {}, {}};
    z.pokyn.Relace = jmeno;
    z.pokyn.Token = token;
    z.vysilac = {.cesta = VORLANEX, .podprikaz = "vysilac", .sluzba = sig.adresa(), .cekatNaTechnika = 60s};
    return std::jthread([z] { prikazy::obsluzRelaci(z); });
  };
  auto souhrnu = [&] {
    return std::ranges::count_if(log.radky(), [](const std::string& r) { return r.starts_with("Odesláno "); });
  };

  {
    std::jthread r1 = spust("r1", "t1", {});
    Prijemce prvni(technik.jmeno(), sig.adresa(), "r1", "t1");
    ASSERT_TRUE(prvni.vypise("čas k prvnímu obrazu")) << prvni.chyby();
    prava(R"({"povoleno":false,"duvod":"technik už u firmy nepracuje"})");
    prikazy::ZmenilaSePrava();
    EXPECT_TRUE(prvni.vypise("stroj hlásí: ✗ přišel jsi o přístup k tomuto počítači, relace končí")) << prvni.chyby();
    r1.join();
    EXPECT_EQ(konecRelace(sig, "r1"), "pristup_odebran:technik už u firmy nepracuje pristup_odebran");
    EXPECT_TRUE(obsahuje(log.radky(), "⚠ práva: vysílač nemá vstup, pokyn \"vorlanex-konec:pristup\" nejde doručit"));
    EXPECT_EQ(souhrnu(), 1) << "the transmitter did not end by itself";
  }

  prava(R"({"povoleno":true,"prava":{"smi_soubory":true}})");
  zaklad::Signal sparovano;
  std::jthread r2 = spust("r2", "t2", sparovano);
  Prijemce druhy(technik.jmeno(), sig.adresa(), "r2", "t2");
  ASSERT_TRUE(druhy.vypise("čas k prvnímu obrazu")) << druhy.chyby();
  sparovano.zavri();
  EXPECT_TRUE(druhy.vypise("stroj hlásí: ✗ vzdálená podpora se na tomto počítači zastavuje, relace končí"))
      << druhy.chyby();
  r2.join();
  EXPECT_EQ(konecRelace(sig, "r2"), "služba se zastavuje ");
  EXPECT_EQ(souhrnu(), 2) << "the transmitter did not end by itself";
  EXPECT_FALSE(obsahuje(log.radky(), "neskončil"));
  if (HasFailure()) {
    for (const auto& r : log.radky()) std::fputs(r.c_str(), stdout);
  }
}

// A console signed in to a Wayland desktop (logind's session type): the transmitter the service
// starts there ends before it shows a black screen, and the portal hears why, for the technician.
TEST(SluzbaSVysilacem, WaylandNaKonzoliTechnikSeDozviProc) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsw", "10.204.0.1/24"));
  testy::Promenna typ("VORLANEX_KONZOLE_TYP", "wayland");
  prikazy::ZadostORelaci z{stroj.sig.adresa(), "u1", "k1", {}, {}, {}};
  z.pokyn.Relace = "r1";
  z.pokyn.Token = "t1";
  z.vysilac = {.cesta = VORLANEX, .podprikaz = "vysilac", .sluzba = stroj.sig.adresa(), .cekatNaTechnika = 60s};
  prikazy::obsluzRelaci(z);
  EXPECT_EQ(konecRelace(stroj.sig, "r1"),
            "zákazník je přihlášený v relaci Wayland, obraz ani ovládání nepůjdou — ať se přihlásí do relace "
            "„GNOME na Xorg“ ");
}

}  // namespace
