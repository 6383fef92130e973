// The console receiver as a user runs it: the vorlanex program against a scripted machine
// through a test signalling service on loopback, with its window on a private X server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_test.hpp"
#include "testy/cekani.hpp"
#include "testy/https.hpp"
#include "testy/prostor.hpp"
#include "testy/signalizace.hpp"
#include "testy/stroj.hpp"
#include "testy/xvfb.hpp"
#include "x11/spojeni.hpp"
#include "zaklad/soubor.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// One run of `vorlanex prijemac …`. The program trusts only the system's authorities, so it runs
// in a mount namespace of its own where the system bundle is the test authority.
std::vector<std::string> sAutoritouTestu(std::vector<std::string> argumenty) {
  std::vector<std::string> argv = {"/usr/bin/unshare",
                                   "--mount",
                                   "--propagation",
                                   "private",
                                   "/bin/sh",
                                   "-c",
                                   "mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$@\"",
                                   testy::souborCA(),
                                   VORLANEX,
                                   "prijemac"};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  return argv;
}

class Beh : public Program {
 public:
  Beh(std::vector<std::string> argumenty, std::vector<std::string> prostredi)
      : Program(sAutoritouTestu(std::move(argumenty)), std::move(prostredi)) {}
};

TEST(Prijemac, PrikazovaRadka) {
  const std::string dole = "https://127.0.0.1:" + std::to_string(testy::zavrenyPort());
  testy::SignalizacniSluzba chyba500;
  chyba500.pridejPoruchu({"GET", "/zdravi", testy::Odpoved{500}, {}, -1});
  struct Pripad {
    std::vector<std::string> argumenty;
    int kod;
    std::vector<std::string> chyby;
  };
  const std::vector<Pripad> pripady = {
      {{"-h"}, 0, {"Použití prijemac:", "-seznameni text", "(výchozí \"/tmp/seznameni\")", "(výchozí 1m)"}},
      {{"-nic"}, 2, {"Použití prijemac:"}},
      {{"-zahodit", "tři"}, 2, {"Použití prijemac:"}},
      {{"-cekat", "chvili"}, 2, {"Použití prijemac:"}},
      // The exchange refuses to open: a service without a session name, a blank folder without a service.
      {{"-sluzba", "https://127.0.0.1:1"}, 1, {"✗ žadost o seznámení selhala: k -sluzba patří i -relace"}},
      {{"-seznameni", ""}, 1, {"✗ žadost o seznámení selhala: zadej buď -seznameni"}},
      // The signalling service down or failing at the start-up check: one attempt, then the end.
      {{"-sluzba", dole, "-relace", "r"}, 1, {"✗ žadost o seznámení selhala: na " + dole + " se nedá dosáhnout: "}},
      {{"-sluzba", chyba500.adresa(), "-relace", "r"},
       1,
       {"✗ žadost o seznámení selhala: " + chyba500.adresa() + " odpověděl 500 Internal Server Error"}},
  };
  for (const Pripad& p : pripady) {
    Beh b(p.argumenty, {});
    EXPECT_EQ(b.pockej(), p.kod) << p.argumenty[0] << "\n" << b.oba();
    // Help asked for goes to standard output; errors to standard error.
    for (const auto& c : p.chyby) {
      EXPECT_NE((p.kod == 0 ? b.vystup() : b.chyby()).find(c), std::string::npos) << c << "\n" << b.oba();
    }
    EXPECT_EQ(b.vystup().find("Čekám na nabídku"), std::string::npos) << b.oba();
  }
}

// The role gathers on every interface but loopback, and a machine may have no other. So the
// session runs in a network namespace of the test's own with one veth pair carrying a private
// address, which the machine offers too.
constexpr const char* adresaVProstoru = "10.77.0.1";

void sitVProstoru() {
  ASSERT_TRUE(testy::vethPar("vlx", "10.77.0.1/24"));
  ASSERT_FALSE(testy::proudH264().empty()) << "ffmpeg nevyrobil proud H.264";
}

bool obrazOtevren(const std::vector<testy::SkriptovanyStroj::Zaznam>& zz) {
  for (const auto& z : zz) {
    if (z.u == "kanal" && z.kanal == "obraz" && z.stav == "open") return true;
  }
  return false;
}

struct Okno {
  Window id = 0;
  int sirka = 0, vyska = 0;
  std::string titulek;
};

Okno najdiOkno(Display* d) {
  Okno o;
  Window koren, rodic, *deti = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &koren, &rodic, &deti, &n)) return o;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, deti[i], &a) || a.map_state != IsViewable) continue;
    XTextProperty t;
    if (!XGetWMName(d, deti[i], &t)) continue;
    char** seznam = nullptr;
    int pocet = 0;
    if (Xutf8TextPropertyToTextList(d, &t, &seznam, &pocet) >= 0 && pocet > 0) o.titulek = seznam[0];
    if (seznam) XFreeStringList(seznam);
    XFree(t.value);
    o = {deti[i], a.width, a.height, o.titulek};
    break;
  }
  if (deti) XFree(deti);
  return o;
}

