// The technician's console as the product reaches it: the controller's screen functions post into
// the running shell, the technician clicks (XTEST input is the technician's own hand here), and the
// test reads what the repaint shows and what the application's handlers received.
#include "okno/skorapka/bezici_okno_test.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/otazky.hpp"
#include "okno/most/texty.hpp"
#include "okno/most/zokna.hpp"
#include "okno/obrazovky/panel_relace.hpp"
#include "okno/zasahy/idy.hpp"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace okno {
namespace {

// What the application's handlers were handed, one line each, in the order they ran.
struct PrijateTechnikem {
  std::mutex m;
  std::vector<std::string> radky;
  void pridej(std::string r) {
    std::lock_guard l(m);
    radky.push_back(std::move(r));
  }
  bool ceka(const std::vector<std::string>& v) {
    return testy::pockej([&] {
      std::lock_guard l(m);
      return radky == v;
    });
  }
  void vymaz() {
    std::lock_guard l(m);
    radky.clear();
  }
};

struct CestaTechnika : ::testing::Test {
  BeziciOkno b{std::make_shared<OknoAplikace>("")};
  PrijateTechnikem prijate;

  void SetUp() override {
    Obsluha h;
    h.ChceRidicPrenosu = [this](bool zrusit) { prijate.pridej(zrusit ? "zrušit" : "pozastavit"); };
    h.ChcePokracovatVPrenosu = [this] { prijate.pridej("pokračovat"); };
    h.ChceNapovedu = [this] { prijate.pridej("nápověda"); };
    h.ChceSlozku = [this](bool v, std::string j) { prijate.pridej(fmt::format("složka {} [{}]", v, j)); };
    h.ChceSmazat = [this](bool v, std::vector<std::string> j) {
      prijate.pridej(fmt::format("smazat {} [{}]", v, fmt::join(j, "|")));
    };
    h.ChcePrejmenovat = [this](bool v, std::string a, std::string b) {
      prijate.pridej(fmt::format("přejmenovat {} [{}] [{}]", v, a, b));
    };
    h.ChcePrenos = [this](bool v, std::string j, std::string c) {
      prijate.pridej(fmt::format("přenos {} [{}] [{}]", v, j, c));
    };
    Nastav(h);
    NastavNativniOkno(b.o);
    ASSERT_TRUE(b.spustBezPredani());
    ASSERT_TRUE(b.displej());
    UkazSeznam("Stroje");
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == obrazovka::Technik; }));
  }
  void TearDown() override {
    NastavNativniOkno(nullptr);
    Nastav({});
  }
  // The session's detached window, once it is shown.
  Window vytrhni() {
    PozadejOVytrzeni("Relace PC", 800, 500);
    Vytrzeno(true);
    Window w = None;
    testy::vyckej([&] {
      w = b.oknoTridy("VorlanexVytrzena");
      return w != None && VytrzeneOknoVidet();
    });
    return w;
  }
  // The detached window with the session's tab, its session area and its scale.
  struct MistoVytrzene {
    Window okno = None;
    ObdelnikOkna plocha;
    float meritko = 1;
  };
  MistoVytrzene vytrhniSRelaci() {
    MistoVytrzene m{.okno = vytrhni()};
    NastavZalozkyVytrzene({{.Nazev = "PC"}}, 0);
    // Made at the main window's scale, maximised by itself (no window manager here).
    m.meritko = b.stav([](StavKresleni& s) { return s.kresleniMeritko(); });
    const int hlavicka = hlavickaVytrzene(m.meritko);
    XWindowAttributes a{};
    testy::vyckej([&] { return XGetWindowAttributes(b.displej(), m.okno, &a) && a.height > hlavicka; });
    m.plocha = {0, hlavicka, a.width, a.height - hlavicka};
    return m;
  }
  // What a window manager does on minimising and restoring: the window's ICCCM state.
  void stavIkony(Window w, long stav) {
    Display* d = b.displej();
    const Atom wmStav = XInternAtom(d, "WM_STATE", False);
    const long hodnota[2] = {stav, None};
    XChangeProperty(d, w, wmStav, wmStav, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hodnota), 2);
    XFlush(d);
  }
  // The files tab of machine "PC", in front.
  void otevriSoubory() {
    NastavZalozky({{.Nazev = "PC", .Soubory = true}}, 0);
    OtevriSoubory("PC");
  }
};

// The files tab's transfer strip shows the state the transfer queue posts: its buttons follow
// running, paused (resumable or not), cancelled, failed and finished, and answer the click.
TEST_F(CestaTechnika, PruhPrenosuSledujeStavZFronty) {
  otevriSoubory();
  struct Pripad {
    int stav;
    bool obnova;
    int tlacitko;  // 0: no button of the transfer
    const char* klik;
  };
  const Pripad pripady[] = {
      {1, true, idy::PozastavitPrenos, "pozastavit"},
      {2, true, idy::PokracovatPrenos, "pokračovat"},
      {2, false, 0, nullptr},
      {3, true, 0, nullptr},
      {4, true, 0, nullptr},
      {5, true, 0, nullptr},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(fmt::format("{} {}", p.stav, p.obnova));
    prijate.vymaz();
    Prenos("zprava.pdf", "50 %", 0.5);
    StavPrenosu(p.stav);
    ObnovaPrenosu(p.obnova);
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
      const bool pokracovat = !z.hlavni().prazdny(idy::PokracovatPrenos),
                 pozastavit = !z.hlavni().prazdny(idy::PozastavitPrenos);
      return s.soubory.prenosStav == p.stav && pokracovat == (p.tlacitko == idy::PokracovatPrenos) &&
             pozastavit == (p.tlacitko == idy::PozastavitPrenos) &&
             !z.hlavni().prazdny(idy::ZrusitPrenos) == (p.tlacitko != 0);
    }));
    if (p.tlacitko == 0) continue;
    b.klikniX(*b.stred(p.tlacitko));
    EXPECT_TRUE(prijate.ceka({p.klik}));
  }
}

