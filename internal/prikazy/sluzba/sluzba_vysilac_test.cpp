// The service with real transmitters: a paired service in console mode takes two technician
// sessions from the test waiting room, starts `vorlanex vysilac` for each on the customer's private
// X server, and the technicians' receivers (`vorlanex prijemac` on X servers of their own) get the
// picture and each other's count; the access taken at the portal reaches both running transmitters
// and both ends are reported with that reason. Runs in network and mount namespaces of its own.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "portal/portal.hpp"
#include "prikazy/sluzba/sluzba_pomoc_test.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "prikazy/sluzba/sluzba_relace.hpp"
#include "prikazy/sluzba/sluzba_skupina.hpp"
#include "roura/roura.hpp"
#include "testy/filtr.hpp"
#include "testy/https.hpp"
#include "testy/log.hpp"
#include "testy/program.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using sluzba_test::obsahuje;

// A receiver: `vorlanex prijemac` on its own display.
class Prijemce : public testy::Program {
 public:
  Prijemce(const std::string& displej, const std::string& sluzba, const std::string& relace, const std::string& klic)
      : Program({VORLANEX, "prijemac", "-sluzba", sluzba, "-relace", relace, "-klic", klic, "-okno", "-cekat", "60s"},
                {"DISPLAY=" + displej}) {}
  // Waits until its standard error holds `text`.
  bool vypise(const std::string& text) { return Program::vypise(text, 60s, true); }
};

// Whether the middle of the technician's display shows the customer's blue.
bool ukazujeModrou(const std::string& displej) {
  return testy::ukazujeBarvu(displej, 0, {{540, 500, 200, 100}}, {0x33, 0x66, 0xcc}, 20s);
}

// What each test here runs in, inside its namespaces: the customer's X server (blue) as root's
// console, the signalling service that also answers the portal's calls (the rights as `prava` says),
// the process log.
struct Stroj {
  testy::Xvfb zakaznik{"640x400x24"};
  testy::ZachytLogu log;
  testy::Promenna relace{"VORLANEX_KONZOLE_RELACE", "c1"}, uzivatel{"VORLANEX_KONZOLE_UZIVATEL", "root"},
      displej{"VORLANEX_KONZOLE_DISPLEJ", zakaznik.jmeno()}, klic{"SEZNAMENI_KLIC", std::nullopt};
  testy::SignalizacniSluzba sig;

  // One veth address for ICE (`veth`, `adresa`); the transmitters and receivers trust the test
  // authority through the system bundle of this mount namespace; the transmitter lock lives in a
  // folder of its own.
  void priprav(const std::string& veth, const std::string& adresa) {
    ASSERT_TRUE(testy::vethPar(veth, adresa));
    testy::duverujTestoveCA();
    ASSERT_EQ(::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount("none", "/run/lock", "tmpfs", 0, nullptr), 0);
    ASSERT_FALSE(zakaznik.jmeno().empty());
    ASSERT_EQ(testy::spustNaDispleji(zakaznik.jmeno(), {"xsetroot", "-solid", "#3366cc"}), 0);
    sig.nastavDrzeni(500ms);
    prava(R"({"povoleno":true,"prava":{"smi_soubory":true}})");
  }
  // The service's parameters: the real program as its transmitter.
  prikazy::parametrySluzby parametry() const {
    prikazy::parametrySluzby p;
    p.sluzba = sig.adresa();
    p.cesta = VORLANEX;
    p.podprikaz = "vysilac";
    p.cekatNaTechnika = 60s;
    return p;
  }
  void prava(const std::string& odpoved) {
    using P = testy::SignalizacniSluzba::Porucha;
    sig.zrusPoruchy();
    sig.pridejPoruchu(P{"POST", "/api/stroj/relace/prava", testy::Odpoved::json(odpoved)});
    sig.pridejPoruchu(P{"POST", "/api/", testy::Odpoved::json("{}")});
  }
};

