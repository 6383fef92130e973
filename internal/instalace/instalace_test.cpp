/*
 * Runs installation, removal and repair against a machine built under a temporary root and checks
 * what they leave: files, the state of the service, firewall rules and the details of errors. All
 * tests but the pkexec one first hand themselves over to a separate namespace, because they mount
 * file systems, change nft rules or act as root. Each test builds a Stroj, bends its surroundings
 * through uprav, environment variables or planted files, calls the public functions and compares
 * the tree under koren. The pkexec test replaces both pkexec and the elevated child with shell
 * scripts, so it covers only the exchange between parent and child.
 */
#include "instalace/instalace.hpp"

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "instalace/stopy.hpp"
#include "sluzba/zkousky_test.hpp"
#include "testy/prostor.hpp"
#include "zaklad/json.hpp"
#include "zaklad/proces.hpp"
#include "zaklad/soubor.hpp"

namespace instalace {
namespace {

namespace fs = std::filesystem;
using sluzba::precti;

// Every file and link under `slozka`, relative to it.
std::vector<std::string> soubory(const std::string& slozka) {
  // A missing folder or an error on the way ends the walk through the error code, so the caller
  // gets what was found up to then, possibly nothing.
  std::vector<std::string> v;
  std::error_code e;
  for (auto i = fs::recursive_directory_iterator(slozka, e); !e && i != fs::recursive_directory_iterator();
       i.increment(e)) {
    // is_directory follows links, so a link to a folder needs the second test to be listed. Real
    // folders are left out, even empty ones, so a caller who cares about them has to check them
    // separately.
    if (!i->is_directory() || i->is_symlink()) v.push_back(fs::relative(i->path(), slozka).string());
  }
  // Directory order is unspecified; sorting lets the result be compared with a literal list.
  std::sort(v.begin(), v.end());
  return v;
}

// The firewall's listing of our table ("" when there is none) and the rules an older version's
// installation wrote there.
std::string tabulkaBrany() {
  // nft exits with a non-zero code when the table does not exist, and that becomes the empty
  // string here.
  auto b = zaklad::spustSLimitem({"nft", "list", "table", "inet", "vorlanex"}, std::chrono::seconds(30));
  return b && b->kod == 0 ? b->vystup : "";
}
// Each round gives nft one command line with three statements: table, chain and rule. No shell is
// involved, so the semicolons and braces are arguments of their own. Adding a table or chain that
// already exists is no error for nft, so the udp round only adds its rule to what the tcp round
// made. The quotes belong to the comment argument, because nft parses the joined text; for udp it
// reads "Vorlanex (UDP) | /opt/vorlanex/vorlanex".
void starePravidlaBrany(const std::string& program) {
  for (const char* p : {"tcp", "udp"}) {
    auto b = zaklad::spustSLimitem(
        {"nft",
         "add",
         "table",
         "inet",
         "vorlanex",
         ";",
         "add",
         "chain",
         "inet",
         "vorlanex",
         "prichozi",
         "{",
         "type",
         "filter",
         "hook",
         "input",
         "priority",
         "0",
         ";",
         "policy",
         "accept",
         ";",
         "}",
         ";",
         "add",
         "rule",
         "inet",
         "vorlanex",
         "prichozi",
         "meta",
         "l4proto",
         p,
         "accept",
         "comment",
         fmt::format("\"Vorlanex{} | {}\"", std::string_view(p) == "udp" ? " (UDP)" : "", program)},
        std::chrono::seconds(30));
    ASSERT_TRUE(b && b->kod == 0) << (b ? b->vystup : b.error().text());
  }
}

// The test's machine with a home for root's own traces.
struct Stroj : sluzba::TestovaciStroj {
  // The base is constructed before the members, so koren is already known here. With HOME under
  // it, domov() finds root's own traces inside the test's tree and not in the real home.
  testy::Promenna domov{"HOME", koren + "/root"};
  testy::Promenna konfigurace{"XDG_CONFIG_HOME", std::nullopt};
  testy::Promenna data{"XDG_DATA_HOME", std::nullopt};
  Stroj() { fs::create_directories(koren + "/root"); }
  // Written out by hand, not taken from the installer, so the tests also pin down where the
  // program goes.
  std::string cil() const { return koren + "/opt/vorlanex/vorlanex"; }
};

// One machine goes through the whole life: a first installation, a second one over the running
// service, traces of older installations added by hand, a removal and a removal of nothing. Each
// phase relies on the state the one before it left.
TEST(Instalace, CelaInstalaceZnovuPresBeziciAOdinstalaceNicNenecha) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj m;
  // The desktop folder has to exist beforehand: a home without one is skipped without an error,
  // and the check for petr's shortcut below would fail.
  fs::create_directories(m.koren + "/home/petr/Desktop");
  std::vector<std::string> kroky;
  // The three flags are desktop, menu and start at logon, in this order. The callback copies each
  // step's text into a string, so the view need not outlive the call.
  Volby v{true, true, true, "https://portal.test/seznameni", [&](std::string_view k) { kroky.emplace_back(k); }};
  auto r = Nainstaluj(v);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, m.cil());
  // Compares the whole list, so a step that is missing, doubled or out of order fails as well as a
  // changed text.
  EXPECT_EQ(kroky, (std::vector<std::string>{"Zakládám složku…", "Kopíruji program…",
                                             "Zakládám zástupce v nabídce aplikací…", "Zakládám zástupce na ploše…",
                                             "Nastavuji spouštění po přihlášení…", "Zapisuji do seznamu programů…",
                                             "Registruji odkazy z prohlížeče…", "Zapínám službu Vorlanex…"}));
  struct stat s {};
  ASSERT_EQ(::stat(m.cil().c_str(), &s), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so none of them may be set.
  EXPECT_EQ(s.st_mode & 07777, 0755u);
  EXPECT_EQ(s.st_uid, 0u);
  EXPECT_EQ(precti(m.cil()), precti(m.program));
  EXPECT_EQ(m.zapnuta(), "enabled");
  EXPECT_TRUE(sluzba::Bezi());
  for (const char* stopa : {"usr/share/applications/vorlanex.desktop", "home/petr/Desktop/vorlanex.desktop",
                            "etc/xdg/autostart/vorlanex-spousteni.desktop", "var/lib/vorlanex/seznam-programu.json"}) {
    EXPECT_TRUE(fs::exists(m.koren + "/" + stopa)) << stopa;
  }
  const std::string nabidka = precti(m.koren + "/usr/share/applications/vorlanex.desktop");
  // Exec holds the path as the machine sees it, without koren, and in the quotes that argumentExec
  // puts around every program.
  EXPECT_NE(nabidka.find("Exec=\"/opt/vorlanex/vorlanex\""), std::string::npos);
  // The shortcuts name the icon by its theme name, and the theme holds it: the drawing and a PNG
  // of each size, as an image tool reads them.
  EXPECT_NE(nabidka.find("\nIcon=vorlanex\n"), std::string::npos) << nabidka;
  // Both shortcuts are built by obsahZastupce from the same program and description, so they must
  // match byte for byte.
  EXPECT_EQ(precti(m.koren + "/home/petr/Desktop/vorlanex.desktop"), nabidka);
  EXPECT_TRUE(precti(m.koren + "/usr/share/icons/hicolor/scalable/apps/vorlanex.svg").starts_with("<svg "));
  // For 16 the file is 16x16/apps/vorlanex.png and identify has to print "PNG 16x16", so a picture
  // of the wrong size in the right folder is caught.
  for (int n : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string png = fmt::format("{0}/usr/share/icons/hicolor/{1}x{1}/apps/vorlanex.png", m.koren, n);
    const auto r = zaklad::spustSLimitem({"identify", "-format", "%m %wx%h", png}, std::chrono::seconds(30));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->vystup, fmt::format("PNG {0}x{0}", n)) << png;
  }
  EXPECT_EQ(tabulkaBrany(), "");  // no firewall rules

