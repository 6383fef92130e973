// The customer's screens as the product reaches them: the controller's screen functions post into
// the running shell, the customer clicks, and the test reads what the repaint shows and what the
// application's handlers received.
#include "okno/skorapka/bezici_okno_test.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "okno/most/obrazovka.hpp"
#include "okno/most/obsluha.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {
namespace {

// What the application's handlers were handed, one line each.
struct Prijate {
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
    h.Rozhodl = [this](bool povolit, bool navrat) { prijate.pridej(fmt::format("rozhodl {:d} {:d}", povolit, navrat)); };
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

constexpr int Plocha = 0xF2F6FB, Modra = 0x1E7BE8;

// The request's return box: the tick the customer sees is what "Povolit" sends, and every new
// request starts without it.
TEST_F(CestaZakaznika, NavratPoVypadkuJakJeVidetAJenProJednuZadost) {
  UkazZadost("Eva Nováková");
  ASSERT_TRUE(b.pockejNa(idy::ZapamatovatZadost));
  const ObdelnikPixelu r = *b.prvek(idy::ZapamatovatZadost);
  // Inside the box, left of its tick: 3 of the row's 22 units in, half-way down.
  const int bx = r.vlevo + 3 * (r.dole - r.nahore) / 22, by = (r.nahore + r.dole) / 2;
  EXPECT_TRUE(b.ukazuje(bx, by, Plocha));
  ASSERT_TRUE(b.klikniRukou(idy::ZapamatovatZadost));
  EXPECT_TRUE(b.ukazuje(bx, by, Modra)) << fmt::format("{:06x}", b.pixel(bx, by));
  ASSERT_TRUE(b.klikniRukou(idy::ZadostAno));
  EXPECT_TRUE(prijate.ceka({"rozhodl 1 1"}));

  prijate.vezmi();
  UkazZadost("Petr");
  ASSERT_TRUE(b.cekej([](StavKresleni& s, Zasahy& z) {
    return s.kresleniObrazovka() == obrazovka::Zadost && !z.hlavni().prazdny(idy::ZadostAno);
  }));
  EXPECT_TRUE(b.ukazuje(bx, by, Plocha)) << fmt::format("{:06x}", b.pixel(bx, by));
  ASSERT_TRUE(b.klikniRukou(idy::ZadostAno));
  EXPECT_TRUE(prijate.ceka({"rozhodl 1 0"}));
}

}  // namespace
}  // namespace okno
