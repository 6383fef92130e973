// Receiver sessions against a scripted machine (aiortc) through a test signalling service on
// loopback, on a surface and callbacks that record what the session did.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <regex>
#include <thread>

#include <fmt/ranges.h>

#include "prenos/spojeni.hpp"
#include "prenos/zpravy.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/prijemce/prijemce_pomoc_test.hpp"
#include "prikazy/prijemce/prijemce_relace.hpp"
#include "prikazy/spolecne/spojeni.hpp"
#include "schranka/schranka.hpp"
#include "signalizace/seznameni.hpp"
#include "testy/https.hpp"
#include "testy/prostor.hpp"
#include "testy/signalizace.hpp"
#include "testy/stroj.hpp"
#include "testy/xvfb.hpp"
#include "testy/zahazovani.hpp"
#include "webrtc/access_test.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

namespace prikazy {
namespace {

using namespace std::chrono_literals;
using test::ObaLogy;
using test::PlochaZkusebni;
using test::Zpetna;
using testy::SkriptovanyStroj;

std::string tag(const zaklad::Bajty& z) { return z.size() >= 2 ? std::string{char(z[0]), char(z[1])} : ""; }

std::vector<zaklad::Bajty> sTagem(const std::vector<SkriptovanyStroj::Zaznam>& zz, std::string_view t) {
  std::vector<zaklad::Bajty> v;
  for (const auto& z : zz) {
    if (tag(z.data) == t && z.data.size() != prenos::DelkaUdalosti) v.push_back(z.data);
  }
  return v;
}

// The session's clipboard, with what its watcher read and when: each of the watcher's polls begins
// with the change counter, so a poll that begins after a read means the check that read has ended.
class SledovanaSchranka final : public schranka::Schranka {
 public:
  explicit SledovanaSchranka(schranka::Schranka& s) : s_(s) {}
  std::uint32_t poradi() override {
    {
      std::lock_guard l(m_);
      ++dotazu_;
    }
    return s_.poradi();
  }
  zaklad::Vysledek<std::string> text() override {
    auto t = s_.text();
    std::lock_guard l(m_);
    if (t) precteno_.emplace_back(*t, dotazu_);
    return t;
  }
  zaklad::Vysledek<void> nastavText(std::string_view t) override { return s_.nastavText(t); }

  // The watcher read `text` and its check of it has ended.
  bool pockejNaKontrolu(std::string_view text) {
    return testy::pockej(
        [&] {
          std::lock_guard l(m_);
          return std::ranges::any_of(precteno_, [&](const auto& p) { return p.first == text && dotazu_ > p.second; });
        },
        20s);
  }
  // A whole poll has run from now.
  bool pockejNaCelouKontrolu() {
    int od;
    {
      std::lock_guard l(m_);
      od = dotazu_;
    }
    return testy::pockej(
        [&] {
          std::lock_guard l(m_);
          return dotazu_ >= od + 2;
        },
        20s);
  }

 private:
  schranka::Schranka& s_;
  std::mutex m_;
  int dotazu_ = 0;
  std::vector<std::pair<std::string, int>> precteno_;
};

// The session's clock, with the sleeps in progress on it: their lengths and their threads.
class SledovaneHodiny final : public zaklad::Hodiny {
 public:
  explicit SledovaneHodiny(zaklad::FalesneHodiny& h) : h_(h) {}
  zaklad::Okamzik ted() override { return h_.ted(); }
  std::int64_t unixNs() override { return h_.unixNs(); }
  bool spiDo(zaklad::Okamzik kdy, std::stop_token stop) override {
    const zaklad::Trvani delka = kdy - h_.ted();
    const pid_t ja = gettid();
    {
      std::lock_guard l(m_);
      ++spi_[delka];
      vlakna_.insert(ja);
    }
    const bool r = h_.spiDo(kdy, std::move(stop));
    std::lock_guard l(m_);
    --spi_[delka];
    vlakna_.erase(ja);
    return r;
  }
  // Sleeps of `delka` in progress.
  int spi(zaklad::Trvani delka) {
    std::lock_guard l(m_);
    return spi_[delka];
  }
  // Whether thread `id` sleeps on the clock (it has read the time for its next wake-up).
  bool spiVlakno(pid_t id) {
    std::lock_guard l(m_);
    return vlakna_.contains(id);
  }

 private:
  zaklad::FalesneHodiny& h_;
  std::mutex m_;
  std::map<zaklad::Trvani, int> spi_;
  std::set<pid_t> vlakna_;
};

class Prijemce : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::jenSmycka();
    ASSERT_FALSE(testy::proudH264().empty()) << "ffmpeg nevyrobil proud H.264";
  }

  Prijemce() {
    static int cislo = 0;
    relace = "relace-" + std::to_string(++cislo);
  }

  ~Prijemce() override {
    if (HasFailure()) {
      for (const auto& r : log.radky()) std::fprintf(stderr, "%s\n", r.c_str());
    }
    if (plocha) plocha->Zavri();
    if (beh.joinable()) beh.join();
  }

  VolbyPrijemce volby() {
    VolbyPrijemce v = test::volbyNaSmycce(sluzba.adresa(), relace, plocha);
    zpetna.napoj(v, plocha.get());
    return v;
  }

