// Sound in a session of the service on a machine whose console user is not root: the user (uid 1000)
// has a PulseAudio of its own that serves another user's client only with the user's cookie, the
// service starts the real `vorlanex vysilac` as root in the console's session, and the technician's
// session in this process (the console receiver's surface, its playback on a PulseAudio of its own)
// asks for sound. Runs in network and mount namespaces of its own, whose account database names
// the user.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "portal/portal.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "program_test.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/pulse.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

constexpr uid_t Zakaznik = 1000;

// The account database of this mount namespace with the user "zakaznik" as uid 1000 (in place of
// whoever has that id on this machine), its home at `domov`.
bool pridejUzivatele(const std::string& slozka, const std::string& domov) {
  std::ifstream puvodni("/etc/passwd");
  std::ostringstream nova;
  for (std::string radek; std::getline(puvodni, radek);) {
    std::istringstream r(radek);
    std::string jmeno, heslo, uid;
    std::getline(r, jmeno, ':');
    std::getline(r, heslo, ':');
    std::getline(r, uid, ':');
    if (uid != std::to_string(Zakaznik)) nova << radek << '\n';
  }
  nova << "zakaznik:x:" << Zakaznik << ':' << Zakaznik << "::" << domov << ":/bin/sh\n";
  const std::string passwd = slozka + "/passwd";
  std::ofstream(passwd) << nova.str();
  ::chmod(passwd.c_str(), 0644);
  return ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0;
}

// A folder of the user's own.
bool slozkaUzivatele(const std::string& cesta) {
  return ::mkdir(cesta.c_str(), 0700) == 0 && ::chown(cesta.c_str(), Zakaznik, Zakaznik) == 0;
}

