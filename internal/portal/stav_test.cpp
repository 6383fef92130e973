/*
 * Exercises the state files on a real temporary folder, comparing exact bytes and permission bits
 * and also damaging files by hand. The fixture points the profile at a folder that does not exist
 * yet and restores the protection function afterwards, since both settings are shared by the whole
 * process. Tests swap that function for one that fails to see what stays on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "portal/portal.hpp"
#include "testy/prostredi.hpp"

using namespace portal;

namespace {

// Binary mode keeps line ends as they are. A missing file reads as empty text, so existence is
// checked separately where it matters.
std::string obsah(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A new file's mode depends on the umask and an existing file keeps its own, so the explicit chmod
// is what makes the starting mode certain.
void zapis(const std::string& cesta, const std::string& data, mode_t mod = 0644) {
  std::ofstream(cesta, std::ios::binary) << data;
  ::chmod(cesta.c_str(), mod);
}

// Keeps only the permission bits; a missing file gives 0 because the structure starts zeroed.
mode_t mod(const std::string& cesta) {
  struct stat s {};
  ::stat(cesta.c_str(), &s);
  return s.st_mode & 0777;
}

// The profile lies two missing levels deep, so a first write must create both. profil is
// initialised from slozka and therefore has to be declared after it.
class Profil : public ::testing::Test {
 protected:
  void SetUp() override { NastavSlozkuTokenu(profil); }
  // A test may leave nejde installed; without this reset the writes of later tests would fail.
  void TearDown() override { NastavOmezeniPristupu(&omezPristupLinux); }
  testy::DocasnaSlozka slozka;
  const std::string profil = slozka / "a/profil";
};

zaklad::Vysledek<void> nejde(const std::string&) { return zaklad::selhani("práva nejdou nastavit"); }

}  // namespace

TEST_F(Profil, TokenBajtZaBajtem) {
  EXPECT_EQ(NactiToken(), "");
  EXPECT_EQ(*CestaKTokenu(), profil + "/token");
  ASSERT_TRUE(UlozToken("abc"));
  EXPECT_EQ(obsah(profil + "/token"), "abc");
  EXPECT_EQ(mod(profil + "/token"), 0600u);
  EXPECT_EQ(mod(profil), 0700u);
  EXPECT_EQ(mod(slozka / "a"), 0700u);
  zapis(profil + "/token", "abc\n");
  EXPECT_EQ(NactiToken(), "abc\n");  // a line end belongs to the token

  // An existing file readable by others is tightened before the new token goes in.
  zapis(profil + "/token", "stary", 0644);
  ASSERT_TRUE(UlozToken("novy"));
  EXPECT_EQ(mod(profil + "/token"), 0600u);
  EXPECT_EQ(obsah(profil + "/token"), "novy");

  // The write itself succeeds here, so the error can only come from the protection step.
  NastavOmezeniPristupu(&nejde);
  auto r = UlozToken("x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "práva nejdou nastavit");
}

TEST_F(Profil, UcetPlatnyJenSTokenemAJmenem) {
  // An unset permission is stored as null rather than left out, and the expectations below keep it
  // distinct from a stored false.
  UlozUcet("Eva", "eva@firma.cz", true, "Firma", std::nullopt);
  EXPECT_EQ(obsah(profil + "/ucet.json"),
            R"({"jmeno":"Eva","email":"eva@firma.cz","admin":true,"firma":"Firma","smi_pozvat":null})");
  EXPECT_EQ(mod(profil + "/ucet.json"), 0600u);
  auto n = NactiUcet();
  EXPECT_FALSE(n.Platny);  // no token stored
  EXPECT_EQ(n.Ucet.Jmeno, "Eva");
  ASSERT_TRUE(UlozToken("t"));
  n = NactiUcet();
  EXPECT_TRUE(n.Platny);
  EXPECT_FALSE(n.Ucet.SmiPozvat);
  // An empty name alone makes the account invalid, as the token is still stored.
  UlozUcet("", "e", false, "", false);
  EXPECT_FALSE(NactiUcet().Platny);
  UlozUcet("Eva", "e", false, "", false);
  ASSERT_TRUE(NactiUcet().Ucet.SmiPozvat);
  EXPECT_FALSE(*NactiUcet().Ucet.SmiPozvat);
  zapis(profil + "/ucet.json", "{\"jmeno\":");
  EXPECT_FALSE(NactiUcet().Platny);

  ASSERT_TRUE(ZapomenToken());
  EXPECT_FALSE(std::filesystem::exists(profil + "/token"));
  EXPECT_FALSE(std::filesystem::exists(profil + "/ucet.json"));
  ASSERT_TRUE(ZapomenToken());  // nothing left to delete is fine

  // A token that cannot be deleted is a failed sign-out; the account cache goes all the same.
  std::filesystem::create_directories(profil + "/token/x");
  UlozUcet("Eva", "e", false, "", true);
  auto r = ZapomenToken();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("odhlášení se nepodařilo: nejde smazat ")) << r.error().text();
  EXPECT_FALSE(std::filesystem::exists(profil + "/ucet.json"));
}

TEST_F(Profil, PamatovanaPozvanka) {
  // Only separators and spaces remain nothing after cleaning, so no file may appear.
  ZapamatujPozvanku(" -- ");
  EXPECT_FALSE(std::filesystem::exists(profil + "/pozvanka"));
  ZapamatujPozvanku("  --AbCd1234.. ");
  EXPECT_EQ(obsah(*CestaKPozvance()), "abcd1234");
  EXPECT_EQ(mod(*CestaKPozvance()), 0600u);
  ZapomenPozvanku();
  EXPECT_FALSE(std::filesystem::exists(profil + "/pozvanka"));
}

TEST_F(Profil, TotoznostStroje) {
  const std::string data = slozka / "data";
  EXPECT_EQ(NactiTotoznost(data).Uid, "");
  ASSERT_TRUE(UlozTotoznost(data, "u1", "Účetní", "k1"));
  // The text is indented by two spaces and has no line end after the closing brace.
  EXPECT_EQ(obsah(data + "/stroj.json"), "{\n  \"uid\": \"u1\",\n  \"nazev\": \"Účetní\",\n  \"klic\": \"k1\"\n}");
  EXPECT_EQ(mod(data + "/stroj.json"), 0600u);
  EXPECT_EQ(mod(data), 0700u);
  const Totoznost t = NactiTotoznost(data);
  EXPECT_EQ(t.Klic, "k1");
  EXPECT_TRUE(t.Uplna());

  // Protection fails: the old identity stays, the new one waits in ".novy".
  NastavOmezeniPristupu(&nejde);
  // The failure happens between writing the sibling and renaming it, which is why both versions
  // exist on disk for the next two checks.
  EXPECT_FALSE(UlozTotoznost(data, "u2", "n", "k2"));
  EXPECT_EQ(NactiTotoznost(data).Uid, "u1");
  EXPECT_NE(obsah(data + "/stroj.json.novy").find("\"u2\""), std::string::npos);
  NastavOmezeniPristupu(&omezPristupLinux);
  // The sibling left by the failed attempt is removed before writing, and the rename then leaves
  // none behind.
  ASSERT_TRUE(UlozTotoznost(data, "u3", "n", "k3"));
  EXPECT_FALSE(std::filesystem::exists(data + "/stroj.json.novy"));

  // A number where text belongs makes the decoding fail, and every field comes back empty, not
  // just uid.
  zapis(data + "/stroj.json", "{\"uid\": 5}");
  EXPECT_FALSE(NactiTotoznost(data).Uplna());
  EXPECT_EQ(NactiTotoznost(data).Klic, "");

  ASSERT_TRUE(ZapomenTotoznost(data));
  ASSERT_TRUE(ZapomenTotoznost(data));  // a missing file counts as done
  std::filesystem::create_directories(data + "/stroj.json/x");
  EXPECT_FALSE(ZapomenTotoznost(data));
}

TEST_F(Profil, NastaveniStroje) {
  const std::string data = slozka / "data";
  NastaveniStroje n = NactiNastaveni(data);
  EXPECT_TRUE(n.Automaticky);
  EXPECT_FALSE(n.MaTurn());
  std::filesystem::create_directories(data);
  // Keys that are absent keep their defaults, so Automaticky stays true although the file does not
  // mention it.
  zapis(data + "/nastaveni.json", R"({"soubory": true})");
  n = NactiNastaveni(data);
  EXPECT_TRUE(n.Automaticky);
  EXPECT_FALSE(n.Viditelna);
  EXPECT_TRUE(n.Soubory);
  EXPECT_EQ(n.TurnUrl, "");
  // The valid false of "automaticky" must not survive either: one value of the wrong type discards
  // the whole file.
  zapis(data + "/nastaveni.json", R"({"automaticky": false, "soubory": "ano"})");
  EXPECT_TRUE(NactiNastaveni(data).Automaticky);  // damaged: the defaults stand
  EXPECT_FALSE(NactiNastaveni(data).Soubory);

  ASSERT_TRUE(UlozNastaveni(data, false, true, false, "", "", ""));
  // Empty relay fields are left out of the stored text.
  EXPECT_EQ(obsah(data + "/nastaveni.json"), R"({"automaticky":false,"viditelna":true,"soubory":false})");
  ::chmod((data + "/nastaveni.json").c_str(), 0644);
  // The file was opened to 0644 just before, so the 0600 below shows that saving restores the
  // mode.
  ASSERT_TRUE(UlozNastaveni(data, true, false, true, "turn:t", "u", "h"));
  EXPECT_EQ(mod(data + "/nastaveni.json"), 0600u);
  n = NactiNastaveni(data);
  EXPECT_TRUE(n.MaTurn());
  EXPECT_EQ(n.TurnHeslo, "h");
  NastavOmezeniPristupu(&nejde);
  // Settings are protected after the write, so a failing step has to turn the whole save into an
  // error.
  EXPECT_FALSE(UlozNastaveni(data, n));
}

TEST_F(Profil, VolbaPrav) {
  const std::string data = slozka / "data";
  EXPECT_FALSE(NactiVolbu(data).Vyplnena);
  ASSERT_TRUE(UlozVolbu(data, true, {{"smi_soubory", true}, {"smi_restart", false}}));
  // The rights come out sorted by key, smi_restart first, although they were passed the other way
  // round.
  EXPECT_EQ(obsah(data + "/pristup.json"),
            "{\n  \"vyplnena\": true,\n  \"prava\": {\n    \"smi_restart\": false,\n    \"smi_soubory\": true\n  }\n}");
  EXPECT_EQ(mod(data + "/pristup.json"), 0600u);
  const Volba v = NactiVolbu(data);
  EXPECT_TRUE(v.Vyplnena);
  EXPECT_TRUE(v.Prava.at("smi_soubory"));
  // Valid JSON of the wrong shape is treated like a damaged file: not filled in and without
  // rights.
  zapis(data + "/pristup.json", "[1]");
  EXPECT_FALSE(NactiVolbu(data).Vyplnena);
  EXPECT_TRUE(NactiVolbu(data).Prava.empty());
}

TEST_F(Profil, OchranaSouboruNaLinuxu) {
  const std::string f = slozka / "soubor";
  zapis(f, "x", 0664);
  ASSERT_TRUE(omezPristupLinux(f));
  EXPECT_EQ(mod(f), 0600u);
  // Only root can give a file away, so the foreign-owner case is checked just in that run; 65534
  // merely has to differ from the running user.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    auto r = omezPristupLinux(f);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("patří jinému uživateli"), std::string::npos);
  }
  // The link is refused when it is opened, so the result is the same whether or not its target
  // changed owner above.
  std::filesystem::create_symlink(f, slozka / "odkaz");
  EXPECT_FALSE(omezPristupLinux(slozka / "odkaz"));
}
