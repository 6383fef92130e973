// gtest before Xlib: Xlib's macros (None, Bool) clash with gtest's names.
#include <gtest/gtest.h>

#include "x11/spojeni.hpp"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "testy/xvfb.hpp"
#include "x11/atomy.hpp"
#include "x11/klavesy.hpp"
#include "x11/vstup.hpp"
#include "x11/vyber.hpp"

namespace x11 {
namespace {

using namespace std::chrono_literals;

constexpr Window NeniTakoveOkno = 0x7FFFFFF0;

// What the program had installed before our connections: these handlers must still hear about
// every connection that is not ours. Installed before main, so before the first Spojeni.
std::atomic<Display*> ciziChybaNa{nullptr};
std::atomic<int> ciziChyba{0};
std::atomic<Display*> ciziPadNa{nullptr};
const bool predchoziObsluhy = [] {
  XSetErrorHandler([](Display* d, XErrorEvent* e) {
    ciziChybaNa = d;
    ciziChyba = e->error_code;
    return 0;
  });
  XSetIOErrorHandler([](Display* d) {
    ciziPadNa = d;
    return 0;
  });
  return true;
}();

const std::string& displej() { return testy::displejProgramu(); }

// The next event that `hledana` accepts, within a few seconds.
template <class F>
std::optional<XEvent> prijde(Display* d, F hledana) {
  const auto konec = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < konec) {
    if (!XPending(d)) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (hledana(e)) return e;
  }
  return std::nullopt;
}

TEST(Spojeni, ChybyNasehoSpojeniSeZapisouPrvniVyhrava) {
  ASSERT_TRUE(predchoziObsluhy);
  ASSERT_FALSE(displej().empty());
  auto s = Spojeni::otevri(displej());
  ASSERT_TRUE(s);
  Display* d = s->d();
  EXPECT_EQ(s->vezmiChybu(), 0);
  XMapWindow(d, NeniTakoveOkno);                         // BadWindow
  XDeleteProperty(d, DefaultRootWindow(d), 0x7FFFFFF0);  // BadAtom
  EXPECT_EQ(s->vezmiChybu(), BadWindow);
  EXPECT_EQ(s->vezmiChybu(), 0);  // taken
  // Without the round trip only what has arrived counts: a request with a reply has.
  XDeleteProperty(d, DefaultRootWindow(d), 0x7FFFFFF0);
  EXPECT_EQ(s->vezmiPrijatouChybu(), 0);
  XWindowAttributes a;
  EXPECT_FALSE(XGetWindowAttributes(d, NeniTakoveOkno, &a));
  EXPECT_EQ(s->vezmiPrijatouChybu(), BadAtom);
  EXPECT_FALSE(s->mrtve());
  EXPECT_EQ(ciziChybaNa.load(), nullptr);
}

TEST(Spojeni, PastVlaknaMaPrednostAHlaseniDostaneZbytek) {
  ASSERT_FALSE(displej().empty());
  using Hlaseni = std::vector<std::pair<int, int>>;  // error code, request code
  Hlaseni hlaseno;
  auto s = Spojeni::otevri(displej(), [&](const ChybaX& e) { hlaseno.emplace_back(e.kod, e.pozadavek); });
  ASSERT_TRUE(s);
  Display* d = s->d();
  XMapWindow(d, NeniTakoveOkno);  // before the trap: not the trap's
  {
    ZachytChyb past(d);
    XDeleteProperty(d, DefaultRootWindow(d), 0x7FFFFFF0);
    EXPECT_EQ(past.kod(), BadAtom);
  }
  EXPECT_EQ(hlaseno, (Hlaseni{{BadWindow, X_MapWindow}}));
  EXPECT_EQ(s->vezmiChybu(), BadWindow);
  // Another thread's errors on the same connection are not the trap's either.
  ZachytChyb past(d);
  std::thread([&] {
    XMapWindow(d, NeniTakoveOkno);
    XSync(d, False);
  }).join();
  EXPECT_EQ(past.kod(), 0);
  EXPECT_EQ(s->vezmiChybu(), BadWindow);
  EXPECT_EQ(hlaseno, (Hlaseni{{BadWindow, X_MapWindow}, {BadWindow, X_MapWindow}}));
}

TEST(Spojeni, ChybaCizihoSpojeniJdeKPredchoziObsluze) {
  ASSERT_FALSE(displej().empty());
  auto s = Spojeni::otevri(displej());
  ASSERT_TRUE(s);
  Display* cizi = XOpenDisplay(displej().c_str());
  ASSERT_TRUE(cizi);
  XMapWindow(cizi, NeniTakoveOkno);
  XSync(cizi, False);
  EXPECT_EQ(ciziChybaNa.load(), cizi);
  EXPECT_EQ(ciziChyba.load(), BadWindow);
  EXPECT_EQ(s->vezmiChybu(), 0);
  XCloseDisplay(cizi);
}

TEST(Spojeni, OdchodServeruOznaciSpojeniMrtveAProcesZije) {
  std::optional<testy::Xvfb> x(std::in_place);
  ASSERT_FALSE(x->jmeno().empty());
  auto s = Spojeni::otevri(x->jmeno());
  auto dalsi = Spojeni::otevri(x->jmeno());
  ASSERT_TRUE(s && dalsi);
  Display* cizi = XOpenDisplay(x->jmeno().c_str());
  ASSERT_TRUE(cizi);
  static std::atomic<bool> ciziKonec{false};
  XSetIOErrorExitHandler(
      cizi, [](Display*, void*) { ciziKonec = true; }, nullptr);
  // As an event loop of its own thread finds it: the server's end arrives while reading.
  std::thread cteni([&s] {
    Display* d = s->d();
    while (!s->mrtve()) {
      while (!s->mrtve() && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 50);
    }
  });
  x.reset();
  cteni.join();
  EXPECT_TRUE(s->mrtve());
  EXPECT_FALSE(dalsi->mrtve());  // marked by its own use, not by its neighbour's
  EXPECT_EQ(s->vezmiChybu(), -1);
  EXPECT_EQ(ciziPadNa.load(), nullptr);
  // A connection that is not ours goes on to the handler that was there before.
  XSync(cizi, False);
  EXPECT_EQ(ciziPadNa.load(), cizi);
  EXPECT_TRUE(ciziKonec.load());
  XSync(dalsi->d(), False);
  EXPECT_TRUE(dalsi->mrtve());
  // Given up on another thread than the one that found it dead: neither waits nor ends the process.
  s.reset();
  dalsi.reset();
  XCloseDisplay(cizi);
}

// A paint that goes on after the server went away (text of a window being drawn) sends far more
// than Xlib's output buffer holds: every request is dropped and the process lives.
TEST(Spojeni, MrtveSpojeniSnese) {
  std::optional<testy::Xvfb> x(std::in_place);
  ASSERT_FALSE(x->jmeno().empty());
  auto s = Spojeni::otevri(x->jmeno());
  ASSERT_TRUE(s);
  Display* d = s->d();
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
  XSync(d, False);
  x.reset();
  XSync(d, False);
  ASSERT_TRUE(s->mrtve());
  const Atom a = XInternAtom(d, "WM_NAME", True);
  const unsigned char data[64] = {};
  for (int i = 0; i < 10'000; ++i) {
    XDrawLine(d, w, DefaultGC(d, DefaultScreen(d)), 0, i % 100, 100, i % 100);
    XChangeProperty(d, w, a, XA_STRING, 8, PropModeReplace, data, sizeof data);
  }
  XFlush(d);
  EXPECT_TRUE(s->mrtve());
}

// A server that goes away in the middle of the open (here a relay that passes the greeting on and
// then hangs up): nothing is opened and the process lives on. Xlib would end it from inside
// XOpenDisplay, before the connection is ours.
TEST(Spojeni, ServerOdejdeBehemOtevirani) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string skutecny = "/tmp/.X11-unix/X" + displej().substr(1);
  // A display number of our own, far from the servers tests start.
  int cislo = 0, naslouchani = -1;
  std::string cesta;
  for (cislo = 47000 + ::getpid() % 1000; cislo < 49000 && naslouchani < 0; ++cislo) {
    cesta = "/tmp/.X11-unix/X" + std::to_string(cislo);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{.sun_family = AF_UNIX, .sun_path = {}};
    cesta.copy(a.sun_path, sizeof a.sun_path - 1);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(s, 1) == 0) {
      naslouchani = s;
      break;
    }
    ::close(s);
  }
  ASSERT_GE(naslouchani, 0);
  struct Uklid {
    std::string cesta;
    int s;
    ~Uklid() {
      ::close(s);
      ::unlink(cesta.c_str());
    }
  } uklid{cesta, naslouchani};
  std::thread prostrednik([&] {
    const int klient = ::accept(naslouchani, nullptr, nullptr);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{.sun_family = AF_UNIX, .sun_path = {}};
    skutecny.copy(a.sun_path, sizeof a.sun_path - 1);
    auto cti = [](int fd, std::vector<unsigned char>& b, std::size_t n) {
      const std::size_t od = b.size();
      b.resize(od + n);
      for (std::size_t hotovo = 0; hotovo < n;) {
        const ssize_t r = ::read(fd, b.data() + od + hotovo, n - hotovo);
        if (r <= 0) return false;
        hotovo += static_cast<std::size_t>(r);
      }
      return true;
    };
    auto le16 = [](const std::vector<unsigned char>& b, std::size_t i) { return b[i] | (b[i + 1] << 8); };
    auto ctyri = [](std::size_t n) { return (n + 3) / 4 * 4; };
    std::vector<unsigned char> pozdrav, odpoved;
    // The client's greeting (little-endian, as this machine sends it), then the server's answer.
    if (klient >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && cti(klient, pozdrav, 12) &&
        cti(klient, pozdrav, ctyri(le16(pozdrav, 6)) + ctyri(le16(pozdrav, 8))) &&
        ::write(server, pozdrav.data(), pozdrav.size()) == static_cast<ssize_t>(pozdrav.size()) &&
        cti(server, odpoved, 8) && cti(server, odpoved, 4 * static_cast<std::size_t>(le16(odpoved, 6)))) {
      (void)::write(klient, odpoved.data(), odpoved.size());
    }
    ::close(server);
    ::close(klient);
  });
  EXPECT_EQ(Spojeni::otevri(":" + std::to_string(cislo)), nullptr);
  prostrednik.join();
  // Connections opened afterwards are ours as before.
  auto s = Spojeni::otevri(displej());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vezmiChybu(), 0);
}

