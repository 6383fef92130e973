// The application as a user meets it on a bad day: damaged or odd files in the profile, no display,
// a mistyped word, help asked of a role that removes things, a session manager's stop. Each case
// runs `vorlanex` as a process on a private X server against a loopback portal.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aplikace/spolecne/zapisnik.hpp"
#include "instalace/stopy.hpp"
#include "program_test.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"
#include "testy/spravce.hpp"
#include "zaklad/json.hpp"

// Last: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* Token = "tok-ABC123";
constexpr const char* Ucet = R"({"jmeno":"Jan Novák","email":"jan@firma.cz","admin":false,"firma":"Firma"})";

bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

std::string precti(const std::string& cesta) {
  std::ifstream in(cesta);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files that something was moved aside to, next to `cesta`.
std::vector<std::string> odlozene(const std::string& cesta) {
  std::vector<std::string> v;
  const fs::path p(cesta);
  std::error_code e;
  for (fs::directory_iterator it(p.parent_path(), e), konec; !e && it != konec; it.increment(e)) {
    if (it->path().filename().string().starts_with(p.filename().string() + ".poskozeny-")) v.push_back(it->path());
  }
  return v;
}

// A profile with a stored sign-in, a home of its own, a runtime folder and a display; the portal
// knows the stored token only (401 for any other) and answers 503 to everything else.
class PrvniDen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chmod(beh.cesta().c_str(), 0700), 0);
    std::ofstream(profil / "token") << Token;
    std::ofstream(profil / "ucet.json") << Ucet;
  }

  std::vector<std::string> prostredi(bool sDispejem = true) const {
    std::vector<std::string> p = {"HOME=" + domov.cesta(),
                                  "XDG_CONFIG_HOME=" + domov / "config",
                                  "XDG_CACHE_HOME=" + domov / "cache",
                                  "XDG_STATE_HOME=" + domov / "state",
                                  "XDG_DATA_HOME=" + domov / "data",
                                  "XDG_RUNTIME_DIR=" + beh.cesta()};
    if (sDispejem) p.push_back("DISPLAY=" + x.jmeno());
    return p;
  }
  std::vector<std::string> argv(std::vector<std::string> navic = {}) const {
    std::vector<std::string> a = {VORLANEX, "-profil", profil.cesta(), "-portal", portal.adresa()};
    a.insert(a.end(), navic.begin(), navic.end());
    return a;
  }
  std::string log() const { return precti(profil / "aplikace.log"); }
  // Where this profile's unsent recordings wait.
  std::string zaznamyProfilu() const {
    return domov / ("data/vorlanex/zaznamy/" + aplikace::jmenoProfilu(profil.cesta()));
  }
  bool oknoPrislo() const {
    return testy::pockej([&] { return obsahuje(log(), "okno: dostal jsem okno"); }, 30s);
  }
  // A session manager's stop: the application ends the normal way, its run marker with it.
  void zastav(Program& p, int signal = SIGTERM) {
    p.posli(signal);
    EXPECT_EQ(p.pockej(), 0) << p.oba() << log();
    EXPECT_FALSE(fs::exists(fs::symlink_status(profil / "bezi.znamka"))) << log();
  }

  testy::Xvfb x;
  testy::DocasnaSlozka profil, domov, beh;
  testy::HttpsServer portal{[](const testy::Pozadavek& p) {
                              if (p.cesta == "/api/aplikace/ja") {
                                return p.hlavicka("Authorization") == fmt::format("Bearer {}", Token)
                                           ? testy::Odpoved::json(Ucet)
                                           : testy::Odpoved::json(R"({"chyba":"neprihlasen"})", 401);
                              }
                              return testy::Odpoved::json("{}", 503);
                            },
                            testy::Certifikat::Platny, false};
};

// One field of the wrong type costs that field only; a file that cannot be read is kept aside, the
// log and the window say so, and the next save no longer writes over the user's file.
TEST_F(PrvniDen, NastaveniSeNeztraci) {
  const std::string uriznuty = R"({"zvuk_u_zadosti": false, "seznam_skupin": true, "zkratky": {"hledat": {"ct)";
  std::ofstream(profil / "nastaveni.json") << uriznuty;
  Program app(argv(), prostredi());
  ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
  const auto kam = odlozene(profil / "nastaveni.json");
  ASSERT_EQ(kam.size(), 1u) << log();
  EXPECT_EQ(precti(kam[0]), uriznuty);
  EXPECT_FALSE(fs::exists(profil / "nastaveni.json"));
  EXPECT_TRUE(obsahuje(log(), "⚠ nastavení se nedalo přečíst")) << log();
  EXPECT_TRUE(obsahuje(log(), "je odložen jako " + kam[0])) << log();
  zastav(app);
}

// The invitation remembered from an interrupted pairing is asked about at the start: forgotten only
// when the portal refuses the code, kept for the next start when the portal cannot be reached or
// fails itself.
TEST_F(PrvniDen, ZapamatovanaPozvankaZmiziJenPoOdmitnuti) {
  static constexpr const char* Kod = "k3m9x2p7q4";
  // A port that refuses connections: bound, never listening.
  const int zavreny = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(zavreny, 0);
  sockaddr_in adresa{};
  adresa.sin_family = AF_INET;
  adresa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t delka = sizeof adresa;
  ASSERT_EQ(::bind(zavreny, reinterpret_cast<sockaddr*>(&adresa), sizeof adresa), 0);
  ASSERT_EQ(::getsockname(zavreny, reinterpret_cast<sockaddr*>(&adresa), &delka), 0);
  const struct {
    const char* co;
    int stav;  // the portal's answer to the code; 0: no portal there
    bool zustane;
  } pripady[] = {
      {"portál nedostupný", 0, true}, {"porucha portálu", 500, true}, {"portál přetížený", 503, true},
      {"kód vypršel", 410, false},    {"kód neexistuje", 404, false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    portal.nastavObsluhu([stav = p.stav](const testy::Pozadavek& z) {
      if (z.cesta == fmt::format("/api/stroj/pozvanka/{}", Kod))
        return testy::Odpoved::json(R"({"error":"pozvánka neplatí"})", stav);
      return testy::Odpoved::json("{}", 503);
    });
    fs::remove(profil / "aplikace.log");
    std::ofstream(profil / "pozvanka") << Kod;
    const std::string kam = p.stav ? portal.adresa() : fmt::format("http://127.0.0.1:{}", ntohs(adresa.sin_port));
    Program app({VORLANEX, "-profil", profil.cesta(), "-portal", kam}, prostredi());
    const std::string zapamatovana = profil / "pozvanka";
    if (p.zustane) {
      EXPECT_TRUE(testy::pockej(
          [&] { return obsahuje(log(), fmt::format("pozvánka: kód {} se teď ověřit nepodařilo", Kod)); }, 30s))
          << app.oba() << log();
    } else {
      EXPECT_TRUE(testy::pockej([&] { return !fs::exists(zapamatovana); }, 30s)) << app.oba() << log();
    }
    zastav(app);
    EXPECT_EQ(precti(zapamatovana), p.zustane ? Kod : "") << log();
  }
  ::close(zavreny);
}

// Nothing in a state file's or the log's place holds the start or a task: a pipe there is moved
// aside or read as missing, the window comes and a stop still ends everything.
TEST_F(PrvniDen, RouraNaMisteSouboruNeblokuje) {
  for (const char* soubor : {"nastaveni.json", "aplikace.log", "token", "ucet.json", "pozvanka"}) {
    SCOPED_TRACE(soubor);
    fs::remove(profil / soubor);
    ASSERT_EQ(::mkfifo((profil / soubor).c_str(), 0600), 0);
    Program app(argv(), prostredi());
    ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
    zastav(app);
    for (const auto& o : odlozene(profil / soubor)) fs::remove(o);
    fs::remove(profil / soubor);
    fs::remove(profil / "aplikace.log");
    std::ofstream(profil / "token") << Token;
    std::ofstream(profil / "ucet.json") << Ucet;
  }
}

// A folder in the hand-over socket's place: this process holds the lock, so it is the only
// instance; its window comes, only later starts cannot hand it links.
TEST_F(PrvniDen, SlozkaNaMisteSoketuNeniJinaInstance) {
  {
    Program app(argv(), prostredi());
    ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
    zastav(app);
  }
  // The socket's name, found as the first run left it: the run took it away at its end.
  std::string zamek;
  for (const auto& e : fs::directory_iterator(beh.cesta())) {
    if (e.path().extension() == ".zamek") zamek = e.path();
  }
  ASSERT_NE(zamek, "");
  const std::string soket = zamek.substr(0, zamek.size() - 6) + ".okno";
  fs::remove(soket);
  ASSERT_TRUE(fs::create_directory(soket));
  fs::remove(profil / "aplikace.log");
  Program app(argv(), prostredi());
  ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
  EXPECT_TRUE(testy::pockej([&] { return obsahuje(log(), "okno: další spuštění nemohou předávat odkazy"); }, 10s))
      << log();
  EXPECT_FALSE(obsahuje(log(), "aplikace už běží")) << log();
  zastav(app);
}

// A start that cannot open a window says why on the terminal and fails.
TEST_F(PrvniDen, NeuspesnyStartJeSlyset) {
  const struct Pripad {
    const char* co;
    std::vector<std::string> prostredi;
  } pripady[] = {{"bez displeje", {}}, {"displej, který neběží", {"DISPLAY=:987"}}};
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    auto env = prostredi(false);
    env.insert(env.end(), p.prostredi.begin(), p.prostredi.end());
    Program app(argv(), env);
    EXPECT_EQ(app.pockej(), 1) << app.oba();
    EXPECT_TRUE(obsahuje(app.chyby(),
                         "vorlanex: okno se nepodařilo otevřít (běží grafické prostředí, je nastavený DISPLAY?)\n"))
        << app.oba();
  }
}