  // Again over the running service: its program is replaced, the rules are not doubled.
  std::ofstream(m.program, std::ios::app) << "# nová verze\n";
  // The line appended to the source makes it differ from the installed copy, so equal contents
  // afterwards prove that the file was replaced.
  ASSERT_TRUE(Nainstaluj(v));
  EXPECT_EQ(precti(m.cil()), precti(m.program));
  // The program must be alone in its folder: neither the new copy (.novy) nor the one moved aside
  // (.stary) may stay behind.
  EXPECT_EQ(soubory(m.koren + "/opt/vorlanex"), std::vector<std::string>{"vorlanex"});
  EXPECT_TRUE(sluzba::Bezi());

  // The rules an earlier installation wrote go, and the elevated user's own start-at-logon entry.
  starePravidlaBrany("/opt/vorlanex/vorlanex");
  // A fatal assertion inside starePravidlaBrany leaves only that helper, so the test itself has to
  // make sure the rules are there before it checks their removal.
  ASSERT_NE(tabulkaBrany(), "");
  // An empty home in Misto means the one from HOME. The call refuses to turn the start on unless
  // the program is already at its installed path, so it can only come after an installation.
  ASSERT_TRUE(NastavSpousteniPoPrihlaseni(true, Misto{m.koren, ""}));
  ASSERT_TRUE(fs::exists(m.koren + "/root/.config/autostart/vorlanex-spousteni.desktop"));
  // And the entry of the user who asked through pkexec: root's environment, the user's uid in
  // PKEXEC_UID, the home from the password database (this namespace's own).
  const std::string petrovo = m.koren + "/home/petr/.config/autostart/vorlanex-spousteni.desktop";
  // petr's entry is written directly, since HOME points to root's home and the installer's own
  // functions would put it there.
  fs::create_directories(fs::path(petrovo).parent_path());
  std::ofstream(petrovo) << "[Desktop Entry]\n";
  const std::string hesla = m.slozka / "passwd";
  // The real accounts are copied first so that lookups of other users keep working; petr is added
  // with uid 4242 and a home under koren.
  std::ofstream(hesla) << precti("/etc/passwd") << "petr:x:4242:4242::" << m.koren << "/home/petr:/bin/sh\n";
  // The bind mount makes getpwuid_r read the prepared file, and it stays inside the test's
  // namespace.
  ASSERT_EQ(::mount(hesla.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr), 0);
  testy::Promenna pkexec("PKEXEC_UID", "4242");
  ASSERT_TRUE(Odinstaluj());
  EXPECT_FALSE(fs::exists(petrovo));
  EXPECT_FALSE(sluzba::Bezi());
  // Only the deployment settings stay, the administrator's file.
  EXPECT_EQ(soubory(m.koren), std::vector<std::string>{"etc/default/vorlanex"});
  EXPECT_FALSE(fs::exists(m.koren + "/opt/vorlanex"));
  EXPECT_FALSE(fs::exists(m.koren + "/var/lib/vorlanex"));
  EXPECT_EQ(tabulkaBrany(), "");
  // Nothing left to remove is no error.
  EXPECT_TRUE(Odinstaluj());
}

