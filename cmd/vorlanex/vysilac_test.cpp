// The transmitter role as its parent runs it: `vorlanex vysilac` with a real receiver
// (`vorlanex prijemac`) through a shared signalling folder, each on a private X server, inside a
// network namespace of the test's own where one veth pair carries the only address ICE uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_test.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/prostor.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"
#include "testy/zahazovani.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include "schranka/spravce_test.hpp"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> vysilac(std::vector<std::string> argumenty, const char* program = VORLANEX) {
  std::vector<std::string> a = {program};
  if (program == std::string_view(VORLANEX)) a.push_back("vysilac");
  a.insert(a.end(), argumenty.begin(), argumenty.end());
  return a;
}

// A loop for `testy::Smycka`: the screen of display `d` takes a new colour every 100 ms until
// `dost` closes; `zmen` counts the changes.
std::function<void()> menPozadi(std::string d, zaklad::Signal dost, std::shared_ptr<std::atomic<int>> zmen) {
  return [d = std::move(d), dost, zmen = std::move(zmen)] {
    Display* x = XOpenDisplay(d.c_str());
    if (!x) return;
    for (unsigned long i = 1; !dost.zavreny(); ++i) {
      XSetWindowBackground(x, DefaultRootWindow(x), (i * 0x3f1f7f) & 0xffffff);
      XClearWindow(x, DefaultRootWindow(x));
      XSync(x, False);
      ++*zmen;
      std::this_thread::sleep_for(100ms);
    }
    XCloseDisplay(x);
  };
}

// "Odesláno N snímků" of the end summary, or -1.
int odeslanoSnimku(const std::string& vystup) {
  std::smatch m;
  static const std::regex vzor("\nOdesláno ([0-9]+) snímků, ");
  return std::regex_search(vystup, m, vzor) ? std::stoi(m[1]) : -1;
}

TEST(Vysilac, PrikazovaRadka) {
  struct Pripad {
    std::vector<std::string> argumenty;
    int kod;
    std::string chyby;
  };
  const std::vector<Pripad> pripady = {
      {{"-h"}, 0, "-velikost číslo"},
      {{"-nic"}, 2, "Použití vysilac:"},
      {{"-fps", "0"}, 2, "neplatná hodnota \"0\" přepínače -fps"},
  };
  for (const Pripad& p : pripady) {
    Program b(vysilac(p.argumenty), {});
    EXPECT_EQ(b.pockej(), p.kod) << p.argumenty[0] << "\n" << b.oba();
    // Help asked for goes to standard output; an error and its usage to standard error.
    EXPECT_NE((p.kod == 0 ? b.vystup() : b.chyby()).find(p.chyby), std::string::npos) << b.oba();
    EXPECT_EQ(p.kod == 0 ? b.chyby() : b.vystup(), "") << b.oba();
  }
}

// Tests with sessions: run inside the test's own network namespace (as root).
class VysilacVProstoru : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testy::vOddelenemProstoru()) return;
    ASSERT_TRUE(testy::vethPar("vsx", "10.201.0.1/24"));
    // A lock folder of this namespace's own: a screen transmitter here disturbs none of the machine's.
    ASSERT_EQ(mount("none", "/run/lock", "tmpfs", 0, nullptr), 0);
    char vzor[] = "/tmp/vysilac-seznameni-XXXXXX";
    ASSERT_NE(mkdtemp(vzor), nullptr);
    slozka = vzor;
  }
  void TearDown() override {
    if (slozka.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(slozka, ec);
  }

  // Ten more changes of the customer's screen, then the technician closes the remote screen's
  // window on display `technik`: both ends finish, by the receiver's summary at least 5 frames came,
  // and the channel took every frame the transmitter numbered. "obraz" neither retransmits nor
  // waits: a frame the link dropped under load is lost by design (the receiver asks for a key
  // frame), so the loss itself is no fault. A frame the channel refused (too long for the peer)
  // still takes its number but is not counted as sent: the receiver would then count more numbers,
  // received or lost, than the transmitter sent.
  static void dobehniBezOdmitnuti(Program& v, Program& prijem, const std::string& technik, testy::Smycka& kresleni,
                                  const std::atomic<int>& zmen) {
    const int od = zmen.load();
    ASSERT_TRUE(testy::pockej([&] { return zmen >= od + 10 || v.pockej(0ms) != -1; }, 60s, 100ms));
    kresleni.zastav();
    std::string okna;
    ASSERT_EQ(testy::spustNaDispleji(technik, {"xdotool", "search", "--name", "^Vzdálená plocha"}, &okna), 0);
    ASSERT_TRUE(testy::zavriOkno(technik, std::stoul(okna)));
    EXPECT_EQ(prijem.pockej(30s), 0) << prijem.oba();
    EXPECT_EQ(v.pockej(30s), 0) << v.oba();
    std::smatch m;
    const std::string vystup = prijem.vystup();
    ASSERT_TRUE(std::regex_search(vystup, m, std::regex("\n  přijato +([0-9]+) snímků, ([0-9]+) ztraceno")))
        << prijem.oba();
    EXPECT_GE(std::stoi(m[1]), 5) << prijem.oba();
    EXPECT_LE(std::stoi(m[1]) + std::stoi(m[2]), odeslanoSnimku(v.vystup())) << v.oba() << prijem.oba();
  }

  // A receiver on the same folder, once it waits: it takes only an offer stored after that.
  std::unique_ptr<Program> prijemce(std::vector<std::string> navic = {}, std::vector<std::string> prostredi = {}) {
    std::vector<std::string> a = {VORLANEX, "prijemac", "-seznameni", slozka, "-cekat", "30s"};
    a.insert(a.end(), navic.begin(), navic.end());
    auto p = std::make_unique<Program>(a, prostredi);
    EXPECT_TRUE(p->vypise("Čekám na nabídku…")) << p->oba();
    return p;
  }

  std::string slozka;
};

// A receiver whose machine ended the session: told why, it ends at once with the machine (a
// restore would wait for the gone peer up to two minutes) and without an error.
void prijemceSKoncemStroje(Program& prijem, const std::string& proc) {
  EXPECT_EQ(prijem.pockej(20s), 0) << prijem.oba();
  EXPECT_NE(prijem.chyby().find("stroj hlásí: " + proc), std::string::npos) << prijem.oba();
  EXPECT_NE(prijem.chyby().find("\nstroj relaci ukončil\n"), std::string::npos) << prijem.oba();
  for (const char* obnova : {"obnovuji spojení", "obnova spojení, pokus"}) {
    EXPECT_EQ(prijem.chyby().find(obnova), std::string::npos) << prijem.oba();
  }
}

