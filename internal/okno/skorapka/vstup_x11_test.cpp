// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "okno/skorapka/vstup_x11.hpp"

#include <X11/Xatom.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "okno/most/zokna.hpp"
#include "okno/zasahy/klik_test.hpp"
#include "okno/zasahy/idy.hpp"
#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"

namespace okno {
namespace {

using V = std::vector<std::string>;

// A window of our own under the test program's Xvfb, with the whole input path on it: xdotool
// works through XTEST, so everything it does arrives as injected input.
struct VstupPodX : ::testing::Test {
  std::unique_ptr<x11::Spojeni> spojeni = x11::Spojeni::otevri(testy::displejProgramu());
  Display* d = spojeni ? spojeni->d() : nullptr;
  Window w = None;
  zaklad::FalesneHodiny hodiny;
  std::unique_ptr<StavKresleni> s = std::make_unique<StavKresleni>(hodiny);
  std::unique_ptr<Zasahy> z = std::make_unique<Zasahy>(*s);
  HodnotySkorapky h;
  ZaznamSkorapky k;
  Dispecer dispecer{*s, *z, h, k};
  VstupOkna vstup{*s, *z, k, dispecer};
  std::unique_ptr<StavyOkna> stavy;
  std::unique_ptr<VstupX11> x;
  int znacek_ = 0;

  void SetUp() override {
    ASSERT_NE(d, nullptr);
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1200, 800, 0, 0, 0);
    XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask);
    XMapRaised(d, w);
    XEvent e;
    do XNextEvent(d, &e);
    while (e.type != MapNotify);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    s->kresleniPripojOkno(w);
    s->meritko = 1;
    z->zacniKresleni();
    stavy = std::make_unique<StavyOkna>(d, w, false);
    x = std::make_unique<VstupX11>(d, w, vstup, *z, *stavy);
    ASSERT_TRUE(x->funguje());
  }
  void TearDown() override {
    x.reset();
    if (d && w != None) XDestroyWindow(d, w);
    if (d) { EXPECT_EQ(spojeni->vezmiChybu(), 0); }
  }
  void prvek(int id, float l, float t, float r, float b) { z->zaregistruj(id, {l, t, r, b}); }
  // Runs xdotool and hands every event it caused to the input. xdotool ends by renaming the window:
  // the server handles its requests in order, so once that change shows here, every event its
  // input made is queued before it.
  void xdotool(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xdotool");
    const std::string znacka = "znacka " + std::to_string(++znacek_);
    argv.insert(argv.end(), {"set_window", "--name", znacka, std::to_string(w)});
    ASSERT_EQ(testy::spustNaDispleji(testy::displejProgramu(), argv), 0);
    bool videno = false;
    testy::vyckej([&] {
      while (!videno && XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == PropertyNotify && e.xproperty.atom == XA_WM_NAME) videno = true;
        else x->udalost(e);
      }
      return videno;
    });
    ASSERT_TRUE(videno) << "xdotool's marker never came";
  }
  std::vector<std::string> naOkne(int px, int py) {
    return {"mousemove", "--window", std::to_string(w), std::to_string(px), std::to_string(py)};
  }
  void klikni(int px, int py) {
    auto a = naOkne(px, py);
    a.insert(a.end(), {"click", "1"});
    xdotool(a);
  }
};

TEST_F(VstupPodX, XdotoolNaSouhlasuNicNeodpovi) {
  s->kresleniNastavObrazovku(obrazovka::DotazNahravani);
  prvek(idy::SouhlasNahravani(0), 100, 100, 300, 150);
  klikni(150, 120);
  EXPECT_EQ(z->najeto(), idy::SouhlasNahravani(0)) << "the pointer's move came through";
  xdotool({"key", "Escape"});
  EXPECT_FALSE(k.bylo("nahravani 1"));
  EXPECT_FALSE(k.bylo("nahravani 0"));
  // The same click by the local user answers.
  vstup.stisk({.x = 150, .y = 120});
  vstup.uvolneni({.x = 150, .y = 120});
  EXPECT_TRUE(k.bylo("nahravani 1"));

  // Elsewhere injected input acts like any other.
  s->kresleniNastavObrazovku(obrazovka::Domov);
  z->zacniKresleni();
  prvek(idy::OtevritInstalaci, 100, 100, 300, 150);
  klikni(150, 120);
  EXPECT_TRUE(k.bylo("instalace 0"));
}

