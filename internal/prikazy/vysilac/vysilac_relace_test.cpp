#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "webrtc/access_test.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace prikazy {
namespace {

TEST(RelaceVysilace, ZtrataSpojeniNeprepiseDrivejsiDuvodAleTechnikPrepiseZtratu) {
  RelaceVysilace r;
  r.UlozZtratuSpojeni();
  r.UlozKod(KodTechnikUkoncilPodporu);
  EXPECT_EQ(r.Kod(), 5);
  r.UlozZtratuSpojeni();
  EXPECT_EQ(r.Kod(), 5);

  RelaceVysilace s;
  s.UlozZtratuSpojeni();
  EXPECT_EQ(s.Kod(), 6);
}

TEST(RelaceVysilace, KrokKonceProbehneJednouVPoradi) {
  RelaceVysilace r;
  std::vector<std::string> poradi;
  std::mutex m;
  r.NastavKrokKonce(
      [&] {
        std::lock_guard z(m);
        poradi.push_back(r.Konec().zavreny() ? "pred-zavreno" : "pred");
      },
      [&] {
        std::lock_guard z(m);
        poradi.push_back(r.Konec().zavreny() ? "po" : "po-otevreno");
      });
  std::vector<std::jthread> vlakna;
  for (int i = 0; i < 8; ++i) vlakna.emplace_back([&] { r.Ukonci(); });
  vlakna.clear();
  EXPECT_EQ(poradi, (std::vector<std::string>{"pred", "po"}));
  EXPECT_TRUE(r.Konec().zavreny());
}

// A channel handler that never returns holds everything the technician's side sends after it: once
// nothing was taken for the bound, the transport gives the association up and every channel
// closes. That is the connection lost (exit 6), not the technician's end; the technician's own
// close of the picture channel stays an ordinary end.
TEST(KonecVysilace, ZavrenyObrazPoVzdanemPrijmuJeZtrataSpojeni) {
  for (const bool zaseknuty : {true, false}) {
    SCOPED_TRACE(zaseknuty ? "zaseknutý příjem" : "technik zavřel obraz");
    webrtc::test::setDefaultStuckAfter(zaseknuty ? 2s : zaklad::Trvani{});
    struct Vrat {
      ~Vrat() { webrtc::test::setDefaultStuckAfter({}); }
    } vrat;
    std::atomic<bool> pust{false};
    RelaceVysilace r;
    testy::Zapisy log;
    zkousky::Linka linka;
    // Before the connections close: their close waits for the handler.
    struct Pust {
      std::atomic<bool>& p;
      ~Pust() { p = true; }
    } pustNaKonci{pust};
    linka.obraz->onClose([&] { poZavreniObrazu(r, *linka.vysilac, log.log); });
    linka.ovladani->onMessage([&](webrtc::Message&) {
      while (!pust.load()) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(linka.spoj());
    if (zaseknuty) {
      // Well past the 4 MiB the transport holds before it stops taking packets.
      for (int i = 0; i < 120; ++i) ASSERT_TRUE(linka.protejsek("ovladani")->send(zaklad::Bajty(60000, 0x55)));
    } else {
      linka.protejsek("obraz")->close();
    }
    ASSERT_TRUE(r.Konec().pockej(60s)) << "relace neskončila";
    EXPECT_EQ(r.Kod(), zaseknuty ? KodZtrataSpojeni : 0);
    EXPECT_EQ(log.obsahuje("✗ spojení selhalo a jeho kanály se zavřely, relace končí"), zaseknuty);
  }
}

TEST(KonecVysilace, TichoNaPulsuAKonecDrivNezTicho) {
  zaklad::FalesneHodiny h;
  std::atomic<std::int64_t> puls{h.unixNs()};
  zaklad::Signal konec;
  auto ticho = std::async(std::launch::async, [&] { return cekejNaKonecNeboTicho(konec, puls, 10s, h); });
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(6s);
  puls = h.unixNs();  // a pulse renews the limit
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  h.posun(6s);
  EXPECT_EQ(ticho.wait_for(100ms), std::future_status::timeout);
  h.posun(5s);
  ASSERT_EQ(ticho.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(ticho.get());

  auto konci = std::async(std::launch::async, [&] { return cekejNaKonecNeboTicho(konec, puls, 10s, h); });
  ASSERT_TRUE(zaklad::pockejNaSpici(h, 1));
  konec.zavri();
  ASSERT_EQ(konci.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(konci.get());
}

}  // namespace
}  // namespace prikazy
