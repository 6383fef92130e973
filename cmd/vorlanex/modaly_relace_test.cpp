// What stands in front of a running session takes the input meant for it, and nothing else does:
// the application's question over the session, on the files tab and in the detached window, the
// delete confirmation, a customer's request to this computer and every other customer screen, each
// met by input already under way (a button or a key held in the session view, a focused number or
// search field, the wheel, a drag in the main window, an open popup menu).
// The real main window and controller, a real session to a machine whose transmitter plays on an X
// server of its own; the machine's screen records every press it is given.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "aplikace/aplikace.hpp"
#include "aplikace/obsluha.hpp"
#include "aplikace/start.hpp"
#include "aplikace/technik/napojeni.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"
#include "aplikace/technik/zalozky.hpp"
#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/otazky.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/hlavni.hpp"
#include "okno/skorapka/napojeni.hpp"
#include "okno/skorapka/spust.hpp"
#include "okno/zasahy/idy.hpp"
#include "okno/zasahy/vstup.hpp"
#include "portal/klient.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/program.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "testy/xvfb.hpp"
#include "zobrazovac/plocha.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include "okno/skorapka/bezici_okno_test.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using okno::HlavniOkno;
using okno::StavKresleni;
using okno::Zasahy;
namespace idy = okno::idy;

// The machine's whole screen: one window that counts the presses the transmitter plays into it.
class Stroj {
 public:
  explicit Stroj(const std::string& displej) : d_(XOpenDisplay(displej.c_str())) {
    if (!d_) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xCC3333;
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
    w_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 640, 480, 0, CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(d_, w_);
    XSync(d_, False);
  }
  ~Stroj() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }
  // Presses of buttons (the wheel's included) and keys since the last call.
  struct Stisky {
    int tlacitek = 0, klaves = 0;
  };
  Stisky vezmi() {
    XSync(d_, False);
    Stisky s;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      s.tlacitek += e.type == ButtonPress;
      s.klaves += e.type == KeyPress;
    }
    return s;
  }
  // No button and no key is left held on the machine.
  bool nicNedrzi() {
    Window k, d;
    int x, y, wx, wy;
    unsigned maska = 0;
    XQueryPointer(d_, DefaultRootWindow(d_), &k, &d, &x, &y, &wx, &wy, &maska);
    char klavesy[32] = {};
    XQueryKeymap(d_, klavesy);
    for (char c : klavesy)
      if (c != 0) return false;
    return (maska & (Button1Mask | Button2Mask | Button3Mask)) == 0;
  }

 private:
  Display* d_;
  Window w_ = 0;
};

// What reached a window of the application, seen through XInput2 on the test's own connection:
// repeats of a held key and button releases (the application selects them too).
class Dorucene {
 public:
  explicit Dorucene(Display* d) : d_(d) {
    int u = 0, ch = 0;
    XQueryExtension(d_, "XInputExtension", &opcode_, &u, &ch);
  }
  void sleduj(Window w) {
    unsigned char maska[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maska, XI_KeyPress);
    XISetMask(maska, XI_ButtonRelease);
    XIEventMask m{XIAllMasterDevices, sizeof maska, maska};
    XISelectEvents(d_, w, &m, 1);
    XSync(d_, False);
  }
  void vymaz() { opakovani_ = pusteni_ = 0, precti(); }
  int opakovani() { return precti(), opakovani_; }
  int pusteni() { return precti(), pusteni_; }

 private:
  void precti() {
    XSync(d_, False);
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(d_, &e.xcookie)) continue;
      const auto* u = static_cast<const XIDeviceEvent*>(e.xcookie.data);
      if (e.xcookie.evtype == XI_KeyPress && (u->flags & XIKeyRepeat)) ++opakovani_;
      if (e.xcookie.evtype == XI_ButtonRelease) ++pusteni_;
      XFreeEventData(d_, &e.xcookie);
    }
  }
  Display* d_;
  int opcode_ = -1, opakovani_ = 0, pusteni_ = 0;
};

// A window manager that keeps every window's size and place: it takes the root's redirect, maps
// what asks to be mapped and grants no move or resize.
class SpravceBezZmen {
 public:
  explicit SpravceBezZmen(const std::string& displej) : s_(x11::Spojeni::otevri(displej)) {
    if (!s_) return;
    XSelectInput(s_->d(), DefaultRootWindow(s_->d()), SubstructureRedirectMask);
    XSync(s_->d(), False);
    vlakno_ = std::jthread([this](std::stop_token stop) {
      Display* d = s_->d();
      while (!stop.stop_requested()) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 50);
        while (XPending(d) > 0) {
          XEvent e;
          XNextEvent(d, &e);
          if (e.type == MapRequest) XMapWindow(d, e.xmaprequest.window);
        }
        XFlush(d);
      }
    });
  }
  ~SpravceBezZmen() { vlakno_ = {}; }  // joined before the connection closes
  bool ok() const { return s_ != nullptr; }

 private:
  std::unique_ptr<x11::Spojeni> s_;
  std::jthread vlakno_;
};

bool pripravProstor(const std::string& veth, const std::string& adresa) {
  if (!testy::vethPar(veth, adresa)) return false;
  testy::duverujTestoveCA();
  return ::mount(testy::souborCA().c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr) == 0 &&
         ::mount("none", "/run/lock", "tmpfs", 0, nullptr) == 0;
}

enum class Modal {
  OtazkaKonzole,
  OtazkaSouboru,
  Smazani,
  Zadost,
  OtazkaVytrzene,
  // the customer's other screens
  DotazNahravani,
  Pozvani,
  KodPozvanky,
  Pristup,
  NastaveniZakaznika,
  ZadostNavic,
  Nacitani,
  KdoMaPristup,
  Instalace,
};
enum class Vstup {
  DrzeneTlacitko,
  DrzenaKlavesa,
  PoleCisla,
  HledaniPanelu,
  Kolecko,
  TahZalozky,
  TahPosuvniku,
  TahSouboru,
  OtevrenaNabidka,
};