// Each row prepares a fault that stops the installation at one known step, then states the cause,
// whether the program was already in place and which step the error names.
TEST(Instalace, ChybyKrokuNesouPricinu) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  struct Pripad {
    const char* co;
    std::function<void(Stroj&)> priprav;
    int pricina;
    // False while the fault hits the making of the folder or the copying, true for the steps after
    // it. When true, the installed file must also equal the source.
    bool usazeno;
    std::string kde;  // the start of Kde
  };
  const std::vector<Pripad> pripady{
      {"plný disk",
       [](Stroj& m) {
         fs::create_directories(m.koren + "/opt/vorlanex");
         // The file system holds 8 KiB and the program grows by 64 << 10 = 65536 bytes, so the
         // copy cannot fit.
         ASSERT_EQ(testy::spustPrikaz(
                       {"mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", (m.koren + "/opt/vorlanex").c_str()}),
                   0);
         std::ofstream(m.program, std::ios::app) << std::string(64 << 10, '#');
       },
       PlnyDisk, false, "kopírování programu"},
      {"zápis odepřen",
       [](Stroj& m) {
         fs::create_directories(m.koren + "/opt");
         // The test acts as root, whom permission bits would not stop; a read-only mount does. The
         // mount point has to be made first.
         ASSERT_EQ(testy::spustPrikaz({"mount", "-t", "tmpfs", "-o", "ro", "tmpfs", (m.koren + "/opt").c_str()}), 0);
       },
       Odepreno, false, "založení složky "},
      {"cíl nejde odsunout",
       [](Stroj& m) {
         // A folder stands where the program should be, and another that is not empty stands at
         // the .stary name, so renaming the first onto the second fails.
         fs::create_directories(m.cil() + "/x");
         fs::create_directories(m.cil() + ".stary/x");
       },
       Drzeno, false, "odsunutí běžící kopie"},
      {"zástupce nejde založit",
       [](Stroj& m) {
         fs::create_directories(m.koren + "/usr/share");
         // A plain file sits where the applications folder belongs, so the menu shortcut cannot be
         // written. By then the program has been copied, hence usazeno is true.
         std::ofstream(m.koren + "/usr/share/applications") << "";
       },
       Zastupci, true, "zástupce v nabídce aplikací"},
      {"bez adresy služby", [](Stroj&) {}, Jina, true, "založení služby"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    // A new machine for each row, so that nothing prepared for one fault reaches the next.
    Stroj m;
    p.priprav(m);
    Volby v;
    // Only the last row leaves the address empty. The others get a valid one so that they fail on
    // their own fault and not on this.
    v.Seznameni = std::string(p.co) == "bez adresy služby" ? "" : "https://portal.test/seznameni";
    auto r = Nainstaluj(v);
    ASSERT_FALSE(r);
    EXPECT_EQ(PricinaChyby(r.error()), p.pricina) << r.error().text();
    EXPECT_EQ(JeUsazeno(r.error()), p.usazeno);
    // Kde belongs to the installer's own error type, so the general error has to be converted
    // first; null would mean it is of another type.
    const auto* d = zaklad::jako<Chyba>(r.error());
    ASSERT_NE(d, nullptr);
    // Only the start is compared because some steps add a path: "založení složky " ends with a
    // space and the folder follows.
    EXPECT_TRUE(d->Kde.starts_with(p.kde)) << d->Kde;
    // No unfinished copy may stay, whichever step failed.
    EXPECT_FALSE(fs::exists(m.cil() + ".novy"));
    if (p.usazeno) { EXPECT_EQ(precti(m.cil()), precti(m.program)); }
    ::umount2((m.koren + "/opt/vorlanex").c_str(), MNT_DETACH);
    ::umount2((m.koren + "/opt").c_str(), MNT_DETACH);
  }
}

