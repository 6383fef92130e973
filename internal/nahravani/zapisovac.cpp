/*
 * Turns Annex-B H.264 or HEVC frames and PCM batches into Matroska bytes and hands them to a sink.
 * NovyZapisovac looks for parameter sets in the first frame, sends the header and builds the
 * writer; whether the sets were found decides how each later frame is stored. Obraz and Zvuk keep
 * their track's times from running backwards and pass on to blok, which gathers blocks in one
 * shared buffer until a time or size limit makes Dopis send it. At the end the caller runs Dopis,
 * then writes what Delka returns over the header's placeholder.
 */
#include "nahravani/zapisovac.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace nahravani {

using zaklad::Bajty;
using zaklad::Pohled;
using zaklad::Vysledek;

namespace {

constexpr std::int64_t vychoziSirka = 1920, vychoziVyska = 1080;
// 8 MiB. The limit is tested before a block is added, so a larger frame is still accepted and gets
// a fresh cluster.
constexpr std::size_t stropClusteru = 8u << 20;
// Room kept at the front of the cluster buffer for the Cluster's ID, its size and the Timestamp, so
// the cluster goes out in one write without copying its blocks.
constexpr std::size_t rezerva = 24;
// 48 kHz of 16-bit mono.
constexpr double bajtuZvukuZaMs = 96.0;

// The bytes of `v` big-endian with leading zero bytes dropped, at least one.
Bajty bezNul(std::uint64_t v) {
  // 1'000'000 gives 0F 42 40. Zero still gives one 00 byte, through the i == 0 case.
  Bajty b;
  for (int i = 7; i >= 0; --i) {
    const auto bajt = static_cast<std::uint8_t>(v >> (8 * i));
    if (bajt || !b.empty() || i == 0) b.push_back(bajt);
  }
  return b;
}

void pripoj(Bajty& cil, Pohled p) { cil.insert(cil.end(), p.begin(), p.end()); }

// An element is its ID, its coded size and its content; only the size coding can fail.
Vysledek<Bajty> prvek(std::uint32_t id, Pohled obsah) {
  auto d = delkaBajty(obsah.size());
  if (!d) return zaklad::selhani(d.error());
  Bajty b = idBajty(id);
  pripoj(b, *d);
  pripoj(b, obsah);
  return b;
}

// The header's elements are all short, so their coding cannot fail.
Bajty prvekKratky(std::uint32_t id, Pohled obsah) { return *prvek(id, obsah); }
Bajty prvekCislo(std::uint32_t id, std::uint64_t v) { return prvekKratky(id, bezNul(v)); }
Bajty prvekText(std::uint32_t id, std::string_view s) { return prvekKratky(id, zaklad::pohled(s)); }
Bajty prvekDesetinne(std::uint32_t id, double v) {
  Bajty b;
  // The double's bit pattern goes out as a big-endian integer: 48000.0 becomes 40 E7 70 00 00 00
  // 00 00.
  zaklad::Zapisovac(b).u64(std::bit_cast<std::uint64_t>(v));
  return prvekKratky(id, b);
}
Bajty spoj(std::initializer_list<Bajty> casti) {
  Bajty b;
  for (const auto& c : casti) pripoj(b, c);
  return b;
}

// The Duration element (an 8-byte float of ms) and the Void of the same 11 bytes that holds its
// place in the Info until the length is known.
Bajty prvekDelky(double ms) { return prvekDesetinne(0x4489, ms); }
// One ID byte, one size byte and 9 zeros make 11, the same as the Duration's 2 + 1 + 8. The two
// must stay equal, because the Duration is later written over this place without moving anything.
Bajty mistoDelky() { return prvekKratky(0xEC, Bajty(9, 0)); }

// The header, and where in it the place of the Duration lies.
std::pair<Bajty, std::size_t> hlavicka(std::string_view kodek, std::int64_t sirka, std::int64_t vyska,
                                       const Bajty& soukrome) {
  const Bajty ebml = prvekKratky(
      0x1A45DFA3, spoj({prvekCislo(0x4286, 1), prvekCislo(0x42F7, 1), prvekCislo(0x42F2, 4), prvekCislo(0x42F3, 8),
                        prvekText(0x4282, "matroska"), prvekCislo(0x4287, 4), prvekCislo(0x4285, 2)}));
  // Nanoseconds per tick: one tick is 1 ms, so millisecond times go into the clusters unscaled.
  const Bajty meritko = prvekCislo(0x2AD7B1, 1'000'000);
  const Bajty info = prvekKratky(
      0x1549A966, spoj({meritko, mistoDelky(), prvekText(0x4D80, "Vorlanex"), prvekText(0x5741, "Vorlanex")}));
  // Track numbers 1 (picture) and 2 (sound) must match the ones Obraz and Zvuk pass to blok. The
  // codec private data is left out altogether when there is none.
  const Bajty obraz =
      prvekKratky(0xAE, spoj({prvekCislo(0xD7, 1), prvekCislo(0x73C5, 1), prvekCislo(0x83, 1), prvekCislo(0x9C, 0),
                              prvekText(0x86, kodek == "hevc" ? "V_MPEGH/ISO/HEVC" : "V_MPEG4/ISO/AVC"),
                              soukrome.empty() ? Bajty{} : *prvek(0x63A2, soukrome),
                              prvekKratky(0xE0, spoj({prvekCislo(0xB0, static_cast<std::uint64_t>(sirka)),
                                                      prvekCislo(0xBA, static_cast<std::uint64_t>(vyska))}))}));
  // Rate, channel count and sample width here must agree with bajtuZvukuZaMs: 48000 × 2 bytes /
  // 1000 = 96 per ms.
  const Bajty zvuk = prvekKratky(
      0xAE,
      spoj({prvekCislo(0xD7, 2), prvekCislo(0x73C5, 2), prvekCislo(0x83, 2), prvekCislo(0x9C, 0),
            prvekText(0x86, "A_PCM/INT/LIT"),
            prvekKratky(0xE1, spoj({prvekDesetinne(0xB5, 48000.0), prvekCislo(0x9F, 1), prvekCislo(0x6264, 16)}))}));
  Bajty segment = idBajty(0x18538067);
  // A size with all its value bits set means "unknown" in EBML, so clusters can follow without
  // this field being corrected later.
  pripoj(segment, Bajty{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // The Info's ID and its one-byte size come before its children.
  const std::size_t misto = ebml.size() + segment.size() + 4 + 1 + meritko.size();
  // The place works out as 40 + 12 + 4 + 1 + 7 = 64. It relies on the scale being the Info's first
  // child, the Void the second, and the children staying below 127 bytes (now 40) so that their
  // size takes one byte.
  return {spoj({ebml, segment, info, prvekKratky(0x1654AE6B, spoj({obraz, zvuk}))}), misto};
}

// The header byte of the NAL unit behind each start code, in order.
template <class F>
void proNal(Pohled d, F&& f) {
  // `f` gets the index of the header byte and returns true to stop the scan. Behind a 4-byte start
  // code it can be called twice with the same index, since the next step matches the code's last
  // three bytes; callbacks must bear a repeat.
  const std::size_t L = d.size();
  for (std::size_t i = 0; i + 3 < L; ++i) {
    if (d[i] != 0 || d[i + 1] != 0) continue;
    std::size_t h;
    if (d[i + 2] == 1) {
      h = i + 3;
    } else if (d[i + 2] == 0 && i + 4 < L && d[i + 3] == 1) {
      h = i + 4;
    } else {
      continue;
    }
    if (h < L && f(h)) return;
  }
}

// Bits of an RBSP (emulation-prevention bytes removed) with Exp-Golomb codes.
class Bity {
 public:
  explicit Bity(Bajty b) : b_(std::move(b)) {}
  // Sticky: after a read past the end or an overlong code it stays true, and reads past the end
  // give zeros. Parsers can therefore read on and test it once before they use the result, but
  // loops with a coded count must test it as they go.
  bool chyba() const { return chyba_; }
  std::uint32_t u(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  // Counts the zeros before the first 1, then reads as many bits more: 00101 has two zeros and the
  // rest 01, so 3 + 1 = 4. More than 31 zeros is an error, which keeps the result within 32 bits.
  std::uint32_t ue() {
    int nul = 0;
    while (!chyba_ && bit() == 0) {
      if (++nul > 31) chyba_ = true;
    }
    if (chyba_) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{1} << nul) - 1 + u(nul));
  }
  // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2.
  std::int32_t se() {
    const std::uint32_t k = ue();
    return (k & 1) ? static_cast<std::int32_t>((k + 1) / 2) : -static_cast<std::int32_t>(k / 2);
  }
  void preskoc(int n) {
    for (int i = 0; i < n; ++i) bit();
  }

 private:
  std::uint32_t bit() {
    if (pozice_ >= b_.size() * 8) {
      chyba_ = true;
      return 0;
    }
    const std::uint32_t v = (b_[pozice_ / 8] >> (7 - pozice_ % 8)) & 1;
    ++pozice_;
    return v;
  }
  Bajty b_;
  std::size_t pozice_ = 0;
  bool chyba_ = false;
};

// The NAL unit from `zacatek` up to the next start code, without its emulation-prevention bytes.
Bajty rbsp(Pohled d, std::size_t zacatek) {
  Bajty b;
  int nul = 0;
  for (std::size_t i = zacatek; i < d.size(); ++i) {
    if (nul >= 2 && d[i] <= 1) break;  // the next start code
    // The 3 is dropped and the zero count starts again, so 00 00 03 01 yields 00 00 01 and the
    // final 01 is not taken for a start code.
    if (nul >= 2 && d[i] == 3) {
      nul = 0;
      continue;
    }
    nul = d[i] == 0 ? nul + 1 : 0;
    b.push_back(d[i]);
  }
  return b;
}

// The fields have variable lengths, so everything ahead of the size must be read in order even
// though most of it is thrown away. The reader starts just behind the one-byte NAL header.
std::optional<Rozmer> rozmerH264(Bity& r) {
  const std::uint32_t profil = r.u(8);
  r.preskoc(16);
  r.ue();
  // Profiles outside the list below do not code the chroma format; for them it is 4:2:0.
  std::uint32_t chroma = 1;
  bool oddeleneBarvy = false;
  if (profil == 100 || profil == 110 || profil == 122 || profil == 244 || profil == 44 || profil == 83 ||
      profil == 86 || profil == 118 || profil == 128 || profil == 138 || profil == 139 || profil == 134 ||
      profil == 135) {
    chroma = r.ue();
    if (chroma == 3) oddeleneBarvy = r.u(1);
    r.ue();
    r.ue();
    r.preskoc(1);
    if (r.u(1)) {
      // Scaling lists: 8 of them, or 12 for 4:4:4; the first six have 16 entries and the others
      // 64.
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !r.chyba(); ++i) {
        if (!r.u(1)) continue;
        int posledni = 8, dalsi = 8;
        for (int j = 0; j < (i < 6 ? 16 : 64) && !r.chyba(); ++j) {
          // Once the next scale comes out as 0, the rest of the list is not coded, so no further
          // bits may be read for it.
          if (dalsi != 0) dalsi = (posledni + r.se() + 256) % 256;
          if (dalsi != 0) posledni = dalsi;
        }
      }
    }
  }
  r.ue();
  const std::uint32_t poc = r.ue();
  if (poc == 0) {
    r.ue();
  } else if (poc == 1) {
    r.preskoc(1);
    r.se();
    r.se();
    const std::uint32_t n = r.ue();
    // The count comes from the stream and may be huge; the error test ends the loop when the data
    // run out.
    for (std::uint32_t i = 0; i < n && !r.chyba(); ++i) r.se();
  }
  r.ue();
  r.preskoc(1);
  // Each declarator is evaluated in full before the next, so the reads keep the stream's order:
  // width, then height. The cropping offsets below rely on the same.
  const std::int64_t mbSirka = r.ue() + 1, mbVyska = r.ue() + 1;
  const std::int64_t jenSnimky = r.u(1);
  if (!jenSnimky) r.preskoc(1);
  r.preskoc(1);
  // Sizes are counted in 16-pixel macroblocks. When the flag is 0, a height unit covers two
  // macroblock rows, hence the factor 2.
  std::int64_t sirka = mbSirka * 16, vyska = (2 - jenSnimky) * mbVyska * 16;
  if (r.u(1)) {
    const std::int64_t l = r.ue(), p = r.ue(), h = r.ue(), d = r.ue();
    const bool bezBarev = oddeleneBarvy || chroma == 0;
    // Cropping is counted in chroma samples, and vertically also doubled for field coding. A
    // 1080-line picture in 4:2:0 has 68 rows, 1088 lines; a bottom offset of 4 takes off 2 × 4 =
    // 8.
    const std::int64_t jednotkaX = bezBarev || chroma == 3 ? 1 : 2;
    const std::int64_t jednotkaY = (bezBarev || chroma != 1 ? 1 : 2) * (2 - jenSnimky);
    sirka -= jednotkaX * (l + p);
    vyska -= jednotkaY * (h + d);
  }
  if (r.chyba() || sirka <= 0 || vyska <= 0 || sirka > 65535 || vyska > 65535) return std::nullopt;
  return Rozmer{static_cast<int>(sirka), static_cast<int>(vyska)};
}

// Starts behind the two-byte NAL header. Unlike in H.264, the size is coded directly in luma
// samples.
std::optional<Rozmer> rozmerHevc(Bity& r) {
  r.preskoc(4);
  const std::uint32_t podvrstvy = r.u(3);
  r.preskoc(1);
  r.preskoc(96);  // general profile, tier and level
  bool profil[8] = {}, uroven[8] = {};
  for (std::uint32_t i = 0; i < podvrstvy; ++i) {
    profil[i] = r.u(1);
    uroven[i] = r.u(1);
  }
  // With sub-layers present, the flag pairs are padded to eight: for 2 sub-layers, 2 × 6 = 12 bits
  // are skipped. Without this all later fields would be read from the wrong place.
  if (podvrstvy > 0) r.preskoc(2 * (8 - static_cast<int>(podvrstvy)));
  for (std::uint32_t i = 0; i < podvrstvy; ++i) {
    if (profil[i]) r.preskoc(88);
    if (uroven[i]) r.preskoc(8);
  }
  r.ue();
  const std::uint32_t chroma = r.ue();
  bool oddeleneBarvy = false;
  if (chroma == 3) oddeleneBarvy = r.u(1);
  std::int64_t sirka = r.ue(), vyska = r.ue();
  if (r.u(1)) {
    const std::int64_t l = r.ue(), p = r.ue(), h = r.ue(), d = r.ue();
    // 4:2:0 crops in steps of two both ways, 4:2:2 only across, the other formats in single
    // samples.
    const std::int64_t jednotkaX = !oddeleneBarvy && (chroma == 1 || chroma == 2) ? 2 : 1;
    const std::int64_t jednotkaY = !oddeleneBarvy && chroma == 1 ? 2 : 1;
    sirka -= jednotkaX * (l + p);
    vyska -= jednotkaY * (h + d);
  }
  if (r.chyba() || sirka <= 0 || vyska <= 0 || sirka > 65535 || vyska > 65535) return std::nullopt;
  return Rozmer{static_cast<int>(sirka), static_cast<int>(vyska)};
}

// The NAL units of an Annex-B frame as [start, end) of their bytes (header included), without the
// start codes and the zero bytes before the next one.
std::vector<std::pair<std::size_t, std::size_t>> jednotky(Pohled d) {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  const std::size_t L = d.size();
  std::size_t i = 0, zacatek = 0;
  // True once a start code was found; bytes before the first one belong to no unit.
  bool v = false;
  while (i + 2 < L) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      if (v) {
        std::size_t konec = i;
        while (konec > zacatek && d[konec - 1] == 0) --konec;
        r.emplace_back(zacatek, konec);
      }
      zacatek = i + 3;
      v = true;
      i += 3;
      continue;
    }
    ++i;
  }
  if (v) {
    std::size_t konec = L;
    while (konec > zacatek && d[konec - 1] == 0) --konec;
    r.emplace_back(zacatek, konec);
  }
  // Empty units go, so callers may read the first byte of each unit unchecked.
  std::erase_if(r, [](const auto& j) { return j.second <= j.first; });
  return r;
}