#define V_PROSTORU()                                                           \
  do {                                                                         \
    if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru(); \
  } while (0)

// Start failures end with 1 and their line; the lock held by another transmitter refuses a
// screen transmitter.
TEST_F(VysilacVProstoru, SelhaniStartu) {
  V_PROSTORU();
  const std::string zamek = "/run/lock/cz.morvak.vorlanex.vysilac";
  auto sZamkem = [&](std::vector<std::string> argumenty) {
    std::vector<std::string> a = {"/usr/bin/flock", "-n", zamek};
    for (auto& s : vysilac(std::move(argumenty))) a.push_back(s);
    return a;
  };
  // Plain HTTP on loopback, which the roles accept there.
  const std::string dole = "http://127.0.0.1:" + std::to_string(testy::zavrenyPort());
  testy::SignalizacniSluzba zavre(zaklad::skutecneHodiny(), false), chyba500(zaklad::skutecneHodiny(), false);
  zavre.pridejPoruchu({"PUT", "/vymena/", testy::Odpoved{.zavrit = true}, {}, -1});
  chyba500.pridejPoruchu({"PUT", "/vymena/", testy::Odpoved{500}, {}, -1});
  struct Pripad {
    std::vector<std::string> argv;
    std::vector<std::string> prostredi;
    std::string chyba;
    bool nabidka;  // got as far as storing the offer
  };
  const std::vector<Pripad> pripady = {
      {vysilac({"-seznameni", slozka, "-cekat", "1s"}), {}, "\n✗ druhá strana se do 1s neozvala\n", true},
      {sZamkem({"-obrazovka", "-seznameni", slozka, "-cekat", "1s"}),
       {},
       "✗ na tomhle počítači už běží jiná vzdálená podpora\n",
       false},
      // The service holds the lock for its transmitters.
      {sZamkem({"-obrazovka", "-zamek-drzi-sluzba", "-seznameni", slozka, "-cekat", "1s"}),
       {},
       "\n✗ druhá strana se do 1s neozvala\n",
       true},
      // The link test takes no lock.
      {sZamkem({"-seznameni", slozka, "-cekat", "1s"}), {}, "\n✗ druhá strana se do 1s neozvala\n", true},
      {vysilac({"-sluzba", "https://127.0.0.1:1"}), {}, "✗ k -sluzba patří i -relace", false},
      // The signalling service down at the start, or failing the offer: one attempt, then the end.
      {vysilac({"-sluzba", dole, "-relace", "r", "-cekat", "1s"}), {}, "✗ na " + dole + " se nedá dosáhnout: ", false},
      {vysilac({"-sluzba", zavre.adresa(), "-relace", "r", "-cekat", "1s"}),
       {},
       "✗ nabídku nelze uložit: seznamovací služba neodpověděla: ",
       false},
      {vysilac({"-sluzba", chyba500.adresa(), "-relace", "r", "-cekat", "1s"}),
       {},
       "✗ nabídku nelze uložit: seznamovací služba vrátila 500 Internal Server Error: ",
       false},
  };
  for (const Pripad& p : pripady) {
    Program b(p.argv, p.prostredi);
    EXPECT_EQ(b.pockej(), 1) << b.oba();
    EXPECT_NE(b.chyby().find(p.chyba), std::string::npos) << b.oba();
    EXPECT_EQ(b.vystup().find("Nabídka uložena, čekám na druhou stranu…") != std::string::npos, p.nabidka) << b.oba();
  }
  EXPECT_TRUE(std::filesystem::exists(slozka + "/nabidka.json"));
  EXPECT_EQ(zavre.pozadavky("PUT", "/vymena/").size(), 1U);
  EXPECT_EQ(chyba500.pozadavky("PUT", "/vymena/").size(), 1U);
}

