// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "okno/obrazovky/kresleni.hpp"
#include "okno/obrazovky/paleta.hpp"
#include "okno/skorapka/nabidka_x11.hpp"
#include "okno/skorapka/okno_ve_smycce_test.hpp"
#include "okno/skorapka/pilulka.hpp"
#include "okno/skorapka/tvar_x11.hpp"
#include "okno/skorapka/vytrzene.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"

namespace okno {
namespace {

struct Rgb {
  int r = -1, g = -1, b = -1;
};

bool blizko(Rgb a, platno::Barva b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 30; }

// One pixel of a window's screenshot (import), in the window's own coordinates.
Rgb pixel(unsigned long okno, int x, int y) {
  std::string vystup;
  const int kod = testy::spustNaDispleji(
      testy::displejProgramu(),
      {"import", "-window", std::to_string(okno), "-depth", "8", "-crop", fmt::format("1x1+{}+{}", x, y), "txt:-"},
      &vystup);
  Rgb c;
  const auto i = vystup.find(": (");
  if (kod != 0 || i == std::string::npos) return c;
  std::sscanf(vystup.c_str() + i + 3, "%d,%d,%d", &c.r, &c.g, &c.b);
  return c;
}

// A parent window standing for the main window, and a child over all of it that another
// connection owns, as the remote screen's video window is.
struct Okenka : ::testing::Test {
  std::unique_ptr<x11::Spojeni> ja, cizi;
  Display* d = nullptr;
  Window rodic = None, video = None;
  std::vector<std::function<bool(XEvent&)>> obsluhy;
  testy::ZachytLogu log;

  void SetUp() override {
    ASSERT_FALSE(testy::displejProgramu().empty());
    ja = x11::Spojeni::otevri();
    cizi = x11::Spojeni::otevri();
    ASSERT_TRUE(ja && cizi);
    d = ja->d();
    rodic = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, 0, 0xFFFFFF);
    XMapWindow(d, rodic);
    XSync(d, False);
    video = XCreateSimpleWindow(cizi->d(), rodic, 0, 0, 400, 300, 0, 0, 0x00FF00);
    XSelectInput(cizi->d(), video, ButtonPressMask);
    XMapWindow(cizi->d(), video);
    XSync(cizi->d(), False);
  }
  void TearDown() override {
    if (d) {
      XDestroyWindow(d, rodic);
      XSync(d, False);
    }
  }
  // Hands our connection's events to the handlers until `f` holds.
  bool dokud(const std::function<bool()>& f) {
    return testy::pockej([&] {
      XSync(d, False);
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        for (auto& o : obsluhy)
          if (o(e)) break;
      }
      return f();
    });
  }
  Window nejvyssi() {
    Window koren = None, r = None, *deti = nullptr;
    unsigned n = 0;
    XQueryTree(d, rodic, &koren, &r, &deti, &n);
    const Window w = n ? deti[n - 1] : None;
    if (deti) XFree(deti);
    return w;
  }
  void xdotool(std::vector<std::string> a) {
    a.insert(a.begin(), "xdotool");
    ASSERT_EQ(testy::spustNaDispleji(testy::displejProgramu(), a), 0);
  }
};

TEST(Tvar, ZaoblenyObdelnikMaKulateRohy) {
  const std::vector<XRectangle> r = zaoblenyObdelnik(100, 26, 26);
  ASSERT_EQ(r.size(), 26u);
  EXPECT_GT(r[0].x, 5);   // the top row starts well inside
  EXPECT_EQ(r[13].x, 0);  // the middle is full width
  EXPECT_EQ(r[13].width, 100);
  EXPECT_EQ(r[0].x, r[25].x);  // symmetric
  EXPECT_EQ(r[0].x + r[0].width, 100 - r[0].x);
}