void u16(Bajty& b, std::size_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// AVCDecoderConfigurationRecord from the frame's SPS and PPS (4-byte lengths); empty without both.
Bajty avcC(Pohled d) {
  std::vector<Pohled> sps, pps;
  for (const auto& [od, po] : jednotky(d)) {
    const Pohled n = d.subspan(od, po - od);
    // Bytes 1 to 3 of the SPS (profile, compatibility, level) are copied into the record below,
    // hence the least length of 4.
    if ((n[0] & 0x1F) == 7 && n.size() >= 4) sps.push_back(n);
    if ((n[0] & 0x1F) == 8) pps.push_back(n);
  }
  // The record has 5 bits for the number of SPS and 8 for the number of PPS.
  if (sps.empty() || pps.empty() || sps.size() > 31 || pps.size() > 255) return {};
  // The low two bits of 0xFF are the length size minus one: 3 stands for the 4-byte lengths blok
  // writes. One SPS makes the last byte E1.
  Bajty b{1, sps[0][1], sps[0][2], sps[0][3], 0xFF, static_cast<std::uint8_t>(0xE0 | sps.size())};
  for (const auto& n : sps) {
    u16(b, n.size());
    pripoj(b, n);
  }
  b.push_back(static_cast<std::uint8_t>(pps.size()));
  for (const auto& n : pps) {
    u16(b, n.size());
    pripoj(b, n);
  }
  return b;
}

// HEVCDecoderConfigurationRecord from the frame's VPS, SPS and PPS (4-byte lengths); empty without
// all three. Profile, tier and level come from the SPS's general profile; chroma format and bit
// depths from the SPS.
Bajty hvcC(Pohled d) {
  // Index 0 holds the VPS (type 32), 1 the SPS (33), 2 the PPS (34).
  std::vector<Pohled> sady[3];
  for (const auto& [od, po] : jednotky(d)) {
    const Pohled n = d.subspan(od, po - od);
    if (n.size() < 3) continue;
    const int typ = (n[0] >> 1) & 0x3F;
    if (typ >= 32 && typ <= 34) sady[typ - 32].push_back(n);
  }
  for (const auto& s : sady) {
    if (s.empty()) return {};
  }
  Bity r(rbsp(sady[1][0], 2));
  r.preskoc(4);
  const std::uint32_t podvrstvy = r.u(3);
  const std::uint32_t vnoreni = r.u(1);
  Bajty profil;  // general profile space, tier, profile, compatibility, constraints, level: 12 bytes
  // The same 96 bits that rozmerHevc skips; the record takes them over unchanged.
  for (int i = 0; i < 12; ++i) profil.push_back(static_cast<std::uint8_t>(r.u(8)));
  bool p[8] = {}, u[8] = {};
  for (std::uint32_t i = 0; i < podvrstvy; ++i) {
    p[i] = r.u(1);
    u[i] = r.u(1);
  }
  if (podvrstvy > 0) r.preskoc(2 * (8 - static_cast<int>(podvrstvy)));
  for (std::uint32_t i = 0; i < podvrstvy; ++i) {
    if (p[i]) r.preskoc(88);
    if (u[i]) r.preskoc(8);
  }
  r.ue();
  const std::uint32_t chroma = r.ue();
  if (chroma == 3) r.preskoc(1);
  r.ue();
  r.ue();
  if (r.u(1)) {
    for (int i = 0; i < 4; ++i) r.ue();
  }
  const std::uint32_t jas = r.ue(), barva = r.ue();
  // Larger values would spill into the reserved bits next to them in the record. The empty result
  // makes NovyZapisovac store frames with their start codes.
  if (r.chyba() || chroma > 3 || jas > 7 || barva > 7) return {};
  Bajty b{1};
  pripoj(b, profil);
  // The last two bytes are the packed layer count, nesting flag and length size, then the number
  // of arrays. One layer with nesting gives 1 << 3 | 1 << 2 | 3 = 0F.
  pripoj(b, Bajty{0xF0, 0x00, 0xFC, static_cast<std::uint8_t>(0xFC | chroma), static_cast<std::uint8_t>(0xF8 | jas),
                  static_cast<std::uint8_t>(0xF8 | barva), 0x00, 0x00,
                  static_cast<std::uint8_t>(((podvrstvy + 1) << 3) | (vnoreni << 2) | 3), 3});
  // Not marked complete (array_completeness 0): every key frame keeps its own parameter sets.
  for (int t = 0; t < 3; ++t) {
    b.push_back(static_cast<std::uint8_t>(32 + t));
    u16(b, sady[t].size());
    for (const auto& n : sady[t]) {
      u16(b, n.size());
      pripoj(b, n);
    }
  }
  return b;
}

}  // namespace

