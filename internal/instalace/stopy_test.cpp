// The installation traces written into a test root and read back as files, checked by
// desktop-file-validate and xdg-mime as the desktop reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fmt/format.h>

#include "instalace/stopy.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/json.hpp"
#include "zaklad/proces.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace instalace {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A file that can't be read gives the text "(chybí)" and not an error, so a comparison with the
// expected content fails with a readable difference.
std::string cti(const std::string& c) {
  auto t = zaklad::prectiSoubor(c);
  return t ? *t : "(chybí)";
}

// Uses lstat, which looks at the entry itself: a link whose target is gone still counts as
// present, so the checks after a removal also notice a leftover link.
bool je(const std::string& c) {
  struct stat s {};
  return ::lstat(c.c_str(), &s) == 0;
}

// Makes the missing parent folders first. The ASSERT_TRUE leaves just this helper when the write
// fails; the test is marked failed but runs on.
void vytvor(const std::string& c, const std::string& obsah = "") {
  std::filesystem::create_directories(std::filesystem::path(c).parent_path());
  ASSERT_TRUE(zaklad::zapisNaMiste(c, obsah));
}

// What a tool says about a file: its output, with a non-zero exit reported.
std::string nastroj(const std::vector<std::string>& a) {
  // A tool that can't be run or exceeds 30 seconds gives its error text, and a non-zero exit gives
  // its code with the output. Comparing with "" therefore checks both success and silence, and a
  // failure shows the reason.
  auto b = zaklad::spustSLimitem(a, std::chrono::seconds(30));
  if (!b) return b.error().text();
  return b->kod == 0 ? std::string(zaklad::orizniMezery(b->vystup)) : fmt::format("kód {}: {}", b->kod, b->vystup);
}

// The order of the fields matters: `m` and `program` are built from `k`, so the folder has to be
// declared first. Neither the home nor the program exists on disk yet; a test that needs the
// program's file creates it with `vytvor`.
struct Koren {
  testy::DocasnaSlozka k;
  Misto m{k.cesta(), k / "home/ja"};
  std::string program = k / "opt/vorlanex/vorlanex";
};

TEST(Stopy, ZastupceVNabidceANaPlochachUzivatelu) {
  Koren r;
  ASSERT_TRUE(zastupceVe(r.m, Slozka::Programy, r.program, "nabídka Start"));
  const auto c = r.k / "usr/share/applications/vorlanex.desktop";
  // The expected text is written out in full, window class included, so a change to a constant in
  // the header shows up here. Path is the program's folder, and the trailing newline counts too.
  EXPECT_EQ(
      cti(c),
      fmt::format(
          "[Desktop Entry]\nType=Application\nName=Vorlanex\nComment=Vzdálená pomoc Vorlanex\n"
          "Exec=\"{0}/opt/vorlanex/vorlanex\"\nPath={0}/opt/vorlanex\nIcon=vorlanex\nStartupWMClass=VorlanexOkno\n"
          "Terminal=false\nCategories=Network;RemoteAccess;\n",
          r.k.cesta()));
  EXPECT_EQ(nastroj({"desktop-file-validate", c}), "");
  ASSERT_TRUE(zastupceVe(r.m, Slozka::Programy, r.program, "nabídka Start"));  // again: the same file

  // Desktops: the plain one, one named by user-dirs, a home without one, and a desktop that is a
  // link out of the home (root must not follow it).
  std::filesystem::create_directories(r.k / "home/anna/Desktop");
  std::filesystem::create_directories(r.k / "home/petr/Plocha");
  vytvor(r.k / "home/petr/.config/user-dirs.dirs",
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\nXDG_DESKTOP_DIR=\"$HOME/Plocha\"\n");
  // Eva's home has no desktop folder. The call below must still succeed, and must not create the
  // folder for her.
  std::filesystem::create_directories(r.k / "home/eva");
  std::filesystem::create_directories(r.k / "home/zly");
  std::filesystem::create_directories(r.k / "etc");
  // Were the link followed, the shortcut would land in etc, which the check for
  // etc/vorlanex.desktop would catch.
  std::filesystem::create_symlink(r.k / "etc", r.k / "home/zly/Desktop");
  ASSERT_TRUE(zastupceVe(r.m, Slozka::Plocha, r.program, "plocha"));
  for (const auto& p : {r.k / "home/anna/Desktop/vorlanex.desktop", r.k / "home/petr/Plocha/vorlanex.desktop"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(cti(p), cti(c));
    struct stat s {};
    ASSERT_EQ(::stat(p.c_str(), &s), 0);
    // The mask keeps just the permission bits, as st_mode also holds the file type.
    EXPECT_EQ(s.st_mode & 0777, 0755u);
  }
  EXPECT_FALSE(je(r.k / "etc/vorlanex.desktop"));
  EXPECT_FALSE(je(r.k / "home/eva/Desktop"));
  // Asked again after the writing, the paths cover just the two usable desktops. The vectors are
  // compared in order, so anna has to come before petr.
  auto cesty = cestaZastupce(r.m, Slozka::Plocha);
  ASSERT_TRUE(cesty);
  EXPECT_EQ(*cesty, (std::vector<std::string>{r.k / "home/anna/Desktop/vorlanex.desktop",
                                              r.k / "home/petr/Plocha/vorlanex.desktop"}));

  smazZastupce(r.m, Slozka::Plocha);
  smazZastupce(r.m, Slozka::Programy);
  // The second removal finds nothing to delete and must pass quietly.
  smazZastupce(r.m, Slozka::Programy);
  EXPECT_FALSE(je(c));
  EXPECT_FALSE(je(r.k / "home/anna/Desktop/vorlanex.desktop"));
  EXPECT_FALSE(je(r.k / "home/petr/Plocha/vorlanex.desktop"));
}

// A user's user-dirs.dirs that is a FIFO is skipped, never waited on.
TEST(Stopy, RouraMistoUserDirsNezastavi) {
  Koren r;
  std::filesystem::create_directories(r.k / "home/zly/.config");
  std::filesystem::create_directories(r.k / "home/zly/Desktop");
  const std::string roura = r.k / "home/zly/.config/user-dirs.dirs";
  ASSERT_EQ(::mkfifo(roura.c_str(), 0644), 0);
  // Opening a FIFO for reading blocks until a writer comes, so the call runs on its own thread,
  // where the test can give up on it after 20 seconds.
  auto f = std::async(std::launch::async, [&] { return zastupceVe(r.m, Slozka::Plocha, r.program, "plocha"); });
  if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // After a timeout the pipe is opened for writing, since `f.get()` below would otherwise block
    // for good. O_NONBLOCK makes that open fail at once when no reader is waiting, so the test
    // itself can't get stuck on it.
    ADD_FAILURE() << "instalace čeká na rouru";
    ::close(::open(roura.c_str(), O_WRONLY | O_NONBLOCK));  // lets the waiting open go
  }
  EXPECT_TRUE(f.get());
  // With the user-dirs file skipped, the plain Desktop folder is used, so this user still gets a
  // shortcut.
  EXPECT_TRUE(je(r.k / "home/zly/Desktop/vorlanex.desktop"));
}

