#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "nahravani/zapisovac.hpp"
#include "nahravani/zkousky_test.hpp"
#include "testy/prostredi.hpp"

namespace nahravani {
namespace {

using zaklad::Bajty;

// A writer into memory that remembers each write.
struct Pamet {
  std::vector<std::string> zapisy;
  bool selhej = false;
  Vystup vystup() {
    return [this](zaklad::Pohled p) -> zaklad::Vysledek<void> {
      if (selhej) return zaklad::selhani("disk je plný");
      zapisy.emplace_back(zaklad::jakoText(p));
      return zaklad::ok();
    };
  }
  std::string vse() const {
    std::string s;
    for (const auto& z : zapisy) s += z;
    return s;
  }
};

std::string hex(std::string_view s) {
  std::string r;
  for (unsigned char c : s) r += fmt::format("{}{:02X}", r.empty() ? "" : " ", c);
  return r;
}

Bajty bajty(std::initializer_list<int> b) {
  Bajty r;
  for (int x : b) r.push_back(static_cast<std::uint8_t>(x));
  return r;
}

TEST(Zapisovac, Hlavicka) {
  struct {
    const char* kodek;
    int sirka, vyska;
    std::size_t delka;
    const char* video;  // the Video element
  } pripady[] = {
      {"h264", 0, 0, 193, "E0 88 B0 82 07 80 BA 82 04 38"},
      {"hevc", 1280, 720, 194, "E0 88 B0 82 05 00 BA 82 02 D0"},
      {"h264", 160, 90, 191, "E0 86 B0 81 A0 BA 81 5A"},
  };
  for (const auto& p : pripady) {
    Pamet m;
    ASSERT_TRUE(NovyZapisovac(m.vystup(), p.kodek, p.sirka, p.vyska)) << p.kodek;
    ASSERT_EQ(m.zapisy.size(), 1u);
    const std::string& h = m.zapisy[0];
    EXPECT_EQ(h.size(), p.delka) << p.kodek;
    EXPECT_EQ(hex(h.substr(0, 9)), "1A 45 DF A3 A3 42 86 81 01");
    EXPECT_EQ(hex(h.substr(40, 12)), "18 53 80 67 01 FF FF FF FF FF FF FF");
    // The Info keeps an 11-byte Void where the Duration goes at the end.
    EXPECT_EQ(hex(h.substr(52, 23)), "15 49 A9 66 A8 2A D7 B1 83 0F 42 40 EC 89 00 00 00 00 00 00 00 00 00");
    EXPECT_NE(hex(h).find(p.video), std::string::npos) << hex(h);
    EXPECT_NE(hex(h).find("B5 88 40 E7 70 00 00 00 00 00 9F 81 01 62 64 81 10"), std::string::npos);
  }
  Pamet m;
  auto spatny = NovyZapisovac(m.vystup(), "vp9", 0, 0);
  ASSERT_FALSE(spatny);
  EXPECT_EQ(spatny.error().text(), "záznam: neznámý kodek vp9");
  EXPECT_TRUE(m.zapisy.empty());
  m.selhej = true;
  auto plny = NovyZapisovac(m.vystup(), "h264", 0, 0);
  ASSERT_FALSE(plny);
  EXPECT_EQ(plny.error().text(), "disk je plný");
}

TEST(Zapisovac, DelkyPrvku) {
  struct {
    std::uint64_t delka;
    const char* bajty;  // nullptr: too long
  } pripady[] = {
      {0, "80"},
      {126, "FE"},
      {127, "40 7F"},
      {16382, "7F FE"},
      {16383, "20 3F FF"},
      {2097150, "3F FF FE"},
      {2097151, "10 1F FF FF"},
      {(std::uint64_t{1} << 56) - 2, "01 FF FF FF FF FF FF FE"},
      {(std::uint64_t{1} << 56) - 1, nullptr},
  };
  for (const auto& p : pripady) {
    auto d = delkaBajty(p.delka);
    if (!p.bajty) {
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().text(), "záznam: prvek je příliš dlouhý");
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(hex(zaklad::jakoText(*d)), p.bajty) << p.delka;
  }
  EXPECT_EQ(hex(zaklad::jakoText(idBajty(0xA3))), "A3");
  EXPECT_EQ(hex(zaklad::jakoText(idBajty(0x2AD7B1))), "2A D7 B1");
}

TEST(Zapisovac, Kodek) {
  struct {
    Bajty data;
    const char* kodek;  // nullptr: none
  } pripady[] = {
      {bajty({0, 0, 0, 1, 0x67}), "h264"},
      {bajty({0, 0, 1, 0x40, 0x01}), "hevc"},
      {bajty({0, 0, 1, 0x65}), "h264"},
      {bajty({0, 0, 1, 0x45, 0x88, 0x84}), "h264"},                       // IDR with nal_ref_idc 2, not an HEVC PPS
      {bajty({0, 0, 1, 0x41, 0x9A, 0x02, 0, 0, 1, 0x25, 0x88}), "h264"},  // a slice, then IDR; not an HEVC VPS
      {bajty({0, 0, 1, 0x41, 0x9A, 0x02}), nullptr},
      {bajty({0, 0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 1, 0x42, 0x01}), "hevc"},  // AUD, SPS
      {bajty({0, 0, 1, 0x40}), nullptr},                                     // cut after the first header byte
      {bajty({0, 0, 1, 0x26, 0x01, 0, 0, 1, 0x68}), "h264"},                 // an HEVC slice first: the scan goes on
      {bajty({0, 0, 1, 0x21, 0x9A, 0, 0, 1, 0x09}), nullptr},
      {bajty({0, 0, 1}), nullptr},
      {bajty({0x67, 0x40, 0x01}), nullptr},
  };
  for (const auto& p : pripady) {
    auto k = ZjistiKodek(p.data);
    EXPECT_EQ(k.has_value(), p.kodek != nullptr) << hex(zaklad::jakoText(p.data));
    if (k && p.kodek) { EXPECT_EQ(*k, p.kodek); }
  }
}

TEST(Zapisovac, Clustery) {
  Pamet m;
  auto z = NovyZapisovac(m.vystup(), "h264", 0, 0);
  ASSERT_TRUE(z);
  EXPECT_FALSE(z->Delka());  // nothing written has a length yet
  const Bajty snimek(10, 1), velky((8u << 20) + 1, 2);
  ASSERT_TRUE(z->Zvuk(0, snimek));  // before any video: dropped
  ASSERT_TRUE(z->Obraz(100, true, snimek));
  ASSERT_TRUE(z->Zvuk(90, snimek));
  ASSERT_TRUE(z->Zvuk(80, snimek));            // earlier than the last sound: raised to 90
  ASSERT_TRUE(z->Obraz(1099, true, snimek));   // 999 ms after the start: same cluster
  ASSERT_TRUE(z->Obraz(1000, false, snimek));  // earlier than the last frame: raised to 1099
  ASSERT_TRUE(z->Obraz(1100, true, snimek));   // 1000 ms: a new cluster
  ASSERT_TRUE(z->Obraz(6099, false, snimek));
  EXPECT_EQ(m.zapisy.size(), 2u);              // header and the first cluster only
  ASSERT_TRUE(z->Obraz(6100, false, snimek));  // 5000 ms: a new cluster, still not a key frame
  ASSERT_TRUE(z->Zvuk(6000, snimek));          // sound may lie before its cluster's start
  ASSERT_TRUE(z->Obraz(6133, false, velky));   // over 8 MiB: alone in its cluster
  ASSERT_TRUE(z->Obraz(6166, false, snimek));
  ASSERT_TRUE(z->Dopis());
  ASSERT_TRUE(z->Dopis());  // nothing open: nothing written
  ASSERT_EQ(m.zapisy.size(), 6u);
  // The last frame's time (6166 ms) is later than the end of the last sound (6000 + 10 bytes).
  const auto delka = z->Delka();
  ASSERT_TRUE(delka);
  EXPECT_EQ(delka->poloha, 64u);
  EXPECT_EQ(hex(zaklad::jakoText(delka->bajty)), "44 89 88 40 B8 16 00 00 00 00 00");

  const auto c = zkousky::clustery(m.vse(), 193);
  ASSERT_EQ(c.size(), 5u);
  auto bloky = [](const zkousky::Cluster& c) {
    std::string s;
    for (const auto& b : c.bloky) s += fmt::format("{}:{}:{:02X}:{} ", b.stopa, b.rel, b.priznaky, b.delka);
    return s;
  };
  EXPECT_EQ(c[0].cas, 100u);
  EXPECT_EQ(bloky(c[0]), "1:0:80:10 2:-10:80:10 2:-10:80:10 1:999:80:10 1:999:00:10 ");
  EXPECT_EQ(c[1].cas, 1100u);
  EXPECT_EQ(bloky(c[1]), "1:0:80:10 1:4999:00:10 ");
  EXPECT_EQ(c[2].cas, 6100u);
  EXPECT_EQ(bloky(c[2]), "1:0:00:10 2:-100:80:10 ");
  EXPECT_EQ(c[3].cas, 6133u);
  EXPECT_EQ(bloky(c[3]), fmt::format("1:0:00:{} ", velky.size()));
  EXPECT_EQ(bloky(c[4]), "1:0:00:10 ");
}

TEST(Zapisovac, ChybaZapisuClusteru) {
  Pamet m;
  auto z = NovyZapisovac(m.vystup(), "h264", 0, 0);
  ASSERT_TRUE(z);
  const Bajty snimek(10, 1);
  ASSERT_TRUE(z->Obraz(0, true, snimek));
  m.selhej = true;
  auto r = z->Obraz(1000, true, snimek);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "disk je plný");
  m.selhej = false;
  ASSERT_TRUE(z->Dopis());  // the failed cluster is gone and the refused block was never added
  EXPECT_EQ(m.zapisy.size(), 1u);
}

// Real coded streams written as a recording: mkvinfo and ffprobe read them back with the picture's
// own size, the parameter sets as the track's codec private data, both tracks, and ffmpeg decodes
// every frame (stored with NAL lengths, as that codec private data requires).
TEST(Zapisovac, CtouSkutecneNastroje) {
  testy::DocasnaSlozka slozka;
  struct {
    const char* kodek;
    int sirka, vyska;
  } pripady[] = {{"h264", 1366, 768}, {"hevc", 640, 360}};
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.kodek);
    const auto snimky = zkousky::proud(p.kodek, 60, p.sirka, p.vyska, 30);
    ASSERT_EQ(snimky.size(), 60u);
    ASSERT_EQ(ZjistiKodek(snimky[0]), p.kodek);
    const auto rozmer = RozmerObrazu(snimky[0], p.kodek);
    ASSERT_TRUE(rozmer);
    EXPECT_EQ(*rozmer, (Rozmer{p.sirka, p.vyska}));