// One decoded frame of the machine's stream as RGB rows (320×240×3), empty when ffmpeg failed.
std::vector<std::uint8_t> snimekZdroje(int poradi) {
  const std::string soubor = ::testing::TempDir() + "prijemac-zdroj-" + std::to_string(getpid()) + ".rgb";
  const std::string vyber = "select=eq(n\\," + std::to_string(poradi) + ")";
  if (testy::spustPrikaz({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", testy::proudH264().c_str(), "-vf",
                          vyber.c_str(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", soubor.c_str()}) !=
      0) {
    return {};
  }
  const std::string t = zaklad::prectiSoubor(soubor).value_or("");
  std::remove(soubor.c_str());
  return t.size() == 320 * 240 * 3 ? std::vector<std::uint8_t>(t.begin(), t.end()) : std::vector<std::uint8_t>{};
}

struct Sonda {
  int x, y;  // in the window
  std::uint8_t rgb[3];
};

// Probes for the picture 320×240 letterboxed into 1280×800 (1066 columns from x 107): points
// where the source is flat around and the same in the first and the last frame of the stream
// (colour bars, not the moving counter and gradient), so scaling and coding barely touch them.
std::vector<Sonda> sondyObrazu() {
  const auto a = snimekZdroje(0), z = snimekZdroje(59);
  std::vector<Sonda> sondy;
  if (a.empty() || z.empty()) return sondy;
  auto px = [](const std::vector<std::uint8_t>& f, int x, int y, int k) { return int(f[(y * 320 + x) * 3 + k]); };
  for (int y = 6; y < 234; y += 6) {
    for (int x = 6; x < 314; x += 6) {
      bool ploche = true;
      for (int dy = -4; dy <= 4 && ploche; ++dy) {
        for (int dx = -4; dx <= 4 && ploche; ++dx) {
          for (int k = 0; k < 3; ++k) {
            ploche = ploche && std::abs(px(a, x + dx, y + dy, k) - px(a, x, y, k)) < 12 &&
                     std::abs(px(z, x + dx, y + dy, k) - px(a, x, y, k)) < 12;
          }
        }
      }
      if (!ploche) continue;
      Sonda s{107 + (2 * x + 1) * 1066 / 640, (2 * y + 1) * 800 / 480, {}};
      for (int k = 0; k < 3; ++k) s.rgb[k] = static_cast<std::uint8_t>(px(a, x, y, k));
      sondy.push_back(s);
    }
  }
  return sondy;
}

// With -okno the machine's frames are in a top-level window, letterboxed as the source shows
// them, until the user closes it, or the machine closes its picture channel (it ended the
// session): either way the window goes and the session ends with its statistics and exit code 0.
// The key of the environment wins over -klic.
TEST(PrijemacSeStrojem, OknoUkazujeSnimkyAKonci) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_NO_FATAL_FAILURE(sitVProstoru());
  const auto sondy = sondyObrazu();
  ASSERT_GT(sondy.size(), 200u) << "ffmpeg nerozbalil proud";
  testy::SignalizacniSluzba sluzba;
  sluzba.prijimejKlic("klic-dobry");

  for (const bool bezObrazu : {false, true}) {
    SCOPED_TRACE(bezObrazu ? "kanál obrazu zavřen" : "obraz běží");
    const std::string relace = bezObrazu ? "bez-obrazu" : "s-obrazem";
    testy::Xvfb x;
    ASSERT_FALSE(x.jmeno().empty());
    testy::SkriptovanyStroj stroj(sluzba.adresa(), relace, "klic-dobry", {adresaVProstoru});
    Beh b({"-sluzba", sluzba.adresa(), "-relace", relace, "-klic", "klic-spatny", "-okno", "-cekat", "30s"},
          {"DISPLAY=" + x.jmeno(), "SEZNAMENI_KLIC=klic-dobry"});
    ASSERT_TRUE(stroj.pockej(obrazOtevren)) << b.oba();
    // Frames keep coming while the window is looked at: a picture that stops is a fault the
    // session acts on.
    stroj.snimky(900, 30);

    // Records errors: the receiver may destroy a window between the listing and the reads.
    auto spojeni = x11::Spojeni::otevri(x.jmeno());
    ASSERT_NE(spojeni, nullptr);
    Display* d = spojeni->d();
    Okno o;
    bool obraz = false;
    long cerny = 0, shodnych = 0;
    for (int i = 0; i < 100 && !obraz; ++i, std::this_thread::sleep_for(100ms)) {
      o = najdiOkno(d);
      if (!o.id || o.sirka != 1280 || o.vyska != 800) continue;
      XImage* s = XGetImage(d, o.id, 0, 0, o.sirka, o.vyska, AllPlanes, ZPixmap);
      if (!s) continue;
      auto rgb = [&](int px, int py, int k) { return int((XGetPixel(s, px, py) >> (16 - 8 * k)) & 0xFF); };
      cerny = shodnych = 0;
      for (int py = 0; py < o.vyska; py += 10) {
        for (int px : {5, 50, 100, 1180, 1275}) cerny += rgb(px, py, 0) + rgb(px, py, 1) + rgb(px, py, 2) < 24;
      }
      for (const Sonda& p : sondy) {
        bool blizko = true;
        for (int k = 0; k < 3; ++k) blizko = blizko && std::abs(rgb(p.x, p.y, k) - p.rgb[k]) <= 40;
        shodnych += blizko;
      }
      obraz = cerny == 5 * 80 && shodnych * 100 >= long(sondy.size()) * 95;
      XDestroyImage(s);
    }
    EXPECT_TRUE(obraz) << "černých " << cerny << "/400, shodných " << shodnych << "/" << sondy.size() << "\n"
                       << b.oba();
    EXPECT_EQ(o.titulek.rfind("Vzdálená plocha", 0), 0u) << o.titulek;
    EXPECT_EQ(o.sirka, 1280);
    EXPECT_EQ(o.vyska, 800);

    if (bezObrazu) {
      ASSERT_TRUE(stroj.pockejNaHotovo(stroj.zavri("obraz"))) << b.oba();
    } else if (o.id) {
      testy::zavriOkno(x.jmeno(), o.id);
    }
    spojeni.reset();
    ASSERT_EQ(b.pockej(30s), 0) << b.oba();
    const std::string out = b.vystup();
    EXPECT_EQ(out.rfind("Čekám na nabídku…\n", 0), 0u) << b.oba();
    EXPECT_NE(out.find("✓ kanál „obraz“ otevřen"), std::string::npos) << b.oba();
    EXPECT_NE(out.find("  přijato          "), std::string::npos) << b.oba();
    EXPECT_EQ(b.chyby().find("✗"), std::string::npos) << b.oba();
    const auto put = sluzba.pozadavky("PUT", "/vymena/" + relace + "/odpoved");
    ASSERT_FALSE(put.empty());
    for (const auto& p : put) EXPECT_EQ(p.hlavicka("X-Klic"), "klic-dobry");
  }
}

// The technician closes the receiver's window on `x`.
void zavriOknoPrijemce(const testy::Xvfb& x, const Beh& b) {
  auto spojeni = x11::Spojeni::otevri(x.jmeno());
  ASSERT_NE(spojeni, nullptr);
  const Okno o = najdiOkno(spojeni->d());
  spojeni.reset();
  ASSERT_NE(o.id, 0u) << b.oba();
  testy::zavriOkno(x.jmeno(), o.id);
}

// Closing the window while a restore waits for the machine's new offer (the exchange holds that
// request past its own time-out) ends the role at once, as a session the user ended.
TEST(PrijemacSeStrojem, ZavreniBehemObnovyKonciHned) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_NO_FATAL_FAILURE(sitVProstoru());
  testy::SignalizacniSluzba sluzba;
  testy::Xvfb x;
  ASSERT_FALSE(x.jmeno().empty());
  testy::SkriptovanyStroj stroj(sluzba.adresa(), "obnova", "klic", {adresaVProstoru});
  Beh b({"-sluzba", sluzba.adresa(), "-relace", "obnova", "-klic", "klic", "-okno", "-cekat", "30s"},
        {"DISPLAY=" + x.jmeno()});
  ASSERT_TRUE(stroj.pockej(obrazOtevren)) << b.oba();
  ASSERT_TRUE(stroj.pockejNaHotovo(stroj.snimky(30, 30), 30s)) << b.oba();
  const std::size_t dotazuPredtim = sluzba.pozadavky("GET", "/vymena/").size();
  sluzba.pridejPoruchu({.metoda = "GET", .predpona = "/vymena/", .zpozdeni = 60s});
  // No more frames: the stalled picture starts a restore, which asks the exchange for the offer; the
  // window is closed while that request is held.
  ASSERT_TRUE(b.vypise("obnova spojení, pokus 1 z 5", 30s, true)) << b.oba();
  ASSERT_TRUE(testy::pockej([&] { return sluzba.pozadavky("GET", "/vymena/").size() > dotazuPredtim; }, 30s))
      << b.oba();

  ASSERT_NO_FATAL_FAILURE(zavriOknoPrijemce(x, b));
  EXPECT_EQ(b.pockej(5s), 0) << b.oba();
  EXPECT_EQ(b.chyby().find("✗ spojení se přerušilo a nepodařilo se obnovit"), std::string::npos) << b.oba();
}

// Without a window the session ends when the machine closes its picture channel: with exit code
// 0 and the statistics after frames, with "nedorazil žádný snímek" and exit code 1 without any.
// An empty SEZNAMENI_KLIC leaves -klic in force.
TEST(PrijemacSeStrojem, BezOknaKonciKodem) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_NO_FATAL_FAILURE(sitVProstoru());
  testy::SignalizacniSluzba sluzba;
  for (const int snimku : {30, 0}) {
    SCOPED_TRACE(snimku);
    const std::string relace = "bez-okna-" + std::to_string(snimku);
    testy::SkriptovanyStroj stroj(sluzba.adresa(), relace, "klic-a", {adresaVProstoru});
    Beh b({"-sluzba", sluzba.adresa(), "-relace", relace, "-klic", "klic-a", "-cekat", "30s"}, {"SEZNAMENI_KLIC="});
    ASSERT_TRUE(stroj.pockej(obrazOtevren)) << b.oba();
    if (snimku > 0) { ASSERT_TRUE(stroj.pockejNaHotovo(stroj.snimky(snimku, 30), 30s)) << b.oba(); }
    ASSERT_TRUE(stroj.pockejNaHotovo(stroj.zavri("obraz"))) << b.oba();
    ASSERT_EQ(b.pockej(), snimku > 0 ? 0 : 1) << b.oba();
    if (snimku > 0) {
      EXPECT_NE(b.vystup().find("  přijato          " + std::to_string(snimku) + " snímků, 0 ztraceno"),
                std::string::npos)
          << b.oba();
      EXPECT_EQ(b.chyby().find("✗"), std::string::npos) << b.oba();
    } else {
      EXPECT_NE(b.chyby().find("✗ nedorazil žádný snímek\n"), std::string::npos) << b.oba();
    }
    const auto put = sluzba.pozadavky("PUT", "/vymena/" + relace + "/odpoved");
    ASSERT_FALSE(put.empty());
    EXPECT_EQ(put[0].hlavicka("X-Klic"), "klic-a");
  }
}

