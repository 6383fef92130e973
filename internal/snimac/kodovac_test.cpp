#include "snimac/kodovac.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "snimac/pomoc_test.hpp"

namespace snimac {
namespace {

using test::Slozka;

// A BGRA picture with a bright square that moves with `krok`.
struct Obrazek {
  int sirka, vyska;
  std::vector<std::uint8_t> data;
  Obrazek(int w, int h) : sirka(w), vyska(h), data(static_cast<std::size_t>(w) * h * 4) {}
  void krok(int n) {
    for (int y = 0; y < vyska; ++y) {
      for (int x = 0; x < sirka; ++x) {
        std::uint8_t* p = &data[(static_cast<std::size_t>(y) * sirka + x) * 4];
        const bool ctverec =
            x >= (n * 5) % sirka && x < (n * 5) % sirka + sirka / 6 && y >= vyska / 3 && y < vyska / 3 + vyska / 4;
        p[0] = ctverec ? 40 : static_cast<std::uint8_t>(x);
        p[1] = ctverec ? 200 : static_cast<std::uint8_t>(y);
        p[2] = ctverec ? 240 : 60;
        p[3] = 255;
      }
    }
  }
  ObrazBgra pohled() const { return {data.data(), sirka * 4, sirka, vyska}; }
};

struct Vysledky {
  zaklad::Bajty proud;
  std::vector<bool> klicove;
};

// Converts, submits and collects `pocet` pictures; forces a key frame before each
// frame number listed in `vynutit`.
Vysledky zakoduj(Kodovac& k, Obrazek& o, int pocet, const std::vector<int>& vynutit = {}) {
  Vysledky v;
  auto dorucit = [&](zaklad::Pohled data, bool klicovy) {
    v.proud.insert(v.proud.end(), data.begin(), data.end());
    v.klicove.push_back(klicovy);
  };
  for (int i = 0; i < pocet; ++i) {
    o.krok(i);
    auto slot = prevedDoNV12(k, o.pohled());
    EXPECT_TRUE(slot.has_value()) << slot.error().text();
    if (!slot) break;
    if (std::find(vynutit.begin(), vynutit.end(), i) != vynutit.end()) { EXPECT_TRUE(zadejKlicovy(k)); }
    auto prijato = predejSnimek(k, *slot, i);
    EXPECT_TRUE(prijato.has_value() && *prijato) << (prijato ? "" : prijato.error().text());
    while (true) {
      auto r = vyzvedniSnimek(k, dorucit);
      EXPECT_TRUE(r.has_value());
      if (!r || !*r) break;
    }
  }
  return v;
}

TEST(Kodovac, RozmerKodovani) {
  struct Pripad {
    int obraz, chtena, ocekavano;
  } pripady[] = {
      {1080, 0, 1056},    {1920, 0, 1920}, {1366, 0, 1344}, {768, 0, 768}, {1920, 1280, 1280},
      {1080, 720, 704},   {30, 0, 30},     {20, 0, 20},     {31, 0, 30},   {1920, 3000, 1920},
      {1920, 1920, 1920}, {1280, 1, 0},    {1280, 33, 32},
  };
  for (const Pripad& p : pripady) {
    EXPECT_EQ(rozmerKodovani(p.obraz, p.chtena), p.ocekavano) << p.obraz << " " << p.chtena;
  }
}

class KodovacKodek : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { kodovacJenH264(GetParam()); }
  void TearDown() override { kodovacJenH264(false); }
};

// Encodes a moving picture with a requested key frame in the middle and lets
// ffprobe and ffmpeg read what came out.
TEST_P(KodovacKodek, ProudSeDekodujeAKlicovySnimekPrijdeNaZadost) {
  const bool h264 = GetParam();
  Obrazek o(320, 240);
  auto k = vytvorKodovac(o.sirka, o.vyska, 0, 0, 30, 1000);
  ASSERT_TRUE(k.has_value()) << k.error().text();
  Vysledky v = zakoduj(**k, o, 40, {25});
  uvolniKodovac(*k);

  ASSERT_EQ(v.klicove.size(), 40u);
  EXPECT_TRUE(v.klicove[0]);
  EXPECT_TRUE(v.klicove[25]);
  for (std::size_t i = 1; i < v.klicove.size(); ++i) {
    if (i != 25) { EXPECT_FALSE(v.klicove[i]) << i; }
  }
  // Annex B: the stream begins with a start code.
  ASSERT_GE(v.proud.size(), 4u);
  EXPECT_EQ(v.proud[0] | v.proud[1], 0);

  Slozka s;
  const std::string format = h264 ? "h264" : "hevc";
  const std::string soubor = s / ("proud." + format);
  test::zapisSoubor(soubor, v.proud);
  test::Rozbor r = test::rozeber(soubor, format);
  EXPECT_EQ(r.chyby, "");
  EXPECT_EQ(r.kodek, format);
  EXPECT_EQ(r.sirka, 320);
  EXPECT_EQ(r.vyska, 224);  // 240 rounded down to a multiple of 32
  EXPECT_EQ(r.snimku, 40);
  EXPECT_EQ(r.klicove, (std::vector<int>{0, 25}));
  EXPECT_EQ(test::dekodujChyby(soubor, format), "");

  FaktaStroje stroj = kodovacZjistenyStroj();
  EXPECT_EQ(stroj.Kodek, h264 ? "H.264 (softwarově)" : "HEVC (softwarově)");
  FaktaObrazu obraz = kodovacZjistenyObraz();
  EXPECT_EQ(obraz.Sirka, 320);
  EXPECT_EQ(obraz.Vyska, 224);
  EXPECT_EQ(obraz.Fps, 30);
  EXPECT_EQ(kodovacZjistenyRozestup(), 600);
  EXPECT_EQ(kodovacZjistenyGop(), 600);
  FaktaRegulace d = kodovacDiagnostikaRegulace();
  EXPECT_TRUE(d.LzeVolitRezim);
  EXPECT_EQ(d.PrijatyRezim, 3);
  EXPECT_EQ(d.RezimZpet, 3);
  EXPECT_EQ(d.VysledekZapisu, 0u);
  EXPECT_EQ(d.Prumer, 1'000'000);
  EXPECT_EQ(d.Spicka, 1'500'000);
  EXPECT_EQ(d.MaxKvantizer, 32);
  EXPECT_EQ(d.MinKvantizer, 16);
}

// A fine pattern (every 2 × 2 cell one of two shades of a colour at random) with a new colour and
// pattern in every frame stays within the frame-size limit, key frame or not, and decodes; the
// quantiser may then go coarser than without a limit.
TEST_P(KodovacKodek, SnimekSeVejdeDoStropu) {
  const bool h264 = GetParam();
  constexpr std::size_t strop = 60'000;
  kodovacStropSnimku(strop);
  Obrazek o(1280, 720);
  std::uint32_t h = 2463534242u;
  auto dalsi = [&h] {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return h;
  };
  auto vzor = [&] {
    const std::uint32_t barva = dalsi() | 0x404040;
    for (int y = 0; y < o.vyska; y += 2) {
      for (int x = 0; x < o.sirka; x += 2) {
        const std::uint32_t p = dalsi() & 1 ? barva : (barva >> 1) & 0x7f7f7f;
        for (int k = 0; k < 4; ++k) {
          std::uint8_t* b = &o.data[(static_cast<std::size_t>(y + k / 2) * o.sirka + x + k % 2) * 4];
          b[0] = static_cast<std::uint8_t>(p);
          b[1] = static_cast<std::uint8_t>(p >> 8);
          b[2] = static_cast<std::uint8_t>(p >> 16);
          b[3] = 255;
        }
      }
    }
  };
  auto k = vytvorKodovac(o.sirka, o.vyska, 0, 0, 30, 8000);
  kodovacStropSnimku(0);
  ASSERT_TRUE(k.has_value()) << k.error().text();
  Vysledky v;
  std::vector<std::size_t> velikosti;
  for (int i = 0; i < 6; ++i) {
    vzor();
    auto slot = prevedDoNV12(**k, o.pohled());
    ASSERT_TRUE(slot.has_value()) << slot.error().text();
    if (i == 3) { EXPECT_TRUE(zadejKlicovy(**k)); }
    ASSERT_TRUE(predejSnimek(**k, *slot, i).value_or(false));
    while (vyzvedniSnimek(**k, [&](zaklad::Pohled data, bool klicovy) {
             v.proud.insert(v.proud.end(), data.begin(), data.end());
             v.klicove.push_back(klicovy);
             velikosti.push_back(data.size());
           }).value_or(false)) {}
  }
  const FaktaRegulace d = kodovacDiagnostikaRegulace();
  uvolniKodovac(*k);

  ASSERT_EQ(velikosti.size(), 6u);
  for (std::size_t i = 0; i < velikosti.size(); ++i) EXPECT_LE(velikosti[i], strop) << i;
  EXPECT_TRUE(v.klicove[0] && v.klicove[3]);
  EXPECT_EQ(d.MaxKvantizer, 51);
  EXPECT_EQ(d.MinKvantizer, 16);
  Slozka s;
  const std::string format = h264 ? "h264" : "hevc";
  test::zapisSoubor(s / ("proud." + format), v.proud);
  EXPECT_EQ(test::dekodujChyby(s / ("proud." + format), format), "");
}

INSTANTIATE_TEST_SUITE_P(Kodeky, KodovacKodek, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "H264" : "HEVC"; });

