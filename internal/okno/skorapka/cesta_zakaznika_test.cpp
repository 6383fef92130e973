// The customer's screens as the product reaches them: the controller's screen functions post into
// the running shell, the customer clicks, and the test reads what the repaint shows and what the
// application's handlers received.
#include "okno/skorapka/bezici_okno_test.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/most/otazky.hpp"
#include "okno/most/zokna.hpp"
#include "okno/skorapka/lista.hpp"
#include "okno/zasahy/idy.hpp"
#include "testy/sbernice.hpp"
#include "zaklad/proces.hpp"

#include <X11/keysym.h>

namespace okno {
namespace {

// What the application's handlers were handed, one line each; each runs on a task of its own, so
// their order is not the clicks'.
struct Prijate {
  std::mutex m;
  std::vector<std::string> radky;
  void pridej(std::string r) {
    std::lock_guard l(m);
    radky.push_back(std::move(r));
  }
  bool ceka(std::vector<std::string> v) {
    std::ranges::sort(v);
    return testy::pockej([&] {
      std::lock_guard l(m);
      std::vector<std::string> r = radky;
      std::ranges::sort(r);
      return r == v;
    });
  }
  std::vector<std::string> vezmi() {
    std::lock_guard l(m);
    return std::move(radky);
  }
};

struct CestaZakaznika : ::testing::Test {
  BeziciOkno b{std::make_shared<OknoAplikace>("")};
  Prijate prijate;
  Obsluha h;

  void SetUp() override {
    h.Rozhodl = [this](bool povolit, bool navrat, std::uint64_t cislo) {
      prijate.pridej(fmt::format("rozhodl {:d} {:d} {}", povolit, navrat, cislo));
    };
    h.ChceZmenitTechnika = [this](int radek, int pravo) { prijate.pridej(fmt::format("technik {} {}", radek, pravo)); };
    h.ChceZrusitTrvaly = [this] { prijate.pridej("zrušit trvalý"); };
    h.ChceNavic = [this](bool povolit) { prijate.pridej(fmt::format("navíc {:d}", povolit)); };
    h.ChceUlozitPristup = [this](int, bool) { prijate.pridej("práva"); };
    h.ChcePrepnoutSpousteni = [this] { prijate.pridej("spouštění"); };
    h.ChceZkusitSpojeni = [this] { prijate.pridej("znovu"); };
    h.ChceNovyKod = [this] { prijate.pridej("nový kód"); };
    h.ChceNastaveni = [this] { prijate.pridej("nastavení"); };
    Nastav(h);
    NastavNativniOkno(b.o);
    ASSERT_TRUE(b.spustBezPredani());
    ASSERT_TRUE(b.displej());
  }
  void TearDown() override {
    NastavNativniOkno(nullptr);
    Nastav({});
  }
  int obrazovka() {
    return b.stav([](StavKresleni& s) { return s.kresleniObrazovka(); });
  }
};

constexpr int Plocha = 0xF2F6FB, Modra = 0x1E7BE8, Jezdec = 0xAEBFD2;

// The request's return box: the tick the customer sees is what "Povolit" sends, and every new
// request starts without it; each answer names the request it was shown for.
TEST_F(CestaZakaznika, NavratPoVypadkuJakJeVidetAJenProJednuZadost) {
  UkazZadost("Eva Nováková", 7);
  ASSERT_TRUE(b.pockejNa(idy::ZapamatovatZadost));
  const ObdelnikPixelu r = *b.prvek(idy::ZapamatovatZadost);
  // Inside the box, left of its tick: 3 of the row's 22 units in, half-way down.
  const int bx = r.vlevo + 3 * (r.dole - r.nahore) / 22, by = (r.nahore + r.dole) / 2;
  EXPECT_TRUE(b.ukazuje(bx, by, Plocha));
  ASSERT_TRUE(b.klikniRukou(idy::ZapamatovatZadost));
  EXPECT_TRUE(b.ukazuje(bx, by, Modra)) << fmt::format("{:06x}", b.pixel(bx, by));
  ASSERT_TRUE(b.klikniRukou(idy::ZadostAno));
  EXPECT_TRUE(prijate.ceka({"rozhodl 1 1 7"}));

  prijate.vezmi();
  UkazZadost("Petr", 8);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
    return s.kresleniObrazovka() == obrazovka::Zadost && !z.hlavni().prazdny(idy::ZadostAno);
  }));
  EXPECT_TRUE(b.ukazuje(bx, by, Plocha)) << fmt::format("{:06x}", b.pixel(bx, by));
  ASSERT_TRUE(b.klikniRukou(idy::ZadostAno));
  EXPECT_TRUE(prijate.ceka({"rozhodl 1 0 8"}));
}