  void spust(const VolbyPrijemce& v) {
    beh = std::jthread([this, v] {
      auto r = PrijmiSVolbami(v);
      std::lock_guard l(m);
      vysledek = r;
    });
  }
  // The user closes the window: the session ends without an error.
  void zavriAKonciBezChyby() {
    plocha->Zavri();
    const auto r = dobehla();
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r) << r->error().text();
  }
  std::optional<zaklad::Vysledek<void>> dobehla(zaklad::Trvani max = 30s) {
    const auto konec = std::chrono::steady_clock::now() + max;
    for (;;) {
      {
        std::lock_guard l(m);
        if (vysledek) return vysledek;
      }
      if (std::chrono::steady_clock::now() >= konec) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }
  std::unique_ptr<SkriptovanyStroj> stroj() {
    return std::make_unique<SkriptovanyStroj>(sluzba.adresa(), relace, "klic-relace");
  }

  // A session with these options against a new scripted machine, once the machine sees the
  // receiver's control channel open (nullptr when it does not).
  std::unique_ptr<SkriptovanyStroj> zahaj(const VolbyPrijemce& v) {
    auto m = stroj();
    spust(v);
    if (!ovladaniOtevreno(*m)) return nullptr;
    return m;
  }

  // A session on the fake clock whose surface has shown 10 frames (nullptr when it has not).
  std::unique_ptr<SkriptovanyStroj> zahajSDesetiSnimky() {
    VolbyPrijemce v = volby();
    v.Hodiny = &h;
    auto m = zahaj(v);
    if (!m || !m->pockejNaHotovo(m->snimky(10, 60)) || !plocha->pockejNaSnimky(10)) return nullptr;
    return m;
  }

  // A key sent now through the surface goes out on the ordered control channel behind whatever
  // the session sent there before it; once the machine has the key, all of that has arrived.
  bool ovladaniDorucene(SkriptovanyStroj& m) {
    const prenos::Udalost klavesa{.Druh = prenos::UdalostKlavesa, .Kod = 40, .Stisk = true};
    const zaklad::Bajty z = prenos::ZabalUdalost(klavesa);
    return plocha->vstup(klavesa) && m.pockej([&](const auto& zz) {
      return std::ranges::any_of(
          zz, [&](const auto& x) { return x.u == "zprava" && x.kanal == "ovladani" && x.data == z; });
    });
  }

  // The machine sees the receiver's control channel open.
  static bool ovladaniOtevreno(SkriptovanyStroj& m) {
    return m.pockej([](const auto& zz) {
      return std::ranges::any_of(
          zz, [](const auto& z) { return z.u == "kanal" && z.kanal == "ovladani" && z.stav == "open"; });
    });
  }

  // One status tick of a session on the fake clock: moves it in small steps until the surface got
  // its next status line.
  void tik() {
    const std::size_t predtim = plocha->stavyLisy().size();
    for (int krok = 0; krok < 30; ++krok) {
      h.posun(100ms);
      if (plocha->pockej([&] { return plocha->stavy.size() > predtim; }, 60ms)) return;
    }
    FAIL() << "stavová lišta se nepohnula";
  }

  ObaLogy log;
  // For the sessions that run on a fake clock (it outlives them).
  zaklad::FalesneHodiny h{zaklad::skutecneHodiny().ted(), zaklad::skutecneHodiny().unixNs()};
  SledovaneHodiny sledovaneHodiny{h};  // the same clock, telling what sleeps on it
  testy::SignalizacniSluzba sluzba;
  std::string relace;
  std::shared_ptr<PlochaZkusebni> plocha = std::make_shared<PlochaZkusebni>();
  Zpetna zpetna;
  std::mutex m;
  std::optional<zaklad::Vysledek<void>> vysledek;
  std::jthread beh;
};

const prenos::Monitor Monitory[] = {{0, true, 1920, 1080, 0, 0, "HDMI-1"}, {1, false, 1280, 1024, 1920, -56, "DP-2"}};

TEST_F(Prijemce, CelaRelaceSeJmenemPranimAObrazem) {
  auto m = stroj();
  m->naOhlaseni({prenos::ZabalSeznamMonitoru(Monitory), prenos::ZabalKolegy(2),
                 prenos::ZabalStavKvality({1, 0, 1280, 720, 5000, 30, 0})});
  VolbyPrijemce v = volby();
  v.Sluzba.clear();
  v.Relace.clear();
  v.Klic.clear();
  v.Technik = "Jana Nováková";
  v.Kvalita = 2;
  v.PraniZvuku = 1;
  // The portal's part: the session data, and a relay server that cannot be applied.
  const std::string adresa = sluzba.adresa(), jmeno = relace;
  v.Doplnit = [adresa, jmeno](VolbyPrijemce& o) -> zaklad::Vysledek<void> {
    o.Sluzba = adresa;
    o.Relace = jmeno;
    o.Klic = "klic-relace";
    o.Turn = {{"turn:", "u", "h"}};
    return zaklad::ok();
  };
  spust(v);

  ASSERT_TRUE(plocha->pockejNaUdalost("Otevri"));
  ASSERT_TRUE(m->pockej([](const auto& zz) {
    return std::ranges::any_of(
        zz, [](const auto& z) { return z.u == "kanal" && z.kanal == "ovladani" && z.stav == "open"; });
  }));
  const auto idSnimku = m->snimky(30, 30);
  ASSERT_TRUE(m->pockejNaHotovo(idSnimku));
  ASSERT_TRUE(plocha->pockejNaSnimky(30)) << plocha->pocetSnimku();
  ASSERT_TRUE(plocha->pockejNaUdalost("NastavMonitory 2"));
  ASSERT_TRUE(m->pockejNaZpravy("ovladani", 5));
  ASSERT_TRUE(log.pockej("stroj hlásí 2 dalších techniků v relaci"));
  // The status line shows the machine's quality state once a tick has passed.
  ASSERT_TRUE(plocha->pockej([&] {
    return std::ranges::any_of(plocha->stavy, [](const std::string& s) { return s.find("720p") != std::string::npos; });
  }));
  zavriAKonciBezChyby();

  // The hello and what follows it, in order (the transfer wish and input may come in between).
  std::vector<std::string> uvod;
  const auto ovladani = m->zpravy("ovladani");
  for (const auto& z : ovladani) {
    const std::string t = tag(z.data);
    if (t == "SR" || t == "ST" || t == "SK" || t == "SQ" || t == "SZ") uvod.push_back(t);
  }
  EXPECT_EQ(uvod, (std::vector<std::string>{"SR", "ST", "SK", "SQ", "SZ"}));
  EXPECT_EQ(sTagem(ovladani, "SR").at(0), prenos::ZabalOhlaseni());
  EXPECT_EQ(sTagem(ovladani, "ST").at(0), *prenos::ZabalTechnika("Jana Nováková"));
  EXPECT_EQ(sTagem(ovladani, "SQ").at(0), prenos::ZabalKvalitu(2));
  EXPECT_EQ(sTagem(ovladani, "SZ").at(0), prenos::ZabalPraniZvuku(1));
  EXPECT_EQ(sTagem(ovladani, "SO").at(0), prenos::ZabalPraniPrenosu(0, true));
  EXPECT_EQ(log.pocet("O kodeky: umím rozbalit "), 1u);
  EXPECT_EQ(log.pocet("O ✓ ovládání připraveno"), 1u);
  EXPECT_EQ(log.pocet("kvalita: relace začíná na „vysoká“ (z nastavení aplikace)"), 1u);
  EXPECT_EQ(log.pocet("zvuk: relace začíná přáním 1"), 1u);
  EXPECT_EQ(log.pocet("E ⚠ přeposílací server se nepodařilo nastavit: "), 1u);

  // Frames: every one the machine sent reached the surface, the first-picture callback came once,
  // after the phase summary and before the first frame was shown.
  std::vector<std::int64_t> poslane, ukazane;
  for (const auto& z : m->zaznamy()) {
    if (z.u == "snimek") poslane.push_back(z.delka);
  }
  for (const auto& s : plocha->snimky) ukazane.push_back(static_cast<std::int64_t>(s.data.size()));
  std::ranges::sort(poslane);
  std::ranges::sort(ukazane);
  EXPECT_EQ(ukazane, poslane);
  EXPECT_TRUE(plocha->snimky.front().klicovy);
  EXPECT_EQ(zpetna.snimku, 30u);
  const auto u = plocha->udalosti();
  EXPECT_EQ(std::ranges::count(u, "PriPrvnimObrazu"), 1);
  EXPECT_LT(std::ranges::find(u, "PriPrvnimObrazu"), std::ranges::find(u, "Ukaz"));
  EXPECT_EQ(log.pocet("E \nčas k prvnímu obrazu: "), 1u);
  const auto shrnuti = log.s("čas k prvnímu obrazu")[0];
  std::size_t kde = 0;
  for (const char* f : {"příprava spojení", "odpověď portálu", "žádost o seznámení", "čekání na nabídku stroje",
                        "sbírání adres (ICE)", "odeslání odpovědi", "první snímek"}) {
    const std::size_t dalsi = shrnuti.find(f, kde);
    EXPECT_NE(dalsi, std::string::npos) << f;
    kde = dalsi == std::string::npos ? kde : dalsi;
  }
  // The waiting display ran and was ended.
  EXPECT_TRUE(std::ranges::any_of(u, [](const std::string& s) { return s.starts_with("Cekani 0 "); }));
  EXPECT_EQ(std::ranges::count(u, "Cekani -1 "), 1);

  // The machine's messages reached the menu and the callbacks.
  ASSERT_EQ(plocha->monitory.size(), 2u);
  EXPECT_EQ(plocha->monitory[0].Popis, "HDMI-1 · 1920×1080 (hlavní)");
  EXPECT_EQ(plocha->monitory[1].Index, 1);
  EXPECT_EQ(plocha->monitory[1].Popis, "DP-2 · 1280×1024");
  EXPECT_EQ(log.pocet("obrazovky:   1 · \"DP-2\" · 1280×1024 na [1920,-56]"), 1u);
  EXPECT_EQ(log.pocet("obrazovky: přepínač nabídnut, 2 položek"), 1u);

  // The way out: handlers taken back in order, the caller's sender withdrawn, playback stopped.
  const auto z = zpetna.vse();
  EXPECT_EQ(std::ranges::count(z, "PriOvladani"), 1);
  EXPECT_EQ(z.back(), "PriOvladani zadne");
  EXPECT_EQ(std::ranges::count(z, "PriObnoveSpojeni nula"), 1);
  EXPECT_EQ(std::ranges::count(z, "PriKolezich 2"), 1);
  EXPECT_FALSE(plocha->maObsluhy());
  std::vector<std::string> konec(u.end() - 5, u.end());
  EXPECT_EQ(konec, (std::vector<std::string>{"PrestanPrehravat", "PosilejVstupy zadne", "PriVyberuMonitoru zadne",
                                             "PriVyberuKvality zadne", "PriVyberuZvuku zadne"}))
      << fmt::format("{}", fmt::join(u, " | "));
  EXPECT_EQ(std::ranges::count(u, "KanalSouboru soubory"), 1);

  // The end statistics.
  EXPECT_EQ(log.pocet("O \n  přijato          30 snímků, 0 ztraceno (0.00 %)\n"), 1u);
}

