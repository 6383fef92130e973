// A real receiver session against a hostile machine (aiortc). On the file side: pushes nobody asked
// for, names that leave the target folder, links, floods. In the session: channels it was never to
// open. And forged log lines in its texts. The technician writes nothing it did not ask for, loses
// nothing it already has, keeps no more than a session needs and says why in Czech.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "prenos/zpravy_soubory.hpp"
#include "prenos/zkousky_kusu_test.hpp"
#include "prikazy/prijemce/prijemce.hpp"
#include "prikazy/prijemce/prijemce_pomoc_test.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "soubory/soubory.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"
#include "testy/signalizace.hpp"
#include "testy/stroj.hpp"
#include "zaklad/text.hpp"

#if defined(__SANITIZE_ADDRESS__)
// ASan's own count (its header is not installed here).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace prikazy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testy::SkriptovanyStroj;
using zaklad::Bajty;

// The console receiver's way: the session's file channel is the current one as soon as it exists.
class PlochaSeSoubory : public test::PlochaZkusebni {
 public:
  void KanalSouboru(std::shared_ptr<webrtc::DataChannel> kanal) override {
    test::PlochaZkusebni::KanalSouboru(kanal);
    zapojKanalSouboru(*technik, std::move(kanal));
  }
  const std::shared_ptr<StavSouboruTechnika> technik = std::make_shared<StavSouboruTechnika>();
};

Bajty bajty(std::string_view s) { return Bajty(s.begin(), s.end()); }

std::string obsah(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Everything in a folder (links not followed), sorted.
std::vector<std::string> slozka(const fs::path& p) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(p)) v.push_back(e.path().filename().string());
  std::ranges::sort(v);
  return v;
}