TEST_F(Okenka, NabidkaNadVideemAMysVSouradnicichRodice) {
  std::optional<x11::Obdelnik> kde = x11::Obdelnik{50, 40, 120, 90};
  int najetoX = -1, pustenoX = -1, pustenoY = -1;
  OknoNabidky n(d, rodic, "VorlanexNabidka",
                {.obdelnik = [&] { return kde; },
                 .kresli =
                     [](platno::Platno& p, int w, int h) {
                       p.vypln({0, 0, w, h}, {255, 0, 0});
                     },
                 .najeti =
                     [&](int x, int) {
                       najetoX = x;
                       return false;
                     },
                 .pusteni = [&](int x, int y) { pustenoX = x, pustenoY = y; },
                 .obnovRodice = {},
                 .meritko = [] { return 1.0f; }},
                true);
  obsluhy.push_back([&](XEvent& e) { return n.udalost(e); });
  n.posad();
  ASSERT_NE(n.okno(), None);
  EXPECT_NE(testy::vlastnostOkna(n.okno(), "WM_CLASS").find("\"VorlanexNabidka\""), std::string::npos);
  ASSERT_TRUE(dokud([&] { return nejvyssi() == n.okno(); }));

  // The video raises itself (as it does when it is placed again): the menu comes back on top.
  XRaiseWindow(cizi->d(), video);
  XSync(cizi->d(), False);
  EXPECT_TRUE(dokud([&] { return nejvyssi() == n.okno(); }));

  EXPECT_TRUE(blizko(pixel(rodic, 50 + 60, 40 + 45), {255, 0, 0}));
  EXPECT_TRUE(blizko(pixel(rodic, 50, 40), {0, 255, 0}));  // a rounded corner shows what is below
  EXPECT_TRUE(blizko(pixel(rodic, 50 + 119, 40 + 89), {0, 255, 0}));

  xdotool({"mousemove", "60", "50"});
  EXPECT_TRUE(dokud([&] { return najetoX == 60; }));
  xdotool({"click", "1"});
  EXPECT_TRUE(dokud([&] { return pustenoX == 60 && pustenoY == 50; }));

  kde.reset();  // the menu closed
  n.posad();
  XWindowAttributes a{};
  XGetWindowAttributes(d, n.okno(), &a);
  EXPECT_EQ(a.map_state, IsUnmapped);
}

TEST_F(Okenka, PilulkaVRohuRelaceAKlikyPropousti) {
  zaklad::FalesneHodiny hodiny;
  StavKresleni s(hodiny);
  s.kresleniPripojOkno(1);
  s.obrazovka = obrazovka::Technik;
  s.pocetZalozek = 1;
  s.aktivniZalozka = 0;
  Pilulka p(d);
  obsluhy.push_back([&](XEvent& e) {
    p.udalost(e);
    return false;
  });
  ASSERT_TRUE(p.vytvor(rodic));
  EXPECT_NE(testy::vlastnostOkna(p.okno(), "WM_CLASS").find("\"VorlanexMetrika\""), std::string::npos);
  const OknaPilulky okna{.hlavni = rodic, .sirka = 400, .vyska = 300, .meritko = 1};

  p.umisti(s, okna);
  EXPECT_FALSE(p.videt());  // no text yet
  p.nastavText("30 fps · 4,2 Mb/s");
  p.umisti(s, okna);
  ASSERT_TRUE(p.videt());
  XWindowAttributes a{};
  XGetWindowAttributes(d, p.okno(), &a);
  EXPECT_EQ(a.height, 26);
  EXPECT_EQ(a.x + a.width, 400 - 20);
  EXPECT_EQ(a.y, 85 + (300 - 85) - 26 - 20);
  ASSERT_TRUE(dokud([&] { return nejvyssi() == p.okno(); }));

  // Opaque in the blended colours; rounded ends show the video.
  EXPECT_TRUE(blizko(pixel(rodic, a.x + 6, a.y + 13), barvy_pilulky::Pozadi));
  EXPECT_TRUE(blizko(pixel(rodic, a.x, a.y), {0, 255, 0}));

  // No input region: a click on the pill reaches the video below it.
  int n = -1, poradi = 0;
  XRectangle* r = XShapeGetRectangles(d, p.okno(), ShapeInput, &n, &poradi);
  if (r) XFree(r);
  EXPECT_EQ(n, 0);
  xdotool({"mousemove", std::to_string(a.x + a.width / 2), std::to_string(a.y + a.height / 2), "click", "1"});
  EXPECT_TRUE(testy::pockej([&] {
    XEvent e;
    return XCheckTypedWindowEvent(cizi->d(), video, ButtonPress, &e) == True;
  }));

  // Full screen: the header is 44 units; a files tab hides the pill; so does an empty text.
  s.celaObrazovka = true;
  p.umisti(s, okna);
  XGetWindowAttributes(d, p.okno(), &a);
  EXPECT_EQ(a.y, 44 + (300 - 44) - 26 - 20);
  s.zalozky[0].soubory = true;
  p.umisti(s, okna);
  EXPECT_FALSE(p.videt());
  s.zalozky[0].soubory = false;
  p.nastavText(std::nullopt);
  p.umisti(s, okna);
  EXPECT_FALSE(p.videt());
}

