// Technician sessions in the application's tabs: each session asks the loopback portal, its
// receiver runs on its own thread with the view a child of the real main window at the tab's place,
// and the transmitters (`vorlanex vysilac` on X servers of their own) play into it. Two sessions
// make two tabs; closing the first keeps the second selected and playing; each machine is told the
// name its customer is shown for the technician. A session records with
// the machine's consent into the portal's pieces. The whole application (its real start) reports
// the end of every session however it ended, and a recording its end cut off is sent by its next
// start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "aplikace/aplikace.hpp"
#include "aplikace/start.hpp"
#include "aplikace/nahravani/nahravani_relace.hpp"
#include "aplikace/spolecne/zapisnik.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "hlavni_okno_test.hpp"
#include "okno/most/balik.hpp"
#include "okno/most/nastaveni_technika.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/aplikace.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/spust.hpp"
#include "portal/klient.hpp"
#include "portal/stav.hpp"
#include "aplikace_test.hpp"
#include "program_test.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/prostor.hpp"
#include "testy/program.hpp"
#include "testy/prostredi.hpp"
#include "testy/pulse.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"
#include "testy/zahazovani.hpp"
#include "verze/verze.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/http.hpp"
#include "zaklad/json.hpp"
#include "zobrazovac/plocha.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

constexpr testy::Barva cervena{0xcc, 0x33, 0x33}, modra{0x33, 0x66, 0xcc}, zelena{0x33, 0xaa, 0x44};

// The customer's whole screen in one colour (an override-redirect window that can be repainted).
class Obrazovka {
 public:
  explicit Obrazovka(const std::string& displej) : d_(XOpenDisplay(displej.c_str())) {
    if (!d_) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    w_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 640, 480, 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect, &a);
    XMapRaised(d_, w_);
  }
  ~Obrazovka() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  void barva(testy::Barva c) {
    XSetWindowBackground(d_, w_, static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b));
    XClearWindow(d_, w_);
    XSync(d_, False);
  }

 private:
  Display* d_;
  Window w_ = 0;
};

Window rodic(Display* d, Window w) {
  Window koren = None, r = None, *v = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &koren, &r, &v, &n)) return None;
  if (v) XFree(v);
  return r;
}

bool pripravProstor(const std::string& veth, const std::string& adresa) {
  if (!testy::vethPar(veth, adresa)) return false;
  testy::duverujTestoveCA();
  return ::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr) == 0 &&
         ::mount("none", "/run/lock", "tmpfs", 0, nullptr) == 0;
}

// The technician's X server and two machines' screens, red and blue, the technician's the default.
struct Displeje {
  testy::Xvfb technik{"1280x1024x24"}, prvni{"640x480x24"}, druhy{"640x480x24"};
  Obrazovka o1{prvni.jmeno()}, o2{druhy.jmeno()};
  testy::Promenna displej{"DISPLAY", technik.jmeno()};

  bool pripravene() {
    if (!technik.bezi() || !prvni.bezi() || !druhy.bezi() || !o1.ok() || !o2.ok()) return false;
    o1.barva(cervena);
    o2.barva(modra);
    return true;
  }
};

// A machine's transmitter for session `relace` on `displej`; each transmitter is a machine of its
// own: its one-transmitter lock in a /run/lock of its own.
std::unique_ptr<testy::Program> vysilacStroje(const std::string& sluzba, const std::string& relace,
                                              const std::string& displej, const std::vector<std::string>& navic = {}) {
  std::vector<std::string> argv{"/usr/bin/unshare",
                                "--mount",
                                "--propagation",
                                "private",
                                "/bin/sh",
                                "-c",
                                "mount -t tmpfs none /run/lock && exec \"$0\" \"$@\"",
                                VORLANEX,
                                "vysilac",
                                "-obrazovka",
                                "-sluzba",
                                sluzba,
                                "-relace",
                                relace,
                                "-vterin",
                                "0",
                                "-viditelna=false"};
  argv.insert(argv.end(), navic.begin(), navic.end());
  return std::make_unique<testy::Program>(argv,
                                          std::vector<std::string>{"DISPLAY=" + displej, "SEZNAMENI_KLIC=klic-relace"});
}

// The console of `a` unlocked for a signed-in technician (locked: `ano` false).
bool odemceno(AplikaceVProcesu& a, bool ano = true) {
  return testy::pockej([&] {
    okno::Skorapka* s = a.hlavni ? a.hlavni->skorapka() : nullptr;
    if (!s) return false;
    std::lock_guard z(a.hlavni->hlavni()->zamekStavu());
    return s->technikOdemcen() == ano;
  });
}

// The console of `a` lists `n` machines: a row can be chosen.
bool stroju(AplikaceVProcesu& a, int n) {
  return testy::pockej([&] {
    okno::HlavniOkno* h = a.hlavni ? a.hlavni->hlavni() : nullptr;
    if (!h) return false;
    std::lock_guard z(h->zamekStavu());
    return h->stav().pocetStroju == n;
  });
}

// A recording's pieces as the portal keeps them, one after another; a gap fails the test.
std::string jakoCelek(std::mutex& m, const std::map<std::int64_t, std::string>& kusy) {
  std::lock_guard g(m);
  std::string r;
  std::int64_t dalsi = 0;
  for (const auto& [n, data] : kusy) {
    EXPECT_EQ(n, dalsi++) << "chybí kus";
    r += data;
  }
  return r;
}

// One session of the test: its tab, its receiver (as the connecting flow runs it, closing the tab
// when the receiver returns) and its transmitter.
struct Sezeni {
  aplikace::RelacePtr r;
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread vlakno;
  std::unique_ptr<testy::Program> vysilac;

  Sezeni(aplikace::Aplikace& a, const portal::Klient& klient, int stroj, const std::string& nazev) {
    r = aplikace::pridejZalozkuRelace(a, stroj, nazev, false);
    vlakno = std::jthread([this, &a, &klient, stroj] {
      vysledek = aplikace::spustPlochuRelace(a, r, [&klient, stroj] { return klient.ZahajRelaci(stroj, false); });
      aplikace::zavriZalozkuRelace(a, r);
    });
  }
  void spustVysilac(const std::string& sluzba, const std::string& relace, const std::string& displej,
                    const std::vector<std::string>& navic = {}) {
    vysilac = vysilacStroje(sluzba, relace, displej, navic);
  }
  ~Sezeni() {
    if (vlakno.joinable()) vlakno.join();
    if (vysilac) {
      vysilac->pockej(20s);
      vysilac->zabij();
    }
  }
};

TEST(ZalozkyRelaci, DveRelaceVHlavnimOkne) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vzr", "10.204.0.1/24"));

  Displeje x;
  ASSERT_TRUE(x.pripravene());
  auto& [technik, prvni, druhy, o1, o2, displej] = x;

  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");
  // The portal's answer names the session of the machine in the path.
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    std::smatch m;
    if (p.metoda != "POST" || !std::regex_match(p.cesta, m, std::regex("/api/aplikace/stroje/([0-9]+)/relace"))) {
      return testy::Odpoved::json(R"({"chyba":"nic"})", 404);
    }
    return testy::Odpoved::json(fmt::format(R"({{"id":{}0,"relace":"zalozka-{}","sluzba":"{}","klic":"klic-relace"}})",
                                            m[1].str(), m[1].str(), sluzba.adresa()));
  });
  const portal::Klient klient = portal::Novy(portal.adresa(), "token-technika");

  // The real main window, installed as the controller's window.
  HlavniOknoZkousky hlavniOkno(technik.jmeno());
  const auto& ho = hlavniOkno.o;
  okno::NastavNativniOkno(ho);
  ASSERT_TRUE(testy::pockej([&] { return ho->existuje(); }));
  ASSERT_TRUE(ho->posli(okno::zpravy::UkazSeznam{"Stroje"}));
  const Window hlavni = ho->popisovac();

  // Wired as the application wires itself, and unlocked from the cached account as at its start.
  auto a = std::make_shared<aplikace::Aplikace>();
  aplikace::zapoj(*a);
  aplikace::napojHackyRelaci(a);
  a->technik->prihlaseni->odemkniProTechnika("Jana", "jana@firma.cz", false, "Firma s.r.o.", std::nullopt);
  struct Odpoj {
    ~Odpoj() { okno::PriZmeneZobrazeniStroju(nullptr); }
  } odpoj;
  Display* d = XOpenDisplay(technik.jmeno().c_str());
  ASSERT_NE(d, nullptr);
  struct Zavri {
    Display* d;
    ~Zavri() { XCloseDisplay(d); }
  } zavri{d};
  // The middle of the session's place in the main window shows the colour.
  auto ukazuje = [&](testy::Barva barva) {
    const auto m = ho->mistoProRelaci();
    return testy::ukazujeBarvu(technik.jmeno(), hlavni, {{m.x + m.sirka / 2 - 20, m.y + m.vyska / 2 - 20, 40, 40}},
                               barva, 20s);
  };

  // The first session: its tab, the portal asked, the picture inside the main window.
  auto s1 = std::make_unique<Sezeni>(*a, klient, 1, "Červený");
  ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 20s));
  s1->spustVysilac(sluzba.adresa(), "zalozka-1", prvni.jmeno());
  ASSERT_TRUE(ukazuje(cervena)) << s1->vysilac->oba();
  ASSERT_NE(s1->r->plocha->Okno(), 0u);
  EXPECT_EQ(rodic(d, s1->r->plocha->Okno()), hlavni);
  EXPECT_EQ(s1->r->zaznam, 10);
  EXPECT_NE(s1->r->odKdy.load(), 0);
  // The machine learnt whose session this is: the name its customer is shown.
  EXPECT_TRUE(testy::pockej([&] {
    return s1->vysilac->chyby().find(R"(technikova strana poslala "Firma s.r.o.")") != std::string::npos;
  })) << s1->vysilac->oba();

  // The second one makes a second tab, selected and shown; the first is hidden.
  auto s2 = std::make_unique<Sezeni>(*a, klient, 2, "Modrý");
  ASSERT_TRUE(portal.pockejNa(2, 20s));
  s2->spustVysilac(sluzba.adresa(), "zalozka-2", druhy.jmeno());
  ASSERT_TRUE(ukazuje(modra)) << s2->vysilac->oba();
  EXPECT_EQ(aplikace::pocetBezicichRelaci(*a), 2);
  EXPECT_EQ(aplikace::indexRelace(*a, s2->r), 1);
  EXPECT_TRUE(aplikace::relaceJeVidet(*a, s2->r));

  // Closing the first (a tab before the selected one): its receiver ends, its tab goes, the second
  // stays selected and keeps playing what its machine shows now.
  aplikace::zavriRelaci(*a, s1->r);
  s1->vlakno.join();
  ASSERT_TRUE(s1->vysledek.has_value());
  s1.reset();
  EXPECT_EQ(aplikace::pocetBezicichRelaci(*a), 1);
  EXPECT_TRUE(aplikace::relaceJeVidet(*a, s2->r));
  EXPECT_EQ(aplikace::indexRelace(*a, s2->r), 0);
  o2.barva(zelena);
  EXPECT_TRUE(ukazuje(zelena)) << s2->vysilac->oba();

  aplikace::zavriRelaci(*a, s2->r);
  s2.reset();
  EXPECT_EQ(aplikace::pocetBezicichRelaci(*a), 0);
  EXPECT_EQ(aplikace::videtRelace(*a), nullptr);
}