Bajty idBajty(std::uint32_t id) {
  Bajty b;
  zaklad::Zapisovac(b).u32(id);
  // The ID already carries its length marker, so dropping the leading zeros is all the coding it
  // needs. Stopping at 3 keeps at least one byte.
  std::size_t nul = 0;
  while (nul < 3 && b[nul] == 0) ++nul;
  b.erase(b.begin(), b.begin() + static_cast<long>(nul));
  return b;
}

Vysledek<Bajty> delkaBajty(std::uint64_t delka) {
  for (int n = 1; n <= 8; ++n) {
    const std::uint64_t znacka = std::uint64_t{1} << (7 * n);
    // The strict bound leaves out the value with all bits set, which means an unknown size. So 126
    // fits one byte (FE), while 127 takes two (40 7F).
    if (delka < znacka - 1) {
      Bajty b;
      const std::uint64_t v = delka | znacka;
      for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
      return b;
    }
  }
  return zaklad::selhani("záznam: prvek je příliš dlouhý");
}

std::optional<std::string> ZjistiKodek(Pohled d) {
  std::optional<std::string> kodek;
  proNal(d, [&](std::size_t h) {
    const std::uint8_t c = d[h];
    // H.264 first: its IDR slice with nal_ref_idc 2 (45) reads as an HEVC PPS. An HEVC parameter set
    // of the base layer has the second header byte 01, which an H.264 slice (41, 45) rarely has.
    const int hevc = (c >> 1) & 0x3F;
    if (const int avc = c & 0x1F; !(c & 0x80) && (avc == 5 || avc == 7 || avc == 8)) {
      kodek = "h264";
    } else if (!(c & 0x80) && (hevc == 32 || hevc == 33 || hevc == 34) && h + 1 < d.size() && d[h + 1] == 0x01) {
      kodek = "hevc";
    }
    // A unit that settles nothing, such as an ordinary slice, lets the scan go on to the next one.
    return kodek.has_value();
  });
  return kodek;
}

