// Frames of a capture started before the picture channel opened: what waits for the opening and
// what passes after it.
#include "prikazy/vysilac/vysilac_predstih.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_snimky.hpp"
#include "webrtc/datachannel.hpp"

namespace prikazy {
namespace {

// A frame, told apart by its size.
struct Ramec {
  std::size_t n;
  bool klicovy;
};

struct Pripad {
  std::string nazev;
  std::vector<Ramec> pred, po;  // before and after the opening
  bool cekalKlicovy;            // Otevri's answer
  std::vector<std::size_t> dodano;
};

TEST(DrzeniSnimku, PredOtevrenimCekaPosledniKlicovyANaslednePoNemVseProchaziOdKlicoveho) {
  const std::vector<Pripad> pripady{
      {"klíčový a co po něm, pak dál",
       {{1, false}, {10, true}, {11, false}, {12, false}},
       {{13, false}},
       true,
       {10, 11, 12, 13}},
      {"jen poslední klíčový se svými", {{10, true}, {11, false}, {20, true}, {21, false}}, {}, true, {20, 21}},
      {"nad strop se zahodí vše a čeká se na klíčový",
       {{300, true}, {301, false}, {5, false}},
       {{6, false}, {30, true}, {7, false}},
       false,
       {30, 7}},
      {"nic nečekalo", {}, {{6, false}, {30, true}, {7, false}}, false, {30, 7}},
      {"klíčový až po stropu", {{300, true}, {301, false}, {40, true}}, {{8, false}}, true, {40, 8}},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazev);
    std::vector<std::size_t> dodano;
    std::vector<bool> klicove;
    const auto sber = [&](zaklad::Bajty data, bool klicovy) {
      dodano.push_back(data.size());
      klicove.push_back(klicovy);
    };
    drzeniSnimku d(sber, 500);
    for (const Ramec& s : p.pred) d.Snimek(zaklad::Bajty(s.n), s.klicovy);
    EXPECT_TRUE(dodano.empty());
    EXPECT_EQ(d.Otevri(sber), p.cekalKlicovy);
    for (const Ramec& s : p.po) d.Snimek(zaklad::Bajty(s.n), s.klicovy);
    EXPECT_EQ(dodano, p.dodano);
    ASSERT_FALSE(klicove.empty());
    EXPECT_TRUE(klicove.front()) << "první dodaný snímek musí být klíčový";
  }
}

// What waited reaches the sender whole, the key frame first, though later frames go through the
// one-slot mailbox, where a newer frame displaces a waiting one: handed on there back to back, the
// key frame would be displaced before the pump took it, and the receiver would start on a frame it
// cannot decode.
TEST(DrzeniSnimku, CoCekaloNejdeDoSchrankyNaJedenSnimek) {
  auto fronta = std::make_shared<frontaSnimku>();
  int zadosti = 0;
  drzeniSnimku d(zpetneVolaniSnimku(std::make_shared<CasySnimku>(), fronta, zaklad::skutecneHodiny(),
                                    [&] { return ++zadosti > 0; }),
                 StropFronty);
  d.Snimek(zaklad::Bajty(100), true);
  d.Snimek(zaklad::Bajty(20), false);
  d.Snimek(zaklad::Bajty(21), false);
  std::vector<std::pair<std::size_t, bool>> odeslano;
  EXPECT_TRUE(d.Otevri([&](zaklad::Bajty data, bool klicovy) { odeslano.emplace_back(data.size(), klicovy); }));
  EXPECT_EQ(odeslano, (std::vector<std::pair<std::size_t, bool>>{{100, true}, {20, false}, {21, false}}));
  EXPECT_FALSE(fronta->Ceka());

  d.Snimek(zaklad::Bajty(22), false);  // after the opening, through the mailbox
  auto dalsi = fronta->Vyber();
  ASSERT_TRUE(dalsi);
  EXPECT_EQ(dalsi->Data.size(), 22u);
  EXPECT_EQ(fronta->Zahozeno(), 0);
  EXPECT_EQ(zadosti, 0);
}

// The capture starts within what this side announces; at the opening only a peer that takes less
// sets its own cap (a frame's header comes off the message), and an unknown limit keeps the start's.
TEST(StropSnimku, PredbeznyAPoOtevreni) {
  EXPECT_EQ(predbeznyStropSnimku(), webrtc::kMaxMessageSize - prenos::DelkaHlavicky);
  const std::vector<std::pair<std::size_t, std::size_t>> pripady{
      {0, 0},                                  // no association yet
      {webrtc::kMaxMessageSize, 0},            // what we announce
      {1 << 20, 0},                            // more than we started with
      {65536, 65536 - prenos::DelkaHlavicky},  // a peer taking less
      {prenos::DelkaHlavicky, 0},              // nothing left for a frame
  };
  for (const auto& [zprava, strop] : pripady) EXPECT_EQ(stropPoOtevreni(zprava), strop) << zprava;
}

}  // namespace
}  // namespace prikazy