TEST_F(Prijemce, VolbyVstupyZpravyStrojeZvukAPulzy) {
  auto m = zahaj(volby());
  ASSERT_TRUE(m);
  ASSERT_TRUE(plocha->pockejNaUdalost("PriVyberuZvuku"));
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(10, 30)));

  // The user's picks.
  EXPECT_TRUE(plocha->vyberKvalitu(1));
  EXPECT_TRUE(plocha->vyberMonitor(255));
  EXPECT_TRUE(plocha->vyberZvuk(2));
  // Input: two quick moves (the second held back until the wheel step), a key pressed and let go.
  prenos::Udalost pohyb;
  pohyb.Druh = prenos::UdalostPohyb;
  pohyb.X = 100;
  EXPECT_TRUE(plocha->vstup(pohyb));
  pohyb.X = 200;
  EXPECT_TRUE(plocha->vstup(pohyb));
  prenos::Udalost kolecko;
  kolecko.Druh = prenos::UdalostKolecko;
  kolecko.Svisle = -2;
  EXPECT_TRUE(plocha->vstup(kolecko));
  prenos::Udalost klavesa;
  klavesa.Druh = prenos::UdalostKlavesa;
  klavesa.Kod = 4;
  klavesa.Stisk = true;
  EXPECT_TRUE(plocha->vstup(klavesa));
  klavesa.Stisk = false;
  EXPECT_TRUE(plocha->vstup(klavesa));
  // The caller's own control message through the sender it was given.
  PosliOvladani posli;
  {
    std::lock_guard l(zpetna.m);
    posli = zpetna.posli;
  }
  ASSERT_TRUE(posli);
  EXPECT_TRUE(posli(prenos::ZabalNahravani(true)));

  // The machine's messages, some of them not answers at all.
  for (const zaklad::Bajty& z :
       {prenos::ZabalOdpovedNahravani(3), zaklad::Bajty{'N', 'S', 7}, zaklad::Bajty{'S', 'U', 1},
        prenos::ZabalKonecOdpoved(true), prenos::ZabalKonecOdpoved(false), prenos::ZabalHlasku("  Dobrý den  "),
        prenos::ZabalKolegy(0)}) {
    m->posli("ovladani", z);
  }
  // The picture channel: a monitor list updates the menu, damaged frames are not counted.
  m->posli("obraz", prenos::ZabalSeznamMonitoru(std::span(Monitory, 1)));
  ASSERT_TRUE(plocha->pockejNaUdalost("NastavMonitory 1"));
  m->posli("obraz", zaklad::Bajty(16, 0));
  zaklad::Bajty kratka = prenos::Zabal(90, 0, false, zaklad::Bajty(40, 1));
  kratka.pop_back();
  m->posli("obraz", kratka);
  ASSERT_TRUE(testy::pockej([&] { return log.pocet("E   poškozený snímek: ") == 2; }, 20s));
  // Sound: numbered batches, one twice and one late, then one without a number.
  const zaklad::Bajty pcm(1920, 7);
  auto davek = [&](std::size_t n) { return plocha->pockej([&] { return plocha->zvuk.size() >= n; }); };
  m->posli("zvuk", prenos::ZabalDavkuZvuku(5, pcm));
  ASSERT_TRUE(davek(1));
  m->posli("zvuk", prenos::ZabalDavkuZvuku(6, pcm));
  ASSERT_TRUE(davek(2));
  m->posli("zvuk", prenos::ZabalDavkuZvuku(6, pcm));
  m->posli("zvuk", prenos::ZabalDavkuZvuku(4, pcm));
  m->posli("zvuk", pcm);
  ASSERT_TRUE(davek(3));
  m->zavri("zvuk");
  ASSERT_TRUE(log.pockej("♪ zvuk skončil"));

  // Pulses come back; telemetry goes out once a second.
  ASSERT_TRUE(m->pockej(
      [](const auto& zz) {
        return std::ranges::count_if(zz, [](const auto& z) { return z.kanal == "ovladani" && tag(z.data) == "SL"; }) >=
               3;
      },
      10s));
  ASSERT_TRUE(log.pockej("stroj hlásí 0 dalších techniků v relaci"));
  ASSERT_TRUE(m->pockej([](const auto& zz) {
    return std::ranges::any_of(zz, [](const auto& z) { return z.kanal == "ovladani" && tag(z.data) == "NZ"; });
  }));
  zavriAKonciBezChyby();

  const auto ovladani = m->zpravy("ovladani");
  EXPECT_TRUE(sTagem(ovladani, "ST").empty());  // no technician's name set
  EXPECT_EQ(sTagem(ovladani, "SQ"), std::vector<zaklad::Bajty>{prenos::ZabalKvalitu(1)});
  EXPECT_EQ(sTagem(ovladani, "SV"), std::vector<zaklad::Bajty>{prenos::ZabalVyberMonitoru(255)});
  EXPECT_EQ(sTagem(ovladani, "SZ"), std::vector<zaklad::Bajty>{prenos::ZabalPraniZvuku(2)});
  EXPECT_EQ(sTagem(ovladani, "NZ"), std::vector<zaklad::Bajty>{prenos::ZabalNahravani(true)});
  EXPECT_EQ(log.pocet("kvalita: odeslán stupeň „nízká“"), 1u);
  EXPECT_EQ(log.pocet("obrazovky: odeslán výběr vše"), 1u);
  EXPECT_EQ(log.pocet("zvuk: odesláno přání 2"), 1u);
  // Input in the order given, nothing lost.
  std::vector<prenos::Udalost> vstupy;
  for (const auto& z : ovladani) {
    if (z.data.size() == prenos::DelkaUdalosti) vstupy.push_back(*prenos::RozbalUdalost(z.data));
  }
  pohyb.X = 100;
  prenos::Udalost pohyb2 = pohyb;
  pohyb2.X = 200;
  prenos::Udalost stisk = klavesa;
  stisk.Stisk = true;
  EXPECT_EQ(vstupy, (std::vector<prenos::Udalost>{pohyb, pohyb2, kolecko, stisk, klavesa}));

  const auto z = zpetna.vse();
  auto ma = [&](std::string_view u) { return std::ranges::count(z, u); };
  EXPECT_EQ(ma("PriOdpovediNahravani 3"), 1);
  EXPECT_EQ(ma("PriOdpovediNahravani 7"), 0);
  EXPECT_EQ(ma("PriKonciPodpory true"), 1);
  EXPECT_EQ(ma("PriKonciPodpory false"), 1);
  EXPECT_EQ(ma("PriHlasceStroje Dobrý den"), 1);
  EXPECT_EQ(ma("PriKolezich 0"), 1);
  EXPECT_EQ(log.pocet("stroj na ukončení podpory odpověděl: přijato false"), 1u);
  EXPECT_EQ(log.pocet("stroj hlásí: Dobrý den"), 1u);

  EXPECT_EQ(zpetna.zvuky, (std::vector<std::pair<std::uint32_t, std::size_t>>{{5, 1920}, {6, 1920}, {0, 1920}}));
  EXPECT_EQ(plocha->zvuk.size(), 3u);
  EXPECT_EQ(log.pocet("O   ♪ zvuk skončil, přijato 3 dávek (1 bez pořadí — starší stroj)"), 1u);
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "PrestanPrehravat"), 2);  // channel closed, then the way out

  // Every pulse came back as it went; telemetry about once a second, and the status line shows
  // the round trip.
  EXPECT_GE(m->zpravy("puls").size(), 5u);
  const auto sl = [&] {
    std::vector<SkriptovanyStroj::Zaznam> v;
    for (const auto& z : ovladani) {
      if (tag(z.data) == "SL" && z.data.size() == 7) v.push_back(z);
    }
    return v;
  }();
  ASSERT_GE(sl.size(), 3u);
  for (std::size_t i = 1; i < sl.size(); ++i) { EXPECT_NEAR(sl[i].t - sl[i - 1].t, 1.0, 0.3); }
  const std::regex lista(R"(^\d+ ms · \d+ FPS)");
  EXPECT_TRUE(std::ranges::any_of(plocha->stavy, [&](const std::string& s) { return std::regex_search(s, lista); }));
  EXPECT_EQ(log.pocet("  odezva tam a zpět nejlepší "), 1u);
}