// The console's open menu in its window over the real frame: the pointer over a row highlights
// it through the main window's hit table, a release on it performs its id.
TEST(NabidkaHlavnihoOkna, NajetiARadekPodUvolnenim) {
  OknoVeSmycce w;
  ASSERT_TRUE(w.o);
  HlavniOkno* o = w.o.get();
  Kresleni k;
  std::vector<int> akce;
  auto n = nabidkaHlavnihoOkna(*o, k, [&](int id) { akce.push_back(id); });
  StavKresleni& s = o->stav();
  s.obrazovka = obrazovka::Technik;
  k.nastavMalire(obrazovka::Technik, [](Snimek& sn) {
    sn.s.kresleniPridejPolozkuNabidky("Jedna", "", 3042, false, false, "");
    sn.s.kresleniPridejPolozkuNabidky("Dvě", "", 3043, false, false, "");
    sn.s.obdelnikKotvy = {100, 40, 150, 44};
  });
  s.kresleniOtevriNabidku(idy::CipKvality);
  // The frame is laid out and its hit table filled in memory: its text on the window's X surface
  // would leave Cairo's per-display font data to LeakSanitizer.
  platno::Obraz ramec(1000, 700);
  o->nastavKresleni([&](platno::Platno& p, int sirka, int vyska) {
    k.kresleniKresli(s, o->zasahy(), ramec.platno(), sirka, vyska);
    p.vypln({0, 0, sirka, vyska}, {0, 0, 0});
    n->posad();
  });
  o->pevnaVelikost(1000, 700);
  w.spust();
  ASSERT_TRUE(w.cekej([&] { return n->videt(); }));
  const x11::Obdelnik r = w.pod([&] { return *n->obdelnik(); });
  const auto [x, y] = w.naObrazovce(n->okno(), r.sirka / 2, 21);
  EXPECT_EQ(testy::spustNaDispleji(w.displej, {"xdotool", "mousemove", std::to_string(x), std::to_string(y)}), 0);
  EXPECT_TRUE(w.cekej([&] { return o->zasahy().najeto() == 3042; }));
  EXPECT_EQ(testy::spustNaDispleji(w.displej, {"xdotool", "click", "1"}), 0);
  EXPECT_TRUE(w.cekej([&] { return akce == std::vector<int>{3042}; }));
  w.zavri();
}

TEST(MistoVytrzene, VelikostOrezanaPracovniPlochouAVystredena) {
  const x11::Obdelnik o = mistoVytrzene(1280, 720, 1.0f, {0, 0, 1366, 728});
  EXPECT_EQ(o.sirka, 1280);
  EXPECT_EQ(o.vyska, 728);  // 720 + 85 does not fit
  EXPECT_EQ(o.x, 43);
  EXPECT_EQ(o.y, 0);
  EXPECT_EQ(hlavickaVytrzene(1.5f), 128);  // 127.5 rounds up
}