// An installation over a running service that fails at any step leaves the service as it found
// it: the old unit in place, enabled and running. Once the fault is gone the installation replaces it.
TEST(Instalace, NezdarVratiSluzbu) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  struct Pripad {
    std::string co;
    // A pair for each fault: pokazit causes it, oprav takes it back. Both get the machine and the
    // options, since the fault may lie in either.
    std::function<void(Stroj&, Volby&)> pokazit, oprav;
  };
  std::vector<Pripad> pripady{
      {"kopie selže",
       [](Stroj& m, Volby&) {
         // A folder in place of the source program cannot be copied as a file.
         fs::remove(m.program);
         fs::create_directories(m.program);
       },
       [](Stroj& m, Volby&) {
         fs::remove(m.program);
         // The repaired program has to keep running, or the service would not count as running
         // after the next installation. A file made by ofstream is not executable, hence the
         // permissions set after it.
         std::ofstream(m.program) << "#!/bin/sh\nexec sleep 600\n";
         fs::permissions(m.program, fs::perms::owner_all);
       }},
      {"zástupce nejde založit",
       [](Stroj& m, Volby&) {
         // The first installation made this folder, so it has to go before a plain file can take
         // its name.
         fs::remove_all(m.koren + "/usr/share/applications");
         std::ofstream(m.koren + "/usr/share/applications") << "";
       },
       [](Stroj& m, Volby&) { fs::remove(m.koren + "/usr/share/applications"); }},
      {"bez adresy služby", [](Stroj&, Volby& v) { v.Seznameni.clear(); },
       [](Stroj&, Volby& v) { v.Seznameni = "https://znovu.test/seznameni"; }},
      // Run from the installed copy nothing is copied: only the service step stops the service.
      {"enable selže při instalaci z cíle",
       [](Stroj& m, Volby&) {
         // The program is made to be the installed copy, so the copying steps drop out and the
         // failure comes from enabling the service.
         m.uprav([&](sluzba::Prostredi& p) { p.program = m.cil(); });
         m.spravce.selze("enable");
       },
       [](Stroj& m, Volby&) { m.uprav([&](sluzba::Prostredi& p) { p.program = m.program; }); }},
  };
  // Adds a row for each fault of the unit that the service's tests define. The lambdas keep their
  // own copy of z, so the rows do not depend on the loop variable.
  for (const auto& z : sluzba::ZavadyJednotky) {
    pripady.push_back({z.co, [z](Stroj& m, Volby&) { m.pokaz(z); }, [z](Stroj& m, Volby&) { m.oprav(z); }});
  }
  // One machine serves all rows: the service that one row's repair leaves is the service the next
  // row must preserve.
  Stroj m;
  Volby v{false, true, false, "https://0.test/seznameni", {}};
  ASSERT_TRUE(Nainstaluj(v));
  int i = 0;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    ASSERT_TRUE(sluzba::Bezi());
    const std::string jednotka = precti(sluzba::SouborJednotky());
    // The address changes each round, 1.test then 2.test, so a unit written by the failed attempt
    // would differ from the one read just before it.
    v.Seznameni = fmt::format("https://{}.test/seznameni", ++i);
    p.pokazit(m, v);
    ASSERT_FALSE(Nainstaluj(v));
    EXPECT_TRUE(sluzba::Bezi());
    EXPECT_EQ(m.zapnuta(), "enabled");
    EXPECT_TRUE(precti(sluzba::SouborJednotky()) == jednotka) << "jednotka není ta předchozí";
    p.oprav(m, v);
    ASSERT_TRUE(Nainstaluj(v));
    // The new address in the unit shows that the old unit was really replaced, not just left
    // running.
    EXPECT_NE(precti(sluzba::SouborJednotky()).find(v.Seznameni), std::string::npos);
    EXPECT_TRUE(sluzba::Bezi());
    EXPECT_EQ(m.zapnuta(), "enabled");
  }
}