TEST(Spojeni, BezServeruNic) { EXPECT_EQ(Spojeni::otevri(":9999"), nullptr); }

// An event already read into Xlib's queue (here by a round trip) is on no socket any more: a loop
// must not sleep in poll() then. With nothing queued, the buffered request goes out and it may.
TEST(Spojeni, UsnoutJenSPrazdnouFrontou) {
  auto s = Spojeni::otevri(displej());
  ASSERT_TRUE(s);
  Display* d = s->d();
  XSetWindowAttributes a{};
  a.event_mask = StructureNotifyMask;
  const Window w =
      XCreateWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, CopyFromParent, InputOutput, nullptr, CWEventMask, &a);
  XDestroyWindow(d, w);
  XSync(d, False);
  ASSERT_GT(XQLength(d), 0);
  EXPECT_FALSE(lzeUsnout(d));
  XEvent e;
  while (XQLength(d) > 0) XNextEvent(d, &e);
  EXPECT_EQ(e.type, DestroyNotify);
  EXPECT_TRUE(lzeUsnout(d));

  const Window w2 = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  ASSERT_TRUE(lzeUsnout(d));
  // The create request went out with it: another connection sees the window.
  auto jiny = Spojeni::otevri(displej());
  XWindowAttributes wa{};
  EXPECT_TRUE(XGetWindowAttributes(jiny->d(), w2, &wa));
  XDestroyWindow(d, w2);
  XSync(d, False);
}

