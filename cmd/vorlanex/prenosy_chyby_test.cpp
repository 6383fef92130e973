// File transfers between the real roles when something goes wrong: a full disk on the receiving
// side, a missing target folder, the customer switching file transfer off while a file moves, the
// file channel closing in the middle of an upload. The transmitter runs as a program (user 1000) in
// the test's own network and mount namespaces, the technician's side in this process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "prenosy_test.hpp"
#include "program_test.hpp"
#include "testy/https.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using zkouska::naplnSoubor;
using zkouska::predej;
using zkouska::Uzivatel;

// One veth address for ICE and the machine's folders.
bool pripravProstor(const std::string& veth, const std::string& adresa) {
  if (!testy::vethPar(veth, adresa)) return false;
  testy::duverujTestoveCA();
  return zkouska::pripravSlozkyStroje();
}

struct MalyDisk {
  fs::path kde;
  bool ok = false;
  MalyDisk(fs::path k, std::size_t bajtu, std::string_view prava = "mode=0755,uid=1000,gid=1000") : kde(std::move(k)) {
    fs::create_directories(kde);
    const std::string volby = "size=" + std::to_string(bajtu) + "," + std::string(prava);
    ok = ::mount("none", kde.c_str(), "tmpfs", 0, volby.c_str()) == 0;
  }
  ~MalyDisk() {
    if (ok) ::umount2(kde.c_str(), MNT_DETACH);
  }
};

std::string obsah(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> slozka(const fs::path& p) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(p)) v.push_back(e.path().filename().string());
  std::ranges::sort(v);
  return v;
}

// The names in a folder that end so (part files ".cast", records ".json").
std::vector<std::string> konciNa(const fs::path& p, std::string_view pripona) {
  std::vector<std::string> v;
  if (!fs::exists(p)) return v;
  for (auto& j : slozka(p)) {
    if (j.ends_with(pripona)) v.push_back(j);
  }
  return v;
}
std::size_t castiV(const fs::path& p) { return konciNa(p, ".cast").size(); }
std::size_t zapisuV(const fs::path& p) { return konciNa(p, ".json").size(); }

// What the panel is told: every report, and the bytes of the last one.
struct Panel {
  struct Hlaseni {
    std::string jmeno, text;
    std::uint8_t druh = 0;
  };
  // The technician's file side the panel hears from (the session's surface is handed it).
  const std::shared_ptr<prikazy::StavSouboruTechnika> soubory = std::make_shared<prikazy::StavSouboruTechnika>();
  prikazy::StavSouboruTechnika& strana = *soubory;
  std::mutex m;
  std::vector<Hlaseni> vsechna;
  std::atomic<std::uint64_t> doslo = 0;

  Panel() {
    prikazy::PriPrenosuSouboru(strana, [this](const std::string& jmeno, const std::string& text, std::uint64_t hotovo,
                                              std::uint64_t, std::uint8_t druh, double, prikazy::CisloPrenosu) {
      doslo = hotovo;
      std::lock_guard l(m);
      vsechna.push_back({jmeno, text, druh});
    });
  }
  ~Panel() { prikazy::PriPrenosuSouboru(strana, {}); }
  // The reports of `jmeno` that end its transfer (all but the running ones), once one came.
  std::vector<Hlaseni> konce(const std::string& jmeno, std::chrono::seconds max = 120s) {
    std::vector<Hlaseni> v;
    testy::vyckej([&] { return !(v = hned(jmeno)).empty(); }, max);
    return v;
  }
  std::vector<Hlaseni> hned(const std::string& jmeno) {
    std::lock_guard l(m);
    std::vector<Hlaseni> v;
    for (auto& h : vsechna) {
      if (h.jmeno == jmeno && h.druh != prikazy::DruhBezi) v.push_back(h);
    }
    return v;
  }
};

// One session: the technician's side in this process on the console receiver's surface (its
// window on the test's display), the transmitter as user 1000 for an organisation (only then do
// both ends resume). The transmitter sends small test frames until the test ends it (with -vterin 0
// the session would end at once, whatever transfer still runs). Once the file channel is open the
// panel turns to the session, so the negotiation runs.
struct RelacePrenosu {
  prikazy::StavSouboruTechnika& strana;
  testy::SignalizacniSluzba sluzba;
  std::shared_ptr<prikazy::vychoziPlocha> plocha;
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread relace;
  std::unique_ptr<testy::Program> v;