// Two screen transmitters of this program as built: the second is refused while the first runs,
// whatever the environment holds.
TEST_F(VysilacVProstoru, DruhyVysilacOdmitnut) {
  V_PROSTORU();
  testy::Xvfb zakaznik("640x400x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  const std::vector<std::string> prostredi = {"DISPLAY=" + zakaznik.jmeno(), "VORLANEX_VIC_VYSILACU=1"};
  Program prvni(vysilac({"-obrazovka", "-seznameni", slozka, "-cekat", "60s", "-viditelna=false"}), prostredi);
  ASSERT_TRUE(prvni.vypise("Nabídka uložena, čekám na druhou stranu…")) << prvni.oba();
  ASSERT_TRUE(std::filesystem::create_directory(slozka + "/druhy"));
  Program druhy(vysilac({"-obrazovka", "-seznameni", slozka + "/druhy", "-cekat", "5s", "-viditelna=false"}),
                prostredi);
  EXPECT_EQ(druhy.pockej(), 1) << druhy.oba();
  EXPECT_NE(druhy.chyby().find("✗ na tomhle počítači už běží jiná vzdálená podpora\n"), std::string::npos)
      << druhy.oba();
  EXPECT_FALSE(std::filesystem::exists(slozka + "/druhy/nabidka.json"));
  EXPECT_EQ(prvni.pockej(0ms), -1) << prvni.oba();
}

// The link test: the same frame at -fps for -vterin seconds, the summary, exit 0; with -vterin 0
// nothing is sent. How many frames a loaded machine manages is no question here (the pacing is
// counted on a fake clock in the transmitter's tests): some go, never more than the rate allows.
TEST_F(VysilacVProstoru, TestLinky) {
  V_PROSTORU();
  for (const auto& [vterin, nejmene, nejvic] : {std::tuple{"2", 1, 41}, std::tuple{"0", 0, 0}}) {
    auto p = prijemce();
    Program v(vysilac({"-seznameni", slozka, "-vterin", vterin, "-fps", "20", "-velikost", "8"}), {});
    EXPECT_EQ(v.pockej(), 0) << v.oba() << p->oba();
    const std::string vystup = v.vystup();
    EXPECT_NE(vystup.find("Nabídka uložena, čekám na druhou stranu…\n"), std::string::npos) << v.oba();
    EXPECT_NE(vystup.find("  spojení: connected\n"), std::string::npos) << v.oba();
    EXPECT_NE(vystup.find("✓ kanál otevřen, posílám\ncesta: "), std::string::npos) << v.oba();
    const int snimku = odeslanoSnimku(vystup);
    EXPECT_GE(snimku, nejmene) << v.oba();
    EXPECT_LE(snimku, nejvic) << v.oba();
    EXPECT_NE(v.chyby().find("ice: adresy posbírány za "), std::string::npos) << v.oba();
    if (snimku > 0) {
      EXPECT_TRUE(p->vypise("čas k prvnímu obrazu", 10s, true)) << p->oba();
      // The test's frames are no key frames, so the receiver may ask for one (when depends on when
      // its control channel is up), which the link test cannot force: counted, and said once.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(vystup, m, std::regex("\nŽádostí o klíčový snímek: ([0-9]+)\n"))) << v.oba();
      const std::string neumi = "⚠ technik žádá klíčový snímek, ale tenhle vysílač ho vynutit neumí\n";
      const std::string chyby = v.chyby();
      if (m[1] != "0") {
        EXPECT_NE(chyby.find(neumi), std::string::npos) << v.oba();
        EXPECT_EQ(chyby.find(neumi), chyby.rfind(neumi)) << v.oba();
      } else {
        EXPECT_EQ(chyby.find(neumi), std::string::npos) << v.oba();
      }
    } else {
      EXPECT_NE(vystup.find("\nŽádostí o klíčový snímek: 0\n"), std::string::npos) << v.oba();
    }
  }
}

// The parent's end instructions on standard input end the session with their codes; the
// technician is told why over the control channel, and the receiver ends with the machine instead
// of waiting for a peer that is gone: the machine closes before its summary's pause, so the
// technician's side never takes that pause for a picture that stands.
TEST_F(VysilacVProstoru, PokynyKonce) {
  V_PROSTORU();
  struct Pripad {
    std::string pokyn;
    int kod;
    std::string radek;
  };
  const std::vector<Pripad> pripady = {
      {"vorlanex-konec:technik\n", 5, "✗ technik ukončil vzdálenou podporu, končí i tahle relace\n"},
      {"vorlanex-konec:pristup\n", 7, "✗ přišel jsi o přístup k tomuto počítači, relace končí\n"},
      {"vorlanex-konec: zákazník \n", 3, "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace\n"},
  };
  for (const Pripad& p : pripady) {
    auto prijem = prijemce();
    Program v(vysilac({"-seznameni", slozka, "-vterin", "60", "-fps", "2", "-velikost", "1", "-pokyny"}), {});
    ASSERT_TRUE(prijem->vypise("✓ ovládání připraveno")) << v.oba() << prijem->oba();
    // The machine's message needs the control channel at the transmitter's end too: its first
    // lines after the technician's hello tell it is there.
    ASSERT_TRUE(v.vypise("obrazovky: ", 30s, true)) << v.oba() << prijem->oba();
    // The summary counts frames sent: one has reached the technician before the end comes.
    ASSERT_TRUE(prijem->vypise("čas k prvnímu obrazu", 30s, true)) << v.oba() << prijem->oba();
    v.napis(p.pokyn);
    // The technician's side hears of the end while the machine still waits out its summary's 2 s.
    EXPECT_TRUE(prijem->vypise("\nstroj relaci ukončil\n", 20s, true)) << v.oba() << prijem->oba();
    EXPECT_EQ(v.pockej(1s), -1) << "the machine closed only after its pause\n" << v.oba() << prijem->oba();
    EXPECT_EQ(v.pockej(30s), p.kod) << v.oba();
    EXPECT_NE(v.chyby().find(p.radek), std::string::npos) << v.oba();
    EXPECT_GT(odeslanoSnimku(v.vystup()), 0) << v.oba();
    prijemceSKoncemStroje(*prijem, p.radek);
  }
}

// A receiver that stops answering and a restore that cannot store its offer: exit 6.
// (The machine's end reaching the receiver: the tests above and below.)
TEST_F(VysilacVProstoru, ZtraceneSpojeni) {
  V_PROSTORU();
  auto prijem = prijemce();
  Program v(vysilac({"-seznameni", slozka, "-vterin", "300", "-fps", "2", "-velikost", "1"}), {});
  ASSERT_TRUE(v.vypise("✓ kanál otevřen, posílám")) << v.oba() << prijem->oba();
  // Frozen: the path goes quiet (a killed one is below).
  prijem->zastav();
  std::filesystem::remove_all(slozka);
  std::ofstream(slozka) << "žádná složka";
  EXPECT_EQ(v.pockej(150s), 6) << v.oba();
  EXPECT_NE(v.vystup().find("\n  spojení: disconnected\n  čekám na návrat spojení (nejdéle 35s)\n"), std::string::npos)
      << v.oba();
  EXPECT_NE(v.vystup().find("\n  spojení ztraceno: "), std::string::npos) << v.oba();
  EXPECT_NE(v.chyby().find("  obnova spojení, pokus 1 z 5…"), std::string::npos) << v.oba();
  EXPECT_GT(odeslanoSnimku(v.vystup()), 0) << v.oba();
}

// A technician's program that dies (its port answers with ICMP): the connection fails, the
// restore finds nobody, and the session ends as lost, not as closed by the technician.
TEST_F(VysilacVProstoru, ZabityPrijemce) {
  V_PROSTORU();
  auto prijem = prijemce();
  Program v(vysilac({"-seznameni", slozka, "-vterin", "300", "-fps", "2", "-velikost", "1"}), {});
  ASSERT_TRUE(v.vypise("✓ kanál otevřen, posílám")) << v.oba() << prijem->oba();
  prijem->zabij();
  EXPECT_EQ(v.pockej(150s), 6) << v.oba();
  EXPECT_NE(v.vystup().find("\n  spojení ztraceno: "), std::string::npos) << v.oba();
  EXPECT_NE(v.chyby().find("  obnova spojení, pokus 5 z 5…"), std::string::npos) << v.oba();
}

// An answer that comes but whose side has no path to this one (a receiver in a network namespace
// of its own, on an address this one has no route to): after 45 s exit 1 with the candidates of
// both sides.
TEST_F(VysilacVProstoru, KanalSeNeotevrel) {
  V_PROSTORU();
  Program prijem({"/usr/bin/unshare", "--net", "/bin/sh", "-c",
                  "ip link add vsy0 type veth peer name vsy1 && ip addr add 10.202.0.1/24 dev vsy0 && "
                  "ip link set vsy0 up && ip link set vsy1 up && exec \"$@\"",
                  "sh", VORLANEX, "prijemac", "-seznameni", slozka, "-cekat", "30s"},
                 {});
  ASSERT_TRUE(prijem.vypise("Čekám na nabídku…")) << prijem.oba();
  Program v(vysilac({"-seznameni", slozka}), {});
  EXPECT_EQ(v.pockej(80s), 1) << v.oba();
  EXPECT_NE(v.chyby().find("\n✗ kanál se neotevřel do 45s\n  moje nabídky:  host×"), std::string::npos) << v.oba();
  EXPECT_NE(v.chyby().find("\n    host   10.201.0.1:"), std::string::npos) << v.oba();
  EXPECT_NE(v.chyby().find("\n  jejich:        host×"), std::string::npos) << v.oba();
  EXPECT_NE(v.chyby().find("\n    host   10.202.0.1:"), std::string::npos) << v.oba();
  EXPECT_EQ(v.vystup().find("✓ kanál otevřen"), std::string::npos) << v.oba();
}

// The real screen: the receiver's window shows the transmitter's screen; the customer's end button
// ends the session with 3 (in one-off help too), the dialog's remove-access choice with 4.
TEST_F(VysilacVProstoru, SkutecnaObrazovkaATlacitkoZakaznika) {
  V_PROSTORU();
  testy::Xvfb zakaznik("640x400x24"), technik("1280x800x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  ASSERT_FALSE(technik.jmeno().empty());
  ASSERT_EQ(testy::spustNaDispleji(zakaznik.jmeno(), {"xsetroot", "-solid", "#3366cc"}), 0);
  struct Pripad {
    std::vector<std::string> navic;
    std::vector<std::string> povely;
    int kod;
    std::string radek;
  };
  const std::vector<Pripad> pripady = {
      {{"-jednorazova"}, {"tlacitko\n"}, 3, "✗ relaci ukončil zákazník tlačítkem v panelu\n"},
      {{}, {"tlacitko\n", "dotaz 220 93\n"}, 3, "✗ relaci ukončil zákazník tlačítkem v panelu\n"},
      {{}, {"tlacitko\n", "dotaz 220 135\n"}, 4, "✗ zákazník ukončil relaci a odebral technikovi přístup\n"},
  };
  bool obrazVidet = false;
  for (const Pripad& p : pripady) {
    auto prijem = prijemce({"-okno"}, {"DISPLAY=" + technik.jmeno()});
    std::vector<std::string> a = {"-obrazovka", "-seznameni", slozka, "-vterin", "0", "-firma", "Servis Novák"};
    a.insert(a.end(), p.navic.begin(), p.navic.end());
    Program v(vysilac(a, VYSILAC_ZKOUSKA), {"DISPLAY=" + zakaznik.jmeno()});
    ASSERT_TRUE(prijem->vypise("čas k prvnímu obrazu", 30s, true)) << v.oba() << prijem->oba();

    // The customer's blue, letterboxed into the receiver's window.
    obrazVidet = obrazVidet || testy::ukazujeBarvu(technik.jmeno(), 0, {{540, 500, 200, 100}}, {0x33, 0x66, 0xcc}, 10s);
    EXPECT_TRUE(obrazVidet) << "obrazovka zákazníka se u technika neukázala";
    EXPECT_TRUE(v.vypise("obraz: odesláno 10 snímků", 20s, true)) << v.oba();

    for (const auto& povel : p.povely) v.povel(povel);
    EXPECT_EQ(v.pockej(30s), p.kod) << v.oba();
    EXPECT_NE(v.chyby().find(p.radek), std::string::npos) << v.oba();
    prijemceSKoncemStroje(*prijem, p.kod == 4 ? p.radek : "✗ zákazník relaci ukončil\n");
    EXPECT_GT(odeslanoSnimku(v.vystup()), 0) << v.oba();
    const std::string vystup = v.vystup();
    EXPECT_NE(vystup.find("Posílám skutečnou obrazovku (R1: nezmenšuji, "), std::string::npos) << v.oba();
  }
}

// The real screen's capture starts with the session; one that cannot start ends the transmitter at
// once with 1 and its line (here no X server is behind the customer's display).
TEST_F(VysilacVProstoru, SnimaniSeNerozjelo) {
  V_PROSTORU();
  auto prijem = prijemce();
  Program v(vysilac({"-obrazovka", "-seznameni", slozka, "-vterin", "0", "-viditelna=false"}), {"DISPLAY=:65534"});
  EXPECT_EQ(v.pockej(60s), 1) << v.oba() << prijem->oba();
  EXPECT_NE(v.vystup().find("✓ kanál otevřen, posílám\n"), std::string::npos) << v.oba();
  EXPECT_NE(v.chyby().find("\n✗ snímání se nerozjelo: "), std::string::npos) << v.oba();
}

// A window over the whole customer's screen that has the focus and notes the keys (as the
// customer's layout turns them into symbols) and the clicks that reach it.
class OknoZakaznika {
 public:
  explicit OknoZakaznika(const std::string& displej) : d_(XOpenDisplay(displej.c_str())) {
    if (!d_) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = KeyPressMask | ButtonPressMask;
    okno_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 640, 400, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d_, okno_);
    XSync(d_, False);
    XSetInputFocus(d_, okno_, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
  }
  ~OknoZakaznika() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ && okno_; }
  // Reads what came until `hotovo` holds or `max` passes.
  template <class F>
  bool cekej(F hotovo, std::chrono::milliseconds max = 30s) {
    const auto konec = std::chrono::steady_clock::now() + max;
    for (;;) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == KeyPress) {
          char text[8];
          KeySym ks = NoSymbol;
          XLookupString(&e.xkey, text, sizeof text, &ks, nullptr);
          klavesy.push_back(ks);
        } else if (e.type == ButtonPress) {
          kliknuti.push_back({static_cast<int>(e.xbutton.button), e.xbutton.x, e.xbutton.y});
        }
      }
      if (hotovo()) return true;
      if (std::chrono::steady_clock::now() > konec) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::vector<KeySym> klavesy;
  std::vector<std::array<int, 3>> kliknuti;  // button, x, y

 private:
  Display* d_;
  Window okno_ = 0;
};