std::optional<Rozmer> RozmerObrazu(Pohled d, std::string_view kodek) {
  const bool hevc = kodek == "hevc";
  std::optional<Rozmer> rozmer;
  proNal(d, [&](std::size_t h) {
    const std::uint8_t c = d[h];
    const bool sps = hevc ? ((c >> 1) & 0x3F) == 33 : (c & 0x1F) == 7;
    if (!sps) return false;
    Bity r(rbsp(d, h + (hevc ? 2 : 1)));
    rozmer = hevc ? rozmerHevc(r) : rozmerH264(r);
    // The first SPS decides, even when it could not be read; later ones are not tried.
    return true;
  });
  return rozmer;
}

Vysledek<Zapisovac> NovyZapisovac(Vystup w, std::string_view kodek, int sirka, int vyska, Pohled prvni) {
  if (kodek != "h264" && kodek != "hevc") return zaklad::selhani(fmt::format("záznam: neznámý kodek {}", kodek));
  if (sirka <= 0 || vyska <= 0) {
    sirka = vychoziSirka;
    vyska = vychoziVyska;
  }
  // With the parameter sets declared, players expect the frames' NAL units with length prefixes.
  const Bajty soukrome = kodek == "hevc" ? hvcC(prvni) : avcC(prvni);
  const auto [h, misto] = hlavicka(kodek, sirka, vyska, soukrome);
  // The sink is used here before it is moved into the writer, so a failed header leaves no writer
  // behind.
  if (auto r = w(h); !r) return zaklad::selhani(r.error());
  Zapisovac z(std::move(w));
  // Must agree with the header: length prefixes only when the codec private data were declared,
  // start codes otherwise.
  z.delky_ = !soukrome.empty();
  z.mistoDelky_ = misto;
  return z;
}