// Recording: machine 1 is marked for automatic recording and its customer allows it by a standing
// right, so its first picture starts a recording whose pieces reach the portal and make a Matroska
// file of the machine's screen size; machine 2 cannot show its customer that recording runs, so the
// toggle records nothing.
TEST(ZalozkyRelaci, NahravaniSeSouhlasemStroje) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vnr", "10.205.0.1/24"));

  Displeje x;
  ASSERT_TRUE(x.pripravene());
  auto& [technik, prvni, druhy, o1, o2, displej] = x;
  testy::DocasnaSlozka slozka;
  testy::Promenna data("XDG_DATA_HOME", slozka / "data");
  portal::NastavSlozkuTokenu(slozka / "profil");

  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");
  std::mutex m;
  std::map<std::int64_t, std::string> kusy;
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    const std::string co = p.metoda + " " + p.cesta;
    std::smatch s;
    if (co == "POST /api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})");
    if (co == "GET /api/aplikace/stroje") {
      return testy::Odpoved::json(R"({"stroje":[{"id":1,"nazev":"Červený","automaticky_nahravat":true},)"
                                  R"({"id":2,"nazev":"Modrý"}]})");
    }
    if (std::regex_match(co, s, std::regex("POST /api/aplikace/stroje/([0-9]+)/relace"))) {
      return testy::Odpoved::json(
          fmt::format(R"({{"id":{}0,"relace":"nahravani-{}","sluzba":"{}","klic":"klic-relace"}})", s[1].str(),
                      s[1].str(), sluzba.adresa()));
    }
    if (co == "POST /api/aplikace/relace/10/zaznamy") return testy::Odpoved::json(R"({"id":7,"kus_bajtu":65536})");
    if (std::regex_match(co, s, std::regex("PUT /api/aplikace/zaznamy/7/kusy/([0-9]+)"))) {
      std::lock_guard g(m);
      kusy[std::stoll(s[1])] = p.telo;
      return testy::Odpoved::json("{}");
    }
    if (co == "POST /api/aplikace/zaznamy/7/konec") return testy::Odpoved::json("{}");
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });

  HlavniOknoZkousky hlavniOkno(technik.jmeno());
  const auto& ho = hlavniOkno.o;
  okno::NastavNativniOkno(ho);
  ASSERT_TRUE(testy::pockej([&] { return ho->existuje(); }));
  ASSERT_TRUE(ho->posli(okno::zpravy::UkazSeznam{"Stroje"}));

  auto a = std::make_shared<aplikace::Aplikace>();
  a->technik->prihlaseni = std::make_unique<aplikace::Prihlaseni>(portal.adresa(), aplikace::OknoUctu{});
  a->technik->konzole = std::make_unique<aplikace::Konzole>(*a->technik->prihlaseni, aplikace::OknoKonzole{});
  a->technik->prihlaseni->prihlasHeslem("jana@firma.cz", "heslo", false);
  ASSERT_NE(a->technik->prihlaseni->klient(), nullptr);
  a->technik->konzole->nactiStrojeSHlasenim(false);
  ASSERT_EQ(a->technik->konzole->stroje().size(), 2u);
  aplikace::napojHackyRelaci(a);
  aplikace::zapojNahravani(*a);
  const portal::Klient& klient = *a->technik->prihlaseni->klient();
  auto stav = [](const aplikace::RelacePtr& r) {
    std::lock_guard z(r->nahr.zamek);
    return r->nahr.stav;
  };

  auto s1 = std::make_unique<Sezeni>(*a, klient, 1, "Červený");
  ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 20s));
  s1->spustVysilac(sluzba.adresa(), "nahravani-1", prvni.jmeno(), {"-nahravat"});
  ASSERT_TRUE(testy::pockej([&] { return stav(s1->r) == 2; }, 30s)) << s1->vysilac->oba();
  ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/relace/10/zaznamy") == 1; }, 20s));
  EXPECT_EQ(zaklad::ctiJson(portal.pozadavky().back().telo).value_or(zaklad::Json{}).value("souhlas", ""), "pravo");
  // A few seconds of picture, then the session ends: the recording stops and its upload finishes.
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(s1->r->nahr.zamek);
        return s1->r->nahr.text.starts_with("Nahrává se 0:03");
      },
      30s));
  aplikace::zavriRelaci(*a, s1->r);
  s1->vlakno.join();
  EXPECT_EQ(stav(s1->r), 0);
  ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/zaznamy/7/konec") == 1; }, 30s));
  s1.reset();

  const std::string soubor = slozka / "zaznam.mkv";
  std::ofstream(soubor, std::ios::binary) << jakoCelek(m, kusy);
  std::string vystup;
  ASSERT_EQ(testy::spustNaDispleji("",
                                   {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "csv=p=0", soubor},
                                   &vystup),
            0);
  EXPECT_EQ(vystup, "h264,640,480\n");

  // Machine 2: the toggle asks, the machine answers that it cannot show it; nothing is recorded.
  auto s2 = std::make_unique<Sezeni>(*a, klient, 2, "Modrý");
  ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/stroje/2/relace") == 1; }, 20s));
  s2->spustVysilac(sluzba.adresa(), "nahravani-2", druhy.jmeno());
  ASSERT_TRUE(testy::pockej([&] { return s2->r->odKdy.load() != 0; }, 30s)) << s2->vysilac->oba();
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard z(s2->r->nahr.zamek);
        return static_cast<bool>(s2->r->nahr.posli);
      },
      20s));
  // The machine may answer before the test looks, so the asking state is seen through the request
  // counter the toggle moved on, not as state 1.
  const auto zadosti = [&] {
    std::lock_guard z(s2->r->nahr.zamek);
    return s2->r->nahr.zadost;
  };
  const auto pred = zadosti();
  aplikace::prepniNahravaniRelace(*a, s2->r);
  EXPECT_GT(zadosti(), pred);
  ASSERT_TRUE(testy::pockej([&] { return stav(s2->r) == 0; }, 20s));
  aplikace::zavriRelaci(*a, s2->r);
  s2.reset();
  EXPECT_EQ(portal.pocetNa("POST /api/aplikace/relace/20/zaznamy"), 0u);
  // The finished upload took its files away, and the refusal made none.
  EXPECT_TRUE(testy::pockej([&] {
    std::error_code e;
    return std::filesystem::is_empty(slozka / "data/vorlanex/zaznamy", e);
  }));
  portal::NastavSlozkuTokenu({});
}

