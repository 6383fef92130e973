/*
 * Drives a new build's way to installation against real parts: a local HTTPS server, files on
 * disk, shell scripts run as programs and signatures made with test keys. The download tests set
 * the server's answer, call Stahni and then look at the error's type and at what is left on disk.
 * The signature tests replace the process-wide release settings and must put them back, or later
 * tests would check against the wrong certificate. The last test joins the steps: it downloads a
 * signed build and verifies the very file that arrived.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "aktualizace/zkousky_test.hpp"
#include "aktualizace/aktualizace.hpp"
#include "testy/https.hpp"
#include "testy/podpis.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/soubor.hpp"

namespace {

namespace zkousky = aktualizace::zkousky;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using zkousky::precti;
using zkousky::sha256;
using zkousky::zapis;

// Member order matters: the server's handler reads sestaveni, so that must be destroyed after the
// server, and adresa needs the server already running.
struct Stazeni : ::testing::Test {
  testy::DocasnaSlozka slozka;
  // The subfolder does not exist at first, so a successful download also shows that Stahni creates
  // it.
  std::string cil = slozka / "aktualizace/vorlanex-nova";
  // What the server answers for the build; the signature is always there.
  testy::Odpoved sestaveni;
  // Looks at sestaveni on each request, so a test changes the answer by assigning to it before the
  // call.
  testy::HttpsServer server{[this](const testy::Pozadavek& p) {
    if (p.cesta.starts_with("/sestaveni.podpis")) return testy::Odpoved{.telo = "PODPIS"};
    return sestaveni;
  }};
  std::string adresa = server.adresa() + "/sestaveni";

  // Runs once before the suite's first test; without it the HTTPS connections would fail on an
  // unknown certificate authority.
  static void SetUpTestSuite() { testy::duverujTestoveCA(); }
};

TEST_F(Stazeni, OdpovediServeru) {
  // Two literals because a hexadecimal escape takes in as many digits as follow, and the "E" of
  // "ELF" would be one of them.
  const std::string telo =
      "\x7f"
      "ELF program";
  struct Pripad {
    const char* jmeno;
    testy::Odpoved odpoved;
    std::string soucet;
    std::string chyba;  // empty: success
    int stav;           // ChybaStazeni::Stav, or -1 when the error is no download error
  };
  // The last column separates kinds of failure: a server's refusal carries its status and a
  // dropped connection 0, while a web page or a wrong checksum arrived in full and so is no
  // ChybaStazeni. The checksum in capitals must pass, since letter case does not count.
  const std::vector<Pripad> pripady = {
      {"binárka", {.hlavicky = {{"Content-Type", "application/octet-stream"}}, .telo = telo}, sha256(telo), "", 0},
      {"bez typu, součet velkými",
       {.telo = telo},
       [&] {
         auto s = sha256(telo);
         for (auto& c : s) c = static_cast<char>(std::toupper(c));
         return s;
       }(),
       "",
       0},
      {"stránka",
       {.hlavicky = {{"Content-Type", "text/html; charset=utf-8"}}, .telo = "<html>"},
       sha256(telo),
       "přišla stránka (text/html; charset=utf-8), ne program — tahle adresa nejspíš chce přihlášení",
       -1},
      {"jiný součet",
       {.telo = telo + "x"},
       sha256(telo),
       "součet nesedí — čekal " + sha256(telo) + ", dostal " + sha256(telo + "x"),
       -1},
      {"404",
       {.stav = 404, .hlavicky = {{"Content-Type", "text/plain"}}},
       sha256(telo),
       "server odpověděl 404 Not Found (text/plain)",
       404},
      {"503", {.stav = 503}, sha256(telo), "server odpověděl 503 Service Unavailable ()", 503},
      {"spadlé spojení", {.zavrit = true}, sha256(telo), "stahování " + adresa + ": ", 0},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    // Only the build is removed here. The signature from the previous successful row remains, so
    // the first refused row also proves that Stahni clears away an old one.
    fs::remove(cil);
    sestaveni = p.odpoved;
    auto r = aktualizace::Stahni(adresa, p.soucet, cil, {{"X-Stroj", "u1"}, {"X-Klic", "k1"}});
    if (p.chyba.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(precti(cil), telo);
      EXPECT_EQ(precti(aktualizace::cestaPodpisu(cil)), "PODPIS");
      // The last request is the one for the signature, so this shows that the caller's headers go
      // with it too and not just with the build.
      EXPECT_EQ(server.posledni().hlavicka("X-Klic"), "k1");
      EXPECT_EQ(server.posledni().hlavicka("X-Stroj"), "u1");
      continue;
    }
    ASSERT_FALSE(r);
    // Searches for a part only, since after a dropped connection the sentence ends in the
    // transport's own words.
    EXPECT_NE(r.error().text().find(p.chyba), std::string::npos) << r.error().text();
    const auto* s = zaklad::jako<aktualizace::ChybaStazeni>(r.error());
    if (p.stav < 0) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Stav, p.stav);
    }
    // A refused build must not stay where a later step could take it for a checked one.
    EXPECT_FALSE(fs::exists(cil));
    EXPECT_FALSE(fs::exists(aktualizace::cestaPodpisu(cil)));
  }
}

// The refusal has to come before any work: the server sees no request, and not even the target
// folder is made.
TEST_F(Stazeni, BezSouctuNicNestahuje) {
  auto r = aktualizace::Stahni(adresa, "", cil, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "stahování " + adresa + ": portál neposlal kontrolní součet");
  EXPECT_EQ(server.pocet(), 0u);
  EXPECT_FALSE(fs::exists(slozka / "aktualizace"));
}

TEST_F(Stazeni, StropVelikosti) {
  // The cap's own size is refused (the body may have been cut there); one byte less passes.
  const aktualizace::NastaveniStazeni n{.strop = 4096};
  for (std::size_t delka : {4096u, 5000u}) {
    sestaveni = {.telo = std::string(delka, 'a')};
    // The checksum is the right one for each body, so size alone can be the reason for refusal.
    auto r = aktualizace::Stahni(adresa, sha256(sestaveni.telo), cil, {}, n);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "stahování " + adresa + ": soubor je větší než 4096 B, tohle není náš program");
    EXPECT_FALSE(fs::exists(cil));
  }
  sestaveni = {.telo = std::string(4095, 'a')};
  EXPECT_TRUE(aktualizace::Stahni(adresa, sha256(sestaveni.telo), cil, {}, n));
  // Holds the default cap to its number, 200 * 1024 * 1024 bytes, so that changing it has to be
  // deliberate.
  EXPECT_EQ(aktualizace::StropStazeni, 209'715'200u);
}

TEST_F(Stazeni, SlozkaNejdeZalozit) {
  // An ordinary file stands where the path needs a folder, so creating "soubor/pod" fails whatever
  // rights the test has.
  zapis(slozka / "soubor", "x");
  sestaveni = {.telo = "x"};
  auto r = aktualizace::Stahni(adresa, sha256("x"), slozka / "soubor/pod/nova", {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("stahování: složka " + slozka / "soubor/pod" + " nejde založit: "))
      << r.error().text();
  // Callers tell the failures apart by type: this one carries a system error number and says
  // nothing about the server.
  EXPECT_EQ(zaklad::jako<aktualizace::ChybaStazeni>(r.error()), nullptr);
  EXPECT_NE(zaklad::jako<zaklad::CisloChyby>(r.error()), nullptr);  // a file-system failure: temporary
}

// The download's folder on a full disk: the reason in words, a file-system failure (so the
// service's queue tries again later) and no part of the build left to hold the space.
TEST_F(Stazeni, PlnyDisk) {
  // Outside the separated environment the helper's call is all that happens, so the mount below is
  // reached only inside it.
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  const fs::path maly = slozka / "aktualizace";
  fs::create_directories(maly);
  // A file system of 64 KiB under the target folder; the body of 512 KiB is eight times that, so
  // space runs out partway through the write.
  ASSERT_EQ(::mount("tmpfs", maly.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  sestaveni = {.telo = std::string(512 << 10, 'a')};
  auto r = aktualizace::Stahni(adresa, sha256(sestaveni.telo), cil, {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("na disku není místo"), std::string::npos) << r.error().text();
  const auto* c = zaklad::jako<zaklad::CisloChyby>(r.error());
  ASSERT_NE(c, nullptr) << r.error().text();
  EXPECT_EQ(c->cislo, ENOSPC);
  // The folder held nothing before the call, so anything found now would be a leftover of the
  // broken download.
  EXPECT_TRUE(fs::is_empty(maly));
  ::umount2(maly.c_str(), MNT_DETACH);
}

TEST(Zkouska, Vystup) {
  testy::DocasnaSlozka slozka;
  struct Pripad {
    const char* skript;
    zaklad::Trvani limit;
    std::string vysledek;  // the version, or the error with "@" for the path
  };
  // The first script prints its argument to standard error, which proves that "verze" was passed
  // and that both streams are joined. Trimming touches only the ends, so the space before the line
  // break stays. Of 300 zeros the message keeps 200 and an ellipsis. In the last row exec puts
  // sleep in the shell's place, so the time limit meets the very process that was started.
  const std::vector<Pripad> pripady = {
      {"echo '  1.2.3 · abc '; echo \"$1\" >&2", 10s, "1.2.3 · abc \nverze"},
      {"exit 0", 10s, "zkouška @: program se spustil, ale verzi neřekl"},
      {"echo rozbito; exit 3", 10s, "zkouška @: skončil s kódem 3 (napsal: rozbito)"},
      {"exit 4", 10s, "zkouška @: skončil s kódem 4 (napsal: nic)"},
      {"printf '%0300d' 0; exit 1", 10s, "zkouška @: skončil s kódem 1 (napsal: " + std::string(200, '0') + "…)"},
      {"echo 1.0; exec sleep 60", 300ms, "zkouška @: program se do 300ms neozval — tohle nevypadá na naše sestavení"},
  };
  const std::string cesta = slozka / "program";
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.skript);
    zapis(cesta, std::string("#!/bin/sh\n") + p.skript + "\n");
    auto r = aktualizace::Vyzkousej(cesta, p.limit);
    std::string cekam = p.vysledek;
    // The path is known only at run time, so "@" holds its place in the table; successful rows
    // have none and stay as they are.
    if (auto i = cekam.find('@'); i != std::string::npos) cekam.replace(i, 1, cesta);
    EXPECT_EQ(r ? *r : r.error().text(), cekam);
  }
  // A program that cannot be started takes the same form of message as one that failed, with "nic"
  // for its missing output.
  auto r = aktualizace::Vyzkousej(slozka / "neni");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "zkouška " + slozka / "neni" + ": soubor nebo složka neexistuje (napsal: nic)");
}

// slozka comes first because the other members build their paths from it. puvodni is read while
// the fixture is constructed, before SetUp replaces the settings, and TearDown gives it back even
// after a failed assertion.
struct Podpis : ::testing::Test {
  testy::DocasnaSlozka slozka;
  testy::Vydavatel nas{"Morvak, s.r.o.", slozka / "vydani.pem"};
  std::string program = slozka / "program";
  aktualizace::Vydani puvodni = aktualizace::vydani();

  void SetUp() override {
    zapis(program, "#!/bin/sh\necho 1\n");
    // Leaves pem empty, so the certificate file alone decides unless a test says otherwise.
    aktualizace::NastavVydani({nas.certifikat(), "Morvak, s.r.o."});
  }
  void TearDown() override { aktualizace::NastavVydani(puvodni); }
};

TEST_F(Podpis, Overeni) {
  // The name is compared byte for byte, so its length is checked as well; the next line makes sure
  // that the real build expects the same publisher.
  EXPECT_EQ(aktualizace::vydani().vydavatel.size(), 14u);
  EXPECT_EQ(puvodni.vydavatel, "Morvak, s.r.o.");

  // Nothing has been signed yet, so a build without a signature beside it must be refused.
  auto bez = aktualizace::OverPodpis(program);
  ASSERT_FALSE(bez);
  EXPECT_TRUE(bez.error().text().starts_with("stažené sestavení není platně podepsané: ")) << bez.error().text();

  nas.podepis(program);
  auto r = aktualizace::OverPodpis(program);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->popis, "podepsáno Morvak, s.r.o.");
  // The sum belongs to the bytes that were verified, so a caller can tell later whether the file
  // is still the same.
  EXPECT_EQ(r->soucet, sha256(precti(program)));

  // One byte changed after signing.
  zapis(program, "#!/bin/sh\necho 2\n");
  auto zmeneno = aktualizace::OverPodpis(program);
  ASSERT_FALSE(zmeneno);
  EXPECT_EQ(zmeneno.error().text(), "stažené sestavení není platně podepsané: podpis nesedí s certifikátem vydání");

  // Signed with a key the release certificate does not hold.
  testy::Vydavatel cizi{"Morvak, s.r.o.", slozka / "cizi.pem"};
  // Same publisher's name but another key, and the signature fits the changed program: a matching
  // name must not be enough.
  cizi.podepis(program);
  EXPECT_FALSE(aktualizace::OverPodpis(program));

  // A valid signature of another publisher's certificate (a release set up with the wrong one).
  aktualizace::NastavVydani({cizi.certifikat(), "Morvak, s.r.o."});
  testy::Vydavatel jiny{"Jiná firma", slozka / "jiny.pem"};
  jiny.podepis(program);
  // Now certificate and signature belong together, so the check gets as far as the name, which is
  // the only thing left to differ.
  aktualizace::NastavVydani({jiny.certifikat(), "Morvak, s.r.o."});
  auto jina = aktualizace::OverPodpis(program);
  ASSERT_FALSE(jina);
  EXPECT_EQ(jina.error().text(),
            "stažené sestavení podepsal \"Jiná firma\", ne \"Morvak, s.r.o.\" — tohle není naše vydání");

  // No release certificate on this machine: no update.
  aktualizace::NastavVydani({slozka / "chybi.pem", "Morvak, s.r.o."});
  // The program still carries a signature, but with neither an installed nor a built-in
  // certificate there is nothing to check it against, and that must end in refusal.
  auto bezCertifikatu = aktualizace::OverPodpis(program);
  ASSERT_FALSE(bezCertifikatu);
  EXPECT_TRUE(bezCertifikatu.error().text().starts_with(
      "stažené sestavení není platně podepsané: sestavení nenese certifikát vydání a certifikát vydání"))
      << bezCertifikatu.error().text();
}

// Which release certificate checks a build: the one the program carries, the installed file, or
// of both the one valid from later; an installed file that another user could write never counts.
TEST_F(Podpis, CertifikatVestavenyNeboUsazeny) {
  // Both use the same name and differ in key and start of validity: -7200 lies further back than
  // -3600, so novy is the later one.
  testy::Vydavatel stary{"Morvak, s.r.o.", slozka / "stary.pem", -7200};
  testy::Vydavatel novy{"Morvak, s.r.o.", slozka / "novy.pem", -3600};
  const std::string usazeny = slozka / "opt/vydani.pem";
  // nainstalovan and nese choose the two possible certificates and podepsal the key used, so each
  // row asks which certificate was believed.
  struct Pripad {
    const char* jmeno;
    const testy::Vydavatel* nainstalovan;  // none: no file
    fs::perms slozkaMod, souborMod;
    const testy::Vydavatel* nese;  // the program's own; none: it carries none
    const testy::Vydavatel* podepsal;
    bool projde;
  };
  const auto bezne = fs::perms(0755), cteni = fs::perms(0644);
  // Rows come in pairs: the later certificate's key passes and the earlier one's does not. Where
  // the file has mode 0664 or its folder 0777, the newer installed certificate is ignored and the
  // older built-in one decides; with no built-in one, nothing is left to trust and the build is
  // refused.
  const Pripad pripady[] = {
      {"jen vlastní (aplikace bez instalace)", nullptr, bezne, cteni, &novy, &novy, true},
      {"jen usazený", &novy, bezne, cteni, nullptr, &novy, true},
      {"oba stejné", &novy, bezne, cteni, &novy, &novy, true},
      {"usazený starší: platí vlastní", &stary, bezne, cteni, &novy, &novy, true},
      {"usazený starší: jeho klíč už ne", &stary, bezne, cteni, &novy, &stary, false},
      {"usazený novější: platí on", &novy, bezne, cteni, &stary, &novy, true},
      {"usazený novější: vlastní starší už ne", &novy, bezne, cteni, &stary, &stary, false},
      {"usazený zapisovatelný skupinou", &novy, bezne, fs::perms(0664), &stary, &novy, false},
      {"usazený zapisovatelný skupinou, vlastní platí", &novy, bezne, fs::perms(0664), &stary, &stary, true},
      {"složka zapisovatelná všemi", &novy, fs::perms(0777), cteni, &stary, &novy, false},
      {"složka zapisovatelná všemi, sám", &novy, fs::perms(0777), cteni, nullptr, &novy, false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    // Starts from an empty folder, so neither a certificate nor an access mode carries over from
    // the previous row.
    fs::remove_all(slozka / "opt");
    fs::create_directories(slozka / "opt");
    // Set explicitly because the process's umask can take bits away from newly made folders and
    // files, and the writable rows would then test nothing.
    fs::permissions(slozka / "opt", p.slozkaMod);
    if (p.nainstalovan) {
      zapis(usazeny, precti(p.nainstalovan->certifikat()));
      fs::permissions(usazeny, p.souborMod);
    }
    aktualizace::NastavVydani({usazeny, "Morvak, s.r.o.", p.nese ? precti(p.nese->certifikat()) : ""});
    // Replaces the previous row's signature; the program itself stays the same throughout.
    p.podepsal->podepis(program);
    auto r = aktualizace::OverPodpis(program);
    EXPECT_EQ(r.has_value(), p.projde) << (r ? r->popis : r.error().text());
  }
}

TEST(OpakovaniCteni, PauzyJenPoPrechodneChybe) {
  struct Pripad {
    std::vector<int> chyby;  // errno of each failed attempt before a success (0: success at once)
    std::vector<zaklad::Trvani> pauzy;
    bool uspech;
  };
  // The first row succeeds on its third attempt after two pauses. EACCES is not transient, so it
  // ends at once without a pause. Six EAGAIN use up the first attempt and the five that follow the
  // pauses; 200 + 400 + 800 + 1500 + 2000 ms makes the full 4.9 s.
  const std::vector<Pripad> pripady = {
      {{EBUSY, ETXTBSY}, {200ms, 400ms}, true},
      {{EACCES}, {}, false},
      {{EAGAIN, EAGAIN, EAGAIN, EAGAIN, EAGAIN, EAGAIN}, {200ms, 400ms, 800ms, 1500ms, 2s}, false},
  };
  for (const auto& p : pripady) {
    std::size_t pokus = 0;
    std::vector<zaklad::Trvani> spano;
    // The sleeping function only records the pauses, so the schedule is checked without waiting
    // for it.
    auto r = aktualizace::OpakujPriCteni<void>(
        [&]() -> zaklad::Vysledek<void> {
          if (pokus < p.chyby.size()) {
            const int e = p.chyby[pokus++];
            // Deep in a chain, as a caller wraps it.
            return zaklad::selhani(zaklad::obal("kopie", zaklad::chybaSystemu("/x", e)));
          }
          ++pokus;
          return zaklad::ok();
        },
        aktualizace::pauzyCteni(), [&](zaklad::Trvani d) { spano.push_back(d); });
    EXPECT_EQ(r.has_value(), p.uspech);
    // Comparing the whole list also catches a pause taken after the last attempt or in the wrong
    // order.
    EXPECT_EQ(spano, p.pauzy);
  }
}

TEST_F(Stazeni, SkutecneSestaveniProjdeVsemiKontrolami) {
  // The test program itself stands for a build: downloaded, its checksum and signature checked.
  const std::string telo = precti("/proc/self/exe");
  testy::DocasnaSlozka klice;
  testy::Vydavatel nas{"Morvak, s.r.o.", klice / "vydani.pem"};
  // Signed in a folder of its own, so the signature found beside cil later can only have come
  // through the download.
  zapis(klice / "sestaveni", telo);
  nas.podepis(klice / "sestaveni");
  const std::string podpis = precti(klice / "sestaveni.podpis");
  // Replaces the fixture's handler. It holds podpis and telo by reference, so requests may come
  // only while this test is running.
  server.nastavObsluhu([&](const testy::Pozadavek& p) {
    return testy::Odpoved{.hlavicky = {{"Content-Type", "application/octet-stream"}},
                          .telo = p.cesta.starts_with("/sestaveni.podpis") ? podpis : telo};
  });
  const auto puvodni = aktualizace::vydani();
  aktualizace::NastavVydani({nas.certifikat(), "Morvak, s.r.o."});
  ASSERT_TRUE(aktualizace::Stahni(adresa + "?v=2", sha256(telo), cil, {}));
  // The suffix belongs to the path, before the query: "/sestaveni?v=2" becomes
  // "/sestaveni.podpis?v=2". Added at the very end, it would alter the query and ask for the build
  // again.
  EXPECT_EQ(server.posledni().cesta, "/sestaveni.podpis?v=2");
  auto r = aktualizace::OverPodpis(cil);
  // Put back before the assertion, which would leave the test on failure and pass the test
  // certificate on to later tests.
  aktualizace::NastavVydani(puvodni);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->popis, "podepsáno Morvak, s.r.o.");
}

}  // namespace