// Names on disk need not be UTF-8 and may hold a TAB, CR or LF: the panes show them readable, and
// stepping into a folder, delete, rename and a drag onto a folder of the other pane send them back
// byte for byte, from either pane.
TEST_F(CestaTechnika, JmenaSouboruSeVraciJakNaDisku) {
  otevriSoubory();
  MazatBezPtani(true);
  const std::string slozka = "slož\tka\xff", soubor = "zpráva\n\xe9\\.txt", cil = "ar\rchiv\xfe";
  for (const bool vzdaleny : {false, true}) {
    SCOPED_TRACE(vzdaleny);
    const int p = vzdaleny ? 1 : 0, jiny = 1 - p;
    prijate.vymaz();
    NastavPanelSouboru(vzdaleny, "/data", {{slozka, true, "", ""}, {soubor, false, "1 kB", ""}}, "");
    NastavPanelSouboru(!vzdaleny, "/jinde", {{cil, true, "", ""}}, "");
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
      return s.panely[p].vypis.pocet() == 2 && s.panely[jiny].vypis.pocet() == 1 &&
             !z.hlavni().prazdny(idy::RadekSouboru(1000 * p + 1)) &&
             !z.hlavni().prazdny(idy::RadekSouboru(1000 * jiny));
    }));
    EXPECT_EQ(b.stav([&](StavKresleni& s) { return std::string(s.panely[p].vypis.jmeno(1)); }), "zpráva \uFFFD\\.txt");
    std::vector<std::string> cekam;
    const auto dalsi = [&](std::string r) {
      cekam.push_back(std::move(r));
      return prijate.ceka(cekam);
    };

    b.klikniX(*b.stred(idy::RadekSouboru(1000 * p)));
    EXPECT_TRUE(dalsi(fmt::format("složka {} [{}]", vzdaleny, slozka)));

    b.klikniX(*b.stred(idy::RadekSouboru(1000 * p + 1)));
    b.klavesaX({"Delete"});
    EXPECT_TRUE(dalsi(fmt::format("smazat {} [{}]", vzdaleny, soubor)));

    // F2 and Enter with the name as shown is no rename; a changed one renames the file on disk.
    b.klikniX(*b.stred(idy::RadekSouboru(1000 * p + 1)));
    b.klavesaX({"F2"});
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.kresleniSouboryPrejmenovaniPanel() == p; }));
    b.klavesaX({"Return"});
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.kresleniSouboryPrejmenovaniPanel() < 0; }));
    b.klavesaX({"F2"});
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.kresleniSouboryPrejmenovaniPanel() == p; }));
    b.klavesaX({"n", "o", "v", "a", "Return"});  // replaces the part before the last dot
    EXPECT_TRUE(dalsi(fmt::format("přejmenovat {} [{}] [nova.txt]", vzdaleny, soubor)));

    // Dragged onto the other pane's folder row.
    const auto od = *b.stred(idy::RadekSouboru(1000 * p + 1)), kam = *b.stred(idy::RadekSouboru(1000 * jiny));
    const std::string w = std::to_string(b.o->popisovac());
    const auto na = [&](std::pair<int, int> m) {
      return std::vector<std::string>{"mousemove", "--window", w, std::to_string(m.first), std::to_string(m.second)};
    };
    std::vector<std::string> tah{"xdotool"};
    for (const auto& krok :
         {na(od), {"mousedown", "1"}, na({(od.first + kam.first) / 2, od.second}), na(kam), {"mouseup", "1"}})
      tah.insert(tah.end(), krok.begin(), krok.end());
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), tah), 0);
    EXPECT_TRUE(dalsi(fmt::format("přenos {} [{}] [{}]", vzdaleny, soubor, cil)));
  }
}

// The sessions page's search text, typed into the console, is part of what the page asks the portal.
TEST_F(CestaTechnika, HledaniRelaciDojdeDoDotazu) {
  const auto sekce = b.pockejNa(idy::Sekce(2));
  ASSERT_TRUE(sekce);
  b.klikniX(*sekce);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniSekceCislo() == 2; }));
  b.klavesaX({"ctrl+k", "n", "o", "v", "a", "k"});  // the search shortcut, then the text
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniHledaniText() == "novak"; }));
  EXPECT_EQ(VyberRelaci().Hledani, "novak");
}

// The sessions page follows its filters: a search typed on the second page asks for the first page
// of the matches, and the no-match panel's button clears the filters and loads the list again.
TEST_F(CestaTechnika, StrankaRelaciSledujeFiltry) {
  std::atomic<int> nacteni{0};
  Obsluha h;
  h.ChceStrankuRelaci = [&] { ++nacteni; };
  Nastav(h);
  ASSERT_TRUE(b.klikniRukou(idy::Sekce(2)));
  std::vector<MinulaRelace> relace(10, {.Nazev = "PC", .Zakaznik = "Eva", .Kdy = "včera"});
  NastavStrankuRelaci(relace, 35, {"Eva"}, {});
  ASSERT_TRUE(b.klikniRukou(idy::DalsiStranaRelaci));
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniKteraRelaceStrana() == 1; }));
  b.klavesaX({"ctrl+k", "x"});
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniHledaniText() == "x"; }));
  EXPECT_EQ(VyberRelaci().Stranka, 1);
  NastavStrankuRelaci({}, 0, {}, {});  // nothing matches
  ASSERT_TRUE(b.pockejNa(idy::ZrusitHledaniAFiltry));
  const int pred = nacteni;
  ASSERT_TRUE(b.klikniRukou(idy::ZrusitHledaniAFiltry));
  EXPECT_TRUE(testy::pockej([&] { return nacteni > pred; }));
  EXPECT_EQ(VyberRelaci().Hledani, "");
}

// A request while the console is unlocked: once answered, the technician is back at the console,
// in its full layout, not on the customer's home screen.
TEST_F(CestaTechnika, PoZadostiZpetDoKonzole) {
  for (const int tlacitko : {idy::ZadostAno, idy::ZadostNe}) {
    UkazZadost("Eva", 4);
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
      return s.kresleniObrazovka() == obrazovka::Zadost && !z.hlavni().prazdny(idy::ZadostAno);
    }));
    ASSERT_TRUE(b.klikniRukou(tlacitko));
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == obrazovka::Technik; }));
    EXPECT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));
  }
}

// "Nápověda" in the console's version strip is a link: the click opens the help.
TEST_F(CestaTechnika, NapovedaVPruhuVerze) {
  const auto napoveda = b.pockejNa(idy::Napoveda);
  ASSERT_TRUE(napoveda);
  b.klikniX(*napoveda);
  EXPECT_TRUE(prijate.ceka({"nápověda"}));
}

// "← Zpět" from the e-mail sign-in of an unlocked console shows the console in its own full-size
// layout, not squeezed into the customers' small window until some later update.
TEST_F(CestaTechnika, ZpetDoKonzoleVPlneVelikosti) {
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));  // the console is maximised
  const int plna = b.geometrie()[2];
  Odhlas();  // the sign-in screen without a lock: the customers' window
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == obrazovka::PrihlaseniEmailem; }));
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] < plna; }));
  const auto zpet = b.pockejNa(idy::ZpetZHesla);
  ASSERT_TRUE(zpet);
  b.klikniX(*zpet);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == obrazovka::Technik; }));
  EXPECT_TRUE(testy::pockej([&] { return b.geometrie()[2] == plna; }));
}

// Minimised, a window no longer counts as showing its session (a minimised detached window would
// keep the machine streaming); restored, it does again. The main window's answer follows the same.
TEST_F(CestaTechnika, MinimalizovaneOknoNeniVidet) {
  const Window v = vytrhni();
  ASSERT_NE(v, None);
  struct Pripad {
    Window w;
    bool (*videt)();
  };
  for (const Pripad p : {Pripad{v, VytrzeneOknoVidet}, Pripad{b.o->popisovac(), HlavniOknoVidet}}) {
    stavIkony(p.w, IconicState);
    EXPECT_TRUE(testy::pockej([&] { return !p.videt(); }));
    stavIkony(p.w, NormalState);
    EXPECT_TRUE(testy::pockej([&] { return p.videt(); }));
  }
}

