// The overlay on a private X server: its windows, what reaches the screen, clicks, the dialog,
// the panel's takeover by a second process, several monitors.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"
#include "ukazatel/nativni.hpp"
#include "ukazatel/nativni_zkousky_test.hpp"
#include "ukazatel/ukazatel.hpp"
#include "ukazatel/vzhled.hpp"
#include "x11/spojeni.hpp"

// Passed to posix_spawn in the takeover test, so that the second process gets this one's
// environment, DISPLAY included.
extern char** environ;

namespace ukazatel {
namespace {

using namespace std::chrono_literals;
using platno::Barva;
using platno::Obraz;

// A snapshot of one top-level window. The position is relative to the root window, and bezSpravce
// means override_redirect, so a window manager leaves the window alone.
struct OknoX {
  Window w = 0;
  int x = 0, y = 0, sirka = 0, vyska = 0;
  bool zobrazene = false, bezSpravce = false;
};

// Gives each test its own X server, a captured log and a second connection through which the test
// sees the overlay's windows from outside, as any other X client would.
class NaXvfb : public ::testing::Test {
 protected:
  explicit NaXvfb(std::string rozmer = "1280x800x24") : x_(std::move(rozmer)) {}
  void SetUp() override {
    // Before the overlay's first connection, so its own handler passes our errors on to this one:
    // windows may vanish while the test looks at them.
    static std::once_flag jednou;
    // The Xlib handler belongs to the whole process, so one installation serves all tests. The
    // default handler would end the process on the first error.
    std::call_once(jednou, [] { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); });
    ASSERT_FALSE(x_.jmeno().empty());
    displej_.emplace("DISPLAY", x_.jmeno());
    // Records errors: a window the pointer destroys between a listing and a read is BadWindow.
    spojeni_ = x11::Spojeni::otevri(x_.jmeno());
    ASSERT_NE(spojeni_, nullptr);
    d_ = spojeni_->d();
  }
  void TearDown() override {
    // The overlay's state is shared by the whole process and outlives a test. Vypni comes first so
    // that no click is handled any more when the two reads below drop decisions a test left
    // unread.
    Vypni();
    SDotazem(false);
    ChceUkoncit();
    ChceOdebrat();
    spojeni_.reset();
    d_ = nullptr;
  }