// The clipboard's text on a display, or empty.
std::string schrankaNa(const std::string& displej) {
  std::string text;
  if (testy::spustNaDispleji(displej, {"xclip", "-selection", "clipboard", "-o"}, &text) != 0) return {};
  return text;
}

bool schrankaBude(const std::string& displej, const std::string& text) {
  return testy::pockej([&] { return schrankaNa(displej) == text; }, 10s, 100ms);
}

// One session of the real roles carries the technician's input into the customer's screen: the
// pointer and a click land where they were made in the picture, physical keys (with Shift) turn
// into the customer's own layout's letters (Czech, with háčky), and the clipboard goes both ways;
// what the technician put there stays on the customer's clipboard after the session, handed to the
// clipboard manager at the end.
TEST_F(VysilacVProstoru, VstupyASchranka) {
  V_PROSTORU();
  testy::Xvfb zakaznik("640x400x24"), technik("1280x800x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  ASSERT_FALSE(technik.jmeno().empty());
  ASSERT_EQ(testy::spustNaDispleji(zakaznik.jmeno(), {"setxkbmap", "cz"}), 0);
  OknoZakaznika okno(zakaznik.jmeno());
  ASSERT_TRUE(okno.ok());

  auto prijem = prijemce({"-okno"}, {"DISPLAY=" + technik.jmeno()});
  Program v(vysilac({"-obrazovka", "-seznameni", slozka, "-vterin", "0", "-viditelna=false", "-pokyny"}),
            {"DISPLAY=" + zakaznik.jmeno()});
  ASSERT_TRUE(prijem->vypise("čas k prvnímu obrazu", 30s, true)) << v.oba() << prijem->oba();
  const std::string oknoTechnika = oknoPrijemce(technik.jmeno());
  ASSERT_FALSE(oknoTechnika.empty()) << v.oba() << prijem->oba();
  auto uTechnika = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xdotool");
    return testy::spustNaDispleji(technik.jmeno(), argv);
  };
  ASSERT_EQ(uTechnika({"windowfocus", "--sync", oknoTechnika}), 0);

  // The 640 × 400 screen is letterboxed into the 1280 × 800 window (the encoder scales it to 640 × 384,
  // so only the middle row is sure): a point there stands for half of it, give or take the rounding.
  auto blizko = [](int x, int y) { return std::abs(x - 150) <= 2 && std::abs(y - 200) <= 2; };
  ASSERT_EQ(uTechnika({"mousemove", "--window", oknoTechnika, "300", "400"}), 0);
  std::string kde;
  bool dosel = false;
  // Time, not tries: under load each xdotool run takes a while.
  for (const auto dokdy = std::chrono::steady_clock::now() + 30s; !dosel && std::chrono::steady_clock::now() < dokdy;
       std::this_thread::sleep_for(100ms)) {
    kde.clear();  // the runner appends what the program printed
    testy::spustNaDispleji(zakaznik.jmeno(), {"xdotool", "getmouselocation"}, &kde);
    int x = -1, y = -1;
    dosel = std::sscanf(kde.c_str(), "x:%d y:%d", &x, &y) == 2 && blizko(x, y);
  }
  EXPECT_TRUE(dosel) << kde << v.oba() << prijem->oba();
  ASSERT_EQ(uTechnika({"click", "3"}), 0);
  EXPECT_TRUE(okno.cekej([&] { return !okno.kliknuti.empty(); })) << v.oba();
  if (!okno.kliknuti.empty()) {
    EXPECT_EQ(okno.kliknuti[0][0], 3);
    EXPECT_TRUE(blizko(okno.kliknuti[0][1], okno.kliknuti[0][2])) << okno.kliknuti[0][1] << "," << okno.kliknuti[0][2];
  }

  // US keys on the technician's side; on the customer's Czech layout 2 3 4 5 are ě š č ř.
  ASSERT_EQ(uTechnika({"key", "a", "shift+a", "2", "3", "4", "5", "shift+2"}), 0);
  const std::vector<KeySym> cekane = {XK_a, XK_A, XK_ecaron, XK_scaron, XK_ccaron, XK_rcaron, XK_2};
  std::vector<KeySym> pismena;
  EXPECT_TRUE(okno.cekej([&] {
    pismena.clear();
    for (KeySym k : okno.klavesy) {
      if (!IsModifierKey(k)) pismena.push_back(k);
    }
    return pismena.size() >= cekane.size();
  })) << v.oba();
  EXPECT_EQ(pismena, cekane) << v.oba();

  // The clipboard: the customer's copy reaches the technician, and back.
  const std::string odZakaznika = "Žluťoučký kůň úpěl ďábelské ódy", odTechnika = "heslo: ščřžý";
  ASSERT_EQ(testy::spustNaDispleji(zakaznik.jmeno(), {"xclip", "-selection", "clipboard", "-i"}, nullptr, &odZakaznika),
            0);
  EXPECT_TRUE(schrankaBude(technik.jmeno(), odZakaznika)) << schrankaNa(technik.jmeno()) << v.oba() << prijem->oba();
  ASSERT_EQ(testy::spustNaDispleji(technik.jmeno(), {"xclip", "-selection", "clipboard", "-i"}, nullptr, &odTechnika),
            0);
  ASSERT_TRUE(schrankaBude(zakaznik.jmeno(), odTechnika)) << schrankaNa(zakaznik.jmeno()) << v.oba() << prijem->oba();
  EXPECT_EQ(v.pockej(0ms), -1) << v.oba();

  // The session ends (its parent's end instruction): the transmitter's text goes to the customer's
  // clipboard manager, so it is still there once the transmitter is gone.
  schranka::zkousky::SpravceSchranky spravce(zakaznik.jmeno());
  v.napis("vorlanex-konec:technik\n");
  EXPECT_EQ(v.pockej(30s), 5) << v.oba();
  EXPECT_NE(v.chyby().find("\nschránka: text předán správci schránky\n"), std::string::npos) << v.oba();
  EXPECT_EQ(spravce.ulozeno(), 1);
  EXPECT_EQ(schrankaNa(zakaznik.jmeno()), odTechnika);
}