  RelacePrenosu(Panel& panel, const std::string& displej, const std::string& domov)
      : strana(panel.strana), plocha(std::make_shared<prikazy::vychoziPlocha>(panel.soubory)) {
    sluzba.prijimejKlic("klic-prenosu");
    prikazy::NastavVychoziPlochu([p = plocha] { return p; });
    prikazy::VolbyPrijemce volby;
    volby.Sluzba = sluzba.adresa();
    volby.Relace = "prenosy";
    volby.Klic = "klic-prenosu";
    volby.Cekat = 30s;
    volby.Oknem = true;
    relace = std::jthread([this, volby] { vysledek = prikazy::PrijmiSVolbami(volby); });
    if (!testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 20s)) {
      ADD_FAILURE() << "technik nezačal čekat na stroj";
    }
    v = std::make_unique<testy::Program>(
        std::vector<std::string>{"/usr/bin/setpriv",
                                 "--reuid=1000",
                                 "--regid=1000",
                                 "--clear-groups",
                                 VORLANEX,
                                 "vysilac",
                                 "-sluzba",
                                 sluzba.adresa(),
                                 "-relace",
                                 "prenosy",
                                 "-vterin",
                                 "3600",
                                 "-fps",
                                 "5",
                                 "-velikost",
                                 "1",
                                 "-viditelna=false",
                                 "-firma",
                                 "Firma",
                                 "-pokyny"},
        std::vector<std::string>{"DISPLAY=" + displej, "SEZNAMENI_KLIC=klic-prenosu", "HOME=" + domov,
                                 "XDG_CONFIG_HOME=" + domov + "/.config", "XDG_STATE_HOME=" + domov + "/.local/state"});
  }
  // The technician closes the window: both ends finish.
  ~RelacePrenosu() {
    plocha->Zavri();
    if (relace.joinable()) relace.join();
    v->pockej(20s);
    v->zabij();
    prikazy::AktivujKanalSouboru(strana, nullptr);
  }
  void otevri(const std::string& slozka) {
    ASSERT_TRUE(testy::pockej([&] { return prikazy::ZadejVolno(strana, slozka).has_value(); }, 30s)) << v->oba();
    prikazy::AktivujKanalSouboru(strana, prikazy::kanalNavazani(strana).kanal);
    ASSERT_TRUE(testy::pockej([&] { return prikazy::JeVyjednano(strana); }, 20s)) << v->oba();
    ASSERT_TRUE(prikazy::UmiProtistranaObnovu(strana)) << v->oba();
  }
};

// Folders of one test: the machine's home and files (user 1000's), the technician's files and data.
struct Prostor {
  testy::Xvfb zakaznik{"1280x720x24"};
  testy::DocasnaSlozka domovStroje, stroj, technik, dataTechnika;
  testy::Promenna xdg{"XDG_CONFIG_HOME", dataTechnika.cesta()}, xdgStav{"XDG_STATE_HOME", dataTechnika.cesta()};
  fs::path zapisyTechnika() const { return dataTechnika / "vorlanex/prenosy"; }
  // The transmitter's (user 1000's, from its XDG_STATE_HOME).
  fs::path zapisyStroje() const { return domovStroje / ".local/state/vorlanex/prenosy-stroje"; }
};

#define PRIPRAV_PROSTOR(veth, adresa)                                        \
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru(); \
  ASSERT_TRUE(pripravProstor(veth, adresa));                                 \
  Prostor p;                                                                 \
  ASSERT_FALSE(p.zakaznik.jmeno().empty());                                  \
  predej(p.domovStroje.cesta());                                             \
  predej(p.stroj.cesta())