  // The top-level windows of one class, in stacking order (bottom first).
  std::vector<OknoX> okna(const char* trida) {
    std::vector<OknoX> v;
    Window koren, rodic, *deti = nullptr;
    unsigned n = 0;
    XQueryTree(d_, DefaultRootWindow(d_), &koren, &rodic, &deti, &n);
    for (unsigned i = 0; i < n; ++i) {
      XClassHint h{};
      // Skips windows without a class, and those that vanished since the listing.
      if (!XGetClassHint(d_, deti[i], &h)) continue;
      const bool shoda = h.res_class && std::string(h.res_class) == trida;
      XFree(h.res_name);
      XFree(h.res_class);
      if (!shoda) continue;
      // Zeroed beforehand: if the window is gone by now, the read fails and the entry says not
      // shown, with size 0, instead of holding garbage.
      XWindowAttributes a{};
      XGetWindowAttributes(d_, deti[i], &a);
      v.push_back({deti[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable, a.override_redirect != 0});
    }
    XFree(deti);
    return v;
  }
  // Needs exactly one window of the class. Two of them give nullopt just like none, so waiting on
  // this also proves that there is no duplicate.
  std::optional<OknoX> okno(const char* trida) {
    auto v = okna(trida);
    if (v.size() != 1) return std::nullopt;
    return v[0];
  }
  // Counts the rectangles of the window's input shape. With 0 the window takes no clicks and they
  // reach whatever lies below; a window whose input shape was never set reports one.
  int obdelnikuVstupu(Window w) {
    int n = 0, poradi = 0;
    XRectangle* r = XShapeGetRectangles(d_, w, ShapeInput, &n, &poradi);
    if (r) XFree(r);
    return n;
  }
  // Reads a pixel through the root window, so the result is what the stacked windows show there.
  // The 24-bit pixel holds red in the highest byte: 0x102030 gives {0x10, 0x20, 0x30}.
  Barva naObrazovce(int x, int y) {
    XImage* i = XGetImage(d_, DefaultRootWindow(d_), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = XGetPixel(i, 0, 0);
    XDestroyImage(i);
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
  }
  // A click as the technician's input arrives: through XTEST.
  void klikXTest(int x, int y) {
    // With --sync xdotool clicks only after the pointer has moved. A failed ASSERT leaves just
    // this helper, and the calling test goes on.
    ASSERT_EQ(testy::spustNaDispleji(
                  x_.jmeno(), {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}),
              0);
  }
  // Compares the end of each line, because a timestamp stands in front. One byte after the text is
  // left for the newline: "bez konce" has 9 bytes, so a line needs at least 10 and is compared
  // from its size minus 10.
  bool vLogu(const std::string& konec) {
    for (const auto& r : log_.radky()) {
      if (r.size() >= konec.size() + 1 && r.compare(r.size() - konec.size() - 1, konec.size(), konec) == 0) return true;
    }
    return false;
  }
  // Returns 1 once exactly one panel exists and is mapped, 0 when that has not happened within 5
  // s.
  int panelZobrazen() {
    if (!testy::pockej(
            [&] {
              auto p = okno("VorlanexPanel");
              return p && p->zobrazene;
            },
            5s)) {
      return 0;
    }
    return 1;
  }

  // Declared first and therefore destroyed last, so the server outlives the members that depend on
  // it.
  testy::Xvfb x_;
  std::optional<testy::Promenna> displej_;
  testy::ZachytLogu log_;
  std::unique_ptr<x11::Spojeni> spojeni_;
  Display* d_ = nullptr;
};

TEST_F(NaXvfb, OknaPanelTlacitkoAZavoje) {
  SDotazem(false);
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  EXPECT_TRUE(UmiNahravani());

  Obraz m(1, 1);
  // The expected width comes from the same function the look is defined by, since it depends on
  // the font. A 1x1 canvas is enough for measuring. The two flags are recording off and button on.
  const int sirka = sirkaPanelu(m.platno(), {"Probíhá vzdálená podpora", "", false, true, 0s});
  auto p = *okno("VorlanexPanel");
  EXPECT_TRUE(p.bezSpravce);
  EXPECT_EQ(p.sirka, sirka);
  EXPECT_EQ(p.vyska, 48);
  EXPECT_EQ(p.x, (1280 - sirka) / 2);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(obdelnikuVstupu(p.w), 0) << "clicks pass through the panel";

  ASSERT_TRUE(
      testy::pockej([&] { return okno("VorlanexPanelUkoncit") && okno("VorlanexPanelUkoncit")->zobrazene; }, 5s));
  auto t = *okno("VorlanexPanelUkoncit");
  EXPECT_TRUE(t.bezSpravce);
  // The button keeps 8 pixels from the panel's right edge: 96 + 8 = 104. Vertically 8 + 32 + 8
  // fills the panel's height of 48.
  EXPECT_EQ(t.x, p.x + sirka - 104);
  EXPECT_EQ(t.y, 8);
  EXPECT_EQ(t.sirka, 96);
  EXPECT_EQ(t.vyska, 32);
  EXPECT_GT(obdelnikuVstupu(t.w), 0);

  // Nothing keeps the veil out of the picture on X11, so it is not shown.
  auto z = okno("VorlanexObrys");
  ASSERT_TRUE(z);
  EXPECT_FALSE(z->zobrazene);
  EXPECT_EQ(z->sirka, 1280);
  auto h = okno("VorlanexUkazatel");
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->zobrazene);
  EXPECT_TRUE(vLogu(
      "⚠ závoj na monitoru 0 (1280x800) nejde vyloučit ze snímání (chyba 95) — neukáže se, technik ho vidět nemá"));
  EXPECT_TRUE(vLogu("⚠ panel uvidí i technik: okno nejde vyloučit ze snímání (chyba 95)"));
  EXPECT_TRUE(vLogu("⚠ tlačítko Ukončit uvidí i technik: okno nejde vyloučit ze snímání (chyba 95)"));

  // What reached the screen: the stripe, the panel's background, the button.
  ASSERT_TRUE(testy::pockej([&] { return naObrazovce(p.x + 1, 24) == BarvaPruhu; }, 5s));
  EXPECT_EQ(naObrazovce(p.x + 10, 2), BarvaPozadi);
  EXPECT_EQ(naObrazovce(t.x + 2, t.y + 2), BarvaUkoncit);
  // Stacking: the button above the panel.
  auto poradi = okna("VorlanexPanel");
  Window koren, rodic, *deti = nullptr;
  unsigned n = 0;
  XQueryTree(d_, DefaultRootWindow(d_), &koren, &rodic, &deti, &n);
  // XQueryTree lists children from the bottom up, so the higher index is the window on top. A
  // button that is not found stays at -1 and fails the comparison.
  int iPanel = -1, iTlacitko = -1;
  for (unsigned i = 0; i < n; ++i) {
    if (deti[i] == p.w) iPanel = static_cast<int>(i);
    if (deti[i] == t.w) iTlacitko = static_cast<int>(i);
  }
  XFree(deti);
  EXPECT_GT(iTlacitko, iPanel);

  // A second Zapni only replaces the text.
  Zapni("Jiný text", false);
  // The call above passed false for the button, yet the button has to stay: that flag counts only
  // when the overlay is being switched on.
  EXPECT_TRUE(testy::pockej([&] { return zkouska::okna().tlacitko != 0; }, 5s));

  Vypni();
  EXPECT_FALSE(UmiNahravani());
  // Read without waiting, because Vypni has already waited for the overlay's thread.
  for (const char* trida : {"VorlanexPanel", "VorlanexPanelUkoncit", "VorlanexObrys", "VorlanexUkazatel"}) {
    EXPECT_TRUE(okna(trida).empty()) << trida;
  }
}

// With the variable set to "1" the veil is shown even though a capture can see it, and the
// warnings about capture are not logged.
TEST_F(NaXvfb, SnimatelneOknaZavojeUkaze) {
  testy::Promenna snimatelne("UKAZATEL_SNIMATELNY", "1");
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  ASSERT_TRUE(testy::pockej([&] { return okno("VorlanexObrys") && okno("VorlanexObrys")->zobrazene; }, 5s));
  auto z = *okno("VorlanexObrys");
  EXPECT_TRUE(z.bezSpravce);
  EXPECT_EQ(obdelnikuVstupu(z.w), 0);
  // Only the glowing frame is part of the window.
  int n = 0, poradi = 0;
  XRectangle* r = XShapeGetRectangles(d_, z.w, ShapeBounding, &n, &poradi);
  long plocha = 0;
  // The server returns rectangles that do not overlap, so their areas can be added up. The
  // expected frame is 30 pixels wide on every side: 1280 - 60 = 1220 and 800 - 60 = 740, which
  // leaves 1024000 - 902800 = 121200 pixels.
  for (int i = 0; i < n; ++i) plocha += static_cast<long>(r[i].width) * r[i].height;
  if (r) XFree(r);
  EXPECT_EQ(plocha, 1280L * 800 - 1220L * 740);
  for (const auto& radek : log_.radky()) EXPECT_EQ(radek.find("snímání"), std::string::npos) << radek;
}

// The value begins with 1 just like the accepted one, so a check of the first character alone
// would show the veil and fail here.
TEST_F(NaXvfb, SnimatelneJenSJednickouNaZacatku) {
  testy::Promenna snimatelne("UKAZATEL_SNIMATELNY", "1234abcd");  // eight characters: not taken
  Zapni("Probíhá vzdálená podpora", false);
  ASSERT_TRUE(panelZobrazen());
  ASSERT_TRUE(okno("VorlanexObrys"));
  EXPECT_FALSE(okno("VorlanexObrys")->zobrazene);
}

TEST_F(NaXvfb, KliknutiTechnikaSeZahodi) {
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  ASSERT_TRUE(
      testy::pockej([&] { return okno("VorlanexPanelUkoncit") && okno("VorlanexPanelUkoncit")->zobrazene; }, 5s));
  auto t = *okno("VorlanexPanelUkoncit");
  // The middle of the 96x32 button.
  klikXTest(t.x + 48, t.y + 16);
  // The click arrives asynchronously, so the log line is awaited first. Without it the check below
  // could pass merely because the click had not been handled yet.
  EXPECT_TRUE(testy::pockej([&] { return vLogu("ukazatel: kliknutí na Ukončit přišlo od technika, zahozeno"); }, 5s));
  EXPECT_FALSE(ChceUkoncit());
}

// A customer's own click, handled as the overlay handles a release whose source is not an XTEST device.
TEST_F(NaXvfb, KliknutiZakaznikaUkonciJednou) {
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  // klikni waits for the overlay thread, so the flags can be read at once. The coordinates have no
  // effect for the button, only for the dialog.
  zkouska::klikni(zkouska::Cil::Tlacitko, 40, 16, false);
  EXPECT_TRUE(ChceUkoncit());
  EXPECT_FALSE(ChceUkoncit()) << "read twice after one click: true once";
  EXPECT_FALSE(ChceOdebrat());
  EXPECT_TRUE(vLogu("ukazatel: zákazník ukončil relaci tlačítkem"));
}

// Goes through each outcome of the dialog in one session: a dropped technician's click, a click
// beside the buttons, going back, ending the session, and ending it with the access removed. Every
// decision closes the dialog, so it is opened again before the next one.
TEST_F(NaXvfb, DotazPodTrvalymPristupem) {
  SDotazem(true);
  Zapni("Probíhá vzdálená podpora", true);
  Technik("Servis Novák s.r.o.");
  ASSERT_TRUE(panelZobrazen());
  auto p = *okno("VorlanexPanel");

  // Clicks the button and waits until the dialog is visible on the test's own connection, which
  // sees the new window independently of the overlay's.
  auto otevri = [&] {
    zkouska::klikni(zkouska::Cil::Tlacitko, 40, 16, false);
    return testy::pockej([&] { return okno("VorlanexDotaz") && okno("VorlanexDotaz")->zobrazene; }, 5s);
  };
  ASSERT_TRUE(otevri());
  EXPECT_FALSE(ChceUkoncit()) << "the button only opens the dialog";
  auto d = *okno("VorlanexDotaz");
  EXPECT_TRUE(d.bezSpravce);
  EXPECT_EQ(d.sirka, 440);
  EXPECT_EQ(d.vyska, 214);
  // The dialog is centred under the panel, 220 being half of its width of 440. It starts 8 pixels
  // below the panel's height of 48.
  EXPECT_EQ(d.x, p.x + p.sirka / 2 - 220);
  EXPECT_EQ(d.y, 48 + 8);
  // The probes lie 15 pixels above the heights clicked later: 120 belongs to 135, which removes
  // the access, and 78 to 93, which only ends the session. The wait covers the time between
  // mapping and drawing.
  ASSERT_TRUE(testy::pockej([&] { return naObrazovce(d.x + 20, d.y + 120) == BarvaUkoncit; }, 5s));
  EXPECT_EQ(naObrazovce(d.x + 20, d.y + 78), BarvaNeutralni);
  EXPECT_TRUE(vLogu("⚠ dialog uvidí i technik: okno nejde vyloučit ze snímání (chyba 95)"));

  // The technician cannot press it.
  klikXTest(d.x + 220, d.y + 90);
  // Waiting for the log line proves that the click was handled, so the open dialog and the unset
  // flag below mean a refusal and not a delay.
  EXPECT_TRUE(testy::pockej([&] { return vLogu("ukazatel: kliknutí do dialogu přišlo od technika, zahozeno"); }, 5s));
  EXPECT_TRUE(okno("VorlanexDotaz"));
  EXPECT_FALSE(ChceUkoncit());

  // A click beside the buttons does nothing; "Zpět" closes without a decision.
  zkouska::klikni(zkouska::Cil::Dotaz, 5, 5, false);
  EXPECT_TRUE(okno("VorlanexDotaz"));
  // The three buttons are 42 pixels apart: 93 ends the session, 135 also removes the access, 177
  // goes back. The x of 220 is the middle of the dialog.
  zkouska::klikni(zkouska::Cil::Dotaz, 220, 177, false);
  EXPECT_TRUE(testy::pockej([&] { return okna("VorlanexDotaz").empty(); }, 5s));
  EXPECT_FALSE(ChceUkoncit());
  EXPECT_FALSE(ChceOdebrat());

  ASSERT_TRUE(otevri());
  zkouska::klikni(zkouska::Cil::Dotaz, 220, 93, false);
  EXPECT_TRUE(testy::pockej([&] { return okna("VorlanexDotaz").empty(); }, 5s));
  EXPECT_TRUE(ChceUkoncit());
  EXPECT_FALSE(ChceOdebrat());
  EXPECT_TRUE(vLogu("ukazatel: zákazník ukončil relaci v dialogu"));

  ASSERT_TRUE(otevri());
  zkouska::klikni(zkouska::Cil::Dotaz, 220, 135, false);
  EXPECT_TRUE(testy::pockej([&] { return okna("VorlanexDotaz").empty(); }, 5s));
  EXPECT_TRUE(ChceOdebrat());
  // Removal raises only its own flag although it ends the session too, so a caller has to read
  // both functions.
  EXPECT_FALSE(ChceUkoncit());
  EXPECT_TRUE(vLogu("ukazatel: zákazník ukončil relaci a odebral technikovi přístup"));
}

TEST_F(NaXvfb, NahravaniRozsiriPanelPriDalsimTiku) {
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  const int pred = okno("VorlanexPanel")->sirka;
  Nahrava(true);
  Obraz m(1, 1);
  const int po = sirkaPanelu(m.platno(), {"Probíhá vzdálená podpora", "", true, true, 0s});
  // Guards the wait below: were both widths equal, it would succeed at once without any change in
  // the panel.
  ASSERT_GT(po, pred);
  // The panel is laid out again some time after the call, so the new width is awaited.
  EXPECT_TRUE(testy::pockej([&] { return okno("VorlanexPanel")->sirka == po; }, 3s));
  auto p = *okno("VorlanexPanel");
  EXPECT_EQ(p.x, (1280 - po) / 2);
  auto t = *okno("VorlanexPanelUkoncit");
  EXPECT_EQ(t.x, p.x + po - 104) << "the button moves with the panel";
}

TEST_F(NaXvfb, DlouheJmenoTechnikaSeNeukaze) {
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  Technik(std::string(129, 'a'));
  EXPECT_TRUE(vLogu("⚠ ukazatel: jméno technika se nepodařilo převést (chyba 7), panel ho neukáže"));
  // Counts the warnings about the name, so that a second one can be told from the first, which
  // stays in the log.
  const auto varovani = [&] {
    auto r = log_.radky();
    return std::count_if(r.begin(), r.end(), [](const std::string& s) { return s.find("jméno technika") != s.npos; });
  };
  Technik(std::string(128, 'a'));  // fits its 129 units with the terminator
  // Still the one warning from the longer name, so 128 characters were accepted.
  EXPECT_EQ(varovani(), 1);
  // The accepted name is visible from outside only through the panel's width.
  EXPECT_TRUE(testy::pockej([&] { return okno("VorlanexPanel")->sirka == 560; }, 3s));
}

// A second visible transmitter in the same desktop session takes the panel over; when it ends, the
// first one's panel comes back.
TEST_F(NaXvfb, DruhyProcesPrevezmePanelAVrati) {
  Zapni("První relace", true);
  ASSERT_TRUE(panelZobrazen());
  // Kept to tell this process's panel from the second one's, as both have the same class.
  const Window prvni = okno("VorlanexPanel")->w;

  int vstup[2];
  // The child runs until its standard input closes. O_CLOEXEC keeps it from inheriting the write
  // end, because its own copy would hold the pipe open and it would never read the end. The
  // duplicate made on descriptor 0 does not carry the flag.
  ASSERT_EQ(pipe2(vstup, O_CLOEXEC), 0);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_adddup2(&akce, vstup[0], 0);
  // Discards the child's log, which goes to its standard error.
  posix_spawn_file_actions_addopen(&akce, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {UKAZATEL_DRUHY, "Druhá relace", nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, UKAZATEL_DRUHY, &akce, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&akce);
  close(vstup[0]);

  // One panel with a different id means both that the second process has shown its own and that
  // the first one is gone.
  EXPECT_TRUE(testy::pockej(
      [&] {
        auto v = okna("VorlanexPanel");
        return v.size() == 1 && v[0].w != prvni && v[0].zobrazene;
      },
      5s));
  // Asks this process's overlay thread, not the screen, where the other panel is visible. With no
  // thread running all the values would be 0, so the host check below also shows that the thread
  // survived the takeover.
  EXPECT_EQ(zkouska::okna().panel, 0u);
  EXPECT_NE(zkouska::okna().hostitel, 0u) << "the host and the veils stay";
  EXPECT_EQ(zkouska::okna().zavoje.size(), 1u);

  // This was the last write end, so the child's read returns 0 and it switches its overlay off.
  // waitpid returns after it has exited; only then can the wait for the first panel's return
  // begin.
  close(vstup[1]);
  int stav = 0;
  waitpid(pid, &stav, 0);
  EXPECT_TRUE(testy::pockej([&] { return zkouska::okna().panel != 0; }, 4s));
  EXPECT_TRUE(vLogu("▸ panel jiné relace skončil, panel téhle relace se vrací"));
  EXPECT_TRUE(panelZobrazen());
}

// Splits the single 1280 pixel screen into two logical monitors of 640 while the overlay is
// running.
class DvaMonitory : public NaXvfb {
 protected:
  DvaMonitory() : NaXvfb("1280x800x24") {}
  std::string zahodit_;
  void rozdel() {
    ASSERT_EQ(testy::spustNaDispleji(x_.jmeno(), {"xrandr", "-q"}, &zahodit_), 0);
    // The geometry is width in pixels/millimetres x height in pixels/millimetres, then the offset.
    // The first monitor takes over the real output; the second has none and exists only as an
    // area.
    ASSERT_EQ(testy::spustNaDispleji(x_.jmeno(), {"xrandr", "--setmonitor", "A", "640/100x800/100+0+0", "screen"}), 0);
    ASSERT_EQ(testy::spustNaDispleji(x_.jmeno(), {"xrandr", "--setmonitor", "B", "640/100x800/100+640+0", "none"}), 0);
    // New monitors alone are not announced; switching the output off and on again is.
    // (xrandr then fails to shrink the screen, which changes nothing here.)
    testy::spustNaDispleji(x_.jmeno(), {"xrandr", "--output", "screen", "--off"}, &zahodit_);
    testy::spustNaDispleji(x_.jmeno(), {"xrandr", "--output", "screen", "--mode", "1280x800"});
  }
};

TEST_F(DvaMonitory, ZavojNaKazdemAPrestavbaPriZmene) {
  testy::Promenna snimatelne("UKAZATEL_SNIMATELNY", "1");
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(panelZobrazen());
  EXPECT_EQ(okna("VorlanexObrys").size(), 1u);
  rozdel();
  // The veil for the whole screen must give way to one for each monitor without the overlay being
  // switched off and on.
  ASSERT_TRUE(testy::pockej([&] { return okna("VorlanexObrys").size() == 2; }, 5s));
  auto z = okna("VorlanexObrys");
  // The listing is in stacking order, which need not follow the monitors' positions.
  std::sort(z.begin(), z.end(), [](auto& a, auto& b) { return a.x < b.x; });
  EXPECT_EQ(z[0].x, 0);
  EXPECT_EQ(z[0].sirka, 640);
  EXPECT_EQ(z[1].x, 640);
  EXPECT_EQ(z[1].sirka, 640);
  // The panel now sits in the middle of the first monitor, and above the veils.
  auto p = *okno("VorlanexPanel");
  // Waited for separately, since the veils may be rebuilt before the panel has moved.
  EXPECT_TRUE(testy::pockej([&] { return okno("VorlanexPanel")->x == (640 - p.sirka) / 2; }, 5s));
}

// The X server going away ends the overlay's thread, not the process; a later switching on starts afresh.
TEST(BezServeru, ServerOdejdeAUkazatelSkonci) {
  // Held by a pointer so that the server can be ended in the middle of the test. The fixture is
  // not used, because its own connection would lose the server as well.
  auto x = std::make_unique<testy::Xvfb>();
  ASSERT_FALSE(x->jmeno().empty());
  testy::Promenna displej("DISPLAY", x->jmeno());
  testy::ZachytLogu log;
  Zapni("Probíhá vzdálená podpora", true);
  ASSERT_TRUE(testy::pockej([] { return UmiNahravani(); }, 5s));
  x.reset();
  EXPECT_TRUE(testy::pockej([] { return !UmiNahravani(); }, 5s));
  // Must also return when the thread has already ended by itself.
  Vypni();
  testy::Xvfb dalsi;
  testy::Promenna dalsiDisplej("DISPLAY", dalsi.jmeno());
  Zapni("Probíhá vzdálená podpora", true);
  // While no overlay thread takes messages okna returns zeros, so asking before the thread is up
  // is harmless.
  EXPECT_TRUE(testy::pockej([] { return zkouska::okna().panel != 0; }, 5s));
  Vypni();
  EXPECT_FALSE(UmiNahravani());
}

// Checks the latch without an overlay, with callbacks that only count their calls.
TEST(PanelRelace, JednouANikdyPoKonci) {
  panelRelace p;
  int zapnuto = 0, vypnuto = 0;
  std::string text;
  p.zapnout = [&](std::string_view t, bool) {
    ++zapnuto;
    text = t;
  };
  p.vypnout = [&] { ++vypnuto; };
  EXPECT_TRUE(p.zapni("Probíhá vzdálená podpora", true));
  EXPECT_FALSE(p.zapni("znovu", true));
  EXPECT_EQ(zapnuto, 1);
  EXPECT_EQ(text, "Probíhá vzdálená podpora");
  p.zhasni();
  // The second call finds bezi already false and returns before the callback.
  p.zhasni();
  EXPECT_EQ(vypnuto, 1);
  EXPECT_FALSE(p.zapni("po konci", true));
  EXPECT_EQ(zapnuto, 1);

  // A session that ends before the overlay was ever on: nothing is switched off, yet the end is
  // remembered, so a late zapni is refused. Its zapnout is left empty.
  panelRelace nikdy;
  nikdy.vypnout = [&] { ++vypnuto; };
  nikdy.zhasni();
  EXPECT_EQ(vypnuto, 1);
  EXPECT_FALSE(nikdy.zapni("x", false));
}

TEST(ZapisZUkazatele, DatumCasAJedenKonecRadku) {
  testy::ZachytLogu log;
  // One line comes with a newline and the other without; both must end up in the log with exactly
  // one.
  zapisZUkazatele("⚠ panel s dobou relace se nepodařilo vytvořit (chyba 8)\n");
  zapisZUkazatele("bez konce");
  auto r = log.radky();
  ASSERT_EQ(r.size(), 2u);
  const std::regex tvar(
      R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ⚠ panel s dobou relace se nepodařilo vytvořit \(chyba 8\)\n$)");
  EXPECT_TRUE(std::regex_match(r[0], tvar)) << r[0];
  EXPECT_TRUE(r[1].ends_with(" bez konce\n")) << r[1];
}

}  // namespace
}  // namespace ukazatel
