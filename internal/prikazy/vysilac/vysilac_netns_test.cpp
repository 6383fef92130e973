// Quality regulation against a real link in a network namespace of the test's own, with
// nftables dropping packets: the transmitter's picture path (mailbox, pump, frame sender,
// regulation with its sampler) sends frames at the current rung's rate, and the receiver answers
// with telemetry built from the sequence numbers it sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/vysilac_linka.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "prikazy/vysilac/vysilac_regulace.hpp"
#include "testy/prostor.hpp"
#include "testy/zahazovani.hpp"
#include "zaklad/casovac.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using zaklad::tikej;

// What the receiver saw in the current second, taken whole at each tick: a frame that came
// between reading the count and the highest number would look lost, and one lost frame in a
// second is past the ladder's loss limit.
struct Prijem {
  std::mutex m;
  std::int64_t snimku = 0;
  std::int64_t nejvyssi = -1;
};

TEST(RegulaceNaLince, PridavaNaCisteLinceAUberePriZtratach) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::ZahazovaniUdp zahazovani;
  ASSERT_TRUE(zahazovani.ok());
  zkousky::novyStav();
  vynuluj(zakladyOdezvy());
  zapomenPraniPrenosu();
  kvalitaVysilace().Rung = startovniRung(prenos::KvalitaAuto);  // as the transmitter starts

  zkousky::Linka linka;
  ASSERT_TRUE(linka.spoj());
  zkousky::Zapisy z;

  // The receiver: sequence numbers in, "SL" out once a second.
  Prijem prijem;
  linka.protejsek("obraz")->onMessage([&](webrtc::Message& m) {
    if (auto s = prenos::Rozbal(m.data)) {
      std::lock_guard l(prijem.m);
      ++prijem.snimku;
      prijem.nejvyssi = std::max<std::int64_t>(prijem.nejvyssi, s->Hlavicka.Poradi);
    }
  });
  linka.ovladani->onMessage([](webrtc::Message& m) {
    if (auto t = prenos::RozbalTelemetrii(m.data)) prijmiTelemetrii(t->Odezva, t->ZtrataPromile, t->Snimku);
  });
  zaklad::Signal konec;
  std::jthread telemetrie([&] {
    std::int64_t minule = -1;
    tikej(zaklad::skutecneHodiny(), 1s, konec.token(), [&] {
      std::int64_t doslo = 0, nejvyssi = 0;
      {
        std::lock_guard l(prijem.m);
        doslo = std::exchange(prijem.snimku, 0);
        nejvyssi = prijem.nejvyssi;
      }
      const std::int64_t cekano = nejvyssi - minule;
      minule = nejvyssi;
      if (cekano <= 0) return true;
      const auto promile =
          static_cast<std::uint16_t>(std::clamp<std::int64_t>((cekano - doslo) * 1000 / cekano, 0, 1000));
      // On loopback the round trip is a millisecond or two, where any jitter looks like growth; the
      // link's story here is told by loss, so the round trip stays fixed.
      linka.protejsek("ovladani")->send(prenos::ZabalTelemetrii({20ms, promile, 30}));
      return true;
    });
  });

  // The transmitter.
  auto obraz = kanalZDatovehoKanalu(linka.obraz);
  std::atomic<bool> klicovy = true;
  OdesilatelSnimku odesilatel(obraz, zaklad::skutecneHodiny(), z.log);
  odesilatel.PozadejKlicovy = [&] { return klicovy = true; };
  odesilatel.CasyStartu = nullptr;
  auto casy = std::make_shared<CasySnimku>();
  auto fronta = std::make_shared<frontaSnimku>();
  auto zpetne = zpetneVolaniSnimku(casy, fronta, zaklad::skutecneHodiny(), [&] { return klicovy = true; });
  std::jthread cerpadlo([&] { pumpuj(*fronta, odesilatel, konec); });

  zaklad::Fronta<int> restart(1);
  VstupyRegulace v;
  v.odesilatel = &odesilatel;
  v.fronta = fronta.get();
  v.obraz = obraz;
  v.spojeni = linka.vysilac;
  v.prepinace.vybranaKvalita = [] { return 0; };
  v.prepinace.vybranyMonitor = [] { return 0; };
  v.prepinace.aktualniVyrez = [](int, int) { return Vyrez{0, 0, 1920, 1080}; };
  v.restart = &restart;
  v.zjistenyObraz = [] { return snimac::FaktaObrazu{}; };
  std::jthread regulace([&] { regulujZebrik(v, konec, zaklad::skutecneHodiny(), z.log); });

  // The encoder's stand-in: frames at the current rung's frame rate, an eighth of its bit rate. The
  // ladder reads loss, queue and round trip, not volume; the full rate would make a loaded machine
  // (sanitizers) the bottleneck, its send queue would fill on a clean link and the ladder would
  // rightly step down for it. For the same reason it never displaces a frame the pump has not taken
  // yet: displaced frames tell the ladder that the machine cannot keep up, which is not this link's
  // story (the ladder's own tests cover it).
  constexpr std::int64_t Podil = 8;
  std::jthread koder([&] {
    tikej(zaklad::skutecneHodiny(), 10ms, konec.token(), [&, dalsi = std::chrono::steady_clock::now()]() mutable {
      const auto ted = std::chrono::steady_clock::now();
      if (ted < dalsi || fronta->Ceka()) return true;
      const prenos::NastaveniRungu& r =
          prenos::TabulkaRungu[static_cast<std::size_t>(mezRungu(kvalitaVysilace().Rung))];
      dalsi = ted + zaklad::Trvani(1s) / r.Fps;
      zpetne(zaklad::Bajty(static_cast<std::size_t>(r.Kbitu * 1000 / 8 / r.Fps / Podil), 0x55),
             klicovy.exchange(false));
      return true;
    });
  });

  // Every task ends on every way out of the test, and the log shows what the regulation did.
  struct Uklid {
    zaklad::Signal& konec;
    zkousky::Zapisy& z;
    ~Uklid() {
      konec.zavri();
      for (const auto& r : z.radky()) std::cerr << r << '\n';
    }
  } uklid{konec, z};

  const auto rung = [] { return kvalitaVysilace().Rung.load(); };
  // Generous deadlines: a step down for a machine that cannot keep up bans the rung for 30 s.
  EXPECT_TRUE(zkousky::pockej([&] { return rung() == 0; }, 90s)) << "R" << rung();
  const auto nahoru = z.zacinajici("kvalita: R0");
  ASSERT_FALSE(nahoru.empty());
  EXPECT_NE(nahoru[0].find("linka má rezervu, přidávám"), std::string::npos) << nahoru[0];

  // Losses on the link take rungs away.
  const std::size_t predtim = z.zacinajici("kvalita: R").size();
  ASSERT_TRUE(zahazovani.nastav(10));
  EXPECT_TRUE(zkousky::pockej([&] { return rung() >= 2; }, 90s)) << "R" << rung();
  const auto zmeny = z.zacinajici("kvalita: R");
  bool ubral = false;
  for (std::size_t i = predtim; i < zmeny.size(); ++i) ubral = ubral || zmeny[i].find("ubírám") != std::string::npos;
  EXPECT_TRUE(ubral);
  EXPECT_GT(restart.velikost(), 0u);  // every change asked for a capture restart
}

}  // namespace
}  // namespace prikazy
