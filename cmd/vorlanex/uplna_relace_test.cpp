// A complete session through the test signalling service: `vorlanex vysilac` on the customer's
// X server and PulseAudio, the technician's session in this process on the console receiver's
// own surface (its window on another X server, its playback on another PulseAudio), and the
// technician's menu picks made through the window's own choice handlers.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aplikace/start.hpp"
#include "okno/most/balik.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/aplikace.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/spust.hpp"
#include "okno/stav/stav.hpp"
#include "portal/stav.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/prijemce/prijemce_pomoc_test.hpp"
#include "prikazy/soubory/navazani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "aplikace_test.hpp"
#include "prenosy_test.hpp"
#include "program_test.hpp"
#include "testy/https.hpp"
#include "testy/prostor.hpp"
#include "testy/zahazovani.hpp"
#include "testy/prostredi.hpp"
#include "testy/pulse.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/http.hpp"
#include "zobrazovac/plocha.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

constexpr testy::Barva cervena{0xcc, 0x33, 0x33}, modra{0x33, 0x66, 0xcc};

// The customer's two monitors side by side, each covered by a window of its own colour: the left
// one 640 × 720 red, the right one 640 × 360 blue.
class DvaMonitory {
 public:
  explicit DvaMonitory(const std::string& displej) : d_(XOpenDisplay(displej.c_str())) {
    if (!d_) return;
    ok_ = testy::spustNaDispleji(displej, {"xrandr", "--setmonitor", "L", "640/170x720/190+0+0", "screen"}) == 0 &&
          testy::spustNaDispleji(displej, {"xrandr", "--setmonitor", "P", "640/170x360/95+640+0", "none"}) == 0;
    okno(0, 0, 640, 720, cervena);
    okno(640, 0, 640, 360, modra);
    XSync(d_, False);
  }
  ~DvaMonitory() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ && ok_; }

 private:
  void okno(int x, int y, unsigned s, unsigned v, testy::Barva c) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b);
    const Window w = XCreateWindow(d_, DefaultRootWindow(d_), x, y, s, v, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d_, w);
  }
  Display* d_;
  bool ok_ = false;
};

// 9 × 9 squares around the points.
std::vector<testy::Obdelnik> kolem(std::initializer_list<std::pair<int, int>> body) {
  std::vector<testy::Obdelnik> v;
  for (auto [x, y] : body) v.push_back({x - 4, y - 4, 9, 9});
  return v;
}

// Two seconds of what the technician's output plays, analysed: frequency and the share of it that is
// not interrupted by silence.
struct Slyseno {
  double hz = 0;
  double souvisle = 0;
};
Slyseno poslechni(const std::string& server) {
  testy::KlientZvuku k(true, "vystup.monitor", server.c_str());
  if (!k.ok()) return {};
  const auto usek = testy::zvukovyUsek(k.cti(48'000 * 3), 48'000 * 2);
  if (usek.empty()) return {};
  const auto zvuk = testy::bezTicha(usek);
  return {testy::rozborZvuku(zvuk).first, double(zvuk.size()) / double(usek.size())};
}

// The rung the transmitter's quality line starts the technician's choice at, and whether an
// encoder line with that rung follows it.
bool kvalitaPlati(const std::string& chyby) {
  static const std::regex volba("kvalita: technik chce „[^“]*“ — pás R[0-9]+–R[0-9]+, start R([0-9]+) ");
  std::smatch m;
  if (!std::regex_search(chyby, m, volba)) return false;
  const std::string po = m.suffix();
  return std::regex_search(po, std::regex("kodér: [^\n]* · R" + m[1].str() + " · "));
}

// One veth address for ICE; the transmitter trusts the test authority through the system bundle of
// this mount namespace and keeps its lock in a folder of its own.
bool pripravProstor(const std::string& veth, const std::string& adresa) {
  if (!testy::vethPar(veth, adresa)) return false;
  testy::duverujTestoveCA();
  return ::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr) == 0 &&
         ::mount("none", "/run/lock", "tmpfs", 0, nullptr) == 0;
}

// The technician's session on the console receiver's own surface.
// `soubory`: the technician's file side its surfaces get (a new one each when none).
prikazy::VolbyPrijemce volbyTechnika(testy::SignalizacniSluzba& sluzba, const std::string& relace,
                                     const std::string& klic,
                                     std::shared_ptr<prikazy::StavSouboruTechnika> soubory = nullptr) {
  prikazy::NastavVychoziPlochu([soubory]() -> std::shared_ptr<prikazy::PlochaRelace> {
    if (soubory) return std::make_shared<prikazy::vychoziPlocha>(soubory);
    return std::make_shared<prikazy::vychoziPlocha>();
  });
  prikazy::VolbyPrijemce volby;
  volby.Sluzba = sluzba.adresa();
  volby.Relace = relace;
  volby.Klic = klic;
  volby.Cekat = 30s;
  return volby;
}