// Screen 10 from the application's request: eight rights with long descriptions scroll in the area
// above the link and the button, none is drawn under them, and the wheel reaches the last one.
TEST_F(CestaZakaznika, PravaNavicSeVejdouNadTlacitka) {
  std::vector<PravoNavic> prava;
  for (int i = 0; i < 8; ++i)
    prava.push_back({fmt::format("Právo {}", i + 1),
                     "Smí instalovat a odinstalovat programy a měnit nastavení systému bez dalšího ptaní.", true});
  UkazZadostNavic("Eva", prava);
  ASSERT_TRUE(b.pockejNa(idy::NavicNe));
  // From the list's end (372) to above the button's shadow at the cards' inner left: only the page.
  const auto [x0, y0] = b.bod(30, 374);
  const auto [x1, y1] = b.bod(31, 404);
  EXPECT_TRUE(testy::ukazujeBarvu(b.x.jmeno(), b.o->popisovac(), {{x0, y0, x1 - x0, y1 - y0}}, {0xF2, 0xF6, 0xFB},
                                  std::chrono::seconds(10), 2));
  const auto horni = b.bod(451, 110), dolni = b.bod(451, 368);
  EXPECT_TRUE(b.ukazuje(horni.first, horni.second, Jezdec, 2)) << "the scroll bar's thumb at the top";
  b.koleckoRukou(b.bod(200, 200), -30);
  EXPECT_TRUE(
      b.cekej([](StavKresleni& s, Zasahy&) { return s.mezPosunuNavic > 0 && s.posunNavic == s.mezPosunuNavic; }));
  EXPECT_TRUE(b.ukazuje(dolni.first, dolni.second, Jezdec, 2)) << "and at the bottom";
  ASSERT_TRUE(b.klikniRukou(idy::NavicAno));
  EXPECT_TRUE(prijate.ceka({"navíc 1"}));
}

// Screen 12 with twelve technicians: the wheel brings the last card and the cancel button into view
// and both answer the customer's click.
TEST_F(CestaZakaznika, KdoMaPristupKazdyTechnikOdebratelny) {
  std::vector<PristupTechnik> technici;
  for (int i = 0; i < 12; ++i) technici.push_back({fmt::format("Technik {}", i + 1), "včera", false, {true}});
  UkazKdoMaPristup("Kdo", "Soubory", technici);
  ASSERT_TRUE(b.pockejNa(idy::KdoOdebrat(0)));
  EXPECT_FALSE(b.prvek(idy::KdoOdebrat(11)));
  EXPECT_FALSE(b.prvek(idy::ZrusitTrvalyNastaveni));
  b.koleckoRukou(b.bod(200, 300), -100);
  ASSERT_TRUE(b.pockejNa(idy::ZrusitTrvalyNastaveni));
  const ObdelnikPixelu r = *b.prvek(idy::ZrusitTrvalyNastaveni);
  EXPECT_LE(r.dole, b.bod(0, 466).second) << "above the footer";
  ASSERT_TRUE(b.klikniRukou(idy::KdoOdebrat(11)));
  ASSERT_TRUE(b.klikniRukou(idy::ZrusitTrvalyNastaveni));
  EXPECT_TRUE(prijate.ceka({"technik 11 -1", "zrušit trvalý"}));
}

// The list that comes back after a change keeps the customer's place and focus: the next click at
// the same spot lands on the same technician's card. A failure shows on this screen.
TEST_F(CestaZakaznika, KdoMaPristupDrziMistoPoZmene) {
  std::vector<PristupTechnik> technici;
  for (int i = 0; i < 12; ++i) technici.push_back({fmt::format("Technik {}", i + 1), "včera", false, {true}});
  UkazKdoMaPristup("Kdo", "Soubory", technici);
  ASSERT_TRUE(b.pockejNa(idy::KdoOdebrat(0)));
  b.koleckoRukou(b.bod(200, 300), -6);
  float posun = 0;
  // Scrolled and painted so: the first card is gone from the hit table.
  ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
    return (posun = s.posunKdoMaPristup) > 0 && z.hlavni().prazdny(idy::KdoOdebrat(0));
  }));
  int j = 11;
  while (j > 0 && !b.prvek(idy::KdoOdebrat(j))) --j;
  ASSERT_GT(j, 2);
  const auto bod = *b.stred(idy::KdoOdebrat(j));
  b.klikniRukou(bod);
  ASSERT_TRUE(prijate.ceka({fmt::format("technik {} -1", j)}));
  technici[static_cast<std::size_t>(j)].Odebrano = true;
  UkazKdoMaPristup("Kdo", "Soubory", technici);  // as the controller does with the portal's answer
  ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.kdoMaPristup[j].odebran; }));
  EXPECT_EQ(b.stav([](StavKresleni& s) { return s.posunKdoMaPristup; }), posun);
  EXPECT_EQ(b.vOkne([](HlavniOkno& h) { return h.zasahy().kresleniFokus(); }), idy::KdoOdebrat(j));
  EXPECT_EQ(b.stred(idy::KdoOdebrat(j)), bod);
}

// The customer's own key, by its key code as the window's table reads it.
void klavesaRukou(BeziciOkno& b, std::int32_t k) {
  switch (k) {
    case vk::PageDown: return b.klavesaRukou(XK_Next);
    case vk::PageUp: return b.klavesaRukou(XK_Prior);
    case vk::Tab: return b.klavesaRukou(XK_Tab);
    case vk::Enter: return b.klavesaRukou(XK_Return);
    default: ADD_FAILURE() << "no key for " << k;
  }
}