// Two technicians, pictures, a right taken, the access lost. Under the unit's system-call filter
// (as systemd runs the service) when asked: from the service's start on, the service, its
// transmitters and the receivers run under it.
void dvaTechnici(bool podFiltrem) {
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsl", "10.202.0.1/24"));
  testy::ZachytLogu& log = stroj.log;
  testy::SignalizacniSluzba& sig = stroj.sig;
  auto prava = [&](const std::string& odpoved) { stroj.prava(odpoved); };
  testy::Xvfb technik1("1280x800x24"), technik2("1280x800x24");
  ASSERT_FALSE(technik1.jmeno().empty() || technik2.jmeno().empty());
  testy::DocasnaSlozka data;
  ASSERT_TRUE(portal::UlozTotoznost(data.cesta(), "u1", "Kancelář", "k1"));
  if (podFiltrem) {
    std::ifstream in(JEDNOTKA);
    const std::string jednotka((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(testy::pouzijFiltrJednotky(jednotka), "");
  }

  sluzba_test::BeziciSluzba sluzba(stroj.parametry(), {data / "roura", data.cesta()}, log);

  sig.pridejPokyn("u1", R"({"relace":"r1","token":"t1"})");
  Prijemce prvni(technik1.jmeno(), sig.adresa(), "r1", "t1");
  ASSERT_TRUE(prvni.vypise("čas k prvnímu obrazu")) << prvni.chyby();
  EXPECT_TRUE(ukazujeModrou(technik1.jmeno())) << "obrazovka zákazníka se u technika neukázala";

  sig.pridejPokyn("u1", R"({"relace":"r2","token":"t2","sledovani":true})");
  Prijemce druhy(technik2.jmeno(), sig.adresa(), "r2", "t2");
  ASSERT_TRUE(druhy.vypise("čas k prvnímu obrazu")) << druhy.chyby();
  EXPECT_TRUE(ukazujeModrou(technik2.jmeno()));
  EXPECT_TRUE(prvni.vypise("stroj hlásí 1 dalších techniků v relaci")) << prvni.chyby();
  EXPECT_TRUE(druhy.vypise("stroj hlásí 1 dalších techniků v relaci")) << druhy.chyby();

  // The customer takes the file right: the running transmitter tells its technician.
  prava(R"({"povoleno":true,"prava":{"smi_soubory":false}})");
  sig.pridejUdalosti("u1", R"({"druhy":["nastaveni"]})");
  EXPECT_TRUE(prvni.vypise("stroj hlásí: zákazník odebral právo na soubory")) << prvni.chyby();

  // The technicians lose access altogether: both transmitters end, both ends say why.
  prava(R"({"povoleno":false,"duvod":"technik už u firmy nepracuje"})");
  sig.pridejUdalosti("u1", R"({"druhy":["nastaveni"]})");
  ASSERT_TRUE(testy::pockej([&] { return sig.pozadavky("POST", "/api/stroj/relace/konec").size() == 2; }, 60s));
  std::vector<std::string> konce;
  for (const auto& z : sig.pozadavky("POST", "/api/stroj/relace/konec")) {
    const auto j = nlohmann::json::parse(z.telo);
    konce.push_back(j.value("relace", "") + " " + j.value("duvod", "") + " " + j.value("duvod_kod", ""));
  }
  std::ranges::sort(konce);
  EXPECT_EQ(konce, (std::vector<std::string>{"r1 pristup_odebran:technik už u firmy nepracuje pristup_odebran",
                                             "r2 pristup_odebran:technik už u firmy nepracuje pristup_odebran"}));
  EXPECT_TRUE(prvni.vypise("přišel jsi o přístup k tomuto počítači")) << prvni.chyby();
}

TEST(SluzbaSVysilacem, DvaTechniciObrazKolegoveAOdebranyPristup) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  dvaTechnici(false);
}

TEST(SluzbaSVysilacem, PodFiltremVolaniJednotky) {
  if (!testy::vOddelenemProstoru()) {
    // The leak check at the end traces the process, which the filter forbids.
    const char* a = std::getenv("ASAN_OPTIONS");
    testy::Promenna asan("ASAN_OPTIONS", std::string(a ? a : "") + ":detect_leaks=0");
    return testy::spustVOddelenemProstoru();
  }
  dvaTechnici(true);
}

// Whether the technician's pointer moved to `tx` on the middle row of its 1280 × 800 window brings
// the customer's 640 × 400 pointer to half of that (the middle row maps for sure: the encoder may
// trim rows).
bool ukazatelDojde(const std::string& technik, const std::string& okno, int tx, const std::string& zakaznik) {
  if (testy::spustNaDispleji(technik, {"xdotool", "windowfocus", "--sync", okno}) != 0 ||
      testy::spustNaDispleji(technik, {"xdotool", "mousemove", "--window", okno, std::to_string(tx), "400"}) != 0) {
    return false;
  }
  return testy::pockej(
      [&] {
        std::string kde;
        testy::spustNaDispleji(zakaznik, {"xdotool", "getmouselocation"}, &kde);
        int x = -1, y = -1;
        return std::sscanf(kde.c_str(), "x:%d y:%d", &x, &y) == 2 && std::abs(x - tx / 2) <= 2 &&
               std::abs(y - 200) <= 2;
      },
      30s, 100ms);
}

// Another user of the machine at the service's socket: uid 1000, an administrator (so the service
// serves it), opens `n` connections and sends nothing. Kept until the end of the scope; `odmitnuto`
// is how many of them the service turned away as over its cap.
class DrzitelSpojeni {
 public:
  DrzitelSpojeni(const std::string& roura, int n) {
    int r[2];
    if (::pipe(r) != 0) return;
    group* g = ::getgrnam(std::string(roura::SkupinaSpravcu).c_str());
    const gid_t spravci = g ? g->gr_gid : 0;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(r[0]);
      char c = -1;
      if (g && ::setgroups(1, &spravci) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
          ::setresuid(1000, 1000, 1000) == 0) {
        c = static_cast<char>(odmitnute(roura, n));
      }
      (void)!::write(r[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(r[1]);
    char c = -1;
    if (pid_ > 0 && ::read(r[0], &c, 1) == 1) odmitnuto = c;
    ::close(r[0]);
  }
  ~DrzitelSpojeni() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  DrzitelSpojeni(const DrzitelSpojeni&) = delete;
  DrzitelSpojeni& operator=(const DrzitelSpojeni&) = delete;

  int odmitnuto = -1;

 private:
  // In the child: connects `n` times and counts the refusals as they come, up to all but a user's cap.
  static int odmitnute(const std::string& roura, int n) {
    const std::string plno = R"({"ok":false,"chyba":")" + std::string(roura::ChybaPlno) + "\"}\n";
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, roura.c_str(), sizeof a.sun_path - 1);
      if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) fds.push_back(fd);
    }
    std::vector<bool> odpovezeno(fds.size());
    int odmitnuto = 0;
    for (const auto konec = std::chrono::steady_clock::now() + 20s;
         odmitnuto < n - 4 && std::chrono::steady_clock::now() < konec;) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        pollfd p{fds[i], POLLIN, 0};
        if (odpovezeno[i] || ::poll(&p, 1, 0) != 1) continue;
        char buf[512];
        const ssize_t d = ::read(fds[i], buf, sizeof buf);
        odpovezeno[i] = true;
        if (d > 0 && std::string(buf, static_cast<std::size_t>(d)) == plno) ++odmitnuto;
      }
      std::this_thread::sleep_for(10ms);
    }
    return odmitnuto;
  }
  pid_t pid_ = -1;
};