TEST(UplnaRelace, MonitorKvalitaAZvukPodleTechnika) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vur", "10.203.0.1/24"));

  testy::Xvfb zakaznik("1280x720x24"), technik("1280x800x24");
  ASSERT_FALSE(zakaznik.jmeno().empty() || technik.jmeno().empty());
  DvaMonitory monitory(zakaznik.jmeno());
  ASSERT_TRUE(monitory.ok());
  testy::PulseServer zvukZakaznika;
  ASSERT_TRUE(zvukZakaznika.pripraven());
  testy::PulseServer zvukTechnika;  // PULSE_SERVER of this process from here on
  ASSERT_TRUE(zvukTechnika.pripraven());
  testy::Promenna displej("DISPLAY", technik.jmeno());
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");

  prikazy::VolbyPrijemce volby = volbyTechnika(sluzba, "uplna", "klic-relace");
  volby.Oknem = true;
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread relace([&] { vysledek = prikazy::PrijmiSVolbami(volby); });
  ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 20s));

  Program v({VORLANEX, "vysilac", "-obrazovka", "-sluzba", sluzba.adresa(), "-relace", "uplna", "-vterin", "0",
             "-viditelna=false"},
            {"DISPLAY=" + zakaznik.jmeno(), "PULSE_SERVER=" + zvukZakaznika.adresa(), "SEZNAMENI_KLIC=klic-relace"});
  const std::string id = oknoPrijemce(technik.jmeno());
  ASSERT_FALSE(id.empty()) << v.oba();
  const unsigned long okno = std::stoul(id);
  ASSERT_TRUE(v.vypise("obraz: odesláno 10 snímků", 30s, true)) << v.oba();
  auto ukazuje = [&](std::initializer_list<std::pair<int, int>> body, testy::Barva barva) {
    return testy::ukazujeBarvu(technik.jmeno(), okno, kolem(body), barva, 15s);
  };
  auto vyber = [](auto metoda, int hodnota) { (zobrazovac::VychoziPlocha().get()->*metoda)(hodnota); };

  // The monitor menu: the right one (the picture 640 × 360 fills the window's width), all of them
  // (red at the left, blue at the top right), the left one (1.1 × its size, red in the middle).
  std::smatch m;
  const std::string chyby = v.chyby();
  ASSERT_TRUE(std::regex_search(chyby, m, std::regex("obrazovky:   ([0-9]+) · [^\n]*P · 640×360 "))) << v.oba();
  const int pravy = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_search(chyby, m, std::regex("obrazovky:   ([0-9]+) · [^\n]*L · 640×720 "))) << v.oba();
  const int levy = std::stoi(m[1]);
  vyber(&zobrazovac::Plocha::VyberMonitor, pravy);
  EXPECT_TRUE(ukazuje({{640, 400}, {100, 400}, {1180, 400}}, modra)) << v.oba();
  vyber(&zobrazovac::Plocha::VyberMonitor, 255);
  EXPECT_TRUE(ukazuje({{320, 400}}, cervena)) << v.oba();
  EXPECT_TRUE(ukazuje({{960, 200}}, modra)) << v.oba();
  vyber(&zobrazovac::Plocha::VyberMonitor, levy);
  EXPECT_TRUE(ukazuje({{640, 400}, {340, 400}, {940, 400}}, cervena)) << v.oba();

  // Quality: the encoder starts again on the rung the choice begins at.
  vyber(&zobrazovac::Plocha::VyberKvalitu, 1);
  EXPECT_TRUE(testy::pockej([&] { return kvalitaPlati(v.chyby()); }, 20s)) << v.oba();

  // Sound: the customer's tone plays on the technician's output, also while the machine is muted
  // (this null sink mutes in software); sound off gives the customer's output back unmuted.
  // Each time the tone is listened for until it goes on whole: the stream's first moments, and
  // what the pipeline held from before a switch, may have gaps on a loaded machine.
  Slyseno s;
  auto hrajeCely = [&] {
    return testy::pockej(
        [&] {
          s = poslechni(zvukTechnika.adresa());
          return std::abs(s.hz - 440) < 15 && s.souvisle > 0.8;
        },
        30s, 0ms);
  };
  testy::HrajeTon hudba(440, 0.5, zvukZakaznika.adresa().c_str());
  vyber(&zobrazovac::Plocha::VyberZvuk, 1);
  ASSERT_TRUE(v.vypise("zvuk: odposlech zapnut", 20s, true)) << v.oba();
  EXPECT_TRUE(hrajeCely()) << "hz " << s.hz << ", souvisle " << s.souvisle << v.oba();
  EXPECT_TRUE(hudba.hraje());
  EXPECT_FALSE(zvukZakaznika.ztlumeny());
  vyber(&zobrazovac::Plocha::VyberZvuk, 2);
  EXPECT_TRUE(testy::pockej([&] { return zvukZakaznika.ztlumeny(); }, 20s)) << v.oba();
  EXPECT_TRUE(v.vypise("zvuk: stroj ztlumen, slyší jen technik", 20s, true)) << v.oba();
  ASSERT_TRUE(v.vypise("zvuk: výstup je ztlumený, odposlouchávám jednotlivé přehrávače", 20s, true)) << v.oba();
  EXPECT_TRUE(hrajeCely()) << "hz " << s.hz << ", souvisle " << s.souvisle << v.oba();
  vyber(&zobrazovac::Plocha::VyberZvuk, 0);
  EXPECT_TRUE(v.vypise("zvuk: odposlech vypnut", 20s, true)) << v.oba();
  EXPECT_TRUE(testy::pockej([&] { return !zvukZakaznika.ztlumeny(); }, 20s)) << v.oba();

  // The technician closes the window: both ends finish without an error.
  ASSERT_TRUE(testy::zavriOkno(technik.jmeno(), okno));
  relace.join();
  ASSERT_TRUE(vysledek.has_value());
  EXPECT_TRUE(*vysledek) << (*vysledek ? "" : vysledek->error().text());
  EXPECT_EQ(v.pockej(30s), 0) << v.oba();
}

// The technician's file requests reach the real transmitter's file service and its answers come
// back to the panel's callbacks. The transmitter runs as root here with nobody at the console, so
// it does no file work at all (never as root): the listing and the delete are refused with the
// reason and the file stays.
TEST(UplnaRelace, SouboryBezUzivateleKonzole) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vus", "10.203.1.1/24"));
  testy::Xvfb zakaznik("1280x720x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-souboru");
  testy::DocasnaSlozka d;
  { std::ofstream(d / "zustane") << "x"; }

  std::mutex m;
  std::vector<std::string> vypisy, vysledky;
  const auto soubory = std::make_shared<prikazy::StavSouboruTechnika>();
  prikazy::PriVypisuSouboru(
      *soubory, [&](const std::string& cesta, const std::vector<prenos::Polozka>&, bool, const std::string& chyba) {
        std::lock_guard l(m);
        vypisy.push_back(cesta + ": " + chyba);
      });
  prikazy::PriVysledkuAkce(*soubory, [&](bool uspech, const std::string& text) {
    std::lock_guard l(m);
    vysledky.push_back((uspech ? "ano: " : "ne: ") + text);
  });
  auto pocet = [&](const std::vector<std::string>& v) {
    std::lock_guard l(m);
    return v.size();
  };

  prikazy::VolbyPrijemce volby = volbyTechnika(sluzba, "soubory", "klic-souboru", soubory);
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread relace([&] { vysledek = prikazy::PrijmiSVolbami(volby); });
  ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 20s));
  // Test frames for 15 s (no screen needed), then the transmitter ends the session.
  Program v(
      {VORLANEX, "vysilac", "-sluzba", sluzba.adresa(), "-relace", "soubory", "-vterin", "15", "-viditelna=false"},
      {"DISPLAY=" + zakaznik.jmeno(), "SEZNAMENI_KLIC=klic-souboru"});

  // The console receiver made the session's file channel the current one as soon as it opened.
  ASSERT_TRUE(testy::pockej([&] { return prikazy::ZadejVypisSouboru(*soubory, d.cesta(), "", true).has_value(); }, 30s))
      << v.oba();
  ASSERT_TRUE(testy::pockej([&] { return pocet(vypisy) > 0; }, 20s)) << v.oba();
  ASSERT_TRUE(prikazy::SmazSoubor(*soubory, d.cesta(), "zustane"));
  ASSERT_TRUE(testy::pockej([&] { return pocet(vysledky) > 0; }, 20s)) << v.oba();
  {
    std::lock_guard l(m);
    EXPECT_EQ(vypisy.front(), d.cesta() + ": u počítače není nikdo přihlášený");
    EXPECT_EQ(vysledky.front(), "ne: u počítače není nikdo přihlášený");
  }
  EXPECT_TRUE(std::ifstream(d / "zustane").good());
  EXPECT_TRUE(v.vypise("soubory: technik otevřel kanál souborů", 5s, true)) << v.oba();

  // Both ends finish when the test frames are over.
  EXPECT_EQ(v.pockej(60s), 0) << v.oba();
  relace.join();
  prikazy::PriVypisuSouboru(*soubory, {});
  prikazy::PriVysledkuAkce(*soubory, {});
  ASSERT_TRUE(vysledek.has_value());
}

