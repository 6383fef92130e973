#include "snimac/prevod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace snimac {
namespace {

// A BGRX picture and the 4:2:0 planes of one size to convert it into.
struct Obraz {
  int sirka, vyska;
  std::vector<std::uint8_t> bgrx;
  Obraz(int w, int h) : sirka(w), vyska(h), bgrx(static_cast<std::size_t>(w) * h * 4) {}
  void nastav(int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * sirka + x) * 4];
    p[0] = rgb & 0xFF;
    p[1] = (rgb >> 8) & 0xFF;
    p[2] = (rgb >> 16) & 0xFF;
    p[3] = 0;
  }
  ObrazBgra pohled() const { return {bgrx.data(), sirka * 4, sirka, vyska}; }
};

struct Roviny {
  int sirka, vyska;
  bool nv12;
  std::vector<std::uint8_t> y, u, v;
  Roviny(int w, int h, bool nv12)
      : sirka(w),
        vyska(h),
        nv12(nv12),
        y(static_cast<std::size_t>(w) * h),
        u(static_cast<std::size_t>(w) * h / (nv12 ? 2 : 4)),
        v(nv12 ? 0 : u.size()) {}
  Plochy420 plochy() {
    return {y.data(), sirka, u.data(), nv12 ? nullptr : v.data(), nv12 ? sirka : sirka / 2, sirka, vyska};
  }
  int Y(int x, int r) const { return y[static_cast<std::size_t>(r) * sirka + x]; }
  std::size_t uv(int x, int r) const {
    const auto radek = static_cast<std::size_t>(r / 2);
    return nv12 ? radek * sirka + x / 2 * 2 : radek * (sirka / 2) + x / 2;
  }
  int U(int x, int r) const { return u[uv(x, r)]; }
  int V(int x, int r) const { return nv12 ? u[uv(x, r) + 1] : v[uv(x, r)]; }
};

// Known colours in BT.601 limited range, into both layouts the encoders take.
TEST(Prevod, BarvyVRozsahuBT601ProObaFormaty) {
  struct Pripad {
    std::uint32_t rgb;
    int y, u, v;
  } pripady[] = {{0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 81, 90, 240},
                 {0x00FF00, 145, 54, 34},  {0x0000FF, 41, 240, 110},  {0x808080, 126, 128, 128}};
  for (const bool nv12 : {true, false}) {
    Obraz o(64, 12);
    for (int r = 0; r < o.vyska; ++r) {
      for (int x = 0; x < o.sirka; ++x) o.nastav(x, r, pripady[r / 2].rgb);
    }
    Roviny c(64, 12, nv12);
    std::vector<std::uint8_t> pomocne;
    prevedNa420(o.pohled(), c.plochy(), pomocne);
    for (int r = 0; r < c.vyska; ++r) {
      const Pripad& p = pripady[r / 2];
      SCOPED_TRACE(testing::Message() << std::hex << p.rgb << (nv12 ? " NV12" : " I420"));
      EXPECT_NEAR(c.Y(63, r), p.y, 1);
      EXPECT_NEAR(c.U(63, r), p.u, 1);
      EXPECT_NEAR(c.V(63, r), p.v, 1);
    }
  }
}

// The rows are scaled over the whole height: a horizontal edge halfway down lands halfway down,
// the last source row reaches the last coded row, and nothing is read past the picture.
TEST(Prevod, RadkyZmensene) {
  Obraz o(32, 1080);
  for (int r = 0; r < o.vyska; ++r) {
    for (int x = 0; x < o.sirka; ++x) o.nastav(x, r, r == o.vyska - 1 ? 0xFFFFFF : r < 540 ? 0x000000 : 0x808080);
  }
  Roviny c(32, 1056, true);
  std::vector<std::uint8_t> pomocne;
  ASSERT_TRUE(umiPrevodNa420(o.sirka, o.vyska, c.sirka, c.vyska));
  prevedNa420(o.pohled(), c.plochy(), pomocne);
  EXPECT_EQ(c.Y(5, 0), 16);
  EXPECT_EQ(c.Y(5, 526), 16);
  EXPECT_EQ(c.Y(5, 530), 126);
  EXPECT_EQ(c.Y(5, 1054), 126);
  EXPECT_GT(c.Y(5, 1055), 126);  // the white last row blended in
}