// A customer screen: the screen a post shows, and the control whose local click leaves it (its
// refusal or its way back; 0: none, the loading screen ends when its work does).
struct Zakaznicka {
  Modal modal;
  int obrazovka, odchod;
};
constexpr Zakaznicka ZakaznickeObrazovky[] = {
    {Modal::Zadost, okno::obrazovka::Zadost, idy::ZadostNe},
    {Modal::DotazNahravani, okno::obrazovka::DotazNahravani, idy::SouhlasNahravani(1)},
    {Modal::Pozvani, okno::obrazovka::OtazkaPozvani, idy::PozvaniNe},
    {Modal::KodPozvanky, okno::obrazovka::KodPozvanky, idy::ZpetZPozvanky},
    {Modal::Pristup, okno::obrazovka::Pristup, idy::ZpetZPrav},
    {Modal::NastaveniZakaznika, okno::obrazovka::NastaveniZakaznika, idy::ZpetZNastaveni},
    {Modal::ZadostNavic, okno::obrazovka::ZadostNavic, idy::NavicNe},
    {Modal::Nacitani, okno::obrazovka::Nacitani, 0},
    {Modal::KdoMaPristup, okno::obrazovka::KdoMaPristup, idy::NastaveniZakaznika},
    {Modal::Instalace, okno::obrazovka::Instalace, idy::OpustitInstalaci},
};
const Zakaznicka* zakaznicka(Modal m) {
  for (const Zakaznicka& z : ZakaznickeObrazovky)
    if (z.modal == m) return &z;
  return nullptr;
}

struct Radek {
  const char* nazev;
  Modal modal;
  Vstup vstup;
};

// Every modal with every input that can be under way when it opens.
constexpr Radek Radky[] = {
    {"otázka nad relací × tlačítko držené v relaci", Modal::OtazkaKonzole, Vstup::DrzeneTlacitko},
    {"otázka nad relací × Enter držený v relaci", Modal::OtazkaKonzole, Vstup::DrzenaKlavesa},
    {"otázka nad relací × kolečko", Modal::OtazkaKonzole, Vstup::Kolecko},
    {"otázka na konzoli × pole čísla podpory", Modal::OtazkaKonzole, Vstup::PoleCisla},
    {"žádost za relace × tlačítko držené v relaci", Modal::Zadost, Vstup::DrzeneTlacitko},
    {"žádost za relace × Enter držený v relaci", Modal::Zadost, Vstup::DrzenaKlavesa},
    {"žádost za relace × kolečko", Modal::Zadost, Vstup::Kolecko},
    {"žádost na konzoli × pole čísla podpory", Modal::Zadost, Vstup::PoleCisla},
    {"otázka na záložce souborů × hledání v panelu", Modal::OtazkaSouboru, Vstup::HledaniPanelu},
    {"otázka na záložce souborů × kolečko", Modal::OtazkaSouboru, Vstup::Kolecko},
    {"potvrzení smazání × hledání v panelu", Modal::Smazani, Vstup::HledaniPanelu},
    {"potvrzení smazání × kolečko", Modal::Smazani, Vstup::Kolecko},
    // A drag in the main window, before the session is detached (the detached window shows one
    // session: no tab to drag there).
    {"otázka nad relací × tah záložky", Modal::OtazkaKonzole, Vstup::TahZalozky},
    {"žádost × tah záložky", Modal::Zadost, Vstup::TahZalozky},
    {"otázka na záložce souborů × tah posuvníku", Modal::OtazkaSouboru, Vstup::TahPosuvniku},
    {"žádost × tah souboru", Modal::Zadost, Vstup::TahSouboru},
    {"otázka ve vytrženém okně × tlačítko držené v relaci", Modal::OtazkaVytrzene, Vstup::DrzeneTlacitko},
    {"otázka ve vytrženém okně × Enter držený v relaci", Modal::OtazkaVytrzene, Vstup::DrzenaKlavesa},
    {"otázka ve vytrženém okně × kolečko", Modal::OtazkaVytrzene, Vstup::Kolecko},
};

// An open popup menu: the modal closes it; the first click or Enter is the modal's.
constexpr Radek RadkyNabidky[] = {
    {"otázka nad relací × otevřená nabídka", Modal::OtazkaKonzole, Vstup::OtevrenaNabidka},
    {"žádost za relace × otevřená nabídka", Modal::Zadost, Vstup::OtevrenaNabidka},
    {"otázka na záložce souborů × otevřená nabídka", Modal::OtazkaSouboru, Vstup::OtevrenaNabidka},
    {"otázka ve vytrženém okně × otevřená nabídka", Modal::OtazkaVytrzene, Vstup::OtevrenaNabidka},
};