// ---- atoms and the window manager ----

class NaDispleji : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(displej().empty());
    s_ = Spojeni::otevri(displej());
    ASSERT_TRUE(s_);
    d_ = s_->d();
    okno_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 10, 10, 0, 0, 0);
  }
  void TearDown() override {
    if (okno_) XDestroyWindow(d_, okno_);
  }
  // A property as another client reads it.
  Hodnota vlastnost(Window w, const char* jmeno) {
    Atom typ = None;
    int format = 0;
    unsigned long n = 0, zbyva = 0;
    unsigned char* data = nullptr;
    Hodnota h;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, jmeno, False), 0, 1024, False, AnyPropertyType, &typ, &format, &n,
                           &zbyva, &data) == Success &&
        data) {
      h = {typ, format, std::string(reinterpret_cast<char*>(data), format == 8 ? n : n * sizeof(long))};
      XFree(data);
    }
    return h;
  }
  std::unique_ptr<Spojeni> s_;
  Display* d_ = nullptr;
  Window okno_ = 0;
};

TEST_F(NaDispleji, AtomyNaJedenDotaz) {
  Atom a = None, b = None, c = None;
  atomy(d_, {{"WM_PROTOCOLS", &a}, {"_VORLANEX_ZKOUSKA_NOVY", &b}, {"UTF8_STRING", &c}});
  EXPECT_EQ(a, XInternAtom(d_, "WM_PROTOCOLS", True));
  EXPECT_EQ(b, XInternAtom(d_, "_VORLANEX_ZKOUSKA_NOVY", True));  // created
  EXPECT_EQ(c, XInternAtom(d_, "UTF8_STRING", True));
  EXPECT_NE(b, static_cast<Atom>(None));
  EXPECT_NE(a, b);
  EXPECT_EQ(s_->vezmiChybu(), 0);
}