// A full disk on the receiving side, both ways: one failure report with the system's reason, no
// part file or record left behind on either side (what fitted would only hold the disk, so a file
// that fits goes in next), what was on the disk before stays whole. Into a folder that is not
// there: one failure under the upload's name, nothing left running.
TEST(PrenosyChyby, PlnyDiskAChybejiciSlozka) {
  PRIPRAV_PROSTOR("vpd", "10.203.4.1/24");
  const fs::path maly = p.technik / "maly", malyStroje = p.stroj / "maly";
  MalyDisk disk(maly, 1u << 20), diskStroje(malyStroje, 1u << 20);
  ASSERT_TRUE(disk.ok && diskStroje.ok);
  for (const auto& k : {maly, malyStroje}) {
    std::ofstream(k / "drive.txt") << "bylo tu drive";
    ASSERT_EQ(::chown((k / "drive.txt").c_str(), Uzivatel, Uzivatel), 0);
  }
  naplnSoubor(p.stroj / "velky.bin", 3u << 20);
  naplnSoubor(p.technik / "nahoru.bin", 3u << 20);
  Panel panel;
  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));

  ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, p.stroj.cesta(), "velky.bin", maly.string()));
  auto k = panel.konce("velky.bin");
  ASSERT_EQ(k.size(), 1u) << r.v->oba();
  EXPECT_EQ(k[0].druh, prikazy::DruhSelhalo);
  EXPECT_NE(k[0].text.find("na disku není místo"), std::string::npos) << k[0].text;
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  EXPECT_EQ(slozka(maly), std::vector<std::string>{"drive.txt"});
  EXPECT_EQ(obsah(maly / "drive.txt"), "bylo tu drive");
  EXPECT_EQ(zapisuV(p.zapisyTechnika()), 0u);
  // The machine drops its record of the cancelled download on its sending task, after the
  // technician's side has stopped.
  EXPECT_TRUE(testy::pockej([&] { return zapisuV(p.zapisyStroje()) == 0; }, 20s)) << r.v->oba();

  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "nahoru.bin", malyStroje.string()));
  k = panel.konce("nahoru.bin");
  ASSERT_GE(k.size(), 1u) << r.v->oba();
  EXPECT_EQ(k[0].druh, prikazy::DruhSelhalo);
  EXPECT_NE(k[0].text.find("na disku není místo"), std::string::npos) << k[0].text;
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  EXPECT_EQ(panel.hned("nahoru.bin").size(), 1u);
  EXPECT_EQ(obsah(malyStroje / "drive.txt"), "bylo tu drive");
  EXPECT_FALSE(fs::exists(malyStroje / "nahoru.bin"));
  EXPECT_EQ(castiV(malyStroje), 0u);
  EXPECT_EQ(zapisuV(p.zapisyStroje()), 0u);
  EXPECT_TRUE(testy::pockej([&] { return zapisuV(p.zapisyTechnika()) == 0; }, 20s));
  naplnSoubor(p.technik / "vejde.bin", 600u << 10);
  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "vejde.bin", malyStroje.string()));
  k = panel.konce("vejde.bin");
  ASSERT_EQ(k.size(), 1u) << r.v->oba();
  EXPECT_EQ(k[0].druh, prikazy::DruhHotovo) << k[0].text;
  EXPECT_TRUE(obsah(malyStroje / "vejde.bin") == obsah(p.technik / "vejde.bin"));

  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "nahoru.bin", p.stroj / "neni"));
  k = panel.konce("nahoru.bin");
  ASSERT_TRUE(testy::pockej([&] { return panel.hned("nahoru.bin").size() >= 2; }, 60s)) << r.v->oba();
  EXPECT_EQ(panel.hned("nahoru.bin")[1].text, p.stroj / "neni" + ": soubor nebo složka neexistuje");
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  EXPECT_EQ(panel.hned("nahoru.bin").size(), 2u);
  EXPECT_FALSE(fs::exists(p.stroj / "neni"));
}