// Three technicians at once; one closes its window: only its session ends (the portal hears that
// one end), the other two hear one colleague fewer and keep their picture and their pointer. All the
// while another local user holds connections to the service's socket: beyond its cap of 4 it is
// turned away, and root's commands are still served. (bench/sluzba_zatez.sh runs the same with eight
// technicians for minutes.)
TEST(SluzbaSVysilacem, TriTechniciJedenOdejdeOstatniJedouDal) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vst", "10.205.0.1/24"));
  testy::SignalizacniSluzba& sig = stroj.sig;
  testy::DocasnaSlozka data;
  ::chmod(data.cesta().c_str(), 0755);  // other users reach the socket, to be turned away by it
  ASSERT_TRUE(portal::UlozTotoznost(data.cesta(), "u1", "Kancelář", "k1"));
  const std::string roura = data / "roura";
  sluzba_test::BeziciSluzba sluzba(stroj.parametry(), {roura, data.cesta()}, stroj.log);

  std::vector<std::unique_ptr<testy::Xvfb>> displeje;
  std::vector<std::unique_ptr<Prijemce>> technici;
  for (int i = 1; i <= 3; ++i) {
    displeje.push_back(std::make_unique<testy::Xvfb>("1280x800x24"));
    ASSERT_FALSE(displeje.back()->jmeno().empty());
    sig.pridejPokyn("u1", fmt::format(R"({{"relace":"r{}","token":"t{}"}})", i, i));
    technici.push_back(std::make_unique<Prijemce>(displeje.back()->jmeno(), sig.adresa(), fmt::format("r{}", i),
                                                  fmt::format("t{}", i)));
  }
  for (auto& t : technici) {
    ASSERT_TRUE(t->vypise("čas k prvnímu obrazu")) << t->chyby();
    EXPECT_TRUE(t->vypise("stroj hlásí 2 dalších techniků v relaci")) << t->chyby();
  }

  DrzitelSpojeni drzitel(roura, 12);
  EXPECT_EQ(drzitel.odmitnuto, 8) << "one user keeps at most 4 places";
  EXPECT_TRUE(roura::ZavolejNa(roura, false, "stav", std::nullopt));

  // The second technician closes its window.
  const std::string okno = testy::oknoPrijemce(displeje[1]->jmeno());
  ASSERT_FALSE(okno.empty());
  ASSERT_TRUE(testy::zavriOkno(displeje[1]->jmeno(), std::stoul(okno)));
  EXPECT_EQ(technici[1]->pockej(30s), 0) << technici[1]->chyby();
  ASSERT_TRUE(testy::pockej([&] { return !sig.pozadavky("POST", "/api/stroj/relace/konec").empty(); }, 30s));
  for (int i : {0, 2})
    EXPECT_TRUE(technici[i]->vypise("stroj hlásí 1 dalších techniků v relaci")) << technici[i]->chyby();

  // The others go on: a new picture reaches both, and so does each one's pointer.
  ASSERT_EQ(testy::spustNaDispleji(stroj.zakaznik.jmeno(), {"xsetroot", "-solid", "#cc6633"}), 0);
  for (int i : {0, 2}) {
    EXPECT_TRUE(testy::ukazujeBarvu(displeje[i]->jmeno(), 0, {{540, 500, 200, 100}}, {0xcc, 0x66, 0x33}, 20s))
        << "r" << i + 1 << " obraz ztratil";
    const std::string o = testy::oknoPrijemce(displeje[i]->jmeno());
    EXPECT_TRUE(ukazatelDojde(displeje[i]->jmeno(), o, 300 + 300 * i, stroj.zakaznik.jmeno())) << "r" << i + 1;
  }
  const auto konce = sig.pozadavky("POST", "/api/stroj/relace/konec");
  ASSERT_EQ(konce.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(konce[0].telo).value("relace", ""), "r2");
}