    const std::string cesta = slozka / fmt::format("{}.mkv", p.kodek);
    std::ofstream f(cesta, std::ios::binary);
    auto z = NovyZapisovac(
        [&](zaklad::Pohled d) -> zaklad::Vysledek<void> {
          f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
          return zaklad::ok();
        },
        p.kodek, rozmer->sirka, rozmer->vyska, snimky[0]);
    ASSERT_TRUE(z);
    const Bajty zvuk(1920, 0);
    for (std::size_t i = 0; i < snimky.size(); ++i) {
      const auto cas = static_cast<std::int64_t>(i * 1000 / 30);
      ASSERT_TRUE(z->Obraz(cas, zkousky::jeKlicovy(snimky[i], p.kodek), snimky[i]));
      if (i % 2 == 0) {
        ASSERT_TRUE(z->Zvuk(cas, zvuk));
        ASSERT_TRUE(z->Zvuk(cas + 20, zvuk));
        ASSERT_TRUE(z->Zvuk(cas + 40, zvuk));
      }
    }
    ASSERT_TRUE(z->Dopis());
    f.close();
    const auto delka = z->Delka();
    ASSERT_TRUE(delka);
    {
      std::fstream g(cesta, std::ios::binary | std::ios::in | std::ios::out);
      g.seekp(static_cast<std::streamoff>(delka->poloha));
      g.write(reinterpret_cast<const char*>(delka->bajty.data()), static_cast<std::streamsize>(delka->bajty.size()));
    }

