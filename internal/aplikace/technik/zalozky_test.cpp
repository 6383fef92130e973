// Session tabs: order and selections after moves and closes, the file tab, the views' hooks, the
// tab's surface (sound, clock, whether the picture is watched) and the start of a session.
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/zalozky.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/plocha_technika.hpp"
#include "aplikace/technik/relace_technika.hpp"
#include "okno/most/okno_test.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/pulse.hpp"
#include "testy/signalizace.hpp"
#include "zobrazovac/plocha.hpp"

namespace aplikace {
namespace {

using namespace std::chrono_literals;
using okno::zkouska::SOknem;

// Lines of the process log that begin with `predpona`.
std::size_t pocetRadku(testy::ZachytLogu& log, std::string_view predpona) {
  std::size_t n = 0;
  for (auto& r : log.radky()) n += r.find(predpona) != std::string::npos;
  return n;
}
std::string spoj(testy::ZachytLogu& log) {
  std::string s;
  for (auto& r : log.radky()) s += r;
  return s;
}

class Zalozky : public ::testing::Test {
 protected:
  void SetUp() override { napojHackyRelaci(a); }

  // Sessions named by letters, in this order; the last one is selected.
  std::vector<RelacePtr> otevri(const std::string& nazvy) {
    std::vector<RelacePtr> v;
    for (char c : nazvy) v.push_back(pridejZalozkuRelace(*a, c, std::string(1, c), false));
    return v;
  }
  // The tabs as letters, the file tab as its owner's letter in lower case.
  std::string poradi() {
    std::lock_guard z(a->technik->zalozky.zamek);
    std::string s;
    for (auto& t : a->technik->zalozky.zalozky)
      s += t.soubory ? static_cast<char>(t.relace->nazev[0] + 32) : t.relace->nazev[0];
    return s;
  }
  int vybrana() {
    std::lock_guard z(a->technik->zalozky.zamek);
    return a->technik->zalozky.vybrana;
  }
  void vyber(int i) {
    std::lock_guard z(a->technik->zalozky.zamek);
    a->technik->zalozky.vybrana = i;
  }

  SOknem okno;
  std::shared_ptr<Aplikace> a = std::make_shared<Aplikace>();
};

TEST_F(Zalozky, PresunPosouvaVyber) {
  struct Pripad {
    int z, na, vybrana;
    std::string poradi;
    int potom;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {0, 2, 1, "BCA", 0},  // the dragged tab before the selected one
           {0, 2, 0, "BCA", 2},  // the selected tab itself
           {2, 0, 1, "CAB", 2},
           {2, 0, 2, "CAB", 0},
           {1, 2, 0, "ACB", 0},  // the selection outside the moved range
           {1, 1, 1, "ABC", 1},
           {-1, 1, 1, "ABC", 1},
           {0, 3, 1, "ABC", 1},
       }) {
    SCOPED_TRACE(testing::Message() << p.z << "→" << p.na);
    auto r = otevri("ABC");
    vyber(p.vybrana);
    presunZalozku(*a, p.z, p.na);
    EXPECT_EQ(poradi(), p.poradi);
    EXPECT_EQ(vybrana(), p.potom);
    for (auto& x : r) zavriZalozkuRelace(*a, x);
    ASSERT_EQ(poradi(), "");
  }
}

TEST_F(Zalozky, ZavreniNechavaVybranouRelaci) {
  struct Pripad {
    std::string zalozky;  // lower case: the file tab of that session
    int vybrana;
    int zavri;  // index into the sessions (upper case letters, in order)
    std::string poradi;
    int potom;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"ABb", 1, 1, "A", 0},   // the visible session with its file tab: the last remaining one
           {"ABC", 2, 0, "BC", 1},  // a tab before the selected one: the same session stays
           {"ABC", 0, 2, "AB", 0},
           {"ABC", -1, 0, "BC", -1},  // the console home stays
           {"AaB", 1, 0, "B", 0},     // the file tab of a closed session goes too
           {"ABC", 1, 1, "AC", 1},
           {"ABCD", 2, 0, "BCD", 1},  // the selected session follows, not its old position
       }) {
    SCOPED_TRACE(p.zalozky);
    std::vector<RelacePtr> r;
    for (char c : p.zalozky) {
      if (std::isupper(c)) r.push_back(pridejZalozkuRelace(*a, c, std::string(1, c), false));
    }
    if (auto i = p.zalozky.find_first_of("abc"); i != std::string::npos) {
      vyber(i - 1);
      otevriZalozkuSouboru(*a, "");
    }
    ASSERT_EQ(poradi(), p.zalozky);
    vyber(p.vybrana);
    zavriZalozkuRelace(*a, r[p.zavri]);
    EXPECT_EQ(poradi(), p.poradi);
    EXPECT_EQ(vybrana(), p.potom);
    EXPECT_EQ(pocetBezicichRelaci(*a), static_cast<int>(r.size()) - 1);
    for (auto& x : r) zavriZalozkuRelace(*a, x);
  }
}

