#include "zvuk/zvuk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "zaklad/fronta.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "testy/pulse.hpp"
#include "zaklad/log.hpp"
#include "zvuk/prevod.hpp"

namespace zvuk {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// ---------- conversion and ring ----------

// Feeds frames until the first batch is out; returns the batch and how many frames it took.
std::pair<std::vector<std::int16_t>, int> prvniDavka(int vzorkovani, const std::function<float(int)>& hodnota) {
  std::vector<std::int16_t> davka;
  Prevzorkovac p(vzorkovani, [&](Prevzorkovac::Davka d) {
    if (davka.empty()) davka.assign(d.begin(), d.end());
  });
  int snimku = 0;
  while (davka.empty() && snimku < 100'000) p.snimek(hodnota(snimku++));
  return {davka, snimku};
}

TEST(Prevod, Pri48kHzJedenVystupNaSnimekZPrumeruKanalu) {
  auto [davka, snimku] = prvniDavka(48'000, [](int i) {
    const float kanaly[2] = {i * 0.001f - 0.5f, 0.25f};
    return Prevzorkovac::prumer(kanaly, 2);
  });
  ASSERT_EQ(davka.size(), VzorkuDavky);
  EXPECT_EQ(snimku, 960);
  for (int i = 0; i < 960; i += 97) {
    const float ocekavano = ((i * 0.001f - 0.5f) + 0.25f) / 2;
    EXPECT_EQ(davka[i], static_cast<std::int16_t>(ocekavano * 32767.0f)) << i;
  }
}

TEST(Prevod, Pri44100HzStereo960VystupuZ882Snimku) {
  auto [davka, snimku] = prvniDavka(44'100, [](int i) {
    const float kanaly[2] = {std::sin(i * 0.05f), std::sin(i * 0.05f)};
    return Prevzorkovac::prumer(kanaly, 2);
  });
  ASSERT_EQ(davka.size(), VzorkuDavky);
  EXPECT_NEAR(snimku, 882, 1);
  // A long run keeps the rate: 44,100 frames give 48,000 samples.
  int vystupu = 0;
  Prevzorkovac p(44'100, [&](Prevzorkovac::Davka d) { vystupu += static_cast<int>(d.size()); });
  for (int i = 0; i < 44'100; ++i) p.snimek(0.1f);
  EXPECT_NEAR(vystupu, 48'000, 960);
}

TEST(Prevod, MezeTichoACelaCislaAOrez) {
  const std::int16_t plne[2] = {32767, 32767}, opacne[2] = {16384, -16384};
  EXPECT_FLOAT_EQ(Prevzorkovac::prumer(opacne, 2), 0.0f);
  EXPECT_NEAR(Prevzorkovac::prumer(plne, 2), 1.0f, 1e-4);
  struct Pripad {
    float vstup;
    std::int16_t vystup;
  } pripady[] = {{0.0f, 0}, {1.5f, 32767}, {-3.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383}};
  for (const auto& p : pripady) {
    auto [davka, snimku] = prvniDavka(48'000, [&](int) { return p.vstup; });
    ASSERT_EQ(davka.size(), VzorkuDavky);
    EXPECT_EQ(davka[500], p.vystup) << p.vstup;
  }
}

TEST(Kruh, PlnyKruhZahodiNovePrebytky) {
  Kruh k;
  std::vector<std::int16_t> vzorky(23'000, 7);
  k.zapis(vzorky);
  std::vector<std::int16_t> dalsi(1'500, 9);  // 3,000 bytes
  k.zapis(dalsi);
  EXPECT_EQ(k.naplneni(), 24'000u);
  EXPECT_EQ(k.zahozeno(), 500);
  std::vector<std::int16_t> ven(24'000);
  k.precti(ven);
  EXPECT_EQ(ven[22'999], 7);
  EXPECT_EQ(ven[23'000], 9);
  EXPECT_EQ(ven[23'999], 9);
  EXPECT_EQ(k.doslaData(), 0);
}

TEST(Smesovac, MichaVKrokuAOpozdilceDohani) {
  Smesovac s(4);
  std::vector<float> ven;
  auto vydej = [&] {
    ven.clear();
    s.vydej([&](float h) { ven.push_back(h); });
    return ven;
  };
  struct Krok {
    std::vector<std::pair<std::uint32_t, float>> prislo;
    std::optional<std::uint32_t> odchazi;
    std::vector<float> ven;
    const char* proc;
  };
  const std::vector<Krok> kroky = {
      {{{1, 1}, {1, 2}, {7, 10}}, {}, {11}, "only what both have"},
      {{{7, 20}, {7, 30}}, {}, {22}, "the late one catches up"},
      {{{1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}}, {}, {33, 4}, "a lag past 4 frames counts as silence"},
      {{}, {}, {}, "nothing new: the rest waits"},
      {{}, 1, {}, "a source gone: its rest still waits for the other"},
      {{{7, 1}}, {}, {6}, "and goes out in step with it"},
      {{}, 7, {6, 7, 8}, "the last one gone: the rest goes out"},
      {{{9, 0.5f}}, {}, {0.5f}, "a new one alone"},
  };

  for (const Krok& k : kroky) {
    for (auto [z, h] : k.prislo) s.pridej(z, h);
    if (k.odchazi) s.odeber(*k.odchazi);
    EXPECT_EQ(vydej(), k.ven) << k.proc;
  }
}

TEST(Kruh, CteniPresKonecANedostatek) {
  Kruh k;
  std::vector<std::int16_t> a(20'000, 1);
  k.zapis(a);
  std::vector<std::int16_t> ven(20'000);
  k.precti(ven);
  std::vector<std::int16_t> b(10'000);
  for (int i = 0; i < 10'000; ++i) b[i] = static_cast<std::int16_t>(i);
  k.zapis(b);  // wraps past the end of the ring
  std::vector<std::int16_t> vic(10'100, -1);
  k.precti(vic);
  for (int i : {0, 3'999, 4'000, 9'999}) EXPECT_EQ(vic[i], i);
  EXPECT_EQ(vic[10'000], 0);
  EXPECT_EQ(vic[10'099], 0);
  EXPECT_EQ(k.doslaData(), 1);
  EXPECT_EQ(k.naplneni(), 0u);
}

// ---------- against a PulseAudio daemon ----------

using testy::PulseServer;

using testy::bezTicha;
using testy::ton;
using testy::zvukovyUsek;

using testy::ZachytLogu;

// A log line without the time stamp ("2006/01/02 15:04:05 ").
auto radek(const std::string& text) {
  return AllOf(::testing::ContainsRegex("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "),
               ::testing::EndsWith(" " + text + "\n"));
}

// Batches of the capture, as sample vectors.
struct Sberac {
  zaklad::Fronta<zaklad::Bajty> davky{100'000};
  std::atomic<bool> zastaveno = false;  // set by the test once the stop returned
  std::atomic<int> poZastaveni = 0;
  std::mutex m;
  std::set<pid_t> vlakna;  // the threads that delivered batches
  ObsluhaDavky obsluha() {
    return [this](zaklad::Bajty b) {
      if (zastaveno) ++poZastaveni;
      {
        std::lock_guard l(m);
        vlakna.insert(gettid());
      }
      davky.zkusPoslat(std::move(b));
    };
  }
  // Every thread that delivered a batch has ended: no further batch can come.
  bool vlaknaSkoncila() {
    std::lock_guard l(m);
    return std::ranges::none_of(
        vlakna, [](pid_t t) { return std::filesystem::exists("/proc/self/task/" + std::to_string(t)); });
  }
  std::vector<std::int16_t> vzorky(std::size_t pocetDavek) {
    std::vector<std::int16_t> v;
    for (std::size_t i = 0; i < pocetDavek; ++i) {
      auto b = davky.prijmi(3s);
      if (!b) break;
      EXPECT_EQ(b->size(), BajtuDavky);
      for (std::size_t j = 0; j + 1 < b->size(); j += 2)
        v.push_back(static_cast<std::int16_t>((*b)[j] | ((*b)[j + 1] << 8)));
    }
    return v;
  }
};

struct FormatVystupu {
  std::string jmeno;
  std::string parametry;
  std::string radekFormatu;
  bool prevzorkovani;
};

class OdposlechVystupu : public ::testing::TestWithParam<FormatVystupu> {};

TEST_P(OdposlechVystupu, TonZVystupuPrijdeJako48kHzMono) {
  PulseServer server(GetParam().parametry);
  ASSERT_TRUE(server.pripraven());
  ZachytLogu log;
  Sberac sber;
  ASSERT_TRUE(Snimej(sber.obsluha()));
  std::optional<testy::HrajeTon> hraje(std::in_place, 1000, 0.5);
  const auto v = sber.vzorky(100);  // 2 s
  hraje.reset();
  Zastav();
  sber.zastaveno = true;
  const auto usek = zvukovyUsek(v, 24'000);
  ASSERT_FALSE(usek.empty()) << "the tone was not captured";
  // The player may glitch on a loaded machine; the capture must not lose stretches of its own.
  const auto zvuk = bezTicha(usek);
  EXPECT_GT(zvuk.size(), usek.size() * 9 / 10);
  const auto [hz, spicka] = testy::rozborZvuku(zvuk);
  EXPECT_NEAR(hz, 1000, 20);
  EXPECT_NEAR(spicka, 16383, 1600);
  EXPECT_THAT(log.radky(), Contains(radek(GetParam().radekFormatu)));
  EXPECT_EQ(std::ranges::count_if(log.radky(), [](const std::string& r) { return r.find("převzorkovávám") != r.npos; }),
            GetParam().prevzorkovani ? 1 : 0);
  // After the stop no batch reaches the handler: none came since, up to the end of every thread
  // that delivered one.
  EXPECT_TRUE(testy::pockej([&] { return sber.vlaknaSkoncila(); }));
  EXPECT_EQ(sber.poZastaveni, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formaty, OdposlechVystupu,
    ::testing::Values(FormatVystupu{"s16_44100_stereo", "rate=44100 channels=2 format=s16le",
                                    "zvuk: odposlech 44100 Hz, 2 kanálů, 16 bitů (celočíselný), buzení událostí=1",
                                    true},
                      FormatVystupu{"float_48000_mono", "rate=48000 channels=1 format=float32le",
                                    "zvuk: odposlech 48000 Hz, 1 kanálů, 32 bitů (plovoucí), buzení událostí=1", false},
                      FormatVystupu{"s32_96000_6kanalu", "rate=96000 channels=6 format=s32le",
                                    "zvuk: odposlech 96000 Hz, 6 kanálů, 16 bitů (celočíselný), buzení událostí=1",
                                    true}),
    [](const auto& i) { return i.param.jmeno; });

TEST(Prehravani, DavkyZniNaVystupuACitaceSeHybou) {
  PulseServer server;
  ASSERT_TRUE(server.pripraven());
  ZachytLogu log;
  testy::KlientZvuku nahravac(true, "vystup.monitor");
  ASSERT_TRUE(nahravac.ok());
  ASSERT_TRUE(server.pockejNaNizkouLatenci());
  ASSERT_TRUE(Prehravej());
  // The server may cut the 200 ms it was asked for; the line tells what it gave.
  EXPECT_THAT(log.radky(),
              Contains(::testing::ContainsRegex(" zvuk: přehrávání spuštěno, vyrovnávka [0-9]+ vzorků\n")));
  std::jthread hrac([&] {
    const auto zacatek = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < 75; ++i) {  // at the pace batches arrive from a transmitter
      const auto t = ton(440, 0.5, 960, i * 960);
      Prehraj(zaklad::Pohled(reinterpret_cast<const std::uint8_t*>(t.data()), t.size() * 2));
      std::this_thread::sleep_until(zacatek + (i + 1) * 20ms);
    }
  });
  const auto usek = zvukovyUsek(nahravac.cti(48'000 * 2), 24'000);
  hrac.join();
  ASSERT_FALSE(usek.empty()) << "nothing played";
  // A loaded machine may glitch a batch now and then; sound that stops and starts is a fault.
  const auto zvuk = bezTicha(usek);
  EXPECT_GT(zvuk.size(), usek.size() * 9 / 10);
  const auto [hz, spicka] = testy::rozborZvuku(zvuk);
  EXPECT_NEAR(hz, 440, 10);
  EXPECT_NEAR(spicka, 16383, 1600);
  EXPECT_EQ(StavPrehravani(), (std::pair{0, 0}));

  // A second of sound at once: the ring takes what room it has (at most half a second, less what
  // still waits from the tone) and counts the rest.
  const auto sekunda = ton(440, 0.5, 48'000);
  Prehraj(zaklad::Pohled(reinterpret_cast<const std::uint8_t*>(sekunda.data()), sekunda.size() * 2));
  const auto [zahozeno, doslo] = StavPrehravani();
  EXPECT_GE(zahozeno, 24'000);
  EXPECT_LE(zahozeno, 24'000 + 4'800);
  EXPECT_EQ(doslo, 0);
  // Starting again while it plays changes nothing.
  ASSERT_TRUE(Prehravej());
  EXPECT_EQ(StavPrehravani().first, zahozeno);
  PrestanPrehravat();
  EXPECT_THAT(log.radky(),
              Contains(radek(fmt::format("zvuk: přehrávání končí, zahozeno {} vzorků, 0× došla data", zahozeno))));
  // After the end batches are lost without being counted.
  Prehraj(zaklad::Pohled(reinterpret_cast<const std::uint8_t*>(sekunda.data()), sekunda.size() * 2));
  EXPECT_EQ(StavPrehravani(), (std::pair{zahozeno, 0}));
  // A new start begins with zero counters.
  ASSERT_TRUE(Prehravej());
  EXPECT_EQ(StavPrehravani(), (std::pair{0, 0}));
  PrestanPrehravat();
}

TEST(Ztlumeni, ZtlumiAVratiVychoziVystup) {
  PulseServer server;
  ASSERT_TRUE(server.pripraven());
  ASSERT_FALSE(server.ztlumeny());
  EXPECT_EQ(JeZtlumeno(), (std::pair{false, true}));
  ASSERT_TRUE(Ztlum(true));
  EXPECT_TRUE(server.ztlumeny());
  EXPECT_EQ(JeZtlumeno(), (std::pair{true, true}));
  ASSERT_TRUE(Ztlum(false));
  EXPECT_FALSE(server.ztlumeny());
  EXPECT_EQ(JeZtlumeno(), (std::pair{false, true}));
}

// A capture running on a server of its own, its log caught.
class Odposlouchavani : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.pripraven());
    ASSERT_TRUE(Snimej(sber.obsluha()));
  }
  void TearDown() override { Zastav(); }
  bool radekPrisel(std::string_view kus) {
    return testy::pockej(
        [&] {
          return std::ranges::any_of(log.radky(),
                                     [&](const std::string& r) { return r.find(kus) != std::string::npos; });
        },
        5s);
  }

  PulseServer server;
  ZachytLogu log;
  Sberac sber;
};

// Where the server mutes in software, the output's monitor falls silent with it; the capture then
// records each player on its own and mixes them, also players that start while the output is muted.
TEST_F(Odposlouchavani, SlysiPrehravaceIPriZtlumenemVystupu) {
  const double plna = 0.3 * 32767;
  auto zni = [&](const std::vector<std::int16_t>& v, std::initializer_list<double> tony) {
    return std::ranges::all_of(tony, [&](double hz) { return testy::amplitudaNa(v, hz) > plna * 0.7; });
  };
  // A whole second of capture from when the batches coming from now on carry `tony`: a switch of
  // what is recorded reaches the batches a moment after its log line.
  auto vterinaSTony = [&](std::initializer_list<double> tony) {
    while (sber.davky.zkusPrijmout()) {}
    EXPECT_TRUE(testy::pockej([&] { return zni(sber.vzorky(10), tony); }, 15s, 0ms)) << "tóny se neozvaly";
    return sber.vzorky(50);
  };

  testy::HrajeTon a(1000, 0.3);
  std::optional<testy::HrajeTon> b;  // starts while the output is muted
  auto v = vterinaSTony({1000});
  EXPECT_GT(testy::amplitudaNa(v, 1000), plna * 0.7);

  ASSERT_TRUE(Ztlum(true));
  ASSERT_TRUE(radekPrisel("zvuk: výstup je ztlumený, odposlouchávám jednotlivé přehrávače"));
  v = vterinaSTony({1000});
  EXPECT_GT(testy::amplitudaNa(v, 1000), plna * 0.7) << "ztlumený výstup: odposlech ohluchl";
  // The new player is picked up while the output stays muted.
  b.emplace(440, 0.3);
  v = vterinaSTony({1000, 440});
  EXPECT_GT(testy::amplitudaNa(v, 1000), plna * 0.7) << testy::amplitudaNa(v, 440);
  EXPECT_GT(testy::amplitudaNa(v, 440), plna * 0.7) << testy::amplitudaNa(v, 1000);
  EXPECT_LT(testy::amplitudaNa(v, 700), plna * 0.1);

  ASSERT_TRUE(Ztlum(false));
  ASSERT_TRUE(radekPrisel("zvuk: výstup zase zní, odposlouchávám celý výstup"));
  v = vterinaSTony({1000, 440});
  EXPECT_GT(testy::amplitudaNa(v, 1000), plna * 0.7);
  EXPECT_GT(testy::amplitudaNa(v, 440), plna * 0.7);
}

TEST(BezServeru, StartySelzouSTextem) {
  testy::Promenna server("PULSE_SERVER", "unix:/nonexistent/vorlanex-pulse");
  ZachytLogu log;
  auto s = Snimej([](zaklad::Bajty) {});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().text(), StartsWith("výčet zvukových zařízení nevznikl (0x"));
  auto p = Prehravej();
  ASSERT_FALSE(p);
  EXPECT_THAT(p.error().text(), StartsWith("výčet zvukových zařízení nevznikl (0x"));
  EXPECT_THAT(log.radky(), Not(Contains(HasSubstr("zvuk: přehrávání končí"))));
  auto z = Ztlum(true);
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().text(), "ovládání hlasitosti nedostupné");
  EXPECT_EQ(JeZtlumeno(), (std::pair{false, false}));
  const std::vector<std::uint8_t> davka(1'920, 1);
  Prehraj(davka);
  EXPECT_EQ(StavPrehravani(), (std::pair{0, 0}));
}

TEST(Odposlech, StartPoZastaveniCoNestihloSelzeNeboOpravduBezi) {
  PulseServer server;
  ASSERT_TRUE(server.pripraven());
  ZachytLogu log;
  // A handler that blocks the capture thread until the test lets it go.
  testy::Zadrzeni d;
  ASSERT_TRUE(Snimej([drz = d.drz()](zaklad::Bajty) { drz(); }));
  ASSERT_TRUE(testy::pockej([&] { return d.drzi(); }));
  Zastav();
  EXPECT_THAT(log.radky(), Contains(radek("⚠ zvuk: vlákno odposlechu se do 2 s neukončilo, nechávám ho být")));
  // The old thread still runs: a new start must not pretend to capture.
  Sberac sber;
  auto znovu = Snimej(sber.obsluha());
  ASSERT_FALSE(znovu);
  EXPECT_EQ(znovu.error().text(), "předchozí odposlech se ještě neukončil");
  // Once it has ended, a start really captures.
  d.pust();
  ASSERT_TRUE(testy::pockej([&] { return Snimej(sber.obsluha()).has_value(); }, 10s, 50ms));
  EXPECT_TRUE(sber.davky.prijmi(3s)) << "no batch after the restart";
  Zastav();
}

TEST(Odposlech, PoZtrateServeruStartOpravduZacne) {
  Sberac sber;
  {
    PulseServer prvni;
    ASSERT_TRUE(prvni.pripraven());
    ZachytLogu log;
    ASSERT_TRUE(Snimej(sber.obsluha()));
    ASSERT_TRUE(sber.davky.prijmi(3s));
    EXPECT_TRUE(Snima());
    prvni.zastav();
    // The end is noticed and told, not left as silence.
    EXPECT_TRUE(testy::pockej([] { return !Snima(); }));
    EXPECT_THAT(
        log.radky(),
        Contains(::testing::ContainsRegex(" ⚠ zvuk: odposlech skončil: zvukový server odpadl \\(0x[0-9A-F]{8}\\)\n$")));
  }
  while (sber.davky.zkusPrijmout()) {}
  PulseServer druhy;
  ASSERT_TRUE(druhy.pripraven());
  ASSERT_TRUE(Snimej(sber.obsluha()));
  EXPECT_TRUE(sber.davky.prijmi(3s)) << "the start reported success but nothing is captured";
  Zastav();
}

// What the machine plays goes to its default output: a new default is followed.
TEST_F(Odposlouchavani, SledujeNovyVychoziVystup) {
  ASSERT_TRUE(sber.davky.prijmi(3s));
  ASSERT_EQ(
      testy::spustPrikaz({"pactl", "load-module", "module-null-sink", "sink_name=druhy", "rate=48000", "channels=1"}),
      0);
  ASSERT_EQ(testy::spustPrikaz({"pactl", "set-default-sink", "druhy"}), 0);
  EXPECT_TRUE(radekPrisel(" zvuk: výchozí výstup je teď druhy, odposlouchávám ho\n"));
  EXPECT_TRUE(Snima());
  while (sber.davky.zkusPrijmout()) {}
  std::optional<testy::HrajeTon> hraje(std::in_place, 1000, 0.5);
  const auto v = sber.vzorky(100);
  hraje.reset();
  const auto usek = zvukovyUsek(v, 24'000);
  ASSERT_FALSE(usek.empty()) << "the tone on the new default output was not captured";
  EXPECT_NEAR(testy::rozborZvuku(bezTicha(usek)).first, 1000, 20);
}

}  // namespace
}  // namespace zvuk