// Screen 12 from the keyboard alone: Tab walks every card and scrolls each stop into view, down to
// the cancel button, which Enter presses; PageDown and PageUp scroll the list.
TEST_F(CestaZakaznika, KdoMaPristupZKlavesnice) {
  std::vector<PristupTechnik> technici;
  for (int i = 0; i < 12; ++i) technici.push_back({fmt::format("Technik {}", i + 1), "včera", false, {true}});
  UkazKdoMaPristup("Kdo", "Soubory", technici);
  ASSERT_TRUE(b.pockejNa(idy::KdoOdebrat(0)));
  klavesaRukou(b, vk::PageDown);
  EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.posunKdoMaPristup > 100; }));
  klavesaRukou(b, vk::PageUp);
  EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.posunKdoMaPristup == 0; }));
  std::vector<int> videne;
  for (int i = 0; i < 120 && (videne.empty() || videne.back() != idy::ZrusitTrvalyNastaveni); ++i) {
    klavesaRukou(b, vk::Tab);
    int f = 0;
    ASSERT_TRUE(b.cekej([&](StavKresleni&, Zasahy& z) { return !z.hlavni().prazdny(f = z.kresleniFokus()); }))
        << "focus " << f << " not in sight";
    videne.push_back(f);
  }
  EXPECT_NE(std::ranges::find(videne, idy::KdoOdebrat(11)), videne.end());
  ASSERT_EQ(videne.back(), idy::ZrusitTrvalyNastaveni);
  // The wheel takes the focused button out of sight: Enter brings it back, the next one presses it.
  b.koleckoRukou(b.bod(200, 300), 100);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
    return s.posunKdoMaPristup == 0 && z.hlavni().prazdny(idy::ZrusitTrvalyNastaveni);
  }));
  klavesaRukou(b, vk::Enter);
  ASSERT_TRUE(b.cekej([](StavKresleni&, Zasahy& z) { return !z.hlavni().prazdny(idy::ZrusitTrvalyNastaveni); }));
  EXPECT_TRUE(prijate.vezmi().empty());
  klavesaRukou(b, vk::Enter);
  EXPECT_TRUE(prijate.ceka({"zrušit trvalý"}));
}

// Screen 10 from the keyboard alone: Enter on "Povolit i to navíc" first pages through the rights;
// it grants them only once the last one has been in sight.
TEST_F(CestaZakaznika, PravaNavicZKlavesniceAzPoPrecteni) {
  std::vector<PravoNavic> prava;
  for (int i = 0; i < 8; ++i) prava.push_back({fmt::format("Právo {}", i + 1), "Smí měnit nastavení systému.", true});
  UkazZadostNavic("Eva", prava);
  ASSERT_TRUE(b.pockejNa(idy::NavicAno));
  for (int i = 0; i < 20 && b.vOkne([](HlavniOkno& h) { return h.zasahy().kresleniFokus(); }) != idy::NavicAno; ++i)
    klavesaRukou(b, vk::Tab);
  ASSERT_EQ(b.vOkne([](HlavniOkno& h) { return h.zasahy().kresleniFokus(); }), idy::NavicAno);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.mezPosunuNavic > 0; }));
  bool precteno = false;
  for (int i = 0; i < 20 && !precteno; ++i) {
    precteno = b.stav([](StavKresleni& s) { return s.posunNavic >= s.mezPosunuNavic; });
    klavesaRukou(b, vk::Enter);
    if (!precteno) {
      std::lock_guard l(prijate.m);
      EXPECT_TRUE(prijate.radky.empty()) << "granted before the last right was in sight: " << prijate.radky.front();
    }
    EXPECT_TRUE(b.cekej([](StavKresleni&, Zasahy&) { return true; }));  // the repaint clamps the offset
  }
  EXPECT_TRUE(precteno);
  EXPECT_TRUE(prijate.ceka({"navíc 1"}));
}