// Two seconds of what `server`'s output plays: its frequency (zero crossings), 0 without sound.
double slyseno(const std::string& server) {
  testy::KlientZvuku k(true, "vystup.monitor", server.c_str());
  if (!k.ok()) return 0;
  const auto usek = testy::zvukovyUsek(k.cti(48'000 * 3), 48'000 * 2);
  return usek.empty() ? 0 : testy::rozborZvuku(testy::bezTicha(usek)).first;
}

// The session with sound the technician asks for (`ztlumit`: and the machine muted); the technician
// closes it, or with `ztlumit` the service stops meanwhile.
void relaceSeZvukem(bool ztlumit) {
  // One veth address for ICE; the transmitter trusts the test authority through the system bundle
  // of this mount namespace and keeps its lock in a folder of its own.
  ASSERT_TRUE(testy::vethPar("vzv", "10.205.0.1/24"));
  testy::duverujTestoveCA();
  ASSERT_EQ(::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount("none", "/run/lock", "tmpfs", 0, nullptr), 0);

  // The user with a home and a runtime folder of its own; its server makes its cookie in the home.
  testy::DocasnaSlozka f;
  ASSERT_EQ(::chmod(f.cesta().c_str(), 0755), 0);
  const std::string domov = f / "domov", beh = f / "beh";
  ASSERT_TRUE(slozkaUzivatele(domov) && slozkaUzivatele(beh) && slozkaUzivatele(beh + "/pulse"));
  ASSERT_TRUE(pridejUzivatele(f.cesta(), domov));
  testy::PulseServer zvukZakaznika("rate=48000 channels=2 format=s16le", beh + "/pulse/native",
                                   testy::UzivatelZvuku{Zakaznik, Zakaznik, domov, beh});
  ASSERT_TRUE(zvukZakaznika.pripraven());
  ASSERT_TRUE(std::filesystem::exists(domov + "/.config/pulse/cookie"));
  testy::PulseServer zvukTechnika;  // PULSE_SERVER of this process from here on
  ASSERT_TRUE(zvukTechnika.pripraven());
  {
    // Without the cookie root is not served there.
    testy::KlientZvuku bezSusenky(false, nullptr, zvukZakaznika.adresa().c_str());
    ASSERT_FALSE(bezSusenky.ok());
  }

  testy::Xvfb zakaznik("640x400x24"), technik("1280x800x24");
  ASSERT_FALSE(zakaznik.jmeno().empty() || technik.jmeno().empty());
  testy::ZachytLogu log;
  testy::Promenna relace("VORLANEX_KONZOLE_RELACE", "c1"), uzivatel("VORLANEX_KONZOLE_UZIVATEL", "zakaznik"),
      displej("VORLANEX_KONZOLE_DISPLEJ", zakaznik.jmeno()), behUzivatele("VORLANEX_KONZOLE_BEH", beh),
      klic("SEZNAMENI_KLIC", std::nullopt);
  testy::DocasnaSlozka data;
  ASSERT_TRUE(portal::UlozTotoznost(data.cesta(), "u1", "Kancelář", "k1"));

  testy::SignalizacniSluzba sig;
  sig.nastavDrzeni(500ms);
  using P = testy::SignalizacniSluzba::Porucha;
  sig.pridejPoruchu(P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(R"({"povoleno":true,"prava":{}})")});
  sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});
  prikazy::parametrySluzby p;
  p.sluzba = sig.adresa();
  p.cesta = VORLANEX;
  p.podprikaz = "vysilac";
  p.cekatNaTechnika = 60s;
  sluzba_test::BeziciSluzba sluzba(p, {data / "roura", data.cesta()}, log);

  // The user's player: a minute of 440 Hz on the user's own output.
  const std::string ton = f / "ton.raw";
  {
    const auto vzorky = testy::ton(440, 0.5, 48'000 * 60);
    std::ofstream(ton, std::ios::binary)
        .write(reinterpret_cast<const char*>(vzorky.data()), static_cast<std::streamsize>(vzorky.size() * 2));
  }
  Program hraje(zvukZakaznika.jakoUzivatel({"pacat", "--server=" + zvukZakaznika.adresa(), "--format=s16le",
                                            "--rate=48000", "--channels=1", ton}),
                {});

  sig.pridejPokyn("u1", R"({"relace":"r1","token":"t1"})");
  testy::Promenna displejTechnika("DISPLAY", technik.jmeno());
  const auto plocha = std::make_shared<prikazy::vychoziPlocha>();
  prikazy::VolbyPrijemce volby;
  volby.Plocha = plocha;
  volby.Sluzba = sig.adresa();
  volby.Relace = "r1";
  volby.Klic = "t1";
  volby.Oknem = true;
  volby.PraniZvuku = ztlumit ? 2 : 1;
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread technikovaRelace([&] { vysledek = prikazy::PrijmiSVolbami(volby); });
  // On every way out the technician's window closes before the session's thread is joined.
  struct Zavreni {
    prikazy::vychoziPlocha& p;
    ~Zavreni() { p.Zavri(); }
  } zavreni{*plocha};

  auto vypsano = [&](std::string_view text) {
    return testy::pockej([&] { return sluzba_test::obsahuje(log.radky(), text); }, 60s);
  };
  ASSERT_TRUE(vypsano("zvuk: odposlech zapnut")) << hraje.oba();
  double hz = 0;
  EXPECT_TRUE(testy::pockej([&] { return std::abs((hz = slyseno(zvukTechnika.adresa())) - 440) < 15; }, 30s, 0ms))
      << "hz " << hz << "\n"
      << hraje.oba();

  EXPECT_EQ(zvukZakaznika.ztlumeny(), ztlumit);

  if (ztlumit) {
    // The stopping service asks its transmitter to end: its end step gives the customer the sound back.
    sluzba.zastav();
    EXPECT_TRUE(vypsano("▸ služba se zastavuje, ukončuji relaci"));
    EXPECT_FALSE(zvukZakaznika.ztlumeny()) << "the machine stayed muted";
    EXPECT_FALSE(sluzba_test::obsahuje(log.radky(), "neskončil"));
  }
  plocha->Zavri();
  technikovaRelace.join();
  ASSERT_TRUE(vysledek.has_value());
  if (!ztlumit) { EXPECT_TRUE(*vysledek) << (*vysledek ? "" : vysledek->error().text()); }
}

TEST(SluzbaZvuk, TonUzivateleUKonzoleSlysiTechnik) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  relaceSeZvukem(false);
}

// A technician who muted the machine: a stop of the service in the middle of the session puts the
// customer's sound back.
TEST(SluzbaZvuk, ZastaveniSluzbyVratiZvukZakaznikovi) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  relaceSeZvukem(true);
}

}  // namespace