std::optional<Prepis> Zapisovac::Delka() const {
  // konec_ grows only in Dopis, so blocks still waiting in the open cluster do not count yet.
  if (konec_ <= 0) return std::nullopt;
  return Prepis{mistoDelky_, prvekDelky(konec_)};
}

std::int64_t Zapisovac::DelkaMs() const { return static_cast<std::int64_t>(std::ceil(konec_)); }

Vysledek<void> Zapisovac::Obraz(std::int64_t cas, bool klicovy, Pohled data) {
  // A frame earlier than the last one is raised to its time: 1000 after 1099 is stored as 1099.
  if (maObraz_ && cas < posledniObraz_) cas = posledniObraz_;
  posledniObraz_ = cas;
  maObraz_ = true;
  // A key frame starts a new cluster once the open one spans a second: with a start at 100, one at
  // 1099 stays and one at 1100 opens the next.
  const bool vynutit = !maCluster_ || (klicovy && cas - clusterCas_ >= 1000);
  return blok(1, cas, static_cast<double>(cas), klicovy, vynutit, data, delky_);
}

Vysledek<void> Zapisovac::Zvuk(std::int64_t cas, Pohled data) {
  // Sound never forces a cluster open, so the first one has to come from a video frame.
  if (!maObraz_) return zaklad::ok();
  if (maZvuk_ && cas < posledniZvuk_) cas = posledniZvuk_;
  posledniZvuk_ = cas;
  maZvuk_ = true;
  // The end follows from the byte count: 1920 bytes / 96 = 20 ms. Each sound block is marked as a
  // key block.
  return blok(2, cas, static_cast<double>(cas) + static_cast<double>(data.size()) / bajtuZvukuZaMs, true, false, data);
}