// The end of one session as the portal heard it: reason and detail code.
std::string konecRelace(testy::SignalizacniSluzba& sig, const std::string& relace) {
  for (const auto& z : sig.pozadavky("POST", "/api/stroj/relace/konec")) {
    const auto j = nlohmann::json::parse(z.telo);
    if (j.value("relace", "") == relace) return j.value("duvod", "") + " " + j.value("duvod_kod", "");
  }
  return "";
}

// A session asked to end while its transmitter runs: first the access lost while the transmitter
// has no input (its rights watch cannot write to it), then the service's stop. Each time the
// technician reads why, the transmitter ends by itself through its end step (its summary comes,
// nothing is killed), and the portal hears the end as what it was.
TEST(SluzbaSVysilacem, KonecNaZadostTechnikSeDozviProc) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsk", "10.203.0.1/24"));
  testy::ZachytLogu& log = stroj.log;
  testy::SignalizacniSluzba& sig = stroj.sig;
  auto prava = [&](const std::string& odpoved) { stroj.prava(odpoved); };
  testy::Xvfb technik("1280x800x24");
  ASSERT_FALSE(technik.jmeno().empty());

  // The service's own rights watch, as when the pipe for the transmitter's input could not be made.
  prikazy::NastavVyrobuHlidky([](const prikazy::ZadaniHlidky& z) {
    prikazy::HlidkaRelace h = prikazy::hlidkaZPortalu(z);
    h.zapisuj = [zapisuj = h.zapisuj](int fd, const zaklad::Signal& stop,
                                      std::function<void(std::string_view, bool)> ukonci) {
      if (fd >= 0) ::close(fd);
      zapisuj(-1, stop, std::move(ukonci));
    };
    return h;
  });
  struct Zpet {
    ~Zpet() { prikazy::NastavVyrobuHlidky({}); }
  } zpet;
  auto spust = [&](const std::string& jmeno, const std::string& token, const zaklad::Signal& sparovano) {
    prikazy::ZadostORelaci z{sig.adresa(), "u1", "k1", sparovano, {}, {}};
    z.pokyn.Relace = jmeno;
    z.pokyn.Token = token;
    z.vysilac = {.cesta = VORLANEX, .podprikaz = "vysilac", .sluzba = sig.adresa(), .cekatNaTechnika = 60s};
    return std::jthread([z] { prikazy::obsluzRelaci(z); });
  };
  auto souhrnu = [&] {
    return std::ranges::count_if(log.radky(), [](const std::string& r) { return r.starts_with("Odesláno "); });
  };

  {
    std::jthread r1 = spust("r1", "t1", {});
    Prijemce prvni(technik.jmeno(), sig.adresa(), "r1", "t1");
    ASSERT_TRUE(prvni.vypise("čas k prvnímu obrazu")) << prvni.chyby();
    prava(R"({"povoleno":false,"duvod":"technik už u firmy nepracuje"})");
    prikazy::ZmenilaSePrava();
    EXPECT_TRUE(prvni.vypise("stroj hlásí: ✗ přišel jsi o přístup k tomuto počítači, relace končí")) << prvni.chyby();
    r1.join();
    EXPECT_EQ(konecRelace(sig, "r1"), "pristup_odebran:technik už u firmy nepracuje pristup_odebran");
    EXPECT_TRUE(obsahuje(log.radky(), "⚠ práva: vysílač nemá vstup, pokyn \"vorlanex-konec:pristup\" nejde doručit"));
    EXPECT_EQ(souhrnu(), 1) << "the transmitter did not end by itself";
  }

  prava(R"({"povoleno":true,"prava":{"smi_soubory":true}})");
  zaklad::Signal sparovano;
  std::jthread r2 = spust("r2", "t2", sparovano);
  Prijemce druhy(technik.jmeno(), sig.adresa(), "r2", "t2");
  ASSERT_TRUE(druhy.vypise("čas k prvnímu obrazu")) << druhy.chyby();
  sparovano.zavri();
  EXPECT_TRUE(druhy.vypise("stroj hlásí: ✗ vzdálená podpora se na tomto počítači zastavuje, relace končí"))
      << druhy.chyby();
  r2.join();
  EXPECT_EQ(konecRelace(sig, "r2"), "služba se zastavuje ");
  EXPECT_EQ(souhrnu(), 2) << "the transmitter did not end by itself";
  EXPECT_FALSE(obsahuje(log.radky(), "neskončil"));
  if (HasFailure()) {
    for (const auto& r : log.radky()) std::fputs(r.c_str(), stdout);
  }
}