// The command line as a Debian user expects it, with a display there: a word that is neither a role
// nor a vorlanex: link, a word or flag too many, a flag without its value, a negative number or span
// and an address for plain http to another computer are usage errors with a Czech line (exit 2)
// before anything starts or any file is written; a flag after a word is never dropped; --version
// prints the version; a diagnostic report that cannot be written where -do says is exit 1.
TEST_F(PrvniDen, PrikazovaRadkaBezTichychZtrat) {
  const std::string p = profil.cesta();
  const struct Pripad {
    std::vector<std::string> argumenty, prostredi;
    int kod;
    std::string chyby, vystup;
  } pripady[] = {
      {{"prijmac", "-portal", "http://127.0.0.1:1", "-profil", p},
       {},
       2,
       "vorlanex: \"prijmac\" není role ani odkaz vorlanex://"},
      {{"-profil", p, "sluzba"}, {}, 2, "vorlanex: \"sluzba\" není role ani odkaz vorlanex://"},
      {{"-profil", p, "vorlanex://pozvanka/k3m9x2p7q4", "navic"}, {}, 2, "nečekaný argument \"navic\""},
      {{"-profil", p, "-pokracuj", "nesmysl"}, {}, 2, "neplatná hodnota \"nesmysl\" přepínače -pokracuj"},
      {{"-profil", p, "-portal"}, {}, 2, "přepínač potřebuje hodnotu: -portal"},
      {{"-profil", p, "-portal", "http://10.1.2.3"},
       {"VORLANEX_NEZABEZPECENE=1"},
       2,
       "✗ portál: adresa \"http://10.1.2.3\" je nezabezpečená (http://)"},
      {{"pripravenost", "-do"}, {}, 2, "vorlanex pripravenost: přepínač -do potřebuje hodnotu"},
      {{"pripravenost", "-do="}, {}, 2, "vorlanex pripravenost: přepínač -do potřebuje hodnotu"},
      {{"sonda-obrazovky", "-pockat", "-5s"}, {}, 2, "vorlanex sonda-obrazovky: neplatná doba „-5s“ u -pockat"},
      {{"sonda-obrazovky", "-pockat=chvili"}, {}, 2, "vorlanex sonda-obrazovky: neplatná doba „chvili“ u -pockat"},
      {{"verze", "-json=ano"}, {}, 2, "vorlanex verze: přepínač -json nebere hodnotu"},
      {{"vysilac", "-cekat", "-5s"}, {}, 2, "neplatná hodnota \"-5s\" přepínače -cekat: doba nesmí být záporná"},
      {{"vysilac", "-vterin", "-1"}, {}, 2, "neplatná hodnota \"-1\" přepínače -vterin: číslo nesmí být záporné"},
      {{"vysilac", "navic", "-fps", "5"}, {}, 2, "nečekaný argument \"navic\" (tahle role bere jen přepínače)"},
      // A report that cannot go where -do says is no success: said, and on standard output after all.
      {{"pripravenost", "-do", "/neni/slozka/zprava.txt"},
       {},
       1,
       "✗ vorlanex pripravenost: zprávu se nepodařilo zapsat do /neni/slozka/zprava.txt: ",
       "hotovo\n"},
      {{"sonda-obrazovky", "-do", "/neni/slozka/zprava.txt"},
       {},
       1,
       "✗ vorlanex sonda-obrazovky: zprávu se nepodařilo zapsat do /neni/slozka/zprava.txt: ",
       "── sonda "},
      {{"--version"}, {}, 0, "", "vorlanex 0."},
      {{"--version", "navic"}, {}, 2, "vorlanex: --version nebere další argumenty"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.argumenty, " ")));
    std::vector<std::string> a = {VORLANEX};
    a.insert(a.end(), c.argumenty.begin(), c.argumenty.end());
    auto env = prostredi();
    env.insert(env.end(), c.prostredi.begin(), c.prostredi.end());
    Program prog(a, env);
    EXPECT_EQ(prog.pockej(20s), c.kod) << prog.oba();
    EXPECT_TRUE(obsahuje(prog.chyby(), c.chyby)) << prog.oba();
    EXPECT_TRUE(obsahuje(prog.vystup(), c.vystup)) << prog.oba();
    if (c.kod == 2) {
      EXPECT_EQ(prog.chyby().find("VORLANEX_NEZABEZPECENE"), std::string::npos) << prog.oba();
      EXPECT_FALSE(fs::exists(profil / "aplikace.log")) << log();  // nothing started
    }
    fs::remove(profil / "aplikace.log");
  }
}

// Help is only help: on standard output, exit 0, and a role that removes something does nothing.
// A word a role does not take is a usage error, again doing nothing.
TEST_F(PrvniDen, NapovedaNicNedela) {
  // One heading, the roles, then the application's flags under their own.
  {
    Program p({VORLANEX, "-h"}, {});
    EXPECT_EQ(p.pockej(), 0) << p.oba();
    for (const char* text : {"Role:", "  sluzba-zrus ", "  -odinstalovat ", "  verze ", "\nPřepínače aplikace:\n",
                             "-portal text", "-profil text", "--version"}) {
      EXPECT_TRUE(obsahuje(p.vystup(), text)) << text << "\n" << p.oba();
    }
    EXPECT_TRUE(p.vystup().starts_with("Použití: vorlanex [role]")) << p.oba();
    EXPECT_EQ(p.vystup().find("Použití", 1), std::string::npos) << p.oba();
    EXPECT_EQ(p.chyby(), "");
  }
  // A default span is written as the flag takes it ("1m"); a switch says "zapnuto"; and how to write them.
  {
    Program p({VORLANEX, "vysilac", "-h"}, {});
    EXPECT_EQ(p.pockej(), 0) << p.oba();
    for (const char* text : {"(výchozí 1m)", "(výchozí zapnuto)", "Doba se píše s jednotkou",
                             "Zapnutý přepínač se vypíná zápisem -jméno=false."}) {
      EXPECT_TRUE(obsahuje(p.vystup(), text)) << text << "\n" << p.oba();
    }
    EXPECT_FALSE(std::regex_search(p.vystup(), std::regex(R"(výchozí (true|\d+ (min|s|ms)\)|\d+m0s))"))) << p.oba();
  }
  for (const char* role : {"sluzba-zrus", "-odinstalovat", "verze", "pripravenost", "sonda-obrazovky"}) {
    for (const char* napoveda : {"-h", "--help"}) {
      SCOPED_TRACE(fmt::format("{} {}", role, napoveda));
      Program p({VORLANEX, role, napoveda}, {});
      EXPECT_EQ(p.pockej(), 0) << p.oba();
      EXPECT_TRUE(p.vystup().starts_with(fmt::format("Použití: vorlanex {}", role))) << p.oba();
      EXPECT_EQ(p.chyby(), "");
    }
  }
  Program p({VORLANEX, "sluzba-zrus", "ted"}, {});
  EXPECT_EQ(p.pockej(), 2) << p.oba();
  EXPECT_EQ(p.chyby(), "vorlanex sluzba-zrus: neznámý argument „ted“ (nápověda: vorlanex sluzba-zrus -h)\n");
  EXPECT_EQ(p.vystup(), "");
}