TEST(Kodovac, ZmenseniNaChtenouSirkuAMalyObraz) {
  kodovacJenH264(true);
  struct Pripad {
    int w, h, chtenaW, chtenaH, ocW, ocH;
  } pripady[] = {{640, 360, 320, 180, 320, 160}, {30, 20, 0, 0, 30, 20}};
  for (const Pripad& p : pripady) {
    Obrazek o(p.w, p.h);
    auto k = vytvorKodovac(p.w, p.h, p.chtenaW, p.chtenaH, 15, 500);
    ASSERT_TRUE(k.has_value()) << k.error().text();
    Vysledky v = zakoduj(**k, o, 5);
    uvolniKodovac(*k);
    Slozka s;
    test::zapisSoubor(s / "p.h264", v.proud);
    test::Rozbor r = test::rozeber(s / "p.h264", "h264");
    EXPECT_EQ(r.sirka, p.ocW);
    EXPECT_EQ(r.vyska, p.ocH);
    EXPECT_EQ(r.snimku, 5);
  }
  kodovacJenH264(false);
}

// The trial encoder tells the codec and leaves the facts of the encoder that runs alone; asked
// for hardware alone it never answers with the software encoder that opens here.
TEST(Kodovac, ZkusebniKodovacNemeniFaktaBezicihoKodovace) {
  kodovacJenH264(true);
  auto k = vytvorKodovac(320, 240, 0, 0, 25, 2000);
  ASSERT_TRUE(k) << k.error().text();
  const auto zkusebni = kodekZkusebnihoKodovace();
  ASSERT_TRUE(zkusebni) << zkusebni.error().text();
  EXPECT_EQ(*zkusebni, "H.264 (softwarově)");
  const auto hardware = kodekZkusebnihoKodovace(true);
  EXPECT_FALSE(hardware && hardware->ends_with("(softwarově)")) << *hardware;
  const FaktaObrazu obraz = kodovacZjistenyObraz();
  EXPECT_EQ(std::tuple(obraz.Sirka, obraz.Vyska, obraz.Fps), std::tuple(320, 224, 25));
  EXPECT_EQ(kodovacDiagnostikaRegulace().Prumer, 2'000'000);
  uvolniKodovac(*k);
  kodovacJenH264(false);
}