// Every other customer screen over the session.
constexpr Radek RadkyZakaznika[] = {
    {"dotaz na nahrávání × tlačítko držené v relaci", Modal::DotazNahravani, Vstup::DrzeneTlacitko},
    {"dotaz na nahrávání × Enter držený v relaci", Modal::DotazNahravani, Vstup::DrzenaKlavesa},
    {"dotaz na nahrávání × kolečko", Modal::DotazNahravani, Vstup::Kolecko},
    {"dotaz na nahrávání × pole čísla podpory", Modal::DotazNahravani, Vstup::PoleCisla},
    {"dotaz na nahrávání × otevřená nabídka", Modal::DotazNahravani, Vstup::OtevrenaNabidka},
    {"pozvání × tlačítko držené v relaci", Modal::Pozvani, Vstup::DrzeneTlacitko},
    {"pozvání × otevřená nabídka", Modal::Pozvani, Vstup::OtevrenaNabidka},
    {"kód pozvánky × tlačítko držené v relaci", Modal::KodPozvanky, Vstup::DrzeneTlacitko},
    {"kód pozvánky × otevřená nabídka", Modal::KodPozvanky, Vstup::OtevrenaNabidka},
    {"práva × tlačítko držené v relaci", Modal::Pristup, Vstup::DrzeneTlacitko},
    {"práva × otevřená nabídka", Modal::Pristup, Vstup::OtevrenaNabidka},
    {"nastavení zákazníka × tlačítko držené v relaci", Modal::NastaveniZakaznika, Vstup::DrzeneTlacitko},
    {"nastavení zákazníka × otevřená nabídka", Modal::NastaveniZakaznika, Vstup::OtevrenaNabidka},
    {"žádost o další práva × tlačítko držené v relaci", Modal::ZadostNavic, Vstup::DrzeneTlacitko},
    {"žádost o další práva × otevřená nabídka", Modal::ZadostNavic, Vstup::OtevrenaNabidka},
    {"načítání × tlačítko držené v relaci", Modal::Nacitani, Vstup::DrzeneTlacitko},
    {"načítání × otevřená nabídka", Modal::Nacitani, Vstup::OtevrenaNabidka},
    {"kdo má přístup × tlačítko držené v relaci", Modal::KdoMaPristup, Vstup::DrzeneTlacitko},
    {"kdo má přístup × otevřená nabídka", Modal::KdoMaPristup, Vstup::OtevrenaNabidka},
    {"instalace × tlačítko držené v relaci", Modal::Instalace, Vstup::DrzeneTlacitko},
    {"instalace × otevřená nabídka", Modal::Instalace, Vstup::OtevrenaNabidka},
};

// A machine's transmitter for the session on `displej`, in a /run/lock of its own.
std::unique_ptr<testy::Program> vysilac(const std::string& sluzba, const std::string& displej) {
  return std::make_unique<testy::Program>(
      std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                               "mount -t tmpfs none /run/lock && exec \"$0\" \"$@\"", VORLANEX, "vysilac", "-obrazovka",
                               "-sluzba", sluzba, "-relace", "modaly", "-vterin", "0", "-viditelna=false"},
      std::vector<std::string>{"DISPLAY=" + displej, "SEZNAMENI_KLIC=klic-relace"});
}