    if (std::string_view(p.kodek) == "hevc") {
      // The header's VPS array is not marked complete: the key frames keep their own parameter sets.
      std::ifstream g(cesta, std::ios::binary);
      const std::string obsah((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
      const auto vps = obsah.find(std::string("\x40\x01", 2));
      ASSERT_TRUE(vps != std::string::npos && vps >= 5);
      EXPECT_EQ(static_cast<unsigned char>(obsah[vps - 5]), 0x20);
    }

    const std::string info = zkousky::vystupNastroje({"mkvinfo", cesta});
    EXPECT_NE(info.find(fmt::format("Pixel width: {}", p.sirka)), std::string::npos) << info;
    EXPECT_NE(info.find(fmt::format("Pixel height: {}", p.vyska)), std::string::npos);
    EXPECT_NE(info.find("A_PCM/INT/LIT"), std::string::npos);
    EXPECT_NE(info.find("Codec's private data: size "), std::string::npos) << info;
    // Up to the end of the last sound batch: 1933 + 40 + 20 ms.
    EXPECT_NE(info.find("Duration: 00:00:01.993000000"), std::string::npos) << info;
    EXPECT_EQ(zkousky::vystupNastroje(
                  {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1", cesta}),
              "duration=1.993000\n");

    const std::string probe = zkousky::vystupNastroje(
        {"ffprobe", "-v", "error", "-count_packets", "-show_entries",
         "stream=codec_name,width,height,sample_rate,channels,nb_read_packets", "-of", "compact=p=0", cesta});
    const std::string dekodovano =
        zkousky::vystupNastroje({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                                 "stream=nb_read_frames", "-of", "compact=p=0", cesta});
    EXPECT_EQ(dekodovano, "nb_read_frames=60\n");
    EXPECT_NE(probe.find(fmt::format("codec_name={}|width={}|height={}", p.kodek, p.sirka, p.vyska)), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("nb_read_packets=60"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=pcm_s16le|sample_rate=48000|channels=1|nb_read_packets=90"), std::string::npos)
        << probe;
  }
}

}  // namespace
}  // namespace nahravani