TEST_F(NaDispleji, PracovniPlocha) {
  const Window koren = DefaultRootWindow(d_);
  const Atom wa = XInternAtom(d_, "_NET_WORKAREA", False);
  XDeleteProperty(d_, koren, wa);
  EXPECT_FALSE(pracovniPlocha(d_, koren));
  const long hodnoty[] = {10, 30, 800, 600, 0, 0, 5, 5};  // the first desktop's counts
  XChangeProperty(d_, koren, wa, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hodnoty), 8);
  auto p = pracovniPlocha(d_, koren);
  ASSERT_TRUE(p);
  EXPECT_EQ((std::vector{p->x, p->y, p->sirka, p->vyska}), (std::vector{10, 30, 800, 600}));
  XChangeProperty(d_, koren, wa, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hodnoty), 3);
  EXPECT_FALSE(pracovniPlocha(d_, koren));  // too short
  XDeleteProperty(d_, koren, wa);
}

// A 32-bit property is read only with the type asked for and format 32, at most `kolik` items.
TEST_F(NaDispleji, Vlastnost32JenSTypemAFormatem) {
  const Atom a = XInternAtom(d_, "_VORLANEX_ZKOUSKA_32", False);
  using V = std::vector<unsigned long>;
  EXPECT_EQ(vlastnost32(d_, okno_, a, XA_CARDINAL, 8), V{});  // missing
  EXPECT_EQ(vlastnost32(d_, okno_, None, XA_CARDINAL, 8), V{});
  const long hodnoty[] = {7, 8, 9};
  XChangeProperty(d_, okno_, a, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hodnoty), 3);
  EXPECT_EQ(vlastnost32(d_, okno_, a, XA_CARDINAL, 8), (V{7, 8, 9}));
  EXPECT_EQ(vlastnost32(d_, okno_, a, XA_CARDINAL, 2), (V{7, 8}));
  EXPECT_EQ(vlastnost32(d_, okno_, a, XA_ATOM, 8), V{});  // another type
  XChangeProperty(d_, okno_, a, XA_CARDINAL, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("abcd"), 4);
  EXPECT_EQ(vlastnost32(d_, okno_, a, XA_CARDINAL, 8), V{});  // another format
  EXPECT_EQ(s_->vezmiChybu(), 0);
}

TEST_F(NaDispleji, NazevAZmenseni) {
  nastavNazev(d_, okno_, "Vzdálená plocha – ž");
  for (const char* jmeno : {"_NET_WM_NAME", "WM_NAME"}) {
    const Hodnota h = vlastnost(okno_, jmeno);
    EXPECT_EQ(h.typ, XInternAtom(d_, "UTF8_STRING", False)) << jmeno;
    EXPECT_EQ(h.data, "Vzdálená plocha – ž") << jmeno;
  }
  EXPECT_FALSE(zmenseno(d_, okno_));
  const Atom wmStav = XInternAtom(d_, "WM_STATE", False);
  for (const long stav : {long{IconicState}, long{NormalState}}) {
    const long data[] = {stav, 0};
    XChangeProperty(d_, okno_, wmStav, wmStav, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data), 2);
    EXPECT_EQ(zmenseno(d_, okno_), stav == IconicState);
  }
}

