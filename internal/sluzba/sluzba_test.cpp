#include "sluzba/sluzba.hpp"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aktualizace/aktualizace.hpp"
#include "prikazy/sluzba/sluzba_aktualizace.hpp"
#include "prikazy/sluzba/sluzba_predani_test.hpp"
#include "sluzba/zkousky_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "zaklad/soubor.hpp"

namespace sluzba {
namespace {

namespace fs = std::filesystem;

unsigned mod(const std::string& cesta) {
  struct stat s {};
  return ::stat(cesta.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

TEST(Sluzba, ZalozenaBeziAZrusenaNezanechaNic) {
  TestovaciStroj m;
  auto cil = usadProgram();
  ASSERT_TRUE(cil) << cil.error().text();
  EXPECT_EQ(*cil, m.koren + "/opt/vorlanex/vorlanex");
  EXPECT_EQ(precti(*cil), precti(m.program));
  EXPECT_EQ(mod(*cil), 0755u);

  ASSERT_TRUE(ZalozProProgram(*cil, "https://portal.test/seznameni"));
  const std::string jednotka = precti(m.koren + "/etc/systemd/system/cz.morvak.vorlanex.service");
  // The address where /etc/default/vorlanex overrides it (files read after Environment= win).
  EXPECT_NE(jednotka.find("Environment=\"VORLANEX_SLUZBA=https://portal.test/seznameni\"\n"
                          "EnvironmentFile=-/etc/default/vorlanex\nExecStart=\"/opt/vorlanex/vorlanex\" sluzba\n"),
            std::string::npos)
      << jednotka;
  EXPECT_NE(jednotka.find("Type=notify\n"), std::string::npos);
  EXPECT_EQ(mod(SouborJednotky()), 0644u);
  EXPECT_EQ(m.zapnuta(), "enabled");
  EXPECT_TRUE(Bezi());

  ASSERT_TRUE(Zrus());
  EXPECT_FALSE(Bezi());
  EXPECT_FALSE(fs::exists(SouborJednotky()));
  EXPECT_NE(m.zapnuta(), "enabled");
  EXPECT_FALSE(fs::exists(m.koren + "/opt/vorlanex"));
  EXPECT_TRUE(fs::is_empty(m.koren + "/etc/systemd/system")) << "zůstal odkaz zapnutí";
}

// The installation leaves the administrator a deployment file with every setting explained and
// commented out but the address it was made with, the active line every user's application reads
// its portal from: both sides meet on one portal. An earlier installation's untouched template gets
// this one's address; a file the administrator wrote or edited stays as it is (one without the
// address is logged), and the removal keeps it.
TEST(Sluzba, SouborNasazeniNeseAdresuInstalace) {
  TestovaciStroj m;
  const auto radkuOd = [](testy::ZachytLogu& log, std::string_view zacatek) {
    const auto r = log.radky();
    return std::ranges::count_if(r, [&](const std::string& t) { return t.starts_with(zacatek); });
  };
  const std::string soubor = m.koren + "/etc/default/vorlanex";
  const auto aktivni = [&] {
    std::vector<std::string> v;
    std::istringstream radky(precti(soubor));
    for (std::string r; std::getline(radky, r);)
      if (!r.empty() && !r.starts_with("#")) v.push_back(r);
    return v;
  };
  ASSERT_TRUE(ZalozProProgram(Program(), "https://portal.test/seznameni"));
  const std::string vzor = precti(soubor);
  EXPECT_EQ(mod(soubor), 0644u);
  for (const char* radek : {"\n#VORLANEX_SLUZBA=https://", "\n#VORLANEX_STUN=\"stun:"}) {
    EXPECT_NE(vzor.find(radek), std::string::npos) << radek << "\n" << vzor;
  }
  EXPECT_EQ(aktivni(), std::vector<std::string>{"VORLANEX_SLUZBA=https://portal.test/seznameni"}) << vzor;

  std::string stary = vzor;
  stary.erase(stary.find("VORLANEX_SLUZBA=https://portal.test/seznameni\n"), 46);
  ASSERT_TRUE(zaklad::zapisNaMiste(soubor, stary, 0644));
  ASSERT_TRUE(Nastav({"https://b.test/seznameni", DataSluzby()}));
  EXPECT_EQ(aktivni(), std::vector<std::string>{"VORLANEX_SLUZBA=https://b.test/seznameni"});
  // The service started with the file it reads already pointing there.
  EXPECT_EQ(m.spravce.nasazeniPriStartu(), precti(soubor));
  // An installation for another portal takes the service and the application there together, but
  // over the administrator's edit of that file not.
  ASSERT_TRUE(Nastav({"https://d.test/seznameni", DataSluzby()}));
  EXPECT_EQ(aktivni(), std::vector<std::string>{"VORLANEX_SLUZBA=https://d.test/seznameni"});
  const std::string upraveny = precti(soubor) + "VORLANEX_STUN=stun:stun.firma.test:3478\n";
  ASSERT_TRUE(zaklad::zapisNaMiste(soubor, upraveny, 0644));
  ASSERT_TRUE(Nastav({"https://e.test/seznameni", DataSluzby()}));
  EXPECT_EQ(precti(soubor), upraveny);

  // The administrator's file without the address: kept, and the split it leaves is told.
  const std::string jenStun = "VORLANEX_STUN=stun:stun.firma.test:3478\n";
  ASSERT_TRUE(zaklad::zapisNaMiste(soubor, jenStun, 0644));
  {
    testy::ZachytLogu log;
    ASSERT_TRUE(Nastav({"https://c.test/seznameni", DataSluzby()}));
    EXPECT_EQ(
        radkuOd(log, "⚠ /etc/default/vorlanex nenastavuje VORLANEX_SLUZBA: služba čeká na https://c.test/seznameni,"),
        1);
  }
  EXPECT_EQ(precti(soubor), jenStun);

  const std::string vlastni = "VORLANEX_SLUZBA=https://podpora.firma.test/seznameni\n";
  ASSERT_TRUE(zaklad::zapisNaMiste(soubor, vlastni, 0600));
  {
    testy::ZachytLogu log;
    ASSERT_TRUE(Nastav({"https://c.test/seznameni", DataSluzby()}));
    EXPECT_EQ(radkuOd(log, "⚠ /etc/default/vorlanex nenastavuje"), 0);
  }
  EXPECT_EQ(precti(soubor), vlastni);
  EXPECT_EQ(mod(soubor), 0600u);
  ASSERT_TRUE(Zrus());
  EXPECT_EQ(precti(soubor), vlastni);
  EXPECT_FALSE(fs::exists(soubor + ".novy"));
}

TEST(Sluzba, ZrusBezSluzbyUspejeASmazeProgram) {
  TestovaciStroj m;
  ASSERT_TRUE(usadProgram());
  ASSERT_TRUE(Zrus());
  EXPECT_FALSE(fs::exists(m.koren + "/opt/vorlanex"));
}

TEST(Sluzba, NastaveniUsadiProgramAZapneSluzbu) {
  TestovaciStroj m;
  EXPECT_EQ(Nastav({"https://a.test/seznameni", ""}).error().text(), "chybí složka s totožností stroje");
  ASSERT_TRUE(Nastav({"https://a.test/seznameni", DataSluzby()}));
  EXPECT_EQ(precti(Program()), precti(m.program));
  EXPECT_EQ(m.zapnuta(), "enabled");
  EXPECT_NE(precti(SouborJednotky()).find(PopisNastaveni), std::string::npos);
  EXPECT_FALSE(m.spravce.bezi().empty());

  // A second set-up over the running service stops it first and starts the new copy.
  ASSERT_TRUE(Nastav({"https://b.test/seznameni", DataSluzby()}));
  EXPECT_NE(precti(SouborJednotky()).find("\"VORLANEX_SLUZBA=https://b.test/seznameni\""), std::string::npos);
  EXPECT_NE(m.spravce.zaznam().find("stop cz.morvak.vorlanex"), std::string::npos);
  EXPECT_TRUE(Bezi());
}

// A set-up over the running service that fails while its unit is put in place leaves the old unit
// as it was: in place, enabled and running, with the deployment file it read. Once the fault is gone
// the next set-up replaces it.
TEST(Sluzba, NezdarJednotkyNechaPredchoziSluzbu) {
  {
    TestovaciStroj m;
    ASSERT_TRUE(Nastav({"https://0.test/seznameni", DataSluzby()}));
    int i = 0;
    const std::string nasazeni = m.koren + "/etc/default/vorlanex";
    for (const auto& z : ZavadyJednotky) {
      SCOPED_TRACE(z.co);
      const std::string stara = precti(SouborJednotky()), predchoziNasazeni = precti(nasazeni);
      const std::string adresa = fmt::format("https://{}.test/seznameni", ++i);
      m.pokaz(z);
      EXPECT_FALSE(Nastav({adresa, DataSluzby()}));
      EXPECT_TRUE(precti(SouborJednotky()) == stara) << "jednotka není ta předchozí";
      EXPECT_EQ(precti(nasazeni), predchoziNasazeni);
      EXPECT_EQ(m.zapnuta(), "enabled");
      EXPECT_TRUE(Bezi());
      m.oprav(z);
      ASSERT_TRUE(Nastav({adresa, DataSluzby()}));
      EXPECT_NE(precti(SouborJednotky()).find(fmt::format("\"VORLANEX_SLUZBA={}\"", adresa)), std::string::npos);
      EXPECT_EQ(m.zapnuta(), "enabled");
      EXPECT_TRUE(Bezi());
      EXPECT_FALSE(fs::exists(SouborJednotky() + ".novy"));
    }
  }
  // On a machine without the service a failed set-up leaves none behind.
  for (const char* prikaz : {"enable", "start"}) {
    SCOPED_TRACE(prikaz);
    TestovaciStroj m;
    m.spravce.selze(prikaz);
    EXPECT_FALSE(Nastav({"https://a.test/seznameni", DataSluzby()}));
    EXPECT_FALSE(fs::exists(SouborJednotky()));
    EXPECT_FALSE(fs::exists(m.koren + "/etc/default/vorlanex"));
    EXPECT_FALSE(Bezi());
  }
}

// The disk fills up while a new copy is written: the installed program stays whole and runs again.
TEST(Sluzba, PlnyDiskNechaPredchoziProgram) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  TestovaciStroj m;
  fs::create_directories(SlozkaProgramu());
  ASSERT_EQ(testy::spustPrikaz({"mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", SlozkaProgramu().c_str()}), 0);
  ASSERT_TRUE(Nastav({"https://a.test/seznameni", DataSluzby()}));
  const std::string stary = precti(Program());
  std::ofstream(m.program, std::ios::app) << std::string(64 << 10, '#');
  auto r = Nastav({"https://a.test/seznameni", DataSluzby()});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("na disku není místo"), std::string::npos) << r.error().text();
  EXPECT_EQ(precti(Program()), stary);
  EXPECT_EQ(mod(Program()), 0755u);
  EXPECT_FALSE(fs::exists(Program() + ".novy"));
  EXPECT_TRUE(Bezi());
  ::umount2(SlozkaProgramu().c_str(), MNT_DETACH);
}

// A release key and certificate made as the README says; a build that carries the certificate is
// installed into the test's root, and then updated from a build that scripts/podepis signed.
TEST(Sluzba, PoInstalaciProjdeAktualizacePodepsanaKlicemVydani) {
  using namespace std::chrono_literals;
  TestovaciStroj m;
  testy::Promenna cesta{"PATH", m.spravce.slozka() + ":" + std::getenv("PATH")};
  const std::string klic = m.slozka / "klic.pem", certifikat = m.slozka / "vydani.pem";
  ASSERT_EQ(testy::spustPrikaz({"openssl", "genpkey", "-quiet", "-algorithm", "EC", "-pkeyopt",
                                "ec_paramgen_curve:P-256", "-out", klic.c_str()}),
            0);
  ASSERT_EQ(testy::spustPrikaz({"openssl", "req", "-new", "-x509", "-key", klic.c_str(), "-subj", "/CN=Morvak, s.r.o.",
                                "-days", "3650", "-out", certifikat.c_str()}),
            0);
  const aktualizace::Vydani puvodni = aktualizace::vydani();
  struct Vrat {
    aktualizace::Vydani v;
    ~Vrat() {
      aktualizace::NastavVydani(v);
      prikazy::nastavMistaVymeny(std::nullopt);
      prikazy::zapomenPredani();
    }
  } vrat{puvodni};
  aktualizace::NastavVydani({"/opt/vorlanex/vydani.pem", "Morvak, s.r.o.", precti(certifikat)});
  ASSERT_TRUE(Nastav({"https://a.test/seznameni", DataSluzby()}));
  const std::string usazeny = m.koren + "/opt/vorlanex/vydani.pem";
  EXPECT_EQ(precti(usazeny), precti(certifikat));
  EXPECT_EQ(mod(usazeny), 0644u);

  // The installed program checks with the certificate at its place; it is our real program, whose
  // copy runs the swap.
  aktualizace::NastavVydani({usazeny, "Morvak, s.r.o."});
  // The service the set-up started may still run the copy it installed, and a program that runs
  // cannot be written over ("Text file busy"): ours goes beside it and is renamed over it.
  fs::copy_file(VORLANEX, Program() + ".zkouska", fs::copy_options::overwrite_existing);
  fs::rename(Program() + ".zkouska", Program());
  prikazy::nastavMistaVymeny(prikazy::MistaVymeny{Program(), aktualizace::Odpojeni::Relace, 1s});
  const std::string data = DataSluzby(), nova = data + "/aktualizace/vorlanex-nova";
  fs::create_directories(data + "/aktualizace");
  const std::string sestaveni =
      "#!/bin/sh\nif [ \"$1 $2\" = 'verze -json' ]; then "
      "echo '{\"verze\":\"9.9.9\",\"otisk\":\"ccc\",\"postaveno\":\"2026-12-20T10:00:00Z\"}'; exit 0; fi\n"
      "if [ \"$1\" = verze ]; then echo '9.9.9 · ccc'; exit 0; fi\n"
      "while :; do printf '{\"verze\":\"9.9.9\",\"otisk\":\"ccc\",\"postaveno\":\"2026-12-20T10:00:00Z\",\"kdy\":\"%s\"}' "
      "\"$(date +%Y-%m-%dT%H:%M:%S%:z)\" > " +
      data + "/z.n && mv " + data + "/z.n " + data + "/zije.json; sleep 0.2; done\n";
  std::ofstream(nova) << sestaveni;
  ASSERT_EQ(testy::spustPrikaz(
                {ZDROJE "/scripts/podepis", "-klic", klic.c_str(), "-certifikat", certifikat.c_str(), nova.c_str()}),
            0);

  auto r = prikazy::vymenZa(nova, data, {});
  ASSERT_TRUE(r) << r.error().text();
  const std::string protokol = data + "/aktualizace.log";
  ASSERT_TRUE(testy::pockej(
      [&] {
        return precti(protokol).find("✓ ") != std::string::npos || precti(protokol).find("✗ ") != std::string::npos;
      },
      60s));
  EXPECT_NE(precti(protokol).find("✓ hotovo, běží 9.9.9 · ccc · 2026-12-20T10:00:00Z"), std::string::npos)
      << precti(protokol);
  EXPECT_EQ(precti(Program()), sestaveni);
}

TEST(Sluzba, ProgramZCileSeNekopiruje) {
  TestovaciStroj m;
  fs::create_directories(SlozkaProgramu());
  fs::copy_file(m.program, Program());
  m.uprav([&](Prostredi& p) { p.program = Program() + "/../vorlanex"; });
  struct stat pred {};
  ::stat(Program().c_str(), &pred);
  auto cil = usadProgram();
  ASSERT_TRUE(cil);
  EXPECT_EQ(*cil, Program());
  struct stat po {};
  ::stat(Program().c_str(), &po);
  EXPECT_EQ(pred.st_ino, po.st_ino);
  EXPECT_EQ(pred.st_mtim.tv_sec, po.st_mtim.tv_sec);
  EXPECT_EQ(pred.st_mtim.tv_nsec, po.st_mtim.tv_nsec);
  EXPECT_EQ(m.spravce.zaznam().find("stop"), std::string::npos);
}

TEST(Sluzba, OpravaCestyUkazeNaBeziciProgram) {
  TestovaciStroj m;
  ASSERT_TRUE(ZalozProProgram(Program(), "https://a.test/seznameni"));
  ASSERT_TRUE(OpravCestu("https://c.test/seznameni"));
  EXPECT_NE(precti(SouborJednotky()).find(fmt::format("ExecStart=\"{}\" sluzba\n", m.program)), std::string::npos);
  EXPECT_NE(precti(SouborJednotky()).find("Environment=\"VORLANEX_SLUZBA=https://c.test/seznameni\"\n"),
            std::string::npos);
  EXPECT_EQ(m.zapnuta(), "enabled");
}

TEST(Sluzba, JednotkaProjdeKontrolouSystemdAZnakyAdresyNicNezmeni) {
  testy::DocasnaSlozka d;
  // Quotes, specifiers and variables in the address stay literal; a line break would add settings.
  auto text = textJednotky("/bin/true", "https://a.test/s?x=\"%n$HOME\\", PopisInstalace);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"(Environment="VORLANEX_SLUZBA=https://a.test/s?x=\"%%n$HOME\\")"), std::string::npos);
  const std::string soubor = d / "cz.morvak.vorlanex.service";
  ASSERT_TRUE(zaklad::zapisAtomicky(soubor, *text, 0644));
  auto r = spustSLhutou({"systemd-analyze", "verify", "--man=no", soubor});
  EXPECT_TRUE(r) << r.error().text() << " — " << vystupChyby(r.error());

  for (const char* spatna : {"https://a.test/\nExecStartPre=/bin/sh -c id", "https://a.test/\r", "https://a\x7f"}) {
    auto z = textJednotky("/bin/true", spatna, PopisInstalace);
    ASSERT_FALSE(z) << spatna;
    EXPECT_EQ(z.error().text(), "adresa seznamovací služby obsahuje řídicí znaky");
  }
}

// The unit's confinement as systemd rates it: no worse than what it reaches (9.6 without any).
TEST(Sluzba, JednotkaJeOmezena) {
  testy::DocasnaSlozka d;
  auto text = textJednotky("/bin/true", "https://a.test/seznameni", PopisInstalace);
  ASSERT_TRUE(text);
  const std::string soubor = d / "cz.morvak.vorlanex.service";
  ASSERT_TRUE(zaklad::zapisAtomicky(soubor, *text, 0644));
  auto r = spustSLhutou({"systemd-analyze", "security", "--offline=true", "--no-pager", soubor});
  ASSERT_TRUE(r) << r.error().text() << " — " << vystupChyby(r.error());
  const auto kde = r->find("Overall exposure level for cz.morvak.vorlanex.service: ");
  ASSERT_NE(kde, std::string::npos) << *r;
  const double uroven = std::stod(r->substr(r->find(": ", kde) + 2));
  EXPECT_LE(uroven, 5.0) << *r;
  // The deny-list of system calls the service's work never makes.
  for (const char* skupina :
       {"@clock", "@cpu-emulation", "@debug", "@module", "@mount", "@obsolete", "@raw-io", "@reboot", "@swap"}) {
    EXPECT_NE(r->find(fmt::format("✓ SystemCallFilter=~{} ", skupina)), std::string::npos) << skupina;
  }
}

// The unit shipped in dist/ is the one the installation writes, for the build's own address.
TEST(Sluzba, JednotkaVDistJeTaZInstalace) {
  auto text = textJednotky("/opt/vorlanex/vorlanex", "", PopisInstalace);
  ASSERT_TRUE(text);
  EXPECT_EQ(precti(ZDROJE "/dist/cz.morvak.vorlanex.service"), *text);
  EXPECT_EQ(text->find("Environment="), std::string::npos);
  EXPECT_NE(text->find("RestartSec=10\n"), std::string::npos);
}

// A usage error (exit 2: a bad flag, a refused address such as a bad line of the deployment file)
// would only repeat: systemd does not restart the service for it.
TEST(Sluzba, ChybaZapisuSeNerestartuje) {
  auto text = textJednotky("/opt/vorlanex/vorlanex", "https://a.test/seznameni", PopisInstalace);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nRestart=on-failure\nRestartSec=10\nRestartPreventExitStatus=2\n"), std::string::npos)
      << *text;
}

TEST(Sluzba, PrikazPresLhutuSeUkonci) {
  TestovaciStroj m;
  m.uprav([](Prostredi& p) { p.lhuty.prikaz = std::chrono::milliseconds(300); });
  auto r = spustSLhutou({"sleep", "30"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "sleep se do 300ms nevrátil a byl ukončen");
  ASSERT_NE(zaklad::jako<VyprselPrikaz>(r.error()), nullptr);

  auto chyba = spustSLhutou({"sh", "-c", "echo ' nejde '; exit 4"});
  ASSERT_FALSE(chyba);
  EXPECT_EQ(vystupChyby(chyba.error()), "nejde");
}

TEST(Sluzba, PotvrzeniSpravce) {
  using namespace std::chrono_literals;
  TestovaciStroj m;
  const std::string pkexec = m.slozka / "pkexec";
  auto nastroj = [&](const char* telo) {
    std::ofstream(pkexec) << "#!/bin/sh\n" << telo << "\n";
    ::chmod(pkexec.c_str(), 0755);
    m.uprav([&](Prostredi& p) { p.pkexec = pkexec; });
  };
  nastroj("exit 126");  // the prompt was dismissed
  auto r = SpustPodSpravcem("/bin/true", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "potvrzení správce nebylo uděleno — bez něj službu zapnout nejde");
  EXPECT_TRUE(zaklad::je(r.error(), ChybaOdmitnuto));

  nastroj("exec \"$@\"");  // granted: the program's own exit code, arguments one by one
  auto k = SpustPodSpravcem("/bin/sh", {"-c", "exit $#", "x", "a b", "c"});
  ASSERT_TRUE(k) << k.error().text();
  EXPECT_EQ(*k, 2);

  m.uprav([&](Prostredi& p) { p.pkexec = m.slozka / "neni"; });
  auto s = SpustPodSpravcem("/bin/true", {});
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().text().starts_with("nepodařilo se spustit pod správcem (pkexec): ")) << s.error().text();

  // A prompt that never answers ends with its stop (the application's end), with whatever it
  // started, also when it lets SIGTERM pass.
  const std::string dite = m.slozka / "dite";
  const auto bezi = [](pid_t pid) {
    std::stringstream t;
    t << std::ifstream(fmt::format("/proc/{}/stat", pid)).rdbuf();
    const std::string stat = t.str();
    const auto z = stat.rfind(')');
    return z != std::string::npos && z + 2 < stat.size() && stat[z + 2] != 'Z';
  };
  for (const std::string past : {"", "trap '' TERM\n"}) {
    SCOPED_TRACE(past.empty() ? "odejde na SIGTERM" : "SIGTERM přeslechne");
    fs::remove(dite);
    nastroj((past + "sleep 3600 &\necho $! >" + dite + "~ && mv " + dite + "~ " + dite + "\nwait").c_str());
    std::stop_source konec;
    std::atomic<bool> hotovo{false};
    zaklad::Vysledek<int> z;
    std::thread t([&] {
      z = SpustPodSpravcem("/bin/true", {}, konec.get_token());
      hotovo = true;
    });
    pid_t spanek = 0;
    EXPECT_TRUE(testy::pockej([&] { return fs::exists(dite); }));
    std::ifstream(dite) >> spanek;
    konec.request_stop();
    EXPECT_TRUE(testy::pockej([&] { return hotovo.load(); }, 20s));
    if (!hotovo && spanek > 0) ::kill(spanek, SIGKILL);  // the prompt's wait ends with it
    t.join();
    ASSERT_FALSE(z);
    EXPECT_TRUE(zaklad::je(z.error(), ChybaPotvrzeniZavreno)) << z.error().text();
    EXPECT_TRUE(testy::pockej([&] { return !bezi(spanek); }));
  }
}

}  // namespace
}  // namespace sluzba