// Every session the console ran reports its end to the portal, however it ended: its tab closed,
// the technician signed out, or the application's window closed while it ran. Each machine's
// transmitter starts once the portal granted the session; a session counts as running once the
// portal heard so (after its first picture).
TEST(KonecRelace, KazdyKonecDojdePortalu) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vkr", "10.206.0.1/24"));

  Displeje x;
  ASSERT_TRUE(x.pripravene());
  testy::DocasnaSlozka slozka;
  testy::Promenna data("XDG_DATA_HOME", slozka / "data");
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    const std::string co = p.metoda + " " + p.cesta;
    std::smatch m;
    // The customer side of the same window gets its number and waits: a refused announcement would
    // be retried with its own notice on the status line the machine's reason is read from.
    if (co == "POST /api/jednorazova/ohlas") return testy::Odpoved::json(R"({"kod":"123456789","tajemstvi":"t"})");
    if (co == "POST /api/jednorazova/cekam") {
      auto o = testy::Odpoved::json(R"({"stav":"ceka"})");
      o.zpozdeni = 100ms;
      return o;
    }
    if (co == "GET /api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
    if (co == "POST /api/aplikace/prihlaseni") return testy::Odpoved::json(R"({"token":"tok","jmeno":"Jana"})");
    if (co == "GET /api/aplikace/stroje") {
      return testy::Odpoved::json(
          R"({"stroje":[{"id":1,"nazev":"Karta","dostupny":true},)"
          R"({"id":2,"nazev":"Odhlášení","dostupny":true},{"id":3,"nazev":"Okno","dostupny":true},)"
          R"({"id":4,"nazev":"Stroj končí","dostupny":true}]})");
    }
    if (std::regex_match(co, m, std::regex("POST /api/aplikace/stroje/([0-9]+)/relace"))) {
      return testy::Odpoved::json(fmt::format(R"({{"id":{}0,"relace":"konec-{}","sluzba":"{}","klic":"klic-relace"}})",
                                              m[1].str(), m[1].str(), sluzba.adresa()));
    }
    if (std::regex_match(co, std::regex("POST /api/aplikace/relace/[0-9]+/(bezi|konec)"))) {
      return testy::Odpoved::json(R"({"duvod":""})");
    }
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });
  // The machine's session from its row in the console until the portal heard it runs.
  std::vector<std::unique_ptr<testy::Program>> vysilace;
  auto pripojSe = [&](int stroj, const std::string& displej, const std::vector<std::string>& navic = {}) {
    okno::strojVybranZOkna(stroj);
    if (!testy::pockej([&] { return portal.pocetNa(fmt::format("POST /api/aplikace/stroje/{}/relace", stroj)) == 1; },
                       20s)) {
      return false;
    }
    vysilace.push_back(vysilacStroje(sluzba.adresa(), fmt::format("konec-{}", stroj), displej, navic));
    return testy::pockej([&] { return portal.pocetNa(fmt::format("POST /api/aplikace/relace/{}0/bezi", stroj)) == 1; },
                         30s);
  };
  auto konec = [&](int stroj) {
    return testy::pockej([&] { return portal.pocetNa(fmt::format("POST /api/aplikace/relace/{}0/konec", stroj)) == 1; },
                         30s);
  };

  testy::Promenna runtime("XDG_RUNTIME_DIR", slozka / "beh");
  ASSERT_EQ(::mkdir((slozka / "beh").c_str(), 0700), 0);
  AplikaceVProcesu a(x.technik.jmeno(), slozka / "profil");
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  a.spust(portal.adresa());
  ASSERT_TRUE(odemceno(a));

  // The tab's cross.
  ASSERT_TRUE(pripojSe(1, x.prvni.jmeno())) << a.log() << vysilace.back()->oba();
  okno::zavritZalozkuZOkna(0, 0);
  EXPECT_TRUE(konec(1)) << a.log();

  // The machine ends it (its customer ended the support, as the service tells it): the tab goes
  // with the machine, not after a restore that waits for a peer that is gone, and the technician
  // reads the machine's reason (this portal gives no verdict of its own).
  ASSERT_TRUE(pripojSe(4, x.druhy.jmeno(), {"-pokyny"})) << a.log() << vysilace.back()->oba();
  vysilace.back()->napis("vorlanex-konec:zakaznik\n");
  EXPECT_EQ(vysilace.back()->pockej(30s), 3) << vysilace.back()->oba();
  EXPECT_TRUE(konec(4)) << a.log();
  const std::string proc = "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace";
  EXPECT_TRUE(testy::pockej([&] {
    okno::HlavniOkno* h = a.hlavni->hlavni();
    std::lock_guard z(h->zamekStavu());
    return std::string(h->stav().stavText.pohled()) == proc;
  })) << a.log();
  EXPECT_EQ(a.log().find("obnovuji spojení"), std::string::npos) << a.log();

  // Signing out, confirmed in the window's question, while the session runs.
  ASSERT_TRUE(pripojSe(2, x.druhy.jmeno())) << a.log() << vysilace.back()->oba();
  okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::OdhlasitKonzoli));
  ASSERT_TRUE(testy::pockej([&] { return a.hlavni->otazkaOtevrena(); }));
  okno::chceOdpovedNaOtazkuZOkna(0, 0);
  EXPECT_TRUE(konec(2)) << a.log();
  ASSERT_TRUE(odemceno(a, false)) << a.log();

  // Signed in again; the window closed while the session runs. A row is chosen once the new
  // sign-in's list is there.
  okno::chcePrihlasitHeslemZOkna("jana@firma.cz", "heslo", 1);
  ASSERT_TRUE(odemceno(a));
  ASSERT_TRUE(stroju(a, 4)) << a.log();
  ASSERT_TRUE(pripojSe(3, x.prvni.jmeno())) << a.log() << vysilace.back()->oba();
  EXPECT_EQ(a.zavri(), 0);
  EXPECT_TRUE(konec(3)) << a.log();

  // Each end went with the note of a clean end, none as a lost connection; none was left unsaid.
  for (const auto& p : portal.pozadavky()) {
    if (p.cesta.ends_with("/konec")) {
      const zaklad::Json telo = zaklad::ctiJson(p.telo).value_or(zaklad::Json{});
      EXPECT_EQ(telo.value("poznamka", ""), "Relace skončila.") << p.cesta;
      EXPECT_FALSE(telo.contains("duvod_kod")) << p.cesta << " " << p.telo;
    }
  }
  EXPECT_EQ(a.log().find("konec relace se nepodařilo ohlásit"), std::string::npos) << a.log();
  for (auto& v : vysilace) {
    v->pockej(20s);
    v->zabij();
  }
}