// The sessions' watchers ask whether their picture shows several times a second: the answer needs
// nothing of the X server, so it comes even while another client holds the server.
TEST_F(CestaTechnika, VidetBezDotazuNaServer) {
  ASSERT_NE(vytrhni(), None);
  Display* d = b.displej();
  XGrabServer(d);
  XSync(d, False);
  auto odpoved = std::async(std::launch::async, [] { return std::pair{HlavniOknoVidet(), VytrzeneOknoVidet()}; });
  const bool prislo =
      testy::pockej([&] { return odpoved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  XUngrabServer(d);
  XFlush(d);
  EXPECT_TRUE(prislo);
  EXPECT_EQ(odpoved.get(), std::pair(true, true));
}

// A question the window thread has not got to yet counts as open: the asker goes on waiting while
// the window is held, and gets the answer clicked once the question shows.
TEST_F(CestaTechnika, NeprovedenaOtazkaJeOtevrena) {
  auto pocitane = std::make_shared<zkouska::PocitaneOkno>(b.o);
  NastavNativniOkno(pocitane);
  std::future<std::pair<int, bool>> odpoved;
  std::future<bool> otevrena;
  bool vcas = false;
  b.vOkne([&](HlavniOkno&) {  // the state mutex held: the window thread applies nothing
    odpoved = std::async(std::launch::async, [] {
      return zeptejSeSNeptat("Soubor existuje", "Přepsat zprava.pdf?", "Přepsat", "Zrušit", false, "");
    });
    ASSERT_TRUE(testy::pockej([&] { return pocitane->prijatych > 0; }));
    otevrena = std::async(std::launch::async, [&] { return pocitane->otazkaOtevrena(); });
    vcas = testy::pockej([&] { return otevrena.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  });
  EXPECT_TRUE(vcas);
  EXPECT_TRUE(otevrena.get());
  const auto prepsat = b.pockejNa(idy::OtazkaSouboru(0));
  ASSERT_TRUE(prepsat);
  b.klikniX(*prepsat);
  EXPECT_EQ(odpoved.get(), std::pair(0, false));
}

// Posts keep coming while the window thread applies nothing: a listing and a progress keep only
// their newest copy, other posts are refused past the queue's bound, and whoever waits for an
// answer of a refused post wakes at once without one. Let go, the window shows the newest state.
TEST_F(CestaTechnika, ZaplavaPostuMaMez) {
  otevriSoubory();
  constexpr int Postu = 6000;
  std::future<bool> vypnout;
  std::future<int> otazka;
  bool vzhuru = false;
  b.vOkne([&](HlavniOkno&) {  // the state mutex held: the window thread applies nothing
    for (int i = 0; i < Postu; ++i) {
      const std::string jmeno = fmt::format("soubor{}.bin", i);
      NastavPanelSouboru(true, "/home", {{.Jmeno = jmeno, .Velikost = "1 kB", .Datum = "1. 2. 2024"}}, "");
      Prenos(jmeno, "", static_cast<double>(i) / Postu);
      Prekresli();
    }
    vypnout = std::async(std::launch::async, [] { return PotvrdVypnutiTrvaleho(); });
    otazka =
        std::async(std::launch::async, [] { return zeptejSe("Soubor existuje", "Přepsat?", "Přepsat", "", "Zrušit"); });
    vzhuru = testy::pockej([&] {
      return vypnout.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
             otazka.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  });
  if (!vzhuru) testy::zavriOkno(b.x.jmeno(), b.o->popisovac());  // its end wakes them: no hang
  ASSERT_TRUE(vzhuru);
  EXPECT_FALSE(vypnout.get());
  EXPECT_EQ(otazka.get(), 2);
  const std::string posledni = fmt::format("soubor{}.bin", Postu - 1);
  EXPECT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) {
    const VypisPanelu& v = s.panely[1].vypis;
    return v.pocet() == 1 && v.jmeno(0) == posledni && s.soubory.prenosSoubor.pohled() == posledni;
  }));
  EXPECT_FALSE(b.o->otazkaOtevrena());
}

// The application's question over a session: the session's video, a child window that another
// connection keeps raising and that takes the pointer, hides whatever the frame draws below it. The
// question shows above the video in the main window's session tab and in the detached window, and
// its button there answers it.
TEST_F(CestaTechnika, OtazkaNadVideemRelace) {
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));  // the console is maximised
  NastavZalozky({{.Nazev = "PC"}}, 0);
  ObdelnikOkna relace;
  ASSERT_TRUE(testy::pockej([&] { return (relace = MistoProRelaci()).vyska > 300; }));

  Display* d = b.displej();
  constexpr int Video = 0xFF00FF, Dialog = 0x111925;
  // okno: the window showing the session, plocha: its session area, m: its scale.
  auto zkus = [&](Window okno, ObdelnikOkna plocha, bool vytrzene, float mV) {
    // The video as the receiver makes it, on a connection of its own.
    XSetWindowAttributes a{};
    a.background_pixel = Video;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    const Window video = XCreateWindow(d, okno, plocha.x, plocha.y, static_cast<unsigned>(plocha.sirka),
                                       static_cast<unsigned>(plocha.vyska), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWBackPixel | CWEventMask, &a);
    XMapRaised(d, video);
    XSync(d, False);
    const int cx = plocha.x + plocha.sirka / 2, cy = plocha.y + plocha.vyska / 2;
    ASSERT_TRUE(b.ukazuje(cx, cy, Video, 8, okno));

    auto odpoved = std::async(
        std::launch::async, [] { return zeptejSe("Soubor existuje", "Přepsat zprava.pdf?", "Přepsat", "", "Zrušit"); });
    // The box and the first button as this window's last paint placed them, in its pixels.
    Obdelnik box, tlacitko;
    float m = mV, dx = 0, dy = 0;
    const bool ukazana = b.cekej([&](StavKresleni& s, Zasahy& z) {
      const OtazkaSouboru& o = s.soubory.otazka;
      box = vytrzene ? o.dialogVytrzene : o.dialog;
      tlacitko = (vytrzene ? z.vytrzena() : z.hlavni()).sloty[idy::OtazkaSouboru(0)];
      if (!vytrzene) m = s.meritko, dx = s.posunX, dy = s.posunY;
      return o.otevrena && box.vpravo > box.vlevo && tlacitko.vpravo > tlacitko.vlevo;
    });
    if (!ukazana) chceOdpovedNaOtazkuZOkna(2, 0);  // the asker goes: no hang
    ASSERT_TRUE(ukazana);
    auto px = [&](float x, float y) { return std::pair{static_cast<int>(x * m + dx), static_cast<int>(y * m + dy)}; };
    const std::pair<int, int> bod = px(box.vlevo + 6, (box.nahore + box.dole) / 2);
    EXPECT_GT(bod.second, plocha.y);  // the box lies over the video's area
    EXPECT_TRUE(b.ukazuje(bod.first, bod.second, Dialog, 8, okno));
    // The receiver raises its video again: the question comes back on top.
    XRaiseWindow(d, video);
    XSync(d, False);
    EXPECT_TRUE(b.ukazuje(bod.first, bod.second, Dialog, 8, okno));

    const std::pair<int, int> klik = px((tlacitko.vlevo + tlacitko.vpravo) / 2, (tlacitko.nahore + tlacitko.dole) / 2);
    EXPECT_EQ(
        testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(okno),
                                             std::to_string(klik.first), std::to_string(klik.second), "click", "1"}),
        0);
    const bool odpovezeno =
        testy::pockej([&] { return odpoved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!odpovezeno) chceOdpovedNaOtazkuZOkna(2, 0);  // no hang when the click went elsewhere
    EXPECT_TRUE(odpovezeno);
    EXPECT_EQ(odpoved.get(), 0);
    EXPECT_TRUE(b.ukazuje(cx, cy, Video, 8, okno));  // answered, the video is seen again
    XDestroyWindow(d, video);
    XSync(d, False);
  };
  {
    SCOPED_TRACE("záložka relace");
    zkus(b.o->popisovac(), relace, false, 1);
  }
  // The detached window (maximised: it covers the main window now).
  const MistoVytrzene v = vytrhniSRelaci();
  ASSERT_NE(v.okno, None);
  SCOPED_TRACE("vytržené okno");
  zkus(v.okno, v.plocha, true, v.meritko);
}