Vysledek<void> Zapisovac::blok(std::uint8_t stopa, std::int64_t cas, double konec, bool klicovy, bool vynutit,
                               Pohled data, bool sDelkami) {
  std::vector<std::pair<std::size_t, std::size_t>> nal;
  std::size_t velikost = data.size();
  if (sDelkami) {
    nal = jednotky(data);
    velikost = 0;
    // Each start code is replaced by a 4-byte length, so the size has to be summed up before the
    // block's header can be written.
    for (const auto& [od, po] : nal) velikost += 4 + (po - od);
  }
  // The 4 extra bytes are the track number, the 16-bit time and the flags. A failure here comes
  // before any change to the cluster.
  auto delka = delkaBajty(std::uint64_t{velikost} + 4);
  if (!delka) return zaklad::selhani(delka.error());
  std::int64_t rel = cas - clusterCas_;
  // The relative time must fit a signed 16-bit field; the limits stay well inside it and let sound
  // lie before the cluster's start. maCluster_ is tested first because the buffer is shorter than
  // the reserve when no cluster is open, and the subtraction would wrap.
  if (vynutit ||
      (maCluster_ && (rel < -30'000 || rel > 4'999 || cluster_.size() - rezerva + velikost > stropClusteru))) {
    // If the old cluster cannot be written, this block is not added either and no cluster is open.
    if (auto r = Dopis(); !r) return r;
    clusterCas_ = cas;
    maCluster_ = true;
    rel = 0;
    cluster_.assign(rezerva, 0);
  }
  // Sound may end after a later video frame, so the latest end is kept, not the last one.
  konecClusteru_ = std::max(konecClusteru_, konec);
  cluster_.push_back(0xA3);
  pripoj(cluster_, *delka);
  cluster_.push_back(static_cast<std::uint8_t>(0x80 | stopa));
  zaklad::Zapisovac(cluster_).i16(static_cast<std::int16_t>(rel));
  cluster_.push_back(klicovy ? 0x80 : 0x00);
  if (!sDelkami) {
    pripoj(cluster_, data);
    return zaklad::ok();
  }
  for (const auto& [od, po] : nal) {
    zaklad::Zapisovac(cluster_).u32(static_cast<std::uint32_t>(po - od));
    pripoj(cluster_, data.subspan(od, po - od));
  }
  return zaklad::ok();
}