TEST_F(VstupPodX, KlavesyAKolecko) {
  prvek(idy::OtevritInstalaci, 100, 100, 300, 150);
  prvek(idy::PoleCisla, 100, 200, 300, 250);
  xdotool(naOkne(600, 600));
  xdotool({"key", "Tab"});
  EXPECT_EQ(z->kresleniFokus(), idy::OtevritInstalaci);
  xdotool({"key", "Tab"});
  EXPECT_EQ(k.fokusovane(), NativniPole::Cislo);
  xdotool({"key", "shift+Tab", "Return"});
  EXPECT_EQ(z->kresleniFokus(), idy::OtevritInstalaci);
  EXPECT_TRUE(k.bylo("instalace 0"));

  s->kresleniNastavObrazovku(obrazovka::Technik);
  s->kresleniHledaniAktivni(true);
  xdotool({"key", "a", "b", "1"});
  xdotool({"key", "BackSpace"});
  EXPECT_EQ(s->kresleniHledaniText(), "ab");

  s->kresleniHledaniAktivni(false);
  s->sekce = 1;
  s->maxPosunStroju = 500, s->posunStroju = 100;
  xdotool({"click", "5"});  // a notch towards the user: three rows
  EXPECT_EQ(s->posunStroju, 100 + 3 * 48);
  // A consent screen's list does not move for it.
  s->kresleniNastavObrazovku(obrazovka::Pristup);
  s->mezPosunuPristupu = 500, s->posunPristupu = 100;
  xdotool({"click", "5"});
  EXPECT_EQ(s->posunPristupu, 100);
}

// Rows dragged from one pane onto the other's folder: a transfer.
TEST_F(VstupPodX, TahSouboruMysi) {
  std::mutex m;
  std::vector<std::string> prenosy;
  Obsluha o;
  o.ChcePrenos = [&](bool zeStroje, std::string jmeno, std::string slozka) {
    std::lock_guard zamek(m);
    prenosy.push_back(std::to_string(zeStroje) + " " + jmeno + " " + slozka);
  };
  Nastav(o);
  panelySouboru(*s, *z, 100);  // below the caption
  auto a = naOkne(50, 110);
  a.insert(a.end(), {"mousedown", "1"});
  for (int px : {150, 250}) {
    const auto tam = naOkne(px, 110);
    a.insert(a.end(), tam.begin(), tam.end());
  }
  a.insert(a.end(), {"mouseup", "1"});
  xdotool(a);
  testy::vyckej([&] {
    std::lock_guard zamek(m);
    return !prenosy.empty();
  });
  Nastav({});
  std::lock_guard zamek(m);
  EXPECT_EQ(prenosy, V{"0 a.txt cil"});
}

// A stand-in window manager on another connection: it takes the root's redirect and so gets the
// requests the window sends the manager.
struct Spravce {
  std::unique_ptr<x11::Spojeni> s = x11::Spojeni::otevri(testy::displejProgramu());
  Spravce() {
    XSelectInput(s->d(), DefaultRootWindow(s->d()), SubstructureRedirectMask);
    XSync(s->d(), False);
  }
  // What reached the manager of all that `odesilatel` sent so far.
  std::vector<XClientMessageEvent> zpravy(Display* odesilatel) {
    XSync(odesilatel, False);
    XSync(s->d(), False);
    std::vector<XClientMessageEvent> v;
    while (XPending(s->d())) {
      XEvent e;
      XNextEvent(s->d(), &e);
      if (e.type == ClientMessage) v.push_back(e.xclient);
    }
    return v;
  }
  std::string jmeno(Atom a) {
    char* j = XGetAtomName(s->d(), a);
    std::string v = j ? j : "";
    if (j) XFree(j);
    return v;
  }
};