// The elevated child as a script of the test's: records its arguments, writes `vysledek` to the
// file after -vysledek and exits with `kod`.
struct PodSpravcem : Stroj {
  std::string pkexec = slozka / "pkexec";
  std::string argumenty = slozka / "argumenty";
  PodSpravcem() {
    // Without administrator rights the public functions must go through pkexec, which here is the
    // script from this folder.
    uprav([&](sluzba::Prostredi& p) {
      p.spravce = false;
      p.pkexec = pkexec;
    });
    // Passes the command through as it came. Because of exec, the child's exit code becomes the
    // script's own.
    pkexecSkript("exec \"$@\"");
  }
  void pkexecSkript(const std::string& telo) {
    std::ofstream(pkexec) << "#!/bin/sh\n" << telo << "\n";
    ::chmod(pkexec.c_str(), 0755);
  }
  void dite(const std::string& vysledek, int kod) {
    // Arguments go to the file one on each line. The loop then shifts through them, and at
    // -vysledek writes the result to the path that follows; a lone argument such as -odinstalovat
    // skips the loop. The result is placed in single quotes, so it must not contain one, and the
    // path of the argument file must have no spaces.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << argumenty
                           << "\nwhile [ $# -gt 1 ]; do [ \"$1\" = -vysledek ] && printf '%s' '" << vysledek
                           << "' > \"$2\"; shift; done\nexit " << kod << "\n";
    ::chmod(program.c_str(), 0755);
  }
};

