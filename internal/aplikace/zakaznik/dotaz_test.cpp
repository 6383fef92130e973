// The recording-question role with a recording window (the real window and process are tested in
// cmd/vorlanex), and storing "always" against a real service socket.
#include "aplikace/zakaznik/dotaz.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "aplikace/spolecne/zkousky_test.hpp"
#include "okno/most/okno_test.hpp"
#include "okno/most/otazky.hpp"
#include "okno/most/zokna.hpp"
#include "testy/cekani.hpp"
#include "testy/log.hpp"
#include "zaklad/zkousky_hodin_test.hpp"

using namespace std::chrono_literals;

namespace aplikace {
namespace {

using zaklad::Json;
using zkousky::Sluzba;

const Json Pristup = {{"prava", Json::array({{{"klic", "smi_soubory"}, {"zapnuto", true}},
                                             {{"klic", "smi_nahravat"}, {"zapnuto", false}},
                                             {{"klic", "smi_restart"}, {"zapnuto", false}}})}};

// The rights a request or answer carries (keys in any order).
portal::Prava prava(const Json& j) { return j.value("prava", Json::object()).get<portal::Prava>(); }

// The last line of the log without its line end.
std::string posledni(testy::ZachytLogu& log) {
  const auto radky = log.radky();
  if (radky.empty()) return "";
  std::string r = radky.back();
  if (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

TEST(NahravaniVzdy, UlozPravoIVolbu) {
  struct Pripad {
    const char* jak;
    Json volba;  // the answer to "volba-nacti"
    std::string odmitnutyDruh;
    std::vector<std::string> druhy;
    std::string chyba;  // of ulozNahravaniVzdy
    std::string varovani;
  };
  const std::vector<std::string> vse = {"pristup-nacti", "pristup-uloz", "volba-nacti", "volba-uloz"};
  const Pripad pripady[] = {
      {"volba vyplněná", {{"vyplnena", true}, {"prava", {{"smi_soubory", true}}}}, "", vse, "", ""},
      {"volba nevyplněná", {{"vyplnena", false}}, "", {vse.begin(), vse.end() - 1}, "", ""},
      {"volba se neuloží",
       {{"vyplnena", true}},
       "volba-uloz",
       vse,
       "",
       "⚠ nahrávání: volba zákazníka se na disk neuložila: odmítnuto"},
      {"volba se nenačte", {{"vyplnena", true}}, "volba-nacti", {vse.begin(), vse.end() - 1}, "", ""},
      {"přístup se nenačte", {}, "pristup-nacti", {"pristup-nacti"}, "načtení přístupu: odmítnuto", ""},
      {"přístup se neuloží", {}, "pristup-uloz", {"pristup-nacti", "pristup-uloz"}, "uložení přístupu: odmítnuto", ""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.jak);
    testy::ZachytLogu log;
    Sluzba s;
    s.odpovedi["pristup-nacti"] = Pristup;
    s.odpovedi["volba-nacti"] = p.volba;
    s.odmitnutyDruh = p.odmitnutyDruh;
    auto r = ulozNahravaniVzdy();
    EXPECT_EQ(r ? "" : r.error().text(), p.chyba);
    EXPECT_EQ(s.druhy(), p.druhy);
    if (p.druhy.size() >= 2) {
      // Every right as it was, recording switched on.
      EXPECT_EQ(prava(s.data(1)),
                (portal::Prava{{"smi_soubory", true}, {"smi_nahravat", true}, {"smi_restart", false}}));
    }
    if (p.druhy.size() == 4) {
      auto ocekavana = prava(p.volba);
      ocekavana["smi_nahravat"] = true;
      EXPECT_TRUE(s.data(3).value("vyplnena", false));
      EXPECT_EQ(prava(s.data(3)), ocekavana);
    }
    EXPECT_EQ(posledni(log), p.varovani);
  }
}

TEST(NahravaniVzdy, SluzbaNebezi) {
  testy::DocasnaSlozka k;
  sprava::NastavRouru(k / "zadna");
  auto r = ulozNahravaniVzdy();
  sprava::NastavRouru(std::string(roura::JmenoRoury));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "načtení přístupu: služba Vorlanex neběží");
}

// One run of the role with a recording window: `ukonci` keeps the first code and ends the "loop".
struct Role {
  okno::zkouska::SOknem s;
  zaklad::FalesneHodiny hodiny;
  std::atomic<int> kod{-100};
  std::atomic<bool> konec{false};
  std::jthread vlakno;

  // `pripravOkno` sets the window up before the role can ask it anything.
  explicit Role(std::vector<std::string> argumenty,
                const std::function<void(okno::zkouska::ZaznamOkna&)>& pripravOkno = {}) {
    if (pripravOkno) pripravOkno(*s.okno);
    vlakno = std::jthread([this, argumenty] {
      dotazNaNahravani(argumenty, {.priprav = {},
                                   .spust = [this] { testy::vyckej([&] { return konec.load(); }, 600s); },
                                   .ukonci =
                                       [this](int k) {
                                         int ne = -100;
                                         kod.compare_exchange_strong(ne, k);
                                         konec = true;
                                       },
                                   .hodiny = &hodiny});
    });
  }
  ~Role() {
    okno::ZrusDotazNaNahravani();  // the window forgets the answer function that points here
    konec = true;
  }
  // The question the window was asked.
  std::optional<okno::zpravy::DotazNaNahravani> dotaz() {
    if (!s.okno->pockejNa<okno::zpravy::DotazNaNahravani>()) return std::nullopt;
    return s.okno->jen<okno::zpravy::DotazNaNahravani>()[0];
  }
};

TEST(DotazNaNahravani, OdpovediOkna) {
  struct Pripad {
    std::vector<std::string> argumenty;
    int volba;
    int kod;
  };
  const Pripad pripady[] = {
      {{"-technik", "Eva Nováková"}, 1, 20},
      {{"-technik", "Eva Nováková", "-vzdy"}, 0, 21},
      {{"-vzdy", "-technik", "Eva Nováková"}, 7, 21},
      {{"-vzdy", "-technik", "Eva Nováková"}, 2, 20},  // no service: allowed this time only
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.volba);
    testy::DocasnaSlozka k;
    sprava::NastavRouru(k / "zadna");
    testy::ZachytLogu log;
    Role r(p.argumenty);
    auto d = r.dotaz();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->technik, "Eva Nováková");
    EXPECT_EQ(d->nabidnoutVzdy, p.argumenty.size() == 3);
    // The role's own thread posts the question beside the main one's "question only".
    EXPECT_TRUE(r.s.okno->pockejNa<okno::zpravy::JenDotazNahravani>());
    EXPECT_EQ(r.s.okno->jen<okno::zpravy::JenDotazNahravani>().size(), 1u);
    okno::nahravaniRozhodnutoZOkna(p.volba);
    EXPECT_TRUE(testy::pockej([&] { return r.kod != -100; }));
    EXPECT_EQ(r.kod, p.kod);
    if (p.volba == 2) {
      EXPECT_EQ(posledni(log), "✗ nahrávání: „Povolit vždy“ se neuložilo: načtení přístupu: služba Vorlanex neběží");
    }
    sprava::NastavRouru(std::string(roura::JmenoRoury));
  }
  // With the service: stored, 22.
  Sluzba s;
  s.odpovedi["pristup-nacti"] = Pristup;
  Role r({"-vzdy"});
  ASSERT_TRUE(r.dotaz());
  okno::nahravaniRozhodnutoZOkna(2);
  EXPECT_TRUE(testy::pockej([&] { return r.kod == 22; }));
  EXPECT_EQ(s.druhy(), (std::vector<std::string>{"pristup-nacti", "pristup-uloz", "volba-nacti"}));
}

TEST(DotazNaNahravani, BezOkna180sAPrepinace) {
  {
    // No answer within 180 s.
    Role r({"-technik", "Eva"});
    ASSERT_TRUE(r.dotaz());
    ASSERT_TRUE(zaklad::pockejNaSpici(r.hodiny, 1));
    const int spicich = zaklad::spicich(r.hodiny);
    r.hodiny.posun(179s);
    // The question's wait has seen 179 s and sleeps on.
    ASSERT_TRUE(zaklad::pockejNaProbuzeni(r.hodiny));
    EXPECT_EQ(zaklad::spicich(r.hodiny), spicich);
    EXPECT_EQ(r.kod, -100);
    r.hodiny.posun(1s);
    EXPECT_TRUE(testy::pockej([&] { return r.kod == 1; }));
  }
  {
    // The window never comes: 1 after 10 s.
    testy::ZachytLogu log;
    Role r({}, [](auto& o) { o.existujeOkno = false; });
    ASSERT_TRUE(testy::pockej([&] { return r.s.okno->dotazuNaExistenci > 0; }));
    ASSERT_TRUE(zaklad::pockejNaSpici(r.hodiny, 1));
    r.hodiny.posun(10s);
    EXPECT_TRUE(testy::pockej([&] { return r.kod == 1; }));
    EXPECT_TRUE(r.s.okno->jen<okno::zpravy::DotazNaNahravani>().empty());
    EXPECT_EQ(posledni(log), "✗ dotaz na nahrávání: okno se neotevřelo");
  }
  {
    // The question cannot be shown.
    testy::ZachytLogu log;
    Role r({}, [](auto& o) { o.prijima = false; });
    EXPECT_TRUE(testy::pockej([&] { return r.kod == 1; }));
    EXPECT_EQ(posledni(log), "✗ dotaz na nahrávání se nepodařilo ukázat");
  }
  testy::ZachytLogu log;
  EXPECT_EQ(dotazNaNahravani({"-kdo", "x"}, {}), 2);
}

}  // namespace
}  // namespace aplikace
