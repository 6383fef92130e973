#include "snimac/prevod.hpp"

#include <algorithm>
#include <cstddef>

namespace snimac {

namespace {

using Bajt = std::uint8_t;

// BT.601 limited range in 8-bit fixed point; every sum stays within 16 bits, so the loops
// vectorise into 16-bit lanes.
inline Bajt jas(int b, int g, int r) { return static_cast<Bajt>((66 * r + 129 * g + 25 * b + 0x1080) >> 8); }
inline Bajt modra(int b, int g, int r) { return static_cast<Bajt>((112 * b - 74 * g - 38 * r + 0x8080) >> 8); }
inline Bajt cervena(int b, int g, int r) { return static_cast<Bajt>((112 * r - 94 * g - 18 * b + 0x8080) >> 8); }

// The helpers are inlined into each build of prevedNa420 below, so they vectorise for its target.
// A row between two source rows, `podil`/256 of the way from `a` to `b`.
[[gnu::always_inline]] inline void smichejRadky(const Bajt* __restrict a, const Bajt* __restrict b,
                                                Bajt* __restrict cil, int bajtu, int podil) {
  const int zbytek = 256 - podil;
  for (int i = 0; i < bajtu; ++i) cil[i] = static_cast<Bajt>((a[i] * zbytek + b[i] * podil + 128) >> 8);
}

[[gnu::always_inline]] inline void jasRadku(const Bajt* __restrict bgrx, Bajt* __restrict y, int sirka) {
  for (int x = 0; x < sirka; ++x) {
    const Bajt* p = bgrx + 4 * x;
    y[x] = jas(p[0], p[1], p[2]);
  }
}

// The colour of each 2 × 2 block of two rows, from its mean; `Krok` 2 interleaves (NV12).
template <int Krok>
[[gnu::always_inline]] inline void barvaDvouRadku(const Bajt* __restrict a, const Bajt* __restrict b,
                                                  Bajt* __restrict u, Bajt* __restrict v, int pulSirky) {
  for (int x = 0; x < pulSirky; ++x) {
    const Bajt* p = a + 8 * x;
    const Bajt* q = b + 8 * x;
    const int mb = (p[0] + p[4] + q[0] + q[4] + 2) >> 2;
    const int mg = (p[1] + p[5] + q[1] + q[5] + 2) >> 2;
    const int mr = (p[2] + p[6] + q[2] + q[6] + 2) >> 2;
    u[Krok * x] = modra(mb, mg, mr);
    v[Krok * x] = cervena(mb, mg, mr);
  }
}

// The source row at the centre of destination row `y` (rows scaled by vyskaObrazu / vyska).
struct Zdrojovy {
  int radek;
  int podil;  // toward the next row, in 1/256
};
Zdrojovy zdrojovyRadek(int y, int vyskaObrazu, int vyska) {
  // (y + ½) · H / h − ½, in units of 1 / 2h.
  const std::int64_t citatel = (2 * std::int64_t{y} + 1) * vyskaObrazu - vyska;
  const std::int64_t jmenovatel = 2 * std::int64_t{vyska};
  int radek = static_cast<int>(citatel / jmenovatel);
  int podil = static_cast<int>(((citatel % jmenovatel) * 256 + vyska) / jmenovatel);
  if (podil >= 256) {
    ++radek;
    podil = 0;
  }
  if (radek >= vyskaObrazu - 1) return {vyskaObrazu - 1, 0};
  return {radek, podil};
}

}  // namespace

void ZmeneneRadky::pridej(int od, int po) {
  if (vse() || od >= po) return;
  // Every band that overlaps or touches [od, po) joins it; the rest keep their order around it.
  std::array<Pas, NejvicPasu + 1> nove{};
  std::size_t n = 0;
  bool vlozeno = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(pocet); ++i) {
    const Pas p = pasy[i];
    if (p.po < od) {
      nove[n++] = p;
    } else if (p.od > po) {
      if (!vlozeno) nove[n++] = {od, po};
      vlozeno = true;
      nove[n++] = p;
    } else {
      od = std::min(od, p.od);
      po = std::max(po, p.po);
    }
  }
  if (!vlozeno) nove[n++] = {od, po};
  if (n > NejvicPasu) {
    // One too many: the two bands with the smallest gap between them become one.
    std::size_t nejmensi = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (nove[i + 1].od - nove[i].po < nove[nejmensi + 1].od - nove[nejmensi].po) nejmensi = i;
    }
    nove[nejmensi].po = nove[nejmensi + 1].po;
    std::copy(nove.begin() + static_cast<std::ptrdiff_t>(nejmensi) + 2, nove.begin() + static_cast<std::ptrdiff_t>(n),
              nove.begin() + static_cast<std::ptrdiff_t>(nejmensi) + 1);
    --n;
  }
  std::copy_n(nove.begin(), n, pasy.begin());
  pocet = static_cast<int>(n);
}

