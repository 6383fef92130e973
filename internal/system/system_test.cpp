/*
 * Checks what the sys functions report about a machine: fingerprint, system name, device type,
 * disk and boot state, input desktop and session lock. The parsing functions get literal input in
 * tables of cases. The functions that read files run either on the real machine, with a shell
 * command working out the expected value, or under a temporary root that the fixture installs and
 * each test fills step by step. That root and the two hooks are process-wide state, so the tests
 * that change them set them again before they end.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "system/system.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/sbernice.hpp"

namespace {

// Gives the command's output without trailing newlines and spaces, or "" when it can't be started.
// The exit status is dropped, so a failed command shows only as an unexpected value.
std::string shell(const std::string& prikaz) {
  std::string r;
  FILE* f = ::popen(prikaz.c_str(), "r");
  if (!f) return r;
  // Longer lines arrive in pieces of at most 511 characters, which the append joins again.
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) r += buf;
  ::pclose(f);
  while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

// Replaces the file's previous content, which lets a test rewrite etc/os-release between two
// checks, and creates the missing folders first.
void zapis(const std::string& cesta, std::string_view obsah) {
  std::filesystem::create_directories(std::filesystem::path(cesta).parent_path());
  std::ofstream(cesta, std::ios::binary) << obsah;
}

// Raw SMBIOS data: the 8-byte header (length in bytes 4..7) and the given structures.
zaklad::Bajty smbios(const zaklad::Bajty& tabulka, std::optional<std::uint32_t> delka = std::nullopt) {
  // A given length goes into the header even when it contradicts the table; the cases with 12 and
  // 0 below depend on that.
  const std::uint32_t n = delka.value_or(static_cast<std::uint32_t>(tabulka.size()));
  // The length is little-endian: a table of 24 bytes gives 24, 0, 0, 0.
  zaklad::Bajty r = {0,
                     3,
                     4,
                     0,
                     static_cast<std::uint8_t>(n),
                     static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 24)};
  r.insert(r.end(), tabulka.begin(), tabulka.end());
  return r;
}

// A BIOS structure (type 0) with two strings, then a system enclosure (type 3) of the given chassis.
zaklad::Bajty bios() { return {0, 6, 0, 0, 1, 2, 'A', 'B', 0, 'C', 0, 0}; }
// The chassis byte sits at offset 5 of the 9-byte fixed part; the string "M" and a double zero end
// the structure, 12 bytes in all.
zaklad::Bajty skrin(std::uint8_t typ) { return {3, 9, 1, 0, 1, typ, 3, 3, 3, 'M', 0, 0}; }
zaklad::Bajty spoj(std::initializer_list<zaklad::Bajty> casti) {
  zaklad::Bajty r;
  for (const auto& c : casti) r.insert(r.end(), c.begin(), c.end());
  return r;
}

// Each test gets a fixture object and so a folder of its own. The root is reset in TearDown, while
// the folder member still exists.
class FalesnyKoren : public ::testing::Test {
 protected:
  void SetUp() override { sys::NastavKoren(slozka.cesta()); }
  void TearDown() override { sys::NastavKoren(""); }
  testy::DocasnaSlozka slozka;
};

}  // namespace

TEST(Otisk, ZIdentityStroje) {
  const std::string otisk = sys::otiskZIdentity("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(otisk, "6b88c2b2f0f43f8a4d54c0d6bd184ab286e84407c99da228f03821ba622bb33f");
  // Surrounding white space and letter case must not change the fingerprint.
  EXPECT_EQ(sys::otiskZIdentity(" 0123456789ABCDEF0123456789abcdef \n"), otisk);
  // White space alone is no identity: the result is empty, not the hash of an empty identity.
  EXPECT_EQ(sys::otiskZIdentity("  \n"), "");
}

TEST(Otisk, TohotoStroje) {
  // Works the value out again with the shell's tools. printf '%s' adds no newline, which would
  // change the hash, and cut drops the file name that sha256sum prints after the digest.
  const std::string cekany = shell(
      "id=$(tr -d ' \\n' < /etc/machine-id | tr A-Z a-z); printf '%s' \"vorlanex-otisk-zarizeni-v1:$id\" | "
      "sha256sum | cut -d' ' -f1");
  // A SHA-256 digest has 64 hex digits; any other size means the command failed and there is
  // nothing to compare with.
  ASSERT_EQ(cekany.size(), 64u);
  EXPECT_EQ(sys::OtiskZarizeni(), cekany);
}

TEST(NazevSystemu, ZOsRelease) {
  // PRETTY_NAME wins, with either kind of quotes removed and \" unescaped. When it is missing or
  // empty, NAME follows, with VERSION_ID if there is one; without both names the answer is
  // "Linux".
  struct {
    const char* obsah;
    const char* nazev;
  } pripady[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"# komentář\nPRETTY_NAME='Fedora Linux 40 (Server Edition)'\n", "Fedora Linux 40 (Server Edition)"},
      {"PRETTY_NAME=\"Řekni \\\"ahoj\\\"\"", "Řekni \"ahoj\""},
      {"NAME=Alpine\nVERSION_ID=3.20\n", "Alpine 3.20"},
      {"NAME=Arch\nPRETTY_NAME=\n", "Arch"},
      {"ID=nic\n", "Linux"},
      {"", "Linux"},
  };
  for (const auto& p : pripady) EXPECT_EQ(sys::nazevZOsRelease(p.obsah), p.nazev) << p.obsah;
  // The shell reads the real file by its own quoting rules. This needs a host whose os-release
  // sets PRETTY_NAME.
  EXPECT_EQ(sys::Nazev(), shell(". /etc/os-release; printf '%s' \"$PRETTY_NAME\""));
}

TEST(TypZarizeni, SkrinZeSmbios) {
  // The top bit of the chassis byte is masked off: 0x83 & 0x7F = 3. A structure of type 127 ends
  // the table, so an enclosure behind it isn't seen. A header length of 12 covers just bios(),
  // which is 12 bytes long, and hides the enclosure after it.
  struct {
    const char* co;
    zaklad::Bajty data;
    // The expected chassis; 0 means that none was found.
    std::uint8_t skrin;
  } pripady[] = {
      {"stolní se zámkem", smbios(spoj({bios(), skrin(0x83)})), 3},
      {"notebook", smbios(spoj({bios(), skrin(10)})), 10},
      {"bez hlavičky navíc", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"krátká data", {1, 2, 3}, 0},
      {"konec tabulky dřív", smbios(spoj({bios(), zaklad::Bajty{127, 4, 0, 0, 0, 0}, skrin(3)})), 0},
      {"délka pod 4", smbios(spoj({zaklad::Bajty{0, 3, 0, 0, 0, 0}, skrin(3)})), 0},
      {"struktura přes konec", smbios(spoj({bios(), zaklad::Bajty{3, 40, 0, 0, 0, 3}})), 0},
      {"délka v hlavičce tabulku zkrátí", smbios(spoj({bios(), skrin(3)}), 12), 0},
      {"nulová délka v hlavičce = všechno", smbios(spoj({bios(), skrin(3)}), 0), 3},
      {"skříň s délkou 5 se přeskočí", smbios(spoj({zaklad::Bajty{3, 5, 0, 0, 9, 0, 0}, skrin(4)})), 4},
  };
  for (const auto& p : pripady) EXPECT_EQ(sys::typSkrine(p.data), p.skrin) << p.co;
}

TEST(TypZarizeni, ZeSkrineSystemuABaterie) {
  // Only the flag 1 stands for a battery in these cases; 128 and 255 leave an undecided chassis at
  // "jine".
  sys::systemPowerStatus baterie, bezBaterie, nezname;
  baterie.PriznakBaterie = 1;
  bezBaterie.PriznakBaterie = 128;
  nezname.PriznakBaterie = 255;
  // A notebook chassis (10) stays a notebook even on a server system, while a desktop one (3)
  // becomes a server. A battery decides only where the chassis doesn't: 2 turns into a notebook,
  // but 15 stays "pocitac" and 23 "server".
  struct {
    std::uint8_t skrin;
    bool server;
    std::optional<sys::systemPowerStatus> napajeni;
    const char* typ;
  } pripady[] = {
      {3, false, bezBaterie, "pocitac"},  {0x83 & 0x7F, false, std::nullopt, "pocitac"},
      {10, true, bezBaterie, "notebook"}, {31, false, std::nullopt, "notebook"},
      {23, false, baterie, "server"},     {3, true, bezBaterie, "server"},
      {2, false, bezBaterie, "jine"},     {2, false, baterie, "notebook"},
      {0, false, std::nullopt, "jine"},   {0, true, std::nullopt, "server"},
      {0, false, nezname, "jine"},        {15, false, baterie, "pocitac"},
  };
  for (const auto& p : pripady) {
    // Without int() the chassis would be printed as a character.
    EXPECT_EQ(sys::typZarizeniZ(p.skrin, p.server, p.napajeni), p.typ) << int(p.skrin) << " " << p.server;
  }
}

TEST_F(FalesnyKoren, TypZarizeniZeSouboruStroje) {
  // Nothing readable: no chassis, no power status.
  EXPECT_EQ(sys::typZarizeni(), "jine");
  zapis(slozka / "etc/os-release", "PRETTY_NAME=\"Nějaký Linux\"\nVARIANT_ID=server\n");
  EXPECT_EQ(sys::typZarizeni(), "server");
  // Drops VARIANT_ID again, since it would keep the answer at "server" in the steps that follow.
  zapis(slozka / "etc/os-release", "PRETTY_NAME=\"Nějaký Linux\"\n");
  zapis(slozka / "sys/class/power_supply/AC/type", "Mains\n");
  zapis(slozka / "sys/class/power_supply/AC/online", "1\n");
  zapis(slozka / "sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
  zapis(slozka / "sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
  EXPECT_EQ(sys::typZarizeni(), "jine");  // a mouse's battery is no laptop's
  // Unlike the mouse's, this battery has no scope file and counts as the machine's own.
  zapis(slozka / "sys/class/power_supply/BAT0/type", "Battery\n");
  zapis(slozka / "sys/class/power_supply/BAT0/capacity", "50\n");
  EXPECT_EQ(sys::typZarizeni(), "notebook");
  // A known chassis beats the battery, which is still there.
  zapis(slozka / "sys/class/dmi/id/chassis_type", "3\n");
  EXPECT_EQ(sys::typZarizeni(), "pocitac");
  // 0x8A & 0x7F = 10, a notebook. The file holds the bare table, without the 8-byte header that
  // smbios() adds.
  const auto tabulka = spoj({bios(), skrin(0x8A)});
  zapis(slozka / "sys/firmware/dmi/tables/DMI", std::string(tabulka.begin(), tabulka.end()));
  EXPECT_EQ(sys::typZarizeni(), "notebook");  // the table wins over the kernel's copy
}

TEST_F(FalesnyKoren, StavStroje) {
  // Only the first number matters: 3600.50 s are the 3600500 ms subtracted below.
  zapis(slozka / "proc/uptime", "3600.50 7000.00\n");
  const auto pred = std::chrono::system_clock::now();
  const sys::Stav s = sys::zjistiStav();
  const auto misto = std::filesystem::space(slozka.cesta());
  EXPECT_EQ(s.DiskCelkem, misto.capacity);
  // Other processes may write to the disk between the two readings, so the free space may differ
  // by 64 MiB; the capacity must match exactly.
  EXPECT_NEAR(static_cast<double>(s.DiskVolne), static_cast<double>(misto.available), 64.0 * 1024 * 1024);
  const auto po = std::chrono::system_clock::now();
  // The boot time is "now" less the uptime, with "now" read somewhere between the two stamps.
  EXPECT_GE(s.Nabehl, pred - std::chrono::milliseconds(3600500));
  EXPECT_LE(s.Nabehl, po - std::chrono::milliseconds(3600500));

  // Without an uptime the boot time stays at the default value instead of becoming "now".
  std::filesystem::remove(slozka / "proc/uptime");
  EXPECT_EQ(sys::zjistiStav().Nabehl, zaklad::Cas{});
}

TEST(Hacky, NenastavenyHacekNedaNic) {
  EXPECT_FALSE(sys::TypZarizeni().empty());
  EXPECT_TRUE(sys::ZjistiStav());
  // With an empty hook the type is "" and the state has no value; neither call may fail.
  sys::NastavHacekTypu({});
  sys::NastavHacekStavu({});
  EXPECT_EQ(sys::TypZarizeni(), "");
  EXPECT_FALSE(sys::ZjistiStav());
  // The hooks outlive this test, so they are set again for whatever runs later in the process.
  sys::NastavHacekTypu(&sys::typZarizeni);
  sys::NastavHacekStavu(&sys::zjistiStav);
  EXPECT_FALSE(sys::TypZarizeni().empty());
}

TEST(VstupniPlocha, BezLogindPodleDispleje) {
  // Where logind runs, the test runs again in namespaces of its own with logind's state hidden.
  if (std::filesystem::exists("/run/systemd/seats/seat0")) {
    if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
    // The mount covers the seat files only inside the namespace, so the host's logind isn't
    // touched.
    ASSERT_EQ(::mount("tmpfs", "/run/systemd", "tmpfs", 0, nullptr), 0) << "/run/systemd nejde zakrýt";
  }
  {
    // The inner scope ends this setting of DISPLAY before the next one starts. No display server
    // is started here: the variable alone decides.
    testy::Promenna d("DISPLAY", ":99");
    EXPECT_EQ(sys::VstupniPlocha(), (std::pair<std::string, bool>{"Default", true}));
  }
  testy::Promenna d("DISPLAY", std::nullopt);
  EXPECT_FALSE(sys::VstupniPlocha().second);
  EXPECT_EQ(sys::PrihlasenyUzivatel(), (std::pair<std::string, bool>{"", false}));
}

// The one lock-state answer follows logind's LockedHint of the session (a stand-in logind here).
TEST(PlochaZamcena, PodleLogind) {
  testy::SystemovaSbernice sbernice;
  ASSERT_TRUE(sbernice.bezi());
  ASSERT_TRUE(sbernice.napodob("logind", "org.freedesktop.login1"));
  // Adds two sessions to the mock and sets LockedHint on the object path that AddSession returned
  // for each: true for c1, false for c2.
  ASSERT_EQ(sbernice.python(R"(
import dbus
m = dbus.Interface(bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1'), 'org.freedesktop.DBus.Mock')
for relace, zamcena in (('c1', True), ('c2', False)):
    cesta = m.AddSession(relace, 'seat0', dbus.UInt32(1000), 'pavla', True)
    dbus.Interface(bus.get_object('org.freedesktop.login1', cesta), 'org.freedesktop.login1.Session').SetLockedHint(
        dbus.Boolean(zamcena))
)"),
            0);
  EXPECT_TRUE(sys::PlochaZamcena("c1"));
  EXPECT_FALSE(sys::PlochaZamcena("c2"));
  // A session that logind doesn't know counts as not locked.
  EXPECT_FALSE(sys::PlochaZamcena("neni"));
}