// The application's question on the console home during an outage shows above the outage notice,
// and Enter answers what the user sees.
TEST_F(CestaTechnika, OtazkaNadVypadkem) {
  UkazBezSite({"Server je nedostupný", "Nepodařilo se spojit.", "Zkontrolujte připojení.", "", ""});
  ASSERT_TRUE(b.pockejNa(idy::ZkusitZnovu));
  auto odpoved =
      std::async(std::launch::async, [] { return zeptejSe("Aktualizace", "Stáhnout?", "Stáhnout", "", "Později"); });
  Obdelnik box;
  float m = 1, dx = 0, dy = 0;
  const bool ukazana = b.cekej([&](StavKresleni& s, Zasahy&) {
    box = s.soubory.otazka.dialog, m = s.meritko, dx = s.posunX, dy = s.posunY;
    return s.kresleniSouboryJeOtazka() && box.vpravo > box.vlevo;
  });
  if (!ukazana) chceOdpovedNaOtazkuZOkna(2, 0);
  ASSERT_TRUE(ukazana);
  const int x = static_cast<int>((box.vlevo + 6) * m + dx), y = static_cast<int>((box.nahore + box.dole) / 2 * m + dy);
  const bool videt = b.ukazuje(x, y, 0x111925, 4);
  b.klavesaX({"Return"});
  const bool odpovezeno =
      testy::pockej([&] { return odpoved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  if (!odpovezeno) chceOdpovedNaOtazkuZOkna(2, 0);
  EXPECT_TRUE(videt) << fmt::format("{:06x}", b.pixel(x, y));
  EXPECT_EQ(odpoved.get(), 0);
}

// With a machine's card open, Tab and Enter reach only the card: the row buttons behind its
// backdrop (ending that machine's sessions among them) take neither.
TEST_F(CestaTechnika, KartaStrojeBereTabulator) {
  std::vector<Stroj> stroje;
  for (int i = 0; i < 3; ++i)
    stroje.push_back({.Id = i + 1, .Nazev = fmt::format("PC {}", i + 1), .Dostupny = true, .Bezi = true});
  NastavStroje(stroje);
  ASSERT_TRUE(b.klikniRukou(idy::Sekce(1)));
  ASSERT_TRUE(b.klikniRukou(idy::KartaStroje(0)));
  ASSERT_TRUE(
      b.cekej([](StavKresleni& s, Zasahy& z) { return s.vybranyStroj == 1 && z.karta.vpravo > z.karta.vlevo; }));
  std::vector<std::pair<int, bool>> mimo;
  for (int i = 0; i < 40; ++i) {
    b.klavesaRukou(XK_Tab);
    b.vOkne([&](HlavniOkno& h) {
      const Zasahy& z = h.zasahy();
      const int f = z.kresleniFokus();
      const Obdelnik& o = z.hlavni().sloty[f];
      if (o.vlevo < z.karta.vlevo || o.vpravo > z.karta.vpravo || o.nahore < z.karta.nahore || o.dole > z.karta.dole)
        mimo.emplace_back(f, idy::UkoncitStroj.obsahuje(f));
    });
  }
  EXPECT_TRUE(mimo.empty()) << mimo.size() << " stops outside the card, first " << mimo.front().first;
}

// A filter menu longer than the window has room for stays inside it: its rows are scrolled to by
// Tab and by the wheel, each drawn inside the window when it has the focus, and the last one chosen
// by Enter applies.
TEST_F(CestaTechnika, DlouhaNabidkaZustaneVOkne) {
  std::vector<Stroj> stroje;
  for (int i = 0; i < MaxSkupinStroju; ++i)
    stroje.push_back(
        {.Id = i + 1, .Nazev = fmt::format("PC {}", i + 1), .Zakaznik = fmt::format("Firma {:02}", i + 1)});
  NastavStroje(stroje);
  // A window lower than the menu of all groups (24 rows, 732 units).
  const Window w = b.o->popisovac();
  ASSERT_EQ(testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "windowsize", std::to_string(w), "1000", "720"}), 0);
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[3] == 720; }));
  ASSERT_TRUE(b.klikniRukou(idy::Sekce(1)));
  const auto cip = b.pockejNa(idy::KotvyNabidek(1));
  ASSERT_TRUE(cip);
  b.klikniRukou(*cip);
  const int radku = idy::SkupinaZNabidky.pocet;  // "Všechny skupiny" and the groups with an id
  ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) {
    return s.kotvaNabidky == idy::KotvyNabidek(1) && s.pocetPolozekNabidky == radku;
  }));
  // The menu's window lies inside the main window.
  const Window nabidka = b.oknoTridy("VorlanexNabidka", w);
  ASSERT_NE(nabidka, None);
  XWindowAttributes a{};
  ASSERT_TRUE(
      testy::pockej([&] { return XGetWindowAttributes(b.displej(), nabidka, &a) && a.map_state == IsViewable; }));
  EXPECT_GE(a.y, 0);
  EXPECT_LE(a.y + a.height, 720) << "the menu reaches below the window";
  // Tab walks every row, and the one with the focus is drawn inside the window.
  std::vector<int> nevidet;
  for (int i = 0; i < radku; ++i) {
    b.klavesaRukou(XK_Tab);
    b.vOkne([&](HlavniOkno& h) {
      const Zasahy& z = h.zasahy();
      const int f = z.kresleniFokus();
      for (int r = 0; r < h.stav().pocetPolozekNabidky; ++r) {
        const Obdelnik& o = z.radkyNabidky[static_cast<std::size_t>(r)].obdelnik;
        if (z.radkyNabidky[static_cast<std::size_t>(r)].id == f &&
            (o.vpravo <= o.vlevo || o.nahore < 0 || o.dole > h.stav().vyskaObsahu))
          nevidet.push_back(r);
      }
    });
  }
  EXPECT_TRUE(nevidet.empty()) << nevidet.size() << " rows not drawn with the focus, first " << nevidet.front();
  b.klavesaRukou(XK_Return);
  EXPECT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.filtrSkupiny == radku - 1 && s.kotvaNabidky == 0; }));
  // Opened again at its top: the wheel over it brings its lower rows up.
  b.klikniRukou(*b.pockejNa(idy::KotvyNabidek(1)));
  ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == idy::KotvyNabidek(1); }));
  ASSERT_TRUE(
      testy::pockej([&] { return XGetWindowAttributes(b.displej(), nabidka, &a) && a.map_state == IsViewable; }));
  auto nakreslen = [](const Zasahy& z, int radek) {
    const Obdelnik& o = z.radkyNabidky[static_cast<std::size_t>(radek)].obdelnik;
    return o.vpravo > o.vlevo;
  };
  EXPECT_TRUE(b.cekej([&](StavKresleni&, Zasahy& z) { return nakreslen(z, 0) && !nakreslen(z, radku - 1); }));
  ASSERT_EQ(testy::spustNaDispleji(
                b.x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(nabidka), "40", "40", "click", "5"}),
            0);
  EXPECT_TRUE(b.cekej([&](StavKresleni&, Zasahy& z) { return !nakreslen(z, 0) && nakreslen(z, 3); }));
}