// Every consent screen as the application opens it refuses XTEST input — a click, Tab and Enter,
// the wheel — so a technician injecting input cannot answer for the customer; the customer's own
// click on the same element answers.
TEST_F(CestaZakaznika, VlozenyVstupNaSouhlasechNicNeodpovi) {
  std::jthread pozvani;  // the invitation question holds its asker until the answer
  std::vector<PristupTechnik> technici(12, {"Technik", "včera", false, {true}});
  struct Pripad {
    const char* nazev;
    std::function<void()> ukaz;
    int obrazovka, id;
    const char* odpoved;
  };
  const Pripad pripady[] = {
      {"žádost", [] { UkazZadost("Eva", 3); }, obrazovka::Zadost, idy::ZadostAno, "rozhodl 1 0 3"},
      {"pozvání",
       [&] {
         pozvani =
             std::jthread([this] { prijate.pridej(fmt::format("pozvání {}", ZeptejSeNaPozvani("Eva", "", ""))); });
       },
       obrazovka::OtazkaPozvani, idy::PozvaniAno, "pozvání 1"},
      {"práva",
       [] {
         UkazPristup({{"soubory", "Soubory", "Přenos souborů", false, true}});
       },
       obrazovka::Pristup, idy::UlozitPrava, "práva"},
      {"nastavení", [] { UkazNastaveni(false, true, ""); }, obrazovka::NastaveniZakaznika, idy::PrepnoutSpousteni,
       "spouštění"},
      {"navíc",
       [] {
         UkazZadostNavic("Eva", std::vector<PravoNavic>(8, {"Restart", "Smí restartovat počítač.", true}));
       },
       obrazovka::ZadostNavic, idy::NavicAno, "navíc 1"},
      {"kdo má přístup", [&] { UkazKdoMaPristup("Kdo", "Soubory", technici); }, obrazovka::KdoMaPristup,
       idy::KdoOdebrat(0), "technik 0 -1"},
      {"nahrávání",
       [this] { ZeptejNaNahravani("Eva", false, [this](int v) { prijate.pridej(fmt::format("nahrávání {}", v)); }); },
       obrazovka::DotazNahravani, idy::SouhlasNahravani(0), "nahrávání 1"},
  };
  const std::string w = std::to_string(b.o->popisovac());
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazev);
    p.ukaz();
    ASSERT_TRUE(b.cekej(
        [&](StavKresleni& s, Zasahy& z) { return s.kresleniObrazovka() == p.obrazovka && !z.hlavni().prazdny(p.id); }));
    const auto bod = *b.stred(p.id);
    const auto konec = b.bod(3, 3);
    // Events come in order: once the pointer's last move is seen, the rest was handled.
    b.klikniX(bod, {"key", "Tab", "Return", "click", "5", "click", "5", "mousemove", "--window", w,
                    std::to_string(konec.first), std::to_string(konec.second)});
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.mysX < 3.5f && s.mysY < 3.5f; }));
    EXPECT_EQ(b.stav([](StavKresleni& s) { return s.posunPristupu + s.posunNavic + s.posunKdoMaPristup; }), 0)
        << "the wheel scrolled";
    EXPECT_EQ(obrazovka(), p.obrazovka);
    ASSERT_TRUE(b.klikniRukou(p.id));
    EXPECT_TRUE(prijate.ceka({p.odpoved}));
    prijate.vezmi();
  }
}

// The controller's sign-in updates cross the user's clicks. A code or a line that comes after the
// user left the sign-in belongs to a sign-in that is over: the window stays where the user went.
// The e-mail form's own sign-in, which the portal turns over to the browser, still shows its code.
TEST_F(CestaZakaznika, PrihlaseniZustavaTamKamUzivatelOdesel) {
  const std::string vyzva = "Přihlas se v prohlížeči, který se právě otevřel.";
  int znacka = 0;
  // The controller's posts for a pairing, then a marker: all of them applied once it shows.
  auto parovani = [&](const std::string& kod) {
    UkazParovani(kod);
    StavPrihlaseni(vyzva);
    const std::string z = fmt::format("značka {}", ++znacka);
    Stav(z);
    return b.cekej([&](StavKresleni& s, Zasahy&) { return s.stavText.pohled() == z; });
  };
  auto kde = [&] {
    return b.stav(
        [](StavKresleni& s) { return std::pair(s.kresleniObrazovka(), std::string(s.stavPrihlaseni.pohled())); });
  };

  // "← Zpět" from the pairing screen before its code came.
  ASSERT_TRUE(b.klikniRukou(idy::PrihlasitProhlizecem));
  ASSERT_TRUE(b.klikniRukou(idy::ZpetZPrihlaseni));
  ASSERT_TRUE(parovani("ABCD-1111"));
  EXPECT_EQ(kde(), std::pair(obrazovka::Domov, std::string()));

  // From the pairing screen to the e-mail form.
  ASSERT_TRUE(b.klikniRukou(idy::PrihlasitProhlizecem));
  ASSERT_TRUE(b.klikniRukou(idy::EmailemMisto));
  ASSERT_TRUE(parovani("ABCD-2222"));
  EXPECT_EQ(kde(), std::pair(obrazovka::PrihlaseniEmailem, std::string()));

  // The form's sign-in runs and the portal wants the browser instead.
  PrihlasovaniBezi(true);
  ASSERT_TRUE(parovani("ABCD-3333"));
  EXPECT_EQ(kde(), std::pair(obrazovka::PrihlaseniProhlizecem, vyzva));
  EXPECT_EQ(b.stav([](StavKresleni& s) { return std::string(s.kodParovani.pohled()); }), "ABCD-3333");
}

// The outage notice over the home screen: Tab stops only at what stays clickable over it, its retry
// button, and Enter there retries; what the notice hides takes neither the focus nor an Enter.
TEST_F(CestaZakaznika, PodVypadkemFokusJenNaTomCoJeVidet) {
  UkazKod("123 456 789");
  ASSERT_TRUE(b.pockejNa(idy::NovyKod));
  UkazBezSite({"Server je nedostupný", "Nepodařilo se spojit.", "Zkontrolujte připojení.", "", ""});
  ASSERT_TRUE(b.pockejNa(idy::ZkusitZnovu));
  b.klavesaX({"Tab", "Tab", "Tab", "Return", "shift+Tab", "Return"});
  EXPECT_TRUE(prijate.ceka({"znovu", "znovu"}));
  EXPECT_EQ(b.vOkne([](HlavniOkno& h) { return h.zasahy().kresleniFokus(); }), idy::ZkusitZnovu);
}

