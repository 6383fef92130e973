// Sound batching and sending: the five-batch queue, numbering, and what is skipped.
#include "prikazy/vysilac/vysilac_zvuk.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using zkousky::KanalNaUrovni;
using zkousky::Zapisy;

zaklad::Bajty davka(std::uint8_t znak) { return zaklad::Bajty(1920, znak); }

// The capture stand-in: keeps the batch handler it was started with.
struct Zachyt {
  std::function<void(zaklad::Bajty)> obsluha;
  std::function<zaklad::Vysledek<void>(std::function<void(zaklad::Bajty)>)> start() {
    return [this](std::function<void(zaklad::Bajty)> o) -> zaklad::Vysledek<void> {
      obsluha = std::move(o);
      return {};
    };
  }
};

TEST(FrontaZvuku, SedmDavekNechaPetNejnovejsich) {
  frontaZvuku f;
  for (std::uint8_t i = 1; i <= 7; ++i) f.Vloz(davka(i));
  EXPECT_EQ(f.Zahozeno(), 2);
  EXPECT_EQ(f.Nejvic(), 5);
  for (std::uint8_t i = 3; i <= 7; ++i) {
    auto d = f.Vyber();
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[0], i);
  }
  EXPECT_FALSE(f.Vyber());
  EXPECT_TRUE(f.Probuzeni().zkusPrijmout());  // seven batches shared one wake signal
  EXPECT_FALSE(f.Probuzeni().zkusPrijmout());
}

TEST(FrontaZvuku, PrazdnaDavkaAZavrenaFronta) {
  frontaZvuku f;
  f.Vloz({});
  EXPECT_FALSE(f.Probuzeni().zkusPrijmout());
  EXPECT_FALSE(f.Vyber());
  EXPECT_EQ(f.Nejvic(), 0);

  f.Vloz(davka(1));
  f.Zavri();
  f.Zavri();
  EXPECT_FALSE(f.Vyber());  // waiting batches are discarded
  for (int i = 0; i < 7; ++i) f.Vloz(davka(2));
  EXPECT_EQ(f.Zahozeno(), 0);
  EXPECT_EQ(f.Nejvic(), 1);
  EXPECT_TRUE(f.Probuzeni().zavrena());
}

// Listening on a real "zvuk" channel.
class OdposlechNaLince : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(linka.spoj());
    auto r = spustOdposlech(kanalZDatovehoKanalu(linka.zvuk), zachyt.start(), z.log);
    ASSERT_TRUE(r);
    o = *r;
  }
  zkousky::Linka linka;
  Zachyt zachyt;
  Zapisy z;
  std::shared_ptr<odposlech> o;
};

TEST_F(OdposlechNaLince, DavkyJsouCislovane) {
  for (std::uint8_t i = 1; i <= 250; ++i) {
    // One at a time on a line that keeps up, as the capture delivers them every 20 ms (a line
    // still holding 17 batches would rightly drop the next).
    ASSERT_TRUE(zkousky::pockej([&] { return linka.zvuk->bufferedAmount() == 0; }));
    zachyt.obsluha(davka(i));
    ASSERT_TRUE(zkousky::pockej([&] { return o->Odeslano() == i; }));
    if (i == 249) { EXPECT_TRUE(z.radky().empty()); }
  }
  // The summary is written just after the 250th batch is counted.
  ASSERT_TRUE(zkousky::pockej([&] { return !z.radky().empty(); }));
  EXPECT_EQ(z.radky(), (std::vector<std::string>{"zvuk: odesláno 250 dávek, 0 zahozeno plnou frontou, 0 zahozeno "
                                                 "plnou linkou, nejhlubší fronta 1/5"}));
  const auto prislo = linka.pockejNa("zvuk", 250);
  ASSERT_EQ(prislo.size(), 250u);
  for (std::uint32_t i = 0; i < 250; ++i) {
    const prenos::DavkaZvuku d = prenos::RozbalDavkuZvuku(prislo[i]);
    ASSERT_TRUE(d.Cislovana);
    EXPECT_EQ(d.Poradi, i + 1);
    ASSERT_EQ(d.Vzorky.size(), 1920u);
    EXPECT_EQ(d.Vzorky[0], static_cast<std::uint8_t>(i + 1));
  }
  o->Zastav();
  EXPECT_TRUE(o->Hotovo().pockej(5s));
  EXPECT_EQ(z.radky().size(), 2u);  // and the summary at the end
}

