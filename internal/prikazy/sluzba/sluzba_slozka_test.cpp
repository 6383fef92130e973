/*
 * Runs the folder choice, the move and the delayed clean-up against real files in a temporary
 * folder, with a fake clock in place of the 600 s wait. The trust check accepts only files owned
 * by root and some tests change owners, so the tests that move data have to run as root. Results
 * are checked on disk, in the captured log and in the recorded calls of the command-line repair.
 * One test also needs /dev/shm to be on another file system than the temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "portal/stav.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba_slozka.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace {

namespace fs = std::filesystem;
using sluzba_test::obsahuje;

// An old and a new data folder under one temporary folder, as root keeps them.
struct Slozky {
  // Declared before the paths below, which are built from it; members are initialised in this
  // order.
  testy::DocasnaSlozka koren;
  prikazy::SlozkyDatSluzby s{koren / "stara", koren / "nova"};
  // Creates only the old folder, so a test can tell whether the code under test made the new one.
  Slozky() { fs::create_directory(s.stara); }

  void zapis(const std::string& slozka, const std::string& soubor, const std::string& obsah) {
    fs::create_directories(slozka);
    std::ofstream(slozka + "/" + soubor) << obsah;
  }
  // A file that cannot be read gives a marker text, so a comparison fails with a readable message
  // instead of on an empty string.
  static std::string precti(const std::string& cesta) {
    auto d = zaklad::prectiSoubor(cesta);
    return d ? *d : "<není>";
  }
};

// Stands in for the repair of the registered command line: it records each address it is called
// with and reports success. The returned function points back at this object, which has to outlive
// it.
struct Oprava {
  std::vector<std::string> volani;
  prikazy::OpravaCesty fn() {
    return [this](std::string_view a) -> zaklad::Vysledek<void> {
      volani.emplace_back(a);
      return zaklad::ok();
    };
  }
};

}  // namespace

// The whole move in one run: identity, the four listed files and the log leave the old folder, the
// new folder gets mode 0700, and the command line is repaired exactly once with the service's
// address.
TEST(SlozkaDatSluzby, PrestehovaniUplneTotoznosti) {
  Slozky f;
  testy::ZachytLogu log;
  ASSERT_TRUE(portal::UlozTotoznost(f.s.stara, "u-1", "Pokladna", "tajny-klic"));
  const char* soubory[] = {"pristup.json", "nastaveni.json", "sas.json", "dostupnost.json"};
  for (const char* s : soubory) f.zapis(f.s.stara, s, std::string("obsah ") + s);
  f.zapis(f.s.stara, "sluzba.log", "stary log\n");
  Oprava o;
  // -totoznost naming the old folder, written differently.
  const std::string slozka = prikazy::slozkaDatSluzby(f.s.stara + "//./", "https://sluzba.test/seznameni", o.fn(), f.s);
  EXPECT_EQ(slozka, f.s.nova);
  const auto t = portal::NactiTotoznost(f.s.nova);
  EXPECT_EQ(t.Uid, "u-1");
  EXPECT_EQ(t.Nazev, "Pokladna");
  EXPECT_EQ(t.Klic, "tajny-klic");
  EXPECT_FALSE(fs::exists(portal::CestaKTotoznosti(f.s.stara)));
  for (const char* s : soubory) {
    EXPECT_EQ(Slozky::precti(f.s.nova + "/" + s), std::string("obsah ") + s);
    EXPECT_FALSE(fs::exists(f.s.stara + "/" + s));
  }
  // The log arrives under its new name, with its content unchanged.
  EXPECT_EQ(Slozky::precti(f.s.nova + "/sluzba-pred-presunem.log"), "stary log\n");
  struct stat st {};
  ASSERT_EQ(::stat(f.s.nova.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // root's alone: it holds the machine key
  EXPECT_EQ(o.volani, std::vector<std::string>{"https://sluzba.test/seznameni"});
  EXPECT_TRUE(obsahuje(log.radky(), "přestěhování: totožnost stroje u-1 → " + f.s.nova));
}

// An identity without its key is incomplete. The move stops there, before the other files, and the
// service stays in the old folder it was started with.
TEST(SlozkaDatSluzby, NeuplnaTotoznostZustava) {
  Slozky f;
  testy::ZachytLogu log;
  ASSERT_TRUE(portal::UlozTotoznost(f.s.stara, "u-1", "Pokladna", ""));
  f.zapis(f.s.stara, "pristup.json", "{}");
  Oprava o;
  EXPECT_EQ(prikazy::slozkaDatSluzby(f.s.stara, "s", o.fn(), f.s), f.s.stara);
  EXPECT_TRUE(obsahuje(log.radky(),
                       "⚠ přestěhování dat služby: stará totožnost je neúplná, nechávám ji na místě — zůstávám u staré "
                       "složky"));
  EXPECT_TRUE(fs::exists(portal::CestaKTotoznosti(f.s.stara)));
  EXPECT_TRUE(fs::exists(f.s.stara + "/pristup.json"));
  // The command line still has to name the old folder, so it must not be repaired.
  EXPECT_TRUE(o.volani.empty());
  // Without -totoznost the service goes on in the current folder.
  EXPECT_EQ(prikazy::slozkaDatSluzby("", "s", o.fn(), f.s), f.s.nova);

  // The clean-up leaves a folder that still holds an identity.
  zaklad::FalesneHodiny h;
  {
    zaklad::Signal stop;
    testy::Smycka uklid(stop, [&] { prikazy::uklidStarouSlozku(stop, h, f.s.stara); });
    // The clock may move only once the task is asleep on it; moved earlier, the 600 s would pass
    // before the sleep began and the task would wait on.
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
    h.posun(std::chrono::seconds(600));
    ASSERT_TRUE(testy::pockej([&] { return uklid.skoncila(); }));
  }
  EXPECT_TRUE(fs::exists(f.s.stara));
}

// Both folders hold a complete identity and the same settings file. The new folder's versions stay
// and the old ones are deleted, not merged.
TEST(SlozkaDatSluzby, NovaSlozkaVyhrava) {
  Slozky f;
  ASSERT_TRUE(portal::UlozTotoznost(f.s.stara, "stary", "A", "k1"));
  ASSERT_TRUE(portal::UlozTotoznost(f.s.nova, "novy", "B", "k2"));
  f.zapis(f.s.stara, "nastaveni.json", "stare");
  f.zapis(f.s.nova, "nastaveni.json", "nove");
  ASSERT_TRUE(prikazy::presunDataSluzby(f.s.stara, f.s.nova));
  EXPECT_EQ(portal::NactiTotoznost(f.s.nova).Uid, "novy");
  EXPECT_FALSE(fs::exists(portal::CestaKTotoznosti(f.s.stara)));
  EXPECT_EQ(Slozky::precti(f.s.nova + "/nastaveni.json"), "nove");
  EXPECT_FALSE(fs::exists(f.s.stara + "/nastaveni.json"));
}

// Two cases in which nothing is moved: a command line naming a third folder, and an old folder
// that does not exist.
TEST(SlozkaDatSluzby, TretiSlozkaAChybejiciStara) {
  Slozky f;
  ASSERT_TRUE(portal::UlozTotoznost(f.s.stara, "u", "n", "k"));
  Oprava o;
  const std::string treti = f.koren / "jinde";
  EXPECT_EQ(prikazy::slozkaDatSluzby(treti, "s", o.fn(), f.s), treti);
  EXPECT_TRUE(fs::exists(portal::CestaKTotoznosti(f.s.stara)));
  // The new folder is not even created, which shows that the third path returns before the move
  // starts.
  EXPECT_FALSE(fs::exists(f.s.nova));

  fs::remove_all(f.s.stara);
  // A missing old folder is a success and again leaves no new folder behind.
  EXPECT_TRUE(prikazy::presunDataSluzby(f.s.stara, f.s.nova));
  EXPECT_FALSE(fs::exists(f.s.nova));
  EXPECT_TRUE(o.volani.empty());
}

// A current folder that others may read (left so by an older installation or a start outside
// systemd) becomes root's alone.
TEST(SlozkaDatSluzby, OtevrenaSlozkaSeUtahne) {
  Slozky f;
  // Without an old folder the move returns at once, so the changed mode can come only from the
  // tightening step.
  fs::remove_all(f.s.stara);
  fs::create_directory(f.s.nova);
  ASSERT_EQ(::chmod(f.s.nova.c_str(), 0755), 0);
  Oprava o;
  EXPECT_EQ(prikazy::slozkaDatSluzby("", "s", o.fn(), f.s), f.s.nova);
  struct stat st {};
  ASSERT_EQ(::stat(f.s.nova.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// An old folder someone else could have written to hands over nothing.
TEST(SlozkaDatSluzby, NeduveryhodnaStaraSlozka) {
  Slozky f;
  testy::ZachytLogu log;
  ASSERT_TRUE(portal::UlozTotoznost(f.s.stara, "podvrh", "n", "k"));
  f.zapis(f.s.stara, "nastaveni.json", "{\"TurnUrl\":\"turn:utocnik\"}");
  ASSERT_EQ(::chmod(f.s.stara.c_str(), 0777), 0);
  Oprava o;
  // Although the command line names the old folder, the service goes on in the new one; other
  // failures of the move would have kept it in the old.
  EXPECT_EQ(prikazy::slozkaDatSluzby(f.s.stara, "s", o.fn(), f.s), f.s.nova);
  EXPECT_FALSE(portal::NactiTotoznost(f.s.nova).Uplna());
  EXPECT_FALSE(fs::exists(f.s.nova + "/nastaveni.json"));
  // A distrusted folder is left as it was: its files are neither taken over nor deleted.
  EXPECT_TRUE(fs::exists(portal::CestaKTotoznosti(f.s.stara)));
  EXPECT_TRUE(obsahuje(log.radky(),
                       "⚠ přestěhování dat služby: stará složka nepatří rootovi nebo do ní smí zapisovat i "
                       "jiní, nic z ní nepřebírám: složka " +
                           f.s.stara));
  EXPECT_TRUE(o.volani.empty());

  // A folder of another owner, and an identity file of another owner, likewise.
  ASSERT_EQ(::chmod(f.s.stara.c_str(), 0755), 0);
  // 65534 is just an owner other than root. The mode was put right above, so the owner alone
  // causes the refusal.
  ASSERT_EQ(::chown(f.s.stara.c_str(), 65534, 65534), 0);
  auto r = prikazy::presunDataSluzby(f.s.stara, f.s.nova);
  ASSERT_FALSE(r);
  EXPECT_TRUE(zaklad::je(r.error(), prikazy::ChybaNeduveryhodnaSlozka));
  // The folder is root's again, so the next refusal comes from the identity file, and the message
  // says "soubor" instead of "složka".
  ASSERT_EQ(::chown(f.s.stara.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(portal::CestaKTotoznosti(f.s.stara).c_str(), 65534, 65534), 0);
  r = prikazy::presunDataSluzby(f.s.stara, f.s.nova);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "stará složka nepatří rootovi nebo do ní smí zapisovat i jiní, nic z ní nepřebírám: "
            "soubor " +
                portal::CestaKTotoznosti(f.s.stara));
  EXPECT_FALSE(portal::NactiTotoznost(f.s.nova).Uplna());
}

TEST(SlozkaDatSluzby, PresunSouboru) {
  testy::DocasnaSlozka a;
  // Another file system (tmpfs) makes the rename fail, so the file is copied.
  ASSERT_TRUE(fs::is_directory("/dev/shm")) << "chybí /dev/shm (tmpfs, jiný souborový systém pro kopii)";
  // The process number keeps test runs at the same time from meeting on one file, as the copy
  // refuses an existing target.
  const std::string jinde = "/dev/shm/vorlanex-test-" + std::to_string(::getpid());
  std::ofstream(a / "x.json") << "data";
  ASSERT_TRUE(prikazy::presunSoubor(a / "x.json", jinde));
  EXPECT_EQ(Slozky::precti(jinde), "data");
  EXPECT_FALSE(fs::exists(a / "x.json"));
  struct stat st {};
  ASSERT_EQ(::stat(jinde.c_str(), &st), 0);
  // The copy creates its target with 0600, whatever mode the source had.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::unlink(jinde.c_str());
  // A source that does not exist is a success and creates no target.
  EXPECT_TRUE(prikazy::presunSoubor(a / "neni.json", a / "cil.json"));
  EXPECT_FALSE(fs::exists(a / "cil.json"));
}

TEST(SlozkaDatSluzby, StejnaSlozka) {
  EXPECT_TRUE(prikazy::stejnaSlozka("/var/opt/vorlanex", "/var/opt/vorlanex/"));
  // Doubled slashes, a final dot and a step up through ".." are all resolved in the text; none of
  // these folders has to exist.
  EXPECT_TRUE(prikazy::stejnaSlozka("/var/opt//vorlanex/.", "/var/opt/x/../vorlanex"));
  EXPECT_FALSE(prikazy::stejnaSlozka("/var/opt/Vorlanex", "/var/opt/vorlanex"));  // another folder here
  EXPECT_FALSE(prikazy::stejnaSlozka("", ""));
  // An empty path differs from the root folder too, as the empty check comes before any cleaning.
  EXPECT_FALSE(prikazy::stejnaSlozka("", "/"));
}

// Follows the old folder to its end: the marker writer is called while it exists, the clean-up
// deletes it after a full wait, and then the writer is no longer called.
TEST(SlozkaDatSluzby, UklidAZivot) {
  Slozky f;
  testy::ZachytLogu log;
  f.zapis(f.s.stara, "zbytek.txt", "x");

  // The marker writer runs over the old folder while it exists.
  std::vector<std::string> zivot;
  zaklad::Signal konec;
  prikazy::zivotVeStareSlozce(
      konec, [&](const zaklad::Signal&, const std::string& s) { zivot.push_back(s); }, f.s.stara);
  EXPECT_EQ(zivot, std::vector<std::string>{f.s.stara});

  // A stop before the 600 s leaves the folder.
  zaklad::FalesneHodiny h;
  {
    zaklad::Signal stop;
    testy::Smycka u(stop, [&] { prikazy::uklidStarouSlozku(stop, h, f.s.stara); });
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
    // One second short of the wait, so the task is still asleep when the block ends.
    h.posun(std::chrono::seconds(599));
  }
  EXPECT_TRUE(fs::exists(f.s.stara));
  {
    zaklad::Signal stop;
    testy::Smycka u(stop, [&] { prikazy::uklidStarouSlozku(stop, h, f.s.stara); });
    ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
    // The clock already stands at 599 s, but the new task's wait counts from its own start and
    // needs the full 600 s again.
    h.posun(std::chrono::seconds(600));
    ASSERT_TRUE(testy::pockej([&] { return u.skoncila(); }));
  }
  EXPECT_FALSE(fs::exists(f.s.stara));
  EXPECT_TRUE(obsahuje(log.radky(), "přestěhování: stará složka " + f.s.stara + " smazána"));

  zivot.clear();
  // With the folder gone the writer must not run, as it is given a path that no longer exists.
  prikazy::zivotVeStareSlozce(
      konec, [&](const zaklad::Signal&, const std::string& s) { zivot.push_back(s); }, f.s.stara);
  EXPECT_TRUE(zivot.empty());
}