// A files view closing elsewhere (its session ended) leaves the application's question on the
// console home open, and the answer the user gives reaches its asker.
TEST_F(CestaTechnika, OtazkaPrezijeZavreniSouboru) {
  otevriSoubory();
  NastavZalozky({}, -1);
  auto odpoved = std::async(std::launch::async,
                            [] { return zeptejSe("Nová verze", "Aktualizovat?", "Aktualizovat", "", "Později"); });
  const bool ukazana = b.cekej([](StavKresleni& s, Zasahy& z) { return s.kresleniSouboryJeOtazka() && z.otazkaVidet; });
  ZavriSoubory();
  Stav("po zavření");
  const bool po = b.cekej([](StavKresleni& s, Zasahy& z) { return s.stavText == "po zavření" && z.otazkaVidet; });
  b.klavesaX({"Return"});
  const bool odpovezeno =
      testy::pockej([&] { return odpoved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  if (!odpovezeno) chceOdpovedNaOtazkuZOkna(2, 0);
  EXPECT_TRUE(ukazana);
  EXPECT_TRUE(po);
  EXPECT_EQ(odpoved.get(), 0);
}

// The video had the keyboard (the receiver takes it on a click): while the application's question
// shows over the session, Enter answers the question and no key reaches the video.
TEST_F(CestaTechnika, KlavesyOtazkyNejdouDoRelace) {
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));
  NastavZalozky({{.Nazev = "PC"}}, 0);
  ObdelnikOkna relace;
  ASSERT_TRUE(testy::pockej([&] { return (relace = MistoProRelaci()).vyska > 300; }));
  Display* d = b.displej();
  XSetWindowAttributes a{};
  a.background_pixel = 0xFF00FF;
  a.event_mask = KeyPressMask;
  const Window video = XCreateWindow(d, b.o->popisovac(), relace.x, relace.y, static_cast<unsigned>(relace.sirka),
                                     static_cast<unsigned>(relace.vyska), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWBackPixel | CWEventMask, &a);
  XMapRaised(d, video);
  XSync(d, False);
  ASSERT_TRUE(b.ukazuje(relace.x + relace.sirka / 2, relace.y + relace.vyska / 2, 0xFF00FF, 8));
  XSetInputFocus(d, video, RevertToParent, CurrentTime);
  XSync(d, False);

  auto odpoved =
      std::async(std::launch::async, [] { return zeptejSe("Soubor existuje", "Přepsat?", "Přepsat", "", "Zrušit"); });
  const Window hlavni = b.o->popisovac();
  const bool ukazana = b.cekej([&](StavKresleni& s, Zasahy&) {
    return s.kresleniSouboryJeOtazka() && b.videt(b.oknoTridy("VorlanexOtazka", hlavni));
  });
  b.klavesaX({"Return"});
  const bool odpovezeno =
      testy::pockej([&] { return odpoved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  if (!odpovezeno) chceOdpovedNaOtazkuZOkna(2, 0);
  EXPECT_TRUE(ukazana);
  EXPECT_EQ(odpoved.get(), 0);
  XSync(d, False);
  XEvent e;
  EXPECT_FALSE(XCheckWindowEvent(d, video, KeyPressMask, &e)) << "a key reached the video";
  // Answered: the keyboard is the video's again.
  Window f = None;
  int vratit = 0;
  EXPECT_TRUE(testy::pockej([&] {
    XGetInputFocus(d, &f, &vratit);
    return f == video;
  }));
  XDestroyWindow(d, video);
  XSync(d, False);
}

// The controls right of the session's running clock keep their place however long the text of the
// time grows: the clock's tick repaints only the clock, never what the hit table places after it.
TEST_F(CestaTechnika, CasRelaceNeposouvaOvladani) {
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));
  std::optional<ObdelnikPixelu> prvni;
  for (const auto od : {std::chrono::seconds(5), std::chrono::seconds(3 * 3600 + 25 * 60 + 45)}) {
    NastavZalozky({{.Nazev = "PC", .OdKdy = std::chrono::system_clock::now() - od}}, 0);
    std::optional<ObdelnikPixelu> cip;
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
      const auto cas = kresleniObdelnikCasu(s);
      cip = z.kresleniObdelnikPrvku(idy::CipZobrazeni);
      return cas && cip && s.zalozky[0].odKdy > 0 && s.kresleniTedUnix() - s.zalozky[0].odKdy >= od.count();
    }));
    if (!prvni) prvni = cip;
    EXPECT_EQ(cip->vlevo, prvni->vlevo) << od.count() << " s";
  }
}

// A big listing is parsed without the lock every post and query takes: while the parse is held on a
// page of the listing that is not there yet (userfaultfd), another thread's query is answered.
TEST_F(CestaTechnika, VypisSeRozebiraMimoZamek) {
  std::string polozky;
  while (polozky.size() < (8u << 20)) polozky += "s\tzprava.pdf\t12 kB\t1. 2. 2024 10:00\n";
  const std::size_t stranka = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  char* kde = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(polozky.data()) + polozky.size() / 2) &
                                      ~(std::uintptr_t{stranka} - 1));
  const std::string obsah(kde, stranka);
  const int uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
  ASSERT_GE(uffd, 0) << std::strerror(errno);
  uffdio_api api{.api = UFFD_API};
  ASSERT_EQ(ioctl(uffd, UFFDIO_API, &api), 0);
  ASSERT_EQ(madvise(kde, stranka, MADV_DONTNEED), 0);
  uffdio_register reg{.range = {reinterpret_cast<std::uintptr_t>(kde), stranka}, .mode = UFFDIO_REGISTER_MODE_MISSING};
  ASSERT_EQ(ioctl(uffd, UFFDIO_REGISTER, &reg), 0);

  std::thread posilatel([&] { zkouska::posliVypis(*b.o, true, "/home", std::move(polozky)); });
  pollfd p{uffd, POLLIN, 0};
  const bool drzeno = testy::pockej([&] { return poll(&p, 1, 0) == 1; });  // the parse reached the page
  uffd_msg zprava{};
  if (drzeno) { EXPECT_EQ(read(uffd, &zprava, sizeof zprava), static_cast<ssize_t>(sizeof zprava)); }
  auto dotaz = std::async(std::launch::async, [&] { return b.o->hlavniVidet(); });
  EXPECT_TRUE(testy::pockej([&] { return dotaz.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  uffdio_copy kopie{.dst = reinterpret_cast<std::uintptr_t>(kde),
                    .src = reinterpret_cast<std::uintptr_t>(obsah.data()),
                    .len = stranka};
  EXPECT_EQ(ioctl(uffd, UFFDIO_COPY, &kopie), 0);  // the page in place, the parse goes on
  posilatel.join();
  close(uffd);
  EXPECT_TRUE(drzeno);
  EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.panely[1].vypis.pocet() > 1000; }));
}

// The detached window's tab strip follows the tabs the application posts at once, not at its
// clock's next tick (stopped here, so only the post's own repaint can show them).
TEST_F(CestaTechnika, ZalozkyVytrzenehoOknaHned) {
  ASSERT_NE(vytrhni(), None);
  b.vOkne([](HlavniOkno& h) { h.smycka().zrusCasovac(104); });  // the detached window's clock
  NastavZalozkyVytrzene({{.Nazev = "PC"}, {.Nazev = "Server"}}, 1);
  EXPECT_TRUE(b.cekej([](StavKresleni&, Zasahy& z) { return !z.vytrzena().prazdny(idy::Zalozky(1)); }));
}

// Each second only the session's running clock is painted again, not the whole window: a mark the
// test draws into the window beside the clock outlives the tick that repaints the clock's own.
TEST_F(CestaTechnika, TikHodinKresliJenCas) {
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));  // the console is maximised
  NastavZalozky({{.Nazev = "PC", .OdKdy = std::chrono::system_clock::now() - std::chrono::seconds(65)}}, 0);
  std::optional<ObdelnikPixelu> cas;
  ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return (cas = kresleniObdelnikCasu(s)).has_value(); }));
  Display* d = b.displej();
  const Window w = b.o->popisovac();
  constexpr int Znacka = 0xFF00FF;
  const int x = (cas->vlevo + cas->vpravo) / 2, y = (cas->nahore + cas->dole) / 2, vedle = cas->dole + 200;
  // A repaint that comes for another reason while the window settles spoils one round, not the test.
  bool prezila = false;
  for (int kolo = 0; kolo < 3 && !prezila; ++kolo) {
    XSetForeground(d, DefaultGC(d, DefaultScreen(d)), Znacka);
    XFillRectangle(d, w, DefaultGC(d, DefaultScreen(d)), x - 1, y - 1, 3, 3);
    XFillRectangle(d, w, DefaultGC(d, DefaultScreen(d)), x - 1, vedle - 1, 3, 3);
    XSync(d, False);
    ASSERT_TRUE(testy::pockej([&] { return b.pixel(x, y) != Znacka; })) << "the clock is repainted";
    prezila = b.pixel(x, vedle) == Znacka;
  }
  EXPECT_TRUE(prezila);
}