// Two of our own peer connections on loopback, the machine's offering "zvuk" to the receiver's.
struct ParZvuku {
  std::shared_ptr<webrtc::PeerConnection> stroj, prijemce;
  std::shared_ptr<webrtc::DataChannel> kanal;  // the machine's end
  ~ParZvuku() {
    if (stroj) stroj->close();
    if (prijemce) prijemce->close();
  }
};

void propoj(ParZvuku& p, const std::function<void(std::shared_ptr<webrtc::DataChannel>)>& priKanalu) {
  prenos::NastaveniSpojeni n = nastaveniSpojeni(false, false);
  n.Stun.clear();
  n.Turn.clear();
  n.Ice.Adresy = {"127.0.0.1"};
  p.stroj = *prenos::NoveSpojeni(n);
  p.prijemce = *prenos::NoveSpojeni(n);
  p.prijemce->onDataChannel(priKanalu);
  p.kanal = *prenos::ZalozKanalZvuku(*p.stroj);
  auto popis = [&](webrtc::PeerConnection& pc, webrtc::SessionDescription d) {
    auto hotovo = pc.gatheringCompletePromise();
    EXPECT_TRUE(pc.setLocalDescription(d));
    hotovo.wait();
    return *pc.localDescription();
  };
  const auto nabidka = popis(*p.stroj, *p.stroj->createOffer());
  ASSERT_TRUE(p.prijemce->setRemoteDescription(nabidka));
  const auto odpoved = popis(*p.prijemce, *p.prijemce->createAnswer());
  ASSERT_TRUE(p.stroj->setRemoteDescription(odpoved));
}

TEST_F(Prijemce, ZvukSkoncilSeZavrenimKanalu) {
  std::vector<std::pair<std::uint32_t, std::size_t>> cisla;
  std::mutex mu;
  ParZvuku p;
  std::shared_ptr<webrtc::DataChannel> prijimaci;  // held as the session holds the machine's channels
  propoj(p, [&](std::shared_ptr<webrtc::DataChannel> k) {
    prijimaci = k;
    prijmiZvukZeStroje(k, plocha, [&](std::uint32_t n, zaklad::Pohled pcm) {
      std::lock_guard l(mu);
      cisla.emplace_back(n, pcm.size());
    });
  });
  ASSERT_TRUE(testy::pockej([&] { return p.kanal->readyState() == webrtc::DataChannelState::open; }, 20s));
  // An older machine: batches without numbers. Paced, since the channel drops what it cannot send.
  const zaklad::Bajty pcm(1920, 3);
  for (int i = 0; i < 260; ++i) {
    ASSERT_TRUE(p.kanal->send(pcm));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(plocha->pockej([&] { return plocha->zvuk.size() >= 250; }));
  ASSERT_TRUE(log.pockej("♪ zvuk: přijato 250 dávek"));
  p.kanal->close();
  ASSERT_TRUE(log.pockej("♪ zvuk skončil"));
  const std::size_t prijato = plocha->zvuk.size();
  EXPECT_EQ(log.pocet("O   ♪ zvuk: přijato 250 dávek, 0 přeházených, zahozeno 0 vzorků, 0× došla data"), 1u);
  EXPECT_EQ(log.pocet(fmt::format("O   ♪ zvuk skončil, přijato {0} dávek ({0} bez pořadí — starší stroj)", prijato)),
            1u);
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "PrestanPrehravat"), 1);
  std::lock_guard l(mu);
  ASSERT_EQ(cisla.size(), prijato);
  for (std::size_t i = 0; i < cisla.size(); ++i) EXPECT_EQ(cisla[i].first, i);  // numbered by the receiver
}