TEST_F(NaDispleji, ZadostOZavreni) {
  prijimejZavreni(d_, okno_);
  Atom* p = nullptr;
  int n = 0;
  ASSERT_TRUE(XGetWMProtocols(d_, okno_, &p, &n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(p[0], XInternAtom(d_, "WM_DELETE_WINDOW", False));
  XFree(p);
  // Sent from another client, as a window manager does.
  auto jiny = Spojeni::otevri(displej());
  ASSERT_TRUE(jiny);
  pozadejZavreni(jiny->d(), okno_);
  XSync(jiny->d(), False);
  auto u = prijde(d_, [](const XEvent& e) { return e.type == ClientMessage; });
  ASSERT_TRUE(u);
  XEvent e = *u;
  EXPECT_TRUE(jeZadostOZavreni(d_, e));
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_TAKE_FOCUS", False));
  EXPECT_FALSE(jeZadostOZavreni(d_, e));
  e.type = PropertyNotify;
  EXPECT_FALSE(jeZadostOZavreni(d_, e));
}

// ---- selections ----

TEST_F(NaDispleji, VlastnostPoKusechAMez) {
  const Atom v = XInternAtom(d_, "_VORLANEX_ZKOUSKA", False);
  std::string velka(5 * 1024 * 1024 + 3, 'a');  // more than one 4 MiB read
  velka.back() = 'z';
  XChangeProperty(d_, okno_, v, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(velka.data()),
                  static_cast<int>(velka.size()));
  auto pres = vezmiVlastnost(d_, okno_, v, velka.size() - 1);
  ASSERT_FALSE(pres);
  EXPECT_EQ(pres.error(), Necteno::PresMez);
  auto h = vezmiVlastnost(d_, okno_, v, velka.size());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->typ, static_cast<Atom>(XA_STRING));
  EXPECT_EQ(h->format, 8);
  EXPECT_EQ(h->data, velka);
  EXPECT_EQ(vlastnost(okno_, "_VORLANEX_ZKOUSKA").format, 0);  // deleted once read
  auto prazdna = vezmiVlastnost(d_, okno_, v, 10);             // gone: an empty value of no type
  ASSERT_TRUE(prazdna);
  EXPECT_EQ(prazdna->typ, static_cast<Atom>(None));
  EXPECT_EQ(vezmiVlastnost(d_, NeniTakoveOkno, v, 10).error(), Necteno::Selhalo);
  EXPECT_EQ(s_->vezmiChybu(), BadWindow);
}

TEST(Vyber, TextHodnoty) {
  constexpr Atom Utf8 = 1000;  // any type but STRING is UTF-8
  struct Pripad {
    Hodnota h;
    std::string text;
  } pripady[] = {
      {{Utf8, 8, "žluťoučký"}, "žluťoučký"},
      {{Utf8, 8, std::string("do\0po", 5)}, "do"},
      {{Utf8, 8,
        "a\xff"
        "b\xc3"},
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {{XA_STRING, 8, "caf\xe9"}, "café"},
      {{XA_STRING, 32, "abcd"}, ""},
      {{Utf8, 16, "abcd"}, ""},
  };
  for (const auto& p : pripady) EXPECT_EQ(textHodnoty(p.h), p.text) << p.h.data;
}

TEST_F(NaDispleji, OdpovedNaPozadavek) {
  auto zadatel = Spojeni::otevri(displej());
  ASSERT_TRUE(zadatel);
  const Window w = XCreateSimpleWindow(zadatel->d(), DefaultRootWindow(zadatel->d()), 0, 0, 1, 1, 0, 0, 0);
  XSync(zadatel->d(), False);
  XSelectionRequestEvent z{};
  z.requestor = w;
  z.selection = XInternAtom(d_, "CLIPBOARD", False);
  z.target = XInternAtom(d_, "UTF8_STRING", False);
  z.time = 1234;
  const Atom kam = XInternAtom(d_, "_VORLANEX_ZKOUSKA", False);
  odpovez(d_, z, kam);
  auto u = prijde(zadatel->d(), [](const XEvent& e) { return e.type == SelectionNotify; });
  ASSERT_TRUE(u);
  const XEvent& e = *u;
  EXPECT_EQ(e.xselection.requestor, w);
  EXPECT_EQ(e.xselection.selection, z.selection);
  EXPECT_EQ(e.xselection.target, z.target);
  EXPECT_EQ(e.xselection.property, kam);
  EXPECT_EQ(e.xselection.time, 1234u);
}

// ---- injected input ----

TEST(Vstup, VstrknutyVstupSePozna) {
  ASSERT_FALSE(displej().empty());
  auto s = Spojeni::otevri(displej());
  ASSERT_TRUE(s);
  Display* d = s->d();
  int op, ev, er, maj = 2, min = 0;
  ASSERT_TRUE(XQueryExtension(d, "XInputExtension", &op, &ev, &er));
  ASSERT_EQ(XIQueryVersion(d, &maj, &min), Success);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  const Window okno = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, CopyFromParent, InputOnly,
                                    CopyFromParent, CWOverrideRedirect, &a);
  unsigned char maska[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(maska, XI_ButtonPress);
  XIEventMask m{XIAllMasterDevices, sizeof maska, maska};
  XISelectEvents(d, okno, &m, 1);
  XMapRaised(d, okno);
  XSync(d, False);
  // Another client clicks through XTEST, as injection and xdotool do.
  ASSERT_EQ(testy::spustNaDispleji(displej(), {"xdotool", "mousemove", "50", "60", "click", "1"}), 0);
  int zdroj = -1, hlavni = -1;
  prijde(d, [&](XEvent& e) {
    if (e.type != GenericEvent || e.xcookie.extension != op || !XGetEventData(d, &e.xcookie)) return false;
    if (e.xcookie.evtype == XI_ButtonPress) {
      auto* de = static_cast<XIDeviceEvent*>(e.xcookie.data);
      zdroj = de->sourceid;
      hlavni = de->deviceid;
    }
    XFreeEventData(d, &e.xcookie);
    return zdroj > 0;
  });
  ASSERT_GT(zdroj, 0) << "no XI_ButtonPress";
  EXPECT_TRUE(JeVstrknuta(d, zdroj));
  EXPECT_FALSE(JeVstrknuta(d, hlavni));  // the master pointer is no XTEST device
  EXPECT_TRUE(JeVstrknuta(d, 250));      // no such device (gone): not known to be a hand
  EXPECT_FALSE(JeVstrknuta(d, 0));
  EXPECT_FALSE(JeVstrknuta(nullptr, zdroj));
  XDestroyWindow(d, okno);
  EXPECT_EQ(s->vezmiChybu(), 0);
}

TEST(Klavesy, ScanKodyZEvdev) {
  struct {
    unsigned evdev;
    std::uint32_t scan;
  } pripady[] = {{1, 0x01},     {17, 0x11},    {29, 0x1D},    {97, 0xE01D}, {87, 0x57}, {86, 0x56}, {96, 0xE01C},
                 {105, 0xE04B}, {106, 0xE04D}, {125, 0xE05B}, {84, 0},      {119, 0},   {0, 0},     {300, 0}};
  for (const auto& p : pripady) EXPECT_EQ(scanZEvdev(p.evdev), p.scan) << p.evdev;
}

TEST(Klavesy, VirtualniKlavesy) {
  EXPECT_EQ(virtualniKlavesa(0x11, 'w'), 0x57u);
  EXPECT_EQ(virtualniKlavesa(0x15, 'z'), 'Z');      // QWERTZ: the key in Y's place writes Z
  EXPECT_EQ(virtualniKlavesa(0x03, 0x1b9), 0x32u);  // "š" on the number row stays the digit 2
  EXPECT_EQ(virtualniKlavesa(0x57, 0xFFC8), 0x7Au);
  EXPECT_EQ(virtualniKlavesa(0xE04B, 0xFF51), VkVlevo);
  EXPECT_EQ(virtualniKlavesa(0xE04D, 0xFF53), VkVpravo);
  EXPECT_EQ(virtualniKlavesa(0x6F, 0), 0u);
  EXPECT_EQ(virtualniKlavesaX(9, 0xFF1B), 0x1Bu);  // Escape: key code 9 is evdev 1
  EXPECT_EQ(virtualniKlavesaX(3, 0), 0u);
}

}  // namespace
}  // namespace x11