// The technician's program killed (SIGKILL) while the session runs or as it ends: the real
// transmitter finds nobody to restore the connection with and ends as a lost connection, by itself
// (its summary comes), and the service reports that end to the portal.
TEST(SluzbaSVysilacem, ZabityTechnikPortalSeDozvi) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsz", "10.207.5.1/24"));
  testy::Xvfb technik("1280x800x24");
  ASSERT_FALSE(technik.jmeno().empty());
  prikazy::ZadostORelaci z{stroj.sig.adresa(), "u1", "k1", {}, {}, {}};
  z.pokyn.Relace = "r1";
  z.pokyn.Token = "t1";
  z.vysilac = {.cesta = VORLANEX, .podprikaz = "vysilac", .sluzba = stroj.sig.adresa(), .cekatNaTechnika = 60s};
  std::jthread relace([z] { prikazy::obsluzRelaci(z); });
  Prijemce prijem(technik.jmeno(), stroj.sig.adresa(), "r1", "t1");
  ASSERT_TRUE(prijem.vypise("čas k prvnímu obrazu")) << prijem.chyby();
  prijem.zabij();
  relace.join();
  EXPECT_EQ(konecRelace(stroj.sig, "r1"), "spojení se přerušilo a nepodařilo se obnovit ztrata_spojeni");
  const auto radky = stroj.log.radky();
  EXPECT_TRUE(std::ranges::any_of(radky, [](const std::string& r) { return r.starts_with("Odesláno "); }))
      << "the transmitter did not end by itself";
  EXPECT_FALSE(obsahuje(radky, "neskončil"));
  EXPECT_FALSE(obsahuje(radky, "konec relace se nepodařilo ohlásit"));
  if (HasFailure()) {
    for (const auto& r : radky) std::fputs(r.c_str(), stdout);
  }
}

// A console signed in to a Wayland desktop (logind's session type): the transmitter the service
// starts there ends before it shows a black screen, and the portal hears why, for the technician.
TEST(SluzbaSVysilacem, WaylandNaKonzoliTechnikSeDozviProc) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Stroj stroj;
  ASSERT_NO_FATAL_FAILURE(stroj.priprav("vsw", "10.204.0.1/24"));
  testy::Promenna typ("VORLANEX_KONZOLE_TYP", "wayland");
  prikazy::ZadostORelaci z{stroj.sig.adresa(), "u1", "k1", {}, {}, {}};
  z.pokyn.Relace = "r1";
  z.pokyn.Token = "t1";
  z.vysilac = {.cesta = VORLANEX, .podprikaz = "vysilac", .sluzba = stroj.sig.adresa(), .cekatNaTechnika = 60s};
  prikazy::obsluzRelaci(z);
  EXPECT_EQ(konecRelace(stroj.sig, "r1"),
            "zákazník je přihlášený v relaci Wayland, obraz ani ovládání nepůjdou — ať se přihlásí do relace "
            "„GNOME na Xorg“ ");
}

}  // namespace
