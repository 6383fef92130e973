// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "okno/skorapka/spust.hpp"
#include "okno/skorapka/bezici_okno_test.hpp"

#include <array>
#include <string_view>
#include <atomic>
#include <thread>

#include "okno/most/obsluha.hpp"
#include "testy/cekani.hpp"
#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace okno {
namespace {

TEST(OknoAplikace, ZalohaPostyDotazyPredaniSchrankaAZavreni) {
  testy::DocasnaSlozka slozka;
  const std::string cesta = slozka / "v.okno";
  std::atomic<int> odkazu{0};
  std::string odkaz;
  Obsluha h;
  h.PrisloOdkazem = [&](std::string o) {
    odkaz = o;
    ++odkazu;
  };
  Nastav(h);

  BeziciOkno b(std::make_shared<OknoAplikace>(cesta));
  OknoAplikace& o = *b.o;
  // Before the window: every post waits for it, in order.
  EXPECT_TRUE(o.posli(zpravy::NastavVerzi{"verze 1.2"}));
  EXPECT_TRUE(o.posli(zpravy::Stav{"počká"}));
  EXPECT_TRUE(o.posli(zpravy::Nacitani{"Načítám", "chvilku"}));
  EXPECT_FALSE(o.existuje());
  EXPECT_EQ(o.popisovac(), 0u);
  EXPECT_EQ(o.mistoProRelaci().sirka, 0);

  b.spust();
  ASSERT_TRUE(testy::pockej([&] { return o.existuje(); }));
  EXPECT_TRUE(testy::pockej([&] {
    return b.stav([](StavKresleni& s) {
      return s.textVerze == "verze 1.2" && s.kresleniObrazovka() == obrazovka::Nacitani &&
             s.nacitaniText == "chvilku" && s.stavText == "počká";
    });
  }));

  // A post from this thread reaches the window thread and shows the window at once.
  EXPECT_TRUE(o.posli(zpravy::UkazKod{"123 456 789"}));
  EXPECT_TRUE(testy::pockej([&] { return o.hlavniVidet(); }));
  EXPECT_TRUE(b.stav([](StavKresleni& s) { return s.kod == "123 456 789"; }));
  const ObdelnikOkna m = o.mistoProRelaci();
  EXPECT_EQ(m.y, 85);
  EXPECT_EQ(m.sirka, 460);
  EXPECT_EQ(m.vyska, 508 - 85);

  // A later start: no link only brings the window up, a link goes to the application.
  OknoAplikace druhe(cesta);
  EXPECT_TRUE(druhe.predejOdkaz(""));
  EXPECT_TRUE(druhe.predejOdkaz("https://portal/pozvanka/ab12cd34"));
  EXPECT_TRUE(testy::pockej([&] { return odkazu == 1; }));
  EXPECT_EQ(odkaz, "https://portal/pozvanka/ab12cd34");
  EXPECT_FALSE(druhe.predejOdkaz(std::string(2049, 'x')));

  // Copy: other clients read our clipboard.
  EXPECT_TRUE(o.posli(zpravy::DoSchranky{"12 34 56"}));
  std::string vystup;
  EXPECT_TRUE(testy::pockej(
      [&] {
        vystup.clear();
        return testy::spustNaDispleji(b.x.jmeno(), {"xclip", "-o", "-selection", "clipboard"}, &vystup) == 0 &&
               vystup == "12 34 56";
      },
      std::chrono::seconds(10), std::chrono::milliseconds(100)));
  EXPECT_EQ(vystup, "12 34 56");

  // Questions still open when the window goes wake their askers without an answer.
  Odpoved<bool> anoNe;
  Odpoved<int> pozvani;
  EXPECT_TRUE(o.posli(zpravy::AnoNe{"Konec?", "Opravdu?", anoNe.konec()}));
  EXPECT_TRUE(o.posli(zpravy::Pozvani{"Eva", "", "", pozvani.konec()}));
  EXPECT_TRUE(testy::pockej(
      [&] { return b.stav([](StavKresleni& s) { return s.kresleniObrazovka(); }) == obrazovka::OtazkaPozvani; }));

  // Closing (no run in background) destroys the window and ends the loop.
  EXPECT_TRUE(testy::zavriOkno(b.x.jmeno(), o.popisovac()));
  EXPECT_TRUE(testy::pockej([&] { return b.skoncilo.load(); }));
  EXPECT_FALSE(o.existuje());
  EXPECT_FALSE(o.posli(zpravy::UkazKod{"1"}));
  EXPECT_FALSE(druhe.predejOdkaz(""));  // nobody listens any more
  zaklad::Hodiny& hodiny = zaklad::skutecneHodiny();
  EXPECT_EQ(anoNe.pockej(hodiny, hodiny.ted() + std::chrono::seconds(10)), std::nullopt);
  EXPECT_EQ(pozvani.pockej(hodiny, hodiny.ted() + std::chrono::seconds(10)), std::nullopt);
  Nastav({});
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// Without a window manager the shell places the window itself: the console fills the work area,
// a customer screen gets its fixed size and place back, full screen covers the screen.
TEST(OknoAplikace, RozlozeniTechnikaACelaObrazovkaBezSpravceOken) {
  BeziciOkno b(std::make_shared<OknoAplikace>(""));
  OknoAplikace& o = *b.o;
  ASSERT_TRUE(b.spustBezPredani());
  ASSERT_TRUE(b.displej());
  auto geometrie = [&] { return b.geometrie(); };
  auto pockejNa = [&](std::array<int, 4> g) { return testy::pockej([&] { return geometrie() == g; }); };
  const std::array<int, 4> zakaznik{(1280 - 460) / 2, (1024 - 508) / 2, 460, 508};
  EXPECT_TRUE(pockejNa(zakaznik));

  EXPECT_TRUE(o.posli(zpravy::UkazSeznam{"Stroje"}));
  EXPECT_TRUE(pockejNa({0, 0, 1280, 1024})) << geometrie()[2] << "x" << geometrie()[3];
  EXPECT_TRUE(o.posli(zpravy::ZamkniSeznam{}));
  EXPECT_TRUE(pockejNa(zakaznik));

  EXPECT_TRUE(o.posli(zpravy::CelaObrazovka{true}));
  EXPECT_TRUE(pockejNa({0, 0, 1280, 1024}));
  // The session's header is 44 units at the frame's scale (the paint fits the customer canvas).
  EXPECT_TRUE(testy::pockej([&] {
    const float m = b.stav([](StavKresleni& s) { return s.kresleniMeritko(); });
    return o.celaObrazovka() && o.mistoProRelaci().y == static_cast<int>(44 * m);
  }));
  EXPECT_TRUE(o.posli(zpravy::CelaObrazovka{false}));
  EXPECT_TRUE(pockejNa(zakaznik));
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// The child of `v` (None: a top-level window) of class `trida` on `d` (a connection that records
// errors, BeziciOkno::displej), None when there is none.
Window oknoTridy(Display* d, const char* trida, Window v = None) {
  Window koren = None, rodic = None, *deti = nullptr;
  unsigned n = 0;
  Window nalezeno = None;
  if (!XQueryTree(d, v != None ? v : DefaultRootWindow(d), &koren, &rodic, &deti, &n)) return None;
  for (unsigned i = 0; i < n && nalezeno == None; ++i) {
    XClassHint h{};
    if (!XGetClassHint(d, deti[i], &h)) continue;
    if (h.res_class && std::string_view(h.res_class) == trida) nalezeno = deti[i];
    XFree(h.res_name);
    XFree(h.res_class);
  }
  if (deti) XFree(deti);
  return nalezeno;
}

// The caption's double click and the layouts keep one record of the window's states: the console
// shown maximised is restored by the first double click, to the geometry saved before.
TEST(OknoAplikace, DvojklikTitulkuObnoviRozlozeniKonzole) {
  BeziciOkno b(std::make_shared<OknoAplikace>(""));
  OknoAplikace& o = *b.o;
  ASSERT_TRUE(b.spustBezPredani());
  ASSERT_TRUE(b.displej());
  auto geometrie = [&] { return b.geometrie(); };
  EXPECT_TRUE(o.posli(zpravy::UkazSeznam{"Stroje"}));
  ASSERT_TRUE(testy::pockej([&] { return geometrie() == std::array<int, 4>{0, 0, 1280, 1024}; }));
  ASSERT_EQ(testy::spustNaDispleji(
                b.x.jmeno(), {"xdotool", "mousemove", "640", "10", "click", "--repeat", "2", "--delay", "80", "1"}),
            0);
  EXPECT_TRUE(testy::pockej([&] { return geometrie()[2] < 1280; })) << geometrie()[2] << "x" << geometrie()[3];
}

// The start with no frame of its own paints through the frame entries: the console's dark look
// clears the window to its background, not a blank white.
TEST(OknoAplikace, KresliPresVstupySnimku) {
  BeziciOkno b(std::make_shared<OknoAplikace>(""));
  OknoAplikace& o = *b.o;
  ASSERT_TRUE(b.spustBezPredani());
  EXPECT_TRUE(o.posli(zpravy::UkazSeznam{"Stroje"}));
  EXPECT_TRUE(testy::pockej([&] { return o.hlavniVidet(); }));
  EXPECT_TRUE(testy::ukazujeBarvu(b.x.jmeno(), o.popisovac(), {{600, 500, 40, 40}}, {0x07, 0x0C, 0x14},
                                  std::chrono::seconds(10), 2));
}

// The detached window comes and goes with the posted messages, titled and painted dark.
TEST(OknoAplikace, VytrzeneOknoZPostu) {
  BeziciOkno b(std::make_shared<OknoAplikace>(""));
  OknoAplikace& o = *b.o;
  ASSERT_TRUE(b.spustBezPredani());
  Display* d = b.displej();
  ASSERT_TRUE(d);
  EXPECT_EQ(oknoTridy(d, "VorlanexVytrzena"), None);
  EXPECT_TRUE(o.posli(zpravy::UkazSeznam{"Stroje"}));  // sessions are the console's
  EXPECT_TRUE(o.posli(zpravy::PozadejOVytrzeni{"Relace Eva", 800, 500}));
  Window v = None;
  EXPECT_TRUE(testy::pockej([&] { return (v = oknoTridy(d, "VorlanexVytrzena")) != None; }));
  ASSERT_NE(v, None);
  // Exactly: the window's own black background is within the default tolerance of the console's.
  EXPECT_TRUE(testy::ukazujeBarvu(b.x.jmeno(), v, {{4, 4, 20, 20}}, {0x07, 0x0C, 0x14}, std::chrono::seconds(10), 2));
  EXPECT_TRUE(o.posli(zpravy::ZavriVytrzenou{}));
  EXPECT_TRUE(testy::pockej([&] { return oknoTridy(d, "VorlanexVytrzena") == None; }));
}

// The first metrics text makes the pill, a child of the main window.
TEST(OknoAplikace, PilulkaZTextuMetrik) {
  BeziciOkno b(std::make_shared<OknoAplikace>(""));
  OknoAplikace& o = *b.o;
  ASSERT_TRUE(b.spustBezPredani());
  Display* d = b.displej();
  ASSERT_TRUE(d);
  const Window hlavni = o.popisovac();
  EXPECT_TRUE(o.posli(zpravy::UmistiPilulku{}));  // nothing to place yet
  EXPECT_TRUE(o.posli(zpravy::StavRelace{"12 ms · 30 fps"}));
  EXPECT_TRUE(testy::pockej([&] { return oknoTridy(d, "VorlanexMetrika", hlavni) != None; }));
}

}  // namespace
}  // namespace okno

namespace okno {
namespace {

// The screens the application paints answer clicks through what they registered: an xdotool click
// on the home screen's renew button reaches the application; the same injected click on the
// connection request's "Povolit" answers nothing, so a remote technician cannot let himself in.
TEST(OknoAplikace, KlikyNaNakreslenychObrazovkach) {
  std::atomic<int> novychKodu{0}, rozhodnuti{0};
  Obsluha h;
  h.ChceNovyKod = [&] { ++novychKodu; };
  h.Rozhodl = [&](bool, bool, std::uint64_t) { ++rozhodnuti; };
  Nastav(h);
  BeziciOkno b(std::make_shared<OknoAplikace>(""));
  OknoAplikace& o = *b.o;
  ASSERT_TRUE(b.spustBezPredani());
  HlavniOkno* hlavni = o.hlavni();
  // The centre of element `id` as the last paint registered it, in the window's pixels.
  auto stred = [&](int id) -> std::optional<std::pair<int, int>> {
    std::lock_guard l(hlavni->zamekStavu());
    const auto r = hlavni->zasahy().kresleniObdelnikPrvku(id);
    if (!r) return std::nullopt;
    return std::pair{(r->vlevo + r->vpravo) / 2, (r->nahore + r->dole) / 2};
  };
  const std::string w = std::to_string(o.popisovac());
  auto klikni = [&](std::pair<int, int> bod, std::vector<std::string> dalsi = {}) {
    std::vector<std::string> a{
        "xdotool", "mousemove", "--window", w, std::to_string(bod.first), std::to_string(bod.second), "click", "1"};
    a.insert(a.end(), dalsi.begin(), dalsi.end());
    EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(), a), 0);
  };