// Only the changed rows converted over the planes of the picture before give what converting the
// new picture whole gives: every destination row (and 2 × 2 block) that reads a changed row is
// written, with and without the rows scaled, for bands at the edges, between blended rows and two
// apart.
TEST(Prevod, ZmeneneRadkyJakoCelyObraz) {
  using Pas = ZmeneneRadky::Pas;
  struct Pripad {
    int vyska, vyskaCile;
    std::vector<Pas> pasy;
  } pripady[] = {{1080, 1056, {{0, 1}}},
                 {1080, 1056, {{539, 541}}},
                 {1080, 1056, {{700, 1000}}},
                 {1080, 1056, {{1079, 1080}}},
                 {1080, 1056, {{3, 9}, {1030, 1031}}},
                 {240, 240, {{1, 2}}},
                 {240, 240, {{100, 131}}},
                 {240, 224, {{37, 38}}},
                 {240, 224, {{0, 240}}},
                 {240, 224, {{10, 20}, {200, 203}}}};
  for (const Pripad& p : pripady) {
    for (const bool nv12 : {true, false}) {
      ZmeneneRadky zmena = ZmeneneRadky::zadne();
      testing::Message popis;
      popis << p.vyska << "→" << p.vyskaCile << (nv12 ? " NV12" : " I420");
      for (const Pas& pas : p.pasy) {
        zmena.pridej(pas.od, pas.po);
        popis << " [" << pas.od << "," << pas.po << ")";
      }
      SCOPED_TRACE(popis);
      const auto zmenen = [&](int r) {
        return std::ranges::any_of(p.pasy, [&](const Pas& pas) { return r >= pas.od && r < pas.po; });
      };
      Obraz pred(32, p.vyska), po(32, p.vyska);
      for (int r = 0; r < p.vyska; ++r) {
        for (int x = 0; x < 32; ++x) {
          const auto barva = static_cast<std::uint32_t>((x * 8) << 16 | (r * 5 % 256) << 8 | (x + r) % 256);
          pred.nastav(x, r, barva);
          po.nastav(x, r, zmenen(r) ? barva ^ 0xFFFFFF : barva);
        }
      }
      Roviny castecne(32, p.vyskaCile, nv12), cele(32, p.vyskaCile, nv12);
      std::vector<std::uint8_t> pomocne;
      prevedNa420(pred.pohled(), castecne.plochy(), pomocne);
      prevedNa420(po.pohled(), castecne.plochy(), pomocne, zmena);
      prevedNa420(po.pohled(), cele.plochy(), pomocne);
      EXPECT_EQ(castecne.y, cele.y);
      EXPECT_EQ(castecne.u, cele.u);
      EXPECT_EQ(castecne.v, cele.v);
    }
  }
}

// The AVX2 build gives the plain build's bytes: widths around its 32 pixels (the rest of a row
// goes the plain way), rows kept and blended, both chroma layouts, a changed band, the fourth byte
// of a pixel not zero.
TEST(Prevod, Avx2JakoZakladni) {
  struct Pripad {
    int sirka, vyska, vyskaCile;
  } pripady[] = {{2, 8, 8}, {30, 8, 6}, {32, 40, 36}, {34, 40, 40}, {96, 1080, 1056}, {130, 77, 50}, {1366, 20, 18}};
  std::srand(7);
  for (const Pripad& p : pripady) {
    for (const bool nv12 : {true, false}) {
      for (const bool pas : {false, true}) {
        SCOPED_TRACE(testing::Message() << p.sirka << "×" << p.vyska << "→" << p.vyskaCile << (nv12 ? " NV12" : " I420")
                                        << (pas ? " pás" : ""));
        Obraz o(p.sirka, p.vyska);
        for (std::uint8_t& b : o.bgrx) b = static_cast<std::uint8_t>(std::rand());
        ZmeneneRadky zmena;
        if (pas) {
          zmena = ZmeneneRadky::zadne();
          zmena.pridej(p.vyska / 3, p.vyska / 2);
        }
        Roviny rychle(p.sirka, p.vyskaCile, nv12), zakladni(p.sirka, p.vyskaCile, nv12);
        std::vector<std::uint8_t> pomocne;
        prevedNa420(o.pohled(), rychle.plochy(), pomocne, zmena, CestaPrevodu::Nejrychlejsi);
        prevedNa420(o.pohled(), zakladni.plochy(), pomocne, zmena, CestaPrevodu::Zakladni);
        EXPECT_EQ(rychle.y, zakladni.y);
        EXPECT_EQ(rychle.u, zakladni.u);
        EXPECT_EQ(rychle.v, zakladni.v);
      }
    }
  }
}