// ---- file transfers against the real transmitter ----

using zkouska::naplnSoubor;
using zkouska::predej;
using zkouska::Uzivatel;

// The transmitter as user 1000, with a home and the service's record folder of its own in this
// mount namespace.
bool pripravProstorPrenosu(const std::string& veth, const std::string& adresa) {
  return pripravProstor(veth, adresa) && zkouska::pripravSlozkyStroje();
}

std::string otisk(const std::string& cesta) {
  std::string prikaz = "sha256sum '" + cesta + "'";
  std::FILE* p = ::popen(prikaz.c_str(), "r");
  if (!p) return {};
  char b[65] = {};
  const std::size_t n = std::fread(b, 1, 64, p);
  ::pclose(p);
  return n == 64 ? std::string(b, 64) : std::string();
}

// What the panel would see of the transfers: the last report of each file.
struct Panel {
  struct Hlaseni {
    std::string text;
    std::uint8_t druh = 0;
    std::uint64_t hotovo = 0;
  };
  std::mutex m;
  std::map<std::string, Hlaseni> posledni;
  std::vector<std::pair<std::string, Hlaseni>> vsechna;
  std::atomic<std::uint64_t> doslo = 0;  // bytes of the last report
  // The technician's file side the panel hears from (the sessions' surfaces are handed it).
  const std::shared_ptr<prikazy::StavSouboruTechnika> soubory = std::make_shared<prikazy::StavSouboruTechnika>();
  prikazy::StavSouboruTechnika& strana = *soubory;

  Panel() {
    prikazy::PriPrenosuSouboru(strana, [this](const std::string& jmeno, const std::string& text, std::uint64_t hotovo,
                                              std::uint64_t, std::uint8_t druh, double, prikazy::CisloPrenosu) {
      doslo = hotovo;
      std::lock_guard l(m);
      posledni[jmeno] = {text, druh, hotovo};
      vsechna.push_back({jmeno, {text, druh, hotovo}});
    });
  }
  ~Panel() { prikazy::PriPrenosuSouboru(strana, {}); }
  std::optional<Hlaseni> hlaseni(const std::string& jmeno) {
    std::lock_guard l(m);
    auto i = posledni.find(jmeno);
    return i == posledni.end() ? std::nullopt : std::optional(i->second);
  }
  // Waits for the transfer of `jmeno` to end (done, failed, cancelled or paused).
  Hlaseni konec(const std::string& jmeno, std::chrono::seconds max = 120s) {
    std::optional<Hlaseni> h;
    testy::vyckej([&] { return (h = hlaseni(jmeno)) && h->druh != prikazy::DruhBezi; }, max);
    return h.value_or(Hlaseni{"nic", 0, 0});
  }
  void zapomen(const std::string& jmeno) {
    std::lock_guard l(m);
    posledni.erase(jmeno);
  }
  std::size_t pocetSelhani() {
    std::lock_guard l(m);
    return std::ranges::count_if(vsechna, [](auto& h) { return h.second.druh == prikazy::DruhSelhalo; });
  }
};

// The transmitter of one session as user 1000, for an organisation (only then does it resume). It
// sends small test frames for up to an hour, so the session lasts until the test ends it: with
// -vterin 0 the test frames end at once and the session with them, whatever transfer still runs.
std::unique_ptr<Program> spustVysilac(testy::SignalizacniSluzba& sluzba, const std::string& relace,
                                      const std::string& klic, const std::string& displej, const std::string& domov,
                                      bool jednorazova = false) {
  std::vector<std::string> argumenty{"/usr/bin/setpriv",
                                     "--reuid=1000",
                                     "--regid=1000",
                                     "--clear-groups",
                                     VORLANEX,
                                     "vysilac",
                                     "-sluzba",
                                     sluzba.adresa(),
                                     "-relace",
                                     relace,
                                     "-vterin",
                                     "3600",
                                     "-fps",
                                     "5",
                                     "-velikost",
                                     "1",
                                     "-viditelna=false",
                                     "-firma",
                                     "Firma"};
  if (jednorazova) argumenty.push_back("-jednorazova");
  return std::make_unique<Program>(
      std::move(argumenty),
      std::vector<std::string>{"DISPLAY=" + displej, "SEZNAMENI_KLIC=" + klic, "HOME=" + domov,
                               "XDG_CONFIG_HOME=" + domov + "/.config", "XDG_STATE_HOME=" + domov + "/.local/state"});
}

// One session: the technician's side in this process, the transmitter as user 1000. Once the file
// channel is open the panel turns to the session, so the negotiation runs and both ends resume.
struct RelacePrenosu {
  prikazy::StavSouboruTechnika& strana;
  std::optional<zaklad::Vysledek<void>> vysledek;
  // The console receiver's surface without a window: a session without a surface would end by
  // itself after 90 s, which a slow machine may need for the transfers alone.
  std::shared_ptr<prikazy::plochaBezOkna> plocha;
  std::jthread relace;
  std::unique_ptr<Program> v;