TEST_F(Zalozky, PosledniRelaceVraciDomu) {
  auto r = otevri("A");
  okno.okno->vymaz();
  zavriZalozkuRelace(*a, r[0]);
  EXPECT_EQ(vybrana(), -1);
  auto zalozky = okno.okno->jen<okno::zpravy::Zalozky>();
  ASSERT_FALSE(zalozky.empty());
  EXPECT_TRUE(zalozky.back().zalozky.empty());
  EXPECT_EQ(zalozky.back().aktivni, -1);
  ASSERT_FALSE(okno.okno->jen<okno::zpravy::StavRelace>().empty());
  EXPECT_EQ(okno.okno->jen<okno::zpravy::StavRelace>().back().text, "");
  auto m = okno.okno->jen<okno::zpravy::MonitoryRelace>();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back().pocet, 0);
  EXPECT_FALSE(okno.okno->jen<okno::zpravy::Nahravani>().empty());
  ASSERT_FALSE(okno.okno->jen<okno::zpravy::CelaObrazovka>().empty());
  EXPECT_FALSE(okno.okno->jen<okno::zpravy::CelaObrazovka>().back().zapnout);
}

TEST_F(Zalozky, ZalozkaSouboruZaVlastnikem) {
  auto r = otevri("ABC");
  vyber(1);
  ASSERT_TRUE(pripravSouboryRelace(*a));
  EXPECT_EQ(strojSouboru(*a), 'B');
  otevriZalozkuSouboru(*a, "B");
  EXPECT_EQ(poradi(), "ABbC");
  EXPECT_EQ(vybrana(), 2);
  // The file tab shows no picture, so no session plays and the view is hidden.
  EXPECT_FALSE(PlochaTechnika(*a, r[1]).ObrazSeUkazuje());
  otevriZalozkuSouboru(*a, "B");  // the view opened again: the same tab
  EXPECT_EQ(poradi(), "ABbC");
  zavriZalozkuSouboru(*a);
  EXPECT_EQ(poradi(), "ABC");
  EXPECT_EQ(vybrana(), 1);

  // Another session while B's transfer runs: the panel stays with B and the bar says why.
  otevriZalozkuSouboru(*a, "B");
  std::atomic<bool> bezi{true};
  a->technik->prenosSouboruBezi = [&] { return bezi.load(); };
  int zapomenuto = 0;
  a->technik->zapomenVzdalenaMista = [&] { ++zapomenuto; };
  vyber(3);
  EXPECT_FALSE(pripravSouboryRelace(*a));
  auto h = okno.okno->jen<okno::zpravy::HlaskaRelace>();
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().text, "Soubory jsou otevřené u „B“ a běží přenos. Až doběhne, půjdou otevřít tady.");
  EXPECT_EQ(strojSouboru(*a), 'B');
  // Once it is over, the panel moves: B's file tab goes and C owns the panel.
  bezi = false;
  EXPECT_TRUE(pripravSouboryRelace(*a));
  EXPECT_EQ(poradi(), "ABC");
  EXPECT_EQ(vybrana(), 2);
  EXPECT_EQ(zapomenuto, 1);
  EXPECT_EQ(strojSouboru(*a), 'C');
  otevriZalozkuSouboru(*a, "C");
  EXPECT_EQ(poradi(), "ABCc");
  zavriZalozku(*a, 3);  // the cross of the file tab closes the panel, not the session
  EXPECT_FALSE(r[2]->zaviraSe);
  for (auto& x : r) zavriZalozkuRelace(*a, x);
  EXPECT_EQ(strojSouboru(*a), 0);
}