// A token no request can carry is a refused one: signed out and moved aside, never "the server
// has trouble" for ever. Its link target is never read.
TEST_F(PrvniDen, NepouzitelnyTokenJeOdmitnuty) {
  const struct Pripad {
    const char* co;
    std::function<void(const std::string&)> vyrob;
  } pripady[] = {
      {"náhodné bajty",
       [](const std::string& c) { std::ofstream(c) << "tok-\n\r\x01\xff" << std::string(1, '\0') << "x"; }},
      {"odkaz na platný token",
       [this](const std::string& c) {
         std::ofstream(domov / "jinde") << Token;
         fs::create_symlink(domov / "jinde", c);
       }},
      {"složka", [](const std::string& c) { fs::create_directory(c); }},
      // No web server takes a header line this long; it would only ever come back as a refusal.
      {"8 KiB písmen", [](const std::string& c) { std::ofstream(c) << std::string(8192, 'A'); }},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    fs::remove(profil / "token");
    p.vyrob(profil / "token");
    std::ofstream(profil / "ucet.json") << Ucet;
    Program app(argv(), prostredi());
    ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "⚠ přihlášení: uložený token se nedá použít"); }, 30s))
        << app.oba() << log();
    ASSERT_EQ(odlozene(profil / "token").size(), 1u) << log();
    EXPECT_FALSE(fs::exists(fs::symlink_status(profil / "token")));
    // The window names the file kept aside, in a notice that stays until closed.
    EXPECT_TRUE(testy::pockej(
        [&] {
          return obsahuje(log(),
                          "okno: upozornění i na konzoli: ⚠ Přihlášení se nepodařilo načíst — přihlaste se "
                          "znovu. Uložený soubor s přihlášením je odložen jako " +
                              odlozene(profil / "token")[0] + ".");
        },
        30s))
        << log();
    // Signed out as after a refusal: the account cache goes right after the line above.
    EXPECT_TRUE(testy::pockej([&] { return !fs::exists(profil / "ucet.json"); }, 10s));
    ASSERT_TRUE(oknoPrislo()) << log();
    zastav(app);
    EXPECT_FALSE(obsahuje(log(), "obsahuje řídicí znaky — poslat se nedá")) << log();
    for (const auto& r : portal.pozadavky()) EXPECT_FALSE(r.ma("Authorization")) << r.cesta;
    for (const auto& o : odlozene(profil / "token")) fs::remove_all(o);
    fs::remove(profil / "aplikace.log");
  }
}

// The portal's server refusing the account call itself (a bad request, a request or a header line
// too large) refuses this token: the technician is sent to sign in again, never told for ever that
// the server is broken.
TEST_F(PrvniDen, OdmitnutyDotazNaUcetZnamenaPrihlasitZnovu) {
  for (const int stav : {400, 413, 431}) {
    SCOPED_TRACE(stav);
    std::ofstream(profil / "token") << Token;
    std::ofstream(profil / "ucet.json") << Ucet;
    fs::remove(profil / "aplikace.log");
    portal.nastavObsluhu([stav](const testy::Pozadavek&) { return testy::Odpoved::json("{}", stav); });
    Program app(argv(), prostredi());
    ASSERT_TRUE(testy::pockej(
        [&] {
          return obsahuje(log(), fmt::format("⚠ přihlášení: portál s uloženým tokenem odmítl i dotaz ({})", stav));
        },
        30s))
        << app.oba() << log();
    EXPECT_TRUE(testy::pockej([&] { return !fs::exists(profil / "token") && !fs::exists(profil / "ucet.json"); }, 10s));
    ASSERT_TRUE(oknoPrislo()) << log();
    zastav(app);
  }
}

// A recording whose state cannot be read is not skipped in silence: the state is kept aside with a
// log line naming the video, which stays.
TEST_F(PrvniDen, NecitelnyStavNahravkyJeHlasen) {
  const std::string zaznamy = zaznamyProfilu();
  fs::create_directories(zaznamy);
  const std::string kmen = zaznamy + "/relace-7-20261217-101500";
  std::ofstream(kmen + ".json") << R"({"relace": 7, "zaznam": 3, "kus)";
  std::ofstream(kmen + ".mkv") << std::string(4096, 'v');
  // Signed in: the portal knows the token and answers what the console asks at start.
  portal.nastavObsluhu([](const testy::Pozadavek& p) {
    if (p.cesta == "/api/aplikace/ja") return testy::Odpoved::json(Ucet);
    if (p.cesta.starts_with("/api/aplikace/stroje")) return testy::Odpoved::json(R"({"stroje":[]})");
    return testy::Odpoved::json("{}", 503);
  });
  Program app(argv(), prostredi());
  ASSERT_TRUE(
      testy::pockej([&] { return obsahuje(log(), "⚠ záznam: stav nahrávky " + kmen + ".json se nedá přečíst"); }, 30s))
      << app.oba() << log();
  EXPECT_TRUE(obsahuje(log(), "video zůstává v " + kmen + ".mkv")) << log();
  EXPECT_EQ(odlozene(kmen + ".json").size(), 1u);
  EXPECT_EQ(fs::file_size(kmen + ".mkv"), 4096u);
  zastav(app);
}

// An unsent recording in `slozka`: its video (`bajtu` bytes) and its state, the keys after
// "relace" and "kodek" as given. The path without its ending.
std::string nahravka(const std::string& slozka, int relace, const std::string& stav, std::size_t bajtu = 4096) {
  fs::create_directories(slozka);
  const std::string kmen = fmt::format("{}/relace-{}-1765965300000000000", slozka, relace);
  std::ofstream(kmen + ".json") << fmt::format(R"({{"relace":{},"kodek":"h264",{}}})", relace, stav);
  if (bajtu > 0) std::ofstream(kmen + ".mkv") << std::string(bajtu, 'v');
  return kmen;
}

// The portal signed in as the fixture's account, listing no machines and taking recording 8 piece
// by piece; `kusy` answers its pieces, everything else is a 503.
void portalNahravek(testy::HttpsServer& portal, std::function<testy::Odpoved()> kusy) {
  portal.nastavObsluhu([kusy](const testy::Pozadavek& p) {
    if (p.cesta == "/api/aplikace/ja") return testy::Odpoved::json(Ucet);
    if (p.cesta.starts_with("/api/aplikace/stroje")) return testy::Odpoved::json(R"({"stroje":[]})");
    if (p.metoda == "PUT" && p.cesta.starts_with("/api/aplikace/zaznamy/8/kusy/")) return kusy();
    if (p.cesta == "/api/aplikace/zaznamy/8/konec") return testy::Odpoved::json("{}");
    return testy::Odpoved::json("{}", 503);
  });
}

// Recording states with the right types but numbers no recording makes (the first crashed the
// application with bad_alloc after every sign-in), or without their video: each is set aside
// with a line naming its video, which stays; the application runs on and sends a sound one.
TEST_F(PrvniDen, NesmyslnyStavNahravkyNeshodiAplikaci) {
  const std::string z = zaznamyProfilu();
  const struct {
    std::string stav;
    std::size_t bajtu;
  } spatne[] = {
      {R"("zaznam":5,"kus_bajtu":1000000000000000,"odeslano":-1,"zastaveno":true)", 4096},
      {R"("zaznam":5,"kus_bajtu":4096,"odeslano":-5)", 4096},
      {R"("zaznam":5,"kus_bajtu":4611686018427387904,"odeslano":4)", 4096},
      {R"("zaznam":5,"kus_bajtu":4096,"delka_ms":-1)", 4096},
      {R"("zaznam":5,"kus_bajtu":4096)", 0},
  };
  std::vector<std::string> kmeny;
  for (const auto& c : spatne) kmeny.push_back(nahravka(z, 11 + static_cast<int>(kmeny.size()), c.stav, c.bajtu));
  const std::string dobra = nahravka(z, 7, R"("zaznam":8,"kus_bajtu":4096)", 10000);
  portalNahravek(portal, [] { return testy::Odpoved::json("{}"); });
  Program app(argv(), prostredi());
  ASSERT_TRUE(testy::pockej(
      [&] { return obsahuje(log(), "záznam: relace 7, záznam 8 odeslán celý (3 kousků, 10000 B)"); }, 30s))
      << app.oba() << log();
  for (std::size_t i = 0; i < kmeny.size(); ++i) {
    SCOPED_TRACE(spatne[i].stav);
    EXPECT_TRUE(obsahuje(log(), "⚠ záznam: stav nahrávky " + kmeny[i] + ".json se nedá použít")) << log();
    ASSERT_EQ(odlozene(kmeny[i] + ".json").size(), 1u);
    // The window tells the technician too, naming where the state went.
    EXPECT_TRUE(testy::pockej([&] {
      return obsahuje(log(), "okno: upozornění i na konzoli: ⚠ Nedokončený záznam se na portál nedostane (") &&
             obsahuje(log(), ", jeho stav je uložen jako " + odlozene(kmeny[i] + ".json")[0] + ".");
    })) << log();
    if (spatne[i].bajtu > 0) {
      EXPECT_EQ(fs::file_size(kmeny[i] + ".mkv"), spatne[i].bajtu);
      EXPECT_TRUE(obsahuje(log(), "video zůstává v " + kmeny[i] + ".mkv")) << log();
    }
  }
  for (const auto& p : portal.pozadavky()) EXPECT_FALSE(p.cesta.starts_with("/api/aplikace/zaznamy/5")) << p.cesta;
  zastav(app);
}