  RelacePrenosu(Panel& panel, testy::SignalizacniSluzba& sluzba, const std::string& jmeno, const std::string& displej,
                const std::string& domov, bool jednorazova = false)
      : strana(panel.strana), plocha(std::make_shared<prikazy::plochaBezOkna>(panel.soubory)) {
    const std::size_t predtim = sluzba.pozadavky("GET", "/vymena/").size();
    sluzba.prijimejKlic("klic-" + jmeno);
    auto volby = volbyTechnika(sluzba, jmeno, "klic-" + jmeno);
    prikazy::NastavVychoziPlochu([p = plocha] { return p; });
    volby.Oknem = true;
    relace = std::jthread([this, volby] { vysledek = prikazy::PrijmiSVolbami(volby); });
    if (!testy::pockej([&] { return sluzba.pozadavky("GET", "/vymena/").size() > predtim; }, 20s)) {
      ADD_FAILURE() << "technik nezačal čekat na stroj";
    }
    v = spustVysilac(sluzba, jmeno, "klic-" + jmeno, displej, domov, jednorazova);
  }
  ~RelacePrenosu() { konec(); }
  void otevri(const std::string& slozka) {
    ASSERT_TRUE(testy::pockej([&] { return prikazy::ZadejVolno(strana, slozka).has_value(); }, 60s)) << v->oba();
    prikazy::AktivujKanalSouboru(strana, prikazy::kanalNavazani(strana).kanal);
    ASSERT_TRUE(testy::pockej([&] { return prikazy::JeVyjednano(strana); }, 60s)) << v->oba();
    ASSERT_TRUE(prikazy::UmiProtistranaObnovu(strana)) << v->oba();
  }
  // The transmitter is killed and the technician closes the session; its surface goes with it.
  void konec() {
    v->zabij();
    if (!plocha) return;
    plocha->Zavri();
    if (relace.joinable()) relace.join();
    prikazy::NastavVychoziPlochu({});
    plocha.reset();
  }
};

// Files of every kind go both ways and arrive with the same SHA-256; an upload the machine cannot
// store is refused once, under its own name, and stops its sender.
TEST(UplnaRelace, PrenosySouboruObemaSmery) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstorPrenosu("vup", "10.203.2.1/24"));
  testy::Xvfb zakaznik("1280x720x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-prenosu");
  testy::DocasnaSlozka domovStroje, stroj, technik, dataTechnika;
  predej(domovStroje.cesta());
  predej(stroj.cesta());
  testy::Promenna xdg("XDG_CONFIG_HOME", dataTechnika.cesta()), xdgStav("XDG_STATE_HOME", dataTechnika.cesta());
  const std::string divne = "nazev-\xff\xfe-\xe9";  // not UTF-8
  const std::vector<std::pair<std::string, std::size_t>> soubory = {
      {"prazdny", 0}, {"maly.txt", 3'000}, {"velky.bin", 20u << 20}, {divne, 70'000}};
  for (auto& [jmeno, velikost] : soubory) {
    naplnSoubor(stroj / jmeno, velikost);
    naplnSoubor(technik / ("nahoru-" + jmeno), velikost + 1);
  }
  ASSERT_EQ(::mkdir((stroj / "prijato").c_str(), 0755), 0);
  predej(stroj / "prijato");
  Panel panel;

  RelacePrenosu r(panel, sluzba, "prenosy", zakaznik.jmeno(), domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(stroj.cesta()));
  Program* v = r.v.get();

  for (auto& [jmeno, velikost] : soubory) {
    SCOPED_TRACE(jmeno);
    ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, stroj.cesta(), jmeno, technik.cesta())) << v->oba();
    EXPECT_EQ(panel.konec(jmeno).text, "hotovo") << v->oba();
    EXPECT_EQ(otisk(technik / jmeno), otisk(stroj / jmeno));
    EXPECT_FALSE(otisk(technik / jmeno).empty());

    const std::string nahoru = "nahoru-" + jmeno;
    ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, technik.cesta(), nahoru, stroj.cesta(), "prijato"));
    EXPECT_EQ(panel.konec(nahoru).text, "hotovo") << v->oba();
    EXPECT_EQ(otisk(stroj / ("prijato/" + nahoru)), otisk(technik / nahoru));
    struct stat st {};
    ASSERT_EQ(::stat((stroj / ("prijato/" + nahoru)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, Uzivatel);  // written by the machine's user
  }
  EXPECT_EQ(panel.pocetSelhani(), 0u);

  // Into a folder that is not there: one failure, under the upload's name; nothing is left running.
  panel.zapomen("nahoru-maly.txt");
  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, technik.cesta(), "nahoru-maly.txt", stroj / "neni", "")) << v->oba();
  const auto h = panel.konec("nahoru-maly.txt");
  EXPECT_EQ(h.druh, prikazy::DruhSelhalo);
  EXPECT_EQ(h.text, stroj / "neni" + ": soubor nebo složka neexistuje");
  EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
  EXPECT_EQ(panel.pocetSelhani(), 1u);
}

// One-off help: the transmitter tells its parent of each transfer that finished whole by its own
// line on standard output (which the application counts), and of no other.
TEST(UplnaRelace, JednorazovaPomocHlasiDokoncenePrenosy) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstorPrenosu("vuj", "10.203.4.1/24"));
  testy::Xvfb zakaznik("1280x720x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  testy::SignalizacniSluzba sluzba;
  testy::DocasnaSlozka domovStroje, stroj, technik, dataTechnika;
  predej(domovStroje.cesta());
  predej(stroj.cesta());
  testy::Promenna xdg("XDG_CONFIG_HOME", dataTechnika.cesta());
  naplnSoubor(stroj / "dolu.txt", 3'000);
  naplnSoubor(technik / "nahoru.txt", 2'000);
  Panel panel;

  RelacePrenosu r(panel, sluzba, "jednorazova", zakaznik.jmeno(), domovStroje.cesta(), true);
  ASSERT_NO_FATAL_FAILURE(r.otevri(stroj.cesta()));
  Program* v = r.v.get();
  ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, stroj.cesta(), "dolu.txt", technik.cesta())) << v->oba();
  EXPECT_EQ(panel.konec("dolu.txt").text, "hotovo") << v->oba();
  ASSERT_TRUE(prikazy::PosliSouborDo(panel.strana, technik.cesta(), "nahoru.txt", stroj.cesta()));
  EXPECT_EQ(panel.konec("nahoru.txt").text, "hotovo") << v->oba();
  ASSERT_TRUE(prikazy::StahniSoubor(panel.strana, stroj.cesta(), "neni.txt", technik.cesta())) << v->oba();
  EXPECT_EQ(panel.konec("neni.txt").druh, prikazy::DruhSelhalo) << v->oba();
  const auto hotovych = [&] {
    const std::string vystup = v->vystup();
    std::size_t n = 0;
    for (std::size_t i = 0; (i = vystup.find("\nvorlanex-prenos-hotov\n", i)) != std::string::npos; ++i) ++n;
    return n;
  };
  EXPECT_TRUE(testy::pockej([&] { return hotovych() == 2; }, 20s)) << v->oba();
  EXPECT_EQ(hotovych(), 2u) << v->oba();
}

