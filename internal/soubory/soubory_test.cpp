/*
 * Checks the package through its public functions: name checks, path steps, folder and disk
 * listings, deletes and renames, prefix hashes, user folders and work under another user's
 * identity. Tests that touch the disk build a small real tree in a DocasnaSlozka, call the
 * function, then compare the returned value or error and often look at the disk again to see what
 * was left alone. Errors are matched by sentinel through zaklad::je where callers tell them apart,
 * and by exact Czech text elsewhere. The user tests assert that they run as root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "soubory/soubory.hpp"
#include "soubory/uzivatel.hpp"
#include "soubory/zkousky_test.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/text.hpp"

using testy::DocasnaSlozka;
using zkousky::zapisSoubor;

namespace {

// Keeps the order of the listing, so comparing the result checks the sorting as well as the set of
// names.
std::vector<std::string> jmena(const soubory::ObsahSlozky& o) {
  std::vector<std::string> r;
  for (const auto& p : o.polozky) r.push_back(p.Jmeno);
  return r;
}

}  // namespace

TEST(BezpecneJmeno, Tabulka) {
  // The two lengths sit on either side of the 255-byte limit for one name, the same limit
  // zapis.cpp uses when it shortens names.
  const std::string dlouhe255(255, 'a'), dlouhe256(256, 'a');
  // The name with a zero byte is built with an explicit length of 3; from a plain literal the
  // string would end at "a" and be a valid name. The "\xff\xfe" row shows that a name need not be
  // valid UTF-8.
  const std::pair<std::string, bool> pripady[] = {
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {std::string("a\0b", 3), false},
      {dlouhe256, false},
      // What Linux takes is fine: no reserved device names, no ban on colons, backslashes, trailing dots.
      {"con", true},
      {"CON", true},
      {"con.txt", true},
      {"Lpt9.log", true},
      {"a:b", true},
      {"a\\b", true},
      {"konec.", true},
      {"mezera ", true},
      {".hidden", true},
      {"a..b", true},
      {"...", true},
      {dlouhe255, true},
      {"\xff\xfe", true},
      {"žluťoučký kůň.txt", true},
  };
  for (const auto& [jmeno, ok] : pripady) EXPECT_EQ(soubory::BezpecneJmeno(jmeno), ok) << zaklad::uvozovky(jmeno);
}

TEST(Velikost, Texty) {
  // Units step by 1000 and the decimal mark is a comma. One decimal is shown below 100 of a unit
  // and none from there on: 12345 gives "12,3 kB", 123456 gives "123 kB". The unit is picked
  // before rounding, so 999999 is 999.999 kB and becomes "1000 kB", not "1,0 MB".
  const std::pair<std::uint64_t, const char*> pripady[] = {
      {0, "0 B"},          {999, "999 B"},      {1000, "1,0 kB"},       {12345, "12,3 kB"},      {123456, "123 kB"},
      {999999, "1000 kB"}, {1000000, "1,0 MB"}, {1500000000, "1,5 GB"}, {UINT64_MAX, "18,4 EB"},
  };
  for (const auto& [b, text] : pripady) EXPECT_EQ(soubory::Velikost(b), text) << b;
}

TEST(Krok, Navigace) {
  // Each row is base, step, expected result. The empty path is the list of disks and lies above
  // "/", so ".." from "/" leads to "" and ".." from "" stays there. The test creates none of these
  // folders; "a/../b" is resolved on the text alone.
  const std::tuple<const char*, const char*, const char*> pripady[] = {
      {"/home/eva", "", "/home/eva"},
      {"", "/", "/"},
      {"", "/media/usb", "/media/usb"},
      {"/", "..", ""},
      {"/home", "..", "/"},
      {"/home/eva/", "..", "/home"},
      {"/home", "eva", "/home/eva"},
      {"/home", "a/../b", "/home/b"},
      {"/", "etc", "/etc"},
      {"", "", ""},
      {"", "..", ""},
  };
  for (const auto& [zaklad, krok, cil] : pripady)
    EXPECT_EQ(soubory::Krok(zaklad, krok), cil) << zaklad << " + " << krok;
  // The parent function has to agree with the ".." rows above at both ends of the tree.
  EXPECT_EQ(soubory::Nadrazeny("/"), "");
  EXPECT_EQ(soubory::Nadrazeny(""), "");
}

TEST(Vypis, PoradiSkryteOdkazyACiziBajty) {
  DocasnaSlozka d;
  ::mkdir((d / "b").c_str(), 0755);
  ::mkdir((d / "A").c_str(), 0755);
  ::mkdir((d / ".git").c_str(), 0755);
  ::mkdir((d / "Čáp").c_str(), 0755);
  ::mkdir((d / "čáp2").c_str(), 0755);
  zapisSoubor(d / "a.txt", "12345");
  zapisSoubor(d / "B.txt", "");
  zapisSoubor(d / ".skryty", "x");
  // These bytes are not valid UTF-8. The listing has to hand them back unchanged, or the name
  // could not be used to open the file again.
  const std::string cizi = "\xff\xfe-jmeno";
  zapisSoubor(d / cizi, "abc");
  // The first link dangles and the second points at a real folder. Neither may be followed, so the
  // second has to be listed as a link and not as a folder.
  ASSERT_EQ(::symlink((d / "nikde").c_str(), (d / "mrtvy").c_str()), 0);
  ASSERT_EQ(::symlink(d.cesta().c_str(), (d / "odkaz-na-slozku").c_str()), 0);

  auto bez = soubory::Vypis(d.cesta(), false);
  ASSERT_TRUE(bez) << bez.error().text();
  EXPECT_FALSE(bez->useknuto);
  // Folders come first, then everything else, links to folders included. Within each group case
  // does not decide: "a.txt" precedes "B.txt", which a plain byte comparison would turn round. The
  // name that is not UTF-8 ends up last.
  EXPECT_EQ(jmena(*bez),
            (std::vector<std::string>{"A", "b", "Čáp", "čáp2", "a.txt", "B.txt", "mrtvy", "odkaz-na-slozku", cizi}));
  for (const auto& p : bez->polozky) {
    if (p.Jmeno == "a.txt") {
      EXPECT_EQ(p.Velikost, 5u);
      // A lower bound in seconds since 1970, which falls in 2020; a time left at zero would fail
      // it.
      EXPECT_GT(p.Zmeneno, 1'600'000'000);
    }
    if (p.Jmeno == "mrtvy" || p.Jmeno == "odkaz-na-slozku") {
      EXPECT_TRUE(p.Odkaz);
      EXPECT_FALSE(p.Adresar) << "odkaz se nenásleduje";
    }
    if (p.Jmeno == cizi) { EXPECT_EQ(p.Velikost, 3u); }
  }

  auto se = soubory::Vypis(d.cesta(), true);
  ASSERT_TRUE(se);
  EXPECT_EQ(jmena(*se)[0], ".git");
  // The two extra entries are ".git" and ".skryty"; the "." and ".." that the system reports for a
  // folder must not be counted.
  EXPECT_EQ(se->polozky.size(), bez->polozky.size() + 2);
  for (const auto& p : se->polozky) EXPECT_EQ(p.Skryty, p.Jmeno.starts_with('.'));

  // The cap keeps the first entries of the full order.
  auto kratky = soubory::Vypis(d.cesta(), false, 3);
  ASSERT_TRUE(kratky);
  EXPECT_TRUE(kratky->useknuto);
  EXPECT_EQ(jmena(*kratky), (std::vector<std::string>{"A", "b", "Čáp"}));
  // A limit equal to the number of entries, nine here, is not a cut: the flag means that something
  // was left out, not that the limit was reached.
  auto presne = soubory::Vypis(d.cesta(), false, bez->polozky.size());
  EXPECT_FALSE(presne->useknuto);

  auto soubor = soubory::Vypis(d / "a.txt", false);
  ASSERT_FALSE(soubor);
  EXPECT_TRUE(zaklad::je(soubor.error(), soubory::ErrNeniAdresar));
  EXPECT_FALSE(soubory::Vypis(d / "neni", false));
  EXPECT_FALSE(soubory::Vypis("relativni/cesta", false));
}

TEST(Vypis, DveStaTisicPolozekSeUsekne) {
  DocasnaSlozka d;
  const int slozka = ::open(d.cesta().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(slozka, 0);
  // The loop includes its upper bound, so it makes 200,001 files, one more than the default limit.
  // Padding to six digits makes text order equal to number order, so the entry dropped is f200000
  // and the last one kept is f199999.
  for (int i = 0; i <= 200'000; ++i) {
    const int f = ::openat(slozka, fmt::format("f{:06}", i).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ::close(f);
  }
  ::close(slozka);
  auto v = soubory::Vypis(d.cesta(), false);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_TRUE(v->useknuto);
  ASSERT_EQ(v->polozky.size(), 200'000u);
  EXPECT_EQ(v->polozky.front().Jmeno, "f000000");
  EXPECT_EQ(v->polozky.back().Jmeno, "f199999");
}

TEST(Disky, ZMountinfo) {
  // Kept are the root, /home, the network mount and the USB stick. Dropped are the kernel and
  // memory file systems, the squashfs image, the overlay and /boot/efi, although that one is a
  // real partition. /srv/data goes too: it shows a subfolder of device 8:2, which is already
  // listed as /home. "\040" is the octal escape for a space, and the result is sorted, so /mnt/sit
  // moves ahead of /run/media.
  const char* mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw - proc proc rw\n"
      "24 22 0:22 / /sys rw - sysfs sysfs rw\n"
      "25 22 0:5 / /dev rw - devtmpfs udev rw\n"
      "26 25 0:23 / /dev/pts rw - devpts devpts rw\n"
      "27 22 0:24 / /run rw - tmpfs tmpfs rw\n"
      "28 24 0:25 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "29 22 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw\n"
      "30 22 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
      "31 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "32 27 8:17 / /run/media/eva/M\\040USB rw - vfat /dev/sdb1 rw\n"
      "33 22 0:40 / /mnt/sit rw - nfs4 server:/export rw\n"
      "34 22 8:2 /eva/data /srv/data rw - ext4 /dev/sda2 rw\n"
      "35 22 0:41 / /tmp rw - tmpfs tmpfs rw\n"
      "36 22 0:42 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n";
  EXPECT_EQ(soubory::diskyZMountinfo(mountinfo),
            (std::vector<std::string>{"/", "/home", "/mnt/sit", "/run/media/eva/M USB"}));
  // With nothing to parse the root is still offered, so the list of disks is not empty.
  EXPECT_EQ(soubory::diskyZMountinfo(""), std::vector<std::string>{"/"});

  // The empty path lists this machine's disks, "/" among them, as folders.
  auto v = soubory::Vypis("", false);
  ASSERT_TRUE(v);
  ASSERT_FALSE(v->polozky.empty());
  EXPECT_EQ(v->polozky.front().Jmeno, "/");
  for (const auto& p : v->polozky) EXPECT_TRUE(p.Adresar);
}

TEST(Odkazy, OdkazVCesteSeNenasleduje) {
  // The real file lies in `venku`, and `d` reaches it only through the link "most". Every call
  // through `pres` therefore has a link in the middle of its path.
  DocasnaSlozka d, venku;
  zapisSoubor(venku / "tajne", "tajne");
  ASSERT_EQ(::symlink(venku.cesta().c_str(), (d / "most").c_str()), 0);
  const std::string pres = d / "most";

  auto v = soubory::Vypis(pres, true);
  ASSERT_FALSE(v);
  EXPECT_TRUE(zaklad::je(v.error(), soubory::ErrOdkazVCeste)) << v.error().text();
  auto cteni = soubory::OtevriProCteni(pres + "/tajne");
  ASSERT_FALSE(cteni);
  EXPECT_TRUE(zaklad::je(cteni.error(), soubory::ErrOdkazVCeste));
  EXPECT_FALSE(soubory::Smaz(pres, "tajne"));
  EXPECT_FALSE(soubory::Prejmenuj(pres, "tajne", "jine"));
  // One byte is asked for and the file has five, so the refusal cannot come from the length.
  EXPECT_FALSE(soubory::OtiskPredpony(pres + "/tajne", 1));

  // A link as the last name: reading it is refused, deleting it removes the link only.
  ASSERT_EQ(::symlink((venku / "tajne").c_str(), (d / "odkaz").c_str()), 0);
  EXPECT_FALSE(soubory::OtevriProCteni(d / "odkaz"));
  ASSERT_TRUE(soubory::Smaz(d.cesta(), "odkaz"));
  // This also covers the refused delete and rename above: the file still has its name and content.
  EXPECT_EQ(zkousky::obsahSouboru(venku / "tajne"), "tajne");
  struct stat st {};
  EXPECT_NE(::lstat((d / "odkaz").c_str(), &st), 0);
}

TEST(SmazAPrejmenuj, Pripady) {
  DocasnaSlozka d;
  ::mkdir((d / "slozka").c_str(), 0755);
  zapisSoubor(d / "a.txt", "a");
  zapisSoubor(d / "b.txt", "b");
  // A dangling link still occupies its name. A check that followed links would find nothing there
  // and take the name as free.
  ASSERT_EQ(::symlink("nikde", (d / "mrtvy").c_str()), 0);

  auto slozka = soubory::Smaz(d.cesta(), "slozka");
  ASSERT_FALSE(slozka);
  EXPECT_TRUE(zaklad::je(slozka.error(), soubory::ErrSlozkyNemazou));
  EXPECT_EQ(::access((d / "slozka").c_str(), F_OK), 0);
  EXPECT_EQ(soubory::Smaz(d.cesta(), "..").error().text(), "jméno \"..\" se nedá použít");
  EXPECT_FALSE(soubory::Smaz(d.cesta(), "neni"));

  // The folder does not exist, so success shows that equal names are settled before any folder is
  // opened.
  EXPECT_TRUE(soubory::Prejmenuj("/neexistuje", "a.txt", "a.txt")) << "stejné jméno disk nepotřebuje";
  EXPECT_EQ(soubory::Prejmenuj(d.cesta(), "a.txt", "b.txt").error().text(), "\"b.txt\" už existuje");
  EXPECT_EQ(soubory::Prejmenuj(d.cesta(), "a.txt", "mrtvy").error().text(), "\"mrtvy\" už existuje");
  EXPECT_EQ(soubory::Prejmenuj(d.cesta(), "../x", "c").error().text(), "jméno \"../x\" se nedá použít");
  EXPECT_EQ(soubory::Prejmenuj(d.cesta(), "a.txt", "x/c").error().text(), "jméno \"x/c\" se nedá použít");
  ASSERT_TRUE(soubory::Prejmenuj(d.cesta(), "a.txt", "A.txt"));
  // Both contents are intact, so the refused renames before this one changed nothing.
  EXPECT_EQ(zkousky::obsahSouboru(d / "A.txt"), "a");
  EXPECT_EQ(zkousky::obsahSouboru(d / "b.txt"), "b");
  ASSERT_TRUE(soubory::Smaz(d.cesta(), "A.txt"));
  EXPECT_NE(::access((d / "A.txt").c_str(), F_OK), 0);
}

TEST(Otisk, PredponaACelySoubor) {
  DocasnaSlozka d;
  std::string obsah;
  // Multiplying by 7 runs through all 256 byte values before repeating, so zero bytes and line
  // ends are in the data too.
  for (int i = 0; i < 300'000; ++i) obsah += static_cast<char>(i * 7);
  zapisSoubor(d / "data", obsah);

  // A prefix of zero bytes is valid and gives the hash of empty input.
  auto nic = soubory::OtiskPredpony(d / "data", 0);
  ASSERT_TRUE(nic);
  EXPECT_EQ(zkousky::hex(*nic), zkousky::prazdnyOtisk);
  auto cely = soubory::OtiskPredpony(d / "data", obsah.size());
  ASSERT_TRUE(cely);
  EXPECT_EQ(zkousky::hex(*cely), zkousky::sha256sum(d / "data"));
  zapisSoubor(d / "predpona", obsah.substr(0, 1000));
  EXPECT_EQ(zkousky::hex(*soubory::OtiskPredpony(d / "data", 1000)), zkousky::sha256sum(d / "predpona"));
  // One byte past the end has to be an error and not the hash of what is there. NavazZapis answers
  // with the same ErrKratsi when a part file is shorter than the offset to resume from.
  auto dlouho = soubory::OtiskPredpony(d / "data", obsah.size() + 1);
  ASSERT_FALSE(dlouho);
  EXPECT_TRUE(zaklad::je(dlouho.error(), soubory::ErrKratsi));

  // Neither a pipe nor a folder is read (a pipe would wait for a writer for ever).
  ASSERT_EQ(::mkfifo((d / "roura").c_str(), 0600), 0);
  auto roura = soubory::OtevriProCteni(d / "roura");
  ASSERT_FALSE(roura);
  EXPECT_EQ(roura.error().text(), "open " + (d / "roura") + ": není to obyčejný soubor");
  EXPECT_EQ(soubory::OtevriProCteni(d.cesta()).error().text(), "open " + d.cesta() + ": je to složka");
  EXPECT_EQ(soubory::OtevriProCteni(d / "neni").error().text(),
            "open " + (d / "neni") + ": soubor nebo složka neexistuje");
}

TEST(Volno, SlozkaAPrazdnaCesta) {
  DocasnaSlozka d;
  auto [bajty, ok] = soubory::Volno(d.cesta());
  EXPECT_TRUE(ok);
  EXPECT_GT(bajty, 0u);
  // The second member tells "unknown" from a full disk, since both have 0 in the first. The list
  // of disks has no free space of its own.
  EXPECT_EQ(soubory::Volno(""), (std::pair<std::uint64_t, bool>{0, false}));
  EXPECT_FALSE(soubory::Volno(d / "neni").second);
}

TEST(Misto, PevnaMista) {
  const soubory::Uzivatel u{"zkouska", 1000, 1000, {1000}, "/neni"};
  EXPECT_EQ(*soubory::Misto(0), "");
  EXPECT_EQ(*soubory::Misto(5), "/");
  EXPECT_EQ(*soubory::MistoUzivatele(5, u), "/");
  // Valid places run from 0 to 5, so -1 and 6 are the nearest values outside.
  for (int m : {-1, 6, 255}) {
    EXPECT_TRUE(zaklad::je(soubory::Misto(m).error(), soubory::ErrNeznameMisto)) << m;
    EXPECT_TRUE(zaklad::je(soubory::MistoUzivatele(m, u).error(), soubory::ErrNeznameMisto)) << m;
  }
}

TEST(Misto, SlozkyUzivateleZUserDirs) {
  const std::string domov = "/home/eva";
  // In the file itself the download line reads Sta\"zene, an escaped quote that belongs to the
  // path. The documents line holds a shell command; it is treated as unusable and the default
  // folder is returned.
  const char* obsah =
      "# komentář\n"
      "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
      "XDG_DOWNLOAD_DIR=\"/data/Sta\\\"zene\"\n"
      "XDG_DOCUMENTS_DIR=\"$(rm -rf ~)/x\"\n";
  EXPECT_EQ(soubory::slozkaZUserDirs(obsah, domov, 3), "/home/eva/Plocha");
  EXPECT_EQ(soubory::slozkaZUserDirs(obsah, domov, 2), "/data/Sta\"zene");
  EXPECT_EQ(soubory::slozkaZUserDirs(obsah, domov, 4), "/home/eva/Documents") << "nic se nerozvíjí ani nespouští";
  EXPECT_EQ(soubory::slozkaZUserDirs("", domov, 2), "/home/eva/Downloads");
  EXPECT_EQ(soubory::slozkaZUserDirs("XDG_DESKTOP_DIR=\"$HOME\"\n", domov, 3), "/home/eva");
  // A relative value is ignored in favour of the default, while a bare "$HOME" above is accepted
  // as the home folder itself.
  EXPECT_EQ(soubory::slozkaZUserDirs("XDG_DESKTOP_DIR=\"relativni\"\n", domov, 3), "/home/eva/Desktop");

  // The process's own user, root too (whoever is at the console): home and configuration folder
  // from the environment.
  ASSERT_EQ(::geteuid(), 0u) << "testy běží jako root";
  DocasnaSlozka d;
  ::mkdir((d / "conf").c_str(), 0755);
  ::mkdir((d / "Plocha").c_str(), 0755);
  zapisSoubor(d / "conf/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n");
  testy::Promenna home("HOME", d.cesta()), conf("XDG_CONFIG_HOME", d / "conf");
  EXPECT_EQ(*soubory::Misto(1), d.cesta());
  EXPECT_EQ(*soubory::Misto(3), d / "Plocha");
  // The file has no documents entry and the folder was never created: the default path is returned
  // without looking whether it exists.
  EXPECT_EQ(*soubory::Misto(4), d / "Documents");

  // Another user's: its home, its own configuration folder there (not this process's).
  DocasnaSlozka jeho;
  ::mkdir((jeho / ".config").c_str(), 0755);
  zapisSoubor(jeho / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Stazene\"\n");
  const soubory::Uzivatel u{"zkouska", 1000, 1000, {1000}, jeho.cesta()};
  EXPECT_EQ(*soubory::MistoUzivatele(1, u), jeho.cesta());
  EXPECT_EQ(*soubory::MistoUzivatele(2, u), jeho / "Stazene");
  // XDG_CONFIG_HOME still points at the first folder, whose file names "Plocha" for this place.
  // Getting "Desktop" shows that the process's own configuration was not read for the other user.
  EXPECT_EQ(*soubory::MistoUzivatele(3, u), jeho / "Desktop");
}

TEST(JakoUzivatel, SouborJenProRootaSeOdmitne) {
  ASSERT_EQ(::geteuid(), 0u) << "testy běží jako root";
  DocasnaSlozka d;
  // Uid 1000 needs to pass through the folder to reach its own file, but with 0755 it may not
  // write there. That missing write right is what makes the delete below fail, since removing a
  // name depends on the folder and not on the file.
  ASSERT_EQ(::chmod(d.cesta().c_str(), 0755), 0);
  zapisSoubor(d / "roota", "tajne");
  ASSERT_EQ(::chmod((d / "roota").c_str(), 0600), 0);
  zapisSoubor(d / "jeho", "jeho");
  ASSERT_EQ(::chmod((d / "jeho").c_str(), 0600), 0);
  ASSERT_EQ(::chown((d / "jeho").c_str(), 1000, 1000), 0);

  const soubory::Uzivatel u{"zkouska", 1000, 1000, {1000}, "/"};
  // The lambda runs on a separate thread that has the user's file-system identity, so it only
  // gathers plain results; they are checked after the thread has ended. The error becomes its
  // errno there, with 0 standing for a successful open.
  auto vysledek = soubory::JakoUzivateli(u, [&] {
    auto roota = soubory::OtevriProCteni(d / "roota");
    auto jeho = soubory::OtevriProCteni(d / "jeho");
    auto zapis = soubory::Smaz(d.cesta(), "roota");
    return std::tuple{roota.has_value() ? 0 : zaklad::jako<soubory::ChybaSystemu>(roota.error())->cislo,
                      jeho.has_value(), zapis.has_value()};
  });
  ASSERT_TRUE(vysledek) << vysledek.error().text();
  const auto [roota, jeho, smazano] = *vysledek;
  // The exact number matters: a missing file would also fail to open, but only EACCES shows that
  // the user's rights were applied.
  EXPECT_EQ(roota, EACCES);
  EXPECT_TRUE(jeho);
  EXPECT_FALSE(smazano);
  // The rest of the process stayed root.
  EXPECT_TRUE(soubory::OtevriProCteni(d / "roota"));
}