// Frames with gaps on a clock that stands still: one key-frame request for the first gap, the
// next only once 250 ms have passed.
TEST_F(Prijemce, ZadostOKlicovySnimekPoMezerach) {
  VolbyPrijemce v = volby();
  v.Hodiny = &h;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(20, 60, {5, 9, 13})));
  // A request goes out before its frame is shown, on the thread that shows it.
  ASSERT_TRUE(plocha->pockejNaSnimky(17));
  ASSERT_TRUE(ovladaniDorucene(*m));
  EXPECT_EQ(sTagem(m->zpravy("ovladani"), "KS"), std::vector<zaklad::Bajty>{prenos::ZabalZadostOKlicovy(5)});
  h.posun(300ms);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(10, 60, {25})));
  ASSERT_TRUE(plocha->pockejNaSnimky(26));
  ASSERT_TRUE(m->pockej([](const auto& zz) {
    return std::ranges::count_if(zz, [](const auto& z) { return tag(z.data) == "KS"; }) >= 2;
  }));
  plocha->Zavri();
  ASSERT_TRUE(dobehla());
  EXPECT_EQ(sTagem(m->zpravy("ovladani"), "KS"),
            (std::vector<zaklad::Bajty>{prenos::ZabalZadostOKlicovy(5), prenos::ZabalZadostOKlicovy(25)}));
  EXPECT_EQ(log.pocet("přijato          26 snímků, 4 ztraceno (13.33 %)"), 1u);
  EXPECT_EQ(log.pocet("  vyžádání klíčového snímku 2\n"), 1u);
}

TEST_F(Prijemce, BezZadostiSeKlicovySnimekNezada) {
  VolbyPrijemce v = volby();
  v.BezZadosti = true;
  v.Zahodit = 4;  // numbers 3, 7, 11 … are dropped on arrival
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(20, 60)));
  ASSERT_TRUE(plocha->pockejNaSnimky(15));
  ASSERT_TRUE(ovladaniDorucene(*m));
  plocha->Zavri();
  ASSERT_TRUE(dobehla());
  EXPECT_TRUE(sTagem(m->zpravy("ovladani"), "KS").empty());
  EXPECT_EQ(plocha->pocetSnimku(), 15u);
  EXPECT_EQ(log.pocet("přijato          15 snímků, 4 ztraceno"), 1u);
  EXPECT_EQ(log.pocet("(neodeslaná, běží -bez-zadosti)"), 1u);
}

TEST_F(Prijemce, ZahozeniKazdehoSnimkuKonciBezObrazu) {
  VolbyPrijemce v = volby();
  v.Zahodit = 1;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(10, 60)));
  // Something that is no frame, behind them: once it is refused, the frames came and went
  // (loopback keeps the order of the unordered channel).
  m->posli("obraz", zaklad::Bajty{'X', 'X', 1});
  ASSERT_TRUE(log.pockej("poškozený snímek: "));
  plocha->Zavri();
  const auto r = dobehla();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "nedorazil žádný snímek");
  EXPECT_EQ(plocha->pocetSnimku(), 0u);
  EXPECT_EQ(log.pocet("čas k prvnímu obrazu"), 0u);
  EXPECT_EQ(log.pocet("přijato  "), 0u);
}

// The stalled-picture watch on a fake clock, tick by tick: the probe at the second tick without
// frames, the stall text from the fourth, one restore at the fifth, and frames clearing it all.
TEST_F(Prijemce, ObrazStojiSondaTextAJednaObnova) {
  auto m = zahajSDesetiSnimky();
  ASSERT_TRUE(m);
  auto posledniLista = [&] { return plocha->stavyLisy().back(); };
  auto ks0 = [&] { return sTagem(m->zpravy("ovladani"), "KS").size(); };

  tik();  // 1: frames
  EXPECT_EQ(posledniLista().find("obraz se zastavil"), std::string::npos);
  tik();  // 2: 1 s without frames
  EXPECT_EQ(log.pocet("obraz nejde"), 0u);
  tik();  // 3: 2 s: the probe
  EXPECT_EQ(log.pocet("E   obraz nejde 2s — ověřuji žádostí o klíčový snímek"), 1u);
  ASSERT_TRUE(testy::pockej([&] { return ks0() == 1; }, 20s));
  EXPECT_EQ(sTagem(m->zpravy("ovladani"), "KS")[0], prenos::ZabalZadostOKlicovy(0));
  tik();  // 4: 3 s: waiting for the probe's answer
  EXPECT_EQ(posledniLista().find("obraz se zastavil"), std::string::npos);
  tik();  // 5: 4 s: stalled
  EXPECT_NE(posledniLista().find(" · obraz se zastavil — obnovuji"), std::string::npos) << posledniLista();
  EXPECT_EQ(log.pocet("obnovuji spojení"), 0u);
  tik();  // 6: 5 s: a restore
  ASSERT_TRUE(log.pockej("✗ spojení se přerušilo (obraz stojí 5s)"));
  EXPECT_EQ(log.pocet("E ✗ obraz stojí 5s a sonda zůstala bez odpovědi — obnovuji spojení"), 1u);
  tik();
  tik();
  EXPECT_NE(posledniLista().find("obraz se zastavil — obnovuji"), std::string::npos);
  EXPECT_EQ(log.pocet("obnovuji spojení"), 1u);
  EXPECT_EQ(log.pocet("✗ spojení se přerušilo"), 1u);
  EXPECT_EQ(ks0(), 1u);  // one probe per stall
  {
    std::lock_guard l(zpetna.m);
    ASSERT_EQ(zpetna.obnovy.size(), 2u);  // connected, then the restore's wait
    EXPECT_GE(zpetna.obnovy[1], h.ted() + 117s);
  }

  // Frames again: the next tick shows no stall.
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(5, 60)));
  ASSERT_TRUE(plocha->pockejNaSnimky(15));
  tik();
  EXPECT_EQ(posledniLista().find("obraz se zastavil"), std::string::npos) << posledniLista();

  // The picture back over a connected link ended the restore that waited for the machine.
  EXPECT_TRUE(log.pockej("E   ✓ spojení i obraz se vrátily samy, obnova končí"));
  zavriAKonciBezChyby();
}