// A transfer cut off by the transmitter's death goes on in the next session from what arrived and
// ends byte for byte identical, in either direction: a download (the technician keeps the part) and
// an upload (the machine keeps it). A break of the path (all UDP dropped for `vypadek`) instead
// leaves the session up: the transfer waits and then ends whole in it, with no part file left.
struct Preruseni {
  bool nahoru;
  const char* veth;
  const char* adresa;
  zaklad::Trvani vypadek{};
  bool zabitTechnik = false;  // the technician's process killed instead
};

// The technician's side of the first session in a process of its own, killed (SIGKILL) once
// `dost` bytes of the transfer have gone: nothing of its own end runs, what it saved is what is
// left. The transmitter is started by the caller once the technician waits, as a session begins.
pid_t prenasejAZemri(Panel& panel, testy::SignalizacniSluzba& sluzba, bool nahoru, const std::string& stroj,
                     const std::string& technik, std::uint64_t dost) {
  sluzba.prijimejKlic("klic-prvni");
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  auto plocha = std::make_shared<prikazy::plochaBezOkna>(panel.soubory);
  auto volby = volbyTechnika(sluzba, "prvni", "klic-prvni");
  prikazy::NastavVychoziPlochu([plocha] { return plocha; });
  volby.Oknem = true;
  std::thread([volby] { (void)prikazy::PrijmiSVolbami(volby); }).detach();
  prikazy::StavSouboruTechnika& strana = panel.strana;
  if (!testy::pockej([&] { return prikazy::ZadejVolno(strana, stroj).has_value(); }, 60s)) ::_exit(10);
  prikazy::AktivujKanalSouboru(strana, prikazy::kanalNavazani(strana).kanal);
  if (!testy::pockej([&] { return prikazy::JeVyjednano(strana); }, 60s)) ::_exit(11);
  prikazy::ZjistiPrerusene(prikazy::kanalNavazani(strana), 7);
  if (!(nahoru ? prikazy::PosliSouborDo(strana, technik, "velky.bin", stroj, "")
               : prikazy::StahniSoubor(strana, stroj, "velky.bin", technik))) {
    ::_exit(12);
  }
  if (!testy::pockej([&] { return panel.doslo >= dost; }, 60s, 0ms)) ::_exit(13);
  ::raise(SIGKILL);
  ::_exit(14);
}

void prerusAPokracuj(const Preruseni& p) {
  ASSERT_TRUE(pripravProstorPrenosu(p.veth, p.adresa));
  testy::Xvfb zakaznik("1280x720x24");
  ASSERT_FALSE(zakaznik.jmeno().empty());
  testy::SignalizacniSluzba sluzba;
  testy::DocasnaSlozka domovStroje, stroj, technik, dataTechnika;
  predej(domovStroje.cesta());
  predej(stroj.cesta());
  testy::Promenna xdg("XDG_CONFIG_HOME", dataTechnika.cesta()), xdgStav("XDG_STATE_HOME", dataTechnika.cesta());
  const std::string zdroj = (p.nahoru ? technik : stroj) / "velky.bin";
  const std::string cil = (p.nahoru ? stroj : technik) / "velky.bin";
  naplnSoubor(zdroj, 48u << 20);
  Panel panel;
  auto& doslo = panel.doslo;
  // Only the whole file is left where it went.
  const auto zbyloVCili = [&] {
    std::vector<std::string> zbylo;
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(cil).parent_path())) {
      zbylo.push_back(f.path().filename());
    }
    return zbylo;
  };

  if (p.zabitTechnik) {
    const std::size_t predtim = sluzba.pozadavky("GET", "/vymena/").size();
    const pid_t technikPid = prenasejAZemri(panel, sluzba, p.nahoru, stroj.cesta(), technik.cesta(), 12u << 20);
    ASSERT_GT(technikPid, 0);
    struct Ukliz {  // a failed step leaves no technician's process behind
      pid_t pid;
      ~Ukliz() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
      }
    } ukliz{technikPid};
    ASSERT_TRUE(testy::pockej([&] { return sluzba.pozadavky("GET", "/vymena/").size() > predtim; }, 20s));
    auto v = spustVysilac(sluzba, "prvni", "klic-prvni", zakaznik.jmeno(), domovStroje.cesta());
    int stav = 0;
    ASSERT_EQ(::waitpid(technikPid, &stav, 0), technikPid);
    ukliz.pid = -1;
    ASSERT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGKILL) << stav << v->oba();
    // The machine's side ends with it (the transmitter on its own would give up the lost session
    // only after its restore attempts).
    v->zabij();
    EXPECT_FALSE(std::ifstream(cil).good());  // nothing under the final name
  } else {
    RelacePrenosu r(panel, sluzba, "prvni", zakaznik.jmeno(), domovStroje.cesta());
    ASSERT_NO_FATAL_FAILURE(r.otevri(stroj.cesta()));
    // The file panel opens for machine 7 (its transfers are recorded under that id).
    prikazy::ZjistiPrerusene(prikazy::kanalNavazani(panel.strana), 7);
    ASSERT_TRUE(p.nahoru ? prikazy::PosliSouborDo(panel.strana, technik.cesta(), "velky.bin", stroj.cesta(), "")
                         : prikazy::StahniSoubor(panel.strana, stroj.cesta(), "velky.bin", technik.cesta()));
    // Past the first saved record (every 4 MiB), the transmitter stops dead and is killed.
    ASSERT_TRUE(testy::pockej([&] { return doslo >= (12u << 20); }, 60s, 0ms)) << r.v->oba();
    if (p.vypadek != zaklad::Trvani{}) {
      testy::ZahazovaniUdp zahazovani;
      ASSERT_TRUE(zahazovani.ok());
      ASSERT_TRUE(zahazovani.nastav(100));
      std::this_thread::sleep_for(p.vypadek);
      ASSERT_TRUE(zahazovani.nastav(0));
      EXPECT_EQ(panel.konec("velky.bin", 180s).text, "hotovo") << r.v->oba();
      EXPECT_EQ(otisk(cil), otisk(zdroj));
      EXPECT_EQ(panel.pocetSelhani(), 0u);
      EXPECT_EQ(zbyloVCili(), std::vector<std::string>{"velky.bin"});
      EXPECT_EQ(r.v->pockej(0ms), -1) << r.v->oba();
      return;
    }
    r.v->zastav();
    r.konec();
    ASSERT_LT(doslo.load(), 48u << 20);
    // The ended session's file channel is no longer the current one and its transfer stopped (an
    // upload's sender stops on its own task).
    EXPECT_FALSE(prikazy::kanalNavazani(panel.strana).kanal);
    EXPECT_TRUE(testy::pockej([&] { return !prikazy::PrenosBezi(panel.strana); }, 20s));
    EXPECT_FALSE(std::ifstream(cil).good());  // nothing under the final name
  }

  panel.zapomen("velky.bin");
  RelacePrenosu r(panel, sluzba, "druha", zakaznik.jmeno(), domovStroje.cesta());
  ASSERT_NO_FATAL_FAILURE(r.otevri(stroj.cesta()));
  std::vector<prikazy::Preruseny> nabidka;
  prikazy::PriPrerusenemPrenosu(panel.strana, [&](std::vector<prikazy::Preruseny> v) {
    std::lock_guard l(panel.m);
    nabidka = std::move(v);
  });
  prikazy::ZjistiPrerusene(prikazy::kanalNavazani(panel.strana), 7);
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard l(panel.m);
        return !nabidka.empty();
      },
      20s))
      << r.v->oba();
  {
    std::lock_guard l(panel.m);
    EXPECT_EQ(nabidka.front().Jmeno, "velky.bin");
    EXPECT_GT(nabidka.front().Doslo, 0u);
  }
  prikazy::PriPrerusenemPrenosu(panel.strana, {});
  auto dal = prikazy::PokracujVPoslednim(prikazy::kanalNavazani(panel.strana));
  ASSERT_TRUE(dal) << dal.error().text() << r.v->oba();
  EXPECT_EQ(panel.konec("velky.bin", 120s).text, "hotovo") << r.v->oba();
  EXPECT_EQ(otisk(cil), otisk(zdroj));
  EXPECT_EQ(zbyloVCili(), std::vector<std::string>{"velky.bin"});
  // It went on from what had arrived, not from the start.
  if (p.nahoru) {
    EXPECT_TRUE(std::regex_search(r.v->chyby(), std::regex("technik posílá \"velky.bin\", 50331648 B, od [1-9]")))
        << r.v->oba();
  } else {
    std::lock_guard l(panel.m);
    EXPECT_TRUE(std::ranges::any_of(panel.vsechna, [](auto& h) {
      return h.first == "velky.bin" && h.second.text.starts_with("navazuji") && h.second.hotovo > 0;
    }));
  }
}