// The portal has the recording whole: every piece, a picture of the machine's screen size and the
// length in its header.
void jeCelyZaznam(const std::string& obsah, const std::string& soubor) {
  std::ofstream(soubor, std::ios::binary) << obsah;
  std::string vystup;
  ASSERT_EQ(testy::spustNaDispleji("",
                                   {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height:format=duration", "-of", "csv=p=0", soubor},
                                   &vystup),
            0);
  EXPECT_TRUE(vystup.starts_with("h264,640,480\n")) << vystup;
  EXPECT_EQ(vystup.find("N/A"), std::string::npos) << vystup;
}

// The application closed while a session records: the recording is written to its end (the state
// knows its length) and let go, and the next start sends it whole and finishes it at the portal.
// The first run's portal takes no piece, so nothing of the upload could finish there. A 20 s break
// of the link before the close leaves a recording that is still whole. With the machine's
// transmitter killed instead, the session ends as a lost connection once the restore gives up, and
// the same run sends the recording whole.
enum class KonecNahravky { Zavreni, VypadekAZavreni, ZabityVysilac };

void nahravkaPoKonci(KonecNahravky konec, const char* veth, const char* adresa) {
  const bool zabityVysilac = konec == KonecNahravky::ZabityVysilac;
  ASSERT_TRUE(pripravProstor(veth, adresa));

  Displeje x;
  ASSERT_TRUE(x.pripravene());
  testy::DocasnaSlozka slozka;
  testy::Promenna data("XDG_DATA_HOME", slozka / "data");
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");
  std::mutex m;
  std::map<std::int64_t, std::string> kusy;
  std::atomic<bool> bratKusy = false;
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    const std::string co = p.metoda + " " + p.cesta;
    std::smatch s;
    if (co == "GET /api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
    if (co == "GET /api/aplikace/stroje") {
      return testy::Odpoved::json(
          R"({"stroje":[{"id":1,"nazev":"Červený","dostupny":true,"automaticky_nahravat":true}]})");
    }
    if (co == "POST /api/aplikace/stroje/1/relace") {
      return testy::Odpoved::json(
          fmt::format(R"({{"id":10,"relace":"nahravani-1","sluzba":"{}","klic":"klic-relace"}})", sluzba.adresa()));
    }
    if (co == "POST /api/aplikace/relace/10/bezi" || co == "POST /api/aplikace/relace/10/konec") {
      return testy::Odpoved::json(R"({"duvod":""})");
    }
    if (co == "POST /api/aplikace/relace/10/zaznamy") return testy::Odpoved::json(R"({"id":7,"kus_bajtu":4096})");
    if (std::regex_match(co, s, std::regex("PUT /api/aplikace/zaznamy/7/kusy/([0-9]+)"))) {
      if (!bratKusy) return testy::Odpoved::json(R"({"error":"údržba"})", 503);
      std::lock_guard g(m);
      kusy[std::stoll(s[1])] = p.telo;
      return testy::Odpoved::json("{}");
    }
    if (co == "POST /api/aplikace/zaznamy/7/konec") return testy::Odpoved::json("{}");
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });
  // The profile's own recordings folder.
  const std::string zaznamy = slozka / ("data/vorlanex/zaznamy/" + aplikace::jmenoProfilu(slozka / "profil"));
  auto stavy = [&] {
    std::vector<zaklad::Json> v;
    std::error_code e;
    for (const auto& f : std::filesystem::directory_iterator(zaznamy, e)) {
      if (f.path().extension() != ".json") continue;
      std::ifstream i(f.path());
      std::stringstream t;
      t << i.rdbuf();
      v.push_back(zaklad::ctiJson(t.str()).value_or(zaklad::Json{}));
    }
    return v;
  };

  testy::Promenna runtime("XDG_RUNTIME_DIR", slozka / "beh");
  ASSERT_EQ(::mkdir((slozka / "beh").c_str(), 0700), 0);
  std::unique_ptr<testy::Program> v;
  std::int64_t delka = 0;
  {
    AplikaceVProcesu a(x.technik.jmeno(), slozka / "profil");
    ASSERT_TRUE(portal::UlozToken("tajny-token"));
    a.spust(portal.adresa());
    ASSERT_TRUE(odemceno(a));
    okno::strojVybranZOkna(1);
    ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/stroje/1/relace") == 1; }, 20s));
    // The machine records automatically, its customer allowed it by a standing right.
    v = vysilacStroje(sluzba.adresa(), "nahravani-1", x.prvni.jmeno(), {"-nahravat"});
    // Recording: the first piece is due (and refused).
    ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("PUT /api/aplikace/zaznamy/7/kusy/0") >= 1; }, 30s))
        << a.log() << v->oba();
    if (konec == KonecNahravky::VypadekAZavreni) {
      testy::ZahazovaniUdp zahazovani;
      ASSERT_TRUE(zahazovani.ok());
      ASSERT_TRUE(zahazovani.nastav(100));
      std::this_thread::sleep_for(20s);
      ASSERT_TRUE(zahazovani.nastav(0));
      // The session carries on, back by itself or restored.
      ASSERT_TRUE(testy::pockej(
          [&] {
            const std::string l = a.log();
            return l.find("✓ spojení i obraz se vrátily samy, obnova končí") != std::string::npos ||
                   l.find("✓ spojení obnoveno") != std::string::npos;
          },
          120s))
          << a.log() << v->oba();
    }
    if (zabityVysilac) {
      v->zabij();
      bratKusy = true;
      ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/zaznamy/7/konec") == 1; }, 240s))
          << a.log();
      EXPECT_NE(a.log().find("nahrávání: relace se strojem 1 skončila, záznam se dopošle na portál"), std::string::npos)
          << a.log();
      for (const auto& p : portal.pozadavky()) {
        if (p.cesta == "/api/aplikace/zaznamy/7/konec") {
          EXPECT_GT(zaklad::ctiJson(p.telo).value_or(zaklad::Json{}).value("delka_ms", std::int64_t{0}), 0);
        }
      }
    }
    EXPECT_EQ(a.zavri(), 0);
    if (zabityVysilac) {
      EXPECT_TRUE(testy::pockej([&] { return stavy().empty(); }, 10s));
      return jeCelyZaznam(jakoCelek(m, kusy), slozka / "zaznam.mkv");
    }
    EXPECT_NE(a.log().find("nahrávání: relace se strojem 1 skončila, záznam se dopošle na portál"), std::string::npos)
        << a.log();
    // What stays for the next start: the whole recording with its length.
    const auto s = stavy();
    ASSERT_EQ(s.size(), 1u) << a.log();
    EXPECT_TRUE(s[0].value("zastaveno", false));
    EXPECT_EQ(s[0].value("zaznam", 0), 7);
    delka = s[0].value("delka_ms", std::int64_t{0});
    EXPECT_GT(delka, 0);
  }
  v->pockej(20s);
  v->zabij();

  bratKusy = true;
  AplikaceVProcesu a(x.technik.jmeno(), slozka / "profil");
  a.spust(portal.adresa());
  ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/zaznamy/7/konec") == 1; }, 30s)) << a.log();
  EXPECT_NE(a.log().find("záznam: dopošle se nedokončená nahrávka relace 10"), std::string::npos) << a.log();
  for (const auto& p : portal.pozadavky()) {
    if (p.cesta == "/api/aplikace/zaznamy/7/konec") {
      EXPECT_EQ(zaklad::ctiJson(p.telo).value_or(zaklad::Json{}).value("delka_ms", std::int64_t{0}), delka);
    }
  }
  EXPECT_EQ(a.zavri(), 0);
  EXPECT_TRUE(stavy().empty());
  jeCelyZaznam(jakoCelek(m, kusy), slozka / "zaznam.mkv");
}

TEST(KonecRelace, NahravaniPreruseneKoncemAplikaceSeDoposle) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  nahravkaPoKonci(KonecNahravky::Zavreni, "vkn", "10.207.0.1/24");
}

TEST(KonecRelace, NahravaniSeZabitymVysilacemSeDoposle) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  nahravkaPoKonci(KonecNahravky::ZabityVysilac, "vkz", "10.207.1.1/24");
}

TEST(KonecRelace, NahravaniPoVypadkuLinkyZustaneCele) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  nahravkaPoKonci(KonecNahravky::VypadekAZavreni, "vkv", "10.207.2.1/24");
}

// ---- Every way a session ends, on both sides ----

// The threads of this process now, and their names; those that live for the process once they were
// first needed aside: the SCTP stack's (after the first connection), the clipboard's (after the
// first mirrored session) and the one that starts child processes (after the first one-off session).
std::pair<std::size_t, std::string> vlakna() {
  std::size_t n = 0;
  std::string jmena;
  std::error_code e;
  for (std::filesystem::directory_iterator it("/proc/self/task", e), konec; !e && it != konec; it.increment(e)) {
    std::string jmeno = obsahSouboru(it->path() / "comm");
    if (!jmeno.empty() && jmeno.back() == '\n') jmeno.pop_back();
    if (jmeno.starts_with("SCTP") || jmeno == "schranka" || jmeno == "spoustec") continue;
    ++n;
    jmena += " " + jmeno;
  }
  return {n, jmena};
}
std::size_t vlaken() { return vlakna().first; }

// Whether `klavesa` is down on X display `displej`, as the server keeps it.
bool drzenaNa(const std::string& displej, KeySym klavesa) {
  Display* d = XOpenDisplay(displej.c_str());
  if (!d) return false;
  char mapa[32] = {};
  XQueryKeymap(d, mapa);
  const KeyCode kc = XKeysymToKeycode(d, klavesa);
  XCloseDisplay(d);
  return kc != 0 && ((mapa[kc / 8] >> (kc % 8)) & 1);
}

// `co` into file `jmeno` of folder `kde`, whole at once.
void zapisSoubor(const std::string& kde, const std::string& jmeno, const std::string& co) {
  std::ofstream(kde + "/" + jmeno + "~") << co;
  std::filesystem::rename(kde + "/" + jmeno + "~", kde + "/" + jmeno);
}

// What the technician sees: the window's tabs and its status line, and the machines it lists; and
// the name on the customer side's request screen.
struct PohledOkna {
  int zalozek = -1, stroju = 0;
  std::string stav, zadost;
};
PohledOkna pohledOkna() {
  const auto o = std::dynamic_pointer_cast<okno::OknoAplikace>(okno::detail::okno());
  okno::HlavniOkno* h = o ? o->hlavni() : nullptr;
  if (!h) return {};
  std::lock_guard z(h->zamekStavu());
  return {h->stav().pocetZalozek, h->stav().pocetStroju, std::string(h->stav().stavText.pohled()),
          std::string(h->stav().zadost.pohled())};
}