// A question of the application while a request is on screen: nothing draws the question there, so
// the customer's clicks answer the request and leave the question waiting.
TEST_F(CestaZakaznika, SkrytaOtazkaNebereKlik) {
  auto odpoved =
      std::async(std::launch::async, [] { return zeptejSe("Soubor existuje", "Přepsat?", "Přepsat", "", "Zrušit"); });
  struct Odpovez {
    ~Odpovez() { chceOdpovedNaOtazkuZOkna(2, 0); }  // the asker goes: no hang
  } odpovez;
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniSouboryJeOtazka(); }));
  UkazZadost("Eva", 5);
  ASSERT_TRUE(b.klikniRukou(idy::ZadostAno));
  EXPECT_TRUE(prijate.ceka({"rozhodl 1 0 5"}));
  EXPECT_TRUE(b.o->otazkaOtevrena());
  EXPECT_EQ(odpoved.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

// A press on one request's "Povolit", then the request is gone and another shows in its place
// before the button comes up: that release answers neither; the new request waits for its own click.
TEST_F(CestaZakaznika, StiskNaNahrazeneZadostiNeodpovi) {
  UkazZadost("Eva", 1);
  const auto bod = b.pockejNa(idy::ZadostAno);
  ASSERT_TRUE(bod);
  b.ruka().presun(b.o->popisovac(), bod->first, bod->second);
  b.ruka().tlacitko(1, true);
  ASSERT_TRUE(b.zpracovano());
  SkryjZadost();
  UkazZadost("Petr", 2);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.zadost == "Petr"; }));
  b.ruka().presun(b.o->popisovac(), bod->first, bod->second);
  b.ruka().tlacitko(1, false);
  ASSERT_TRUE(b.zpracovano());
  ASSERT_TRUE(b.klikniRukou(idy::ZadostNe));
  EXPECT_TRUE(prijate.ceka({"rozhodl 0 0 1", "rozhodl 0 0 2"}));
}