// A source whose bytes already sent change while it is sent is never finished, nor can it be
// continued (a resume would start from byte 0 anyway): either way it fails once with its reason
// (never as cancelled), and neither side keeps a part or a record of it, so nothing is offered
// later that could only fail.
TEST(PrenosyChyby, ZmenenyZdrojNenechaNicNaZadneStrane) {
  PRIPRAV_PROSTOR("vpm", "10.203.12.1/24");
  naplnSoubor(p.stroj / "velky.bin", 16u << 20);
  naplnSoubor(p.technik / "nahoru.bin", 16u << 20);
  Panel panel;
  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
  const auto zmen = [](const fs::path& c) {
    std::fstream f(c, std::ios::in | std::ios::out | std::ios::binary);
    f << "přepsaný začátek";
    ASSERT_TRUE(f.good());
  };
  const std::string zmenen = "soubor se během přenosu změnil (asi se přepisuje) — zkus ho přenést znovu";
  const auto ohlaseno = [&](const std::string& jmeno, const std::string& text) {
    return testy::pockej(
        [&] {
          const auto k = panel.hned(jmeno);
          return !k.empty() && k.back().text == text && k.back().druh == prikazy::DruhSelhalo;
        },
        120s);
  };

  ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, p.stroj.cesta(), "velky.bin", p.technik.cesta()));
  ASSERT_TRUE(testy::pockej([&] { return panel.doslo >= (1u << 20); }, 60s, 0ms)) << r.v->oba();
  ASSERT_NO_FATAL_FAILURE(zmen(p.stroj / "velky.bin"));
  ASSERT_TRUE(ohlaseno("velky.bin", zmenen)) << r.v->oba();
  EXPECT_EQ(panel.hned("velky.bin").size(), 1u);
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  EXPECT_EQ(castiV(p.technik.cesta()), 0u);
  EXPECT_FALSE(fs::exists(p.technik / "velky.bin"));
  EXPECT_EQ(zapisuV(p.zapisyTechnika()), 0u);
  EXPECT_TRUE(testy::pockej([&] { return zapisuV(p.zapisyStroje()) == 0; }, 20s)) << r.v->oba();

  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "nahoru.bin", p.stroj.cesta()));
  ASSERT_TRUE(testy::pockej([&] { return panel.doslo >= (1u << 20); }, 60s, 0ms)) << r.v->oba();
  ASSERT_NO_FATAL_FAILURE(zmen(p.technik / "nahoru.bin"));
  ASSERT_TRUE(ohlaseno("nahoru.bin", "přenos selhal: " + zmenen)) << r.v->oba();
  EXPECT_EQ(panel.hned("nahoru.bin").size(), 1u);
  EXPECT_TRUE(testy::pockej([&] { return castiV(p.stroj.cesta()) == 0 && zapisuV(p.zapisyStroje()) == 0; }, 20s))
      << r.v->oba();
  EXPECT_FALSE(fs::exists(p.stroj / "nahoru.bin"));
  EXPECT_EQ(zapisuV(p.zapisyTechnika()), 0u);
}

