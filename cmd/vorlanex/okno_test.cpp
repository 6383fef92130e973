// The graphical application's window as a user starts it: `vorlanex` with no role on a private X
// server whose work area the test sets, and a second start that hands its link to the first.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_test.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"

// Last: Xlib's macros clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void nastavPracovniPlochu(const std::string& displej, long sirka, long vyska) {
  Display* d = XOpenDisplay(displej.c_str());
  ASSERT_TRUE(d);
  long hodnoty[4] = {0, 0, sirka, vyska};
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hodnoty), 4);
  XCloseDisplay(d);
}

std::string spust(const std::string& displej, const std::vector<std::string>& argv) {
  std::string v;
  testy::spustNaDispleji(displej, argv, &v);
  return v;
}

bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

// The application's log without the stamps ("2006-01-02 15:04:05.000 " before every line).
std::string logBezRazitek(const std::string& slozka) {
  std::ifstream in(slozka + "/aplikace.log");
  std::string v;
  for (std::string r; std::getline(in, r);) v += (r.size() >= 24 ? r.substr(24) : r) + "\n";
  return v;
}

TEST(OknoAplikace, TridaVelikostMeritkoADalsiSpusteni) {
  struct Pripad {
    long vyska;
    std::string zaznamy;
    std::string rozmer;
  } pripady[] = {
      {1024,
       "okno: DPI 96, pracovní plocha 1920x1024, měřítko 1.000\n"
       "okno: chtěl jsem obsah 460x508, okno 460x508 na [730,258]\n"
       "okno: dostal jsem okno 460x508, klient 460x508\n",
       "460x508"},
      {1400,
       "okno: DPI 96, pracovní plocha 1920x1400, měřítko 1.157\n"
       "okno: chtěl jsem obsah 532x588, okno 532x588 na [694,406]\n"
       "okno: dostal jsem okno 532x588, klient 532x588\n",
       "532x588"},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.vyska);
    testy::Xvfb x("1920x1600x24");
    nastavPracovniPlochu(x.jmeno(), 1920, p.vyska);
    testy::DocasnaSlozka beh, profil;
    ASSERT_EQ(::chmod(beh.cesta().c_str(), 0700), 0);
    const auto log = [&] { return logBezRazitek(profil.cesta()); };
    const std::vector<std::string> prostredi = {fmt::format("DISPLAY={}", x.jmeno()),
                                                fmt::format("XDG_RUNTIME_DIR={}", beh.cesta())};

    // Everything the application prints goes into its log in the profile. Its portal is a closed
    // port on this computer: the customer's receive mode keeps trying it and logs each failure.
    const std::string portal = fmt::format("https://127.0.0.1:{}", testy::zavrenyPort());
    Program prvni({VORLANEX, "-profil", profil.cesta(), "-portal", portal}, prostredi);
    ASSERT_TRUE(testy::pockej([&] { return obsahuje(log(), "okno: dostal jsem okno"); }, 30s)) << prvni.oba() << log();
    EXPECT_TRUE(obsahuje(log(), p.zaznamy)) << log();

    std::string id;
    ASSERT_TRUE(testy::pockej(
        [&] {
          id = spust(x.jmeno(), {"xdotool", "search", "--onlyvisible", "--class", "VorlanexOkno"});
          return !id.empty();
        },
        20s, 100ms));
    id = id.substr(0, id.find('\n'));
    const std::string trida = spust(x.jmeno(), {"xprop", "-id", id, "WM_CLASS", "WM_NAME"});
    EXPECT_TRUE(obsahuje(trida, "\"vorlanex\", \"VorlanexOkno\"")) << trida;
    EXPECT_TRUE(obsahuje(trida, "\"Vorlanex\"")) << trida;
    const std::string info = spust(x.jmeno(), {"xwininfo", "-id", id});
    EXPECT_TRUE(obsahuje(info, fmt::format("geometry {}", p.rozmer))) << info;

    // A second start without a link brings the first one up and ends.
    const std::string predDruhym = log();
    Program druhy({VORLANEX, "-profil", profil.cesta()}, prostredi);
    EXPECT_EQ(druhy.pockej(), 0) << druhy.oba();
    // The first one's receive mode logs its failed portal calls meanwhile: those lines aside.
    std::string odDruheho;
    {
      std::istringstream radky(log().substr(predDruhym.size()));
      for (std::string r; std::getline(radky, r);) {
        if (!r.starts_with("⚠ spojení s portálem selhalo")) odDruheho += r + "\n";
      }
    }
    EXPECT_TRUE(obsahuje(odDruheho, "aplikace už běží — tahle instance končí\n")) << odDruheho;
    EXPECT_FALSE(obsahuje(odDruheho, "⚠")) << odDruheho;
    EXPECT_FALSE(obsahuje(odDruheho, "okno:")) << odDruheho;  // it made no window
    const std::string fokus = spust(x.jmeno(), {"xdotool", "getwindowfocus"});
    EXPECT_EQ(fokus.substr(0, fokus.find('\n')), id);

    // With an invitation link (a code of 10 characters), the link goes to the first one, which takes
    // it as an invitation.
    const std::size_t predTretim = log().size();
    Program treti({VORLANEX, "-profil", profil.cesta(), "vorlanex://pozvanka/k3m9x2p7q4"}, prostredi);
    EXPECT_EQ(treti.pockej(), 0) << treti.oba();
    EXPECT_TRUE(testy::pockej([&] {
      return obsahuje(log().substr(predTretim), "pozvánka: přišla odkazem z prohlížeče\n");
    })) << log().substr(predTretim);
    const std::string odTretiho = log().substr(predTretim);
    EXPECT_TRUE(obsahuje(odTretiho, "odkaz předán běžící aplikaci\n")) << odTretiho;
    EXPECT_TRUE(obsahuje(odTretiho, "aplikace už běží — tahle instance končí\n")) << odTretiho;

    // Closing the window ends the application.
    EXPECT_TRUE(testy::zavriOkno(x.jmeno(), std::stoul(id)));
    EXPECT_EQ(prvni.pockej(), 0) << prvni.oba();
    EXPECT_FALSE(std::filesystem::exists(profil / "bezi.znamka"));
  }
}

}  // namespace
