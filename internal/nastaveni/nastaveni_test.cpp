/*
 * Drives the settings module through its public calls and checks what lands in memory, in the file
 * and in the log. The record and the folder are shared by the whole process, and Otevri replaces
 * both, so a test that reads or writes through the module opens its own folder first. What one
 * test leaves in the module stays there until the next Otevri. The shortcut tests at the end work
 * on local records alone and need neither a folder nor any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "nastaveni/nastaveni.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

using namespace nastaveni;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string obsah(const std::string& cesta) {
  std::ifstream f(cesta);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Decodes the text itself, not the file, so the range checks and the per-field fallback of Otevri
// play no part here. The file is still written, and each call replaces the previous one.
Nastaveni zeSouboru(const testy::DocasnaSlozka& s, const std::string& json) {
  std::ofstream(s / "nastaveni.json") << json;
  Nastaveni n;
  EXPECT_TRUE(zaklad::dekodujJson(json, n)) << json;
  return n;
}

}  // namespace

// Runs first in this program: the module still holds the defaults and no folder.
TEST(Nastaveni, PredOtevrenimJenVPameti) {
  const Nastaveni v = Ted();
  EXPECT_TRUE(v.ZvukUZadosti);
  EXPECT_EQ(v.Kvalita, 0);
  EXPECT_TRUE(v.PtaSePredPrepsanim());
  Nastaveni n;
  n.Kvalita = 2;
  // With no folder set, Uloz returns success before it touches the disk, and only the record in
  // memory changes.
  ASSERT_TRUE(Uloz(n));
  EXPECT_EQ(Ted().Kvalita, 2);
}

TEST(Nastaveni, CteniSVychozimiHodnotami) {
  testy::DocasnaSlozka s;
  Nastaveni n = zeSouboru(s, R"({"kvalita": 2})");
  EXPECT_TRUE(n.ZvukUZadosti);
  EXPECT_EQ(n.Kvalita, 2);
  // The unknown key "x" must not fail the decoding, so a file with extra fields still loads.
  n = zeSouboru(s, R"({"zvuk_u_zadosti": false, "ptat_pred_prepsanim": false, "bezet_na_pozadi": false, "x": 1})");
  EXPECT_FALSE(n.ZvukUZadosti);
  EXPECT_FALSE(n.PtaSePredPrepsanim());
  // The optional tells a stored false from a choice never made; a plain bool would lose that
  // difference.
  ASSERT_TRUE(n.BezetNaPozadi);
  EXPECT_FALSE(*n.BezetNaPozadi);

  // One field of the wrong type keeps its default; every other field, the shortcut too, stays.
  std::ofstream(s / "nastaveni.json")
      << R"({"zvuk_u_zadosti": false, "kvalita": "vysoka", "dlazdice": true, "zkratky": {"hledat": {"ctrl": true, "alt": true, "kod": 70}}})";
  // Nothing is set aside, because the text is a valid JSON object. Otevri also replaces the whole
  // record, so no value from an earlier test shows through in the checks below.
  EXPECT_EQ(Otevri(s.cesta()), "");
  EXPECT_TRUE(Ted().Dlazdice);
  EXPECT_FALSE(Ted().ZvukUZadosti);
  EXPECT_EQ(Ted().Kvalita, 0);
  EXPECT_EQ(Ted().Zkratka("hledat"), (Zkratka{true, false, true, 70}));
  // A missing file is the first start: the defaults, nothing set aside.
  std::filesystem::remove(s / "nastaveni.json");
  EXPECT_EQ(Otevri(s.cesta()), "");
  EXPECT_TRUE(Ted().ZvukUZadosti);
  // Loading alone writes nothing: the defaults reach the disk only with the first save.
  EXPECT_TRUE(std::filesystem::is_empty(s.cesta()));
}

// Numbers no control writes are pulled into their range, shortcuts that can never be pressed are
// dropped, and one log line names every field that did not stand as written, wrong types included.
TEST(Nastaveni, NesmyslneHodnotyUpraveneAVyjmenovane) {
  testy::DocasnaSlozka s;
  // The numbers go to the nearest end of their range: 2147483647 rows become 100, -7 becomes 0 and
  // folder 99 becomes 5. The wrong types keep the member's default instead. Among the shortcuts,
  // "neni" is not in the catalogue, and Shift alone for "monitory" lacks Ctrl or Alt.
  std::ofstream(s / "nastaveni.json") << R"({"kvalita": -2147483648, "relaci_na_strance": 2147483647,
    "stroju_na_strance": -7, "vychozi_slozka": 99, "prenos_souboru": -3, "dlazdice": true, "zvuk_u_zadosti": 1e308,
    "seznam_skupin": [1,2,3], "zkratky": {"hledat": {"ctrl": true, "alt": true, "kod": -1},
    "zavrit": {"ctrl": true, "alt": true, "kod": 2147483647}, "neni": {"ctrl": true, "kod": 70},
    "cela_obrazovka": {"alt": true, "kod": 115}, "monitory": {"shift": true},
    "zalozky": {"alt": true}}})";
  // The capture has to exist before Otevri, which logs while it loads.
  testy::ZachytLogu log;
  EXPECT_EQ(Otevri(s.cesta()), "");
  const Nastaveni n = Ted();
  EXPECT_EQ(n.Kvalita, 0);
  EXPECT_EQ(n.RelaciNaStrance, NejvicNaStrance);
  EXPECT_EQ(n.StrojuNaStrance, 0);
  EXPECT_EQ(n.VychoziSlozka, 5);
  EXPECT_EQ(n.PrenosSouboru, 0);
  EXPECT_TRUE(n.Dlazdice);
  EXPECT_TRUE(n.ZvukUZadosti);
  EXPECT_FALSE(n.SeznamSkupin);
  // Only the usable override stays; the others read as their defaults again.
  EXPECT_EQ(n.Zkratky, (std::map<std::string, Zkratka>{{"zalozky", {false, false, true, 0}}}));
  // Dropping an override uncovers the catalogue's default, here Ctrl with code 75, so the action
  // keeps a working shortcut.
  EXPECT_EQ(n.Zkratka("hledat"), (Zkratka{true, false, false, 75}));
  EXPECT_EQ(n.Zkratka("cela_obrazovka"), (Zkratka{false, false, false, 122}));

  const auto radky = log.radky();
  // Fields that fail to decode and fields changed by the range check are gathered in one list and
  // logged together. The assertion also guards the radky[0] used below.
  ASSERT_EQ(radky.size(), 1u) << testing::PrintToString(radky);
  for (const char* klic : {"kvalita", "relaci_na_strance", "stroju_na_strance", "vychozi_slozka", "prenos_souboru",
                           "zvuk_u_zadosti", "seznam_skupin", "zkratky.hledat", "zkratky.zavrit", "zkratky.neni",
                           "zkratky.cela_obrazovka", "zkratky.monitory"}) {
    EXPECT_NE(radky[0].find(klic), std::string::npos) << klic << ": " << radky[0];
  }
  for (const char* klic : {"dlazdice", "zkratky.zalozky"}) EXPECT_EQ(radky[0].find(klic), std::string::npos) << klic;

  // Values in range load without a word.
  std::ofstream(s / "nastaveni.json") << R"({"kvalita": 2, "relaci_na_strance": 50, "vychozi_slozka": 4})";
  testy::ZachytLogu tichy;
  Otevri(s.cesta());
  EXPECT_EQ(Ted().RelaciNaStrance, 50);
  EXPECT_TRUE(tichy.radky().empty()) << testing::PrintToString(tichy.radky());
  // An empty folder name makes Uloz work in memory only again, until the next Otevri.
  Otevri({});
}

// A file that cannot be read at all is moved aside whole, never waited on, and the next save
// writes a new file beside it.
TEST(Nastaveni, NecitelnySouborJeOdlozen) {
  // The cut-off and the empty text are not JSON, the list is JSON but not an object, and the pipe
  // and the folder are not regular files. All five must end the same way.
  struct Pripad {
    const char* co;
    std::function<void(const std::string&)> vyrob;
  } pripady[] = {
      {"uříznutý", [](const std::string& c) { std::ofstream(c) << R"({"dlazdice": true, "kval)"; }},
      {"seznam", [](const std::string& c) { std::ofstream(c) << "[1,2,3]"; }},
      {"prázdný", [](const std::string& c) { std::ofstream(c) << ""; }},
      {"roura", [](const std::string& c) { ASSERT_EQ(::mkfifo(c.c_str(), 0600), 0); }},
      {"složka", [](const std::string& c) { std::filesystem::create_directory(c); }},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    testy::DocasnaSlozka s;
    const std::string cesta = s / "nastaveni.json";
    p.vyrob(cesta);
    const std::string odlozeno = Otevri(s.cesta());
    ASSERT_NE(odlozeno, "");
    EXPECT_EQ(std::filesystem::path(odlozeno).parent_path(), std::filesystem::path(s.cesta()));
    EXPECT_TRUE(std::filesystem::path(odlozeno).filename().string().starts_with("nastaveni.json.poskozeny-"));
    // symlink_status looks at the name itself without following a link, so this proves that the
    // name is free for the next save.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(cesta)));
    // The cut-off file did contain "dlazdice": true; a file that does not parse is not used even
    // in part.
    EXPECT_FALSE(Ted().Dlazdice);
    Nastaveni n = Ted();
    n.Dlazdice = true;
    ASSERT_TRUE(Uloz(n));
    EXPECT_TRUE(std::filesystem::exists(odlozeno));
    EXPECT_NE(obsah(cesta).find("\"dlazdice\": true"), std::string::npos);
  }
}

TEST(Nastaveni, ZapisOdsazenyBezVynechanych) {
  testy::DocasnaSlozka s;
  // Neither level of this path exists yet. Otevri takes that for a first start, and Uloz creates
  // both folders.
  const std::string slozka = s / "profil/nove";
  Otevri(slozka);
  Nastaveni n = Ted();
  n.MazatBezPtani = false;
  n.PrenosSouboru = 1;
  ASSERT_TRUE(Uloz(n));
  // The first six fields are written even at their defaults, the rest only when they differ or,
  // for the optionals, when set. The expected order is that of to_json, not the alphabet, so the
  // file is compared whole.
  EXPECT_EQ(obsah(slozka + "/nastaveni.json"),
            "{\n  \"zvuk_u_zadosti\": true,\n  \"kvalita\": 0,\n  \"seznam_skupin\": false,\n  \"dlazdice\": false,\n"
            "  \"relaci_na_strance\": 0,\n  \"stroju_na_strance\": 0,\n  \"prenos_souboru\": 1\n}");
  struct stat st {};
  ::stat((slozka + "/nastaveni.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // True is also what an unset value answers, yet it must be written, since an optional is stored
  // whenever it holds a value.
  n.PtatPredPrepsanim = true;
  n.BezetNaPozadi = false;
  ASSERT_EQ(n.NastavZkratku("zavrit", false, false, true, 81), "");
  ASSERT_TRUE(Uloz(n));
  const std::string text = obsah(slozka + "/nastaveni.json");
  EXPECT_NE(text.find("\"bezet_na_pozadi\": false"), std::string::npos);
  EXPECT_NE(text.find("\"ptat_pred_prepsanim\": true"), std::string::npos);
  EXPECT_NE(text.find("\"zkratky\": {\n    \"zavrit\": {\n      \"alt\": true,\n      \"kod\": 81\n    }\n  }"),
            std::string::npos)
      << text;
  Otevri(slozka);
  EXPECT_EQ(Ted().Zkratka("zavrit"), (Zkratka{false, false, true, 81}));

  // A copy shares nothing with the stored record.
  Nastaveni kopie = Ted();
  kopie.VratVsechnyZkratky();
  EXPECT_TRUE(Ted().ZkratkaJeZmenena("zavrit"));

  // Writing fails (the folder is a file): memory still changes.
  const std::string soubor = s / "soubor";
  std::ofstream(soubor) << "x";
  // Opening a path below a regular file gives ENOTDIR, not ENOENT, so this does not count as a
  // first start; the defaults apply all the same.
  Otevri(soubor);
  n.Kvalita = 1;
  // The record is replaced before the folder is created, which is why the failure leaves the new
  // value in memory.
  EXPECT_FALSE(Uloz(n));
  EXPECT_EQ(Ted().Kvalita, 1);
}

// Any of the eight values may win; the file and memory only have to agree. That holds because one
// lock covers both steps of a save. Without it, thread A could set memory, B set memory and write,
// and A write last, leaving A in the file and B in memory.
TEST(Nastaveni, SoubezneUlozeniKonciPoslednim) {
  testy::DocasnaSlozka s;
  Otevri(s.cesta());
  std::vector<std::jthread> vlakna;
  for (int i = 0; i < 8; ++i) {
    vlakna.emplace_back([i] {
      Nastaveni n;
      n.RelaciNaStrance = i;
      for (int k = 0; k < 20; ++k) ASSERT_TRUE(Uloz(n));
    });
  }
  // Destroying a jthread joins it, so every save has finished before the file is read.
  vlakna.clear();
  Nastaveni zeSouboru;
  ASSERT_TRUE(zaklad::dekodujJson(obsah(s / "nastaveni.json"), zeSouboru));
  EXPECT_EQ(zeSouboru.RelaciNaStrance, Ted().RelaciNaStrance);
}

// Eight threads each switch on one bit of their own many times over: a change applied to a stale copy
// would drop another thread's bit.
TEST(Nastaveni, SoubezneZmenyNeztratiZadnou) {
  testy::DocasnaSlozka s;
  Otevri(s.cesta());
  ASSERT_TRUE(Uloz(Nastaveni{}));
  std::vector<std::jthread> vlakna;
  for (int i = 0; i < 8; ++i) {
    vlakna.emplace_back([i] {
      for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(Zmen([i](Nastaveni& n) {
          // Setting the bit again changes nothing, so the twenty rounds only add chances to
          // collide. Bits 0 to 7 together give 255, which is 0xff.
          n.StrojuNaStrance |= 1 << i;
          return true;
        }));
      }
    });
  }
  vlakna.clear();
  Nastaveni zeSouboru;
  // Decoded directly because Otevri would pull 255 down to NejvicNaStrance, which is 100; saving
  // does not limit the value.
  ASSERT_TRUE(zaklad::dekodujJson(obsah(s / "nastaveni.json"), zeSouboru));
  EXPECT_EQ(zeSouboru.StrojuNaStrance, 0xff);
  // A change that answers false keeps nothing of what it did and reports the settings as they stay.
  auto v = Zmen([](Nastaveni& n) {
    // The callback works on a copy, which Zmen throws away when the answer is false.
    n.StrojuNaStrance = 1;
    return false;
  });
  ASSERT_TRUE(v);
  EXPECT_EQ(v->StrojuNaStrance, 0xff);
  EXPECT_EQ(Ted().StrojuNaStrance, 0xff);
}

TEST(Zkratky, Katalog) {
  const auto k = KatalogZkratek();
  // Stops the test here on a wrong size, since k[3] and k[4] are indexed below.
  ASSERT_EQ(k.size(), 5u);
  std::vector<std::string> ids;
  for (const auto& p : k) ids.push_back(p.Id);
  EXPECT_EQ(ids, (std::vector<std::string>{"hledat", "zalozky", "zavrit", "monitory", "cela_obrazovka"}));
  EXPECT_EQ(k[3].Co, "Přepínat monitory");
  EXPECT_TRUE(k[3].VRelaci);
  EXPECT_EQ(k[3].Vychozi, (Zkratka{true, true, false, 0}));
  EXPECT_EQ(k[4].Vychozi, (Zkratka{false, false, false, 122}));

  Nastaveni n;
  EXPECT_EQ(n.Zkratka("neni"), Zkratka{});
  EXPECT_FALSE(n.ZkratkaJeZmenena("neni"));
  // An override that is present but empty counts as none: the default applies and the shortcut is
  // not reported as changed.
  ASSERT_TRUE(zaklad::dekodujJson(R"({"zkratky":{"hledat":{}}})", n));
  EXPECT_EQ(n.Zkratka("hledat"), (Zkratka{true, false, false, 75}));
  EXPECT_FALSE(n.ZkratkaJeZmenena("hledat"));
}

TEST(Zkratky, Zmeny) {
  const std::string zadnaCtrl = "Zkratka potřebuje Ctrl nebo Alt — jinak by se spouštěla při psaní.";
  const std::string system = "Tuhle kombinaci si bere systém — do aplikace se nedostane.";
  // An empty result means accepted. The codes are virtual keys: 53 is the digit 5, so Ctrl+5
  // collides with the tabs, which hold Ctrl+1 to 9, while 48 is the digit 0 and stays free. Code
  // 116 is F5, which needs no modifier, unlike the letter 75.
  struct {
    const char* id;
    bool ctrl, shift, alt;
    int kod;
    std::string vysledek;
  } pripady[] = {
      {"hledat", false, false, true, 115, system},
      {"hledat", false, true, true, 9, system},
      {"hledat", true, true, false, 27, system},
      {"hledat", true, false, true, 46, system},
      {"hledat", false, false, false, 116, ""},
      {"hledat", false, false, false, 75, zadnaCtrl},
      {"hledat", true, false, false, 13, "Tuhle klávesu se zkratkou použít nejde."},
      {"zavrit", true, false, false, 53, "Tuhle zkratku už má „Přepínat záložky“."},
      {"zavrit", true, false, false, 48, ""},
      {"zavrit", true, false, false, 122, ""},
      {"cela_obrazovka", true, false, false, 75, "Tuhle zkratku už má „Hledat stroj nebo vložit kód“."},
      {"monitory", false, true, false, 37,
       "Pro tuhle zkratku je potřeba Ctrl nebo Alt — jinak by přepínala při psaní."},
      {"monitory", true, false, false, 0, ""},
      {"zalozky", true, true, false, 0, ""},  // another range than the monitors' Ctrl+Shift
      {"nic", true, false, false, 75, "Tahle zkratka v aplikaci není."},
  };
  for (const auto& p : pripady) {
    // A fresh record for each row keeps an accepted shortcut from colliding with a later row.
    Nastaveni n;
    EXPECT_EQ(n.NastavZkratku(p.id, p.ctrl, p.shift, p.alt, p.kod), p.vysledek) << p.id << " " << p.kod;
    // A refusal must leave no override behind. No accepted row equals its action's default, which
    // would also leave the map empty.
    EXPECT_EQ(n.Zkratky.empty(), !p.vysledek.empty() || std::string_view(p.id) == "nic") << p.id;
  }

  // Ctrl+Left for the monitors only while no single key holds Ctrl+Left or Ctrl+Right.
  Nastaveni n;
  // Code 39 is Right and the next call passes 37, Left. It is still refused, because the monitors
  // take both arrows with the same modifiers.
  ASSERT_EQ(n.NastavZkratku("hledat", true, false, false, 39), "");
  EXPECT_EQ(n.NastavZkratku("monitory", true, false, false, 37), "Tuhle zkratku už má „Hledat stroj nebo vložit kód“.");
  EXPECT_EQ(n.NastavZkratku("monitory", true, false, true, 0), "");
  EXPECT_EQ(n.Zkratka("monitory"), (Zkratka{true, false, true, 0}));

  ASSERT_EQ(n.NastavZkratku("zavrit", false, false, true, 51), "");
  // Alt with code 51, the digit 3, is enough to block Alt for the tabs, since they claim all nine
  // digits at once.
  EXPECT_EQ(n.NastavZkratku("zalozky", false, false, true, 7), "Tuhle zkratku už má „Zavřít záložku relace“.");

  // Back to the default removes the override.
  ASSERT_EQ(n.NastavZkratku("hledat", true, false, false, 75), "");
  EXPECT_FALSE(n.Zkratky.contains("hledat"));
  // Resetting one action leaves the overrides of the others alone.
  EXPECT_TRUE(n.ZkratkaJeZmenena("monitory"));
  n.VratZkratku("monitory");
  EXPECT_FALSE(n.ZkratkaJeZmenena("monitory"));
  ASSERT_EQ(n.NastavZkratku("zavrit", true, false, false, 81), "");
  n.VratVsechnyZkratky();
  EXPECT_TRUE(n.Zkratky.empty());
  EXPECT_EQ(zaklad::zakodujJson(n).find("zkratky"), std::string::npos);
}