// The signalling service restarting (every connection cut, its store kept): while the receiver waits
// for the machine's offer it keeps asking, and takes the offer once the service is back; once
// connected the session no longer needs the service, and a second restart leaves the picture
// running. Nothing of either shows the technician an error.
TEST(PrijemacSeStrojem, RestartSignalizacePredObrazemIZaNim) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_NO_FATAL_FAILURE(sitVProstoru());
  testy::SignalizacniSluzba sluzba;
  testy::Xvfb x;
  ASSERT_FALSE(x.jmeno().empty());
  const testy::SignalizacniSluzba::Porucha restart{.predpona = "/", .odpoved = testy::Odpoved{.zavrit = true}};
  Beh b({"-sluzba", sluzba.adresa(), "-relace", "restart", "-klic", "klic", "-okno", "-cekat", "60s"},
        {"DISPLAY=" + x.jmeno()});
  ASSERT_TRUE(b.vypise("Čekám na nabídku…")) << b.oba();
  sluzba.pridejPoruchu(restart);
  // Several of its requests were cut before the service came back.
  const std::size_t predtim = sluzba.pozadavky("GET", "/vymena/restart/nabidka").size();
  ASSERT_TRUE(
      testy::pockej([&] { return sluzba.pozadavky("GET", "/vymena/restart/nabidka").size() >= predtim + 3; }, 20s))
      << b.oba();
  sluzba.zrusPoruchy();
  testy::SkriptovanyStroj stroj(sluzba.adresa(), "restart", "klic", {adresaVProstoru});
  ASSERT_TRUE(stroj.pockej(obrazOtevren, 30s)) << b.oba();
  ASSERT_TRUE(stroj.pockejNaHotovo(stroj.snimky(30, 30), 30s)) << b.oba();
  ASSERT_TRUE(b.vypise("čas k prvnímu obrazu", 30s, true)) << b.oba();

  sluzba.pridejPoruchu(restart);
  ASSERT_TRUE(stroj.pockejNaHotovo(stroj.snimky(300, 30), 30s)) << b.oba();
  sluzba.zrusPoruchy();
  EXPECT_EQ(b.pockej(0ms), -1) << b.oba();
  ASSERT_NO_FATAL_FAILURE(zavriOknoPrijemce(x, b));
  EXPECT_EQ(b.pockej(30s), 0) << b.oba();
  EXPECT_NE(b.vystup().find("  přijato          330 snímků"), std::string::npos) << b.oba();
  EXPECT_EQ(b.chyby().find("✗"), std::string::npos) << b.oba();
}

}  // namespace