TEST_F(Okenka, VytrzeneOknoHlasiMistoPodHlavickouAZavreniJenZada) {
  zaklad::FalesneHodiny hodiny;
  StavKresleni s(hodiny);
  s.kresleniPripojOkno(1);
  Zasahy z(s);
  // The work area the desktop publishes.
  const Window koren = DefaultRootWindow(d);
  const Atom wa = XInternAtom(d, "_NET_WORKAREA", False);
  const long plocha[4] = {10, 20, 1000, 700};
  XChangeProperty(d, koren, wa, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(plocha), 4);

  struct Hlaseni {
    Popisovac okno;
    int x, y, w, h;
  };
  std::vector<Hlaseni> hlaseni;
  int zadostiOKonec = 0;
  Pilulka pilulka(d);
  Vytrzene v(d, false, s, z,
             {.kresli =
                  [&](platno::Platno& p, int w, int h, float) {
                    z.zacniKresleni();
                    z.zaregistruj(125, {900, 10, 940, 40});  // the close button of the header
                    p.vypln({0, 0, w, h}, {30, 40, 50});
                  },
              .vytrzeno =
                  [&](Popisovac o, int x, int y, int w, int h) {
                    hlaseni.push_back({o, x, y, w, h});
                  },
              .velikost = [](int, int, int, int) {},
              .chceUkoncit = [&] { ++zadostiOKonec; }});
  obsluhy.push_back([&](XEvent& e) { return v.udalost(e); });

  v.vytvor(1280, 720, 1.0f);
  ASSERT_TRUE(v.existuje());
  ASSERT_EQ(hlaseni.size(), 1u);
  EXPECT_EQ(hlaseni[0].okno, v.okno());
  // No window manager here: the window maximises itself to the work area.
  EXPECT_EQ(hlaseni[0].x, 0);
  EXPECT_EQ(hlaseni[0].y, 85);
  EXPECT_EQ(hlaseni[0].w, 1000);
  EXPECT_EQ(hlaseni[0].h, 700 - 85);
  ASSERT_TRUE(dokud([&] { return v.videt(); }));
  XWindowAttributes a{};
  XGetWindowAttributes(d, v.okno(), &a);
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.width, 1000);
  EXPECT_NE(testy::vlastnostOkna(v.okno(), "WM_CLASS").find("\"VorlanexVytrzena\""), std::string::npos);
  EXPECT_NE(testy::vlastnostOkna(v.okno(), "_NET_WM_NAME").find("\"Relace\""), std::string::npos);
  EXPECT_TRUE(blizko(pixel(v.okno(), 500, 300), {30, 40, 50}));

  v.vytvor(800, 600, 1.0f);  // already there: reported again with an empty area
  ASSERT_EQ(hlaseni.size(), 2u);
  EXPECT_EQ(hlaseni[1].okno, v.okno());
  EXPECT_EQ(hlaseni[1].w, 0);
  EXPECT_EQ(hlaseni[1].h, 0);

  // The close button and the window manager's close request only ask the application.
  xdotool({"mousemove", "930", "45", "click", "1"});
  EXPECT_TRUE(dokud([&] { return zadostiOKonec == 1; }));
  x11::pozadejZavreni(d, v.okno());
  EXPECT_TRUE(dokud([&] { return zadostiOKonec == 2; }));
  EXPECT_TRUE(v.existuje());

  // The pill moves to the detached window with the session and comes back when it closes.
  ASSERT_TRUE(pilulka.vytvor(rodic));
  s.vytrzeno = true;
  s.pocetVytrzenych = 1;
  s.aktivniVytrzena = 0;
  pilulka.nastavText("60 fps");
  pilulka.umisti(s, {.hlavni = rodic,
                     .sirka = 400,
                     .vyska = 300,
                     .meritko = 1,
                     .vytrzene = v.okno(),
                     .sirkaVytrzene = v.sirka(),
                     .vyskaVytrzene = v.vyska(),
                     .meritkoVytrzene = 1});
  EXPECT_EQ(pilulka.rodic(), v.okno());
  EXPECT_TRUE(pilulka.videt());
  const Window okno = v.okno();
  v.zavri(&pilulka, rodic);
  EXPECT_FALSE(v.existuje());
  EXPECT_EQ(pilulka.rodic(), rodic);
  EXPECT_FALSE(pilulka.videt());
  x11::ZachytChyb past(d);
  XGetWindowAttributes(d, okno, &a);
  EXPECT_NE(past.kod(), 0);  // destroyed
  XDeleteProperty(d, koren, wa);
}

TEST(VytrzeneHlavnihoOkna, KreslenoSnimkemAHodinyJenSOknem) {
  auto o = HlavniOkno::vytvor({.displej = testy::displejProgramu()});
  ASSERT_TRUE(o);
  int hlaseni = 0;
  Kresleni k;
  o->stav().obrazovka = obrazovka::Technik;  // a session is detached from the console
  auto v = vytrzeneHlavnihoOkna(*o, k, {.vytrzeno = [&](Popisovac, int, int, int, int) { ++hlaseni; }});
  v->vytvor(800, 600, 1.0f);
  EXPECT_EQ(hlaseni, 1);
  // Painted by the detached frame entry: the dark look's background.
  XSync(o->displej(), False);
  const Rgb c = pixel(v->okno(), 400, 300);
  EXPECT_TRUE(blizko(c, rgb(paleta(Role::Pozadi, true)))) << c.r << "," << c.g << "," << c.b;
  EXPECT_TRUE(o->smycka().bezi(104));
  v->zavri(nullptr, o->okno());
  EXPECT_FALSE(o->smycka().bezi(104));
}

TEST_F(Okenka, NeuspechVytvoreniSeHlasi) {
  OknoNabidky n(d, 0x7FFFFF /* no such parent */, "VorlanexNabidka",
                {.obdelnik =
                     [] {
                       return std::optional(x11::Obdelnik{0, 0, 10, 10});
                     }},
                true);
  n.posad();
  EXPECT_EQ(n.okno(), None);
  const auto radky = log.radky();
  EXPECT_TRUE(std::any_of(radky.begin(), radky.end(),
                          [](const std::string& r) { return r.starts_with("okno: okénko nabídky nevzniklo ("); }));
}

}  // namespace
}  // namespace okno