// The customer switches file transfer off while a file moves each way: the transfer stops at once,
// the technician is told once, the half-received file and its record are gone on the receiving
// side, the transmitter says so in its log.
TEST(PrenosyChyby, OdebranePravoZastaviPrenos) {
  PRIPRAV_PROSTOR("vpp", "10.203.5.1/24");
  naplnSoubor(p.stroj / "velky.bin", 64u << 20);
  naplnSoubor(p.technik / "nahoru.bin", 64u << 20);
  ASSERT_EQ(::mkdir((p.stroj / "prijato").c_str(), 0755), 0);
  predej(p.stroj / "prijato");
  Panel panel;
  const std::string vypnout = prikazy::PokynPrava(prikazy::PravoSoubory, false);
  const std::string zapnout = prikazy::PokynPrava(prikazy::PravoSoubory, true);

  {
    RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
    ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
    ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, p.stroj.cesta(), "velky.bin", p.technik.cesta()));
    ASSERT_TRUE(testy::pockej([&] { return panel.doslo >= (1u << 20); }, 60s, 0ms)) << r.v->oba();
    r.v->napis(vypnout);
    // The stop, then the machine's reason, which the panel shows last.
    ASSERT_TRUE(testy::pockej([&] { return panel.hned("velky.bin").size() >= 2; }, 30s)) << r.v->oba();
    const auto k = panel.hned("velky.bin");
    ASSERT_EQ(k.size(), 2u) << r.v->oba();
    EXPECT_EQ(k[0].text, "zrušeno — rozepsaný soubor smazán");
    EXPECT_EQ(k[0].druh, prikazy::DruhZruseno);
    EXPECT_EQ(k[1].text, "zákazník přenos souborů vypnul");
    EXPECT_EQ(k[1].druh, prikazy::DruhSelhalo);
    EXPECT_TRUE(
        r.v->vypise("soubory: zákazník přenos souborů vypnul — přenos se zastavuje a rozepsané se maže", 5s, true))
        << r.v->oba();
    EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
    EXPECT_EQ(castiV(p.technik.cesta()), 0u);
    EXPECT_FALSE(fs::exists(p.technik / "velky.bin"));
    EXPECT_EQ(zapisuV(p.zapisyTechnika()), 0u);
    // The machine closed the file channel: it is no longer the current one.
    EXPECT_TRUE(testy::pockej(
        [&] {
          auto s = prikazy::ZadejVolno(panel.strana, "/");
          return !s && s.error().text() == "kanál souborů není otevřený";
        },
        20s));
  }

  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "nahoru.bin", p.stroj.cesta(), "prijato"));
  ASSERT_TRUE(testy::pockej([&] { return castiV(p.stroj / "prijato") > 0 && zapisuV(p.zapisyStroje()) > 0; }, 60s))
      << r.v->oba();
  r.v->napis(vypnout);
  ASSERT_TRUE(testy::pockej([&] { return panel.hned("nahoru.bin").size() >= 2; }, 30s)) << r.v->oba();
  const auto k = panel.hned("nahoru.bin");
  EXPECT_EQ(k[0].text, "zrušeno");
  EXPECT_EQ(k[0].druh, prikazy::DruhZruseno);
  EXPECT_EQ(k[1].text, "zákazník přenos souborů vypnul");
  EXPECT_EQ(k[1].druh, prikazy::DruhSelhalo);
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  EXPECT_TRUE(testy::pockej([&] { return castiV(p.stroj / "prijato") == 0; }, 20s)) << r.v->oba();
  EXPECT_EQ(zapisuV(p.zapisyStroje()), 0u);
  EXPECT_EQ(slozka(p.stroj / "prijato"), std::vector<std::string>{});
  EXPECT_EQ(panel.hned("nahoru.bin").size(), 2u);
  r.v->napis(zapnout);
  EXPECT_TRUE(r.v->vypise("soubory: zákazník přenos souborů zase povolil", 10s, true)) << r.v->oba();
}

// The file channel closes in the middle of a version-2 upload: the machine keeps the part file and
// its record for a later resume, nothing under the final name.
TEST(PrenosyChyby, ZavrenyKanalNechaNahravaniNavazatelne) {
  PRIPRAV_PROSTOR("vpk", "10.203.6.1/24");
  naplnSoubor(p.technik / "nahoru.bin", 64u << 20);
  Panel panel;
  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "nahoru.bin", p.stroj.cesta()));
  // Under way (the machine saved its record at the start).
  ASSERT_TRUE(testy::pockej([&] { return panel.doslo >= (1u << 20); }, 60s, 0ms)) << r.v->oba();
  prikazy::kanalNavazani(panel.strana).kanal->close();
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  ASSERT_TRUE(testy::pockej([&] { return zapisuV(p.zapisyStroje()) == 1; }, 20s)) << r.v->oba();
  EXPECT_EQ(castiV(p.stroj.cesta()), 1u) << r.v->oba();
  EXPECT_FALSE(fs::exists(p.stroj / "nahoru.bin"));
  EXPECT_EQ(zapisuV(p.zapisyTechnika()), 1u);  // the sender's own record stays too
  // The record names that part file and what is kept of it.
  const std::string zaznam = obsah(p.zapisyStroje() / konciNa(p.zapisyStroje(), ".json").at(0));
  const std::string cast = konciNa(p.stroj.cesta(), ".cast").at(0);
  EXPECT_NE(zaznam.find(cast), std::string::npos) << zaznam;
  EXPECT_GT(fs::file_size(p.stroj / cast), 0u);
  EXPECT_EQ(r.v->chyby().find("se neuložil"), std::string::npos) << r.v->chyby();
}