// Unsent recordings belong to whoever made them. Another profile's (here the user's own folder's,
// from an earlier version, naming no owner) is never taken up by a -profil start, and one of
// another account stays whole in this profile's folder too; the technician's own goes.
TEST_F(PrvniDen, CiziNahravkaZustaneCela) {
  const std::string vlastniUzivatele = nahravka(domov / "data/vorlanex/zaznamy", 5, R"("zaznam":8,"kus_bajtu":4096)");
  const std::string evina =
      nahravka(zaznamyProfilu(), 6, R"("zaznam":8,"kus_bajtu":4096,"ucet":"eva@firma.cz","profil":"")");
  const std::string moje = nahravka(zaznamyProfilu(), 7,
                                    fmt::format(R"("zaznam":8,"kus_bajtu":4096,"ucet":"jan@firma.cz","profil":"{}")",
                                                fs::canonical(profil.cesta()).string()));
  portalNahravek(portal, [] { return testy::Odpoved::json("{}"); });
  Program app(argv(), prostredi());
  ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "záznam: relace 7, záznam 8 odeslán celý"); }, 30s))
      << app.oba() << log();
  EXPECT_TRUE(obsahuje(log(), "záznam: nahrávka relace 6 (" + evina + ".mkv) patří účtu eva@firma.cz")) << log();
  zastav(app);
  EXPECT_FALSE(obsahuje(log(), "nahrávka relace 5 (")) << log();
  for (const auto& k : {vlastniUzivatele, evina}) {
    EXPECT_TRUE(fs::exists(k + ".json")) << k;
    EXPECT_EQ(fs::file_size(k + ".mkv"), 4096u) << k;
  }
  EXPECT_FALSE(fs::exists(moje + ".json"));
  std::size_t kusu = 0;
  for (const auto& p : portal.pozadavky()) kusu += p.cesta.starts_with("/api/aplikace/zaznamy/8/kusy/");
  EXPECT_EQ(kusu, 1u);  // the technician's own, one piece
}

// The portal refuses an unsent recording for good (a 403, as it may to an account that did not make
// it): the video stays and its state is set aside, said in the log, never deleted.
TEST_F(PrvniDen, OdmitnutaNahravkaSeNesmaze) {
  const std::string kmen = nahravka(zaznamyProfilu(), 7, R"("zaznam":8,"kus_bajtu":4096)");
  portalNahravek(portal, [] { return testy::Odpoved::json(R"({"error":"k záznamu nemáte přístup"})", 403); });
  Program app(argv(), prostredi());
  ASSERT_TRUE(testy::pockej(
      [&] { return obsahuje(log(), "⚠ záznam relace 7: neodešle se, video zůstává v " + kmen + ".mkv"); }, 30s))
      << app.oba() << log();
  EXPECT_TRUE(obsahuje(log(), "✗ záznam relace 7: k záznamu nemáte přístup")) << log();
  EXPECT_TRUE(testy::pockej([&] {
    return obsahuje(log(), "okno: upozornění i na konzoli: ⚠ Záznam relace 7 se na portál nedostane. Video zůstává v " +
                               kmen + ".mkv, jeho stav je uložen jako " + kmen + ".json.odmitnuty-");
  })) << log();
  zastav(app);
  EXPECT_EQ(fs::file_size(kmen + ".mkv"), 4096u);
  EXPECT_FALSE(fs::exists(kmen + ".json"));
  std::size_t odlozenych = 0;
  for (const auto& e : fs::directory_iterator(zaznamyProfilu())) {
    odlozenych += e.path().string().starts_with(kmen + ".json.odmitnuty-");
  }
  EXPECT_EQ(odlozenych, 1u);
}

// A session manager's stop while a piece is on its way: the upload is broken off as the application
// ends, which is no failure to retry; the recording stays whole for the next start.
TEST_F(PrvniDen, KonecBehemOdesilaniNeniSelhani) {
  const std::string kmen = nahravka(zaznamyProfilu(), 7, R"("zaznam":8,"kus_bajtu":4096)");
  portalNahravek(portal, [] {
    auto o = testy::Odpoved::json("{}");
    o.zpozdeni = 120s;
    return o;
  });
  Program app(argv(), prostredi());
  ASSERT_TRUE(testy::pockej(
      [&] {
        for (const auto& p : portal.pozadavky()) {
          if (p.cesta.starts_with("/api/aplikace/zaznamy/8/kusy/")) return true;
        }
        return false;
      },
      30s))
      << app.oba() << log();
  zastav(app);
  EXPECT_FALSE(obsahuje(log(), "odeslání selhalo")) << log();
  EXPECT_FALSE(obsahuje(log(), "další pokus")) << log();
  EXPECT_TRUE(fs::exists(kmen + ".json"));
  EXPECT_EQ(fs::file_size(kmen + ".mkv"), 4096u);
}

// A session manager's stop, a terminal's Ctrl+C and a hang-up end the application normally: the
// next start says nothing of an unexpected end.
TEST_F(PrvniDen, ZastaveniNeniPad) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(profil / "aplikace.log");  // the window's line below is this start's
    Program app(argv(), prostredi());
    ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
    zastav(app, signal);
  }
  {
    // A session manager that repeats its stop all the while the application ends (the recordings'
    // last writes may take long) does not cut that end short.
    fs::remove(profil / "aplikace.log");
    Program app(argv(), prostredi());
    ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
    const auto termin = std::chrono::steady_clock::now() + 30s;
    while (app.pockej(0ms) < 0 && std::chrono::steady_clock::now() < termin) {
      app.posli(SIGTERM);
      std::this_thread::sleep_for(1ms);
    }
    zastav(app);
  }
  fs::remove(profil / "aplikace.log");
  Program app(argv(), prostredi());
  ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
  EXPECT_FALSE(obsahuje(log(), "minule skončila neočekávaně")) << log();
  zastav(app);
}

// The desktop ties the running window to its menu entry and shows the program's icon: the entry
// the installation writes names the class the real window sets (StartupWMClass) and the icon by
// its theme name, and the window carries the icon's pixels (_NET_WM_ICON) for docks and switchers.
TEST_F(PrvniDen, OknoPatriKZastupciANeseIkonu) {
  const std::string zastupce = domov / "vorlanex.desktop";
  ASSERT_TRUE(instalace::vyrobZastupce(zastupce, VORLANEX, instalace::PopisZastupce));
  const std::string zaznam = precti(zastupce);
  auto klic = [&](const std::string& k) {
    const auto i = zaznam.find("\n" + k + "=");
    if (i == std::string::npos) return std::string("(chybí)");
    const auto od = i + k.size() + 2;
    return zaznam.substr(od, zaznam.find('\n', od) - od);
  };
  EXPECT_EQ(klic("Icon"), "vorlanex") << zaznam;

  Program app(argv(), prostredi());
  ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
  std::string id;
  ASSERT_EQ(testy::spustNaDispleji(x.jmeno(), {"xdotool", "search", "--name", "^Vorlanex$"}, &id), 0);
  const Window w = std::stoul(id.substr(0, id.find('\n')));
  Display* d = XOpenDisplay(x.jmeno().c_str());
  ASSERT_TRUE(d);
  XClassHint trida{};
  ASSERT_TRUE(XGetClassHint(d, w, &trida));
  EXPECT_EQ(klic("StartupWMClass"), trida.res_class) << zaznam;
  XFree(trida.res_name);
  XFree(trida.res_class);

  // Width, height and the rows (0xAARRGGBB, one long each) of every size.
  Atom typ = None;
  int format = 0;
  unsigned long pocet = 0, zbyva = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &typ, &format, &pocet,
                     &zbyva, &data);
  std::map<unsigned long, std::vector<std::uint32_t>> ikony;
  const auto* v = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long i = 0; i + 2 <= pocet && v[i] * v[i + 1] <= pocet - i - 2; i += 2 + v[i] * v[i + 1]) {
    if (v[i] == v[i + 1]) ikony[v[i]].assign(v + i + 2, v + i + 2 + v[i] * v[i + 1]);
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  for (unsigned long n : {16, 32, 48}) EXPECT_TRUE(ikony.contains(n)) << n;
  // The 48-pixel one: a transparent corner, the blue square, the white "V" on it.
  const auto& i48 = ikony[48];
  ASSERT_EQ(i48.size(), 48u * 48u);
  EXPECT_EQ(i48[0] >> 24, 0u);
  EXPECT_EQ(i48[24 * 48 + 7], 0xFF115EC4u);
  EXPECT_EQ(i48[15 * 48 + 15], 0xFFFFFFFFu);
  zastav(app);
}

// The environment of `prostredi` with the state and data folders replaced; an empty value leaves
// the variable out.
std::vector<std::string> sXdg(std::vector<std::string> p, const std::string& stav, const std::string& data) {
  std::erase_if(
      p, [](const std::string& v) { return v.starts_with("XDG_STATE_HOME=") || v.starts_with("XDG_DATA_HOME="); });
  if (!stav.empty()) p.push_back("XDG_STATE_HOME=" + stav);
  if (!data.empty()) p.push_back("XDG_DATA_HOME=" + data);
  return p;
}

// Every whole line the running application has written (from its first line on) begins with the
// date and time.
void radkySDatem(std::string log) {
  const auto zacatek = log.find("── spuštění, verze ");
  ASSERT_NE(zacatek, std::string::npos) << log;
  log.erase(log.rfind('\n') + 1);
  const std::regex razitko(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*)");
  std::istringstream radky(log.substr(log.rfind('\n', zacatek) + 1));
  int pocet = 0;
  for (std::string r; std::getline(radky, r); ++pocet) EXPECT_TRUE(std::regex_match(r, razitko)) << r;
  EXPECT_GT(pocet, 3);
}