// The application of KonecRelace.ObeStrany in a process of its own, as the program runs it (the
// window layer's own start, its stop signals): this test program started again with
// VORLANEX_KONEC_PROFIL set (and its one-off transmitter VORLANEX_KONEC_VYSILAC, when set). Once its console lists the
// machine it connects to it; the action the test writes into "akce" of the folder VORLANEX_KONEC_KDE is done in the
// window ("karta": the tab's cross, "odhlaseni": sign-out confirmed, "ukoncit": the customer side's "Ukončit sezení"),
// once "zvuk" is there the session's sound is the technician's alone, once "povolit" is there the
// customer side lets the first request in, once "pozvanka" is there the customer side's invitation
// code is typed, and once "verze" is there the footer's new version is
// clicked (the build is a released one with VORLANEX_KONEC_VERZE set). With VORLANEX_KONEC_POSTY
// set, updates are posted to the window all the time; with VORLANEX_KONEC_DRUHY, a second SIGTERM
// comes once the start returned. Meanwhile "pohled" there holds the tab count and
// the status line, "pohledy" every such pair in turn, "zadost" the name on the request screen once
// one was shown, and "okno" the window's id. It ends with the start's exit code,
// or 4 when a thread the start made still runs after it returned.
class AplikaceKonce : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* profil = std::getenv("VORLANEX_KONEC_PROFIL");
    if (!profil) return;
    const std::string portal = std::getenv("VORLANEX_KONEC_PORTAL"), kde = std::getenv("VORLANEX_KONEC_KDE");
    // A released build, which a later one on the portal may update.
    if (std::getenv("VORLANEX_KONEC_VERZE")) verze::NastavVestavene({"1.0.0", "aaaa1111", "2026-01-01T00:00:00Z"});
    zaklad::nastavSouborCA(std::getenv("VORLANEX_KONEC_CA"));
    portal::NastavSlozkuTokenu(profil);
    const std::size_t predtim = vlaken();
    static std::atomic<bool> skoncila{false};
    std::thread([kde] {
      if (!testy::pockej([] { return okno::PopisovacOkna() != 0 && pohledOkna().stroju == 1; }, 60s)) return;
      zapisSoubor(kde, "okno", std::to_string(okno::PopisovacOkna()));
      okno::strojVybranZOkna(1);
      bool hotovo = false, zvuk = false, verze = false, povoleno = false, pozvanka = false;
      // Posts in flight whenever the X server may go: the portal's state and the status line.
      std::jthread posty;
      if (std::getenv("VORLANEX_KONEC_POSTY")) {
        posty = std::jthread([](std::stop_token stop) {
          // Letters of many scripts, more than the glyph caches keep, so that paints keep sending
          // glyphs to the X server.
          std::vector<std::string> pismena;
          for (char32_t k = 0x100; k < 0x1400; ++k) {
            if (k >= 0x800 && k < 0x900) continue;
            std::string u;
            if (k < 0x800) {
              u += static_cast<char>(0xC0 | (k >> 6));
            } else {
              u += static_cast<char>(0xE0 | (k >> 12));
              u += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
            }
            u += static_cast<char>(0x80 | (k & 0x3F));
            pismena.push_back(u);
          }
          for (std::size_t i = 0; !stop.stop_requested() && !skoncila; ++i) {
            okno::NastavStavServeru(static_cast<int>(i % 3));
            std::string text = "stav ";
            for (std::size_t j = 0; j < 40; ++j) text += pismena[(i * 40 + j) % pismena.size()];
            okno::Stav(text);
            std::this_thread::sleep_for(1ms);
          }
        });
      }
      std::string predtim;
      while (!skoncila) {
        const auto p = pohledOkna();
        zapisSoubor(kde, "pohled", fmt::format("{}\n{}", p.zalozek, p.stav));
        // Every view in turn: a line the next one replaced still counts as read.
        if (const std::string radek = fmt::format("{}\t{}\n", p.zalozek, p.stav); radek != predtim) {
          std::ofstream(kde + "/pohledy", std::ios::app) << radek;
          predtim = radek;
        }
        if (!p.zadost.empty()) zapisSoubor(kde, "zadost", p.zadost);
        const std::string akce = obsahSouboru(kde + "/akce");
        if (!hotovo && akce == "karta") okno::zavritZalozkuZOkna(0, 0);
        if (!hotovo && akce == "ukoncit") okno::chceUkoncitZOkna();
        if (!hotovo && akce == "odhlaseni") {
          okno::nastaveniZOkna(okno::idNastaveni(okno::Nastaveni::OdhlasitKonzoli));
          if (testy::krok(kde + "/selhani", "otázka na odhlášení", [] {
                const auto o = std::dynamic_pointer_cast<okno::OknoAplikace>(okno::detail::okno());
                return !o || o->otazkaOtevrena();
              })) {
            okno::chceOdpovedNaOtazkuZOkna(0, 0);
          }
        }
        hotovo = hotovo || !akce.empty();
        // The customer side lets the technician's request in.
        if (!povoleno && std::filesystem::exists(kde + "/povolit")) {
          okno::rozhodlZOkna(1, 0, 1);
          povoleno = true;
        }
        // The customer side's typed invitation code.
        if (!pozvanka && std::filesystem::exists(kde + "/pozvanka")) {
          okno::chceKodPozvankyZOkna("k3m9x2p7q4");
          pozvanka = true;
        }
        // The footer's new version, clicked while the session runs.
        if (!verze && std::filesystem::exists(kde + "/verze")) {
          okno::chceNovouVerziZOkna();
          verze = true;
        }
        // The session's sound for the technician's ears only: the machine goes quiet meanwhile.
        if (!zvuk && std::filesystem::exists(kde + "/zvuk")) {
          okno::chceZvukZOkna(2);
          zvuk = true;
        }
        std::this_thread::sleep_for(50ms);
      }
    }).detach();
    std::vector<std::string> argumenty{"-portal", portal, "-profil", profil};
    if (const char* v = std::getenv("VORLANEX_KONEC_VYSILAC")) argumenty.insert(argumenty.end(), {"-vysilac", v});
    const int kod = aplikace::Spust(argumenty, {.spust = [](const std::vector<std::string>& a,
                                                            const std::string& j) { return okno::Aplikace(a, j); },
                                                .predej = {},
                                                .priprav = [](const std::string& j) { okno::PripravAplikaci(j); }});
    skoncila = true;
    // A second stop signal once the window is gone (a session manager that repeats itself) does not
    // cut the end short.
    if (std::getenv("VORLANEX_KONEC_DRUHY")) ::raise(SIGTERM);
    // Threads of a call that ended (a name look-up) may take a moment to go.
    if (!testy::pockej([&] { return vlaken() <= predtim; }, 10s)) {
      const auto [n, jmena] = vlakna();
      zapisSoubor(kde, "vlakna", fmt::format("po konci běží vláken {}, předtím {}:{}", n, predtim, jmena));
      std::_Exit(4);
    }
    std::_Exit(kod);
  }
};
[[maybe_unused]] ::testing::Environment* const aplikaceKonce = ::testing::AddGlobalTestEnvironment(new AplikaceKonce);

// How a session ends: on the technician's side (the tab's cross, sign-out, the window's close,
// SIGTERM to the application), or on the machine's, as its service and panel ask the transmitter
// (SIGTERM carrying the code: the customer's end, access revoked; a plain one: the service stops),
// or the link lost for good.
enum class Jak { Karta, Odhlaseni, Okno, Sigterm, Zakaznik, Pristup, Sluzba, Linka, Stroj, Jednorazova, XServer };
// The bounds of an end: a tab and the whole application (2 s and 12 s), with room for a loaded machine.
constexpr auto MezZalozky = 6s, MezAplikace = 16s;
struct RadekKonce {
  const char* nazev;
  Jak jak;
  bool stroj;  // the machine's transmitter runs and the session shows its picture; else it never answers
  const char* veth;
  const char* adresa;
  // The technician's side: the status line once the tab went (none when the application ends); its
  // beginning only when `zacatek` (and so the end report's note).
  std::string text;
  // The machine's side: its transmitter's exit code.
  int kodVysilace = 0;
  // The end report's note and reason code, and the portal's verdict in its answer.
  std::string poznamka = "Relace skončila.", kod = "", verdikt = "";
  // What the machine told the technician, as the application logs it; empty: nothing.
  std::string hlasi = "";
  // How long the tab may take to go (the link's grace period and restore for a lost link).
  std::chrono::seconds meze = MezZalozky;
  // Every datagram dropped from the start: the answer is stored, the connection never comes, and the
  // machine never learns of the end (its exit code is not looked at).
  bool bezSpojeni = false;
  // The machine's capture cannot start once the technician is connected (no X server behind its
  // display): it ends by itself, the bound counted from its exit.
  bool selze = false;
  // The customer side of the same window has a technician's request on screen, and the portal
  // does not answer the customer's answer.
  bool zadostZakaznika = false;
  // The customer side of the same window lets the request in: its one-off transmitter is the
  // machine the technician's tab connects to. The customer side's end report then gives this reason.
  bool jednorazova = false;
  const char* duvodZakaznika = "zakaznik";
  // While the session runs the portal has a later build, and the technician asks for it: the update
  // waits for the session's end (its download never ends here).
  bool drzenaAktualizace = false;
  // The portal never answers the session's request: no session is known, none is reported ended.
  bool tichaZadost = false;
  // The customer side of the same window types an invitation code, and the portal does not answer
  // its check.
  bool tichaPozvanka = false;
  // A second SIGTERM after the window went.
  bool druhySigterm = false;
  bool zacatek = false;
};

class ObeStrany : public ::testing::TestWithParam<RadekKonce> {};