TEST(UplnaRelace, PrerusenePrenosPokracujeVDalsiRelaci) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prerusAPokracuj({.nahoru = false, .veth = "vun", .adresa = "10.203.3.1/24"});
}

TEST(UplnaRelace, PreruseneNahravaniPokracujeVDalsiRelaci) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prerusAPokracuj({.nahoru = true, .veth = "vnn", .adresa = "10.203.8.1/24"});
}

// The technician's process killed mid-transfer, either way: the next start's session offers the
// transfer and takes it up from the last record saved.
TEST(UplnaRelace, StahovaniPoZabitiTechnikaPokracuje) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prerusAPokracuj({.nahoru = false, .veth = "vuz", .adresa = "10.203.17.1/24", .zabitTechnik = true});
}

TEST(UplnaRelace, NahravaniPoZabitiTechnikaPokracuje) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prerusAPokracuj({.nahoru = true, .veth = "vuy", .adresa = "10.203.18.1/24", .zabitTechnik = true});
}

// ---- the whole technician's application killed mid-transfer ----

// The folders and the portal of one run of the application in a process of its own
// (VORLANEX_TECHNIK_*): `akce` is "stahni" or "nahraj" (the file panel opens at `stroj` on the
// machine and `tady` here, and "velky.bin" goes one way), or "pokracuj" (the panel opens and its
// offer to continue is taken). What the test needs from the window goes to files in `kde`.
struct BehTechnika {
  std::string akce, stroj, tady, kde;
};

// The application's main window as its queries read it, under its state lock; false while it has
// none.
template <class F>
bool zeStavuOkna(F f) {
  const auto o = std::dynamic_pointer_cast<okno::OknoAplikace>(okno::detail::okno());
  okno::HlavniOkno* h = o ? o->hlavni() : nullptr;
  if (!h) return false;
  std::lock_guard z(h->zamekStavu());
  return f(h->stav());
}

void zapisPro(const std::string& kde, const std::string& jmeno, const std::string& co) {
  std::ofstream(kde + "/" + jmeno + "~") << co;
  std::filesystem::rename(kde + "/" + jmeno + "~", kde + "/" + jmeno);
}