// A question of the files tab, or its row menu, open when a connection request comes: the request
// shows on a screen of its own, and the first click on "Povolit" answers the request.
TEST_F(CestaTechnika, OtazkaSouboruNebereKlikZadosti) {
  std::atomic<int> rozhodnuti{0};
  Obsluha h;
  h.Rozhodl = [&](bool povolit, bool, std::uint64_t) { rozhodnuti += povolit ? 1 : 100; };
  Nastav(h);
  otevriSoubory();
  NastavPanelSouboru(false, "/data", {{"zprava.txt", false, "1 kB", ""}}, "");
  const int radek = idy::RadekSouboru(0);
  ASSERT_TRUE(b.pockejNa(radek));
  struct Pripad {
    const char* nazev;
    std::function<void()> otevri;
  };
  std::future<int> odpoved;
  struct Odpovez {
    ~Odpovez() { chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  const Pripad pripady[] = {
      {"otázka aplikace",
       [&] {
         odpoved = std::async(std::launch::async,
                              [] { return zeptejSe("Soubor existuje", "Přepsat soubor?", "Přepsat", "", "Zrušit"); });
       }},
      {"potvrzení smazání",
       [&] {
         b.klikniX(*b.stred(radek), {"key", "Delete"});
       }},
      {"nabídka řádku",
       [&] {
         b.klikniX(*b.stred(radek), {"click", "3"});
       }},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazev);
    const int pred = rozhodnuti;
    p.otevri();
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
      return (s.soubory.otazka.otevrena && s.soubory.otazka.dialog.vpravo > s.soubory.otazka.dialog.vlevo) ||
             (s.soubory.nabidka && !z.hlavni().prazdny(idy::SmazatZNabidky));
    }));
    UkazZadost("Eva", 5);
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
      return s.kresleniObrazovka() == obrazovka::Zadost && !z.hlavni().prazdny(idy::ZadostAno);
    }));
    ASSERT_TRUE(b.klikniRukou(idy::ZadostAno));
    EXPECT_TRUE(testy::pockej([&] { return rozhodnuti == pred + 1; }));
    if (rozhodnuti == pred) SkryjZadost();
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
      return s.kresleniObrazovka() == obrazovka::Technik && s.kresleniJeZalozkaSouboru() &&
             !z.hlavni().prazdny(idy::RadekSouboru(0));
    }));
    b.klavesaX({"Escape"});  // the question, or the menu, was left waiting: Escape closes it
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return !s.soubory.otazka.otevrena && !s.soubory.nabidka; }));
  }
  EXPECT_EQ(odpoved.get(), 2);
}

// Escape in the sessions page's search and its "✕" both clear the search the way typing changes it:
// the page goes back to the first one and the list is loaded again.
TEST_F(CestaTechnika, VymazaneHledaniRelaciOdPrvniStranky) {
  std::atomic<int> nacteni{0};
  Obsluha h;
  h.ChceStrankuRelaci = [&] { ++nacteni; };
  Nastav(h);
  ASSERT_TRUE(b.klikniRukou(idy::Sekce(2)));
  const std::vector<MinulaRelace> relace(10, {.Nazev = "PC", .Zakaznik = "Eva", .Kdy = "včera"});
  for (const bool krizek : {false, true}) {
    SCOPED_TRACE(krizek ? "✕" : "Escape");
    b.klavesaX({"ctrl+k", "x"});
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniHledaniText() == "x"; }));
    NastavStrankuRelaci(relace, 35, {"Eva"}, {});
    ASSERT_TRUE(b.klikniRukou(idy::DalsiStranaRelaci));
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniKteraRelaceStrana() == 1; }));
    const int pred = nacteni;
    if (krizek) {
      ASSERT_TRUE(b.klikniRukou(idy::VymazatHledani));
    } else {
      b.klavesaX({"ctrl+k", "Escape"});
    }
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) {
      return s.kresleniHledaniText().empty() && s.kresleniKteraRelaceStrana() == 0;
    }));
    EXPECT_TRUE(testy::pockej([&] { return nacteni > pred; }));
    EXPECT_EQ(VyberRelaci().Stranka, 1);
    EXPECT_EQ(VyberRelaci().Hledani, "");
  }
}

// While the application's question stands over the console, what it covers takes nothing: typed
// characters reach neither the quick search nor the machine card's note, and a click on the dialog
// where the quick search's results lie beneath opens no machine.
TEST_F(CestaTechnika, PodOtazkouNicNebereVstup) {
  std::vector<Stroj> stroje;
  for (int i = 0; i < 8; ++i) stroje.push_back({.Id = i + 1, .Nazev = fmt::format("PC {}", i + 1), .Dostupny = true});
  NastavStroje(stroje);
  const std::string w = std::to_string(b.o->popisovac());
  std::future<int> odpoved;
  auto zeptej = [&] {
    // The tall question, with "Příště se neptat": at 1280 × 1024 its top covers the last result.
    odpoved = std::async(std::launch::async, [] {
      return zeptejSeSNeptat("Soubor existuje", "Přepsat?", "Přepsat", "", true, "Zrušit").first;
    });
    return b.cekej([](StavKresleni& s, Zasahy& z) { return s.kresleniSouboryJeOtazka() && z.otazkaVidet; });
  };
  struct Odpovez {
    ~Odpovez() { chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  // Keys, then a move of the pointer to the corner: once the move is seen, the keys were handled.
  auto pisAPockej = [&](std::vector<std::string> klavesy) {
    const auto roh = b.bod(3, 3);
    std::vector<std::string> a{"xdotool"};
    if (!klavesy.empty()) a.push_back("key");
    a.insert(a.end(), klavesy.begin(), klavesy.end());
    a.insert(a.end(), {"mousemove", "--window", w, std::to_string(roh.first), std::to_string(roh.second)});
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), a), 0);
    return b.cekej([](StavKresleni& s, Zasahy&) { return s.mysX < 3.5f && s.mysY < 3.5f; });
  };

  b.klavesaX({"ctrl+k", "p", "c"});
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) { return s.pocetVysledku == 8 && z.vysledky[7].dole > 0; }));
  ASSERT_TRUE(zeptej());
  ASSERT_TRUE(pisAPockej({"BackSpace", "x"}));
  EXPECT_EQ(b.stav([](StavKresleni& s) { return std::string(s.kresleniHledaniText()); }), "pc");
  // The dialog's body over a result: the point of the last result the dialog covers.
  std::optional<std::pair<float, float>> spolecny;
  b.vOkne([&](HlavniOkno& h) {
    const Obdelnik& d = h.stav().soubory.otazka.dialog;
    for (const Obdelnik& v : h.zasahy().vysledky) {
      const float l = std::max(v.vlevo, d.vlevo), p = std::min(v.vpravo, d.vpravo);
      const float n = std::max(v.nahore, d.nahore), o = std::min(v.dole, d.dole);
      if (l + 2 < p && n + 2 < o) spolecny = std::pair{(l + p) / 2, (n + o) / 2};
    }
  });
  ASSERT_TRUE(spolecny) << "no result lies under the dialog";
  b.klikniX(b.bod(spolecny->first, spolecny->second));
  ASSERT_TRUE(pisAPockej({}));
  EXPECT_EQ(b.stav([](StavKresleni& s) { return s.vybranyStroj; }), 0);
  EXPECT_TRUE(b.o->otazkaOtevrena());
  b.klavesaX({"Escape"});
  ASSERT_EQ(odpoved.get(), 2);
  // The question answered, the same click opens that result's machine.
  b.klikniX(b.bod(spolecny->first, spolecny->second));
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.vybranyStroj == 8; }));

  // The machine card's note being edited.
  ASSERT_TRUE(b.klikniRukou(idy::PoznamkaKarty));
  ASSERT_TRUE(pisAPockej({"a"}));
  ASSERT_EQ(b.stav([](StavKresleni& s) { return std::string(s.kresleniPoznamkaText()); }), "a");
  ASSERT_TRUE(zeptej());
  ASSERT_TRUE(pisAPockej({"b", "BackSpace", "BackSpace"}));
  EXPECT_EQ(b.stav([](StavKresleni& s) { return std::string(s.kresleniPoznamkaText()); }), "a");
  b.klavesaX({"Return"});
  EXPECT_EQ(odpoved.get(), 0);
}

