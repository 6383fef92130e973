// The recording question as a service session asks it: the real role process started as the
// console's user in that user's X session, and the role's window with its real input path, where
// only a click of the user's own (a record that did not come through XTEST) answers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "aplikace/zakaznik/dotaz.hpp"
#include "okno/most/nativni.hpp"
#include "okno/skorapka/napojeni.hpp"
#include "okno/skorapka/spust.hpp"
#include "okno/zasahy/idy.hpp"
#include "program_test.hpp"
#include "portal/zaznamy.hpp"
#include "prikazy/vysilac/nahravani.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"
#include "testy/ruka.hpp"
#include "testy/xvfb.hpp"

using namespace std::chrono_literals;

namespace {

// The id of the first window of class VorlanexOkno on `displej`, empty while there is none.
std::string oknoDotazu(const std::string& displej) {
  std::string id;
  testy::spustNaDispleji(displej, {"xdotool", "search", "--onlyvisible", "--class", "VorlanexOkno"}, &id);
  return id.substr(0, id.find('\n'));
}

// The owner of the process that shows window `id`.
std::optional<uid_t> vlastnikOkna(const std::string& displej, const std::string& id) {
  std::string pid;
  if (testy::spustNaDispleji(displej, {"xdotool", "getwindowpid", id}, &pid) != 0) return std::nullopt;
  struct stat st {};
  if (::stat(("/proc/" + pid.substr(0, pid.find('\n'))).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

// A service session's transmitter starts the question for real as the console's user (nobody),
// on the console's display: closing the window refuses; withdrawing kills the process unanswered.
TEST(DotazNaNahravani, ProcesUPrihlasenehoUzivatele) {
  testy::Xvfb x("1280x1024x24");
  ASSERT_TRUE(x.bezi());
  testy::Promenna relace("VORLANEX_KONZOLE_RELACE", "5"), uzivatel("VORLANEX_KONZOLE_UZIVATEL", "nobody"),
      displej("VORLANEX_KONZOLE_DISPLEJ", x.jmeno()), autorita("VORLANEX_KONZOLE_XAUTORITA", "");
  testy::Zapisy zapisy;
  const ProgramProUzivatele program;

  auto dotaz = prikazy::dotazSpustenimProgramu(program.cesta, "Eva Nováková", zapisy.log);
  ASSERT_TRUE(dotaz) << dotaz.error().text();
  EXPECT_TRUE(zapisy.obsahuje("nahrávání: aplikace s dotazem spuštěna u přihlášeného uživatele"));
  std::string id;
  ASSERT_TRUE(testy::pockej([&] { return !(id = oknoDotazu(x.jmeno())).empty(); }, 30s));
  EXPECT_EQ(vlastnikOkna(x.jmeno(), id), 65534u);
  // The window manager's close refuses.
  EXPECT_TRUE(testy::zavriOkno(x.jmeno(), std::stoul(id)));
  EXPECT_EQ(dotaz->Odpoved->prijmi(30s), std::optional<bool>(false));

  auto druhy = prikazy::dotazSpustenimProgramu(program.cesta, "Eva", zapisy.log);
  ASSERT_TRUE(druhy);
  ASSERT_TRUE(testy::pockej([&] { return !oknoDotazu(x.jmeno()).empty(); }, 30s));
  druhy->Zrus();
  EXPECT_EQ(druhy->Odpoved->prijmi(30s), std::nullopt);
  EXPECT_TRUE(druhy->Odpoved->zavrena());
  EXPECT_TRUE(testy::pockej([&] { return oknoDotazu(x.jmeno()).empty(); }));
}

// The role in this process on the real window: an XTEST click on a button answers nothing, the
// user's own click (through the server's own mouse) does.
struct RoleVOkne {
  testy::Xvfb x{"1280x1024x24"};
  std::shared_ptr<okno::OknoAplikace> o = std::make_shared<okno::OknoAplikace>("");
  std::atomic<int> kod{-100};
  std::jthread vlakno;

  explicit RoleVOkne(std::vector<std::string> argumenty) {
    vlakno = std::jthread([this, argumenty] {
      aplikace::dotazNaNahravani(argumenty, {.priprav = [this] { okno::NastavNativniOkno(o); },
                                             .spust = [this] { o->spust({.displej = x.jmeno(), .predani = false}); },
                                             .ukonci =
                                                 [this](int k) {
                                                   int ne = -100;
                                                   kod.compare_exchange_strong(ne, k);
                                                 },
                                             .hodiny = nullptr});
    });
  }
  ~RoleVOkne() {
    // The process would end here; the window of the answered question only hides, so it goes.
    if (okno::HlavniOkno* h = o->hlavni()) {
      std::lock_guard l(h->zamekStavu());
      h->znic();
      h->smycka().probud();
    }
    vlakno.join();
    okno::NastavNativniOkno(nullptr);
  }
  // The centre of element `id` in the window's pixels, once the question is painted (or as the last
  // paint left it, without waiting).
  std::optional<std::pair<int, int>> stred(int id, bool cekat = true) {
    std::optional<std::pair<int, int>> bod;
    auto najdi = [&] {
      okno::HlavniOkno* h = o->hlavni();
      if (!h) return false;
      std::lock_guard l(h->zamekStavu());
      if (auto r = h->zasahy().kresleniObdelnikPrvku(id))
        bod = {{(r->vlevo + r->vpravo) / 2, (r->nahore + r->dole) / 2}};
      return bod.has_value();
    };
    if (cekat) {
      testy::vyckej(najdi);  // the caller checks the point it got
    } else {
      najdi();
    }
    return bod;
  }
  // A click at (x, y): the user's own, or through XTEST (`vlozeny`). The server hands the window
  // its input in the order given.
  void klikni(std::pair<int, int> bod, bool vlozeny) {
    if (!vlozeny) return ruka.klikni(o->popisovac(), bod.first, bod.second);
    EXPECT_EQ(testy::spustNaDispleji(x.jmeno(), {"xdotool", "mousemove", "--window", std::to_string(o->popisovac()),
                                                 std::to_string(bod.first), std::to_string(bod.second), "click", "1"}),
              0);
  }
  testy::Ruka ruka{x.jmeno()};
};

TEST(DotazNaNahravani, OdpovidaJenVlastniKlik) {
  RoleVOkne r({"-technik", "Eva Nováková"});
  auto povolit = r.stred(okno::idy::SouhlasNahravani(0));
  ASSERT_TRUE(povolit);
  auto odmitnout = r.stred(okno::idy::SouhlasNahravani(1));
  ASSERT_TRUE(odmitnout);
  EXPECT_FALSE(r.stred(okno::idy::SouhlasNahravani(2), false)) << "\"always\" offered without -vzdy";
  // Injected: twice through XTEST (xdotool).
  const std::string w = std::to_string(r.o->popisovac());
  EXPECT_EQ(testy::spustNaDispleji(
                r.x.jmeno(), {"xdotool", "mousemove", "--window", w, std::to_string(povolit->first),
                              std::to_string(povolit->second), "click", "1", "mousemove", "--window", w, "1", "1"}),
            0);
  EXPECT_TRUE(testy::pockej([&] {
    std::lock_guard l(r.o->hlavni()->zamekStavu());
    return r.o->hlavni()->zasahy().najeto() == 0;
  }));
  r.klikni(*povolit, true);
  // The first answer the window takes decides, and the window has taken those clicks before the
  // user's own on "Odmítnout": had an injected "Povolit" answered, the code would be 20.
  r.klikni(*odmitnout, false);
  EXPECT_TRUE(testy::pockej([&] { return r.kod != -100; }));
  EXPECT_EQ(r.kod, 21);
}

TEST(DotazNaNahravani, PovolitVzdyUlozi) {
  aplikace::zkousky::Sluzba s;
  s.odpovedi["pristup-nacti"] = {{"prava", zaklad::Json::array({{{"klic", "smi_nahravat"}, {"zapnuto", false}}})}};
  RoleVOkne r({"-vzdy", "-technik", "Eva"});
  auto vzdy = r.stred(okno::idy::SouhlasNahravani(2));
  ASSERT_TRUE(vzdy);
  r.klikni(*vzdy, false);
  EXPECT_TRUE(testy::pockej([&] { return r.kod == 22; }));
  EXPECT_EQ(s.data(1)["prava"].get<portal::Prava>(), (portal::Prava{{"smi_nahravat", true}}));
}

}  // namespace