// Every way a session ends, each on both sides: the tab goes (or the whole application, with no
// thread of it left) within its bound, the technician reads the end, the portal gets exactly one
// end report with the reason's code, and the machine's transmitter ends with its code, with the key
// the technician held released and the machine's sound given back. The bounds:
// 2 s for a tab and 12 s for the application, here with room for a loaded machine; a wait for the
// machine's offer (60 s) or for a lost link's restore would be far over them.
TEST_P(ObeStrany, KonecRelace) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  const RadekKonce& r = GetParam();
  ASSERT_TRUE(pripravProstor(r.veth, r.adresa));

  Displeje x;
  ASSERT_TRUE(x.pripravene());
  testy::DocasnaSlozka slozka;
  testy::Promenna data("XDG_DATA_HOME", slozka / "data");
  testy::Promenna runtime("XDG_RUNTIME_DIR", slozka / "beh");
  ASSERT_EQ(::mkdir((slozka / "beh").c_str(), 0700), 0);
  const std::string kde = slozka / "kde";
  ASSERT_TRUE(std::filesystem::create_directory(kde));
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");
  std::atomic<bool> zadostPoslana{false}, bezi{false};
  std::string adresaPortalu;
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    const std::string co = p.metoda + " " + p.cesta;
    if (co == "GET /api/aplikace/ja") {
      if (!r.drzenaAktualizace || !bezi) return testy::Odpoved::json(R"({"jmeno":"Jana"})");
      return testy::Odpoved::json(fmt::format(
          R"({{"jmeno":"Jana","sestaveni":{{"verze":"1.1.0","postaveno":"2026-06-01T00:00:00Z","soubor":"{}/sestaveni/nova","soucet":"{}"}}}})",
          adresaPortalu, std::string(64, '0')));
    }
    if (co == "GET /sestaveni/nova") {
      auto o = testy::Odpoved::json("{}");
      o.zpozdeni = 60s;
      return o;
    }
    if (co == "GET /api/aplikace/stroje") {
      return testy::Odpoved::json(R"({"stroje":[{"id":1,"nazev":"Stroj","dostupny":true}]})");
    }
    if (co == "POST /api/aplikace/stroje/1/relace") {
      auto o = testy::Odpoved::json(
          fmt::format(R"({{"id":10,"relace":"konec-1","sluzba":"{}","klic":"klic-relace"}})", sluzba.adresa()));
      if (r.tichaZadost) o.zpozdeni = 60s;
      return o;
    }
    if (co == "POST /api/aplikace/relace/10/bezi") {
      bezi = true;
      return testy::Odpoved::json(R"({"duvod":""})");
    }
    if (co == "POST /api/aplikace/relace/10/konec") {
      return testy::Odpoved::json(zaklad::Json{{"duvod", r.verdikt}}.dump());
    }
    // The customer side of the same window gets its number and waits, as with a real portal: a
    // refused announcement is retried (after 1 s, 2 s, 4 s…) with its own notice on the status
    // line the technician's end is read from.
    if (co == "POST /api/jednorazova/ohlas") return testy::Odpoved::json(R"({"kod":"123456789","tajemstvi":"t"})");
    if (co == "POST /api/jednorazova/cekam") {
      if ((r.zadostZakaznika || r.jednorazova) && zadostPoslana.exchange(true) == false) {
        return testy::Odpoved::json(R"({"stav":"zada","zadost_id":"z1","plati_vterin":60})");
      }
      auto o = testy::Odpoved::json(R"({"stav":"ceka"})");
      o.zpozdeni = 100ms;  // a short long poll: nobody asks
      return o;
    }
    if (co == "POST /api/jednorazova/odpoved" && r.jednorazova) {
      return testy::Odpoved::json(
          fmt::format(R"({{"id":77,"relace":"konec-1","sluzba":"{}","klic":"klic-relace"}})", sluzba.adresa()));
    }
    if (co == "POST /api/jednorazova/konec") return testy::Odpoved::json("{}");
    if (co == "GET /api/stroj/pozvanka/k3m9x2p7q4" && r.tichaPozvanka) {
      auto o = testy::Odpoved::json(R"({"kdo":"Jana"})");
      o.zpozdeni = 60s;
      return o;
    }
    if (co == "POST /api/jednorazova/odpoved") {
      auto o = testy::Odpoved::json("{}");
      o.zpozdeni = 60s;  // a portal that went silent
      return o;
    }
    return testy::Odpoved::json(R"({"error":"nic"})", 404);
  });
  adresaPortalu = portal.adresa();
  auto konce = [&] {
    std::vector<zaklad::Json> v;
    for (const auto& p : portal.pozadavky()) {
      if (p.metoda == "POST" && p.cesta == "/api/aplikace/relace/10/konec") {
        v.push_back(zaklad::ctiJson(p.telo).value_or(zaklad::Json{}));
      }
    }
    return v;
  };
  // The machine's sound (the application and the transmitter both reach it): a session for the
  // technician's ears only mutes it, and every end of the transmitter gives it back.
  testy::PulseServer zvuk;
  ASSERT_TRUE(zvuk.pripraven());
  const std::string profil = slozka / "profil";
  std::filesystem::create_directories(profil);
  portal::NastavSlozkuTokenu(profil);
  ASSERT_TRUE(portal::UlozToken("tajny-token"));
  portal::NastavSlozkuTokenu({});
  auto log = [&] { return obsahSouboru(profil + "/aplikace.log"); };

  testy::Promenna proProfil("VORLANEX_KONEC_PROFIL", profil);
  testy::Promenna proPortal("VORLANEX_KONEC_PORTAL", portal.adresa());
  testy::Promenna proKde("VORLANEX_KONEC_KDE", kde);
  testy::Promenna proCA("VORLANEX_KONEC_CA", testy::souborCA());
  std::optional<testy::Promenna> proVerzi, proVysilac, proDruhy;
  if (r.druhySigterm) proDruhy.emplace("VORLANEX_KONEC_DRUHY", "1");
  if (r.drzenaAktualizace) proVerzi.emplace("VORLANEX_KONEC_VERZE", "1");
  // The customer side's one-off transmitter: the program's own role, as the application next to it.
  if (r.jednorazova) {
    const std::string skript = slozka / "vysilac";
    std::ofstream(skript) << "#!/bin/sh\nexec '" << VORLANEX << "' vysilac \"$@\"\n";
    ASSERT_EQ(::chmod(skript.c_str(), 0755), 0);
    proVysilac.emplace("VORLANEX_KONEC_VYSILAC", skript);
  }
  const pid_t pid = tentoTestZnovu();
  ASSERT_GT(pid, 0);
  struct Uklid {
    pid_t pid;
    ~Uklid() {
      if (::kill(pid, 0) == 0) konecProcesu(pid, std::chrono::milliseconds(0));
    }
  } uklid{pid};
  const unsigned long okno = pockejNaOkno(kde + "/okno", 60s);
  ASSERT_NE(okno, 0u) << log();

  // The phase: the picture runs (the portal heard so), or the receiver waits for the machine's offer.
  ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/stroje/1/relace") == 1; }, 30s)) << log();
  std::unique_ptr<testy::Program> vysilac;
  std::optional<testy::ZahazovaniUdp> zahazovani;
  if (r.selze) {
    vysilac = vysilacStroje(sluzba.adresa(), "konec-1", ":65534");
    ASSERT_EQ(vysilac->pockej(60s), 1) << vysilac->oba();
    ASSERT_NE(vysilac->vystup().find("✓ kanál otevřen, posílám\n"), std::string::npos) << vysilac->oba();
  } else if (r.bezSpojeni) {
    zahazovani.emplace(testy::ZahazovaniUdp::Hak::Prichozi);
    ASSERT_TRUE(zahazovani->ok());
    ASSERT_TRUE(zahazovani->nastav(100));
    vysilac = vysilacStroje(sluzba.adresa(), "konec-1", x.prvni.jmeno());
    ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("PUT", "/vymena/konec-1/odpoved").empty(); }, 30s))
        << log() << vysilac->oba();
  } else if (r.stroj) {
    vysilac = vysilacStroje(sluzba.adresa(), "konec-1", x.prvni.jmeno());
    ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/relace/10/bezi") == 1; }, 30s))
        << log() << vysilac->oba();
    zapisSoubor(kde, "zvuk", "2");
    ASSERT_TRUE(testy::pockej([&] { return zvuk.ztlumeny(); }, 20s)) << vysilac->oba();
    // The technician holds Shift in the session's view (its own X input), so the machine holds it
    // too when the session ends.
    std::string plocha;
    ASSERT_TRUE(testy::pockej(
        [&] {
          plocha.clear();
          return testy::spustNaDispleji(x.technik.jmeno(),
                                        {"xdotool", "search", "--onlyvisible", "--class", "MorvakZobrazovac"},
                                        &plocha) == 0 &&
                 !plocha.empty();
        },
        20s))
        << log();
    plocha = plocha.substr(0, plocha.find('\n'));
    ASSERT_EQ(
        testy::spustNaDispleji(x.technik.jmeno(), {"xdotool", "windowfocus", "--sync", plocha, "keydown", "Shift_L"}),
        0);
    ASSERT_TRUE(testy::pockej([&] { return drzenaNa(x.prvni.jmeno(), XK_Shift_L); }, 20s)) << log() << vysilac->oba();
  } else if (r.tichaZadost) {
    // The request is on its way and stays there.
  } else if (r.jednorazova) {
    // The request screen, not its status line: the technician's own "Připojuji se…" may replace
    // that between two looks.
    ASSERT_TRUE(testy::pockej([&] { return obsahSouboru(kde + "/zadost") == "Servisní technik"; }, 30s))
        << obsahSouboru(kde + "/pohledy") << log();
    zapisSoubor(kde, "povolit", "1");
    ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/relace/10/bezi") == 1; }, 30s)) << log();
  } else {
    ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 30s)) << log();
  }
  if (r.drzenaAktualizace) {
    zapisSoubor(kde, "verze", "1");
    ASSERT_TRUE(testy::pockej(
        [&] {
          return obsahSouboru(kde + "/pohledy")
                     .find("Aktualizace počká na konec relace — výměna programu by ji ukončila.") != std::string::npos;
        },
        30s))
        << obsahSouboru(kde + "/pohledy") << log();
  }
  if (r.tichaPozvanka) {
    zapisSoubor(kde, "pozvanka", "1");
    ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("GET /api/stroj/pozvanka/k3m9x2p7q4") == 1; }, 30s)) << log();
  }
  if (r.zadostZakaznika) {
    // The request screen, not its status line: the technician's own "Připojuji se…" may replace
    // that between two looks.
    ASSERT_TRUE(testy::pockej([&] { return obsahSouboru(kde + "/zadost") == "Servisní technik"; }, 30s))
        << obsahSouboru(kde + "/pohledy") << log();
  }

  auto pozadejKonec = [&](int kod) {
    const sigval v{.sival_int = kod};
    return ::sigqueue(vysilac->pid(), SIGTERM, v) == 0;
  };
  switch (r.jak) {
    case Jak::Karta: zapisSoubor(kde, "akce", "karta"); break;
    case Jak::Odhlaseni: zapisSoubor(kde, "akce", "odhlaseni"); break;
    case Jak::Okno: ASSERT_TRUE(testy::zavriOkno(x.technik.jmeno(), okno)); break;
    case Jak::Sigterm: ASSERT_EQ(::kill(pid, SIGTERM), 0); break;
    case Jak::Zakaznik: ASSERT_TRUE(pozadejKonec(3)); break;
    case Jak::Pristup: ASSERT_TRUE(pozadejKonec(7)); break;
    case Jak::Sluzba: ASSERT_EQ(::kill(vysilac->pid(), SIGTERM), 0); break;
    case Jak::Linka:
      zahazovani.emplace(testy::ZahazovaniUdp::Hak::Prichozi);
      ASSERT_TRUE(zahazovani->ok());
      ASSERT_TRUE(zahazovani->nastav(100));
      break;
    case Jak::Stroj: break;
    case Jak::Jednorazova: zapisSoubor(kde, "akce", "ukoncit"); break;
    case Jak::XServer: x.technik.zastav(); break;
  }
  const bool aplikaceKonci = r.jak == Jak::Okno || r.jak == Jak::Sigterm || r.jak == Jak::XServer;
  if (aplikaceKonci) {
    const auto stav = konecProcesu(pid, MezAplikace);
    ASSERT_TRUE(stav) << "aplikace neskončila do " << zaklad::trvani(MezAplikace) << "\n" << log();
    EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0)
        << "stav " << *stav << " " << obsahSouboru(kde + "/vlakna") << "\n"
        << log();
  } else {
    std::string videt;
    EXPECT_TRUE(testy::pockej(
        [&] {
          videt = obsahSouboru(kde + "/pohledy");
          return videt.find("0\t" + r.text + (r.zacatek ? "" : "\n")) != std::string::npos;
        },
        r.meze))
        << videt << "\n"
        << obsahSouboru(kde + "/selhani") << log();
  }
  // Exactly one end report, with the reason's code.
  if (!r.tichaZadost) {
    ASSERT_TRUE(testy::pockej([&] { return !konce().empty(); }, MezAplikace)) << log();
  }
  if (r.zadostZakaznika) { EXPECT_EQ(portal.pocetNa("POST /api/jednorazova/odpoved"), 1u) << log(); }
  // The customer's end of the one-off help, reported as the customer's (or as what ended it).
  if (r.jednorazova) {
    ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/jednorazova/konec") == 1; }, MezAplikace))
        << log();
    for (const auto& p : portal.pozadavky()) {
      if (p.cesta == "/api/jednorazova/konec") {
        EXPECT_EQ(zaklad::ctiJson(p.telo).value_or(zaklad::Json{}).value("duvod", ""), r.duvodZakaznika);
      }
    }
  }
  // The update held for the session never started: the application quit.
  EXPECT_EQ(portal.pocetNa("GET /sestaveni/nova"), 0u) << log();
  if (!aplikaceKonci) {
    EXPECT_TRUE(testy::zavriOkno(x.technik.jmeno(), okno));
    const auto stav = konecProcesu(pid, MezAplikace);
    ASSERT_TRUE(stav) << log();
    EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0)
        << "stav " << *stav << " " << obsahSouboru(kde + "/vlakna") << "\n"
        << log();
  }
  const auto k = konce();
  ASSERT_EQ(k.size(), r.tichaZadost ? 0u : 1u) << log();
  if (!k.empty()) {
    if (r.zacatek) {
      EXPECT_TRUE(k[0].value("poznamka", "").starts_with(r.poznamka)) << k[0].value("poznamka", "");
    } else {
      EXPECT_EQ(k[0].value("poznamka", ""), r.poznamka);
    }
    EXPECT_EQ(k[0].value("duvod_kod", ""), r.kod);
  }
  EXPECT_EQ(log().find("konec relace se nepodařilo ohlásit"), std::string::npos) << log();
  if (!r.hlasi.empty()) { EXPECT_NE(log().find("relace: stroj 1 hlásí: " + r.hlasi), std::string::npos) << log(); }
  // A session its machine ended leaves no restore behind.
  if (r.jak != Jak::Linka) { EXPECT_EQ(log().find("obnovuji spojení"), std::string::npos) << log(); }
  // A transmitter that lost the link gives up by its own restore budget, which may end after the tab's.
  if (vysilac && !r.bezSpojeni) {
    EXPECT_EQ(vysilac->pockej(r.jak == Jak::Linka ? 150s : 20s), r.kodVysilace) << vysilac->oba();
    EXPECT_FALSE(zvuk.ztlumeny()) << "the machine stayed muted\n" << vysilac->oba();
    EXPECT_FALSE(drzenaNa(x.prvni.jmeno(), XK_Shift_L)) << "the machine still holds Shift\n" << vysilac->oba();
  }
}