// A question that opens while the button is held is not answered by the release: the press was
// aimed at what the question now covers. The question waits for its own click.
TEST_F(CestaTechnika, UvolneniNeodpoviNaNovouOtazku) {
  const auto sekce = b.pockejNa(idy::Sekce(2));
  ASSERT_TRUE(sekce);
  const std::string w = std::to_string(b.o->popisovac());
  EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "mousemove", "--window", w, std::to_string(sekce->first),
                                                 std::to_string(sekce->second), "mousedown", "1"}),
            0);
  ASSERT_TRUE(b.cekej([](StavKresleni&, Zasahy& z) { return z.hlavni().stisknuto == idy::Sekce(2); }));
  auto odpoved = std::async(std::launch::async,
                            [] { return zeptejSe("Soubor existuje", "Přepsat soubor?", "Přepsat", "", "Zrušit"); });
  struct Odpovez {
    ~Odpovez() { chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) { return s.kresleniSouboryJeOtazka() && z.otazkaVidet; }));
  EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "mouseup", "1"}), 0);
  ASSERT_TRUE(b.cekej([](StavKresleni&, Zasahy& z) { return z.hlavni().stisknuto == 0; }));
  EXPECT_TRUE(b.o->otazkaOtevrena());
  EXPECT_EQ(odpoved.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_NE(b.stav([](StavKresleni& s) { return s.kresleniSekceCislo(); }), 2);
  const auto prepsat = b.pockejNa(idy::OtazkaSouboru(0));
  ASSERT_TRUE(prepsat);
  b.klikniX(*prepsat);
  EXPECT_EQ(odpoved.get(), 0);
}

// One field has the keyboard. Ctrl+K while the support-number boxes have it: the quick search
// takes it, the boxes let it go, and what is typed next goes into the search. Where no search is
// drawn (a tab in front), Ctrl+K opens nothing and the pane's search keeps what is typed.
TEST_F(CestaTechnika, CtrlKBereKlavesniciPoli) {
  const auto pole = b.pockejNa(idy::PoleCisla);
  ASSERT_TRUE(pole);
  b.klikniX(*pole, {"type", "12"});
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniCisloText() == "12        "; }));
  b.klavesaX({"ctrl+k", "a", "b", "3"});
  EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniHledaniText() == "ab3"; }));
  b.vOkne([](HlavniOkno& h) {
    EXPECT_TRUE(h.stav().kresleniJeHledaniAktivni());
    EXPECT_FALSE(h.stav().cislo.fokus) << "the boxes are drawn with the keyboard too";
    EXPECT_EQ(h.stav().kresleniCisloText(), "12        ");
  });
  b.klavesaX({"Escape", "Escape"});
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return !s.kresleniJeHledaniAktivni(); }));

  otevriSoubory();
  const auto hledani = b.pockejNa(idy::PoleHledaniPanelu(0));
  ASSERT_TRUE(hledani);
  b.klikniX(*hledani, {"key", "x", "ctrl+k", "y"});
  auto textHledani = [&] {
    return b.vOkne([&](HlavniOkno&) { return b.o->spojena()->textPole(NativniPole::HledaniVlevo); });
  };
  EXPECT_TRUE(testy::pockej([&] { return textHledani() == "xy"; })) << textHledani();
  EXPECT_FALSE(b.stav([](StavKresleni& s) { return s.kresleniJeHledaniAktivni(); }));
}

// A press the session's video took, then let go of when a question opened (as the view lets go
// when the question takes its keyboard): its release lands on the question's button, in the main
// window and in the detached one, and answers nothing. The question waits for its own click.
TEST_F(CestaTechnika, UvolneniZVideaNeodpovi) {
  ASSERT_TRUE(testy::pockej([&] { return b.geometrie()[2] >= 1000; }));
  NastavZalozky({{.Nazev = "PC"}}, 0);
  ObdelnikOkna relace;
  ASSERT_TRUE(testy::pockej([&] { return (relace = MistoProRelaci()).vyska > 300; }));
  Display* d = b.displej();
  struct Odpovez {
    ~Odpovez() { chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  auto zkus = [&](Window okno, ObdelnikOkna plocha, bool vytrzene, float m) {
    XSetWindowAttributes a{};
    a.event_mask = ButtonPressMask | ButtonReleaseMask;
    const Window video = XCreateWindow(d, okno, plocha.x, plocha.y, static_cast<unsigned>(plocha.sirka),
                                       static_cast<unsigned>(plocha.vyska), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWEventMask, &a);
    XMapRaised(d, video);
    XRaiseWindow(d, okno);  // the window the user works in is in front
    XSync(d, False);
    ASSERT_TRUE(testy::pockej([&] {
      XWindowAttributes at{};
      return XGetWindowAttributes(d, video, &at) && at.map_state == IsViewable;
    }));
    // The detached window may still be taking its maximised place: the pointer goes onto the video
    // until it stays there.
    Window dite = None;
    ASSERT_TRUE(testy::pockej([&] {
      testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(video), "50", "50"});
      Window koren = None;
      int rx = 0, ry = 0, x = 0, y = 0;
      unsigned maska = 0;
      return XQueryPointer(d, okno, &koren, &dite, &rx, &ry, &x, &y, &maska) && dite == video;
    })) << "under the pointer: "
        << dite << ", the video " << video << ", " << [&] {
             XClassHint h{};
             std::string t = XGetClassHint(d, dite, &h) && h.res_class ? h.res_class : "?";
             if (h.res_name) XFree(h.res_name);
             if (h.res_class) XFree(h.res_class);
             return t;
           }();
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "mousedown", "1"}), 0);
    XEvent e;
    ASSERT_TRUE(testy::pockej([&] { return XCheckWindowEvent(d, video, ButtonPressMask, &e); }));
    auto odpoved = std::async(std::launch::async,
                              [] { return zeptejSe("Soubor existuje", "Přepsat soubor?", "Přepsat", "", "Zrušit"); });
    Obdelnik tlacitko;
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
      tlacitko = (vytrzene ? z.vytrzena() : z.hlavni()).sloty[idy::OtazkaSouboru(0)];
      return s.kresleniSouboryJeOtazka() && tlacitko.vpravo > tlacitko.vlevo;
    }));
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    const float dx = vytrzene ? 0 : b.stav([](StavKresleni& s) { return s.posunX; });
    const float dy = vytrzene ? 0 : b.stav([](StavKresleni& s) { return s.posunY; });
    const int x = static_cast<int>((tlacitko.vlevo + tlacitko.vpravo) / 2 * m + dx);
    const int y = static_cast<int>((tlacitko.nahore + tlacitko.dole) / 2 * m + dy);
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(okno),
                                                   std::to_string(x), std::to_string(y), "mouseup", "1"}),
              0);
    EXPECT_FALSE(testy::pockej([&] { return odpoved.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               std::chrono::seconds(1)))
        << "the release answered";
    // Closed in the window too: a click beside the dialog, on the question over the video.
    EXPECT_EQ(testy::spustNaDispleji(
                  b.x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(okno), std::to_string(plocha.x + 10),
                                std::to_string(plocha.y + 10), "click", "1"}),
              0);
    EXPECT_EQ(odpoved.get(), 2);
    XDestroyWindow(d, video);
    XSync(d, False);
  };
  {
    SCOPED_TRACE("záložka relace");
    zkus(b.o->popisovac(), relace, false, b.stav([](StavKresleni& s) { return s.meritko; }));
  }
  const MistoVytrzene v = vytrhniSRelaci();
  ASSERT_NE(v.okno, None);
  SCOPED_TRACE("vytržené okno");
  zkus(v.okno, v.plocha, true, v.meritko);
}