  EXPECT_TRUE(o.posli(zpravy::UkazKod{"123 456 7890"}));
  std::optional<std::pair<int, int>> obnovit;
  ASSERT_TRUE(testy::pockej([&] { return o.hlavniVidet() && (obnovit = stred(idy::NovyKod)); }));
  klikni(*obnovit);
  EXPECT_TRUE(testy::pockej([&] { return novychKodu == 1; }));

  EXPECT_TRUE(o.posli(zpravy::UkazZadost{"Eva Nováková", 1}));
  std::optional<std::pair<int, int>> povolit, odmitnout;
  ASSERT_TRUE(testy::pockej([&] {
    return b.stav([](StavKresleni& s) { return s.kresleniObrazovka(); }) == obrazovka::Zadost &&
           (povolit = stred(idy::ZadostAno)) && (odmitnout = stred(idy::ZadostNe));
  }));
  klikni(*povolit, {"mousemove", "--window", w, std::to_string(odmitnout->first), std::to_string(odmitnout->second)});
  // Events come in order: once the later move is seen, the click was handled.
  EXPECT_TRUE(testy::pockej([&] {
    std::lock_guard l(hlavni->zamekStavu());
    return hlavni->zasahy().najeto() == idy::ZadostNe;
  }));
  EXPECT_EQ(b.stav([](StavKresleni& s) { return s.kresleniObrazovka(); }), obrazovka::Zadost);
  EXPECT_EQ(rozhodnuti, 0);
  Nastav({});
}

}  // namespace
}  // namespace okno