// The X server goes away while updates are being posted to the window, first while the window
// paints its first screens, then while a session waits for its machine, then while a session shows
// the machine's picture: the application ends the normal way every time (no crash, no run marker
// left for the next start to call an unexpected end), and a session's end reaches the portal and
// the machine.
TEST(KonecRelace, XServerOdejde) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vok19", "10.208.19.1/24"));
  testy::Xvfb stroj{"640x480x24"};
  ASSERT_TRUE(stroj.bezi());
  for (int beh = 0; beh < 15; ++beh) {
    SCOPED_TRACE(beh);
    const bool relace = beh >= 5, obraz = beh >= 10;
    testy::SignalizacniSluzba sluzba;
    sluzba.prijimejKlic("klic-relace");
    testy::HttpsServer portal([&](const testy::Pozadavek& p) {
      const std::string co = p.metoda + " " + p.cesta;
      if (co == "GET /api/aplikace/ja") return testy::Odpoved::json(R"({"jmeno":"Jana"})");
      if (co == "GET /api/aplikace/stroje") {
        return testy::Odpoved::json(R"({"stroje":[{"id":1,"nazev":"Stroj","dostupny":true}]})");
      }
      if (co == "POST /api/aplikace/stroje/1/relace") {
        return testy::Odpoved::json(
            fmt::format(R"({{"id":10,"relace":"konec-1","sluzba":"{}","klic":"klic-relace"}})", sluzba.adresa()));
      }
      if (co == "POST /api/aplikace/relace/10/konec" || co == "POST /api/aplikace/relace/10/bezi") {
        return testy::Odpoved::json(R"({"duvod":""})");
      }
      return testy::Odpoved::json(R"({"error":"nic"})", 404);
    });
    testy::Xvfb x{"1280x1024x24"};
    ASSERT_TRUE(x.bezi());
    testy::Promenna displej{"DISPLAY", x.jmeno()};
    testy::DocasnaSlozka slozka;
    testy::Promenna data("XDG_DATA_HOME", slozka / "data");
    testy::Promenna runtime("XDG_RUNTIME_DIR", slozka / "beh");
    ASSERT_EQ(::mkdir((slozka / "beh").c_str(), 0700), 0);
    const std::string kde = slozka / "kde", profil = slozka / "profil";
    ASSERT_TRUE(std::filesystem::create_directory(kde));
    std::filesystem::create_directories(profil);
    portal::NastavSlozkuTokenu(profil);
    ASSERT_TRUE(portal::UlozToken("tajny-token"));
    portal::NastavSlozkuTokenu({});
    auto log = [&] { return obsahSouboru(profil + "/aplikace.log"); };
    auto konce = [&] {
      std::vector<zaklad::Json> v;
      for (const auto& p : portal.pozadavky()) {
        if (p.cesta == "/api/aplikace/relace/10/konec") v.push_back(zaklad::ctiJson(p.telo).value_or(zaklad::Json{}));
      }
      return v;
    };

    testy::Promenna proProfil("VORLANEX_KONEC_PROFIL", profil);
    testy::Promenna proPortal("VORLANEX_KONEC_PORTAL", portal.adresa());
    testy::Promenna proKde("VORLANEX_KONEC_KDE", kde);
    testy::Promenna proCA("VORLANEX_KONEC_CA", testy::souborCA());
    testy::Promenna proPosty("VORLANEX_KONEC_POSTY", "1");
    const pid_t pid = tentoTestZnovu();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testy::pockej([&] { return !obsahSouboru(kde + "/okno").empty(); }, 60s)) << log();
    if (relace) {
      ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 30s)) << log();
    }
    std::unique_ptr<testy::Program> vysilac;
    if (obraz) {
      vysilac = vysilacStroje(sluzba.adresa(), "konec-1", stroj.jmeno());
      ASSERT_TRUE(testy::pockej([&] { return portal.pocetNa("POST /api/aplikace/relace/10/bezi") > 0; }, 30s))
          << log() << vysilac->oba();
    }

    x.zastav();
    const auto stav = konecProcesu(pid, MezAplikace);
    ASSERT_TRUE(stav) << "aplikace neskončila do " << zaklad::trvani(MezAplikace) << "\n" << log();
    EXPECT_TRUE(WIFEXITED(*stav) && WEXITSTATUS(*stav) == 0)
        << "stav " << *stav << " " << obsahSouboru(kde + "/vlakna") << "\n"
        << log();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(profil + "/bezi.znamka"))) << log();
    // The session's end as the technician's record reads it: ended, no fault.
    if (relace) {
      const auto k = konce();
      ASSERT_EQ(k.size(), 1u) << log();
      EXPECT_EQ(k[0].value("poznamka", ""), "Relace skončila.") << log();
      EXPECT_EQ(k[0].value("duvod_kod", ""), "") << log();
    }
    // The machine hears the technician's end.
    if (vysilac) { EXPECT_EQ(vysilac->pockej(20s), 0) << vysilac->oba(); }
  }
}

