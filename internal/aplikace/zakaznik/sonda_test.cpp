// The probe runs against the test's own X server (capture, injected mouse); the service set-up
// against a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "aplikace/zakaznik/sonda.hpp"
#include "pripravenost/pripravenost.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/log.hpp"

namespace {

std::string precti(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> radky(const std::string& s) {
  std::vector<std::string> v;
  std::size_t z = 0;
  for (std::size_t k; (k = s.find('\n', z)) != std::string::npos; z = k + 1) v.push_back(s.substr(z, k - z));
  return v;
}

TEST(Sonda, PohybMysi) {
  struct Pripad {
    double x, y;
    int sirka;
    double bylX, bylY;
    std::string cekam;
  };
  const std::vector<Pripad> pripady = {
      {700, 50, 1280, 600, 50, "ZABÍRÁ — kurzor se pohnul, kam jsme chtěli"},      // right of the middle: left
      {640, 50, 1280, 742.9, 52.9, "ZABÍRÁ — kurzor se pohnul, kam jsme chtěli"},  // on it: right
      {10, 20, 1280, 107, 20, "nezabírá — chtěli jsme [110 20], kurzor zůstal na [107 20]"},
      {10, 20, 1280, 110, 23, "nezabírá — chtěli jsme [110 20], kurzor zůstal na [110 23]"},
      {10, 20, 0, 10, 20, "nezabírá — chtěli jsme [-90 20], kurzor zůstal na [10 20]"},  // unknown screen
  };
  for (const auto& p : pripady) {
    aplikace::Pohyb m;
    std::tie(m.cilX, m.cilY) = aplikace::cilPohybu(p.x, p.y, p.sirka);
    m.bylX = p.bylX;
    m.bylY = p.bylY;
    EXPECT_EQ(aplikace::popisPohybu(m), p.cekam) << p.x << " " << p.sirka;
  }
}

TEST(Sonda, ZaverSnimani) {
  aplikace::PocetSnimku nic;
  EXPECT_EQ(aplikace::zaverSnimani(nic),
            (std::vector<std::string>{"VÝSLEDEK: snímků=0 bajtů=0 největší=0",
                                      "ZÁVĚR: kodér naběhl, ale nepřišel ani jeden snímek"}));
  aplikace::PocetSnimku male;
  for (std::size_t v : {3999u, 10u, 500u}) male.pridej(v);
  EXPECT_EQ(aplikace::zaverSnimani(male),
            (std::vector<std::string>{"VÝSLEDEK: snímků=3 bajtů=4509 největší=3999",
                                      "ZÁVĚR: snímky chodí, ale jsou podezřele malé — nejspíš černá obrazovka"}));
  male.pridej(4000);
  EXPECT_EQ(aplikace::zaverSnimani(male)[1], "ZÁVĚR: snímat jde, obraz vypadá skutečně");
}

// The readiness report: its line form, and the file it replaces (an earlier report is not kept).
TEST(Pripravenost, ZpravaRadkyASoubor) {
  EXPECT_EQ(aplikace::zpravaPripravenosti(
                {{.Kod = "obrazovka", .Nazev = "obrazovka"}, {.Kod = "vstup", .Nazev = "ovládání"}}),
            (std::vector<std::string>{"chybí: obrazovka — obrazovka", "chybí: vstup — ovládání", "hotovo"}));
  EXPECT_EQ(aplikace::zpravaPripravenosti({}), std::vector<std::string>{"hotovo"});

  testy::DocasnaSlozka k;
  const std::string soubor = k / "pripravenost.txt";
  std::ofstream(soubor) << "stará zpráva\nhotovo\n";
  ASSERT_EQ(aplikace::hlasPripravenost({"-do", soubor}), 0);
  std::string ocekavano;
  for (const auto& r : aplikace::zpravaPripravenosti(pripravenost::Zkontroluj())) ocekavano += r + "\n";
  EXPECT_EQ(precti(soubor), ocekavano);
}

// A Wayland desktop of the user's own start: the report names it and says what to do; an Xorg
// session (even with a Wayland socket about, as a nested compositor leaves) is ready.
TEST(Pripravenost, RelaceWaylandRekneCoDelat) {
  pripravenost::NastavCteniPlochy([] { return std::pair<std::string, bool>{"Default", true}; });
  struct Vrat {
    ~Vrat() { pripravenost::NastavCteniPlochy({}); }
  } vrat;
  const std::string wayland =
      "chybí: relace_wayland — Relace Xorg (v relaci Wayland technik uvidí jen černou obrazovku a nic "
      "neproklikne — odhlaste se, na přihlašovací obrazovce klepněte na své jméno, ozubeným kolečkem vpravo "
      "dole vyberte „GNOME na Xorg“ a přihlaste se znovu)\nhotovo\n";
  struct {
    std::optional<std::string> typ, displej;
    std::string zprava;
  } pripady[] = {
      {"wayland", std::nullopt, wayland},
      {std::nullopt, "wayland-0", wayland},
      {"x11", "wayland-1", "hotovo\n"},
      {std::nullopt, std::nullopt, "hotovo\n"},
  };
  testy::DocasnaSlozka k;
  const std::string soubor = k / "pripravenost.txt";
  for (const auto& p : pripady) {
    testy::Promenna typ("XDG_SESSION_TYPE", p.typ), displej("WAYLAND_DISPLAY", p.displej);
    ASSERT_EQ(aplikace::hlasPripravenost({"-do", soubor}), 0);
    EXPECT_EQ(precti(soubor), p.zprava) << p.typ.value_or("-") << " " << p.displej.value_or("-");
  }
}

// The whole probe on the test's X server: it captures, moves the mouse and appends its report.
TEST(Sonda, ZpravaDoSouboru) {
  testy::DocasnaSlozka k;
  const std::string soubor = k / "sonda.txt";
  ::umask(022);
  ASSERT_EQ(aplikace::sonda({"-do", soubor, "-pockat", "rychle"}), 0);  // a bad wait starts at once
  struct stat st {};
  ASSERT_EQ(::stat(soubor.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(aplikace::sonda({"-pockat=1ms", "-do=" + soubor}), 0);

  const auto r = radky(precti(soubor));
  ASSERT_EQ(r.size(), 18u) << precti(soubor);
  const std::vector<std::string> zacatky = {
      "── sonda ",         "uid=",    "u obrazovky: ", "zamčeno: ",          "relace.UObrazovky: ",
      "VÝSLEDEK: snímků=", "ZÁVĚR: ", "ovládání: ",    "zabezpečený vstup: "};
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_TRUE(r[i].starts_with(zacatky[i % 9])) << r[i];
  EXPECT_EQ(r[1], fmt::format("uid={} euid={}", ::getuid(), ::geteuid()));
  // The capture ran and its conclusion fits its counts. How many frames come in the 2 s depends on
  // how busy the machine is (under the sanitizers the encoder may not even start in time).
  aplikace::PocetSnimku p;
  ASSERT_EQ(
      std::sscanf(r[5].c_str(), "VÝSLEDEK: snímků=%lld bajtů=%lld největší=%lld", &p.snimku, &p.bajtu, &p.nejvetsi), 3)
      << r[5];
  EXPECT_EQ(r[6], aplikace::zaverSnimani(p)[1]);
  EXPECT_EQ(r[7], "ovládání: ZABÍRÁ — kurzor se pohnul, kam jsme chtěli");
  EXPECT_EQ(r[8], "zabezpečený vstup: vypnutý — umělé klávesy by prošly");  // the test's display is the user's desktop
}

TEST(SluzbaNastav, VysledekInstalace) {
  testy::DocasnaSlozka k;
  const std::string slozka = k / "data";
  const std::string vysledek = slozka + "/instalace-sluzby.log";
  EXPECT_EQ(aplikace::nastavSluzbu({"-neznamy"}, slozka), 2);

  // Nothing to set the service up with: the reason stays in the folder.
  EXPECT_EQ(aplikace::nastavSluzbu({"-seznameni", "https://p/seznameni"}, slozka), 1);
  EXPECT_EQ(precti(vysledek), "nastavení služby není na téhle platformě hotové");

  std::vector<std::pair<std::string, std::string>> dostal;
  aplikace::nastavNastaveniSluzby([&](const std::string& s, const std::string& sl) -> zaklad::Vysledek<void> {
    dostal.emplace_back(s, sl);
    zaklad::loguj("kopíruji program");
    return dostal.size() == 1 ? zaklad::Vysledek<void>(zaklad::selhani("pravidlo brány nejde přidat")) : zaklad::ok();
  });
  const std::string jina = k / "jina/a/b";  // made with its parents
  EXPECT_EQ(aplikace::nastavSluzbu({"-seznameni=https://p/seznameni", "-slozka", jina}, slozka), 1);
  EXPECT_EQ(precti(jina + "/instalace-sluzby.log"), "pravidlo brány nejde přidat");
  EXPECT_EQ(aplikace::nastavSluzbu({"-seznameni=https://p/seznameni", "-slozka", jina}, slozka), 0);
  aplikace::nastavNastaveniSluzby({});
  EXPECT_FALSE(std::filesystem::exists(jina + "/instalace-sluzby.log"));
  EXPECT_EQ(dostal.at(1), (std::pair<std::string, std::string>{"https://p/seznameni", jina}));
  // The set-up's log is its own file, fresh each run; afterwards the log is the standard one again.
  EXPECT_NE(precti(jina + "/sluzba-nastav-log.txt").find("kopíruji program"), std::string::npos);
  EXPECT_EQ(radky(precti(jina + "/sluzba-nastav-log.txt")).size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(jina.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

}  // namespace