TEST(Instalace, PodSpravcemPresPkexec) {
  PodSpravcem m;
  // No separate namespace is needed here: the scripts only record what they are given and install
  // nothing.
  Volby v{false, false, true, "https://portal.test/seznameni", {}};

  m.dite(R"({"kam":"/opt/vorlanex/vorlanex"})", 0);
  auto r = Nainstaluj(v);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "/opt/vorlanex/vorlanex");
  auto args = precti(m.argumenty);
  // Flags travel as one argument with an equals sign, the address and the result file as two
  // arguments each.
  const std::string zacatek =
      "instalace-nastav\n-plocha=false\n-nabidka=false\n-po-prihlaseni=true\n-seznameni\nhttps://portal.test/seznameni\n-vysledek\n";
  ASSERT_TRUE(args.starts_with(zacatek)) << args;
  // What remains after the known start is the path of the result file; the last character is the
  // newline from echo.
  const std::string soubor = args.substr(zacatek.size(), args.size() - zacatek.size() - 1);
  EXPECT_TRUE(fs::path(soubor).filename().string().starts_with("vorlanex-instalace-")) << soubor;
  EXPECT_FALSE(fs::exists(soubor)) << "výsledek zůstal";

  // The cause, the step and usazeno must all survive the way through the file, and the text is put
  // together as step, colon, message.
  m.dite(R"({"chyba":"nejde","pricina":5,"kde":"zástupce na ploše","usazeno":true})", 1);
  r = Nainstaluj(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "zástupce na ploše: nejde");
  EXPECT_EQ(PricinaChyby(r.error()), 5);
  EXPECT_TRUE(JeUsazeno(r.error()));

  // When the child fails without a result, only its exit code is left to report, and the cause is
  // 0.
  m.dite("", 1);
  r = Nainstaluj(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "instalace pod správcem skončila s kódem 1 a nic nenapsala");
  EXPECT_EQ(PricinaChyby(r.error()), 0);

  // 126 is the code pkexec exits with when the user dismisses the confirmation. The child never
  // starts.
  m.pkexecSkript("exit 126");
  r = Nainstaluj(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(PricinaChyby(r.error()), Odepreno);
  EXPECT_EQ(zaklad::jako<Chyba>(r.error())->Kde, "potvrzení správce");
  // Installation wraps the refusal in its own error, so the sentence is one level down; removal
  // returns it directly.
  EXPECT_EQ(r.error().pricina()->text(), "potvrzení správce nebylo uděleno — bez něj službu zapnout nejde");
  auto o = Odinstaluj();
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().text(), "potvrzení správce nebylo uděleno — bez něj službu zapnout nejde");

  m.pkexecSkript("exec \"$@\"");
  // Removal passes no result file, so the exit code is all the parent learns.
  m.dite("", 3);
  o = Odinstaluj();
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().text(), "odinstalace pod správcem skončila s kódem 3");
  EXPECT_EQ(precti(m.argumenty), "-odinstalovat\n");
}

TEST(Instalace, RoleInstalaceNastavZapiseVysledek) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj m;
  const std::string vysledek = m.slozka / "vysledek.json";
  // A flag value that cannot be read ends with code 2 before anything is installed or written.
  EXPECT_EQ(NainstalujPodSpravcem({"-plocha=neumim", "-vysledek", vysledek}), 2);
  EXPECT_FALSE(fs::exists(vysledek));

  // No shortcuts asked for, and no service address: the program is in place, the service is not.
  EXPECT_EQ(NainstalujPodSpravcem({"-plocha=false", "-nabidka=false", "-seznameni", "", "-vysledek", vysledek}), 1);
  auto j = zaklad::ctiJson(precti(vysledek));
  ASSERT_TRUE(j);
  // Parsing and printing again makes the comparison independent of spacing in the file.
  EXPECT_EQ(zaklad::jsonText(*j),
            R"({"chyba":"chybí adresa seznamovací služby","kde":"založení služby","usazeno":true})");
  struct stat s {};
  ::stat(vysledek.c_str(), &s);
  // The parent that reads this file need not be root, so others must be able to read it.
  EXPECT_EQ(s.st_mode & 0777, 0644u);
  EXPECT_TRUE(fs::exists(m.cil()));
  EXPECT_FALSE(fs::exists(m.koren + "/usr/share/applications/vorlanex.desktop"));
  EXPECT_FALSE(fs::exists(m.koren + "/root/Desktop/vorlanex.desktop"));
  EXPECT_TRUE(fs::exists(m.koren + "/var/lib/vorlanex/instalace-nastav.log"));

  EXPECT_EQ(NainstalujPodSpravcem(
                {"-plocha=false", "-nabidka=false", "-seznameni", "https://p.test/seznameni", "-vysledek", vysledek}),
            0);
  // The second run replaces the failure left in the same file. The doubled braces are fmt's way of
  // writing a single one.
  EXPECT_EQ(precti(vysledek), fmt::format(R"({{"kam":"{}"}})", m.cil()));
  EXPECT_EQ(KdeHoNajdu({false, false, false, "", {}}), "Zástupce jste nechtěli, takže ho najdete jen na téhle cestě.");
  EXPECT_EQ(KdeHoNajdu({true, true, true, "", {}}),
            "Najdete ho v nabídce aplikací i na ploše. Spustí se sám po přihlášení.");
}