// A restore that cannot succeed (the exchange refuses every request): the session ends as a lost
// connection, with the zero time for the caller and the surface closed.
TEST_F(Prijemce, NeobnovenaRelaceKonciZtratouSpojeni) {
  auto m = zahajSDesetiSnimky();
  ASSERT_TRUE(m);
  sluzba.pridejPoruchu({.metoda = "GET", .predpona = "/vymena/", .odpoved = testy::Odpoved{403}});
  for (int i = 0; i < 6; ++i) tik();
  ASSERT_TRUE(log.pockej("✗ spojení se přerušilo (obraz stojí 5s)"));
  // Attempts at 0, 2, 6, 14 and 30 s of the restore's own clock.
  std::optional<zaklad::Vysledek<void>> r;
  for (int i = 0; i < 600 && !(r = dobehla(0s)); ++i) {
    h.posun(100ms);
    std::this_thread::sleep_for(3ms);
  }
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_TRUE(zaklad::je(r->error(), SpojeniPreruseno));
  EXPECT_EQ(r->error().text(), "spojení se přerušilo a nepodařilo se obnovit");
  EXPECT_EQ(log.pocet("obnova spojení, pokus 5 z 5"), 1u);
  EXPECT_EQ(plocha->zavreni, 1);
  const auto z = zpetna.vse();
  ASSERT_GE(z.size(), 3u);
  EXPECT_EQ(std::ranges::count(z, "PriObnoveSpojeni čas"), 1);
  EXPECT_EQ(std::ranges::count(z, "PriObnoveSpojeni nula"), 2);  // connected, then given up
  EXPECT_EQ(log.pocet("přijato          10 snímků"), 1u);        // the statistics are still written
}

// A machine whose offer arrives but which is gone before any path is found.
std::string nabidkaBezStroje() {
  prenos::NastaveniSpojeni n = nastaveniSpojeni(false, false);
  n.Stun.clear();
  n.Turn.clear();
  n.Ice.Adresy = {"127.0.0.1"};
  auto pc = *prenos::NoveSpojeni(n);
  EXPECT_TRUE(prenos::ZalozKanalObrazu(*pc));
  auto hotovo = pc->gatheringCompletePromise();
  EXPECT_TRUE(pc->setLocalDescription(*pc->createOffer()));
  hotovo.wait();
  // As the machine's side stores it in the exchange.
  const zaklad::Json json = signalizace::Popis{"offer", pc->localDescription()->sdp};
  pc->close();
  return json.dump();
}

TEST_F(Prijemce, SpojeniNenavazaneDoMinuty) {
  VolbyPrijemce v = volby();
  v.Hodiny = &h;
  spust(v);
  ASSERT_TRUE(log.pockej("Čekám na nabídku…"));
  sluzba.uloz(relace, "nabidka", nabidkaBezStroje());
  ASSERT_TRUE(testy::pockej([&] { return sluzba.ulozene(relace, "odpoved").has_value(); }, 20s));
  std::optional<zaklad::Vysledek<void>> r;
  for (int i = 0; i < 200 && !(r = dobehla(0s)); ++i) {
    h.posun(500ms);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "nedorazil žádný snímek");
  EXPECT_EQ(log.pocet("E ✗ spojení se nenavázalo do 1m0s (stav "), 1u);
  EXPECT_EQ(log.pocet("— druhá strana je dosažitelná, ale cesta k ní ne"), 1u);
  EXPECT_EQ(log.pocet("✗ spojení se přerušilo"), 0u);  // no restore without a first connection
  EXPECT_EQ(plocha->zavreni, 1);
  EXPECT_TRUE(plocha->pockejNaUdalost("Otevri vrátila"));
  EXPECT_EQ(log.pocet("čas k prvnímu obrazu"), 0u);
}

// A 20 s break (UDP dropped in a namespace of the test's own) on the real clock, spanning the
// connect deadline's 60 s mark: the stalled picture starts a restore that waits for the machine's
// offer, which a machine gives only after a longer break, and the deadline leaves a session that was
// connected alone. Once the link and the picture are back by themselves, the restore ends and the
// session goes on.
TEST_F(Prijemce, VypadekSeVratilSamObnovaKonci) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  testy::ZahazovaniUdp zahazovani(testy::ZahazovaniUdp::Hak::Prichozi);
  ASSERT_TRUE(zahazovani.ok());
  auto m = zahaj(volby());
  // The answer was stored before this: the deadline's mark is at most 60 s from here.
  const auto spojeno = std::chrono::steady_clock::now();
  ASSERT_TRUE(m);
  // Frames until 45 s after that, then the break.
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(30 * 44, 30), 90s));
  ASSERT_TRUE(plocha->pockejNaSnimky(30 * 30));
  std::this_thread::sleep_until(spojeno + 45s);
  const auto zacatek = std::chrono::steady_clock::now();
  ASSERT_TRUE(zahazovani.nastav(100));
  ASSERT_TRUE(log.pockej("✗ spojení se přerušilo (obraz stojí 5s)", 30s));
  std::this_thread::sleep_until(zacatek + 20s);
  ASSERT_TRUE(zahazovani.nastav(0));
  // Frames again only now: the machine's stack would otherwise back off for a while after the
  // frames it lost.
  m->snimky(900, 30);
  ASSERT_TRUE(log.pockej("E   ✓ spojení i obraz se vrátily samy, obnova končí", 60s)) << [&] {
    std::string t;
    for (const auto& z : m->zaznamy()) {
      if (z.u == "stav" || z.u == "kanal" || z.u == "chyba")
        t += z.u + " " + z.kanal + " " + z.stav + " " + z.text + "\n";
    }
    return t;
  }();
  const std::size_t snimku = plocha->pocetSnimku();
  EXPECT_TRUE(plocha->pockejNaSnimky(snimku + 10));
  EXPECT_FALSE(dobehla(0s));
  EXPECT_EQ(plocha->zavreni, 0);
  EXPECT_EQ(log.pocet("✗ spojení se nenavázalo"), 0u);
  {
    std::lock_guard l(zpetna.m);
    ASSERT_FALSE(zpetna.obnovy.empty());
    EXPECT_EQ(zpetna.obnovy.back(), zaklad::Okamzik{});
  }
  zavriAKonciBezChyby();
}