// The panel is with A when the files are asked for on B, and B's receiver ends while the panel
// moves: at the file panel's question whether a transfer runs, or while it forgets A's remote
// places. The panel never ends up with B, and no file tab is left without its session.
TEST_F(Zalozky, SouboryNeprejdouNaRelaciCoMezitimSkoncila) {
  for (const bool priZapomenuti : {false, true}) {
    SCOPED_TRACE(priZapomenuti ? "při zapomenutí míst" : "při dotazu na přenos");
    auto r = otevri("AB");
    vyber(0);
    ASSERT_TRUE(pripravSouboryRelace(*a));
    otevriZalozkuSouboru(*a, "A");
    ASSERT_EQ(poradi(), "AaB");
    vyber(2);
    auto konciB = [&] { zavriZalozkuRelace(*a, r[1]); };
    a->technik->prenosSouboruBezi = [&] {
      if (!priZapomenuti) konciB();
      return false;
    };
    a->technik->zapomenVzdalenaMista = [&] {
      if (priZapomenuti) konciB();
    };
    EXPECT_FALSE(pripravSouboryRelace(*a));
    EXPECT_NE(strojSouboru(*a), 'B');
    // The files view that opens anyway belongs to a session with a tab.
    otevriZalozkuSouboru(*a, "");
    EXPECT_EQ(poradi(), "Aa");
    zavriZalozkuRelace(*a, r[0]);
    EXPECT_EQ(poradi(), "");
    EXPECT_EQ(strojSouboru(*a), 0);
    a->technik->prenosSouboruBezi = nullptr;
    a->technik->zapomenVzdalenaMista = nullptr;
  }
}

TEST_F(Zalozky, ZavritRelaciJednou) {
  auto r = otevri("AB");
  zavriZalozku(*a, 0);
  EXPECT_TRUE(r[0]->koncimSam);
  EXPECT_TRUE(r[0]->zaviraSe);
  EXPECT_FALSE(r[1]->zaviraSe);
  EXPECT_TRUE(ukonciPlochuStroje(*a, 'B'));
  EXPECT_FALSE(ukonciPlochuStroje(*a, 'X'));
  EXPECT_TRUE(r[1]->zaviraSe);
  zavriZalozku(*a, 7);  // out of range: nothing
  for (auto& x : r) zavriZalozkuRelace(*a, x);
}