// The user's clicks of one run: machine 7 from the console once it is listed, "Soubory" once its
// session runs, then the transfer or the answer to the offer. A step whose state does not come ends
// the clicks and names itself in `kde`/selhani.
void klikyTechnika(const BehTechnika& b) {
  const std::string selhani = b.kde + "/selhani";
  if (!testy::krok(selhani, "okno", [] { return okno::PopisovacOkna() != 0; })) return;
  zapisPro(b.kde, "okno", std::to_string(okno::PopisovacOkna()));
  if (!testy::krok(selhani, "stroj v konzoli",
                   [] { return zeStavuOkna([](const okno::StavKresleni& s) { return s.pocetStroju == 1; }); })) {
    return;
  }
  okno::strojVybranZOkna(7);
  if (!testy::krok(
          selhani, "relace běží",
          [] {
            return zeStavuOkna(
                [](const okno::StavKresleni& s) { return s.pocetZalozek > 0 && s.zalozky[0].odKdy != 0; });
          },
          120s)) {
    return;
  }
  okno::chceSouboryZOkna();
  if (!testy::krok(selhani, "panel souborů", [] {
        return zeStavuOkna([](const okno::StavKresleni& s) { return !s.soubory.relace.pohled().empty(); });
      })) {
    return;
  }
  if (b.akce == "pokracuj") {
    std::string nabidka;
    if (!testy::krok(selhani, "nabídka navázat", [&] {
          return zeStavuOkna([&](const okno::StavKresleni& s) {
            const auto& o = s.soubory.otazka;
            if (!o.otevrena || o.titulek.pohled() != "Přerušený přenos") return false;
            nabidka = o.text.pohled();
            return true;
          });
        })) {
      return;
    }
    zapisPro(b.kde, "nabidka", nabidka);
    okno::chceOdpovedNaOtazkuZOkna(0, 0);
    return;
  }
  const auto u16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  okno::chceCestuZOkna(1, u16(b.stroj).c_str());
  okno::chceCestuZOkna(0, u16(b.tady).c_str());
  if (!testy::krok(selhani, "složky v panelech", [&] {
        return zeStavuOkna([&](const okno::StavKresleni& s) {
          return s.panely[0].cesta.pohled() == b.tady && s.panely[1].cesta.pohled() == b.stroj &&
                 s.panely[1].hlaska.pohled().empty();
        });
      })) {
    return;
  }
  okno::chcePrenosZOkna(b.akce == "stahni", "velky.bin", "");
  zapisPro(b.kde, "zahajeno", "1");
}

// This test program started again with VORLANEX_TECHNIK_PROFIL set runs the application as the
// program does (aplikace::Spust, the window layer's own start) before any test and ends with its
// exit code; a thread of it makes the user's clicks.
class TechnikVLastnimProcesu : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* profil = std::getenv("VORLANEX_TECHNIK_PROFIL");
    if (!profil) return;
    const std::string portal = std::getenv("VORLANEX_TECHNIK_PORTAL");
    zaklad::nastavSouborCA(std::getenv("VORLANEX_TECHNIK_CA"));
    portal::NastavSlozkuTokenu(profil);
    const BehTechnika b{std::getenv("VORLANEX_TECHNIK_AKCE"), std::getenv("VORLANEX_TECHNIK_STROJ"),
                        std::getenv("VORLANEX_TECHNIK_TADY"), std::getenv("VORLANEX_TECHNIK_KDE")};
    std::thread([b] { klikyTechnika(b); }).detach();
    std::_Exit(aplikace::Spust(
        {"-portal", portal, "-profil", profil},
        {.spust = [](const std::vector<std::string>& a, const std::string& j) { return okno::Aplikace(a, j); },
         .predej = {},
         .priprav = [](const std::string& j) { okno::PripravAplikaci(j); }}));
  }
};
[[maybe_unused]] ::testing::Environment* const technikVLastnimProcesu =
    ::testing::AddGlobalTestEnvironment(new TechnikVLastnimProcesu);

