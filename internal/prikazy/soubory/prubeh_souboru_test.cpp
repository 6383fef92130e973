#include "prikazy/soubory/prubeh_souboru.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "prikazy/soubory/technik_soubory.hpp"
#include "prikazy/soubory/zkousky_test.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

namespace prikazy {
namespace {

using testy::pockej;

struct Hlaseni {
  std::string jmeno, text;
  std::uint64_t hotovo = 0, celkem = 0;
  std::uint8_t druh = 0;
  double dil = 0;
  bool operator==(const Hlaseni&) const = default;
};
void PrintTo(const Hlaseni& h, std::ostream* o) {
  *o << h.jmeno << " | " << h.text << " | " << h.hotovo << "/" << h.celkem << " druh " << int(h.druh) << " dil "
     << h.dil;
}

// The panel's callback and the technician's state, put back after each test.
struct Prubeh : ::testing::Test {
  zaklad::FalesneHodiny hodiny;
  testy::Zapisy z;
  std::mutex m;
  std::vector<Hlaseni> hlaseni;
  const std::shared_ptr<StavSouboruTechnika> technik =
      std::make_shared<StavSouboruTechnika>(VolbySouboruTechnika{.hodiny = &hodiny, .log = &z.log});
  StavSouboruTechnika& ts = *technik;

  Prubeh() {
    PriPrenosuSouboru(ts, [this](const std::string& j, const std::string& t, std::uint64_t h, std::uint64_t c,
                                 std::uint8_t d, double dil, prikazy::CisloPrenosu) {
      std::lock_guard l(m);
      hlaseni.push_back({j, t, h, c, d, dil});
    });
    // The throttle starts fresh: a forced report sets its time.
    hlasPrubeh(ts, {""}, "", 0, 0, true);
    hlaseni.clear();
  }
  ~Prubeh() override {
    AktivujKanalSouboru(ts, nullptr);
    ts.prijem.zahodSeZapisy();
  }
  std::vector<Hlaseni> vezmi() {
    std::lock_guard l(m);
    return std::exchange(hlaseni, {});
  }
};

// One running report per 100 ms; forced ones always pass and start the interval again.
TEST_F(Prubeh, BeziciHlaseniNejvysJednouZaStoMilisekund) {
  hodiny.posun(100ms);
  hlasPrubeh(ts, {"f"}, "posílám", 1500, 3000, false);  // passes
  hodiny.posun(50ms);
  hlasPrubeh(ts, {"f"}, "posílám", 1600, 3000, false);  // 50 ms: dropped
  hodiny.posun(70ms);
  hlasPrubeh(ts, {"f"}, "posílám", 1700, 3000, false);  // 120 ms after the first: passes
  hlasPrubeh(ts, {"f"}, "hotovo skoro", 0, 0, true);    // forced: passes at once
  hodiny.posun(99ms);
  hlasPrubeh(ts, {"f"}, "posílám", 1800, 3000, false);  // 99 ms after the forced one: dropped
  EXPECT_EQ(vezmi(), (std::vector<Hlaseni>{
                         {"f", "posílám · 1,5 kB z 3,0 kB", 1500, 3000, DruhBezi, 0.5},
                         {"f", "posílám · 1,7 kB z 3,0 kB", 1700, 3000, DruhBezi, 1700.0 / 3000},
                         {"f", "hotovo skoro", 0, 0, DruhBezi, 1},
                     }));
}

// Reports without bytes carry the fraction of their kind.
TEST_F(Prubeh, HlaseniBezBajtu) {
  for (std::uint8_t druh : {DruhBezi, DruhZastaveno, DruhZruseno, DruhSelhalo, DruhHotovo})
    hlasPrenos(ts, {"f"}, "t", druh);
  const auto h = vezmi();
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[0].dil, 0);
  for (int i : {1, 2, 3}) EXPECT_EQ(h[i].dil, -1);
  EXPECT_EQ(h[4].dil, 1);
}

// An upload reports "posílám" under the throttle and its last report always.
TEST_F(Prubeh, NahravaniHlasiKonecVzdy) {
  auto f = prubehOdesilani(ts, {"nahoru"});
  hodiny.posun(100ms);
  f(16384, 32768);
  f(32768, 32768);  // at once, yet it goes through
  EXPECT_EQ(vezmi(), (std::vector<Hlaseni>{
                         {"nahoru", "posílám · 16,4 kB z 32,8 kB", 16384, 32768, DruhBezi, 0.5},
                         {"nahoru", "ukládá se · 32,8 kB z 32,8 kB", 32768, 32768, DruhBezi, 1},
                     }));
}

// Once a transfer's end is reported (the machine's refusal, a stop), its sender's late progress and
// a second end are dropped, and the next one may start; a transfer without a number and the next
// transfer still report. Only one is in progress at a time.
TEST_F(Prubeh, PoKonciPrenosuUzNebezi) {
  const Prenasene nahoru{"nahoru", NoveCisloPrenosu()};
  const Prenasene dalsi{"dalsi", NoveCisloPrenosu()};
  ASSERT_TRUE(zaberPrenos(ts, nahoru, true, nullptr));
  EXPECT_TRUE(zaklad::je(zaberPrenos(ts, dalsi, false, nullptr).error(), ErrJinyPrenos));
  auto f = prubehOdesilani(ts, nahoru);
  hlasPrenos(ts, nahoru, "nejde uložit", DruhSelhalo);
  f(3000, 3000);
  hlasPrenos(ts, nahoru, "hotovo", DruhHotovo);
  hlasPrenos(ts, {"bez cisla"}, "t", DruhHotovo);
  hlasPrenos(ts, {"bez cisla"}, "t", DruhBezi);
  ASSERT_TRUE(zaberPrenos(ts, dalsi, false, nullptr));
  prubehOdesilani(ts, dalsi)(3000, 3000);
  const auto h = vezmi();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].druh, DruhSelhalo);
  EXPECT_EQ(h[2], (Hlaseni{"bez cisla", "t", 0, 0, DruhBezi, 0}));
  EXPECT_EQ(h[3], (Hlaseni{"dalsi", "ukládá se · 3,0 kB z 3,0 kB", 3000, 3000, DruhBezi, 1}));
}