// Without a picture: no window, no waiting display, the session lasts 90 s.
TEST_F(Prijemce, BezOknaDevadesatVterin) {
  VolbyPrijemce v = volby();
  v.Oknem = false;
  v.Hodiny = &sledovaneHodiny;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(10, 60)));
  ASSERT_TRUE(testy::pockej(
      [&] {
        std::lock_guard l(zpetna.m);
        return zpetna.snimku == 10;
      },
      20s));
  // The session sleeps its 90 s from before the clock first moves.
  ASSERT_TRUE(testy::pockej([&] { return sledovaneHodiny.spi(90s) == 1; }, 20s));
  // Each second gives one status; the next moves once its ticker sleeps again, so none is skipped.
  for (int i = 0; i < 89; ++i) {
    const std::size_t stavu = plocha->stavyLisy().size();
    h.posun(1s);
    ASSERT_TRUE(zaklad::pockejNaProbuzeni(h));
    pid_t hlasi = 0;
    ASSERT_TRUE(plocha->pockej([&] {
      hlasi = plocha->vlaknoStavu;
      return plocha->stavy.size() > stavu;
    })) << i;
    ASSERT_TRUE(testy::pockej([&] { return sledovaneHodiny.spiVlakno(hlasi); })) << i;
  }
  EXPECT_EQ(sledovaneHodiny.spi(90s), 1);
  EXPECT_FALSE(dobehla(0s));
  h.posun(1s);
  const auto r = dobehla();
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r) << r->error().text();
  const auto u = plocha->udalosti();
  for (std::string_view nic : {"Otevri", "Zavri", "Ukaz"}) EXPECT_EQ(std::ranges::count(u, nic), 0) << nic;
  EXPECT_FALSE(std::ranges::any_of(u, [](const std::string& s) { return s.starts_with("Cekani"); }));
  EXPECT_EQ(std::ranges::count(u, "KanalSouboru soubory"), 1);
  EXPECT_GE(plocha->stavyLisy().size(), 10u);
  EXPECT_TRUE(plocha->snimky.empty());
  EXPECT_EQ(log.pocet("O \n  přijato          10 snímků"), 1u);
}

// With a picture, a closed picture channel leaves the surface open but stops the input.
// The machine closed its picture channel: it ended the session. The input stops, the window
// closes and the session ends without an error, with no restore of a peer that is gone.
TEST_F(Prijemce, ZavrenyKanalObrazuKonciRelaciSOknem) {
  auto m = zahaj(volby());
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(5, 60)));
  ASSERT_TRUE(plocha->pockejNaSnimky(5));
  m->zavri("obraz");
  const auto r = dobehla(20s);
  ASSERT_TRUE(r) << "okno zůstalo otevřené";
  EXPECT_TRUE(*r) << r->error().text();
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "Zavri"), 1);
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "PosilejVstupy zadne"), 1);
  prenos::Udalost klavesa{.Druh = prenos::UdalostKlavesa, .Kod = 4, .Stisk = true};
  EXPECT_FALSE(plocha->vstup(klavesa));
  for (const auto& z : m->zpravy("ovladani")) EXPECT_NE(z.data.size(), prenos::DelkaUdalosti);
  EXPECT_EQ(log.pocet("E stroj relaci ukončil"), 1u);
  EXPECT_EQ(log.pocet("obnov"), 0u);
}

// A picture handler that never returns holds everything the machine sends after it: once nothing
// was taken for the bound, the transport gives the association up and every channel closes. That
// is the connection lost, not the machine's end, and a restore of the path brings nothing back.
TEST_F(Prijemce, ZaseknutyPrijemKonciZtratouSpojeni) {
  webrtc::test::setDefaultStuckAfter(2s);
  struct Vrat {
    ~Vrat() { webrtc::test::setDefaultStuckAfter({}); }
  } vrat;
  std::atomic<bool> pust{false};
  VolbyPrijemce v = volby();
  v.PriSnimku = [&](zaklad::Pohled, bool) {
    while (!pust.load()) std::this_thread::sleep_for(5ms);
  };
  struct Pust {
    std::atomic<bool>& p;
    ~Pust() { p = true; }
  } pustNaKonci{pust};
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  m->snimky(1, 60);
  // Well past the 4 MiB the receiver holds before it stops taking packets.
  m->opakuj("obraz", zaklad::Bajty(60000, 0x55), 120);
  ASSERT_TRUE(log.pockej("✗ spojení se přerušilo (příjem stál, spojení vzdáno)", 60s));
  pust = true;
  const auto r = dobehla(30s);
  ASSERT_TRUE(r) << "relace neskončila";
  ASSERT_FALSE(*r);
  EXPECT_TRUE(zaklad::je(r->error(), SpojeniPreruseno)) << r->error().text();
  EXPECT_EQ(log.pocet("stroj relaci ukončil"), 0u);
  EXPECT_EQ(log.pocet("✗ spojení se přerušilo"), 1u);
  EXPECT_EQ(log.pocet("obnova spojení"), 0u);
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "Zavri"), 1);
}

TEST_F(Prijemce, ZavrenyKanalObrazuKonciRelaciBezOkna) {
  VolbyPrijemce v = volby();
  v.Oknem = false;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(5, 60)));
  m->zavri("obraz");
  const auto r = dobehla(20s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r) << r->error().text();
  EXPECT_FALSE(plocha->maObsluhy());
}

// Watch only: no name, no input, no clipboard; the decoders, the initial wishes and the user's
// later choices still go out.
TEST_F(Prijemce, JenSledovani) {
  VolbyPrijemce v = volby();
  v.Sledovani = true;
  v.Technik = "Jana";
  v.Kvalita = 1;
  v.PraniZvuku = 2;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  // The initial wishes first (the menus are offered just before them).
  ASSERT_TRUE(m->pockej(
      [](const auto& zz) { return std::ranges::any_of(zz, [](const auto& z) { return tag(z.data) == "SZ"; }); }));
  EXPECT_TRUE(plocha->vyberKvalitu(0));
  ASSERT_TRUE(m->pockej([](const auto& zz) {
    return std::ranges::count_if(zz, [](const auto& z) { return tag(z.data) == "SQ"; }) >= 2;
  }));
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(3, 30)));
  ASSERT_TRUE(plocha->pockejNaSnimky(3));
  EXPECT_FALSE(plocha->vstup(prenos::Udalost{.Druh = prenos::UdalostPohyb}));
  plocha->Zavri();
  ASSERT_TRUE(dobehla());
  const auto ovladani = m->zpravy("ovladani");
  EXPECT_TRUE(sTagem(ovladani, "ST").empty());
  EXPECT_EQ(sTagem(ovladani, "SK").size(), 1u);
  EXPECT_EQ(sTagem(ovladani, "SQ"), (std::vector<zaklad::Bajty>{prenos::ZabalKvalitu(1), prenos::ZabalKvalitu(0)}));
  EXPECT_EQ(sTagem(ovladani, "SZ"), std::vector<zaklad::Bajty>{prenos::ZabalPraniZvuku(2)});
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "PosilejVstupy"), 0);
  EXPECT_EQ(log.pocet("E sledování: schránka se nezrcadlí"), 1u);
  EXPECT_EQ(log.pocet("schránka: zrcadlení zapnuto"), 0u);
}

