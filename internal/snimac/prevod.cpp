#include "snimac/prevod.hpp"

#include <immintrin.h>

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

// The plain helpers; the AVX2 build below uses them for the last pixels of a row.
// A row between two source rows, `podil`/128 of the way from `a` to `b` (7 bits: the AVX2 build
// multiplies byte pairs by signed bytes).
[[gnu::always_inline]] inline void smichejRadky(const Bajt* __restrict a, const Bajt* __restrict b,
                                                Bajt* __restrict cil, int bajtu, int podil) {
  const int zbytek = 128 - podil;
  for (int i = 0; i < bajtu; ++i) cil[i] = static_cast<Bajt>((a[i] * zbytek + b[i] * podil + 64) >> 7);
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
  int podil;  // toward the next row, in 1/128
};
Zdrojovy zdrojovyRadek(int y, int vyskaObrazu, int vyska) {
  // (y + ½) · H / h − ½, in units of 1 / 2h.
  const std::int64_t citatel = (2 * std::int64_t{y} + 1) * vyskaObrazu - vyska;
  const std::int64_t jmenovatel = 2 * std::int64_t{vyska};
  int radek = static_cast<int>(citatel / jmenovatel);
  int podil = static_cast<int>(((citatel % jmenovatel) * 128 + vyska) / jmenovatel);
  if (podil >= 128) {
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
  return sirka == sirkaObrazu && sirka >= 2 && sirka % 2 == 0 && vyska >= 2 && vyska % 2 == 0 && vyska <= vyskaObrazu;
}

namespace {

// The source rows of a destination row pair; when `podil` is not 0, row `a` is blended with the
// row `dalsi` bytes after it.
struct ZdrojRadku {
  const Bajt* a;
  std::ptrdiff_t dalsi;
  int podil;
};

// Calls `dvojice(y, zdroje)` for every destination row pair `zmena` touches.
template <typename Dvojice>
void dvojiceRadku(const ObrazBgra& obraz, const Plochy420& cil, ZmeneneRadky zmena, Dvojice dvojice) {
  for (int y = 0; y < cil.vyska; y += 2) {
    const Zdrojovy radky[2] = {zdrojovyRadek(y, obraz.vyska, cil.vyska), zdrojovyRadek(y + 1, obraz.vyska, cil.vyska)};
    // The pair reads source rows radky[0].radek … radky[1].radek (+1 when blended).
    const int posledni = radky[1].radek + (radky[1].podil != 0 ? 1 : 0);
    if (!zmena.zasahuje(radky[0].radek, posledni)) continue;
    ZdrojRadku z[2];
    for (int i = 0; i < 2; ++i) {
      z[i] = {obraz.data + static_cast<std::ptrdiff_t>(obraz.radek) * radky[i].radek, obraz.radek, radky[i].podil};
    }
    dvojice(y, z);
  }
}

// Pixels [od, sirka) of a row pair the plain way.
[[gnu::always_inline]] inline void dvojiceOd(const ZdrojRadku (&z)[2], const Plochy420& cil, int y, int od,
                                             std::vector<Bajt>& pomocne) {
  if (od >= cil.sirka) return;
  const std::size_t radek = static_cast<std::size_t>(cil.sirka) * 4;
  if (pomocne.size() < 2 * radek) pomocne.resize(2 * radek);
  const int pixelu = cil.sirka - od;
  const Bajt* zdroj[2];
  for (int i = 0; i < 2; ++i) {
    const Bajt* a = z[i].a + 4 * std::ptrdiff_t{od};
    if (z[i].podil == 0) {
      zdroj[i] = a;
    } else {
      Bajt* smichany = pomocne.data() + radek * static_cast<std::size_t>(i);
      smichejRadky(a, a + z[i].dalsi, smichany, 4 * pixelu, z[i].podil);
      zdroj[i] = smichany;
    }
  }
  Bajt* radekY = cil.y + static_cast<std::ptrdiff_t>(cil.radekY) * y + od;
  jasRadku(zdroj[0], radekY, pixelu);
  jasRadku(zdroj[1], radekY + cil.radekY, pixelu);
  const std::ptrdiff_t uv = static_cast<std::ptrdiff_t>(cil.radekUV) * (y / 2);
  if (cil.v == nullptr) {
    barvaDvouRadku<2>(zdroj[0], zdroj[1], cil.u + uv + od, cil.u + uv + od + 1, pixelu / 2);
  } else {
    barvaDvouRadku<1>(zdroj[0], zdroj[1], cil.u + uv + od / 2, cil.v + uv + od / 2, pixelu / 2);
  }
}

// The plain build, vectorised by the compiler for SSE2.
void prevedZakladne(const ObrazBgra& obraz, const Plochy420& cil, std::vector<Bajt>& pomocne, ZmeneneRadky zmena) {
  dvojiceRadku(obraz, cil, zmena, [&](int y, const ZdrojRadku(&z)[2]) { dvojiceOd(z, cil, y, 0, pomocne); });
}

// The AVX2 build: 32 pixels of a row pair at a time, the blended rows kept in registers. The
// arithmetic is the plain build's, so both give the same bytes; the compiler's own vectorisation
// of the plain loops for AVX2 took more than twice as long (the 4-byte pixels' strided loads).
#define VORLANEX_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

VORLANEX_AVX2 __m256i nacti(const ZdrojRadku& z, __m256i vahy, std::ptrdiff_t bajt) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z.a + bajt));
  if (z.podil == 0) return a;
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z.a + z.dalsi + bajt));
  // Byte pairs a, b times 128 − podil, podil: at most 255 · 128, no saturation.
  const __m256i pul = _mm256_set1_epi16(64);
  const __m256i nizsi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), vahy), pul);
  const __m256i vyssi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), vahy), pul);
  return _mm256_packus_epi16(_mm256_srli_epi16(nizsi, 7), _mm256_srli_epi16(vyssi, 7));
}