// Every process below `pid` now.
std::vector<pid_t> potomci(pid_t pid) {
  std::multimap<pid_t, pid_t> deti;
  std::error_code e;
  for (std::filesystem::directory_iterator it("/proc", e), konec; !e && it != konec; it.increment(e)) {
    const std::string jmeno = it->path().filename();
    if (jmeno.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t p = std::stoi(jmeno);
    if (const auto s = stavProcesu(p)) deti.emplace(s->rodic, p);
  }
  std::vector<pid_t> v;
  std::vector<pid_t> dalsi{pid};
  while (!dalsi.empty()) {
    const pid_t p = dalsi.back();
    dalsi.pop_back();
    for (auto [i, k] = deti.equal_range(p); i != k; ++i) {
      v.push_back(i->second);
      dalsi.push_back(i->second);
    }
  }
  return v;
}

// The technician's whole application, a process of its own with its window on its own X server, is
// killed (SIGKILL) once 12 MiB of the 48 MiB file went, and the machine's transmitter with it. The
// next start opens a session with the same machine: its file panel offers the transfer, the user
// takes it, and it goes on from the last record saved and ends with the same SHA-256. Nothing is
// under the final name before that, nothing else is left in the target folder, and no process of
// the killed run is left.
void aplikaceZabitaAPokracuje(bool nahoru, const std::string& veth, const std::string& adresa) {
  ASSERT_TRUE(pripravProstorPrenosu(veth, adresa));
  testy::Xvfb zakaznik("1280x720x24"), obrazovkaTechnika("1280x1024x24");
  ASSERT_FALSE(zakaznik.jmeno().empty() || obrazovkaTechnika.jmeno().empty());
  testy::SignalizacniSluzba sluzba;
  testy::DocasnaSlozka domovStroje, stroj, technik, dataTechnika, profil, beh, kde;
  predej(domovStroje.cesta());
  predej(stroj.cesta());
  ASSERT_EQ(::chmod(beh.cesta().c_str(), 0700), 0);
  const std::string zdroj = (nahoru ? technik : stroj) / "velky.bin";
  const std::string cil = (nahoru ? stroj : technik) / "velky.bin";
  const std::string slozkaCile = std::filesystem::path(cil).parent_path();
  naplnSoubor(zdroj, 48u << 20);
  const std::string otiskZdroje = otisk(zdroj);
  ASSERT_FALSE(otiskZdroje.empty());

  // The portal: the signed-in technician's one machine and its sessions, one a run.
  std::atomic<int> relaci = 0;
  testy::HttpsServer portal([&](const testy::Pozadavek& q) {
    const std::string co = q.metoda + " " + q.cesta;
    if (co == "GET /api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
    if (co == "GET /api/aplikace/stroje") {
      return testy::Odpoved::json(R"({"stroje":[{"id":7,"nazev":"Kancelář","dostupny":true}]})");
    }
    if (co == "POST /api/aplikace/stroje/7/relace") {
      const int n = ++relaci;
      return testy::Odpoved::json(
          fmt::format(R"({{"id":70,"relace":"beh-{}","sluzba":"{}","klic":"klic-beh-{}"}})", n, sluzba.adresa(), n));
    }
    if (q.cesta.starts_with("/api/aplikace/relace/70/")) return testy::Odpoved::json(R"({"duvod":""})");
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });
  sluzba.prijimejKlic("klic-beh-1");
  sluzba.prijimejKlic("klic-beh-2");
  portal::NastavSlozkuTokenu(profil.cesta());
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  portal::NastavSlozkuTokenu({});

  testy::Promenna xdg("XDG_CONFIG_HOME", dataTechnika.cesta()), xdgStav("XDG_STATE_HOME", dataTechnika.cesta()),
      runtime("XDG_RUNTIME_DIR", beh.cesta()), displej("DISPLAY", obrazovkaTechnika.jmeno()),
      proProfil("VORLANEX_TECHNIK_PROFIL", profil.cesta()), proPortal("VORLANEX_TECHNIK_PORTAL", portal.adresa()),
      proCA("VORLANEX_TECHNIK_CA", testy::souborCA()), proStroj("VORLANEX_TECHNIK_STROJ", stroj.cesta()),
      proTady("VORLANEX_TECHNIK_TADY", technik.cesta()), proKde("VORLANEX_TECHNIK_KDE", kde.cesta());
  const auto log = [&] { return obsahSouboru(profil / "aplikace.log"); };
  const auto neproslo = [&] { return std::filesystem::exists(kde / "selhani"); };
  const auto vCili = [&] {
    std::vector<std::string> v;
    std::uint64_t bajtu = 0;
    std::error_code e;
    for (std::filesystem::directory_iterator it(slozkaCile, e), konec; !e && it != konec; it.increment(e)) {
      v.push_back(it->path().filename());
      const auto n = it->file_size(e);
      bajtu += e ? 0 : n;
      e.clear();
    }
    return std::pair{v, bajtu};
  };
  struct Ukliz {  // a failed step leaves no application behind
    pid_t pid = -1;
    ~Ukliz() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } ukliz;
  // One run of the application up to its session's transmitter.
  const auto spust = [&](const char* akce, int n) -> std::unique_ptr<Program> {
    testy::Promenna proAkce("VORLANEX_TECHNIK_AKCE", akce);
    const std::size_t predtim = sluzba.pozadavky("GET", "/vymena/").size();
    ukliz.pid = tentoTestZnovu();
    if (ukliz.pid <= 0) return nullptr;
    if (!testy::pockej([&] { return sluzba.pozadavky("GET", "/vymena/").size() > predtim; }, 60s)) return nullptr;
    const std::string relace = fmt::format("beh-{}", n);
    return spustVysilac(sluzba, relace, "klic-" + relace, zakaznik.jmeno(), domovStroje.cesta());
  };

  {
    auto v = spust(nahoru ? "nahraj" : "stahni", 1);
    ASSERT_TRUE(v) << log();
    ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(kde / "zahajeno") || neproslo(); }, 120s))
        << log() << v->oba();
    ASSERT_FALSE(neproslo()) << testy::neproslyKrok(kde / "selhani") << log() << v->oba();
    // Past 12 MiB (a record is saved every 4 MiB) the application is killed where it stands.
    ASSERT_TRUE(testy::pockej([&] { return vCili().second >= (12u << 20); }, 120s, 0ms)) << log() << v->oba();
    const auto deti = potomci(ukliz.pid);
    ASSERT_EQ(::kill(ukliz.pid, SIGKILL), 0);
    int stav = 0;
    ASSERT_EQ(::waitpid(ukliz.pid, &stav, 0), ukliz.pid);
    ukliz.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGKILL) << stav;
    for (const pid_t p : deti) EXPECT_TRUE(testy::pockej([&] { return !bezi(p); }, 10s)) << p;
    // The machine's side ends with it (on its own it would give up the lost session only after
    // its restore attempts).
    v->zabij();
    EXPECT_LT(vCili().second, 48u << 20);
    EXPECT_FALSE(std::filesystem::exists(cil));  // nothing under the final name
  }
  std::filesystem::remove(kde / "okno");

  auto v = spust("pokracuj", 2);
  ASSERT_TRUE(v) << log();
  ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(kde / "nabidka") || neproslo(); }, 90s))
      << log() << v->oba();
  ASSERT_FALSE(neproslo()) << testy::neproslyKrok(kde / "selhani") << log() << v->oba();
  EXPECT_NE(obsahSouboru(kde / "nabidka").find("velky.bin"), std::string::npos) << obsahSouboru(kde / "nabidka");
  ASSERT_TRUE(testy::pockej([&] { return std::filesystem::exists(cil); }, 180s)) << log() << v->oba();
  EXPECT_EQ(otisk(cil), otiskZdroje);
  EXPECT_TRUE(testy::pockej([&] { return vCili().first == std::vector<std::string>{"velky.bin"}; }, 20s))
      << log() << v->oba();
  // It went on from what the saved record says had arrived, not from the start.
  if (nahoru) {
    EXPECT_TRUE(std::regex_search(v->chyby(), std::regex("technik posílá \"velky.bin\", 50331648 B, od [1-9]")))
        << v->oba();
  } else {
    EXPECT_TRUE(std::regex_search(log(), std::regex("navazuji stahování od [1-9][0-9]* B"))) << log();
    EXPECT_NE(log().find("navazuji, co už došlo"), std::string::npos) << log();
  }

  // Closed as a user closes it, the application ends by itself and cleanly.
  unsigned long okno = 0;
  std::ifstream(kde / "okno") >> okno;
  ASSERT_NE(okno, 0u) << log();
  ASSERT_TRUE(testy::zavriOkno(obrazovkaTechnika.jmeno(), okno));
  const pid_t pid = std::exchange(ukliz.pid, -1);
  const auto stav = konecProcesu(pid, 60s);
  ASSERT_TRUE(stav) << log();
  EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0) << *stav << log();
  v->zabij();
}

TEST(UplnaRelace, StahovaniPoZabitiAplikacePokracuje) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  aplikaceZabitaAPokracuje(false, "vua", "10.203.19.1/24");
}

TEST(UplnaRelace, NahravaniPoZabitiAplikacePokracuje) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  aplikaceZabitaAPokracuje(true, "vub", "10.203.20.1/24");
}

TEST(UplnaRelace, StahovaniPrezijeVypadekLinky) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prerusAPokracuj({.nahoru = false, .veth = "vus", .adresa = "10.203.9.1/24", .vypadek = 20s});
}

TEST(UplnaRelace, NahravaniPrezijeVypadekLinky) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  prerusAPokracuj({.nahoru = true, .veth = "vuh", .adresa = "10.203.10.1/24", .vypadek = 20s});
}

}  // namespace