// The scripted input test: five moves along a fixed path instead of menus and initial wishes.
TEST_F(Prijemce, NaskriptovanyVstup) {
  VolbyPrijemce v = volby();
  v.Zkouska = true;
  v.Kvalita = 2;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(log.pockej("✓ vstupy odeslány", 30s));
  ASSERT_TRUE(m->pockejNaHotovo(m->snimky(3, 30)));
  ASSERT_TRUE(plocha->pockejNaSnimky(3));
  plocha->Zavri();
  ASSERT_TRUE(dobehla());
  std::vector<std::pair<int, int>> body;
  for (const auto& z : m->zpravy("ovladani")) {
    if (z.data.size() != prenos::DelkaUdalosti) continue;
    const auto u = *prenos::RozbalUdalost(z.data);
    EXPECT_EQ(u.Druh, prenos::UdalostPohyb);
    body.emplace_back(u.X, u.Y);
  }
  EXPECT_EQ(body, (std::vector<std::pair<int, int>>{
                      {22937, 22937}, {42597, 22937}, {42597, 42597}, {22937, 42597}, {32767, 32767}}));
  EXPECT_TRUE(sTagem(m->zpravy("ovladani"), "SQ").empty());
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "PriVyberuKvality"), 0);
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "PosilejVstupy"), 1);  // the pump runs beside it
  EXPECT_EQ(log.pocet("O   posílám naskriptovaný pohyb myši…"), 1u);
}

// The clipboard both ways with the X display of the test's own, echo-free, under its size limit,
// and not while the session is hidden.
TEST_F(Prijemce, SchrankaObemaSmery) {
  testy::Xvfb x;
  ASSERT_FALSE(x.jmeno().empty());
  auto mistni = schranka::otevriX11(x.jmeno());
  auto jinyProgram = schranka::otevriX11(x.jmeno());
  ASSERT_TRUE(mistni && jinyProgram);
  SledovanaSchranka sledovana(**mistni);
  VolbyPrijemce v = volby();
  v.Schranka = &sledovana;
  auto m = zahaj(v);
  ASSERT_TRUE(m);
  ASSERT_TRUE(log.pockej("schránka: zrcadlení zapnuto"));
  auto textSchranky = [&] { return (*jinyProgram)->text().value_or("?"); };
  auto odeslane = [&] {
    std::vector<std::string> v;
    for (const auto& z : sTagem(m->zpravy("ovladani"), "SC")) v.push_back(*prenos::RozbalSchranku(z));
    return v;
  };

  // From the machine: set here and not sent back.
  m->posli("ovladani", *prenos::ZabalSchranku("z druhého stroje"));
  ASSERT_TRUE(testy::pockej([&] { return textSchranky() == "z druhého stroje"; }, 20s));
  EXPECT_TRUE(log.pockej("schránka: přijato 17 B ze vzdáleného stroje"));
  // From here: another program copies a text.
  ASSERT_TRUE((*jinyProgram)->nastavText("z tohoto stroje"));
  ASSERT_TRUE(testy::pockej([&] { return odeslane().size() == 1; }, 20s));
  EXPECT_EQ(odeslane(), std::vector<std::string>{"z tohoto stroje"});
  EXPECT_TRUE(log.pockej("schránka: odesláno 15 B na vzdálený stroj"));

  // Over the limit: not sent. At the limit: sent (the machine here takes 64 KiB, so the channel
  // refuses it — it was tried).
  ASSERT_TRUE((*jinyProgram)->nastavText(std::string(262'145, 'x')));
  ASSERT_TRUE(log.pockej("schránka: 262145 B se neposílá, je nad stropem 262144 B"));
  ASSERT_TRUE((*jinyProgram)->nastavText(std::string(262'144, 'y')));
  ASSERT_TRUE(log.pockej("schránka: odeslání selhalo: "));

  // Hidden: nothing applied, nothing sent, nothing kept for later. The machine's messages are
  // handled in order, so its report after the text says the text was handled.
  plocha->videt = false;
  m->posli("ovladani", *prenos::ZabalSchranku("skryto"));
  m->posli("ovladani", prenos::ZabalHlasku("po schránce"));
  ASSERT_TRUE(log.pockej("stroj hlásí: po schránce"));
  EXPECT_EQ(textSchranky(), std::string(262'144, 'y'));
  ASSERT_TRUE((*jinyProgram)->nastavText("také skryto"));
  ASSERT_TRUE(sledovana.pockejNaKontrolu("také skryto"));
  plocha->videt = true;
  ASSERT_TRUE(sledovana.pockejNaCelouKontrolu());
  EXPECT_EQ(textSchranky(), "také skryto");
  EXPECT_EQ(odeslane(), std::vector<std::string>{"z tohoto stroje"});

  plocha->Zavri();
  ASSERT_TRUE(dobehla());
  EXPECT_EQ(log.pocet("schránka: přijato"), 1u);
}

// Set-up failures end the session with their own texts; the surface is never opened.
TEST_F(Prijemce, KonceVPriprave) {
  static const zaklad::Chyba portal = zaklad::Chyba::pevna("portál relaci nevydal");
  struct Pripad {
    const char* jmeno;
    std::function<void(VolbyPrijemce&, const std::string& relace)> priprav;
    std::string text;  // the whole text, or its beginning when it ends with ": "
    const zaklad::Chyba* presne = nullptr;
  };
  const std::vector<Pripad> pripady = {
      {"Doplnit",
       [](VolbyPrijemce& v, const std::string&) {
         v.Doplnit = [](VolbyPrijemce&) { return zaklad::Vysledek<void>(zaklad::selhani(portal)); };
       },
       "portál relaci nevydal", &portal},
      {"bez relace", [](VolbyPrijemce& v, const std::string&) { v.Relace.clear(); },
       "žadost o seznámení selhala: k -sluzba patří i -relace: jméno, na kterém se obě strany domluví"},
      {"bez nabídky", [](VolbyPrijemce& v, const std::string&) { v.Cekat = 1s; },
       "nabídka nedorazila: druhá strana se do 1s neozvala"},
      {"nabídka bez otisku",
       [this](VolbyPrijemce&, const std::string& r) {
         sluzba.uloz(r, "nabidka", R"({"type":"offer","sdp":"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"})");
       },
       "nabídku nelze přijmout: "},
      {"odpověď neuložena",
       [this](VolbyPrijemce&, const std::string& r) {
         sluzba.uloz(r, "nabidka", nabidkaBezStroje());
         sluzba.pridejPoruchu(
             {.metoda = "PUT", .predpona = "/vymena/" + r + "/odpoved", .odpoved = testy::Odpoved{403}});
       },
       "odpověď nelze uložit: "},
  };
  int i = 0;
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.jmeno);
    auto vlastni = std::make_shared<PlochaZkusebni>();
    VolbyPrijemce v = volby();
    v.Plocha = vlastni;
    v.Relace = relace + "-" + std::to_string(++i);
    p.priprav(v, v.Relace);
    const auto r = PrijmiSVolbami(v);
    ASSERT_FALSE(r);
    if (p.text.ends_with(": ")) {
      EXPECT_TRUE(r.error().text().starts_with(p.text)) << r.error().text();
      EXPECT_NE(r.error().pricina(), nullptr);  // the cause stays reachable
    } else {
      EXPECT_EQ(r.error().text(), p.text);
    }
    if (p.presne) { EXPECT_TRUE(zaklad::je(r.error(), *p.presne)); }
    EXPECT_FALSE(vlastni->pockejNaUdalost("Otevri", 0s));
  }
}

}  // namespace
}  // namespace prikazy