// What an earlier version left: its log, run marker and transfer records (the technician's, a
// profile's and a transmitter's of this user) among the settings, an unsent recording in the cache.
struct StareSoubory {
  std::string konfigurace, cache;  // the former folders: ~/.config/vorlanex, ~/.cache/vorlanex
  const std::string kmen = "relace-7-1765965300000000000";
  const std::string stavNahravky =
      R"({"relace":7,"souhlas":"pravo","kodek":"h264","zaznam":0,"kus_bajtu":0,"odeslano":0,"zastaveno":true})";
  const std::map<std::string, std::string> zapisy = {
      {"prenosy/" + std::string(32, 'a') + ".json", R"({"id":")" + std::string(32, 'a') + R"(","smer":1})"},
      {"prenosy/profil-0011223344556677/" + std::string(32, 'b') + ".json",
       R"({"id":")" + std::string(32, 'b') + R"("})"},
      {"prenosy-stroje/" + std::string(32, 'c') + ".json", R"({"id":")" + std::string(32, 'c') + R"("})"},
  };

  void poloz() const {
    for (const auto& [cesta, obsah] : zapisy) {
      fs::create_directories(fs::path(konfigurace + "/" + cesta).parent_path());
      std::ofstream(konfigurace + "/" + cesta) << obsah;
      fs::permissions(konfigurace + "/" + cesta, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::ofstream(konfigurace + "/token") << Token;
    std::ofstream(konfigurace + "/ucet.json") << Ucet;
    std::ofstream(konfigurace + "/aplikace.log") << "10:00:00.000  starý běh\n";
    std::ofstream(konfigurace + "/bezi.znamka") << "2026-12-01T10:00:00+01:00";
    fs::create_directories(cache + "/zaznamy");
    std::ofstream(cache + "/zaznamy/" + kmen + ".mkv") << std::string(4096, 'v');
    std::ofstream(cache + "/zaznamy/" + kmen + ".json") << stavNahravky;
  }
  // Everything is in the new folders, whole and still readable only by the user; nothing stayed
  // behind but the sign-in and the settings.
  void zkontroluj(const std::string& stav, const std::string& data) const {
    for (const auto& [cesta, obsah] : zapisy) {
      EXPECT_EQ(precti(stav + "/" + cesta), obsah) << cesta;
      EXPECT_EQ(fs::status(stav + "/" + cesta).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << cesta;
      EXPECT_FALSE(fs::exists(konfigurace + "/" + cesta)) << cesta;
    }
    EXPECT_FALSE(fs::exists(konfigurace + "/prenosy"));
    EXPECT_FALSE(fs::exists(konfigurace + "/prenosy-stroje"));
    EXPECT_FALSE(fs::exists(konfigurace + "/aplikace.log"));
    EXPECT_FALSE(fs::exists(konfigurace + "/bezi.znamka"));
    EXPECT_FALSE(fs::exists(stav + "/bezi.znamka"));  // the run that found it ended normally
    EXPECT_EQ(precti(konfigurace + "/token"), Token);
    EXPECT_TRUE(fs::exists(konfigurace + "/ucet.json"));
    EXPECT_EQ(precti(data + "/zaznamy/" + kmen + ".mkv"), std::string(4096, 'v'));
    EXPECT_TRUE(fs::exists(data + "/zaznamy/" + kmen + ".json"));
    EXPECT_FALSE(fs::exists(cache + "/zaznamy"));
  }
  // The portal knows the stored sign-in and lists no machines; everything else is a 503.
  static void prihlasen(testy::HttpsServer& portal) {
    portal.nastavObsluhu([](const testy::Pozadavek& p) {
      if (p.cesta == "/api/aplikace/ja") return testy::Odpoved::json(Ucet);
      if (p.cesta.starts_with("/api/aplikace/stroje")) return testy::Odpoved::json(R"({"stroje":[]})");
      return testy::Odpoved::json("{}", 503);
    });
  }
  // The window came and, signed in, the application took up the recording's upload.
  bool beziADoposila(const std::function<std::string()>& log) const {
    return testy::pockej(
        [&] {
          const std::string l = log();
          return obsahuje(l, "okno: dostal jsem okno") &&
                 obsahuje(l, "záznam: dopošle se nedokončená nahrávka relace 7 (4096 B)");
        },
        30s);
  }
  // The running application's log lines carry the date; a session manager's stop ends it normally,
  // and then everything is where it belongs.
  void poBehu(Program& app, const std::string& stav, const std::string& data) const {
    const std::string log = stav + "/aplikace.log";
    radkySDatem(precti(log));
    app.posli(SIGTERM);
    EXPECT_EQ(app.pockej(), 0) << app.oba() << precti(log);
    zkontroluj(stav, data);
  }
};

// The first start without a profile moves an earlier version's files where the desktop expects
// them: a relative XDG_STATE_HOME and an unset XDG_DATA_HOME count as unset, so the home's defaults
// apply. A log already there keeps its name and the moved one takes a free one; a record already
// there with the same bytes stays one. The moved marker still reports the earlier run's end, the
// sign-in works from where it was, and the recording's upload resumes from its new place.
TEST_F(PrvniDen, SouboryNaMistechPlochy) {
  testy::Promenna bezDat("XDG_DATA_HOME", std::nullopt);
  const std::string stav = domov / ".local/state/vorlanex", data = domov / ".local/share/vorlanex";
  const StareSoubory stare{domov / "config/vorlanex", domov / "cache/vorlanex"};
  stare.poloz();
  fs::create_directories(stav + "/prenosy");
  std::ofstream(stav + "/aplikace.log") << "2026-12-16 09:00:00.000 novější běh\n";
  const std::string zapis = "prenosy/" + std::string(32, 'a') + ".json";
  std::ofstream(stav + "/" + zapis) << stare.zapisy.at(zapis);
  fs::permissions(stav + "/" + zapis, fs::perms::owner_read | fs::perms::owner_write);
  StareSoubory::prihlasen(portal);
  Program app({VORLANEX, "-portal", portal.adresa()}, sXdg(prostredi(), "relativni/stav", ""));
  const auto log = [&] { return precti(stav + "/aplikace.log"); };
  ASSERT_TRUE(stare.beziADoposila(log)) << app.oba() << log();
  stare.poBehu(app, stav, data);
  EXPECT_EQ(precti(stav + "/aplikace-2.log"), "10:00:00.000  starý běh\n");
  EXPECT_TRUE(log().starts_with("2026-12-16 09:00:00.000 novější běh\n")) << log();
  EXPECT_TRUE(obsahuje(log(), "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v aplikace.log.")) << log();
  EXPECT_FALSE(fs::exists(stav + "/prenosy/" + std::string(32, 'a') + "-2.json"));
}

// A transmitter of an earlier version holding its records' lock: the window comes all the same, the
// records wait in their place meanwhile and move once the lock is let go.
TEST_F(PrvniDen, DrzenyZamekStarychZapisuNezdrziOkno) {
  const std::string stav = domov / "state/vorlanex";
  const StareSoubory stare{domov / "config/vorlanex", domov / "cache/vorlanex"};
  stare.poloz();
  const std::string zapis = "prenosy/" + std::string(32, 'a') + ".json";
  int zamek = ::open((stare.konfigurace + "/prenosy/.zamek").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(zamek, 0);
  ASSERT_EQ(::flock(zamek, LOCK_EX), 0);
  struct Pust {
    int& fd;
    ~Pust() {
      if (fd >= 0) ::close(fd);
    }
  } pust{zamek};
  Program app({VORLANEX, "-portal", portal.adresa()}, prostredi());
  const auto log = [&] { return precti(stav + "/aplikace.log"); };
  ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "okno: dostal jsem okno"); }, 30s)) << app.oba() << log();
  EXPECT_EQ(precti(stare.konfigurace + "/" + zapis), stare.zapisy.at(zapis));
  ::close(std::exchange(zamek, -1));
  EXPECT_TRUE(testy::pockej([&] { return !fs::exists(stare.konfigurace + "/" + zapis); }, 30s)) << log();
  EXPECT_EQ(precti(stav + "/" + zapis), stare.zapisy.at(zapis));
  zastav(app);
}

// The application killed (SIGKILL) while it sends an unfinished recording the portal does not take:
// the next start reports the unexpected end, finds the recording whole with its state and takes
// its upload up again.
TEST_F(PrvniDen, ZabitaAplikaceSeOhlasiADoposle) {
  const std::string stav = domov / "state/vorlanex", data = domov / "data/vorlanex";
  const StareSoubory stare{domov / "config/vorlanex", domov / "cache/vorlanex"};
  stare.poloz();
  StareSoubory::prihlasen(portal);
  const auto log = [&] { return precti(stav + "/aplikace.log"); };
  const std::string pad = "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v aplikace.log.";
  const std::string doposle = "záznam: dopošle se nedokončená nahrávka relace 7 (4096 B)";
  const auto kolikrat = [&](const std::string& co) {
    const std::string l = log();
    std::size_t n = 0;
    for (std::size_t i = 0; (i = l.find(co, i)) != std::string::npos; i += co.size()) ++n;
    return n;
  };
  {
    Program app({VORLANEX, "-portal", portal.adresa()}, prostredi());
    ASSERT_TRUE(stare.beziADoposila(log)) << app.oba() << log();
    ASSERT_TRUE(fs::exists(stav + "/bezi.znamka"));
    app.posli(SIGKILL);
    EXPECT_EQ(app.pockej(), 128 + SIGKILL);
  }
  const std::size_t padu = kolikrat(pad);
  EXPECT_EQ(precti(data + "/zaznamy/" + stare.kmen + ".mkv"), std::string(4096, 'v'));
  ASSERT_TRUE(fs::exists(data + "/zaznamy/" + stare.kmen + ".json"));
  Program app({VORLANEX, "-portal", portal.adresa()}, prostredi());
  ASSERT_TRUE(testy::pockej([&] { return kolikrat(doposle) == 2 && kolikrat(pad) == padu + 1; }, 30s))
      << app.oba() << log();
  zastav(app);
  EXPECT_FALSE(fs::exists(stav + "/bezi.znamka"));
  EXPECT_EQ(precti(data + "/zaznamy/" + stare.kmen + ".mkv"), std::string(4096, 'v'));
}