TEST(Stopy, CestaProgramuVExecNicNeprida) {
  struct Pripad {
    std::string program;
    std::string exec;  // the Exec line of the shortcut
  } pripady[] = {
      {"/opt/a b/prog", R"(Exec="/opt/a b/prog")"},
      {"/opt/$HOME/`id`/prog", R"(Exec="/opt/\\$HOME/\\`id\\`/prog")"},
      {R"(/opt/"x" --dalsi/prog)", R"(Exec="/opt/\\"x\\" --dalsi/prog")"},
      {R"(/opt/a\b/prog)", R"(Exec="/opt/a\\\\b/prog")"},
      {"/opt/%u %f/prog", R"(Exec="/opt/%%u %%f/prog")"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.program);
    testy::DocasnaSlozka k;
    const auto c = k / "x.desktop";
    ASSERT_TRUE(vyrobZastupce(c, p.program, PopisZastupce));
    // The newlines on both sides make the whole line match, so anything added after the closing
    // quote would fail the test.
    EXPECT_THAT(cti(c), HasSubstr(fmt::format("\n{}\n", p.exec)));
    EXPECT_EQ(nastroj({"desktop-file-validate", c}), "");
  }
  // Three kinds of refused path: a line break that would start a second Exec key, a relative path,
  // and the control character DEL (0x7f).
  for (const std::string zla : {"/opt/x\nExec=/bin/sh", "relativni/prog", "/opt/\x7f"}) {
    SCOPED_TRACE(zla);
    testy::DocasnaSlozka k;
    Misto m{k.cesta(), k / "home/ja"};
    auto r = zastupceVe(m, Slozka::Programy, zla, "nabídka Start");
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().text(), StartsWith("cesta k programu není platná: "));
    EXPECT_FALSE(zapisOdkazDoKorene(m, KorenOdkazu::VsemUzivatelum, zla));
    EXPECT_FALSE(nastavSpousteniVsem(m, zla, true));
    // The path is checked before anything is created: after three refused writers not even the top
    // folders exist.
    EXPECT_FALSE(je(k / "usr"));
    EXPECT_FALSE(je(k / "etc"));
  }
}