bool ZmeneneRadky::zasahuje(int od, int po) const {
  if (vse()) return true;
  for (int i = 0; i < pocet; ++i) {
    const Pas& p = pasy[static_cast<std::size_t>(i)];
    if (p.od <= po && p.po > od) return true;
  }
  return false;
}

bool umiPrevodNa420(int sirkaObrazu, int vyskaObrazu, int sirka, int vyska) {
  return sirka == sirkaObrazu && sirka >= 2 && sirka % 2 == 0 && vyska >= 2 && vyska % 2 == 0 &&
         vyska <= vyskaObrazu;
}

// Built twice, the AVX2 build chosen at load where the processor has it: a third less time.
[[gnu::target_clones("avx2", "default")]] void prevedNa420(const ObrazBgra& obraz, const Plochy420& cil,
                                                           std::vector<std::uint8_t>& pomocne,
                                                           ZmeneneRadky zmena) {
  const std::size_t radek = static_cast<std::size_t>(cil.sirka) * 4;
  if (pomocne.size() < 2 * radek) pomocne.resize(2 * radek);
  const bool nv12 = cil.v == nullptr;
  for (int y = 0; y < cil.vyska; y += 2) {
    const Zdrojovy radky[2] = {zdrojovyRadek(y, obraz.vyska, cil.vyska), zdrojovyRadek(y + 1, obraz.vyska, cil.vyska)};
    // The pair reads source rows radky[0].radek … radky[1].radek (+1 when blended).
    const int posledni = radky[1].radek + (radky[1].podil != 0 ? 1 : 0);
    if (!zmena.zasahuje(radky[0].radek, posledni)) continue;
    const Bajt* zdroj[2];
    for (int i = 0; i < 2; ++i) {
      const Zdrojovy z = radky[i];
      const Bajt* a = obraz.data + static_cast<std::ptrdiff_t>(obraz.radek) * z.radek;
      if (z.podil == 0) {
        zdroj[i] = a;
      } else {
        Bajt* smichany = pomocne.data() + radek * static_cast<std::size_t>(i);
        smichejRadky(a, a + obraz.radek, smichany, static_cast<int>(radek), z.podil);
        zdroj[i] = smichany;
      }
    }
    Bajt* radekY = cil.y + static_cast<std::ptrdiff_t>(cil.radekY) * y;
    jasRadku(zdroj[0], radekY, cil.sirka);
    jasRadku(zdroj[1], radekY + cil.radekY, cil.sirka);
    const std::ptrdiff_t uv = static_cast<std::ptrdiff_t>(cil.radekUV) * (y / 2);
    if (nv12) {
      barvaDvouRadku<2>(zdroj[0], zdroj[1], cil.u + uv, cil.u + uv + 1, cil.sirka / 2);
    } else {
      barvaDvouRadku<1>(zdroj[0], zdroj[1], cil.u + uv, cil.v + uv, cil.sirka / 2);
    }
  }
}

}  // namespace snimac