// Killed during its own update, at the account check and half-way through the build's download:
// the next start warns once and clears the half-downloaded build (it never stays to hold the space),
// and runs on as the old build.
TEST_F(PrvniDen, ZabitaBehemAktualizaceNenechaPolovinuSestaveni) {
  const std::string stazeni = domov / "cache/vorlanex/aktualizace/vorlanex-nova";
  const std::string telo(1 << 20, 'n');
  const std::string ucetSNovou = fmt::format(
      R"({{"jmeno":"Jan Novák","email":"jan@firma.cz","aktualizovat_samo":true,"sestaveni":{{"verze":"9.9.9",)"
      R"("otisk":"abcdef123456","postaveno":"2099-01-01T00:00:00Z","soubor":"{}/sestaveni/nova","soucet":"{}"}}}})",
      portal.adresa(), std::string(64, 'a'));
  const std::string pad = "⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v aplikace.log.";
  const struct {
    const char* jmeno;
    bool drzUcet;       // the portal holds its answer to the account check
    std::size_t zbyde;  // what of the build lies in the cache when it is killed
  } pripady[] = {{"kontrola účtu", true, 0}, {"stahování sestavení", false, 256 * 1024}};
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    fs::remove_all(domov / "cache");
    fs::remove(profil / "aplikace.log");
    portal.nastavObsluhu([&](const testy::Pozadavek& p) {
      if (p.cesta == "/api/aplikace/ja") {
        auto o = testy::Odpoved::json(ucetSNovou);
        if (c.drzUcet) o.zpozdeni = 120s;
        return o;
      }
      if (p.cesta == "/sestaveni/nova") {
        return testy::Odpoved{.hlavicky = {{"Content-Type", "application/octet-stream"}},
                              .telo = telo,
                              .prvniCast = 256 * 1024,
                              .zpozdeniZbytku = 120s};
      }
      return testy::Odpoved::json("{}", 503);
    });
    {
      Program app(argv(), prostredi());
      if (c.drzUcet) {
        ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("GET /api/aplikace/ja") > 0; }, 30s))
            << app.oba() << log();
      } else {
        ASSERT_TRUE(testy::pockej(
            [&] {
              std::error_code e;
              return fs::file_size(stazeni, e) == c.zbyde;
            },
            30s))
            << app.oba() << log();
      }
      app.posli(SIGKILL);
      EXPECT_EQ(app.pockej(), 128 + SIGKILL);
    }
    EXPECT_EQ(fs::exists(stazeni), c.zbyde > 0);

    // The next start: the portal has nothing newer now.
    portal.nastavObsluhu([](const testy::Pozadavek& p) {
      if (p.cesta == "/api/aplikace/ja") return testy::Odpoved::json(Ucet);
      return testy::Odpoved::json("{}", 503);
    });
    Program app(argv(), prostredi());
    ASSERT_TRUE(oknoPrislo()) << app.oba() << log();
    ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "verze: portál sestavení nehlásí"); }, 30s)) << log();
    EXPECT_TRUE(obsahuje(log(), pad)) << log();
    EXPECT_FALSE(fs::exists(stazeni)) << log();
    EXPECT_EQ(
        obsahuje(log(), fmt::format("verze: smazáno, co zbylo z minulé aktualizace: vorlanex-nova ({} B)", c.zbyde)),
        c.zbyde > 0)
        << log();
    zastav(app);
  }
}

// What the portal says of a build (its address and checksum) and what the download server says of
// its answer (the type) never put a line of their own into the log, nor control or bidi characters.
TEST_F(PrvniDen, TextyAktualizaceVLoguNaJednomRadku) {
  const std::string podvrh = "12:00:00.000  ✗ podvržený řádek";
  const struct {
    const char* jmeno;
    std::string soubor, soucet, typ;
  } pripady[] = {
      {"součet", "/sestaveni/nova", std::string(64, 'a') + "\n" + podvrh, "application/octet-stream"},
      {"adresa a typ", "/sestaveni/nova\u202e", std::string(64, 'a'), "text/html\x1b[2J\u202e"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.jmeno);
    fs::remove(profil / "aplikace.log");
    const std::string ucet = zaklad::Json{
        {"jmeno", "Jan Novák"},
        {"email", "jan@firma.cz"},
        {"aktualizovat_samo", true},
        {"sestaveni",
         {{"verze", "9.9.9"},
          {"otisk", "abcdef123456"},
          {"postaveno", "2099-01-01T00:00:00Z"},
          {"soubor", portal.adresa() + c.soubor},
          {"soucet", c.soucet}}}}.dump();
    portal.nastavObsluhu([&](const testy::Pozadavek& p) {
      if (p.cesta == "/api/aplikace/ja") return testy::Odpoved::json(ucet);
      if (p.cesta.starts_with("/sestaveni/nova")) {
        return testy::Odpoved{.hlavicky = {{"Content-Type", c.typ}}, .telo = std::string(4096, 'n')};
      }
      return testy::Odpoved::json("{}", 503);
    });
    Program app(argv(), prostredi());
    ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "verze: aktualizace selhala — "); }, 30s))
        << app.oba() << log();
    zastav(app);
    const std::string l = log();
    EXPECT_EQ(l.find('\x1b'), std::string::npos) << l;
    EXPECT_EQ(l.find("\u202e"), std::string::npos) << l;
    std::istringstream radky(l);
    for (std::string r; std::getline(radky, r);) {
      if (obsahuje(r, "podvržený řádek")) {
        EXPECT_TRUE(obsahuje(r, "součet nesedí — čekal " + std::string(64, 'a') + "\\n12:00:00.000")) << r;
      }
    }
  }
}

// The state and data folders on another file system (a tmpfs) than the former places: a rename
// cannot cross, so each file is copied whole, synced and only then removed from its former place.
TEST_F(PrvniDen, PresunNaJinySvazek) {
  const fs::path jinde = fmt::format("/dev/shm/vorlanex-zkouska-{}", ::getpid());
  struct Uklid {
    fs::path p;
    ~Uklid() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } uklid{jinde};
  struct stat shm {
  }, doma{};
  ASSERT_EQ(::stat("/dev/shm", &shm), 0);
  ASSERT_EQ(::stat(domov.cesta().c_str(), &doma), 0);
  ASSERT_NE(shm.st_dev, doma.st_dev) << "/dev/shm musí být jiný svazek než " << domov.cesta();
  const std::string stav = jinde / "state/vorlanex", data = jinde / "data/vorlanex";
  const StareSoubory stare{domov / "config/vorlanex", domov / "cache/vorlanex"};
  stare.poloz();
  Program app({VORLANEX, "-portal", portal.adresa()}, sXdg(prostredi(), jinde / "state", jinde / "data"));
  const auto log = [&] { return precti(stav + "/aplikace.log"); };
  ASSERT_TRUE(testy::pockej(
      [&] {
        return obsahuje(log(), "okno: dostal jsem okno") && fs::exists(data + "/zaznamy/" + stare.kmen + ".json");
      },
      30s))
      << app.oba() << log();
  stare.poBehu(app, stav, data);
  EXPECT_TRUE(log().starts_with("10:00:00.000  starý běh\n")) << log();
  EXPECT_TRUE(obsahuje(log(), "⚠ Aplikace minule skončila neočekávaně.")) << log();
}

// A state folder that cannot be made (XDG_STATE_HOME names a file): no log, and the window says so to
// whoever sits at it, the signed-in technician's console included, naming the folder.
TEST_F(PrvniDen, BezLoguToVidiITechnik) {
  const std::string soubor = domov / "stav-je-soubor";
  std::ofstream(soubor) << "x";
  fs::create_directories(domov / "config/vorlanex");
  std::ofstream(domov / "config/vorlanex/token") << Token;
  std::ofstream(domov / "config/vorlanex/ucet.json") << Ucet;
  Program app({VORLANEX, "-portal", portal.adresa()}, sXdg(prostredi(), soubor, domov / "data"));
  EXPECT_TRUE(
      app.vypise("okno: upozornění i na konzoli: ⚠ Log se nedá zapisovat (složka " + soubor + "/vorlanex: ", 30s, true))
      << app.oba();
  EXPECT_TRUE(app.vypise("okno: dostal jsem okno", 30s, true)) << app.oba();
  app.posli(SIGTERM);
  EXPECT_EQ(app.pockej(), 0) << app.oba();
}