// Stopping a running upload: the sender ends, the panel and the log are told, the machine gets
// "FY". With nothing running the answer is an error and nothing is sent.
TEST_F(Prubeh, PauzaAZruseniNahravani) {
  testy::DocasnaSlozka tmp;
  KanalSouboru k;
  AktivujKanalSouboru(ts, k.unTechnika);
  std::string data(4 << 20, 'x');
  std::ofstream(tmp.cesta() + "/n") << data;

  struct Pripad {
    std::uint8_t kod;
    bool umiObnovu;
    std::string text;
    std::uint8_t druh;
  };
  for (const Pripad& pr : {Pripad{DuvodPozastavit, false, "zastaveno", DruhZastaveno},
                           Pripad{DuvodPozastavit, true, "pozastaveno — dá se pokračovat", DruhZastaveno},
                           Pripad{DuvodZrusit, true, "zrušeno", DruhZruseno}}) {
    SCOPED_TRACE(pr.text);
    {
      std::lock_guard l(k.dosloStroji.m);
      k.dosloStroji.messages.clear();
    }
    prijmiSchopnostiStroje(ts, 2, pr.umiObnovu ? 3 : 2, z.log);
    ASSERT_TRUE(zaberPrenos(ts, {"n", NoveCisloPrenosu()}, true, k.unTechnika));
    testy::Zadrzeni zadrz;
    std::jthread odesilac([&, drz = zadrz.drz()] {
      posliSoubor(k.unTechnika, tmp.cesta(), "n", ts.rizeni, [&](std::uint64_t, std::uint64_t) { drz(); }, {},
                  {nullptr, &z.log, nullptr});
    });
    // Held after its first chunk: its header and that chunk are on the wire before the stop.
    ASSERT_TRUE(pockej([&] { return zadrz.drzi(); }));
    EXPECT_TRUE(PrenosBezi(ts));
    std::jthread stop([&] { EXPECT_TRUE(pr.kod == DuvodZrusit ? ZrusPrenos(ts) : ZastavPrenos(ts)); });
    ASSERT_TRUE(pockej([&] { return !ts.rizeni.bezi(); }));
    zadrz.pust();
    odesilac.join();
    stop.join();
    EXPECT_FALSE(PrenosBezi(ts));
    EXPECT_TRUE(probihajiciSmerem(ts, true).empty());
    EXPECT_EQ(vezmi(), (std::vector<Hlaseni>{{"n", pr.text, 0, 0, pr.druh, -1}}));
    // The stop, then the mark whose answer says the machine handled it.
    ASSERT_TRUE(pockej([&] {
      auto z = k.zpravyStroji();
      return z.size() >= 2 && prenos::RozbalRizeni(z[z.size() - 2]) == pr.kod &&
             prenos::RozbalVolnoZadost(z.back()) == "";
    })) <<
        [&] {
          // What the machine got instead: each message's size and first bytes.
          std::string t;
          for (const auto& m : k.zpravyStroji()) {
            t += fmt::format("[{} B", m.size());
            for (std::size_t i = 0; i < std::min<std::size_t>(m.size(), 3); ++i) t += fmt::format(" {:02X}", m[i]);
            t += "] ";
          }
          return t;
        }();
    EXPECT_EQ(z.zacinajici("soubory: \"n\" — " + pr.text).size(), 1u);
    z.vymaz();
  }
  const std::size_t predtim = k.zpravyStroji().size();
  auto r = ZastavPrenos(ts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "teď nic neběží");
  EXPECT_TRUE(vezmi().empty());
  EXPECT_EQ(k.zpravyStroji().size(), predtim);
}