// The detached window's controls answer the keyboard. While the session's picture has it, Tab is
// the remote machine's. A click on the window's empty header takes it: Tab then walks the controls
// by lines from the top, drawing a ring around the focused one; Space opens a chip's menu, Tab
// walks its rows and Enter chooses one. Under the question Tab stays among its buttons and Enter
// presses the focused one; a later question answers a plain Enter with its first button again.
TEST_F(CestaTechnika, VytrzeneOknoZKlavesnice) {
  std::atomic<int> kvalita{-1};
  Obsluha h;
  h.ChceKvalitu = [&](int k) { kvalita = k; };
  Nastav(h);
  const MistoVytrzene v = vytrhniSRelaci();
  ASSERT_NE(v.okno, None);
  Display* d = b.displej();
  XSetWindowAttributes a{};
  a.background_pixel = 0xFF00FF;
  a.event_mask = KeyPressMask;
  const Window video = XCreateWindow(d, v.okno, v.plocha.x, v.plocha.y, static_cast<unsigned>(v.plocha.sirka),
                                     static_cast<unsigned>(v.plocha.vyska), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWBackPixel | CWEventMask, &a);
  XMapRaised(d, video);
  XSync(d, False);
  ASSERT_TRUE(b.ukazuje(v.plocha.x + v.plocha.sirka / 2, v.plocha.y + v.plocha.vyska / 2, 0xFF00FF, 8, v.okno));
  XSetInputFocus(d, video, RevertToParent, CurrentTime);  // as the picture takes it on a click
  XSync(d, False);

  const float m = v.meritko;
  auto xdotool = [&](std::vector<std::string> kroky) {
    kroky.insert(kroky.begin(), "xdotool");
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), kroky), 0);
  };
  auto fokus = [&] { return b.vOkne([](HlavniOkno& o) { return o.zasahy().vytrzena().fokus; }); };
  auto klavesa = [&](const std::string& k) {
    const int bylo = fokus();
    xdotool({"key", k});
    return testy::pockej([&] { return fokus() != bylo; });
  };
  // Tab until `id` has the focus; false when the walk never reaches it.
  auto doj = [&](int id) {
    for (int i = 0; i < 40 && fokus() != id;)
      if (!klavesa("Tab") || ++i == 40) return false;
    return true;
  };
  // A point of the ring's left side beside element `id`, in the window's pixels.
  auto kruh = [&](int id) {
    const Obdelnik r = b.vOkne([&](HlavniOkno& o) { return o.zasahy().vytrzena().sloty[id]; });
    return std::pair{static_cast<int>(std::floor((r.vlevo - 3) * m)), static_cast<int>((r.nahore + r.dole) / 2 * m)};
  };
  constexpr int Kruh = 0x1E7BE8;
  auto bezKruhu = [&](std::pair<int, int> bod) {
    return testy::pockej([&] { return std::abs((b.pixel(bod.first, bod.second, v.okno) & 0xFF) - 0xE8) > 40; });
  };

  // The picture's keyboard: Tab goes to the remote machine.
  xdotool({"key", "Tab"});
  XEvent e;
  EXPECT_TRUE(testy::pockej([&] { return XCheckWindowEvent(d, video, KeyPressMask, &e); })) << "Tab missed the picture";
  EXPECT_EQ(fokus(), 0);

  // A click on the header where nothing is: the window's keyboard.
  const std::optional<std::pair<int, int>> prazdno = b.vOkne([&](HlavniOkno& o) -> std::optional<std::pair<int, int>> {
    const int y = static_cast<int>(20 * m);
    for (int x = v.plocha.sirka / 2; x < v.plocha.sirka; x += 4)
      if (o.zasahy().kresleniCoJePodVytrzenym(x, y, m) == 0) return std::pair{x, y};
    return std::nullopt;
  });
  ASSERT_TRUE(prazdno);
  xdotool({"mousemove", "--window", std::to_string(v.okno), std::to_string(prazdno->first),
           std::to_string(prazdno->second), "click", "1"});
  Window f = None;
  int vratit = 0;
  EXPECT_TRUE(testy::pockej([&] {
    XGetInputFocus(d, &f, &vratit);
    return f == v.okno;
  }));

  // Reading order: the first tab, not the lowest id (the caption's buttons at the right).
  ASSERT_TRUE(klavesa("Tab"));
  EXPECT_EQ(fokus(), idy::Zalozky(0));
  ASSERT_TRUE(klavesa("shift+Tab"));  // back round to the last, at the right of the panel
  const int posledni = fokus();
  EXPECT_TRUE(b.ukazuje(kruh(posledni).first, kruh(posledni).second, Kruh, 24, v.okno)) << posledni;
  ASSERT_TRUE(klavesa("Tab"));
  EXPECT_EQ(fokus(), idy::Zalozky(0));
  EXPECT_TRUE(bezKruhu(kruh(posledni))) << "the ring stayed";
  EXPECT_FALSE(XCheckWindowEvent(d, video, KeyPressMask, &e)) << "a key reached the picture";

  // Space opens the quality chip's menu; its rows by Tab; Enter chooses, the focus back on the chip.
  ASSERT_TRUE(doj(idy::CipKvality));
  xdotool({"key", "space"});
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == idy::CipKvality; }));
  ASSERT_TRUE(klavesa("Tab"));
  EXPECT_EQ(fokus(), idy::KvalitaRelace(0));
  ASSERT_TRUE(klavesa("Tab"));
  xdotool({"key", "Return"});
  EXPECT_TRUE(testy::pockej([&] { return kvalita == 1; }));
  EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
    return s.kotvaNabidky == 0 && z.vytrzena().fokus == idy::CipKvality && z.vytrzena().fokusKruh;
  }));

  // The question: Tab among its buttons ("Zrušit" left of "Přepsat"), Enter presses the focused one.
  struct Odpovez {
    ~Odpovez() { chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  for (const bool tabulatorem : {true, false}) {
    SCOPED_TRACE(tabulatorem ? "Tab, Enter" : "Enter");
    auto odpoved =
        std::async(std::launch::async, [] { return zeptejSe("Soubor existuje", "Přepsat?", "Přepsat", "", "Zrušit"); });
    Obdelnik box;
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
      box = s.soubory.otazka.dialogVytrzene;
      return s.kresleniSouboryJeOtazka() && !z.vytrzena().prazdny(idy::OtazkaSouboru(1)) && box.vpravo > box.vlevo;
    }));
    ASSERT_TRUE(b.ukazuje(static_cast<int>((box.vlevo + 6) * m), static_cast<int>((box.nahore + box.dole) / 2 * m),
                          0x111925, 8, v.okno));
    if (tabulatorem) {
      EXPECT_TRUE(bezKruhu(kruh(idy::OtazkaSouboru(1))));
      ASSERT_TRUE(klavesa("Tab"));
      EXPECT_EQ(fokus(), idy::OtazkaSouboru(1));
      EXPECT_TRUE(b.ukazuje(kruh(idy::OtazkaSouboru(1)).first, kruh(idy::OtazkaSouboru(1)).second, Kruh, 24, v.okno));
    }
    xdotool({"key", "Return"});
    ASSERT_EQ(odpoved.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(odpoved.get(), tabulatorem ? 2 : 0);
  }
  XDestroyWindow(d, video);
  XSync(d, False);
}

}  // namespace
}  // namespace okno