// A log the user may not write, run as an ordinary user: a profile folder root made (a start under
// sudo) or root's log in the user's own profile. The window says "přístup odepřen", and nothing is
// moved aside: no stranger file stands in the log's place.
// `prikaz` where /etc/default/vorlanex is `nasazeni` (a file of the test) with the mode `mod`: its own
// mount namespace (and an empty network) changes nothing of the machine's.
std::vector<std::string> vNasazeni(const std::string& nasazeni, const char* mod,
                                   const std::vector<std::string>& prikaz) {
  std::vector<std::string> a = {
      "/usr/bin/unshare",
      "--mount",
      "--net",
      "--propagation",
      "private",
      "sh",
      "-c",
      "mount -t tmpfs nasazeni /etc/default && cp \"$0\" /etc/default/vorlanex && chmod \"$1\" /etc/default/vorlanex && "
      "shift && exec \"$@\"",
      nasazeni,
      mod};
  a.insert(a.end(), prikaz.begin(), prikaz.end());
  return a;
}

// `vorlanex` with these arguments where /etc/default/vorlanex is `nasazeni`.
std::vector<std::string> sNasazenim(const std::string& nasazeni, const std::vector<std::string>& argumenty) {
  std::vector<std::string> prikaz = {VORLANEX};
  prikaz.insert(prikaz.end(), argumenty.begin(), argumenty.end());
  return vNasazeni(nasazeni, "644", prikaz);
}

// An ordinary user (uid 1000) at the fixture's display, with a home of its own and a profile folder
// root made in a folder anyone may enter; the fixture's runtime folder becomes the user's.
struct ObycejnyUzivatel {
  static constexpr uid_t Uid = 1000;
  testy::DocasnaSlozka verejna, jeho;
  std::string profil = verejna / "profil";
  std::vector<std::string> prostredi;

  ObycejnyUzivatel(const testy::DocasnaSlozka& beh, const testy::Xvfb& x) {
    EXPECT_EQ(::chown(beh.cesta().c_str(), Uid, Uid), 0);
    EXPECT_EQ(::chown(jeho.cesta().c_str(), Uid, Uid), 0);
    EXPECT_EQ(::chmod(verejna.cesta().c_str(), 0755), 0);
    fs::create_directory(profil);
    prostredi = {"HOME=" + jeho.cesta(), "XDG_RUNTIME_DIR=" + beh.cesta(), "DISPLAY=" + x.jmeno()};
    for (const char* druh : {"CONFIG", "CACHE", "STATE", "DATA"})
      prostredi.push_back(fmt::format("XDG_{}_HOME={}/{}", druh, jeho.cesta(), druh));
  }
  // The command line that runs `program` with `argumenty` as this user.
  static std::vector<std::string> jako(const std::string& program, const std::vector<std::string>& argumenty) {
    std::vector<std::string> a = {"/usr/bin/setpriv", fmt::format("--reuid={}", Uid), fmt::format("--regid={}", Uid),
                                  "--clear-groups", program};
    a.insert(a.end(), argumenty.begin(), argumenty.end());
    return a;
  }
};

TEST_F(PrvniDen, OdeprenyLogOknoRekneANicNeodlozi) {
  const struct {
    const char* co;
    bool slozkaKorene;
  } pripady[] = {{"složka profilu patří rootovi", true}, {"log v profilu patří rootovi", false}};
  const ProgramProUzivatele program;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    const ObycejnyUzivatel u(beh, x);
    const std::string& slozka = u.profil;
    std::ofstream(slozka + "/token") << Token;
    std::ofstream(slozka + "/ucet.json") << Ucet;
    if (p.slozkaKorene) {
      ASSERT_EQ(::chmod(slozka.c_str(), 0755), 0);
    } else {
      std::ofstream(slozka + "/aplikace.log") << "cizí\n";
      ASSERT_EQ(::chmod((slozka + "/aplikace.log").c_str(), 0600), 0);
      ASSERT_EQ(::chown(slozka.c_str(), ObycejnyUzivatel::Uid, ObycejnyUzivatel::Uid), 0);
    }
    Program app(ObycejnyUzivatel::jako(program.cesta, {"-profil", slozka, "-portal", portal.adresa()}), u.prostredi);
    EXPECT_TRUE(app.vypise(
        "okno: upozornění i na konzoli: ⚠ Log se nedá zapisovat (" + slozka + "/aplikace.log: přístup odepřen)", 30s,
        true))
        << app.oba();
    EXPECT_TRUE(app.vypise("okno: dostal jsem okno", 30s, true)) << app.oba();
    app.posli(SIGTERM);
    EXPECT_EQ(app.pockej(), 0) << app.oba();
    std::vector<std::string> logy;
    for (const auto& e : fs::directory_iterator(slozka)) {
      if (e.path().filename().string().starts_with("aplikace.log")) logy.push_back(e.path().filename());
    }
    EXPECT_EQ(logy, p.slozkaKorene ? std::vector<std::string>{} : std::vector<std::string>{"aplikace.log"});
    if (!p.slozkaKorene) { EXPECT_EQ(precti(slozka + "/aplikace.log"), "cizí\n"); }
  }
}

// An /etc/default/vorlanex that an ordinary user's application cannot use (root's only, as an
// administrator may keep it for the service's relay password, or too big) leaves the application on
// the build's portal while the service, as root, reads the file: the log and the window say so.
// Run as an ordinary user, with the file of the test in a mount namespace of its own.
TEST_F(PrvniDen, NepouzitelneNasazeniRekneLogIOkno) {
  const struct {
    const char* co;
    const char* mod;
    std::size_t navic;
    const char* proc;
  } pripady[] = {
      {"jen pro roota", "600", 0, "nejde otevřít /etc/default/vorlanex: přístup odepřen"},
      {"příliš velký", "644", 70 << 10, "soubor /etc/default/vorlanex je větší než 65536 B"},
  };
  const ProgramProUzivatele program;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    const ObycejnyUzivatel u(beh, x);
    const std::string& slozka = u.profil;
    const std::string nasazeni = u.verejna / "nasazeni";
    ASSERT_EQ(::chown(slozka.c_str(), ObycejnyUzivatel::Uid, ObycejnyUzivatel::Uid), 0);
    std::ofstream(nasazeni) << std::string(p.navic, '#') << "\nVORLANEX_SLUZBA=https://firma.example/seznameni\n";
    Program app(vNasazeni(nasazeni, p.mod, ObycejnyUzivatel::jako(program.cesta, {"-profil", slozka})), u.prostredi);
    const auto log = [&] { return precti(slozka + "/aplikace.log"); };
    EXPECT_TRUE(testy::pockej(
        [&] {
          return obsahuje(log(), fmt::format("okno: upozornění i na konzoli: ⚠ Nastavení nasazení se nepoužije ({}); "
                                             "aplikace se spojí s portálem https://",
                                             p.proc)) &&
                 obsahuje(log(), "okno: dostal jsem okno");
        },
        30s))
        << app.oba() << log();
    EXPECT_TRUE(obsahuje(log(), fmt::format("⚠ nastavení nasazení se nepoužije: {}\n", p.proc))) << log();
    EXPECT_FALSE(obsahuje(log(), "firma.example")) << log();
    app.posli(SIGTERM);
    EXPECT_EQ(app.pockej(), 0) << app.oba() << log();
  }
}

// XDG_STATE_HOME naming the settings' folder and XDG_DATA_HOME the cache's: the former and the new
// places are one, so nothing moves and nothing goes, and the start does not wait on its own lock.
TEST_F(PrvniDen, JednaSlozkaNicNeztrati) {
  const StareSoubory stare{domov / "config/vorlanex", domov / "cache/vorlanex"};
  stare.poloz();
  StareSoubory::prihlasen(portal);
  Program app({VORLANEX, "-portal", portal.adresa()}, sXdg(prostredi(), domov / "config", domov / "cache"));
  const auto log = [&] { return precti(stare.konfigurace + "/aplikace.log"); };
  ASSERT_TRUE(stare.beziADoposila(log)) << app.oba() << log();
  app.posli(SIGTERM);
  EXPECT_EQ(app.pockej(), 0) << app.oba() << log();
  EXPECT_TRUE(log().starts_with("10:00:00.000  starý běh\n")) << log();
  for (const auto& [cesta, obsah] : stare.zapisy) EXPECT_EQ(precti(stare.konfigurace + "/" + cesta), obsah) << cesta;
  EXPECT_EQ(precti(stare.cache + "/zaznamy/" + stare.kmen + ".mkv"), std::string(4096, 'v'));
  EXPECT_TRUE(fs::exists(stare.cache + "/zaznamy/" + stare.kmen + ".json"));
}