Vysledek<void> Zapisovac::Dopis() {
  if (!maCluster_) return zaklad::ok();
  // The state is reset before anything can fail, so a cluster that was refused is not tried again.
  maCluster_ = false;
  const double konec = std::exchange(konecClusteru_, 0.0);
  const Bajty cas = prvekCislo(0xE7, static_cast<std::uint64_t>(clusterCas_));
  auto delka = delkaBajty(cas.size() + cluster_.size() - rezerva);
  if (!delka) {
    cluster_.clear();
    return zaklad::selhani(delka.error());
  }
  const Bajty cela = spoj({idBajty(0x1F43B675), *delka, cas});
  // Puts the cluster's header right up against the first block. With a 1-byte size and a Timestamp
  // of 3 bytes it takes 4 + 1 + 3 = 8 and starts at 16; the longest, 4 + 8 + 10 = 22, still fits
  // the reserve.
  const std::size_t od = rezerva - cela.size();
  std::memcpy(cluster_.data() + od, cela.data(), cela.size());
  // The sink gets a view into the buffer, which is cleared right after, so it must use or copy the
  // bytes before it returns.
  auto r = w_(Pohled(cluster_).subspan(od));
  cluster_.clear();
  if (r) konec_ = std::max(konec_, konec);
  return r;
}

}  // namespace nahravani