TEST(Kodovac, KruhSeVraciNaNultySlotASpatnyVstupSeOdmitne) {
  kodovacJenH264(true);
  Obrazek o(64, 64);
  o.krok(0);
  auto k = vytvorKodovac(64, 64, 0, 0, 30, 300);
  ASSERT_TRUE(k.has_value());
  for (int i = 0; i < 9; ++i) {
    auto slot = prevedDoNV12(**k, o.pohled());
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(*slot, i % 8);
  }
  Obrazek jiny(32, 64);
  auto spatne = prevedDoNV12(**k, jiny.pohled());
  ASSERT_FALSE(spatne.has_value());
  EXPECT_EQ(spatne.error().text(), "převod barev selhal (0x80070057)");
  auto mimo = predejSnimek(**k, 8, 0);
  ASSERT_FALSE(mimo.has_value());
  EXPECT_EQ(mimo.error().text(), "kodér nepřijal snímek (0x80070057)");
  // Only the newest picture waits: a slot a newer conversion replaced, or one the encoder took, is empty.
  auto starsi = prevedDoNV12(**k, o.pohled());
  auto novejsi = prevedDoNV12(**k, o.pohled());
  ASSERT_TRUE(starsi && novejsi);
  EXPECT_FALSE(predejSnimek(**k, *starsi, 0).has_value());
  auto prijato = predejSnimek(**k, *novejsi, 0);
  EXPECT_TRUE(prijato && *prijato);
  EXPECT_FALSE(predejSnimek(**k, *novejsi, 1).has_value());
  kodovacJenH264(false);
}

}  // namespace
}  // namespace snimac
