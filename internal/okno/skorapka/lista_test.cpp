// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "okno/skorapka/anone.hpp"
#include "okno/skorapka/lista.hpp"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <functional>

#include "testy/cekani.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/cas.hpp"

namespace okno {
namespace {

struct Spojeni {
  explicit Spojeni(const std::string& jmeno) : d(XOpenDisplay(jmeno.c_str())) {}
  ~Spojeni() {
    if (d) XCloseDisplay(d);
  }
  // Handles what waits on the connection until `hotovo` holds (10 s at most). Ends with a round
  // trip, so that windows made meanwhile exist for the test's other connection.
  bool pumpuj(const std::function<void(XEvent&)>& f, const std::function<bool()>& hotovo) {
    // XSync pushes out what is queued here and waits for the server, so events already caused by
    // the other connection are there when XPending counts them. hotovo is asked only after the
    // queue is drained, so it sees the effect of each handled event.
    const bool ok = testy::pockej([&] {
      XSync(d, False);
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        f(e);
      }
      return hotovo();
    });
    XSync(d, False);
    return ok;
  }
  Display* d;
};

// Sends a made-up release straight to the window, wherever the real pointer is. The root
// coordinates simply repeat x and y, so a right click sent to the icon at (50, 50) opens the menu
// at (50, 50) of the screen.
void posliTlacitko(Display* d, Window w, unsigned tlacitko, int x, int y) {
  XEvent e{};
  e.xbutton.type = ButtonRelease;
  e.xbutton.window = w;
  e.xbutton.button = tlacitko;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.x_root = x;
  e.xbutton.y_root = y;
  e.xbutton.same_screen = True;
  XSendEvent(d, w, False, ButtonReleaseMask, &e);
  XFlush(d);
}

TEST(Lista, BezListyNicSListouDokIkonaANabidka) {
  testy::Xvfb x;
  // Two connections to one server: `a` belongs to the icon under test, `lista` plays both the tray
  // and the user.
  Spojeni a(x.jmeno()), lista(x.jmeno());
  ASSERT_TRUE(a.d && lista.d);
  int otevreno = 0, ukonceno = 0;
  Lista l(
      a.d, [&] { ++otevreno; }, [&] { ++ukonceno; }, [](std::function<void()> f) { f(); });
  EXPECT_FALSE(l.pridej());  // no tray: closing will destroy the window instead

  // A tray: the owner of the selection receives the dock request with our icon.
  const Window w = XCreateSimpleWindow(lista.d, DefaultRootWindow(lista.d), 0, 0, 10, 10, 0, 0, 0);
  XSetSelectionOwner(lista.d, XInternAtom(lista.d, "_NET_SYSTEM_TRAY_S0", False), w, CurrentTime);
  // The server must know the owner before the other connection asks for it in pridej.
  XSync(lista.d, False);
  ASSERT_TRUE(l.pridej());
  Window dokovano = None;
  const Atom opcode = XInternAtom(lista.d, "_NET_SYSTEM_TRAY_OPCODE", False);
  ASSERT_TRUE(lista.pumpuj(
      [&](XEvent& e) {
        if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) {
          dokovano = static_cast<Window>(e.xclient.data.l[2]);
        }
      },
      [&] { return dokovano != None; }));
  EXPECT_EQ(dokovano, l.ikona());

  auto vsechno = [&](XEvent& e) { l.udalost(e); };
  posliTlacitko(lista.d, l.ikona(), Button1, 5, 5);
  EXPECT_TRUE(a.pumpuj(vsechno, [&] { return otevreno == 1; }));
  posliTlacitko(lista.d, l.ikona(), Button3, 50, 50);
  ASSERT_TRUE(a.pumpuj(vsechno, [&] { return l.nabidka() != None; }));
  // y is 24 + 9 + 5 = 38, inside the second row (33 to 56).
  posliTlacitko(lista.d, l.nabidka(), Button1, 20, Lista::VyskaRadku + Lista::Oddelovac + 5);
  EXPECT_TRUE(a.pumpuj(vsechno, [&] { return ukonceno == 1; }));
  EXPECT_EQ(l.nabidka(), None);
  // The quit row must not have opened the window as well.
  EXPECT_EQ(otevreno, 1);
  l.odeber();
  EXPECT_FALSE(l.je());
}

TEST(AnoNe, VychoziNeKlavesyKlikZavreniAFronta) {
  testy::Xvfb x;
  Spojeni a(x.jmeno()), test(x.jmeno());
  ASSERT_TRUE(a.d && test.d);
  const Window vlastnik = XCreateSimpleWindow(a.d, DefaultRootWindow(a.d), 100, 100, 460, 508, 0, 0, 0);
  // Held by pointer so that the test can destroy it while a question is still waiting.
  auto box = std::make_unique<OknoAnoNe>(a.d, vlastnik);
  zaklad::FalesneHodiny hodiny;
  auto vsechno = [&](XEvent& e) { box->udalost(e); };
  auto klavesa = [&](KeySym s) {
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.window = box->okno();
    // A key event carries a key code, not a symbol, so the code is looked up in the keyboard
    // mapping that both connections share.
    e.xkey.keycode = XKeysymToKeycode(test.d, s);
    e.xkey.same_screen = True;
    XSendEvent(test.d, box->okno(), False, KeyPressMask, &e);
    XFlush(test.d);
  };

  Odpoved<bool> o[5];
  // All five are asked before anything is pumped. They are shown one at a time, and a changed
  // window id marks the move to the next. Each is ended in another way: Enter, Tab and Enter, a
  // click, closing the window, destroying the box.
  for (auto& q : o) box->zeptej({"Ukončit relaci?", "Technik přijde o spojení.\nOpravdu?", q.konec()});
  ASSERT_TRUE(a.pumpuj(vsechno, [&] { return box->otevreno(); }));
  const Window prvni = box->okno();
  klavesa(XK_Return);  // the default is "Ne"
  ASSERT_TRUE(a.pumpuj(vsechno, [&] { return box->okno() != prvni; }));
  EXPECT_EQ(o[0].pockej(hodiny), false);

  const Window druhe = box->okno();  // the next question opened on its own
  klavesa(XK_Tab);
  klavesa(XK_Return);
  ASSERT_TRUE(a.pumpuj(vsechno, [&] { return box->okno() != druhe; }));
  EXPECT_EQ(o[1].pockej(hodiny), true);

  const Window treti = box->okno();
  const platno::Rect ano = box->tlacitkoAno();
  posliTlacitko(test.d, treti, Button1, (ano.l + ano.r) / 2, (ano.t + ano.b) / 2);
  ASSERT_TRUE(a.pumpuj(vsechno, [&] { return box->okno() != treti; }));
  EXPECT_EQ(o[2].pockej(hodiny), true);

  const Window ctvrte = box->okno();
  // Closing the window counts as a no, unlike destroying the box below, which gives no answer at
  // all.
  EXPECT_TRUE(testy::zavriOkno(x.jmeno(), ctvrte));
  ASSERT_TRUE(a.pumpuj(vsechno, [&] { return box->okno() != ctvrte; }));
  EXPECT_EQ(o[3].pockej(hodiny), false);

  box.reset();  // the window goes: the last asker wakes without an answer
  EXPECT_EQ(o[4].pockej(hodiny), std::nullopt);
}

}  // namespace
}  // namespace okno