TEST_F(VstupPodX, TitulekAOkrajePosilajiSpravciPresun) {
  s->kresleniNastavObrazovku(obrazovka::Technik);
  prvek(idy::Minimalizovat, 1100, 0, 1140, 40);
  Spravce spravce;
  struct {
    int x, y;
    long smer;
  } pripady[] = {{600, 20, 8}, {2, 2, 0}, {1197, 400, 3}, {600, 797, 5}};
  for (auto& p : pripady) {
    auto a = naOkne(p.x, p.y);
    a.insert(a.end(), {"mousedown", "1"});
    xdotool(a);
    const auto zpravy = spravce.zpravy(d);
    ASSERT_EQ(zpravy.size(), 1u) << p.x << "," << p.y;
    EXPECT_EQ(spravce.jmeno(zpravy[0].message_type), "_NET_WM_MOVERESIZE");
    EXPECT_EQ(zpravy[0].window, w);
    EXPECT_EQ(zpravy[0].data.l[2], p.smer) << p.x << "," << p.y;
    EXPECT_EQ(zpravy[0].data.l[3], 1);
    xdotool({"mouseup", "1"});
  }
  klikni(1120, 20);  // a caption button is a client click
  EXPECT_TRUE(spravce.zpravy(d).empty());
  EXPECT_TRUE(k.bylo("minimalizuj"));

  s->kresleniCelaObrazovka(true);  // full screen: every pixel is client
  klikni(2, 2);
  EXPECT_TRUE(spravce.zpravy(d).empty());

  // With a manager the states are asked for.
  StavyOkna sManazerem(d, w, true);
  sManazerem.nastav(StavOkna::CelaObrazovka, true);
  const auto zpravy = spravce.zpravy(d);
  ASSERT_EQ(zpravy.size(), 1u);
  EXPECT_EQ(spravce.jmeno(zpravy[0].message_type), "_NET_WM_STATE");
  EXPECT_EQ(zpravy[0].data.l[0], 1);
  EXPECT_EQ(spravce.jmeno(static_cast<Atom>(zpravy[0].data.l[1])), "_NET_WM_STATE_FULLSCREEN");
}

TEST_F(VstupPodX, RamKonzoleBezDekoraciANejmensiVelikost) {
  ramKonzole(d, w, true, 1.5f);
  EXPECT_NE(testy::vlastnostOkna(w, "WM_NORMAL_HINTS").find("program specified minimum size: 1500 by 1050"),
            std::string::npos)
      << testy::vlastnostOkna(w, "WM_NORMAL_HINTS");
  EXPECT_NE(testy::vlastnostOkna(w, "_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0, 0x0, 0x0"), std::string::npos)
      << testy::vlastnostOkna(w, "_MOTIF_WM_HINTS");
  ramKonzole(d, w, false, 1.5f);
  EXPECT_NE(testy::vlastnostOkna(w, "_MOTIF_WM_HINTS").find("not found"), std::string::npos)
      << testy::vlastnostOkna(w, "_MOTIF_WM_HINTS");
}