// A running download is ended by the reception, whose text is reported; without a channel the
// stop still happens locally and the error says why "FY" did not go.
TEST_F(Prubeh, PauzaStahovaniBezKanalu) {
  testy::DocasnaSlozka tmp;
  const Prenasene dolu{"dolu", NoveCisloPrenosu()};
  ASSERT_TRUE(zaberPrenos(ts, dolu, false, nullptr));
  ts.prijem.OcekavejStazeni("dolu", tmp.cesta(), std::nullopt, dolu.cislo);
  ASSERT_TRUE(ts.prijem.prijmi(prenos::Zacatek{10, "dolu"}));
  EXPECT_TRUE(PrenosBezi(ts));
  auto r = ZastavPrenos(ts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "kanál souborů není otevřený");
  EXPECT_FALSE(ts.prijem.bezi());
  const auto h = vezmi();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].jmeno, "dolu");
  EXPECT_TRUE(h[0].text.starts_with("zastaveno — rozepsaná data zůstala v ")) << h[0].text;
  EXPECT_EQ(h[0].druh, DruhZastaveno);
  EXPECT_EQ(ZastavPrenos(ts).error().text(), "teď nic neběží");  // the second pause
}

// The channel goes just as a download is saved, before its end is reported (the tab closes at
// that moment): the file is whole, and it is reported saved, never as cut off.
TEST_F(Prubeh, ZtraceniKanaluPriUlozeniHlasiUlozene) {
  testy::DocasnaSlozka tmp;
  KanalSouboru k;
  AktivujKanalSouboru(ts, k.unTechnika);
  const Prenasene dolu{"dolu", NoveCisloPrenosu()};
  ASSERT_TRUE(zaberPrenos(ts, dolu, false, k.unTechnika));
  ts.prijem.OcekavejStazeni("dolu", tmp.cesta(), std::nullopt, dolu.cislo);
  ASSERT_TRUE(ts.prijem.prijmi(prenos::Zacatek{5, "dolu"}));
  (void)ts.prijem.prijmi(prenos::Kus{zaklad::Bajty(5, 'd')});
  // The channel's delivery saves it, the channel goes, then the delivery reports what it saved.
  const auto u = ts.prijem.prijmi(prenos::Konec{});
  ASSERT_EQ(u.druh, UdalostPrijmu::Hotovo);
  OdpojKanalSouboru(ts, k.unTechnika);
  hlasPrenos(ts, {u.jmeno, u.cislo}, "hotovo", DruhHotovo);
  EXPECT_EQ(vezmi(), (std::vector<Hlaseni>{{"dolu", "hotovo", 0, 0, DruhHotovo, 1}}));
  EXPECT_FALSE(NecoSePrenasi(ts));
}

// A pause asked for while a resume handshake runs is handed to whoever ends that handshake.
TEST_F(Prubeh, PauzaBehemNavazovani) {
  prenos::IdPrenosu id{}, jine{};
  id[0] = 1;
  jine[0] = 2;
  EXPECT_FALSE(PozastavPriZavreni(ts));  // nothing runs, no handshake
  EXPECT_TRUE(zacinaNavazovani(ts, id));
  EXPECT_FALSE(zacinaNavazovani(ts, id));  // one handshake at a time
  EXPECT_TRUE(PozastavPriZavreni(ts));
  EXPECT_FALSE(navazovaniSkoncilo(ts, jine));  // another transfer: nothing changes
  EXPECT_TRUE(navazovaniSkoncilo(ts, id));
  EXPECT_FALSE(navazovaniSkoncilo(ts, id));  // ended already
  EXPECT_TRUE(zacinaNavazovani(ts, id));
  EXPECT_FALSE(navazovaniSkoncilo(ts, {}));  // the zero id ends any handshake; no pause was asked
  EXPECT_FALSE(PozastavPriZavreni(ts));
}

}  // namespace
}  // namespace prikazy