INSTANTIATE_TEST_SUITE_P(
    KonecRelace, ObeStrany,
    ::testing::Values(RadekKonce{"Karta", Jak::Karta, true, "vok1", "10.208.1.1/24", "Relace skončila."},
                      RadekKonce{"Odhlaseni", Jak::Odhlaseni, true, "vok2", "10.208.2.1/24", "Relace skončila."},
                      RadekKonce{"Okno", Jak::Okno, true, "vok3", "10.208.3.1/24", ""},
                      RadekKonce{"Sigterm", Jak::Sigterm, true, "vok4", "10.208.4.1/24", ""},
                      RadekKonce{"NikdoKarta", Jak::Karta, false, "vok5", "10.208.5.1/24", "Relace skončila."},
                      RadekKonce{"NikdoOdhlaseni", Jak::Odhlaseni, false, "vok6", "10.208.6.1/24", "Relace skončila."},
                      RadekKonce{"NikdoOkno", Jak::Okno, false, "vok7", "10.208.7.1/24", ""},
                      RadekKonce{"NikdoSigterm", Jak::Sigterm, false, "vok8", "10.208.8.1/24", ""},
                      // The portal does not answer the session's request: the cross still closes at once.
                      RadekKonce{.nazev = "TichaZadostKarta",
                                 .jak = Jak::Karta,
                                 .stroj = false,
                                 .veth = "vok20",
                                 .adresa = "10.208.20.1/24",
                                 .text = "Relace skončila.",
                                 .tichaZadost = true},
                      RadekKonce{.nazev = "DruhySigterm",
                                 .jak = Jak::Sigterm,
                                 .stroj = false,
                                 .veth = "vok21",
                                 .adresa = "10.208.21.1/24",
                                 .druhySigterm = true},
                      // Waiting for the connection, which never comes.
                      RadekKonce{.nazev = "BezSpojeniKarta",
                                 .jak = Jak::Karta,
                                 .stroj = true,
                                 .veth = "vok13",
                                 .adresa = "10.208.13.1/24",
                                 .text = "Relace skončila.",
                                 .bezSpojeni = true},
                      RadekKonce{.nazev = "BezSpojeniSigterm",
                                 .jak = Jak::Sigterm,
                                 .stroj = true,
                                 .veth = "vok14",
                                 .adresa = "10.208.14.1/24",
                                 .bezSpojeni = true},
                      // The customer's end with the portal's verdict; access revoked and the service
                      // stopping with the machine's own word.
                      RadekKonce{.nazev = "Zakaznik",
                                 .jak = Jak::Zakaznik,
                                 .stroj = true,
                                 .veth = "vok10",
                                 .adresa = "10.208.10.1/24",
                                 .text = "Relaci ukončil zákazník.",
                                 .kodVysilace = 3,
                                 .verdikt = "zakaznik",
                                 .hlasi = "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace"},
                      RadekKonce{.nazev = "Pristup",
                                 .jak = Jak::Pristup,
                                 .stroj = true,
                                 .veth = "vok11",
                                 .adresa = "10.208.11.1/24",
                                 .text = "✗ přišel jsi o přístup k tomuto počítači, relace končí",
                                 .kodVysilace = 7,
                                 .hlasi = "✗ přišel jsi o přístup k tomuto počítači, relace končí"},
                      RadekKonce{.nazev = "Sluzba",
                                 .jak = Jak::Sluzba,
                                 .stroj = true,
                                 .veth = "vok12",
                                 .adresa = "10.208.12.1/24",
                                 .text = "✗ vzdálená podpora se na tomto počítači zastavuje, relace končí",
                                 .kodVysilace = 0,
                                 .hlasi = "✗ vzdálená podpora se na tomto počítači zastavuje, relace končí"},
                      // Lost for good: the transmitter gives up as the restore does (exit code 6).
                      RadekKonce{
                          .nazev = "Linka",
                          .jak = Jak::Linka,
                          .stroj = true,
                          .veth = "vok9",
                          .adresa = "10.208.9.1/24",
                          .text = "✗ Spojení se přerušilo — obnova se nepovedla ani po 2m0s. Zkus se připojit znovu.",
                          .kodVysilace = 6,
                          .poznamka = "Relace skončila chybou: spojení se přerušilo a nepodařilo se obnovit",
                          .kod = "ztrata_spojeni",
                          .meze = 240s},
                      // The machine fails once connected: the technician reads why at once, and the
                      // end report carries the same reason.
                      RadekKonce{.nazev = "Selhani",
                                 .jak = Jak::Stroj,
                                 .stroj = true,
                                 .veth = "vok15",
                                 .adresa = "10.208.15.1/24",
                                 .text = "✗ snímání se nerozjelo: ",
                                 .kodVysilace = 1,
                                 .poznamka = "Relace skončila chybou: snímání se nerozjelo: ",
                                 .hlasi = "✗ snímání se nerozjelo: ",
                                 .selze = true,
                                 .zacatek = true},
                      // The customer's "Ukončit sezení" in the application's one-off help.
                      RadekKonce{.nazev = "Jednorazova",
                                 .jak = Jak::Jednorazova,
                                 .stroj = false,
                                 .veth = "vok18",
                                 .adresa = "10.208.18.1/24",
                                 .text = "Relaci ukončil zákazník.",
                                 .verdikt = "zakaznik",
                                 .hlasi = "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace",
                                 .jednorazova = true},
                      // The X server goes away under the one-off help: the customer did not end it.
                      RadekKonce{.nazev = "JednorazovaBezX",
                                 .jak = Jak::XServer,
                                 .stroj = false,
                                 .veth = "vok38",
                                 .adresa = "10.208.38.1/24",
                                 .jednorazova = true,
                                 .duvodZakaznika = "chyba"},
                      // Quitting with an update held for the session's end.
                      RadekKonce{.nazev = "DrzenaAktualizace",
                                 .jak = Jak::Sigterm,
                                 .stroj = true,
                                 .veth = "vok17",
                                 .adresa = "10.208.17.1/24",
                                 .drzenaAktualizace = true},
                      // Quitting while the customer side's answer waits for a portal that went silent.
                      RadekKonce{.nazev = "TichyPortalJednorazove",
                                 .jak = Jak::Sigterm,
                                 .stroj = false,
                                 .veth = "vok16",
                                 .adresa = "10.208.16.1/24",
                                 .zadostZakaznika = true},
                      // Quitting while the customer side's invitation code waits for a silent portal.
                      RadekKonce{.nazev = "TichaPozvanka",
                                 .jak = Jak::Sigterm,
                                 .stroj = false,
                                 .veth = "vok37",
                                 .adresa = "10.208.37.1/24",
                                 .tichaPozvanka = true}),
    [](const ::testing::TestParamInfo<RadekKonce>& i) { return std::string(i.param.nazev); });

}  // namespace