// The download's record cannot be saved any more after its start (its folder holds one record and
// no second beside it): the download goes on to a whole file; only the log says so.
TEST(PrenosyChyby, NeulozenyZapisStahovaniNezastavi) {
  PRIPRAV_PROSTOR("vpz", "10.203.9.1/24");
  MalyDisk zapisy(p.zapisyTechnika(), 4096, "mode=0700");
  ASSERT_TRUE(zapisy.ok);
  naplnSoubor(p.stroj / "velky.bin", 12u << 20);
  testy::ZachytLogu log;
  Panel panel;
  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
  ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, p.stroj.cesta(), "velky.bin", p.technik.cesta()));
  const auto k = panel.konce("velky.bin");
  ASSERT_EQ(k.size(), 1u) << r.v->oba();
  EXPECT_EQ(k[0].druh, prikazy::DruhHotovo) << k[0].text;
  EXPECT_TRUE(obsah(p.technik / "velky.bin") == obsah(p.stroj / "velky.bin"));
  const auto radky = log.radky();
  EXPECT_TRUE(std::ranges::any_of(
      radky, [](const std::string& r) { return r.find("soubory: stav přenosu se neuložil: ") != std::string::npos; }));
}

// The technician's own file cannot be opened (a named pipe) or read (this process's memory, which
// has nothing at its first address): the panel is told at once under its name, and nothing runs.
TEST(PrenosyChyby, NecitelnyVlastniSouborHnedSelze) {
  PRIPRAV_PROSTOR("vpc", "10.203.10.1/24");
  ASSERT_EQ(::mkfifo((p.technik / "roura").c_str(), 0644), 0);
  Panel panel;
  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
  struct Pripad {
    std::string slozka, jmeno, chyba;
  };
  for (const auto& [slozka, jmeno, chyba] : {Pripad{p.technik.cesta(), "roura", "není to obyčejný soubor"},
                                             Pripad{"/proc/" + std::to_string(::getpid()), "mem", "read /proc/"}}) {
    SCOPED_TRACE(jmeno);
    ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, slozka, jmeno, p.stroj.cesta()));
    const auto k = panel.konce(jmeno, 30s);
    ASSERT_EQ(k.size(), 1u) << r.v->oba();
    EXPECT_EQ(k[0].druh, prikazy::DruhSelhalo);
    EXPECT_TRUE(k[0].text.starts_with("přenos selhal: ")) << k[0].text;
    EXPECT_NE(k[0].text.find(chyba), std::string::npos) << k[0].text;
    EXPECT_TRUE(testy::pockej(
        [&] { return !prikazy::PrenosBezi(panel.strana) && prikazy::probihajiciSmerem(panel.strana, true).empty(); },
        20s));
    EXPECT_FALSE(fs::exists(p.stroj / jmeno));
  }
}

// Paths the technician sends come back in the transmitter's log lines as text, never as lines of
// their own: a line break and a "✗" there would read as the transmitter's own complaint.
TEST(PrenosyChyby, CestyTechnikaNepisouRadkyDoLogu) {
  PRIPRAV_PROSTOR("vpl", "10.203.11.1/24");
  std::ofstream(p.technik / "a.txt") << "a";
  Panel panel;
  std::atomic<int> vysledku = 0;
  prikazy::PriVysledkuAkce(panel.strana, [&](bool, const std::string&) { ++vysledku; });
  RelacePrenosu r(panel, p.zakaznik.jmeno(), p.domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(p.stroj.cesta()));
  const std::string podvrh = "/neni\n✗ podvrh";
  ASSERT_TRUE(prikazy::SmazSoubor(panel.strana, podvrh, "x"));
  ASSERT_TRUE(prikazy::PrejmenujSoubor(panel.strana, podvrh, "x", "y"));
  ASSERT_TRUE(prikazy::ZadejVypisSouboru(panel.strana, podvrh, "", false));
  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, p.technik.cesta(), "a.txt", podvrh));
  // The channel is ordered: once the upload's refusal is back, every request before it was logged.
  ASSERT_EQ(panel.konce("a.txt", 30s).size(), 1u) << r.v->oba();
  EXPECT_TRUE(testy::pockej([&] { return vysledku == 2; }, 20s));
  prikazy::PriVysledkuAkce(panel.strana, {});
  const std::string vse = r.v->vystup() + r.v->chyby();
  std::size_t escapovanych = 0;
  for (std::size_t i = 0; (i = vse.find("/neni\\n✗ podvrh", i)) != std::string::npos; ++i) ++escapovanych;
  EXPECT_GE(escapovanych, 4u) << vse;
  std::istringstream radky(vse);
  for (std::string radek; std::getline(radky, radek);) {
    EXPECT_FALSE(zaklad::orizniMezery(radek).starts_with("✗")) << radek;
  }
}

}  // namespace