// The customer's home with the start's notices as they come: one, two and three, the crash notice
// with a real home's 41-character log folder. Each control lies whole on the canvas, none under
// another nor under the notices' text, and a click in each one's middle does what that one does.
// What the messages cannot show in the room left scrolls with the wheel.
TEST_F(CestaZakaznika, DomovNicNeskryvaPodJinym) {
  h.ChceTrvaly = [this] { prijate.pridej("trvalý"); };
  h.ChcePrihlasit = [this] { prijate.pridej("přihlásit"); };
  Nastav(h);
  const std::string slozka = "/home/jana.novakova/.local/state/vorlanex";
  ASSERT_EQ(slozka.size(), 41u);
  const std::string upozorneni[] = {
      fmt::format("⚠ Aplikace minule skončila neočekávaně. Podrobnosti jsou v {}/aplikace.log.", slozka),
      "⚠ Nastavení se nedalo přečíst, platí výchozí. Původní soubor je uložen jako "
      "/home/jana.novakova/.config/vorlanex/nastaveni.json.poskozene-20261218.",
      fmt::format("⚠ Log se nedá zapisovat ({}: Permission denied); o potížích této aplikace nezůstane záznam.",
                  slozka),
  };
  constexpr int Prvky[] = {idy::NabidkaZakaznika,    idy::KopirovatCislo, idy::NovyKod,
                           idy::ZavritUpozorneni,    idy::TrvalyPristup,  idy::KodPozvankyOtevrit,
                           idy::PrihlasitProhlizecem};
  constexpr int Pozor = 0xB25A2E;  // the notices' text
  UkazKod("123 456 7890");
  NastavSpojeni(true);
  auto domaVse = [&](StavKresleni& s, Zasahy& z) {
    return s.kresleniObrazovka() == obrazovka::Domov &&
           std::ranges::none_of(Prvky, [&](int id) { return z.hlavni().prazdny(id); });
  };
  auto domu = [&] {
    UkazHlavni();
    return b.cekej(domaVse);
  };
  for (std::size_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(fmt::format("{} upozornění", n));
    for (std::size_t i = 0; i < n; ++i) Upozorni(upozorneni[i]);
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy& z) {
      return std::ranges::count(s.upozorneni.pohled(), '\n') + 1 == static_cast<long>(n) && domaVse(s, z);
    }));
    // Whole on the canvas, apart from each other, and the hit test answers each at its corners.
    std::vector<Obdelnik> obdelniky;
    b.vOkne([&](HlavniOkno& o) {
      const StavKresleni& s = o.stav();
      const Zasahy& z = o.zasahy();
      auto pod = [&](float x, float y) {
        return z.kresleniCoJePod(static_cast<int>(x * s.meritko + s.posunX),
                                 static_cast<int>(y * s.meritko + s.posunY));
      };
      for (int id : Prvky) {
        const Obdelnik r = z.hlavni().sloty[id];
        obdelniky.push_back(r);
        EXPECT_TRUE(r.vlevo >= 0 && r.nahore >= 0 && r.vpravo <= 460 && r.dole <= 508) << id;
        for (int jine : Prvky) {
          const Obdelnik& q = z.hlavni().sloty[jine];
          EXPECT_TRUE(jine == id || q.vpravo <= r.vlevo || r.vpravo <= q.vlevo || q.dole <= r.nahore ||
                      r.dole <= q.nahore)
              << id << " meets " << jine;
        }
        for (const auto& [x, y] : {std::pair{r.vlevo + 1, r.nahore + 1},
                                   {r.vpravo - 1, r.nahore + 1},
                                   {r.vlevo + 1, r.dole - 1},
                                   {r.vpravo - 1, r.dole - 1}})
          EXPECT_EQ(pod(x, y), id);
      }
    });
    // No notice's text is drawn over a control (the "✕" is drawn in its colour).
    {
      const auto g = b.geometrie();
      XImage* obraz = XGetImage(b.displej(), b.o->popisovac(), 0, 0, g[2], g[3], AllPlanes, ZPixmap);
      ASSERT_NE(obraz, nullptr);
      for (std::size_t i = 0; i < obdelniky.size(); ++i) {
        if (Prvky[i] == idy::ZavritUpozorneni) continue;
        const auto [x0, y0] = b.bod(obdelniky[i].vlevo, obdelniky[i].nahore);
        const auto [x1, y1] = b.bod(obdelniky[i].vpravo, obdelniky[i].dole);
        int pisma = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, g[3]); ++y)
          for (int x = std::max(x0, 0); x < std::min(x1, g[2]); ++x) {
            const int p = static_cast<int>(XGetPixel(obraz, x, y) & 0xFFFFFF);
            pisma += std::abs((p >> 16) - (Pozor >> 16)) < 24 && std::abs((p >> 8 & 0xFF) - (Pozor >> 8 & 0xFF)) < 24 &&
                     std::abs((p & 0xFF) - (Pozor & 0xFF)) < 24;
          }
        EXPECT_EQ(pisma, 0) << Prvky[i];
      }
      XDestroyImage(obraz);
    }
    // A click in each one's middle.
    ASSERT_TRUE(b.klikniRukou(idy::NabidkaZakaznika));
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == idy::NabidkaZakaznika; }));
    b.klikniRukou(b.bod(8, 100));  // beside the menu: it closes
    ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == 0; }));
    ASSERT_TRUE(b.klikniRukou(idy::KopirovatCislo));
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.toast == "Zkopírováno"; }));
    ASSERT_TRUE(b.klikniRukou(idy::NovyKod));
    ASSERT_TRUE(b.klikniRukou(idy::TrvalyPristup));
    EXPECT_TRUE(prijate.ceka({"nový kód", "trvalý"}));
    prijate.vezmi();
    ASSERT_TRUE(b.klikniRukou(idy::KodPozvankyOtevrit));
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kresleniObrazovka() == obrazovka::KodPozvanky; }));
    ASSERT_TRUE(domu());
    ASSERT_TRUE(b.klikniRukou(idy::PrihlasitProhlizecem));
    EXPECT_TRUE(prijate.ceka({"přihlásit"}));
    prijate.vezmi();
    ASSERT_TRUE(domu());
    // Longer messages scroll under the status line, the controls stay where they are.
    const float mez = b.stav([](StavKresleni& s) { return s.mezPosunuZprav; });
    EXPECT_EQ(mez > 0, n > 1);
    if (mez > 0) {
      b.koleckoRukou(b.bod(200, 250), -20);
      EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
        const Obdelnik& r = z.hlavni().sloty[idy::ZavritUpozorneni];
        return s.posunZprav == s.mezPosunuZprav && r.dole - r.nahore < 30;  // painted so: the "✕" cut
      }));
      b.vOkne([&](HlavniOkno& o) {
        for (std::size_t i = 0; i < obdelniky.size(); ++i) {
          const Obdelnik& r = o.zasahy().hlavni().sloty[Prvky[i]];
          if (Prvky[i] == idy::ZavritUpozorneni) continue;  // it scrolls with the notices
          EXPECT_TRUE(r.vlevo == obdelniky[i].vlevo && r.nahore == obdelniky[i].nahore &&
                      r.vpravo == obdelniky[i].vpravo && r.dole == obdelniky[i].dole)
              << Prvky[i];
        }
      });
      b.koleckoRukou(b.bod(200, 250), 20);
      // Back at the top, and painted so: the "✕" whole again.
      ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
        const Obdelnik& r = z.hlavni().sloty[idy::ZavritUpozorneni];
        return s.posunZprav == 0 && r.dole - r.nahore == 30;
      }));
    }
    ASSERT_TRUE(b.klikniRukou(idy::ZavritUpozorneni));
    EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.upozorneni.prazdny(); }));
  }
}

// The home screen's menu keeps its four rows however often the window repaints under it.
TEST_F(CestaZakaznika, NabidkaDomovaMaStaleCtyriRadky) {
  UkazKod("123 456 789");
  const auto tlacitko = b.pockejNa(idy::NabidkaZakaznika);
  ASSERT_TRUE(tlacitko);
  b.klikniX(*tlacitko);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.kotvaNabidky == idy::NabidkaZakaznika; }));
  for (const char* text : {"Připojeno", "Čekám", "Připojeno znovu"}) {
    Stav(text);
    ASSERT_TRUE(b.cekej([&](StavKresleni& s, Zasahy&) { return s.stavText == text; }));
  }
  EXPECT_EQ(b.stav([](StavKresleni& s) { return s.pocetPolozekNabidky; }), 4);
}

