/*
 * Exercises a store that passes session descriptions between two parties as JSON files in a shared
 * folder. Uloz writes a named description, Pockej polls until one passes the caller's time limit
 * and filter, and Smaz removes it. A stepped clock stands in for real waiting, and its sleep hook
 * changes the folder in the middle of a wait. The remaining cases check which folders the store
 * refuses, comparing whole error texts, so a reworded message must be changed here too.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "signalizace/pomoc_test.hpp"
#include "signalizace/seznameni.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/soubor.hpp"

namespace {

using namespace std::chrono_literals;
using signalizace::Popis;
using signalizace::Soubory;
using signalizace::test::SkokoveHodiny;

const Popis odpoved{"answer", "v=0\r\na=ice-ufrag:abcd\r\n"};

// Uses lstat, so a symbolic link would report its own mode, not its target's. The 07777 mask keeps
// the sticky and set-id bits beside the permissions.
mode_t prava(const std::string& cesta) {
  struct stat st {};
  EXPECT_EQ(::lstat(cesta.c_str(), &st), 0) << cesta;
  return st.st_mode & 07777;
}

void nastavZmenu(const std::string& cesta, zaklad::Cas kdy) {
  const auto ns = kdy.time_since_epoch().count();
  // Sets access and modification time alike, split into seconds and the nanosecond rest; a time of
  // 1.5 s becomes {1, 500000000}.
  const timespec t[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, cesta.c_str(), t, 0), 0);
}

class SouboryTest : public testing::Test {
 protected:
  testy::DocasnaSlozka tmp;
  SkokoveHodiny h;
  // Neither "a" nor "seznameni" exists when a test starts. The member order matters: the path is
  // built from tmp, and the store takes both the path and the clock.
  const std::string adresar = tmp / "a/seznameni";
  Soubory soubory{adresar, h};
};

TEST_F(SouboryTest, UlozVytvoriSlozkuJenProSebe) {
  ::umask(022);
  // Under umask 022 default modes would come out as 0755 and 0644, so the 0700 and 0600 below show
  // that the store asks for private ones, for the parent "a" as well.
  ASSERT_TRUE(soubory.Uloz("odpoved", odpoved));
  EXPECT_EQ(prava(tmp / "a"), 0700u);
  EXPECT_EQ(prava(adresar), 0700u);
  EXPECT_EQ(prava(adresar + "/odpoved.json"), 0600u);
  EXPECT_EQ(zaklad::prectiSoubor(adresar + "/odpoved.json").value_or(""),
            "{\n  \"type\": \"answer\",\n  \"sdp\": \"v=0\\r\\na=ice-ufrag:abcd\\r\\n\"\n}");
  EXPECT_NE(::access((adresar + "/odpoved.json.novy").c_str(), F_OK), 0);

  // The epoch as the limit lets a file of any present-day time through, so only presence and
  // content decide.
  auto p = soubory.Pockej("odpoved", zaklad::Cas{}, 1s);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(*p, odpoved);
}

TEST_F(SouboryTest, SouborStarsiNezOdKdySeNebereAniO1ms) {
  ASSERT_TRUE(soubory.Uloz("nabidka", odpoved));
  // The odd nanoseconds make the limit fall inside a second: 1 ms earlier is still the same
  // second, so a comparison in whole seconds would wrongly accept the old file.
  const zaklad::Cas odKdy = zaklad::Cas(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1)) + 123456789ns;

  nastavZmenu(adresar + "/nabidka.json", odKdy - 1ms);
  auto stary = soubory.Pockej("nabidka", odKdy, 2s);
  ASSERT_FALSE(stary);
  EXPECT_EQ(stary.error().text(), "druhá strana se do 2s neozvala");
  EXPECT_EQ(h.spanku(), 10);  // looked every 200 ms

  // A file changed exactly at the limit counts as new; the bound is inclusive.
  nastavZmenu(adresar + "/nabidka.json", odKdy);
  EXPECT_TRUE(soubory.Pockej("nabidka", odKdy, 2s));
}

TEST_F(SouboryTest, CekaNaSlozkuISoubor) {
  // neither the folder nor the file is there yet; then half a file, then the whole one
  h.priSpanku = [&](zaklad::Trvani uplynulo) {
    if (uplynulo == 1s) {
      ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
      ASSERT_EQ(::mkdir(adresar.c_str(), 0700), 0);
      // Written past Uloz to get truncated JSON in place. Pockej must take it as not ready yet and
      // go on looking, not fail.
      ASSERT_TRUE(zaklad::zapisAtomicky(adresar + "/nabidka.json", "{\"type\": \"off", 0600));
    }
    if (uplynulo == 2s) { ASSERT_TRUE(soubory.Uloz("nabidka", odpoved)); }
  };
  auto p = soubory.Pockej("nabidka", zaklad::Cas{}, 10s);
  ASSERT_TRUE(p) << p.error().text();
  // The whole file is saved in the sleep hook that sees 2 s and is found by the next look, 200 ms
  // later.
  EXPECT_EQ(h.uplynulo(), 2200ms);
}

TEST_F(SouboryTest, VyberPreskociZnamyPopis) {
  ASSERT_TRUE(soubory.Uloz("nabidka", odpoved));
  const Popis nova{"offer", "a=ice-ufrag:nova"};
  h.priSpanku = [&](zaklad::Trvani uplynulo) {
    if (uplynulo == 1s) { ASSERT_TRUE(soubory.Uloz("nabidka", nova)); }
  };
  // The stored description is valid and recent enough, so without the filter the first look would
  // return it. A rejected one has to keep the wait going until the other replaces it at 1 s.
  auto p = soubory.Pockej("nabidka", zaklad::Cas{}, 5s, [](const Popis& p) { return p != odpoved; });
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, nova);
}

TEST_F(SouboryTest, SmazANeexistujici) {
  EXPECT_TRUE(soubory.Smaz("nabidka"));  // no folder yet
  ASSERT_TRUE(soubory.Uloz("nabidka", odpoved));
  // Deleting what isn't there succeeds, with the folder missing or, as here, present without that
  // file.
  EXPECT_TRUE(soubory.Smaz("odpoved"));
  EXPECT_TRUE(soubory.Smaz("nabidka"));
  EXPECT_NE(::access((adresar + "/nabidka.json").c_str(), F_OK), 0);
}

// A folder another user could write to (or swap) is refused by every operation.
TEST_F(SouboryTest, CiziNeboOtevrenaSlozkaSeOdmitne) {
  ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
  // An ASSERT in here leaves only the lambda, so the later folders are still tried; SCOPED_TRACE
  // tells which one failed.
  auto kazdaOperace = [&](const std::string& slozka, const std::string& text) {
    SCOPED_TRACE(slozka);
    Soubory s(slozka, h);
    auto u = s.Uloz("nabidka", odpoved);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().text(), text);
    // Expecting the folder's own error, not the timeout text, shows that a refused folder isn't
    // treated as one that has yet to appear.
    auto p = s.Pockej("nabidka", zaklad::Cas{}, 1s);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().text(), text);
    auto z = s.Smaz("nabidka");
    ASSERT_FALSE(z);
    EXPECT_EQ(z.error().text(), text);
  };

  ASSERT_EQ(::mkdir(adresar.c_str(), 0700), 0);
  // chmod sets the bits exactly, whereas the mode given to mkdir is cut by the umask: 0777 under
  // 022 would become 0755.
  ASSERT_EQ(::chmod(adresar.c_str(), 0777), 0);
  kazdaOperace(adresar, "do sdílené složky " + adresar +
                            " smějí zapisovat i jiní uživatelé (práva 0777) — mohli by podvrhnout popis spojení; "
                            "nastav jí práva 0700 nebo zvol jinou složku");
  ASSERT_EQ(::chmod(adresar.c_str(), 0770), 0);
  kazdaOperace(adresar, "do sdílené složky " + adresar +
                            " smějí zapisovat i jiní uživatelé (práva 0770) — mohli by podvrhnout popis spojení; "
                            "nastav jí práva 0700 nebo zvol jinou složku");
  // The sticky bit doesn't excuse a folder writable by all: others can't delete foreign files
  // there but can still create their own.
  ASSERT_EQ(::chmod(adresar.c_str(), 01777), 0);
  kazdaOperace(adresar, "do sdílené složky " + adresar +
                            " smějí zapisovat i jiní uživatelé (práva 1777) — mohli by podvrhnout popis spojení; "
                            "nastav jí práva 0700 nebo zvol jinou složku");
  ASSERT_EQ(::chmod(adresar.c_str(), 0755), 0);
  EXPECT_TRUE(soubory.Uloz("nabidka", odpoved));  // readable by others is no way to plant a description

  const std::string odkaz = tmp / "odkaz";
  // The target has just been accepted with 0755, so the link itself is the only ground for
  // refusal.
  ASSERT_EQ(::symlink(adresar.c_str(), odkaz.c_str()), 0);
  kazdaOperace(odkaz, "sdílená složka " + odkaz + " je symbolický odkaz — zadej skutečnou složku");

  const std::string soubor = tmp / "soubor";
  ASSERT_TRUE(zaklad::zapisAtomicky(soubor, "x"));
  kazdaOperace(soubor, "sdílená složka " + soubor + " není složka");
}

TEST_F(SouboryTest, SlozkaJinehoUzivatele) {
  ASSERT_EQ(::geteuid(), 0u) << "předat složku jinému uživateli smí jen root: testy se spouštějí jako root";
  ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(adresar.c_str(), 0700), 0);
  // The mode stays 0700, which leaves ownership as the only thing to object to. Root could write
  // here regardless, so the refusal has to come from the store's own check.
  ASSERT_EQ(::chown(adresar.c_str(), 65534, 65534), 0);
  const std::string text =
      "sdílená složka " + adresar +
      " patří jinému uživateli (uid 65534) — mohl by podvrhnout popis spojení; zvol vlastní složku";
  auto u = soubory.Uloz("nabidka", odpoved);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().text(), text);
  auto p = soubory.Pockej("nabidka", zaklad::Cas{}, 1s);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), text);
}

}  // namespace