// The table's rows through the real window, controller and session; then, when asked, the session
// under a window manager that keeps the window's size.
void projdi(std::span<const Radek> radky, bool spravceBezZmen = false) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(pripravProstor("vmd", "10.206.0.1/24"));
  okno::BeziciOkno b{std::make_shared<okno::OknoAplikace>("")};
  testy::Xvfb strojX{"640x480x24"};
  ASSERT_TRUE(b.x.bezi() && strojX.bezi());
  Stroj stroj(strojX.jmeno());
  ASSERT_TRUE(stroj.ok());
  testy::Promenna displej{"DISPLAY", b.x.jmeno()};  // where the session's view opens
  okno::NastavNativniOkno(b.o);
  struct Odpoj {
    ~Odpoj() {
      okno::NastavNativniOkno(nullptr);
      okno::PriZmeneZobrazeniStroju(nullptr);
      okno::Nastav({});
    }
  } odpoj;
  ASSERT_TRUE(b.spustBezPredani());
  Display* d = b.displej();
  ASSERT_NE(d, nullptr);
  okno::UkazSeznam("Stroje");
  const Window hlavni = b.o->popisovac();

  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-relace");
  testy::HttpsServer portal([&](const testy::Pozadavek& p) {
    if (p.metoda == "POST" && p.cesta == "/api/aplikace/stroje/1/relace") {
      return testy::Odpoved::json(
          fmt::format(R"({{"id":10,"relace":"modaly","sluzba":"{}","klic":"klic-relace"}})", sluzba.adresa()));
    }
    return testy::Odpoved::json(R"({"chyba":"nic"})", 404);
  });
  const portal::Klient klient = portal::Novy(portal.adresa(), "token-technika");

  // The application wired as it wires itself, its console unlocked; a connection by number and a
  // deletion are only counted.
  auto a = std::make_shared<aplikace::Aplikace>();
  aplikace::zapoj(*a);
  aplikace::napojHackyRelaci(a);
  a->technik->prihlaseni->odemkniProTechnika("Jana", "jana@firma.cz", false, "Firma s.r.o.", std::nullopt);
  std::atomic<int> kodu{0}, smazani{0}, prenosu{0};
  okno::Obsluha obsluha = aplikace::naplnObsluhu(a);
  obsluha.ChceKod = [&](std::string) { ++kodu; };
  // The local pane's search field as the controller last heard of it.
  std::mutex mHledani;
  std::string hledani;
  auto hledaniVlevo = [&] {
    std::lock_guard l(mHledani);
    return hledani;
  };
  obsluha.ChceHledatSoubory = [&, dal = obsluha.ChceHledatSoubory](bool vzdaleny, std::string text) {
    if (!vzdaleny) {
      std::lock_guard l(mHledani);
      hledani = text;
    }
    if (dal) dal(vzdaleny, std::move(text));
  };
  obsluha.ChceSmazat = [&](bool, std::vector<std::string>) { ++smazani; };
  obsluha.ChcePrenos = [&](bool, std::string, std::string) { ++prenosu; };
  // The customer screens whose way out is the controller's: only counted.
  std::atomic<int> navic{0}, nastaveni{0};
  obsluha.ChceNavic = [&](bool) { ++navic; };
  obsluha.ChceNastaveni = [&] { ++nastaveni; };
  okno::Nastav(obsluha);

  const auto ho = b.o;
  auto cekej = [&](auto f, zaklad::Trvani max = 10s) {
    return testy::pockej([&] { return b.vOkne([&](HlavniOkno& h) { return f(h.stav(), h.zasahy()); }); }, max);
  };
  auto xdotool = [&](std::vector<std::string> a) {
    a.insert(a.begin(), "xdotool");
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), a), 0);
  };
  auto str = [](auto v) { return std::to_string(v); };
  // An element's centre in the main window's pixels, or in the detached window's.
  auto stred = [&](int id, bool vytrzene = false) {
    if (!vytrzene) return b.pockejNa(id).value_or(std::pair{-1, -1});
    std::optional<std::pair<int, int>> v;
    cekej([&](StavKresleni& s, Zasahy& z) {
      const okno::Obdelnik r = z.vytrzena().sloty[id];
      const float m = s.kresleniMeritko();  // the detached window's, made at the main window's
      if (r.vpravo > r.vlevo) v = std::pair{int((r.vlevo + r.vpravo) / 2 * m), int((r.nahore + r.dole) / 2 * m)};
      return v.has_value();
    });
    return v.value_or(std::pair{-1, -1});
  };

  // The session: its tab, its receiver, the machine's picture in the main window.
  auto r = aplikace::pridejZalozkuRelace(*a, 1, "PC", false);
  std::jthread prijemce([&] {
    (void)aplikace::spustPlochuRelace(*a, r, [&] { return klient.ZahajRelaci(1, false); });
    aplikace::zavriZalozkuRelace(*a, r);
  });
  ASSERT_TRUE(testy::pockej([&] { return !sluzba.pozadavky("GET", "/vymena/").empty(); }, 20s));
  struct Vysilac {
    std::unique_ptr<testy::Program> p;
    ~Vysilac() {
      p->pockej(20s);
      p->zabij();
    }
  } stroje{vysilac(sluzba.adresa(), strojX.jmeno())};
  struct Konec {
    aplikace::Aplikace& a;
    aplikace::RelacePtr r;
    ~Konec() { aplikace::zavriRelaci(a, r); }
  } konec{*a, r};
  auto obraz = [&] {
    const okno::ObdelnikOkna m = ho->mistoProRelaci();
    return testy::ukazujeBarvu(b.x.jmeno(), hlavni, {{m.x + m.sirka / 2 - 20, m.y + m.vyska / 2 - 20, 40, 40}},
                               {0xcc, 0x33, 0x33}, 20s);
  };
  ASSERT_TRUE(obraz()) << stroje.p->oba();
  const Window video = r->plocha->Okno();
  auto videt = [&](Window w) {
    XWindowAttributes at{};
    return XGetWindowAttributes(d, w, &at) && at.map_state == IsViewable;
  };
  // A click in the view reaches the machine: what the rows count is not lost on the way.
  stroj.vezmi();
  xdotool({"mousemove", "--window", str(video), "200", "150", "click", "1"});
  int tlacitek = 0;
  ASSERT_TRUE(testy::pockej([&] { return (tlacitek += stroj.vezmi().tlacitek) > 0; }, 20s)) << stroje.p->oba();

  Dorucene dorucene(d);
  dorucene.sleduj(hlavni);
  Window vytrzene = None;
  std::future<int> odpoved;
  struct Odpovez {
    ~Odpovez() { okno::chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  std::uint64_t zadost = 0;
  bool souboryOtevreny = false;
  // The customer screens' answers: the recording question's, the invitation's; the loading
  // screen's end.
  std::atomic<int> nahravani{-1};
  std::future<int> pozvani;
  std::function<void()> konecNacitani;
  auto ukazZakaznickou = [&](Modal m) {
    switch (m) {
      case Modal::Zadost: okno::UkazZadost("Eva", ++zadost); break;
      case Modal::DotazNahravani:
        nahravani = -1;
        EXPECT_TRUE(okno::ZeptejNaNahravani("Eva", false, [&](int v) { nahravani = v; }));
        break;
      case Modal::Pozvani:
        pozvani = std::async(std::launch::async,
                             [] { return okno::ZeptejSeNaPozvani("Eva", "", "Eva chce trvalý přístup."); });
        break;
      case Modal::KodPozvanky: okno::UkazKodPozvanky(false); break;
      case Modal::Pristup: okno::UkazPristup({{.Klic = "soubory", .Nazev = "Soubory", .Uplatnuje = true}}); break;
      case Modal::NastaveniZakaznika: okno::UkazNastaveni(false, false, ""); break;
      case Modal::ZadostNavic: okno::UkazZadostNavic("Další práva", {{.Nazev = "Soubory", .Uplatnuje = true}}); break;
      case Modal::Nacitani: konecNacitani = okno::UkazNacitani("Načítám", "Chvilku strpení"); break;
      case Modal::KdoMaPristup: okno::UkazKdoMaPristup("Kdo má přístup", "", {}); break;
      case Modal::Instalace: okno::OtevriInstalaci(false); break;
      default: break;
    }
  };
  auto obrazovka = [&] { return b.stav([](StavKresleni& s) { return s.kresleniObrazovka(); }); };
  // What a failed row left in front of the console.
  auto zpetNaKonzoli = [&] {
    if (const int ted = obrazovka(); ted != okno::obrazovka::Technik) {
      okno::SkryjZadost();
      okno::ZrusDotazNaNahravani();
      if (konecNacitani) std::exchange(konecNacitani, nullptr)();
      for (const Zakaznicka& z : ZakaznickeObrazovky)
        if (z.obrazovka == ted && z.odchod != 0 && z.modal != Modal::Zadost && z.modal != Modal::DotazNahravani)
          b.klikniRukou(z.odchod);
      okno::UkazHlavni();
      EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == okno::obrazovka::Technik; }));
    }
    b.vOkne([](HlavniOkno& h) {
      h.stav().kresleniZavriNabidku();
      h.obnov();
    });
  };
  // Files in the local pane: one for the deletion, a hundred to drag its scroll bar. The panel's
  // own first listing of the tab may still come after it: posted again until it stays.
  auto vypis = [&](int souboru = 1) {
    std::vector<okno::PolozkaSouboru> polozky{{"zprava.txt", false, "1 kB", ""}};
    for (int i = 1; i < souboru; ++i) polozky.push_back({fmt::format("soubor-{:03}.txt", i), false, "1 kB", ""});
    auto radek = [](StavKresleni&, Zasahy& z) { return !z.hlavni().prazdny(idy::RadekSouboru(0)); };
    for (int i = 0; i < 5; ++i) {
      okno::NastavPanelSouboru(false, "/data", polozky, "");
      if (cekej(radek) && !cekej([&](StavKresleni& s, Zasahy& z) { return !radek(s, z); }, 1s)) return true;
    }
    return false;
  };

  // One row; a failed assertion ends the row, the next one starts from the console again.
  const auto radekTabulky = [&](const Radek& radek) {
    SCOPED_TRACE(radek.nazev);
    kodu = 0, smazani = 0, prenosu = 0, navic = 0, nastaveni = 0;
    zpetNaKonzoli();
    // What a failed row left open.
    if (odpoved.valid()) {
      okno::chceOdpovedNaOtazkuZOkna(2, 0);
      ASSERT_EQ(odpoved.wait_for(10s), std::future_status::ready);
      odpoved = {};
    }
    b.vOkne([](HlavniOkno& h) {
      if (h.stav().kresleniSouboryOtazkaOtevrena()) h.stav().kresleniSouboryZavriOtazku();
    });
    const std::size_t dotazuPortalu = portal.pozadavky().size();
    const bool vVytrzenem = radek.modal == Modal::OtazkaVytrzene;
    const bool soubory = radek.modal == Modal::OtazkaSouboru || radek.modal == Modal::Smazani;
    const bool tah =
        radek.vstup == Vstup::TahZalozky || radek.vstup == Vstup::TahPosuvniku || radek.vstup == Vstup::TahSouboru;
    const bool zRelace = !soubory && !tah && radek.vstup != Vstup::PoleCisla;
    // A drag's target: the next tab, the scroll bar further down, the machine's pane.
    std::pair<int, int> cilTahu{-1, -1};
    float posunPanelu = 0;
    const Zakaznicka* zak = zakaznicka(radek.modal);
    // The popup menu's own window, over the main or the detached window.
    auto oknoNabidky = [&] {
      return vVytrzenem ? b.oknoTridy("VorlanexVytrzenaNabidka", vytrzene) : b.oknoTridy("VorlanexNabidka", hlavni);
    };

    // ---- where the input begins
    if (!soubory && !tah && souboryOtevreny) aplikace::zavriZalozkuSouboru(*a), souboryOtevreny = false;
    if (vVytrzenem && vytrzene == None) {
      aplikace::prepniZalozku(*a, aplikace::indexRelace(*a, r));
      ASSERT_TRUE(testy::pockej([&] { return videt(video); }));
      aplikace::prepniVytrzeni(*a);
      ASSERT_TRUE(testy::pockej(
          [&] {
            vytrzene = b.oknoTridy("VorlanexVytrzena");
            Window k = None, rodic = None, *v = nullptr;
            unsigned n = 0;
            if (vytrzene == None || !XQueryTree(d, video, &k, &rodic, &v, &n)) return false;
            if (v) XFree(v);
            return rodic == vytrzene && ho->vytrzeneVidet() && videt(video);
          },
          20s));
      dorucene.sleduj(vytrzene);
    }
    const Window cil = vVytrzenem ? vytrzene : hlavni;
    if (zRelace && !vVytrzenem) {
      aplikace::prepniZalozku(*a, aplikace::indexRelace(*a, r));
      ASSERT_TRUE(testy::pockej([&] { return videt(video); }));
      ASSERT_TRUE(obraz());
    } else if (radek.vstup == Vstup::PoleCisla) {
      aplikace::prepniZalozku(*a, -1);
      const auto pole = stred(idy::PoleCisla);
      std::vector<std::string> kroky{"mousemove",      "--window", str(hlavni), str(pole.first),
                                     str(pole.second), "click",    "1"};
      for (int i = 0; i < 10; ++i) kroky.insert(kroky.end(), {"key", "BackSpace"});  // what a row left there
      kroky.insert(kroky.end(), {"type", "123456789"});
      xdotool(kroky);
      ASSERT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kresleniCisloText() == "123456789 "; }));
    } else if (soubory && !tah) {
      if (!souboryOtevreny) {
        aplikace::prepniZalozku(*a, aplikace::indexRelace(*a, r));  // the files of the session in front
        aplikace::otevriZalozkuSouboru(*a, "PC");
        souboryOtevreny = true;
      }
      const auto hledani = stred(idy::PoleHledaniPanelu.od);
      std::vector<std::string> kroky{"mousemove",         "--window", str(hlavni), str(hledani.first),
                                     str(hledani.second), "click",    "1"};
      // The field keeps what an earlier row left in it.
      const std::string bylo = hledaniVlevo();
      for (std::size_t i = 0; i < bylo.size(); ++i) kroky.insert(kroky.end(), {"key", "BackSpace"});
      kroky.insert(kroky.end(), {"type", "x"});
      xdotool(kroky);
      ASSERT_TRUE(testy::pockej([&] { return hledaniVlevo() == "x"; }));
      ASSERT_TRUE(vypis());  // after the search: the panel answers a search with a listing of its own
    }
    if (tah) {
      // Two tabs, the session's and its files'; the session's in front to drag it, the files' for
      // the panes.
      if (!souboryOtevreny) {
        aplikace::prepniZalozku(*a, aplikace::indexRelace(*a, r));
        aplikace::otevriZalozkuSouboru(*a, "PC");
        souboryOtevreny = true;
      }
      aplikace::prepniZalozku(*a, radek.vstup == Vstup::TahZalozky ? aplikace::indexRelace(*a, r) : 1);
      if (radek.vstup != Vstup::TahZalozky) { ASSERT_TRUE(vypis(100)); }
      const int od = radek.vstup == Vstup::TahZalozky     ? idy::Zalozky(0)
                     : radek.vstup == Vstup::TahPosuvniku ? idy::Posuvnik(0)
                                                          : idy::RadekSouboru(0);
      const auto zacatek = stred(od);
      cilTahu = radek.vstup == Vstup::TahZalozky     ? stred(idy::Zalozky(1))
                : radek.vstup == Vstup::TahPosuvniku ? std::pair{zacatek.first, zacatek.second + 120}
                                                     : stred(idy::PrazdnaPlocha(1));
      ASSERT_TRUE(zacatek.first >= 0 && cilTahu.first >= 0);
      // Half-way to the target: the drag is under way.
      xdotool({"mousemove", "--window", str(hlavni), str(zacatek.first), str(zacatek.second), "mousedown", "1",
               "mousemove", "--window", str(hlavni), str((zacatek.first + cilTahu.first) / 2),
               str((zacatek.second + cilTahu.second) / 2)});
      ASSERT_TRUE(cekej([&](StavKresleni& s, Zasahy&) {
        switch (radek.vstup) {
          case Vstup::TahZalozky: return s.tahZalozky.ceka && s.tahZalozky.pohyb;
          case Vstup::TahPosuvniku: return s.soubory.posuvnik && s.panely[0].posun > 0;
          default: return s.soubory.tahCeka && s.soubory.tahPohyb;
        }
      }));
    }
    switch (radek.vstup) {
      case Vstup::DrzeneTlacitko:
        xdotool({"mousemove", "--window", str(video), "200", "150", "mousedown", "1"});
        ASSERT_TRUE(testy::pockej([&] { return stroj.vezmi().tlacitek > 0; }, 10s));
        break;
      case Vstup::DrzenaKlavesa: {
        xdotool({"mousemove", "--window", str(video), "200", "150", "click", "1", "keydown", "Return"});
        int klaves = 0;  // the view passes the key's repeats on
        ASSERT_TRUE(testy::pockej([&] { return (klaves += stroj.vezmi().klaves) >= 3; }, 10s));
        break;
      }
      case Vstup::Kolecko:
        if (!soubory) xdotool({"mousemove", "--window", str(video), "200", "150"});
        break;
      case Vstup::OtevrenaNabidka: {
        // The actions menu of the session or of the files, its rows over the picture.
        const auto akce = stred(idy::CipAkci, vVytrzenem);
        xdotool({"mousemove", "--window", str(cil), str(akce.first), str(akce.second), "click", "1"});
        ASSERT_TRUE(cekej(
            [](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == idy::CipAkci && s.pocetPolozekNabidky > 0; }));
        ASSERT_TRUE(testy::pockej([&] {
          const Window w = oknoNabidky();
          return w != None && videt(w);
        }));
        break;
      }
      default: break;
    }

    // ---- the modal
    switch (radek.modal) {
      case Modal::OtazkaKonzole:
      case Modal::OtazkaSouboru:
      case Modal::OtazkaVytrzene:
        odpoved = std::async(std::launch::async, [] {
          return okno::zeptejSe("Soubor existuje", "Přepsat soubor?", "Přepsat", "", "Zrušit");
        });
        ASSERT_TRUE(cekej([&](StavKresleni& s, Zasahy& z) {
          if (!s.kresleniSouboryJeOtazka()) return false;
          if (vVytrzenem) return b.videt(b.oknoTridy("VorlanexOtazka", vytrzene));
          return z.otazkaVidet && (!zRelace || b.videt(b.oknoTridy("VorlanexOtazka", hlavni)));
        }));
        break;
      case Modal::Smazani: {
        const auto radekSouboru = stred(idy::RadekSouboru.od);
        xdotool({"mousemove", "--window", str(hlavni), str(radekSouboru.first), str(radekSouboru.second), "click", "1",
                 "key", "Delete"});
        ASSERT_TRUE(cekej([](StavKresleni& s, Zasahy&) {
          return s.kresleniSouboryOtazkaOtevrena() && !s.kresleniSouboryJeOtazka() &&
                 s.soubory.otazka.dialog.vpravo > s.soubory.otazka.dialog.vlevo;
        }));
        break;
      }
      default: {
        ukazZakaznickou(radek.modal);
        const int prvek = radek.modal == Modal::Zadost ? idy::ZadostAno : zak->odchod;
        ASSERT_TRUE(cekej([&](StavKresleni& s, Zasahy& z) {
          return s.kresleniObrazovka() == zak->obrazovka && (prvek == 0 || !z.hlavni().prazdny(prvek));
        }));
        // The whole card is seen: the session's picture is gone from the window, not laid over it.
        EXPECT_TRUE(testy::pockej([&] { return !videt(video); })) << "the session's view still covers the screen";
        if (const Window pilulka = b.oknoTridy("VorlanexMetrika", hlavni); pilulka) {
          EXPECT_TRUE(testy::pockej([&] { return !videt(pilulka); })) << "the session's pill stays over the screen";
        }
        break;
      }
    }
    stroj.vezmi();
    dorucene.vymaz();
    b.vOkne([&](HlavniOkno& h) { posunPanelu = h.stav().panely[0].posun; });
    // Where the modal's yes lies ("Povolit", "Přepsat", "Smazat"), or a customer screen's way out.
    const auto ano = radek.modal == Modal::Zadost ? stred(idy::ZadostAno)
                     : zak                        ? (zak->odchod != 0 ? stred(zak->odchod) : b.bod(230, 254))
                                                  : stred(idy::OtazkaSouboru(0), vVytrzenem);

    // ---- the input goes on
    switch (radek.vstup) {
      case Vstup::DrzeneTlacitko:
        xdotool({"mousemove", "--window", str(cil), str(ano.first), str(ano.second), "mouseup", "1"});
        EXPECT_TRUE(testy::pockej([&] { return dorucene.pusteni() > 0; })) << "the release went elsewhere";
        break;
      case Vstup::DrzenaKlavesa:
        EXPECT_TRUE(testy::pockej([&] { return dorucene.opakovani() >= 3; })) << "the repeats went elsewhere";
        xdotool({"keyup", "Return"});
        break;
      case Vstup::Kolecko:
        xdotool({"mousemove", "--window", str(cil), str(ano.first), str(ano.second), "click", "4", "click", "5"});
        break;
      case Vstup::PoleCisla: xdotool({"key", "0", "Return"}); break;
      case Vstup::HledaniPanelu:
        if (radek.modal == Modal::Smazani) {
          const auto hledani = stred(idy::PoleHledaniPanelu.od);
          xdotool({"mousemove", "--window", str(hlavni), str(hledani.first), str(hledani.second), "click", "1"});
        }
        xdotool({"type", "yz"});
        xdotool({"key", "Escape"});
        break;
      case Vstup::TahZalozky:
      case Vstup::TahPosuvniku:
      case Vstup::TahSouboru:
        // On to the target, through the modal, and let go there; the window holds the pointer, so
        // a move to its corner after the release tells when the release was handled.
        xdotool({"mousemove", "--window", str(hlavni), str(cilTahu.first), str(cilTahu.second), "mousemove", "--window",
                 str(hlavni), str(cilTahu.first + 2), str(cilTahu.second + 2), "mouseup", "1", "mousemove", "--window",
                 str(hlavni), "2", "2"});
        EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.mysX == (2 - s.posunX) / s.kresleniMeritko(); }));
        break;
      case Vstup::OtevrenaNabidka:
        EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == 0; }))
            << "the menu stays open in front of the modal";
        EXPECT_TRUE(testy::pockej([&] {
          const Window w = oknoNabidky();
          return w == None || !videt(w);
        })) << "the menu's window lies over the modal";
        // A question takes the technician's first click (a customer screen only the local one, below).
        if (!zak) xdotool({"mousemove", "--window", str(cil), str(ano.first), str(ano.second), "click", "1"});
        break;
    }
    // What the input should have done, and nothing else: the machine got no press.
    auto otazkaOtevrena = [&] { return odpoved.valid() && odpoved.wait_for(0s) == std::future_status::timeout; };
    switch (radek.vstup) {
      case Vstup::PoleCisla:
        if (radek.modal == Modal::OtazkaKonzole) {
          EXPECT_TRUE(testy::pockej([&] { return !otazkaOtevrena(); })) << "Enter did not answer";
        } else {
          EXPECT_FALSE(cekej([&](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() != zak->obrazovka; }, 1s));
        }
        EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kresleniCisloText() == "123456789 "; }));
        break;
      case Vstup::HledaniPanelu:
        if (radek.modal == Modal::OtazkaSouboru) {
          EXPECT_TRUE(testy::pockej([&] { return !otazkaOtevrena(); })) << "Escape did not answer";
        } else {
          EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return !s.kresleniSouboryOtazkaOtevrena(); }))
              << "Escape did not close the confirmation";
        }
        EXPECT_EQ(hledaniVlevo(), "x");
        break;
      case Vstup::OtevrenaNabidka:
        if (!zak) {
          EXPECT_TRUE(testy::pockej([&] { return !otazkaOtevrena(); })) << "the first click did not answer";
          break;
        }
        [[fallthrough]];
      default:
        if (zak) {
          EXPECT_FALSE(cekej([&](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() != zak->obrazovka; }, 1s));
        } else if (radek.modal == Modal::Smazani) {
          EXPECT_FALSE(cekej([](StavKresleni& s, Zasahy&) { return !s.kresleniSouboryOtazkaOtevrena(); }, 1s));
        } else {
          EXPECT_FALSE(testy::pockej([&] { return !otazkaOtevrena(); }, 1s)) << "answered unseen";
        }
        break;
    }
    if (radek.modal == Modal::Zadost) {
      // A click where "Povolit" is drawn is the request's, refused as injected: the machine gets none.
      xdotool({"mousemove", "--window", str(hlavni), str(ano.first), str(ano.second), "click", "1"});
    }
    // xdotool returns once the server has the input; what the machine is given follows within 2 s.
    Stroj::Stisky naStroji;
    EXPECT_FALSE(testy::pockej(
        [&] {
          const Stroj::Stisky t = stroj.vezmi();
          naStroji.tlacitek += t.tlacitek, naStroji.klaves += t.klaves;
          return naStroji.tlacitek + naStroji.klaves > 0;
        },
        2s))
        << "the machine got " << naStroji.tlacitek << " clicks and " << naStroji.klaves << " keys";
    EXPECT_TRUE(testy::pockej([&] { return stroj.nicNedrzi(); })) << "the machine holds a button or a key";
    EXPECT_EQ(kodu, 0) << "a connection by number was asked for";
    EXPECT_EQ(smazani, 0) << "a deletion was asked for";
    EXPECT_EQ(prenosu, 0) << "a file was sent";
    if (tah) {
      // Nothing moved under the modal: not the pane, not a tab, neither here nor in the application.
      b.vOkne([&](HlavniOkno& h) {
        EXPECT_EQ(h.stav().panely[0].posun, posunPanelu) << "the pane scrolled under the modal";
        EXPECT_FALSE(h.stav().zalozky[0].soubory) << "the window's tabs changed places";
      });
      std::lock_guard l(a->technik->zalozky.zamek);
      EXPECT_FALSE(a->technik->zalozky.zalozky.at(0).soubory) << "the session's tab moved";
    }
    EXPECT_EQ(portal.pozadavky().size(), dotazuPortalu);

    // ---- the modal answered by a fresh input, then back to where the next row begins
    switch (radek.modal) {
      default:
        // By the local user (this server has no device but XTEST's): a key, or a click. Under the
        // closed menu the focused refusal takes Enter, the way out the first click.
        if (radek.vstup == Vstup::DrzenaKlavesa) {
          b.klavesaRukou(XK_Escape);
        } else if (radek.vstup == Vstup::OtevrenaNabidka &&
                   (radek.modal == Modal::Zadost || radek.modal == Modal::DotazNahravani)) {
          b.klavesaRukou(XK_Return);
        } else if (zak->odchod != 0) {
          EXPECT_TRUE(b.klikniRukou(zak->odchod));
        }
        switch (radek.modal) {
          case Modal::DotazNahravani: EXPECT_TRUE(testy::pockej([&] { return nahravani == 0; })); break;
          case Modal::Pozvani:
            ASSERT_EQ(pozvani.wait_for(10s), std::future_status::ready);
            EXPECT_EQ(pozvani.get(), 0);
            break;
          case Modal::ZadostNavic:
            EXPECT_TRUE(testy::pockej([&] { return navic == 1; }));
            okno::UkazHlavni();
            break;
          case Modal::KdoMaPristup:
            EXPECT_TRUE(testy::pockej([&] { return nastaveni == 1; }));
            okno::UkazHlavni();
            break;
          case Modal::Nacitani: std::exchange(konecNacitani, nullptr)(); break;
          default: break;
        }
        EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == okno::obrazovka::Technik; }));
        if (zRelace) {
          // The console back, the session comes back with it.
          EXPECT_TRUE(testy::pockej([&] { return videt(video); }));
          EXPECT_TRUE(obraz());
        }
        break;
      case Modal::Smazani:
        if (radek.vstup == Vstup::Kolecko) xdotool({"key", "Escape"});
        EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return !s.kresleniSouboryOtazkaOtevrena(); }));
        break;
      case Modal::OtazkaKonzole:
      case Modal::OtazkaSouboru:
      case Modal::OtazkaVytrzene:
        if (otazkaOtevrena()) {
          if (vVytrzenem) {  // the question took the keyboard from the view, into its own window
            Window f = None;
            int vratit = 0;
            XGetInputFocus(d, &f, &vratit);
            EXPECT_EQ(f, vytrzene);
          }
          if (tah) {
            // The first click after the drag answers: no finished drag takes it.
            const auto zrusit = stred(idy::OtazkaSouboru(1));
            xdotool({"mousemove", "--window", str(hlavni), str(zrusit.first), str(zrusit.second), "click", "1"});
          } else {
            xdotool({"key", "Escape"});
          }
        }
        ASSERT_EQ(odpoved.wait_for(10s), std::future_status::ready);
        // Only the fresh Enter of the number row and the first click under the menu answer "Přepsat".
        EXPECT_EQ(odpoved.get(), radek.vstup == Vstup::PoleCisla || radek.vstup == Vstup::OtevrenaNabidka ? 0 : 2);
        // The field the question took the keyboard from has it back: typing goes there again.
        if (radek.vstup == Vstup::PoleCisla) {
          xdotool({"key", "0"});
          EXPECT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kresleniCisloText() == "1234567890"; }));
        } else if (radek.vstup == Vstup::HledaniPanelu) {
          xdotool({"key", "q"});
          EXPECT_TRUE(testy::pockej([&] { return hledaniVlevo() == "xq"; }));
        }
        break;
    }
  };
  // The detached window, once made, keeps the session: its rows come last.
  for (const Radek& radek : radky)
    if (radek.modal != Modal::OtazkaVytrzene) radekTabulky(radek);
  zpetNaKonzoli();

  // A window manager that keeps the console's size through a customer screen: the console's
  // return alone brings the session's picture back.
  if (spravceBezZmen) {
    SCOPED_TRACE("správce oken, který nemění velikost");
    aplikace::prepniZalozku(*a, aplikace::indexRelace(*a, r));
    ASSERT_TRUE(testy::pockej([&] { return videt(video); }));
    ASSERT_TRUE(obraz());
    SpravceBezZmen spravce(b.x.jmeno());
    ASSERT_TRUE(spravce.ok());
    const auto velikost = b.geometrie();
    okno::UkazZadost("Eva", ++zadost);
    ASSERT_TRUE(cekej([](StavKresleni& s, Zasahy& z) {
      return s.kresleniObrazovka() == okno::obrazovka::Zadost && !z.hlavni().prazdny(idy::ZadostNe);
    }));
    ASSERT_TRUE(testy::pockej([&] { return !videt(video); }));
    EXPECT_TRUE(b.klikniRukou(idy::ZadostNe));
    ASSERT_TRUE(cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == okno::obrazovka::Technik; }));
    EXPECT_EQ(b.geometrie(), velikost);
    EXPECT_TRUE(testy::pockej([&] { return videt(video); })) << "the session's picture stays hidden";
    EXPECT_TRUE(obraz());
  }

  for (const Radek& radek : radky)
    if (radek.modal == Modal::OtazkaVytrzene) radekTabulky(radek);
  zpetNaKonzoli();
}

TEST(ModalyNadRelaci, VstupDostaneJenToCoJeVidet) { projdi(Radky); }
TEST(ModalyNadRelaci, OtevrenaNabidkaZmiziSModalem) { projdi(RadkyNabidky); }
TEST(ModalyNadRelaci, ZakaznickeObrazovkyNadRelaci) { projdi(RadkyZakaznika); }
TEST(ModalyNadRelaci, ObrazSeVratiBezZmenyVelikosti) { projdi({}, true); }

}  // namespace