// The luma of 8 pixels as 32-bit values in order.
VORLANEX_AVX2 __m256i jas8(__m256i p) {
  const __m256i nula = _mm256_setzero_si256();
  const __m256i k = _mm256_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0, 25, 129, 66, 0, 25, 129, 66, 0);
  // Per 128-bit lane: pixels 0, 1 in the lower half, 2, 3 in the upper; hadd puts them in order.
  const __m256i s = _mm256_hadd_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(p, nula), k),
                                      _mm256_madd_epi16(_mm256_unpackhi_epi8(p, nula), k));
  return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(0x1080)), 8);
}

// The packs work per 128-bit lane, leaving the 4-byte groups as 0, 2, 4, 6 | 1, 3, 5, 7.
VORLANEX_AVX2 __m256i doPoradi(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i bajty = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  return _mm256_permutevar8x32_epi32(bajty, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The colour of the four 2 × 2 blocks of 8 pixels of two rows: U, V of each as 32-bit values.
VORLANEX_AVX2 __m256i barva8(__m256i p, __m256i q) {
  const __m256i nula = _mm256_setzero_si256();
  __m256i nizsi = _mm256_add_epi16(_mm256_unpacklo_epi8(p, nula), _mm256_unpacklo_epi8(q, nula));
  __m256i vyssi = _mm256_add_epi16(_mm256_unpackhi_epi8(p, nula), _mm256_unpackhi_epi8(q, nula));
  nizsi = _mm256_add_epi16(nizsi, _mm256_srli_si256(nizsi, 8));
  vyssi = _mm256_add_epi16(vyssi, _mm256_srli_si256(vyssi, 8));
  const __m256i soucty = _mm256_unpacklo_epi64(nizsi, vyssi);
  const __m256i prumer = _mm256_srli_epi16(_mm256_add_epi16(soucty, _mm256_set1_epi16(2)), 2);
  const __m256i u = _mm256_madd_epi16(
      prumer, _mm256_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0));
  const __m256i v = _mm256_madd_epi16(
      prumer, _mm256_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0));
  const __m256i uv = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(u, v), _mm256_set1_epi32(0x8080)), 8);
  return _mm256_shuffle_epi32(uv, _MM_SHUFFLE(3, 1, 2, 0));
}

// One row pair; not inlined into the row loop, which is built for any processor.
[[gnu::target("avx2")]] void dvojiceAvx2(const ZdrojRadku (&z)[2], const Plochy420& cil, int y,
                                         std::vector<Bajt>& pomocne) {
  const int celych = cil.sirka / 32 * 32;
  __m256i vahy[2];
  for (int i = 0; i < 2; ++i) vahy[i] = _mm256_set1_epi16(static_cast<short>(z[i].podil << 8 | (128 - z[i].podil)));
  Bajt* radekY = cil.y + static_cast<std::ptrdiff_t>(cil.radekY) * y;
  Bajt* radekU = cil.u + static_cast<std::ptrdiff_t>(cil.radekUV) * (y / 2);
  Bajt* radekV = cil.v == nullptr ? nullptr : cil.v + static_cast<std::ptrdiff_t>(cil.radekUV) * (y / 2);
  for (int x = 0; x < celych; x += 32) {
    __m256i p[4], q[4];
    for (int k = 0; k < 4; ++k) {
      p[k] = nacti(z[0], vahy[0], 4 * std::ptrdiff_t{x} + 32 * k);
      q[k] = nacti(z[1], vahy[1], 4 * std::ptrdiff_t{x} + 32 * k);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(radekY + x),
                        doPoradi(jas8(p[0]), jas8(p[1]), jas8(p[2]), jas8(p[3])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(radekY + cil.radekY + x),
                        doPoradi(jas8(q[0]), jas8(q[1]), jas8(q[2]), jas8(q[3])));
    // U0 V0 U1 V1 … U15 V15: NV12 as it is, else U and V apart.
    const __m256i uv = doPoradi(barva8(p[0], q[0]), barva8(p[1], q[1]), barva8(p[2], q[2]), barva8(p[3], q[3]));
    if (radekV == nullptr) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(radekU + x), uv);
    } else {
      const __m256i rozdelene = _mm256_permute4x64_epi64(
          _mm256_shuffle_epi8(uv, _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8,
                                                   10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15)),
          _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(radekU + x / 2), _mm256_castsi256_si128(rozdelene));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(radekV + x / 2), _mm256_extracti128_si256(rozdelene, 1));
    }
  }
  dvojiceOd(z, cil, y, celych, pomocne);
}

#undef VORLANEX_AVX2

}  // namespace

void prevedNa420(const ObrazBgra& obraz, const Plochy420& cil, std::vector<std::uint8_t>& pomocne, ZmeneneRadky zmena,
                 CestaPrevodu cesta) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (cesta == CestaPrevodu::Nejrychlejsi && avx2) {
    dvojiceRadku(obraz, cil, zmena, [&](int y, const ZdrojRadku(&z)[2]) { dvojiceAvx2(z, cil, y, pomocne); });
  } else {
    prevedZakladne(obraz, cil, pomocne, zmena);
  }
}

}  // namespace snimac