TEST_F(Zalozky, StavSkryteRelaceSeUkazePoVyberu) {
  auto r = otevri("AB");
  {
    std::lock_guard z(a->technik->zalozky.zamek);
    r[0]->spolu = "s Janem";
  }
  okno.okno->vymaz();
  r[0]->plocha->Ukazatel("12 ms");
  r[0]->plocha->Cekani("Navazuji spojení", 2);
  r[0]->plocha->NastavMonitory({{0, "L"}, {1, "P"}});
  EXPECT_TRUE(okno.okno->jen<okno::zpravy::StavRelace>().empty()) << "A is not visible";
  EXPECT_TRUE(okno.okno->jen<okno::zpravy::CekaniRelace>().empty());
  EXPECT_TRUE(okno.okno->jen<okno::zpravy::MonitoryRelace>().empty());

  prepniZalozku(*a, 0);
  ASSERT_FALSE(okno.okno->jen<okno::zpravy::StavRelace>().empty());
  EXPECT_EQ(okno.okno->jen<okno::zpravy::StavRelace>().back().text, "s Janem · 12 ms");
  EXPECT_EQ(okno.okno->jen<okno::zpravy::CekaniRelace>().back().text, "Navazuji spojení");
  EXPECT_EQ(okno.okno->jen<okno::zpravy::CekaniRelace>().back().krok, 2);
  EXPECT_EQ(okno.okno->jen<okno::zpravy::MonitoryRelace>().back().pocet, 2);

  // The visible session's texts go straight to the bar.
  r[0]->plocha->Ukazatel("30 ms");
  EXPECT_EQ(okno.okno->jen<okno::zpravy::StavRelace>().back().text, "s Janem · 30 ms");

  // A view whose tab is gone changes nothing.
  zavriZalozkuRelace(*a, r[1]);
  okno.okno->vymaz();
  r[1]->plocha->Ukazatel("x");
  r[1]->plocha->Cekani("y", 1);
  EXPECT_TRUE(okno.okno->zpravy().empty());
  EXPECT_EQ(r[1]->stavListy.stav, "");
  zavriZalozkuRelace(*a, r[0]);
}

// The receiver closes the surface before its window exists (the machine ended the session while it
// was being set up): the window that opens after it closes at once instead of waiting for the
// tab's cross.
TEST_F(Zalozky, PlochaZavrenaPredOknemSeHnedZavre) {
  auto r = otevri("A");
  PlochaTechnika p(*a, r[0]);
  p.Zavri();
  std::atomic<bool> hotovo{false};
  std::jthread otevreni([&] {
    p.Otevri(0, 0, 0, 320, 200);
    hotovo = true;
  });
  EXPECT_TRUE(testy::pockej([&] { return hotovo.load(); }, 10s));
  zavriZalozkuRelace(*a, r[0]);  // lets a window that waits go
}

TEST_F(Zalozky, HodinyZalozkyOdPrvnihoSnimku) {
  auto r = otevri("A");
  PlochaTechnika p(*a, r[0]);
  EXPECT_EQ(okno.okno->jen<okno::zpravy::Zalozky>().back().zalozky.at(0).odKdy, 0);
  const std::uint8_t snimek[] = {0, 0, 0, 1};
  p.Ukaz(snimek, true);
  const auto od = r[0]->odKdy.load();
  EXPECT_GT(od, 0);
  ASSERT_TRUE(testy::pockej([&] { return okno.okno->jen<okno::zpravy::Zalozky>().back().zalozky.at(0).odKdy != 0; }));
  // A frame after a reconnection does not move the clock.
  r[0]->odKdy = od - 100;
  p.Ukaz(snimek, true);
  EXPECT_EQ(r[0]->odKdy.load(), od - 100);
  zavriZalozkuRelace(*a, r[0]);
}

TEST_F(Zalozky, ObrazSeUkazujeJenVybraneNeboNahravane) {
  auto r = otevri("AB");
  PlochaTechnika pa(*a, r[0]), pb(*a, r[1]);
  EXPECT_FALSE(pa.ObrazSeUkazuje());
  EXPECT_TRUE(pb.ObrazSeUkazuje());
  EXPECT_FALSE(pa.Videt());
  EXPECT_EQ(pa.NazevRelace(), "A");
  r[0]->nahrava = true;
  EXPECT_TRUE(pa.ObrazSeUkazuje()) << "a running recording counts as watching";
  prepniZalozku(*a, -1);
  EXPECT_FALSE(pb.ObrazSeUkazuje());
  for (auto& x : r) zavriZalozkuRelace(*a, x);
}