TEST(Instalace, ZInstalacniSlozkySeNekopiruje) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj m;
  fs::create_directories(m.koren + "/opt/vorlanex");
  // The program is put in place by hand, so the test starts from a copy that no installation step
  // has touched.
  fs::copy_file(m.program, m.cil());
  m.uprav([&](sluzba::Prostredi& p) { p.program = m.cil(); });
  EXPECT_TRUE(Nainstalovano());
  std::vector<std::string> kroky;
  ASSERT_TRUE(
      Nainstaluj({false, true, false, "https://p.test/seznameni", [&](std::string_view k) { kroky.emplace_back(k); }}));
  // With the program already at its target, making the folder and copying are skipped and the menu
  // shortcut comes first.
  EXPECT_EQ(kroky.front(), "Zakládám zástupce v nabídce aplikací…");
  // The two positions agree when the first stop on record is that of the service itself, and also
  // when there is no stop at all, as both are then npos.
  EXPECT_EQ(m.spravce.zaznam().find("stop"), m.spravce.zaznam().find("stop cz.morvak.vorlanex"));
}

TEST(Instalace, UklidStareInstalaceUzivateleADoplneni) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj m;
  EXPECT_FALSE(UklidStarouInstalaciUzivatele());

  const std::string autostart = m.koren + "/root/.config/autostart/vorlanex.desktop";
  const std::string stara = m.koren + "/root/.local/share/vorlanex/vorlanex";
  // Only the existence of these files matters, so a single letter is enough content.
  for (const auto& f : {autostart, stara, m.koren + "/root/.local/share/applications/vorlanex.desktop"}) {
    fs::create_directories(fs::path(f).parent_path());
    std::ofstream(f) << "x";
  }
  // True comes from the old autostart shortcut, which has to be looked up before the same call
  // deletes it.
  EXPECT_TRUE(UklidStarouInstalaciUzivatele());
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_FALSE(fs::exists(m.koren + "/root/.local/share/vorlanex"));
  EXPECT_FALSE(fs::exists(m.koren + "/root/.local/share/applications/vorlanex.desktop"));
  // The user's own start-at-logon entry alone also counts as starting at logon.
  const std::string vlastni = m.koren + "/root/.config/autostart/vorlanex-spousteni.desktop";
  std::ofstream(vlastni) << "x";
  EXPECT_TRUE(UklidStarouInstalaciUzivatele());

  // The program need not exist here: the path is only checked for its form, and the record merely
  // goes without a size.
  auto chyby = DoplnProVsechny("/opt/vorlanex/vorlanex");
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(chyby.empty()) << chyby.front().text();
  EXPECT_TRUE(fs::exists(m.koren + "/var/lib/vorlanex/seznam-programu.json"));
  EXPECT_TRUE(fs::exists(m.koren + "/usr/share/applications/vorlanex.desktop"));
  EXPECT_TRUE(fs::exists(m.koren + "/usr/share/applications/vorlanex-odkaz.desktop"));

  // An installation from before the icon (its menu shortcut named the program as the icon): the
  // service's start puts the icon in and the shortcut names it.
  const std::string nabidka = m.koren + "/usr/share/applications/vorlanex.desktop";
  std::ofstream(nabidka) << "[Desktop Entry]\nType=Application\nName=Vorlanex\nIcon=/opt/vorlanex/vorlanex\n";
  // The program record already exists by now, so the missing icon is the only thing that makes the
  // call rewrite the menu shortcut.
  for (const auto& f : cestyIkon(Misto{m.koren, ""})) fs::remove(f);
  chyby = DoplnProVsechny("/opt/vorlanex/vorlanex");
  EXPECT_TRUE(chyby.empty()) << chyby.front().text();
  for (const auto& f : cestyIkon(Misto{m.koren, ""})) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_NE(precti(nabidka).find("\nIcon=vorlanex\n"), std::string::npos) << precti(nabidka);
}

}  // namespace
}  // namespace instalace