TEST(Odposlech, PlnaLinkaDavkyPreskociBezDiry) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  Zachyt zachyt;
  Zapisy z;
  auto o = spustOdposlech(kanal, zachyt.start(), z.log);
  ASSERT_TRUE(o);
  const auto posli = [&](std::uint8_t znak, std::int64_t odeslano, std::int64_t stropem) {
    zachyt.obsluha(davka(znak));
    const std::string souhrn =
        fmt::format("zvuk: odesláno {} dávek, 0 zahozeno plnou frontou, {} zahozeno plnou linkou,", odeslano, stropem);
    EXPECT_TRUE(zkousky::pockej([&] { return (*o)->popis().starts_with(souhrn); })) << (*o)->popis();
  };
  posli(1, 1, 0);
  kanal->fronta = 40'000;
  posli(2, 1, 1);
  posli(3, 1, 2);
  kanal->fronta = StropKanaluZvuku;
  posli(4, 2, 2);
  kanal->selhavej(zaklad::Chyba("dočasně nejde"));
  zachyt.obsluha(davka(5));  // a failed send keeps its number
  ASSERT_TRUE(zkousky::pockej([&] { return kanal->pokusu == 3; }));
  kanal->selhavej(std::nullopt);
  posli(6, 3, 2);

  std::vector<std::uint32_t> cisla;
  for (auto& m : kanal->poslano()) cisla.push_back(prenos::RozbalDavkuZvuku(m).Poradi);
  EXPECT_EQ(cisla, (std::vector<std::uint32_t>{1, 2, 4}));
  (*o)->Zastav();
  ASSERT_TRUE((*o)->Hotovo().pockej(5s));
  EXPECT_EQ(z.radky(), (std::vector<std::string>{"zvuk: odesláno 3 dávek, 0 zahozeno plnou frontou, 2 zahozeno plnou "
                                                 "linkou, nejhlubší fronta 1/5"}));
}

TEST(Odposlech, ZachytKteryNenaskociVratiChybu) {
  auto kanal = std::make_shared<KanalNaUrovni>();
  Zapisy z;
  std::function<void(zaklad::Bajty)> obsluha;
  auto o = spustOdposlech(
      kanal,
      [&](std::function<void(zaklad::Bajty)> h) -> zaklad::Vysledek<void> {
        obsluha = std::move(h);
        return zaklad::selhani("zvukový server neběží");
      },
      z.log);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().text(), "zvukový server neběží");
  ASSERT_TRUE(zkousky::pockej([&] { return !z.radky().empty(); }));
  EXPECT_EQ(z.radky(), (std::vector<std::string>{"zvuk: odesláno 0 dávek, 0 zahozeno plnou frontou, 0 zahozeno plnou "
                                                 "linkou, nejhlubší fronta 0/5"}));
  obsluha(davka(1));  // a late batch of the capture goes nowhere
  EXPECT_TRUE(kanal->poslano().empty());
}

TEST_F(OdposlechNaLince, ZavrenyKanalUkonciOdesilani) {
  zachyt.obsluha(davka(1));
  ASSERT_TRUE(zkousky::pockej([&] { return o->Odeslano() == 1; }));
  linka.protejsek("zvuk")->close();
  ASSERT_TRUE(zkousky::pockej([&] { return linka.zvuk->readyState() == webrtc::DataChannelState::closed; }));
  zachyt.obsluha(davka(2));
  EXPECT_TRUE(o->Hotovo().pockej(5s));
  EXPECT_EQ(z.radky().size(), 1u);
  // The capture keeps delivering until it is stopped: queued and discarded, nothing breaks.
  for (int i = 0; i < 7; ++i) zachyt.obsluha(davka(3));
  EXPECT_EQ(o->Fronta().Zahozeno(), 2);
}

}  // namespace
}  // namespace prikazy