// Damage rectangles in any order become at most four sorted bands: overlapping or touching ones
// merge, a fifth joins the two nearest, and nothing changes "all rows".
TEST(Prevod, PasyZmenenychRadku) {
  using Pas = ZmeneneRadky::Pas;
  struct Pripad {
    std::vector<Pas> pridane;
    std::vector<Pas> pasy;
  } pripady[] = {
      {{}, {}},
      {{{5, 5}}, {}},
      {{{10, 20}, {0, 5}}, {{0, 5}, {10, 20}}},
      {{{10, 20}, {20, 30}}, {{10, 30}}},
      {{{10, 20}, {30, 40}, {15, 35}}, {{10, 40}}},
      {{{0, 10}, {100, 110}, {200, 210}, {300, 310}, {380, 390}}, {{0, 10}, {100, 110}, {200, 210}, {300, 390}}},
      {{{0, 10}, {50, 60}, {200, 210}, {300, 310}, {400, 410}}, {{0, 60}, {200, 210}, {300, 310}, {400, 410}}},
      {{{0, 10}, {20, 30}, {40, 50}, {60, 70}, {5, 65}}, {{0, 70}}},
  };
  for (const Pripad& p : pripady) {
    ZmeneneRadky z = ZmeneneRadky::zadne();
    for (const Pas& pas : p.pridane) z.pridej(pas.od, pas.po);
    std::vector<std::pair<int, int>> pasy, ocekavane;
    for (int i = 0; i < z.pocet; ++i) {
      const Pas& pas = z.pasy[static_cast<std::size_t>(i)];
      pasy.emplace_back(pas.od, pas.po);
    }
    for (const Pas& pas : p.pasy) ocekavane.emplace_back(pas.od, pas.po);
    EXPECT_EQ(pasy, ocekavane);
  }
  ZmeneneRadky vse;
  vse.pridej(3, 4);
  EXPECT_TRUE(vse.vse());
  EXPECT_TRUE(vse.zasahuje(500, 500));
  ZmeneneRadky z = ZmeneneRadky::zadne();
  z.pridej(10, 20);
  EXPECT_FALSE(z.zasahuje(0, 9));
  EXPECT_TRUE(z.zasahuje(0, 10));
  EXPECT_TRUE(z.zasahuje(19, 30));
  EXPECT_FALSE(z.zasahuje(20, 30));
}

TEST(Prevod, JenStejnaSudaSirkaANeVicRadku) {
  EXPECT_TRUE(umiPrevodNa420(1920, 1080, 1920, 1056));
  EXPECT_TRUE(umiPrevodNa420(1366, 768, 1366, 768));
  EXPECT_FALSE(umiPrevodNa420(1920, 1080, 1280, 704));
  EXPECT_FALSE(umiPrevodNa420(31, 20, 30, 20));
  EXPECT_FALSE(umiPrevodNa420(64, 64, 64, 96));
  EXPECT_FALSE(umiPrevodNa420(64, 63, 64, 63));
}

// A detailed picture comes out as libswscale (which converted it before, and whose matrix the
// receiver's decoder applies) makes it, to rounding.
TEST(Prevod, ShodaSeSwscale) {
  Obraz o(256, 128);
  for (int r = 0; r < o.vyska; ++r) {
    for (int x = 0; x < o.sirka; ++x) {
      o.nastav(x, r, static_cast<std::uint32_t>((x << 16) | ((r * 2) << 8) | (x / 2 + r)));
    }
  }
  Roviny c(256, 128, true);
  std::vector<std::uint8_t> pomocne;
  prevedNa420(o.pohled(), c.plochy(), pomocne);

  SwsContext* s = sws_getContext(o.sirka, o.vyska, AV_PIX_FMT_BGR0, c.sirka, c.vyska, AV_PIX_FMT_NV12, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  std::vector<std::uint8_t> y(c.y.size()), uv(c.u.size());
  const std::uint8_t* zdroj[1] = {o.bgrx.data()};
  const int radekZdroje[1] = {o.sirka * 4};
  std::uint8_t* cil[2] = {y.data(), uv.data()};
  const int radekCile[2] = {c.sirka, c.sirka};
  sws_scale(s, zdroj, radekZdroje, 0, o.vyska, cil, radekCile);
  sws_freeContext(s);

  int nejvicY = 0, nejvicUV = 0;
  for (std::size_t i = 0; i < y.size(); ++i) nejvicY = std::max(nejvicY, std::abs(y[i] - c.y[i]));
  for (std::size_t i = 0; i < uv.size(); ++i) nejvicUV = std::max(nejvicUV, std::abs(uv[i] - c.u[i]));
  EXPECT_LE(nejvicY, 1);
  EXPECT_LE(nejvicUV, 2);
}

}  // namespace
}  // namespace snimac
