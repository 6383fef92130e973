#include "prikazy/soubory/zapisy_prenosu.hpp"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/zkousky_test.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

using namespace std::chrono_literals;

namespace prikazy {
namespace {

using testy::Zapisy;

void zapis(const std::string& cesta, std::size_t bajtu) {
  std::ofstream(cesta, std::ios::binary) << std::string(bajtu, 'x');
}
void zestarni(const std::string& c, std::int64_t sekund) {
  struct timespec t[2] = {{::time(nullptr) - sekund, 0}, {::time(nullptr) - sekund, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, c.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}
mode_t mod(const std::string& c) {
  struct stat st {};
  ::stat(c.c_str(), &st);
  return st.st_mode & 07777;
}

// The machine's record folder in a temp folder; the target folder beside it.
struct Slozky {
  testy::DocasnaSlozka d;
  std::string zapisy = d / "prenosy";
  std::string cil = d / "cil";
  Slozky() {
    nastavSlozkuPrenosuStroje(zapisy);
    ::mkdir(cil.c_str(), 0755);
  }
  ~Slozky() { nastavSlozkuPrenosuStroje({}); }

  // A receiver's record with its part file of `bajtu` bytes (none for -1).
  ZapisPrenosu prijem(std::string jmeno, long bajtu, zaklad::Hodiny& h) {
    ZapisPrenosu z;
    z.Id = TextId(*NoveIdPrenosu());
    z.Prijemce = true;
    z.Jmeno = jmeno;
    z.Kam = cil;
    z.Docasny = cil + "/." + jmeno + ".42.cast";
    z.Velikost = 10'000'000;
    if (bajtu >= 0) zapis(z.Docasny, static_cast<std::size_t>(bajtu));
    EXPECT_TRUE(UlozZapisPrenosu(true, z, h));
    return z;
  }
  std::string soubor(const ZapisPrenosu& z) { return zapisy + "/" + z.Id + ".json"; }
};

TEST(ZapisyPrenosu, UlozenyZapisJeSouborSRadouKlicuAVratiSeCely) {
  Slozky s;
  zaklad::FalesneHodiny h;
  ZapisPrenosu z;
  z.Id = "00112233445566778899aabbccddeeff";
  z.Jmeno = "zpr\xe1va.txt";  // not UTF-8: must come back byte for byte
  z.Zdroj = "/home/u";
  z.Velikost = 5;
  ASSERT_TRUE(UlozZapisPrenosu(true, z, h));
  EXPECT_EQ(z.Pohyb, 1'700'000'000);
  EXPECT_EQ(mod(s.zapisy), 0700u);
  EXPECT_EQ(mod(s.soubor(z)), 0600u);
  EXPECT_FALSE(existuje(s.soubor(z) + ".novy"));
  std::ifstream f(s.soubor(z));
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(
      text,
      "{\n  \"id\": \"00112233445566778899aabbccddeeff\",\n  \"smer\": 0,\n  \"prijemce\": false,\n"
      "  \"jmeno\": \"zpr\\u0000\xc3\xa1va.txt\",\n  \"zdroj\": \"/home/u\",\n  \"velikost\": 5,\n  \"zmeneno\": 0,\n"
      "  \"algoritmus\": 1,\n  \"blok\": 1048576,\n  \"zapsano\": 0,\n  \"pohyb\": 1700000000\n}");
  auto zpet = NactiZapisPrenosu(true, *IdZTextu(z.Id));
  ASSERT_TRUE(zpet) << zpet.error().text();
  EXPECT_EQ(*zpet, z);

  // A download the technician chose to overwrite keeps the choice for its resume.
  z.Prijemce = true;
  z.Prepsat = true;
  ASSERT_TRUE(UlozZapisPrenosu(true, z, h));
  EXPECT_TRUE(textZapisu(z).ends_with("  \"pohyb\": 1700000000,\n  \"prepsat\": true\n}")) << textZapisu(z);
  EXPECT_EQ(NactiZapisPrenosu(true, *IdZTextu(z.Id)).value_or(ZapisPrenosu{}), z);

  z.Id = "0011";
  auto spatne = UlozZapisPrenosu(true, z, h);
  ASSERT_FALSE(spatne);
  EXPECT_EQ(spatne.error().text(), "id přenosu \"0011\" není šestnáct bajtů v hex");
}

TEST(ZapisyPrenosu, IdPrenosu) {
  const auto a = NoveIdPrenosu(), b = NoveIdPrenosu();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(IdZTextu(TextId(*a)), *a);
  EXPECT_EQ(TextId(*IdZTextu("00112233445566778899AABBCCDDEEFF")), "00112233445566778899aabbccddeeff");
  for (auto spatne : {"", "0011", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff00",
                      "00112233445566778899aabbccddeefg"}) {
    EXPECT_FALSE(IdZTextu(spatne)) << spatne;
  }
}

// A record is refused when its id is not its name, or when the part file it names is not one of
// ours directly in its target folder (a tampered record must not steer the cleanup).
TEST(ZapisyPrenosu, PodvrzenyZapisSeOdmitneAUklidHoNechaNaPokoji) {
  Slozky s;
  zaklad::FalesneHodiny h;
  const std::string obet = s.d / "obet.txt";
  zapis(obet, 3);
  struct Pripad {
    std::string kam, docasny;
  };
  const std::vector<Pripad> pripady = {
      {s.cil, obet},                            // not a part-file name
      {s.cil, s.cil + "/../.obet.txt.1.cast"},  // out of the folder
      {s.d.cesta(), s.cil + "/.a.1.cast"},      // another folder than Kam
      {"", s.cil + "/.a.1.cast"},               // no folder at all
      {s.cil, "cil/.a.1.cast"},                 // relative
  };
  for (const auto& p : pripady) {
    ZapisPrenosu z = s.prijem("a", 10, h);
    zapis(s.d / ".obet.txt.1.cast", 3);
    z.Kam = p.kam;
    z.Docasny = p.docasny;
    z.Pohyb = 0;
    std::ofstream(s.soubor(z)) << textZapisu(z);
    EXPECT_FALSE(NactiZapisPrenosu(true, *IdZTextu(z.Id))) << p.docasny;
  }
  // The record under another id's name.
  ZapisPrenosu z = s.prijem("b", 10, h);
  std::rename(s.soubor(z).c_str(), (s.zapisy + "/00112233445566778899aabbccddeeff.json").c_str());
  auto jiny = NactiZapisPrenosu(true, *IdZTextu("00112233445566778899aabbccddeeff"));
  ASSERT_FALSE(jiny);
  EXPECT_EQ(jiny.error().text(), "zápis \"00112233445566778899aabbccddeeff.json\" má uvnitř jiné id");

  Zapisy log;
  h.posun(std::chrono::hours(24 * 30));
  UklidStarePrenosy(true, std::chrono::hours(24 * 7), log.log, h);
  EXPECT_TRUE(existuje(obet));
  EXPECT_TRUE(existuje(s.d / ".obet.txt.1.cast"));
  EXPECT_EQ(log.zacinajici("soubory: zápis přenosu").size(), pripady.size() + 1);
}

TEST(ZapisyPrenosu, NavazatelnyOffset) {
  Slozky s;
  zaklad::FalesneHodiny h;
  struct Pripad {
    long cast;
    std::uint64_t zapsano;
    std::uint32_t blok;
    std::uint64_t offset;
  };
  for (const auto& p : std::vector<Pripad>{{4'500'000, 5'000'000, prenos::BlokObnovy, 4'194'304},
                                           {5'000'000, 4'500'000, prenos::BlokObnovy, 4'194'304},
                                           {3'000'000, 3'000'000, 0, 2'097'152},
                                           {1'000'000, 3'000'000, 0, 0},
                                           {3'000'000, 3'000'000, 1'000'000, 3'000'000},
                                           {-1, 5'000'000, prenos::BlokObnovy, 0}}) {
    ZapisPrenosu z = s.prijem("n", p.cast, h);
    z.Zapsano = p.zapsano;
    z.Blok = p.blok;
    EXPECT_EQ(NavazatelnyOffset(z), p.offset) << p.cast << " " << p.zapsano;
    ::unlink(z.Docasny.c_str());
  }
}

TEST(ZapisyPrenosu, JeNaseCast) {
  EXPECT_TRUE(jeNaseCast(".foo.txt.123.cast"));
  for (auto jmeno : {".123.cast", "foo.txt.123.cast", ".foo.txt.cast", ".foo.txt.12a.cast"}) {
    EXPECT_FALSE(jeNaseCast(jmeno)) << jmeno;
  }
}

// Old records go with their part files, records whose part file vanished go whatever their age,
// fresh ones stay; then old part files nobody knows in the target folders go too, a named one never.
TEST(ZapisyPrenosu, UklidStarychAOsirelych) {
  Slozky s;
  zaklad::FalesneHodiny h;
  const ZapisPrenosu stary = s.prijem("stary", 10, h);
  h.posun(std::chrono::hours(24 * 6));
  const ZapisPrenosu cerstvy = s.prijem("cerstvy", 10, h);
  const ZapisPrenosu bezCasti = s.prijem("pryc", -1, h);
  ZapisPrenosu odesilatel;
  odesilatel.Id = TextId(*NoveIdPrenosu());
  odesilatel.Jmeno = "zdroj.bin";
  ASSERT_TRUE(UlozZapisPrenosu(true, odesilatel, h));
  zestarni(cerstvy.Docasny, 100 * 24 * 3600);  // a named part file is never an orphan
  const std::string osirela = s.cil + "/.sirotek.7.cast", novaOsirela = s.cil + "/.novy.8.cast",
                    ciziSoubor = s.cil + "/.jiny.cast";
  for (const auto& c : {osirela, novaOsirela, ciziSoubor}) zapis(c, 1);
  zestarni(osirela, 8 * 24 * 3600);
  zestarni(ciziSoubor, 8 * 24 * 3600);

  Zapisy log;
  h.posun(std::chrono::hours(24 * 2));
  // The fake clock lies in the past; the part files' times are real, so the limit is taken on a
  // clock of now for the orphans.
  EXPECT_EQ(UklidStarePrenosy(true, std::chrono::hours(24 * 7), log.log, h), 2);
  EXPECT_FALSE(existuje(s.soubor(stary)));
  EXPECT_FALSE(existuje(stary.Docasny));
  EXPECT_FALSE(existuje(s.soubor(bezCasti)));
  EXPECT_TRUE(existuje(s.soubor(cerstvy)));
  EXPECT_TRUE(existuje(s.soubor(odesilatel)));
  EXPECT_TRUE(log.obsahuje("soubory: uklizeno 2 nedokončených přenosů starších než 168h0m0s"));

  EXPECT_EQ(UklidOsireleCasti(s.cil, std::chrono::hours(24 * 7), true, log.log), 1);
  EXPECT_FALSE(existuje(osirela));
  EXPECT_TRUE(existuje(novaOsirela));
  EXPECT_TRUE(existuje(ciziSoubor));
  EXPECT_TRUE(existuje(cerstvy.Docasny));
  EXPECT_TRUE(log.obsahuje("soubory: uklizeno 1 osiřelých .cast v \"" + s.cil + "\""));
}

// The start-up cleanup of the machine's transfer records also clears old orphans in target folders.
TEST(ZapisyPrenosu, UklidStarychProjdeICiloveSlozky) {
  Slozky s;
  const ZapisPrenosu z = s.prijem("zije", 10, zaklad::skutecneHodiny());
  const std::string osirela = s.cil + "/.sirotek.7.cast";
  zapis(osirela, 1);
  zestarni(osirela, 8 * 24 * 3600);
  Zapisy log;
  EXPECT_EQ(UklidStarePrenosy(true, std::chrono::hours(24 * 7), log.log), 0);
  EXPECT_FALSE(existuje(osirela));
  EXPECT_TRUE(existuje(z.Docasny));
}

// Another transmitter's reception is writing: its record looks stale by its last save, but its part
// file is held, so this one's cleanup leaves both alone; once the writer is gone it is cleaned.
TEST(ZapisyPrenosu, UklidNesahaNaZivyPrijemJinehoProcesu) {
  Slozky s;
  zaklad::FalesneHodiny h;
  const ZapisPrenosu z = s.prijem("zivy", 100, h);
  int roura[2], zpet[2];
  ASSERT_EQ(::pipe(roura), 0);
  ASSERT_EQ(::pipe(zpet), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DrzeniCasti drzi(z.Docasny);
    char c = 1;
    (void)!::write(zpet[1], &c, 1);
    (void)!::read(roura[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(zpet[0], &c, 1), 1);
  h.posun(std::chrono::hours(24 * 8));
  Zapisy log;
  EXPECT_EQ(UklidStarePrenosy(true, std::chrono::hours(24 * 7), log.log, h), 0);
  EXPECT_EQ(UklidOsireleCasti(s.cil, 0s, true, log.log), 0);
  EXPECT_TRUE(existuje(s.soubor(z)));
  EXPECT_TRUE(existuje(z.Docasny));

  (void)!::write(roura[1], &c, 1);
  int stav = 0;
  ::waitpid(pid, &stav, 0);
  EXPECT_EQ(UklidStarePrenosy(true, std::chrono::hours(24 * 7), log.log, h), 1);
  EXPECT_FALSE(existuje(z.Docasny));
  for (int fd : {roura[0], roura[1], zpet[0], zpet[1]}) ::close(fd);
}

TEST(ZapisyPrenosu, SmazaniChybejicihoMlci) {
  Slozky s;
  zaklad::FalesneHodiny h;
  Zapisy log;
  SmazZapisPrenosu(true, *NoveIdPrenosu(), log.log);  // no folder yet
  const ZapisPrenosu z = s.prijem("a", 1, h);
  SmazZapisPrenosu(true, *IdZTextu(z.Id), log.log);
  EXPECT_FALSE(existuje(s.soubor(z)));
  SmazZapisPrenosu(true, *IdZTextu(z.Id), log.log);
  EXPECT_TRUE(log.radky().empty());
}

TEST(ZapisyPrenosu, SeznamNejnovejsiPrvniBezNovychAZapisTechnikaVeSveSlozce) {
  testy::DocasnaSlozka d;
  testy::Promenna xdg("XDG_STATE_HOME", d.cesta());
  zaklad::FalesneHodiny h;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ZapisPrenosu z;
    z.Id = TextId(*NoveIdPrenosu());
    ids.insert(ids.begin(), z.Id);
    ASSERT_TRUE(UlozZapisPrenosu(false, z, h));
    h.posun(2s);
  }
  EXPECT_EQ(*slozkaPrenosu(false), d.cesta() + "/vorlanex/prenosy");
  zapis(*slozkaPrenosu(false) + "/" + ids[0] + ".json.novy", 3);
  std::vector<std::string> seznam;
  for (auto& z : NactiZapisyPrenosu(false)) seznam.push_back(z.Id);
  EXPECT_EQ(seznam, ids);
}

TEST(ZapisyPrenosu, PatriTetoRelaci) {
  ZapisPrenosu z;
  z.Organizace = "firma";
  NastavSmiSoubory(true);
  NastavFirmuRelace("");
  EXPECT_FALSE(patriTetoRelaci(z));
  NastavFirmuRelace("firma");
  EXPECT_TRUE(patriTetoRelaci(z));
  z.Organizace = "Firma";
  EXPECT_FALSE(patriTetoRelaci(z));
  z.Organizace = "firma";
  NastavSmiSoubory(false);
  EXPECT_FALSE(patriTetoRelaci(z));
  NastavFirmuRelace("");
}

}  // namespace
}  // namespace prikazy

namespace prikazy {
namespace {

// Two profiles of the application keep their own technician records: neither lists nor loads the
// other's, a profile named with a trailing slash is the same one, and no profile's cleanup (nor
// the user's own) takes another's paused download for an orphan; once its record is gone, it is one.
TEST(ZapisyPrenosu, ProfilyNenavazujiCiziPrenosy) {
  testy::DocasnaSlozka d;
  testy::Promenna xdg("XDG_STATE_HOME", d / "cfg");
  const std::string cil = d / "cil";
  ASSERT_EQ(::mkdir(cil.c_str(), 0755), 0);
  struct Zpet {
    ~Zpet() { nastavProfilPrenosu(""); }
  } zpet;

  nastavProfilPrenosu(d / "p1");
  ZapisPrenosu z;
  const auto id = *NoveIdPrenosu();
  z.Id = TextId(id);
  z.Prijemce = true;
  z.Jmeno = "a.bin";
  z.Kam = cil;
  z.Docasny = cil + "/.a.bin.7.cast";
  z.Velikost = 100;
  zapis(z.Docasny, 10);
  zestarni(z.Docasny, 2 * 3600);
  ASSERT_TRUE(UlozZapisPrenosu(false, z));
  EXPECT_EQ(mod(*slozkaPrenosu(false)), 0700u);
  EXPECT_EQ(mod(d / "cfg/vorlanex/prenosy"), 0700u);

  Zapisy log;
  for (const std::string& profil : {std::string(d / "p2"), std::string()}) {
    SCOPED_TRACE("profil " + profil);
    nastavProfilPrenosu(profil);
    EXPECT_TRUE(NactiZapisyPrenosu(false, log.log).empty());
    EXPECT_FALSE(NactiZapisPrenosu(false, id));
    EXPECT_EQ(UklidOsireleCasti(cil, 1h, false, log.log), 0);
    EXPECT_EQ(UklidStarePrenosy(false, 1h, log.log), 0);
    EXPECT_TRUE(existuje(z.Docasny));
  }

  nastavProfilPrenosu(d / "p1/");
  const auto vlastni = NactiZapisyPrenosu(false, log.log);
  ASSERT_EQ(vlastni.size(), 1u);
  EXPECT_EQ(vlastni[0].Id, z.Id);
  SmazZapisPrenosu(false, id, log.log);

  nastavProfilPrenosu(d / "p2");
  EXPECT_EQ(UklidOsireleCasti(cil, 1h, false, log.log), 1);
  EXPECT_FALSE(existuje(z.Docasny));
}

}  // namespace
}  // namespace prikazy