// With the home screen's menu open, Tab walks only the menu's rows, and Enter chooses the row
// with the focus; nothing under the menu takes the keyboard.
TEST_F(CestaZakaznika, TabulatorJenPoRadcichNabidky) {
  UkazKod("123 456 789");
  ASSERT_TRUE(b.klikniRukou(idy::NabidkaZakaznika));
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) { return s.kotvaNabidky != 0 && z.radkyNabidky[0].id != 0; }));
  std::vector<int> radky, fokusy;
  b.vOkne([&](HlavniOkno& h) {
    for (int i = 0; i < h.stav().pocetPolozekNabidky; ++i) radky.push_back(h.zasahy().radkyNabidky[i].id);
  });
  auto fokus = [&] { return b.vOkne([](HlavniOkno& h) { return h.zasahy().kresleniFokus(); }); };
  for (int i = 0; i < 6; ++i) {
    klavesaRukou(b, vk::Tab);
    fokusy.push_back(fokus());
  }
  for (int f : fokusy) EXPECT_NE(std::ranges::find(radky, f), radky.end()) << f;
  // Back to the settings row, then Enter.
  for (int i = 0; i < 8 && fokus() != idy::NastaveniZNabidky; ++i) klavesaRukou(b, vk::Tab);
  klavesaRukou(b, vk::Enter);
  EXPECT_TRUE(prijate.ceka({"nastavení"}));
}

// With running in the background on, closing hides the window into the tray: the icon docked there
// carries the tip the tray shows for it.
TEST_F(CestaZakaznika, IkonaVListeNeseTip) {
  Display* d = b.displej();
  const Window lista = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), lista, CurrentTime);
  XSync(d, False);
  zpravy::Predvolby p{};
  p.naPozadi = true;
  NastavPredvolby(p);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.naPozadi; }));  // applied before the close
  ASSERT_TRUE(testy::zavriOkno(b.x.jmeno(), b.o->popisovac()));
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  Window ikona = None;
  ASSERT_TRUE(testy::pockej([&] {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0)
        ikona = static_cast<Window>(e.xclient.data.l[2]);
    }
    return ikona != None;
  }));
  Atom typ = None;
  int format = 0;
  unsigned long pocet = 0, zbyva = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, ikona, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                     XInternAtom(d, "UTF8_STRING", False), &typ, &format, &pocet, &zbyva, &data);
  const std::string tip = data ? std::string(reinterpret_cast<const char*>(data), pocet) : std::string();
  if (data) XFree(data);
  EXPECT_EQ(tip, "Vorlanex — běží na pozadí, stroj je k zastižení");
  NastavPredvolby({});  // the icon goes, so that the end's close destroys the window
  EXPECT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return !s.naPozadi; }));
}

// The desktop's StatusNotifierWatcher with a panel that shows items: it keeps the items registered
// with it until their bus names go.
constexpr const char* HlidacPolozek = R"py(
I = 'org.kde.StatusNotifierWatcher'
class Hlidac(dbus.service.Object):
    def __init__(s):
        super().__init__(bus, '/StatusNotifierWatcher')
        s.polozky = []
    @dbus.service.method(I, in_signature='s')
    def RegisterStatusNotifierItem(s, sluzba):
        s.polozky.append(str(sluzba))
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(s, rozhrani, vlastnost):
        return {'IsStatusNotifierHostRegistered': dbus.Boolean(True), 'ProtocolVersion': dbus.Int32(0),
                'RegisteredStatusNotifierItems': dbus.Array(s.polozky, signature='s')}[vlastnost]
h = Hlidac()
def zmena(jmeno, stary, novy):
    if not novy and jmeno in h.polozky:
        h.polozky.remove(jmeno)
bus.add_signal_receiver(zmena, 'NameOwnerChanged', 'org.freedesktop.DBus', 'org.freedesktop.DBus', '/org/freedesktop/DBus')
bus.request_name(I)
GLib.MainLoop().run()
)py";

// A D-Bus call as a panel makes it (gdbus); its printed answer, "chyba …" when it failed.
std::string volej(const testy::Sbernice& bus, std::vector<std::string> a) {
  a.insert(a.begin(), {"gdbus", "call", "--address", bus.adresa()});
  const auto r = zaklad::spustSLimitem(a, std::chrono::seconds(20));
  if (!r || r->kod != 0) return "chyba " + (r ? r->vystup : r.error().text());
  return r->vystup;
}