TEST(Stopy, OdkazVorlanex) {
  Koren r;
  // Entries of other programs, in two groups. They must survive the writing, and after the removal
  // the file must equal this text to the byte.
  const std::string cizi =
      "[Default Applications]\ntext/html=prohlizec.desktop\n\n[Added Associations]\nimage/png=obrazky.desktop;\n";
  vytvor(r.k / "etc/xdg/mimeapps.list", cizi);
  ASSERT_TRUE(zapisOdkazDoKorene(r.m, KorenOdkazu::VsemUzivatelum, r.program));
  ASSERT_TRUE(zapisOdkazDoKorene(r.m, KorenOdkazu::VsemUzivatelum, r.program));  // again: nothing doubled
  const auto c = r.k / "usr/share/applications/vorlanex-odkaz.desktop";
  // Here %u stands outside the quotes as a real field code, which the launcher replaces with the
  // clicked address. NoDisplay keeps this entry out of the menu.
  EXPECT_EQ(cti(c), fmt::format("[Desktop Entry]\nType=Application\nName=Vorlanex\nComment=URL:Vorlanex\n"
                                "Exec=\"{}\" %u\nMimeType=x-scheme-handler/vorlanex;\nNoDisplay=true\nTerminal=false\n",
                                r.program));
  EXPECT_EQ(nastroj({"desktop-file-validate", c}), "");
  // The new line joins the existing [Default Applications] group, before the blank line that ends
  // it, instead of opening a second group of that name.
  EXPECT_EQ(cti(r.k / "etc/xdg/mimeapps.list"),
            "[Default Applications]\ntext/html=prohlizec.desktop\nx-scheme-handler/vorlanex=vorlanex-odkaz.desktop;\n\n"
            "[Added Associations]\nimage/png=obrazky.desktop;\n");
  {
    // The desktop's own lookup finds the handler.
    testy::Promenna a("XDG_CONFIG_DIRS", r.k / "etc/xdg"), b("XDG_DATA_DIRS", r.k / "usr/share"),
        h("HOME", r.k / "home/ja"), ch("XDG_CONFIG_HOME", std::nullopt), dh("XDG_DATA_HOME", std::nullopt),
        de("XDG_CURRENT_DESKTOP", std::nullopt), ds("DESKTOP_SESSION", std::nullopt);
    // The variables set above point the lookup into the test root, so the answer comes from the
    // files just written and not from the machine running the test.
    EXPECT_EQ(nastroj({"xdg-mime", "query", "default", "x-scheme-handler/vorlanex"}), "vorlanex-odkaz.desktop");
  }
  ASSERT_TRUE(smazOdkazZKorene(r.m, KorenOdkazu::VsemUzivatelum));
  EXPECT_EQ(cti(r.k / "etc/xdg/mimeapps.list"), cizi);
  EXPECT_FALSE(je(c));
  ASSERT_TRUE(smazOdkazZKorene(r.m, KorenOdkazu::VsemUzivatelum));  // no scheme: fine

  // The old per-user install: the user's own folders; a list that held only ours goes away.
  ASSERT_TRUE(zapisOdkazDoKorene(r.m, KorenOdkazu::Uzivateli, r.program));
  // Neither the home nor the list existed before, so the writer has to create the folders and
  // start the file with the group's header.
  EXPECT_EQ(cti(r.k / "home/ja/.config/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/vorlanex=vorlanex-odkaz.desktop;\n");
  EXPECT_TRUE(je(r.k / "home/ja/.local/share/applications/vorlanex-odkaz.desktop"));
  ASSERT_TRUE(smazOdkazZKorene(r.m, KorenOdkazu::Uzivateli));
  EXPECT_FALSE(je(r.k / "home/ja/.config/mimeapps.list"));
  EXPECT_FALSE(je(r.k / "home/ja/.local/share/applications/vorlanex-odkaz.desktop"));
}

TEST(Stopy, SpousteniPoPrihlaseni) {
  // The mounts further down need rights over a mount table and must not touch the machine's own,
  // so outside a separate space the test hands itself over and returns.
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Koren r;
  const auto vsem = r.k / "etc/xdg/autostart/vorlanex-spousteni.desktop";
  const auto moje = r.k / "home/ja/.config/autostart/vorlanex-spousteni.desktop";
  EXPECT_FALSE(SpoustetPoPrihlaseni(r.m));
  // The switch takes no program path; it derives it from the root as opt/vorlanex/vorlanex and
  // refuses while that file is missing.
  auto bez = NastavSpousteniPoPrihlaseni(true, r.m);
  ASSERT_FALSE(bez);
  EXPECT_EQ(bez.error().text(),
            fmt::format("spouštění po přihlášení jde zapnout až po instalaci: {} tam není", r.program));

  // Unlike the switch, this call doesn't look for the program: its file is created further down.
  ASSERT_TRUE(nastavSpousteniVsem(r.m, r.program, true));
  EXPECT_EQ(
      cti(vsem),
      fmt::format("[Desktop Entry]\nType=Application\nName=Vorlanex\nExec=\"{}\"\nNoDisplay=true\nTerminal=false\n",
                  r.program));
  EXPECT_EQ(nastroj({"desktop-file-validate", vsem}), "");
  EXPECT_TRUE(SpoustetPoPrihlaseni(r.m));

  vytvor(r.program, "program");
  ASSERT_TRUE(NastavSpousteniPoPrihlaseni(true, r.m));
  EXPECT_EQ(cti(moje), cti(vsem));

  // Off without the right to change the all-users folder: the user's own entry goes, the
  // all-users one stays and says why.
  const auto slozka = r.k / "etc/xdg/autostart";
  // Binding the folder onto itself makes it a mount of its own, which the next command can turn
  // read-only without affecting the rest. File permissions wouldn't do, because root passes over
  // them.
  ASSERT_EQ(testy::spustPrikaz({"mount", "--bind", slozka.c_str(), slozka.c_str()}), 0);
  ASSERT_EQ(testy::spustPrikaz({"mount", "-o", "remount,bind,ro", slozka.c_str()}), 0);
  auto vyp = NastavSpousteniPoPrihlaseni(false, r.m);
  ASSERT_FALSE(vyp);
  EXPECT_THAT(vyp.error().text(), StartsWith("spouštění pro všechny uživatele vypne jen správce: "));
  EXPECT_FALSE(je(moje));
  EXPECT_TRUE(je(vsem));
  // The folder has to be writable again before the switch is tried once more, this time with
  // success.
  ASSERT_EQ(testy::spustPrikaz({"umount", slozka.c_str()}), 0);

  ASSERT_TRUE(NastavSpousteniPoPrihlaseni(false, r.m));
  EXPECT_FALSE(je(vsem));
  EXPECT_FALSE(SpoustetPoPrihlaseni(r.m));
  ASSERT_TRUE(nastavSpousteniVsem(r.m, r.program, false));  // already gone: fine

  // The old per-user install's autostart shortcut is another file: removing it keeps the choice.
  ASSERT_TRUE(NastavSpousteniPoPrihlaseni(true, r.m));
  // This shortcut is vorlanex.desktop, while the switch writes vorlanex-spousteni.desktop, so
  // deleting the first leaves the second in place.
  ASSERT_TRUE(zastupceVe(r.m, Slozka::PoSpusteniUzivatele, r.program, "po spuštění"));
  smazZastupce(r.m, Slozka::PoSpusteniUzivatele);
  EXPECT_TRUE(SpoustetPoPrihlaseni(r.m));
}

TEST(Stopy, SeznamProgramu) {
  Koren r;
  // The size is chosen to show unit and rounding: 5000 / 1024 is 4.88, and the entry below holds
  // 4, so it counts whole units of 1024 bytes, rounded down.
  vytvor(r.program, std::string(5000, 'x'));
  ASSERT_TRUE(zapisDoSeznamuProgramu(r.m, r.program));
  EXPECT_EQ(cestaSeznamuProgramu(r.m), r.k / "var/lib/vorlanex/seznam-programu.json");
  auto j = zaklad::ctiJson(cti(cestaSeznamuProgramu(r.m)));
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["DisplayName"], "Vorlanex");
  EXPECT_EQ((*j)["Publisher"], Vydavatel);
  EXPECT_EQ((*j)["InstallLocation"], r.k / "opt/vorlanex");
  EXPECT_EQ((*j)["DisplayIcon"], r.program);
  // The quotes are part of the stored command, so a program path with spaces stays one argument
  // ahead of the switch.
  EXPECT_EQ((*j)["UninstallString"], fmt::format("\"{}\" -odinstalovat", r.program));
  EXPECT_EQ((*j)["NoModify"], 1);
  EXPECT_EQ((*j)["NoRepair"], 1);
  EXPECT_EQ((*j)["EstimatedSize"], 4);

  ::unlink(r.program.c_str());
  // A missing program is no error. The entry is written anew without EstimatedSize, so neither the
  // old 4 nor a zero remains.
  ASSERT_TRUE(zapisDoSeznamuProgramu(r.m, r.program));
  EXPECT_FALSE(zaklad::ctiJson(cti(cestaSeznamuProgramu(r.m)))->contains("EstimatedSize"));
}

}  // namespace
}  // namespace instalace