// One whole version-2 file as the machine sends it: "FB", one "FC", "FI".
std::vector<Bajty> soubor2(const prenos::IdPrenosu& id, const std::string& jmeno, std::string_view data) {
  soubory::StavOtisku o;
  o.pridej(zaklad::Pohled(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  prenos::Manifest m;
  m.Id = id;
  m.Velikost = data.size();
  m.Jmeno = jmeno;
  return {prenos::ZabalZahajeni(m), prenos::ZabalKusV2(id, 0, bajty(data)),
          prenos::ZabalDokonceni({.Id = id, .Odeslano = data.size(), .Otisk = o.hodnota()})};
}

prenos::IdPrenosu id(std::uint8_t n) { return {n, 0xA5, n}; }

// Heap bytes the process holds now (allocated and not yet freed; ASan's quarantine not counted).
std::size_t drzenaPamet() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

class NepratelskyStroj : public ::testing::Test {
 protected:
  struct Hlaseni {
    std::string jmeno, text;
    std::uint8_t druh;
    bool operator==(const Hlaseni&) const = default;
  };
  struct Vypis {
    std::string cesta;
    std::vector<prenos::Polozka> polozky;
    bool oriznuto;
  };

  static void SetUpTestSuite() {
    test::jenSmycka();
    ASSERT_FALSE(testy::proudH264().empty()) << "ffmpeg nevyrobil proud H.264";
  }

  void SetUp() override {
    fs::create_directories(cil);
    PriPrenosuSouboru(technik, [this](const std::string& jmeno, const std::string& text, std::uint64_t, std::uint64_t,
                                      std::uint8_t druh, double, prikazy::CisloPrenosu) {
      std::lock_guard l(m_);
      hlaseni_.push_back({jmeno, text, druh});
    });
    PriVolnu(technik, [this](const std::string& cesta, std::uint64_t) {
      std::lock_guard l(m_);
      znacky_.push_back(cesta);
    });
    PriVypisuSouboru(technik,
                     [this](const std::string& c, const std::vector<prenos::Polozka>& p, bool o, const std::string&) {
                       std::lock_guard l(m_);
                       vypisy_.push_back({c, p, o});
                     });
    static int cislo = 0;
    const std::string relace = "nepritel-" + std::to_string(++cislo);
    stroj = std::make_unique<SkriptovanyStroj>(sluzba.adresa(), relace, "klic-relace");
    const VolbyPrijemce v = test::volbyNaSmycce(sluzba.adresa(), relace, plocha);
    beh = std::jthread([v] { (void)PrijmiSVolbami(v); });
    // The technician's requests go out once the channel is open.
    ASSERT_TRUE(testy::pockej([this] { return ZadejVolno(technik, "").has_value(); }, 30s));
    // A picture that keeps coming: without one the receiver restores the connection after 5 s (a slow
    // test gets there), which forgets the downloads asked for and logs a failure of its own.
    stroj->snimky(3'000, 5);
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const auto& r : log.radky()) std::fprintf(stderr, "%s\n", r.c_str());
    }
    plocha->Zavri();
    if (beh.joinable()) beh.join();
    stroj.reset();
    PriPrenosuSouboru(technik, {});
    PriVolnu(technik, {});
    PriVypisuSouboru(technik, {});
    AktivujKanalSouboru(technik, nullptr);
  }

  // The machine sends these in order; returns once the technician has handled all of them (a
  // free-space answer behind them came back).
  void posli(const std::vector<Bajty>& zpravy) {
    for (const auto& z : zpravy) stroj->posli("soubory", z);
    znacka();
  }
  void znacka() {
    const std::string z = "znacka-" + std::to_string(++znacek_);
    stroj->posli("soubory", prenos::ZabalVolnoOdpoved(0, z));
    ASSERT_TRUE(testy::pockej(
        [&] {
          std::lock_guard l(m_);
          return std::ranges::count(znacky_, z) > 0;
        },
        60s))
        << z;
  }
  std::vector<Hlaseni> hlaseni() {
    std::lock_guard l(m_);
    return hlaseni_;
  }
  // The reports that end something (not the running ones).
  std::vector<Hlaseni> konce() {
    std::vector<Hlaseni> v;
    for (auto& h : hlaseni()) {
      if (h.druh != DruhBezi) v.push_back(h);
    }
    return v;
  }
  void zapomen() {
    std::lock_guard l(m_);
    hlaseni_.clear();
  }
  // What the technician sent back with these tags.
  std::size_t poslanoTechnikem(std::string_view tag) {
    std::size_t n = 0;
    for (const auto& z : stroj->zpravy("soubory"))
      n += z.data.size() >= 2 && std::string_view(reinterpret_cast<const char*>(z.data.data()), 2) == tag;
    return n;
  }

  test::ObaLogy log;
  testy::DocasnaSlozka d;
  testy::Promenna xdg{"XDG_CONFIG_HOME", d / "config"}, xdgStav{"XDG_STATE_HOME", d / "config"};
  fs::path cil = d / "stazene";
  testy::SignalizacniSluzba sluzba;
  std::shared_ptr<PlochaSeSoubory> plocha = std::make_shared<PlochaSeSoubory>();
  StavSouboruTechnika& technik = *plocha->technik;
  std::unique_ptr<SkriptovanyStroj> stroj;
  std::jthread beh;
  std::mutex m_;
  std::vector<Hlaseni> hlaseni_;
  std::vector<std::string> znacky_;
  std::vector<Vypis> vypisy_;
  int znacek_ = 0;
};

// Starts nobody asked for, a start under another name, chunks of another transfer, pushes after a
// finished or refused download: none of them writes a byte, what was there stays.
TEST_F(NepratelskyStroj, ZapisujeJenOCoSiRekl) {
  { std::ofstream(cil / "a.txt") << "puvodni"; }

  // Unasked, in both versions.
  auto nikdo = soubor2(id(1), "x.bin", "vnuceno");
  nikdo.insert(nikdo.end(),
               {prenos::ZabalZacatek(7, "y.bin"), prenos::ZabalKus(bajty("vnucen")), prenos::ZabalKonec()});
  posli(nikdo);
  EXPECT_EQ(slozka(cil), std::vector<std::string>{"a.txt"});
  // Refused each for itself, with nothing sent back ("FY" and "FX" name no transfer and would
  // stop the one that runs); the panel hears of neither (nobody's transfer).
  EXPECT_EQ(poslanoTechnikem("FY"), 0u);
  EXPECT_EQ(poslanoTechnikem("FX"), 0u);
  EXPECT_TRUE(konce().empty()) << konce().front().jmeno << ": " << konce().front().text;
  zapomen();

  // Asked for a.txt: a start under another name is refused, a chunk of another id writes nothing,
  // the real one is stored beside the old a.txt.
  ASSERT_TRUE(StahniSoubor(technik, "/stroj", "a.txt", cil.string()));
  auto spravny = soubor2(id(3), "a.txt", "nova data");
  std::vector<Bajty> z = {soubor2(id(2), "b.txt", "podvrh")[0], spravny[0],
                          prenos::ZabalKusV2(id(4), 0, bajty("cizi kus")), spravny[1], spravny[2]};
  posli(z);
  EXPECT_EQ(slozka(cil), (std::vector<std::string>{"a (2).txt", "a.txt"}));
  EXPECT_EQ(obsah(cil / "a.txt"), "puvodni");
  EXPECT_EQ(obsah(cil / "a (2).txt"), "nova data");
  ASSERT_FALSE(konce().empty());
  EXPECT_EQ(konce().back(), (Hlaseni{"a (2).txt", "hotovo", DruhHotovo}));

  // After it: the same start again, its chunks and end again.
  zapomen();
  posli({soubor2(id(5), "a.txt", "znovu")[0], spravny[0], spravny[1], spravny[2], prenos::ZabalZacatek(5, "a.txt"),
         prenos::ZabalKus(bajty("znovu"))});
  EXPECT_EQ(slozka(cil), (std::vector<std::string>{"a (2).txt", "a.txt"}));
  EXPECT_EQ(obsah(cil / "a (2).txt"), "nova data");
  for (const auto& h : konce()) EXPECT_NE(h.druh, DruhHotovo) << h.jmeno << ": " << h.text;

  // A download the machine refused is reported under its name once, and a later push of it is
  // refused like any other.
  zapomen();
  ASSERT_TRUE(StahniSoubor(technik, "/stroj", "chybi.txt", cil.string()));
  posli({prenos::ZabalSelhani("open /stroj/chybi.txt: soubor nebo složka neexistuje")});
  EXPECT_EQ(konce(),
            (std::vector<Hlaseni>{{"chybi.txt", "open /stroj/chybi.txt: soubor nebo složka neexistuje", DruhSelhalo}}));
  posli(soubor2(id(6), "chybi.txt", "pozde"));
  EXPECT_EQ(slozka(cil), (std::vector<std::string>{"a (2).txt", "a.txt"}));
}

// Names that leave the target folder, in a download's name and in listings, and links planted
// where the file goes: nothing lands outside, nothing there is replaced, the reason is Czech.
TEST_F(NepratelskyStroj, JmenaMimoSlozkuAOdkazy) {
  const fs::path venku = d / "venku";
  fs::create_directories(venku);
  const std::string jmena[] = {"../venku", "../x", "/etc/x", "a/b", std::string("a\0b", 3), "..", "."};
  std::uint8_t n = 10;
  for (const std::string& jmeno : jmena) {
    SCOPED_TRACE(zaklad::uvozovky(jmeno));
    zapomen();
    (void)StahniSoubor(technik, "/stroj", jmeno, cil.string());
    posli(soubor2(id(++n), jmeno, "ven"));
    EXPECT_TRUE(slozka(cil).empty());
    EXPECT_TRUE(slozka(venku).empty());
    for (const auto& h : konce()) {
      EXPECT_EQ(h.druh, DruhSelhalo);
      EXPECT_EQ(h.text, fmt::format("nejde uložit: jméno {} se nedá použít", zaklad::uvozovky(jmeno)));
    }
  }
  EXPECT_FALSE(fs::exists("/etc/x"));

  // A listing with such names is only shown: the names come as they are, nothing is written.
  std::vector<prenos::Polozka> divne;
  for (const std::string& jmeno : jmena) divne.push_back({jmeno, false, 3, 0});
  posli(prenos::ZabalVypisPoCastech("/stroj", divne, false));
  {
    std::lock_guard l(m_);
    ASSERT_FALSE(vypisy_.empty());
    EXPECT_EQ(vypisy_.back().polozky, divne);
  }
  EXPECT_TRUE(slozka(cil).empty());

  // The target folder is a link to another one: refused, nothing there.
  fs::create_directory_symlink(venku, d / "odkaz");
  zapomen();
  ASSERT_TRUE(StahniSoubor(technik, "/stroj", "c.txt", d / "odkaz"));
  posli(soubor2(id(30), "c.txt", "odkazem"));
  EXPECT_TRUE(slozka(venku).empty());
  ASSERT_EQ(konce().size(), 1u);
  EXPECT_EQ(konce()[0].druh, DruhSelhalo);
  EXPECT_TRUE(konce()[0].text.starts_with("nejde uložit: ")) << konce()[0].text;

  // A link (dangling, or to a file) where the file goes is kept; the file gets a free name.
  fs::create_symlink(venku / "obet", cil / "e.txt");
  fs::create_symlink(venku / "jina", cil / "f.txt");
  { std::ofstream(venku / "jina") << "cizi"; }
  for (auto [jmeno, volne] : {std::pair{"e.txt", "e (2).txt"}, std::pair{"f.txt", "f (2).txt"}}) {
    ASSERT_TRUE(StahniSoubor(technik, "/stroj", jmeno, cil.string()));
    posli(soubor2(id(++n), jmeno, "data"));
    EXPECT_EQ(obsah(cil / volne), "data");
  }
  EXPECT_TRUE(fs::is_symlink(cil / "e.txt"));
  EXPECT_EQ(fs::read_symlink(cil / "f.txt"), venku / "jina");
  EXPECT_EQ(slozka(venku), std::vector<std::string>{"jina"});
  EXPECT_EQ(obsah(venku / "jina"), "cizi");
}

// Floods: a thousand chunks nobody announced write nothing and stop the sender a few times, not a
// thousand; a listing without end stops growing at what a machine may list; one of 255-byte names
// comes whole. (Small messages and a thousand of each: the scripted machine's picture waits behind
// its flood, and a flood of several seconds under load has the receiver restore the connection.)
TEST_F(NepratelskyStroj, ZaplavyJsouOmezene) {
  stroj->opakuj("soubory", prenos::ZabalKusV2(id(40), 0, Bajty(100, 'k')), 1'000);
  stroj->opakuj("soubory", prenos::ZabalKus(Bajty(100, 'k')), 1'000);
  // Every chunk and end of a transfer of its own (the id numbered).
  stroj->opakuj("soubory", prenos::ZabalKusV2(id(41), 0, Bajty(100, 'k')), 1'000, 2);
  stroj->opakuj("soubory", prenos::ZabalDokonceni({.Id = id(42), .Odeslano = 1}), 1'000, 2);
  // Starts nobody asked for, each of a transfer of its own: one refusal, nothing kept per id.
  stroj->opakuj("soubory", soubor2(id(43), "vnuceny.bin", "x")[0], 1'000, 2);
  znacka();
  EXPECT_TRUE(slozka(cil).empty());
  EXPECT_LE(poslanoTechnikem("FY"), 3u);
  EXPECT_LE(poslanoTechnikem("FX"), 1u);
  EXPECT_LE(konce().size(), 2u);

  // Parts with "more follow" far past the cap, then the last one.
  const auto kratka =
      prenos::ZabalVypisPoCastech("/kratka", std::vector<prenos::Polozka>(2'000, {"k", false, 1, 1}), false);
  ASSERT_EQ(kratka.size(), 2u);
  stroj->opakuj("soubory", kratka[0], static_cast<int>(prenos::NejvicePolozekVypisu / 1'000) + 20);
  stroj->posli("soubory", kratka[1]);
  // 255-byte names: each part as full as a message may be.
  std::vector<prenos::Polozka> dlouha;
  for (int i = 0; i < 2'000; ++i) dlouha.push_back({fmt::format("{:0>255}", i), false, 1, 1});
  const auto casti = prenos::ZabalVypisPoCastech("/dlouha", dlouha, false);
  ASSERT_GE(casti.size(), 3u);
  posli(casti);
  std::lock_guard l(m_);
  ASSERT_EQ(vypisy_.size(), 2u);
  EXPECT_EQ(vypisy_[0].cesta, "/kratka");
  EXPECT_TRUE(vypisy_[0].oriznuto);
  EXPECT_EQ(vypisy_[0].polozky.size(), prenos::NejvicePolozekVypisu);
  EXPECT_EQ(vypisy_[1].cesta, "/dlouha");
  EXPECT_FALSE(vypisy_[1].oriznuto);
  EXPECT_EQ(vypisy_[1].polozky, dlouha);
}

// The machine's texts and names reach the log escaped: no line of their own, no forged failure.
// Its messages ("SH", file failures) are escaped, its names (monitors, files, channels) quoted.
TEST_F(NepratelskyStroj, TextyStrojeVLoguEscapovane) {
  const std::string podvrh = "zle\n✗ relace skončila: přístup odebrán";
  ASSERT_TRUE(StahniSoubor(technik, "/stroj", "g.txt", cil.string()));
  auto g = soubor2(id(50), "g.txt", "data");
  posli({g[0], g[1], prenos::ZabalSelhani(podvrh), soubor2(id(51), "h\n✗ jmeno", "x")[0]});
  EXPECT_FALSE(fs::exists(cil / "g.txt"));
  const auto u = konce();
  ASSERT_FALSE(u.empty());
  EXPECT_EQ(u.front(), (Hlaseni{"g.txt", podvrh, DruhSelhalo}));

  // The control channel and the picture channel, and a channel named like that.
  const std::vector<prenos::Monitor> monitory = {{0, true, 1920, 1080, 0, 0, "HDMI\n✗ monitor\u202e"},
                                                 {1, false, 1280, 1024, 1920, 0, "DP\r\n✗ obraz"}};
  stroj->posli("ovladani", prenos::ZabalHlasku("sh\n✗ technik ztratil přístup\u2066"));
  stroj->posli("ovladani", prenos::ZabalSeznamMonitoru(monitory));
  ASSERT_TRUE(log.pockej("obrazovky: přepínač nabídnut, 2 položek"));
  stroj->posli("obraz", prenos::ZabalSeznamMonitoru(std::vector<prenos::Monitor>{monitory[1]}));
  EXPECT_EQ(stroj->pockejNaKanaly(stroj->kanaly("k\n✗ kanal", 1, false)), 1);
  ASSERT_TRUE(log.pockej("obrazovky: přepínač nabídnut, 1 položek"));

  // No line (nor a line's start after a carriage return) in any write begins with a failure.
  for (const auto& r : log.radky()) {
    for (std::size_t od = 2;; ++od) {
      EXPECT_FALSE(r.substr(od).starts_with("✗")) << r;
      od = r.find_first_of("\r\n", od);
      if (od == std::string::npos) break;
    }
  }
  EXPECT_GE(log.pocet("zle\\n✗ relace"), 1u);
  EXPECT_EQ(log.pocet("E stroj hlásí: sh\\n✗ technik ztratil přístup\\u2066\n"), 1u);
  EXPECT_EQ(log.pocet("E obrazovky:   0 · \"HDMI\\n✗ monitor\\u202e\" · 1920×1080 na [0,0] (hlavní)\n"), 1u);
  EXPECT_EQ(log.pocet("E obrazovky:   1 · \"DP\\r\\n✗ obraz\" · 1280×1024 na [1920,0]\n"), 2u);
  EXPECT_EQ(log.pocet("E ⚠ kanál \"k\\n✗ kanal\" (11 B) stroj otevřel navíc, zavírám ho\n"), 1u);
  // The menu shows the names as they came.
  ASSERT_TRUE(plocha->pockej([&] { return plocha->monitory.size() == 1; }));
  EXPECT_EQ(plocha->monitory[0].Popis, "DP\r\n✗ obraz · 1280×1024");
}

// Channels the machine was never to open: many with long labels, opened and closed one after the
// other, a second picture and sound channel, channels it leaves open. The technician closes each at
// once and keeps none; the session's input, picture and sound go on; the log names a few of them
// and then stays quiet.
TEST_F(NepratelskyStroj, KanalyNavicSessionNedrziAneukonci) {
  ASSERT_TRUE(plocha->pockejNaSnimky(1));
  const std::size_t predtim = drzenaPamet();

  // A second picture and sound channel and an unknown one, left open by the machine: the
  // technician closes them itself.
  for (const char* nazev : {"obraz", "zvuk", "jiny"}) {
    EXPECT_EQ(stroj->pockejNaKanaly(stroj->kanaly(nazev, 1, false)), 1) << nazev;
  }
  // Opened and closed (by the machine when the technician has not yet), 100 of them with a
  // 16,000-byte label each: 1.6 MB of labels to keep.
  constexpr int Kolik = 100;
  constexpr std::size_t Nazev = 16'000;
  EXPECT_EQ(stroj->pockejNaKanaly(stroj->kanaly(std::string(Nazev, 'k'), Kolik, true), 120s), Kolik);
  // And the second picture channel once more, closed by the machine.
  EXPECT_EQ(stroj->pockejNaKanaly(stroj->kanaly("obraz", 1, true)), 1);

  // Nothing of them is kept: a fraction of what their labels alone take.
  const std::size_t potom = drzenaPamet();
  EXPECT_LT(potom, predtim + Kolik * Nazev / 4) << predtim << " → " << potom;

  // The technician's input still reaches the machine, and the picture still comes.
  const std::size_t snimku = plocha->pocetSnimku();
  const prenos::Udalost klavesa{.Druh = prenos::UdalostKlavesa, .Kod = 41, .Stisk = true};
  ASSERT_TRUE(plocha->vstup(klavesa));
  EXPECT_TRUE(stroj->pockej([&](const auto& zz) {
    return std::ranges::any_of(zz, [&](const auto& z) {
      return z.u == "zprava" && z.kanal == "ovladani" && z.data == prenos::ZabalUdalost(klavesa);
    });
  }));
  EXPECT_TRUE(plocha->pockejNaSnimky(snimku + 3));
  const auto udalosti = plocha->udalosti();
  EXPECT_EQ(std::ranges::count(udalosti, "PosilejVstupy zadne"), 0);
  EXPECT_EQ(std::ranges::count(udalosti, "PrestanPrehravat"), 0);
  EXPECT_EQ(std::ranges::count(udalosti, "Zavri"), 0);

  // Ten lines name channels, one says the rest go unlogged; each label cut short.
  EXPECT_EQ(log.pocet("E ⚠ kanál \"obraz\" (5 B) stroj otevřel navíc, zavírám ho\n"), 1u);
  EXPECT_EQ(log.pocet("E ⚠ kanál \"zvuk\" (4 B) stroj otevřel navíc, zavírám ho\n"), 1u);
  EXPECT_EQ(log.pocet("stroj otevřel navíc, zavírám ho"), 10u);
  EXPECT_EQ(log.pocet(fmt::format("E ⚠ kanál \"{}\"… ({} B) stroj otevřel navíc", std::string(64, 'k'), Nazev)), 7u);
  EXPECT_EQ(log.pocet("E ⚠ kanál: stroj otevírá další kanály navíc, zavírám je bez zápisu\n"), 1u);
  EXPECT_EQ(log.pocet("O ✓ kanál „obraz“ otevřen"), 1u);
  EXPECT_EQ(log.pocet("O ✓ kanál „zvuk“ otevřen"), 1u);
  EXPECT_LE(log.radky().size(), 200u);
}

// A machine that never resets its side of the channels the technician refused (a hostile one, or
// one whose resets never come): the technician keeps none of them all the same, and each refused
// stream stays refused while the machine holds it.
TEST_F(NepratelskyStroj, OdmitnuteKanalyBezResetuStrojeSeNedrzi) {
  ASSERT_TRUE(plocha->pockejNaSnimky(1));
  const std::size_t predtim = drzenaPamet();

  constexpr int Kolik = 100;
  constexpr std::size_t Nazev = 16'000;
  EXPECT_EQ(stroj->pockejNaKanaly(stroj->kanalyBezResetu(std::string(Nazev, 'k'), Kolik), 120s), Kolik);
  const std::size_t potom = drzenaPamet();
  EXPECT_LT(potom, predtim + Kolik * Nazev / 4) << predtim << " → " << potom;

  // A new opening on one of those streams is not taken for a channel.
  EXPECT_EQ(stroj->pockejNaKanaly(stroj->znovuNaProudu("znovu")), 0);

  // The session goes on.
  const std::size_t snimku = plocha->pocetSnimku();
  EXPECT_TRUE(plocha->pockejNaSnimky(snimku + 3));
  EXPECT_EQ(std::ranges::count(plocha->udalosti(), "Zavri"), 0);
  EXPECT_EQ(log.pocet("E ⚠ kanál: stroj otevírá další kanály navíc, zavírám je bez zápisu\n"), 1u);
}

}  // namespace
}  // namespace prikazy