// An administrator's mistake is told with its source: a bad address in /etc/default/vorlanex or in
// the environment ends the application and the service as a usage error (exit 2, which the unit
// does not restart) naming the variable and where it stands; the -portal flag is named as the flag;
// a file too big to read is said, not ignored in silence.
TEST(Nasazeni, ChybaSpravceSeZdrojem) {
  testy::DocasnaSlozka d;
  const std::string spatna = d / "spatna", velka = d / "velka", dobra = d / "dobra";
  std::ofstream(spatna) << "# od správce\nVORLANEX_SLUZBA=ftp://spatne.example/seznameni\n";
  std::ofstream(velka) << std::string(70 << 10, '#') << "\nVORLANEX_SLUZBA=https://velka.example/seznameni\n";
  std::ofstream(dobra) << "VORLANEX_SLUZBA=https://dobra.example/seznameni\n";
  const struct Pripad {
    std::string nasazeni;
    std::vector<std::string> argumenty, prostredi;
    std::string chyby;
  } pripady[] = {
      {spatna, {}, {}, "✗ portál (VORLANEX_SLUZBA v /etc/default/vorlanex): adresa \"ftp://spatne.example\" má schéma"},
      {spatna,
       {"sluzba"},
       {},
       "✗ adresa seznamovací služby (VORLANEX_SLUZBA v /etc/default/vorlanex): adresa "
       "\"ftp://spatne.example/seznameni\" má schéma"},
      {dobra,
       {},
       {"VORLANEX_SLUZBA=http://10.0.0.5/seznameni"},
       "✗ portál (VORLANEX_SLUZBA z prostředí): adresa \"http://10.0.0.5\" je nezabezpečená"},
      {dobra, {"-portal", "ftp://prepinac.example"}, {}, "✗ portál: adresa \"ftp://prepinac.example\" má schéma"},
      {velka,
       {"sluzba", "-vterin", "-3"},
       {},
       "⚠ /etc/default/vorlanex se nepoužije: soubor /etc/default/vorlanex je větší než 65536 B"},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(fmt::format("{} {}", c.nasazeni, fmt::join(c.argumenty, " ")));
    Program p(sNasazenim(c.nasazeni, c.argumenty), c.prostredi);
    EXPECT_EQ(p.pockej(20s), 2) << p.oba();
    EXPECT_TRUE(obsahuje(p.chyby(), c.chyby)) << p.oba();
  }
}

// The default of a text flag in a role's help ("" when help does not show one), which its
// description names once.
std::string vychoziPrepinace(const std::string& napoveda, const std::string& prepinac) {
  std::smatch m;
  EXPECT_TRUE(
      std::regex_search(napoveda, m, std::regex("\n  -" + prepinac + " text\n([^\n]*)\\(výchozí \"([^\"]*)\"\\)")))
      << prepinac << "\n"
      << napoveda;
  if (m.empty()) return {};
  EXPECT_FALSE(obsahuje(m[1].str(), "výchozí")) << prepinac << "\n" << napoveda;
  return m[2].str();
}

// The application's portal and the service's address are one: from one setting of the build
// without a deployment line, from the line the installation writes with one.
TEST(Nasazeni, AplikaceASluzbaNaJednomPortalu) {
  testy::DocasnaSlozka d;
  std::ofstream(d / "prazdna") << "# nic\n";
  std::ofstream(d / "z-instalace") << "#VORLANEX_SLUZBA=https://podpora.firma.cz/seznameni\n"
                                   << "VORLANEX_SLUZBA=https://instalace.example/seznameni\n";
  std::string nasazeni;
  const auto vychozi = [&](const std::vector<std::string>& argumenty, const std::string& prepinac) {
    Program p(sNasazenim(nasazeni, argumenty), {});
    EXPECT_EQ(p.pockej(20s), 0) << p.oba();
    return vychoziPrepinace(p.vystup(), prepinac);
  };
  for (const char* soubor : {"prazdna", "z-instalace"}) {
    SCOPED_TRACE(soubor);
    nasazeni = d / soubor;
    const std::string portal = vychozi({"-h"}, "portal"), sluzba = vychozi({"sluzba", "-h"}, "sluzba");
    EXPECT_FALSE(portal.empty());
    EXPECT_EQ(portal + "/seznameni", sluzba);
  }
  EXPECT_EQ(vychozi({"-h"}, "portal"), "https://instalace.example");
}

// An installation made for a portal of its own (the application's -portal, handed to the elevated
// role as the service's address) leads both sides there through the real program: the unit waits
// there and does not restart a usage error, and the menu and start-at-logon entries start an
// application whose portal is the same; installed again for another portal, the service starts
// there. The machine's folders take its writes in a mount namespace of their own (overlays),
// systemctl is a stand-in.
TEST(Nasazeni, InstalaceVedeAplikaciISluzbuNaJedenPortal) {
  testy::DocasnaSlozka d;
  // The service the stand-in starts stays until the stand-in ends it: a pid it keeps is never
  // another process's.
  std::ofstream(d / "sluzba") << "#!/bin/sh\nexec sleep 600\n";
  ASSERT_EQ(::chmod((d / "sluzba").c_str(), 0755), 0);
  testy::SpravceSluzeb systemctl(d / "systemd", d / "sluzba");
  fs::create_directory(d / "stroj");  // what the installation writes, in the namespace only
  const std::string skript = R"SH(
vysledek=$2 jina=$4
mount -t tmpfs instalace "$3" || exit 90
for s in /opt /etc /usr/share /var/lib /home; do
  n=$3/$(echo "$s" | tr / _)
  mkdir -p "$n/zapsano" "$n/prace"
  mount -t overlay instalace -o "lowerdir=$s,upperdir=$n/zapsano,workdir=$n/prace" "$s" || exit 90
done
# A machine without an earlier installation, whatever this one has.
rm -rf /opt/vorlanex /etc/default/vorlanex /etc/systemd/system/cz.morvak.vorlanex.service /var/lib/vorlanex
"$0" instalace-nastav -plocha=false -nabidka=true -po-prihlaseni=true -seznameni "$1" -vysledek "$2" >/dev/null 2>&1
k=$?
echo "== instalace $k"
[ "$k" = 0 ] || cat "$2" /var/lib/vorlanex/instalace-nastav.log
jednotka=/etc/systemd/system/cz.morvak.vorlanex.service
echo "== jednotka"
cat "$jednotka"
for z in /usr/share/applications/vorlanex.desktop /etc/xdg/autostart/vorlanex-spousteni.desktop; do
  echo "== $z"
  eval "set -- $(sed -n 's/^Exec=//p' "$z")"
  "$@" -h
done
echo "== sluzba"
eval "export $(sed -n 's/^Environment=//p' "$jednotka")"
set -a
. /etc/default/vorlanex
set +a
eval "set -- $(sed -n 's/^ExecStart=//p' "$jednotka")"
"$@" -h
# The machine moves to another portal: installed again for it.
"$0" instalace-nastav -plocha=false -nabidka=true -po-prihlaseni=true -seznameni "$jina" -vysledek "$vysledek" \
  >/dev/null 2>&1
k=$?
echo "== znovu $k"
[ "$k" = 0 ] || cat "$vysledek" /var/lib/vorlanex/instalace-nastav.log
)SH";
  Program p({"/usr/bin/unshare", "--mount", "--net", "--propagation", "private", "sh", "-c", skript, VORLANEX,
             "https://instalace.example/seznameni", d / "vysledek.json", d / "stroj", "https://jina.example/seznameni"},
            {"PATH=" + systemctl.slozka() + ":/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + d / "domov"});
  ASSERT_EQ(p.pockej(60s), 0) << p.oba();
  std::map<std::string, std::string> casti;
  std::istringstream radky(p.vystup());
  std::string cast;
  for (std::string r; std::getline(radky, r);) {
    if (r.starts_with("== ")) casti[cast = r.substr(3)];
    else casti[cast] += r + "\n";
  }
  ASSERT_TRUE(casti.contains("instalace 0")) << p.oba();
  EXPECT_NE(systemctl.zaznam().find("enable cz.morvak.vorlanex\nstart cz.morvak.vorlanex\n"), std::string::npos)
      << systemctl.zaznam();
  const std::string& jednotka = casti["jednotka"];
  for (const char* radek :
       {"\nEnvironment=\"VORLANEX_SLUZBA=https://instalace.example/seznameni\"\n", "\nRestartPreventExitStatus=2\n"}) {
    EXPECT_NE(jednotka.find(radek), std::string::npos) << radek << "\n" << jednotka;
  }
  for (const char* zaznam :
       {"/usr/share/applications/vorlanex.desktop", "/etc/xdg/autostart/vorlanex-spousteni.desktop"}) {
    EXPECT_EQ(vychoziPrepinace(casti[zaznam], "portal"), "https://instalace.example") << zaznam;
  }
  EXPECT_EQ(vychoziPrepinace(casti["sluzba"], "sluzba"), "https://instalace.example/seznameni");
  // The service started for the other portal reads it from the deployment file too, whose line wins
  // over the unit's.
  ASSERT_TRUE(casti.contains("znovu 0")) << p.oba();
  EXPECT_NE(systemctl.nasazeniPriStartu().find("\nVORLANEX_SLUZBA=https://jina.example/seznameni\n"), std::string::npos)
      << systemctl.nasazeniPriStartu();
}

}  // namespace