TEST_F(VstupPodX, StavyOknaBezSpravce) {
  XMoveResizeWindow(d, w, 10, 20, 600, 400);
  const Atom wa = XInternAtom(d, "_NET_WORKAREA", False);
  long plocha[4] = {0, 30, 1280, 770};
  XChangeProperty(d, DefaultRootWindow(d), wa, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(plocha), 4);
  auto geometrie = [&] {
    XSync(d, False);
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return std::vector<int>{a.x, a.y, a.width, a.height};
  };
  s->kresleniNastavObrazovku(obrazovka::Technik);
  // A double click on the caption maximises, into the work area.
  xdotool({"mousemove", "--window", std::to_string(w), "300", "20", "click", "--repeat", "2", "--delay", "50", "1"});
  EXPECT_TRUE(stavy->ma(StavOkna::Maximalizovano));
  EXPECT_NE(testy::vlastnostOkna(w, "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ"),
            std::string::npos)
      << testy::vlastnostOkna(w, "_NET_WM_STATE");
  EXPECT_EQ(geometrie(), (std::vector<int>{0, 30, 1280, 770}));
  stavy->nastav(StavOkna::CelaObrazovka, true);
  EXPECT_EQ(geometrie(), (std::vector<int>{0, 0, 1280, 800}));
  stavy->nastav(StavOkna::CelaObrazovka, false);
  EXPECT_EQ(geometrie(), (std::vector<int>{0, 30, 1280, 770}));
  stavy->prepniMaximalizaci();
  EXPECT_EQ(geometrie(), (std::vector<int>{10, 20, 600, 400}));
  stavy->nastav(StavOkna::Navrchu, true);
  stavy->nastav(StavOkna::Pozornost, true);
  const std::string p = testy::vlastnostOkna(w, "_NET_WM_STATE");
  EXPECT_NE(p.find("_NET_WM_STATE_ABOVE"), std::string::npos) << p;
  EXPECT_NE(p.find("_NET_WM_STATE_DEMANDS_ATTENTION"), std::string::npos) << p;
  EXPECT_EQ(p.find("MAXIMIZED"), std::string::npos) << p;
  stavy->nastav(StavOkna::Pozornost, false);
  EXPECT_EQ(testy::vlastnostOkna(w, "_NET_WM_STATE").find("DEMANDS_ATTENTION"), std::string::npos);
  XDeleteProperty(d, DefaultRootWindow(d), wa);
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// The whole path in the main window's own loop: an xdotool click on the recording question's
// "yes" answers nothing; on another screen the same click acts.
TEST(VstupHlavnihoOkna, XdotoolVeSmyckeOkna) {
  testy::Xvfb x("1280x1024x24");
  ASSERT_TRUE(x.bezi());
  auto o = HlavniOkno::vytvor({.displej = x.jmeno()});
  ASSERT_TRUE(o);
  HodnotySkorapky h;
  ZaznamSkorapky k;
  StavyOkna stavy(o->displej(), o->okno(), o->spravceOken());
  VstupHlavnihoOkna vstup(*o, h, k, stavy);
  o->stav().meritko = 1;
  o->stav().kresleniNastavObrazovku(obrazovka::DotazNahravani);
  o->zasahy().zacniKresleni();
  o->zasahy().zaregistruj(idy::SouhlasNahravani(0), {0, 0, 200, 100});
  o->priProbuzeni([&] { o->ukaz(); });
  std::atomic<bool> konec{false};
  std::thread smycka([&] {
    o->bez();
    konec = true;
  });
  o->smycka().probud();
  auto podZamkem = [&](auto f) {
    std::lock_guard z(o->zamekStavu());
    return f();
  };
  const std::string w = std::to_string(o->okno());
  auto xdotool = [&](std::vector<std::string> a) {
    a.insert(a.begin(), "xdotool");
    EXPECT_EQ(testy::spustNaDispleji(x.jmeno(), a), 0);
  };
  // Shown once the pointer's move over it comes through.
  EXPECT_TRUE(testy::pockej([&] {
    xdotool({"mousemove", "--window", w, "50", "50"});
    return podZamkem([&] { return o->zasahy().najeto() == idy::SouhlasNahravani(0); });
  }));
  xdotool({"click", "1", "mousemove", "--window", w, "300", "300"});
  // Events come in order: once the later move is seen, the click was handled.
  EXPECT_TRUE(testy::pockej([&] { return podZamkem([&] { return o->zasahy().najeto() == 0; }); }));
  EXPECT_FALSE(podZamkem([&] { return k.bylo("nahravani 1"); }));

  podZamkem([&] {
    o->stav().kresleniNastavObrazovku(obrazovka::Domov);
    return true;
  });
  xdotool({"mousemove", "--window", w, "50", "50", "click", "1"});
  EXPECT_TRUE(testy::pockej([&] { return podZamkem([&] { return k.bylo("nahravani 1"); }); }));

  EXPECT_TRUE(testy::zavriOkno(x.jmeno(), o->okno()));
  if (!testy::pockej([&] { return konec.load(); })) {
    o->znic();  // the close request was lost: do not hang the program
    o->smycka().probud();
  }
  smycka.join();
}

}  // namespace
}  // namespace okno