// A break of the path (every UDP datagram in the namespace dropped) until the connection is given up
// as lost; the restore through the signalling folder brings the session back once the path is there
// again, and frames flow on. The path comes back as soon as the restore starts: the receiver ends a
// session that is not connected 60 s after its answer (a console receiver without a window ends at
// 90 s anyway), so a fixed longer break would leave the restore only what a loaded machine spares.
TEST_F(VysilacVProstoru, PrestavkaSeObnovi) {
  V_PROSTORU();
  testy::ZahazovaniUdp zahazovani;
  ASSERT_TRUE(zahazovani.ok());
  auto prijem = prijemce();
  Program v(vysilac({"-seznameni", slozka, "-vterin", "300", "-fps", "5", "-velikost", "1"}), {});
  ASSERT_TRUE(v.vypise("✓ kanál otevřen, posílám")) << v.oba() << prijem->oba();
  auto spojeno = [&] {
    const std::string s = v.vystup();
    int n = 0;
    for (std::size_t i = 0; (i = s.find("  spojení: connected\n", i)) != std::string::npos; ++i) ++n;
    return n;
  };
  const int predtim = spojeno();
  ASSERT_TRUE(zahazovani.nastav(100));
  const bool ztraceno =
      testy::pockej([&] { return v.vystup().find("\n  spojení ztraceno: ") != std::string::npos; }, 60s, 200ms);
  ASSERT_TRUE(zahazovani.nastav(0));
  ASSERT_TRUE(ztraceno) << v.oba() << prijem->oba();
  EXPECT_NE(v.vystup().find("\n  čekám na návrat spojení (nejdéle 35s)\n"), std::string::npos) << v.oba();
  // The restore reports its success a moment after the state turns connected: wait for both.
  auto obnoveno = [&] { return v.chyby().find("\n  ✓ spojení obnoveno\n") != std::string::npos; };
  const auto konec = std::chrono::steady_clock::now() + 90s;
  while ((spojeno() == predtim || !obnoveno()) && v.pockej(0ms) < 0 && std::chrono::steady_clock::now() < konec) {
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GT(spojeno(), predtim) << v.oba() << prijem->oba();
  // The path failed inside the break, so it was the restore that brought it back.
  EXPECT_NE(v.vystup().find("\n  spojení ztraceno: "), std::string::npos) << v.oba();
  EXPECT_TRUE(obnoveno()) << v.oba();
  // Frames reach the receiver again: its per-second line counts them.
  const std::size_t dosud = prijem->chyby().size();
  const std::regex snimky("\n +[1-9][0-9]* snímků/s ");
  EXPECT_TRUE(testy::pockej([&] { return std::regex_search(prijem->chyby().substr(dosud), snimky); }, 30s, 200ms))
      << v.oba() << prijem->oba();
  EXPECT_EQ(v.pockej(0ms), -1) << v.oba() << prijem->oba();
  EXPECT_EQ(prijem->pockej(0ms), -1) << prijem->oba();
}

// A picture that stops leaving while ICE stays connected, as in an hour's run that stalled: only the
// DTLS application data the transmitter sends toward the technician vanish for 20 s; STUN and all
// the technician sends pass, so the transmitter keeps hearing its peer. No state event reports
// that break: the transmitter sees its picture stand and offers the restore, and the technician,
// whose picture stands too, answers it. The new ICE generation carries the picture again.
TEST_F(VysilacVProstoru, ZaseknutyObrazSeObnovi) {
  V_PROSTORU();
  testy::ZahazovaniUdp zahazovani(testy::ZahazovaniUdp::Hak::Prichozi);
  ASSERT_TRUE(zahazovani.ok());
  auto prijem = prijemce();
  Program v(vysilac({"-seznameni", slozka, "-vterin", "300", "-fps", "10", "-velikost", "2"}), {});
  ASSERT_TRUE(v.vypise("✓ kanál otevřen, posílám")) << v.oba() << prijem->oba();
  const std::regex snimky("\n +[1-9][0-9]* snímků/s ");
  ASSERT_TRUE(testy::pockej([&] { return std::regex_search(prijem->chyby(), snimky); }, 30s, 200ms)) << prijem->oba();

  const std::vector<int> porty = testy::udpPortyProcesu(v.pid());
  ASSERT_FALSE(porty.empty());
  ASSERT_TRUE(zahazovani.jenDataDtlsZ(porty));
  const auto odPoruchy = std::chrono::steady_clock::now();
  const bool nabidl = testy::pockej(
      [&] { return v.vystup().find("\n  spojení ztraceno: obraz neodchází 10s\n") != std::string::npos; }, 20s, 200ms);
  const std::size_t dosud = prijem->chyby().size();
  std::this_thread::sleep_until(odPoruchy + 20s);
  ASSERT_TRUE(zahazovani.nastav(0));
  ASSERT_TRUE(nabidl) << v.oba() << prijem->oba();
  EXPECT_NE(v.chyby().find("\n✗ obraz neodchází "), std::string::npos) << v.oba();
  // The technician's side was waiting to answer: its own watch saw the picture stand.
  EXPECT_NE(prijem->chyby().find("✗ obraz stojí 5s a sonda zůstala bez odpovědi — obnovuji spojení"), std::string::npos)
      << prijem->oba();
  EXPECT_TRUE(v.vypise("  ✓ spojení obnoveno", 60s, true)) << v.oba() << prijem->oba();
  EXPECT_TRUE(prijem->vypise("  ✓ spojení obnoveno", 60s, true)) << v.oba() << prijem->oba();
  EXPECT_TRUE(testy::pockej([&] { return std::regex_search(prijem->chyby().substr(dosud), snimky); }, 30s, 200ms))
      << v.oba() << prijem->oba();
  EXPECT_EQ(v.pockej(0ms), -1) << v.oba() << prijem->oba();
  EXPECT_EQ(prijem->pockej(0ms), -1) << prijem->oba();
}

// Faults while a session runs, with both real ends: the technician's receiver in its window, the
// transmitter sending its test frames through the shared folder. A break of the path (all UDP in
// the namespace dropped) short of ICE's failure comes back by itself; a longer one is either
// restored (frames flow again) or ends both ends as a lost connection, with their lines and codes;
// a killed transmitter ends the technician's side the same way once the restore finds nobody. A
// break while the two ends first connect is not restored (there is nothing to restore yet): when
// the first checks fail within it, the connect time-outs end both. No process of the session
// outlives it.
struct PoruchaRelace {
  const char* jmeno;
  zaklad::Trvani vypadek;    // zero: the transmitter is killed instead
  bool samo;                 // must come back without a restore
  bool predObrazem = false;  // the break begins before the two ends first connect
};

class PoruchyRelace : public VysilacVProstoru, public ::testing::WithParamInterface<PoruchaRelace> {
 protected:
  // Processes whose command line names the session's folder (both ends do, nothing else does).
  std::vector<std::string> procesyRelace() const {
    std::vector<std::string> out;
    std::error_code e;
    for (const auto& d : std::filesystem::directory_iterator("/proc", e)) {
      std::ifstream f(d.path() / "cmdline", std::ios::binary);
      std::string radek((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      std::replace(radek.begin(), radek.end(), '\0', ' ');
      if (radek.find(slozka) != std::string::npos) out.push_back(d.path().filename().string() + ": " + radek);
    }
    return out;
  }
};

TEST_P(PoruchyRelace, BeziciRelace) {
  V_PROSTORU();
  const PoruchaRelace& p = GetParam();
  testy::Xvfb technik("1280x800x24");
  ASSERT_FALSE(technik.jmeno().empty());
  // Before the first connection the datagrams vanish on arrival, as on a broken network: a send
  // error would fail the first checks at once.
  testy::ZahazovaniUdp zahazovani(p.predObrazem ? testy::ZahazovaniUdp::Hak::Prichozi
                                                : testy::ZahazovaniUdp::Hak::Odchozi);
  ASSERT_TRUE(zahazovani.ok());
  if (p.predObrazem) { ASSERT_TRUE(zahazovani.nastav(100)); }
  auto prijem = prijemce({"-okno"}, {"DISPLAY=" + technik.jmeno()});
  Program v(vysilac({"-seznameni", slozka, "-vterin", "600", "-fps", "5", "-velikost", "1"}), {});
  if (!p.predObrazem) {
    ASSERT_TRUE(v.vypise("✓ kanál otevřen, posílám")) << v.oba() << prijem->oba();
    ASSERT_TRUE(prijem->vypise("čas k prvnímu obrazu", 30s, true)) << v.oba() << prijem->oba();
  }

  if (p.vypadek == zaklad::Trvani{}) {
    v.zabij();
  } else {
    ASSERT_TRUE(zahazovani.nastav(100));
    std::this_thread::sleep_for(p.vypadek);
    ASSERT_TRUE(zahazovani.nastav(0));
  }
  const std::size_t dosud = prijem->chyby().size();
  // Carries on: frames reach the window again (its per-second line counts them), with the
  // transmitter still sending.
  const std::regex snimky("\n +[1-9][0-9]* snímků/s ");
  const bool dal = p.vypadek != zaklad::Trvani{} &&
                   testy::pockej(
                       [&] {
                         return std::regex_search(prijem->chyby().substr(dosud), snimky) || prijem->pockej(0ms) != -1 ||
                                v.pockej(0ms) != -1;
                       },
                       150s, 200ms) &&
                   prijem->pockej(0ms) == -1 && v.pockej(0ms) == -1;
  const bool ztraceno = v.vystup().find("\n  spojení ztraceno: ") != std::string::npos;
  RecordProperty("prubeh", !dal ? "relace skončila" : ztraceno ? "obnovena" : "vrátila se sama");
  if (p.samo) {
    EXPECT_TRUE(dal) << v.oba() << prijem->oba();
    EXPECT_FALSE(ztraceno) << v.oba();
    EXPECT_EQ(v.chyby().find("obnova spojení"), std::string::npos) << v.oba();
  }
  if (dal) {
    // Restored or back by itself; the technician then closes the window and both end well.
    if (ztraceno) { EXPECT_TRUE(v.vypise("  ✓ spojení obnoveno", 30s, true)) << v.oba(); }
    std::string okna;
    ASSERT_EQ(testy::spustNaDispleji(technik.jmeno(), {"xdotool", "search", "--name", "^Vzdálená plocha"}, &okna), 0);
    ASSERT_TRUE(testy::zavriOkno(technik.jmeno(), std::stoul(okna)));
    EXPECT_EQ(prijem->pockej(30s), 0) << prijem->oba();
    EXPECT_EQ(v.pockej(30s), 0) << v.oba();
  } else if (p.predObrazem) {
    // Never connected, so nothing to restore: the connect time-outs end both, each with its line.
    EXPECT_EQ(prijem->pockej(150s), 1) << v.oba() << prijem->oba();
    EXPECT_NE(prijem->chyby().find("✗ spojení se nenavázalo do 1m0s (stav "), std::string::npos) << prijem->oba();
    EXPECT_NE(prijem->chyby().find("✗ nedorazil žádný snímek\n"), std::string::npos) << prijem->oba();
    EXPECT_EQ(v.pockej(150s), 1) << v.oba();
    EXPECT_NE(v.chyby().find("\n✗ kanál se neotevřel do 45s\n"), std::string::npos) << v.oba();
  } else {
    // Lost: the technician is told, and the transmitter (when alive) ends as a lost connection.
    EXPECT_EQ(prijem->pockej(150s), 1) << v.oba() << prijem->oba();
    EXPECT_NE(prijem->chyby().find("✗ spojení se přerušilo a nepodařilo se obnovit\n"), std::string::npos)
        << prijem->oba();
    if (p.vypadek != zaklad::Trvani{}) {
      EXPECT_EQ(v.pockej(150s), 6) << v.oba();
      EXPECT_TRUE(ztraceno) << v.oba();
    }
  }
  EXPECT_TRUE(testy::pockej([&] { return procesyRelace().empty(); }, 10s)) << testing::PrintToString(procesyRelace());
}

INSTANTIATE_TEST_SUITE_P(Poruchy, PoruchyRelace,
                         ::testing::Values(PoruchaRelace{"Vypadek5s", 5s, true},
                                           PoruchaRelace{"Vypadek20s", 20s, false},
                                           PoruchaRelace{"Vypadek90s", 90s, false},
                                           PoruchaRelace{"ZabityVysilac", {}, false},
                                           PoruchaRelace{"PredObrazem5s", 5s, false, true},
                                           PoruchaRelace{"PredObrazem20s", 20s, false, true}),
                         [](const auto& i) { return std::string(i.param.jmeno); });

// A detailed screen that changes every second (2 × 2 cells in two shades at random, a new colour and
// pattern each time) makes frames larger than the technician's side takes in one message; each must
// still go out whole: the channel refuses none of them (see dobehniBezOdmitnuti).
TEST_F(VysilacVProstoru, PodrobnyObrazBezZtrat) {
  V_PROSTORU();
  testy::Xvfb zakaznik("1920x1080x24"), technik("1280x800x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  ASSERT_FALSE(technik.jmeno().empty());
  zaklad::Signal dost;
  auto zmen = std::make_shared<std::atomic<int>>(0);
  testy::Smycka kresleni(dost, [d = zakaznik.jmeno(), dost, zmen] {
    Display* x = XOpenDisplay(d.c_str());
    if (!x) return;
    const int s = DefaultScreen(x), w = DisplayWidth(x, s), h = DisplayHeight(x, s);
    XImage* obraz = XCreateImage(x, DefaultVisual(x, s), static_cast<unsigned>(DefaultDepth(x, s)), ZPixmap, 0,
                                 static_cast<char*>(std::malloc(static_cast<std::size_t>(w) * h * 4)),
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    GC gc = XCreateGC(x, DefaultRootWindow(x), 0, nullptr);
    std::uint32_t n = 2463534242u;
    auto dalsi = [&n] {
      n ^= n << 13;
      n ^= n >> 17;
      n ^= n << 5;
      return n;
    };
    while (!dost.zavreny()) {
      const unsigned long barva = (dalsi() & 0xffffff) | 0x404040, tmava = (barva >> 1) & 0x7f7f7f;
      for (int y = 0; y + 1 < h; y += 2) {
        for (int x0 = 0; x0 + 1 < w; x0 += 2) {
          const unsigned long p = dalsi() & 1 ? barva : tmava;
          for (int k = 0; k < 4; ++k) XPutPixel(obraz, x0 + k % 2, y + k / 2, p);
        }
      }
      XPutImage(x, DefaultRootWindow(x), gc, obraz, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      XSync(x, False);
      ++*zmen;
      for (int i = 0; i < 10 && !dost.zavreny(); ++i) std::this_thread::sleep_for(100ms);
    }
    XFreeGC(x, gc);
    XDestroyImage(obraz);
    XCloseDisplay(x);
  });
  auto prijem = prijemce({"-okno"}, {"DISPLAY=" + technik.jmeno()});
  Program v(vysilac({"-obrazovka", "-seznameni", slozka, "-vterin", "0", "-viditelna=false"}),
            {"DISPLAY=" + zakaznik.jmeno()});
  ASSERT_TRUE(prijem->vypise("čas k prvnímu obrazu", 30s, true)) << v.oba() << prijem->oba();
  dobehniBezOdmitnuti(v, *prijem, technik.jmeno(), kresleni, *zmen);
}

// The capture starts before the technician answers and holds its last key frame and what followed
// until the picture channel opens. Here the answer comes late (the test carries the offer and the
// answer between the two sides' folders), so several frames wait: they arrive whole, the key frame
// first, and the receiver never shows a broken picture (before, only the last of them left through
// the one-frame mailbox, a frame nothing could be decoded from).
TEST_F(VysilacVProstoru, DrzeneSnimkyPrijdouCele) {
  V_PROSTORU();
  testy::Xvfb zakaznik("640x400x24"), technik("1280x800x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  ASSERT_FALSE(technik.jmeno().empty());
  zaklad::Signal dost;
  auto zmen = std::make_shared<std::atomic<int>>(0);
  testy::Smycka kresleni(dost, menPozadi(zakaznik.jmeno(), dost, zmen));
  // Written beside and renamed, as the exchange writes: a reader never sees half a file.
  const auto prenes = [](const std::string& z, const std::string& kam) {
    std::filesystem::copy_file(z, kam + ".novy");
    std::filesystem::rename(kam + ".novy", kam);
  };
  const std::string stroj = slozka + "/stroj";
  auto prijem = prijemce({"-okno"}, {"DISPLAY=" + technik.jmeno()});
  Program v(vysilac({"-obrazovka", "-seznameni", stroj, "-vterin", "0", "-viditelna=false"}),
            {"DISPLAY=" + zakaznik.jmeno()});
  ASSERT_TRUE(v.vypise("Nabídka uložena, čekám na druhou stranu…")) << v.oba();
  // Three seconds of a changing picture before the technician hears of the machine.
  const int od = zmen->load();
  ASSERT_TRUE(testy::pockej([&] { return *zmen >= od + 30; }, 30s, 50ms));
  prenes(stroj + "/nabidka.json", slozka + "/nabidka.json");
  ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(slozka + "/odpoved.json"); }, 30s, 50ms))
      << prijem->oba();
  prenes(slozka + "/odpoved.json", stroj + "/odpoved.json");
  ASSERT_TRUE(prijem->vypise("čas k prvnímu obrazu", 30s, true)) << v.oba() << prijem->oba();
  dobehniBezOdmitnuti(v, *prijem, technik.jmeno(), kresleni, *zmen);
  EXPECT_EQ(prijem->vystup().find("  rozbitý obraz"), std::string::npos) << v.oba() << prijem->oba();
}

// With -vterin the real screen goes on while the technician's pulses come, and ends (code 0, the
// end step among the closing steps) once they have been silent that long.
TEST_F(VysilacVProstoru, TichoNaPulsu) {
  V_PROSTORU();
  testy::Xvfb zakaznik("640x400x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  // A screen that keeps changing: the receiver reports the frames of each second that brought some.
  zaklad::Signal dost;
  testy::Smycka kresleni(dost, menPozadi(zakaznik.jmeno(), dost, std::make_shared<std::atomic<int>>(0)));
  auto prijem = prijemce();
  Program v(vysilac({"-obrazovka", "-seznameni", slozka, "-vterin", "3", "-viditelna=false"}),
            {"DISPLAY=" + zakaznik.jmeno()});
  ASSERT_TRUE(v.vypise("✓ kanál otevřen, posílám")) << v.oba() << prijem->oba();
  // Frames in five of the receiver's seconds: more than the 3 s of silence the transmitter allows
  // have passed since it began to wait for the pulses.
  const std::regex sekunda("\n +[1-9][0-9]* snímků/s ");
  auto sekund = [&] {
    const std::string s = prijem->chyby();
    return std::distance(std::sregex_iterator(s.begin(), s.end(), sekunda), std::sregex_iterator());
  };
  ASSERT_TRUE(testy::pockej([&] { return sekund() >= 5 || v.pockej(0ms) != -1; }, 60s, 100ms))
      << v.oba() << prijem->oba();
  ASSERT_EQ(v.pockej(0ms), -1) << "pulsy technika relaci nedržely\n" << v.oba();
  kresleni.zastav();
  prijem->zastav();
  EXPECT_EQ(v.pockej(20s), 0) << v.oba();
  EXPECT_NE(v.chyby().find("upozornění: vypnuté — zákazník neuvidí, že je někdo připojený\n"), std::string::npos)
      << v.oba();
  EXPECT_NE(v.chyby().find("✗ technik se 3s neozval, končím relaci\n"), std::string::npos) << v.oba();
  EXPECT_GT(odeslanoSnimku(v.vystup()), 0) << v.oba();
}

}  // namespace