TEST_F(Zalozky, ZvukJenViditelneRelace) {
  auto r = otevri("AB");
  PlochaTechnika pa(*a, r[0]), pb(*a, r[1]);
  const std::vector<std::uint8_t> davka(1920, 0);
  auto hraje = [&] {
    std::lock_guard z(a->technik->zalozky.zamek);
    return a->technik->zalozky.zvukHraje;
  };
  testy::PulseServer pulse;
  ASSERT_TRUE(pulse.pripraven());
  pa.Prehraj(davka);  // A is not visible: dropped
  EXPECT_FALSE(hraje());
  pb.Prehraj(davka);
  EXPECT_TRUE(hraje());
  // Switching tabs stops B; A's next batch starts playback again.
  prepniZalozku(*a, 0);
  EXPECT_FALSE(hraje());
  pa.Prehraj(davka);
  EXPECT_TRUE(hraje());
  pa.PrestanPrehravat();
  EXPECT_FALSE(hraje());
  for (auto& x : r) zavriZalozkuRelace(*a, x);
}

// A sound server that is away: the batches of a streak of failed starts leave one line in the log
// and try the output again only every few seconds of the clock; once the server is back the sound
// plays, and the next time it goes away is a new streak with its own line.
TEST_F(Zalozky, ZvukBezServeruJedenRadekZaVypadekAPakHraje) {
  zaklad::FalesneHodiny hodiny;
  a->hodiny = &hodiny;
  auto r = otevri("A");
  PlochaTechnika p(*a, r[0]);
  const auto tichoDavka = std::vector<std::uint8_t>(1920, 0);
  auto hraje = [&] {
    std::lock_guard z(a->technik->zalozky.zamek);
    return a->technik->zalozky.zvukHraje;
  };
  const std::string bezServeru = "unix:/nikde/pulse";
  testy::ZachytLogu log;
  {
    testy::Promenna server("PULSE_SERVER", bezServeru);
    for (int i = 0; i < 150; ++i) p.Prehraj(tichoDavka);  // three seconds of batches
    hodiny.posun(5s);
    for (int i = 0; i < 10; ++i) p.Prehraj(tichoDavka);  // one more try, as vain
    EXPECT_FALSE(hraje());
    EXPECT_EQ(log.radky().size(), 1u) << spoj(log);
    EXPECT_EQ(pocetRadku(log, "⚠ zvuk nejde přehrát: "), 1u) << spoj(log);
  }

  // The server is back: the batches wait for the next try, which plays.
  testy::PulseServer pulse;
  ASSERT_TRUE(pulse.pripraven());
  testy::KlientZvuku nahravac(true, "vystup.monitor");
  ASSERT_TRUE(nahravac.ok());
  ASSERT_TRUE(pulse.pockejNaNizkouLatenci());
  p.Prehraj(tichoDavka);
  EXPECT_FALSE(hraje()) << "tried again before its time";
  hodiny.posun(5s);
  const auto pip = testy::ton(440, 0.5, 19'200);
  p.Prehraj(zaklad::Pohled(reinterpret_cast<const std::uint8_t*>(pip.data()), pip.size() * 2));
  EXPECT_TRUE(hraje());
  // The monitor records from its start; the pip comes as late as the machine's load lets it, so
  // the recording is read until it holds the pip (ten seconds at most).
  std::vector<std::int16_t> nahrano, usek;
  for (int i = 0; i < 100 && usek.empty(); ++i) {
    const auto kus = nahravac.cti(4'800);
    nahrano.insert(nahrano.end(), kus.begin(), kus.end());
    usek = testy::zvukovyUsek(nahrano, 9'600);
  }
  ASSERT_FALSE(usek.empty()) << "nothing played";
  // The pitch is read from the sound alone: a machine this loaded starves the player now and then
  // (gaps of 20-30 ms were seen), which the zvuk package's own tests judge; here most of the
  // stretch must still be the pip.
  const auto zvuk = testy::bezTicha(usek);
  EXPECT_GT(zvuk.size(), usek.size() / 2);
  EXPECT_NEAR(testy::rozborZvuku(zvuk).first, 440, 10);
  EXPECT_EQ(pocetRadku(log, "⚠ zvuk nejde přehrát: "), 1u) << spoj(log);

  // Away again after the tab's playback stopped: a new streak, a new line.
  p.PrestanPrehravat();
  testy::Promenna server("PULSE_SERVER", bezServeru);
  for (int i = 0; i < 50; ++i) p.Prehraj(tichoDavka);
  EXPECT_EQ(pocetRadku(log, "⚠ zvuk nejde přehrát: "), 2u) << spoj(log);
  EXPECT_FALSE(hraje());
  zavriZalozkuRelace(*a, r[0]);
}

TEST_F(Zalozky, LhutyStroju) {
  const auto t = zaklad::Okamzik{} + 5s;
  zapisLhutuStroje(*a, a->technik->cekaDo, 0, t);
  EXPECT_TRUE(a->technik->cekaDo.empty());
  zapisLhutuStroje(*a, a->technik->cekaDo, 7, t);
  EXPECT_EQ(a->technik->cekaDo.at(7), t);
  int prehledu = 0;
  a->technik->obnovPrehled = [&] { ++prehledu; };
  obnovujiSpojeniStroje(*a, 7, t);
  EXPECT_EQ(a->technik->obnovujeDo.at(7), t);
  EXPECT_TRUE(testy::pockej([&] { return prehledu == 1; }));
  zapisLhutuStroje(*a, a->technik->cekaDo, 7, {});
  EXPECT_TRUE(a->technik->cekaDo.empty());
}

TEST(TurnZRelace, NabidkaPortalu) {
  struct Pripad {
    std::optional<portal::TurnNabidka> nabidka;
    std::size_t serveru, potizi;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {std::nullopt, 0, 0},
           {portal::TurnNabidka{"turn:10.0.0.1:3478", "u", ""}, 0, 0},  // no password: no relay
           {portal::TurnNabidka{"turn:10.0.0.1:3478", "u", "h"}, 1, 0},
           {portal::TurnNabidka{"turn:10.0.0.1:3478 http://x", "u", "h"}, 1, 1},
       }) {
    portal::Relace r;
    r.Turn = p.nabidka;
    auto [turn, potize] = turnZRelace(r);
    EXPECT_EQ(turn.size(), p.serveru) << (p.nabidka ? p.nabidka->Url : "");
    EXPECT_EQ(potize.size(), p.potizi);
  }
}

TEST(SpustPlochuRelace, BezOknaNicNezacne) {
  auto a = std::make_shared<Aplikace>();
  auto r = std::make_shared<RelaceTechnika>();
  bool dotaz = false;
  auto v = spustPlochuRelace(*a, r, [&]() -> zaklad::Vysledek<portal::Relace> {
    dotaz = true;
    return portal::Relace{};
  });
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), "okno aplikace ještě nevzniklo");
  EXPECT_FALSE(dotaz);
}

// The portal refuses after the receiver has built its connection: it ends before the signalling
// service hears of it, and the caller gets the portal's error.
TEST_F(Zalozky, OdmitnutiPortaluPredSignalizaci) {
  testy::SignalizacniSluzba sluzba;
  auto r = otevri("A");
  testy::ZachytLogu log;
  auto v = spustPlochuRelace(*a, r[0], [&]() -> zaklad::Vysledek<portal::Relace> {
    return zaklad::selhani(std::string("portál: stroj je obsazený"));
  });
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().text().find("portál: stroj je obsazený"), std::string::npos) << v.error().text();
  EXPECT_EQ(sluzba.server().pocet(), 0u);
  EXPECT_EQ(r[0]->zaznam, 0);
  EXPECT_EQ(pocetRadku(log, "relace: spouštím příjemce ke stroji 65 v okně, místo 1,2 3x4"), 1u) << spoj(log);
  EXPECT_EQ(pocetRadku(log, "relace: příjemce ke stroji 65 skončil, chyba: "), 1u) << spoj(log);
  zavriZalozkuRelace(*a, r[0]);
}

}  // namespace
}  // namespace aplikace