// The items the watcher knows, as it prints them: "['org.kde.StatusNotifierItem-…']".
std::string polozky(const testy::Sbernice& bus) {
  const std::string v = volej(
      bus, {"--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher", "--method",
            "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
  const auto a = v.find('['), b = v.rfind(']');
  return a == std::string::npos || b == std::string::npos ? v : v.substr(a, b - a + 1);
}

// Without an XEmbed tray (GNOME's panel) but with a watcher of status items, closing with running
// in the background on still hides the window: the icon is an item on the session bus. Its click
// opens the window, its menu (drawn by the panel, or the tray's own window) has the tray's rows, and
// "Ukončit" there ends the window and the item.
TEST_F(CestaZakaznika, BezXEmbedListyIkonaNaSbernici) {
  testy::RelacniSbernice bus;
  ASSERT_TRUE(bus.bezi());
  ASSERT_TRUE(bus.napodobSkriptem(HlidacPolozek, "org.kde.StatusNotifierWatcher"));
  zpravy::Predvolby p{};
  p.naPozadi = true;
  NastavPredvolby(p);
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy&) { return s.naPozadi; }));
  ASSERT_TRUE(testy::pockej([&] { return b.o->hlavniVidet(); }));
  ASSERT_TRUE(testy::zavriOkno(b.x.jmeno(), b.o->popisovac()));
  std::string jmeno;
  ASSERT_TRUE(testy::pockej([&] { return (jmeno = polozky(bus)) != "[]" && jmeno.starts_with("['"); })) << jmeno;
  jmeno = jmeno.substr(2, jmeno.size() - 4);
  EXPECT_TRUE(jmeno.starts_with(fmt::format("org.kde.StatusNotifierItem-{}-", ::getpid()))) << jmeno;
  EXPECT_TRUE(b.o->existuje());
  EXPECT_TRUE(testy::pockej([&] { return !b.o->hlavniVidet(); }));

  const std::vector<std::string> polozka{"--dest", jmeno, "--object-path", "/StatusNotifierItem", "--method"};
  auto zavolej = [&](std::vector<std::string> metoda) {
    std::vector<std::string> a = polozka;
    a.insert(a.end(), metoda.begin(), metoda.end());
    return volej(bus, a);
  };
  // What a panel reads of it: the name the icon theme knows, the pixels besides, the tip.
  const struct {
    const char* vlastnost;
    std::string zacatek;
  } vlastnosti[] = {
      {"Id", "(<'vorlanex'>,)"},
      {"IconName", "(<'vorlanex'>,)"},
      {"Status", "(<'Active'>,)"},
      {"Category", "(<'ApplicationStatus'>,)"},
      {"ItemIsMenu", "(<false>,)"},
      {"IconPixmap", "(<[(16, 16, [byte 0x00"},
      {"ToolTip", fmt::format("(<('', @a(iiay) [], '{}', '')>,)", Lista::TipIkony)},
      {"Menu", "(<objectpath '/MenuBar'>,)"},
  };
  for (const auto& [vlastnost, zacatek] : vlastnosti) {
    const std::string v =
        zavolej({"org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", vlastnost}).substr(0, 200);
    EXPECT_TRUE(v.starts_with(zacatek)) << vlastnost << ": " << v;
  }

  // The click: the window is back.
  EXPECT_EQ(zavolej({"org.kde.StatusNotifierItem.Activate", "0", "0"}), "()\n");
  EXPECT_TRUE(testy::pockej([&] { return b.o->hlavniVidet(); }));

  // The menu a panel draws itself has the tray menu's rows; its first opens the window again.
  ASSERT_TRUE(testy::zavriOkno(b.x.jmeno(), b.o->popisovac()));
  ASSERT_TRUE(testy::pockej([&] { return !b.o->hlavniVidet(); }));
  std::vector<std::string> radky{"--dest", jmeno, "--object-path", "/MenuBar", "--method"};
  auto nabidka = [&](std::vector<std::string> metoda) {
    std::vector<std::string> a = radky;
    a.insert(a.end(), metoda.begin(), metoda.end());
    return volej(bus, a);
  };
  EXPECT_EQ(nabidka({"com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"}),
            "(uint32 1, (0, {'children-display': <'submenu'>}, [<(1, {'label': <'Otevřít Vorlanex'>}, @av [])>, "
            "<(2, {'type': <'separator'>}, @av [])>, <(3, {'label': <'Ukončit'>}, @av [])>]))\n");
  EXPECT_EQ(nabidka({"com.canonical.dbusmenu.Event", "1", "clicked", "<0>", "0"}), "()\n");
  EXPECT_TRUE(testy::pockej([&] { return b.o->hlavniVidet(); }));

  // Hidden again; the menu at the point the panel names, then its second row.
  ASSERT_TRUE(testy::zavriOkno(b.x.jmeno(), b.o->popisovac()));
  ASSERT_TRUE(testy::pockej([&] { return !b.o->hlavniVidet(); }));
  EXPECT_EQ(polozky(bus), fmt::format("['{}']", jmeno));
  EXPECT_EQ(zavolej({"org.kde.StatusNotifierItem.ContextMenu", "300", "200"}), "()\n");
  Display* d = b.displej();
  auto oknoNabidky = [&] {
    Window koren = None, rodic = None, *deti = nullptr;
    unsigned pocet = 0;
    Window w = None;
    XQueryTree(d, DefaultRootWindow(d), &koren, &rodic, &deti, &pocet);
    for (unsigned i = 0; i < pocet; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, deti[i], &a) && a.override_redirect && a.map_state == IsViewable && a.x == 300 &&
          a.y == 200 && a.width == Lista::SirkaNabidky)
        w = deti[i];
    }
    if (deti) XFree(deti);
    return w;
  };
  ASSERT_TRUE(testy::pockej([&] { return oknoNabidky() != None; }));
  EXPECT_EQ(testy::spustNaDispleji(b.x.jmeno(),
                                   {"xdotool", "mousemove", "310",
                                    std::to_string(200 + Lista::VyskaRadku + Lista::Oddelovac + 10), "click", "1"}),
            0);
  EXPECT_TRUE(testy::pockej([&] { return !b.o->existuje(); }));
  EXPECT_TRUE(testy::pockej([&] { return !bus.maVlastnika(jmeno); }));
  EXPECT_EQ(polozky(bus), "[]");
}

}  // namespace
}  // namespace okno
