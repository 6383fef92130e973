// The application as a user meets it on a bad day: damaged or odd files in the profile, no display,
// a mistyped word, help asked of a role that removes things, a session manager's stop. Each case
// runs `vorlanex` as a process on a private X server against a loopback portal.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "instalace/stopy.hpp"
#include "program_test.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"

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
    std::vector<std::string> p = {"HOME=" + domov.cesta(), "XDG_CONFIG_HOME=" + domov / "config",
                                  "XDG_CACHE_HOME=" + domov / "cache", "XDG_RUNTIME_DIR=" + beh.cesta()};
    if (sDispejem) p.push_back("DISPLAY=" + x.jmeno());
    return p;
  }
  std::vector<std::string> argv(std::vector<std::string> navic = {}) const {
    std::vector<std::string> a = {VORLANEX, "-profil", profil.cesta(), "-portal", portal.adresa()};
    a.insert(a.end(), navic.begin(), navic.end());
    return a;
  }
  std::string log() const { return precti(profil / "aplikace.log"); }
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

// A start that cannot open a window says why on the terminal and fails; a word that is no role
// is told to be none (it still starts the application with it as its link, which here fails too).
TEST_F(PrvniDen, NeuspesnyStartJeSlyset) {
  const std::string sluzbaa = "vorlanex: „sluzbaa“ není role ani odkaz s pozvánkou";
  // The mistyped role's start uses the built-in portal: its calls go to a closed port here.
  const std::string proxy = fmt::format("http://127.0.0.1:{}", testy::zavrenyPort());
  const struct Pripad {
    const char* co;
    std::vector<std::string> argv, prostredi;
    bool preklep;
  } pripady[] = {
      {"bez displeje", argv(), {}, false},
      {"displej, který neběží", argv(), {"DISPLAY=:987"}, false},
      {"překlep v roli", {VORLANEX, "sluzbaa"}, {"https_proxy=" + proxy, "http_proxy=" + proxy}, true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    auto env = prostredi(false);
    env.insert(env.end(), p.prostredi.begin(), p.prostredi.end());
    Program app(p.argv, env);
    EXPECT_EQ(app.pockej(), 1) << app.oba();
    EXPECT_TRUE(obsahuje(app.chyby(),
                         "vorlanex: okno se nepodařilo otevřít (běží grafické prostředí, je nastavený DISPLAY?)\n"))
        << app.oba();
    EXPECT_EQ(obsahuje(app.chyby(), sluzbaa), p.preklep) << app.oba();
  }
}

// Help is only help: on standard output, exit 0, and a role that removes something does nothing.
// A word a role does not take is a usage error, again doing nothing.
TEST_F(PrvniDen, NapovedaNicNedela) {
  {
    Program p({VORLANEX, "-h"}, {});
    EXPECT_EQ(p.pockej(), 0) << p.oba();
    for (const char* text : {"Role:", "  sluzba-zrus ", "  -odinstalovat ", "  verze ", "-portal text", "-profil text"}) {
      EXPECT_TRUE(obsahuje(p.vystup(), text)) << text << "\n" << p.oba();
    }
    EXPECT_EQ(p.chyby(), "");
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
      {"náhodné bajty", [](const std::string& c) { std::ofstream(c) << "tok-\n\r\x01\xff" << std::string(1, '\0') << "x"; }},
      {"odkaz na platný token",
       [this](const std::string& c) {
         std::ofstream(domov / "jinde") << Token;
         fs::create_symlink(domov / "jinde", c);
       }},
      {"složka", [](const std::string& c) { fs::create_directory(c); }},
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

// A recording whose state cannot be read is not skipped in silence: the state is kept aside with a
// log line naming the video, which stays.
TEST_F(PrvniDen, NecitelnyStavNahravkyJeHlasen) {
  const std::string zaznamy = domov / "cache/vorlanex/zaznamy";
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
  ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "⚠ záznam: stav nahrávky " + kmen + ".json se nedá přečíst"); },
                            30s))
      << app.oba() << log();
  EXPECT_TRUE(obsahuje(log(), "video zůstává v " + kmen + ".mkv")) << log();
  EXPECT_EQ(odlozene(kmen + ".json").size(), 1u);
  EXPECT_EQ(fs::file_size(kmen + ".mkv"), 4096u);
  zastav(app);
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
  XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &typ, &format,
                     &pocet, &zbyva, &data);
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

}  // namespace
