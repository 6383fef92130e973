// Fixture of the dispatcher and input tests: a window state, its hit table, the shell's values, a
// shell that records what it was asked, and the application's handlers recording their calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "okno/most/zokna.hpp"
#include "okno/stav/stav_test.hpp"
#include "okno/zasahy/klik.hpp"
#include "okno/zasahy/idy.hpp"

namespace okno {

struct ZaznamSkorapky : SkorapkaAkci {
  std::vector<std::string> kroky;
  std::string email, heslo;
  bool vytrzene = false;

  void pis(std::string s) { kroky.push_back(std::move(s)); }
  void prekresli() override { pis("prekresli"); }
  void doSchranky(std::string_view t) override { pis("schranka " + std::string(t)); }
  void casovac(int id, int ms) override { pis("casovac " + std::to_string(id) + " " + std::to_string(ms)); }
  void zavri() override { pis("zavri"); }
  void minimalizuj() override { pis("minimalizuj"); }
  void prepniMaximalizaci() override { pis("maximalizace"); }
  void naCelouPlochu(bool t) override { pis(std::string("plocha ") + (t ? "1" : "0")); }
  void umistiPole() override { pis("umistiPole"); }
  NativniPole maFokus = NativniPole::Okno;
  void fokus(NativniPole p) override {
    maFokus = p;
    pis("fokus " + std::to_string(static_cast<int>(p)));
  }
  NativniPole fokusovane() override { return maFokus; }
  void vlozKodZeSchranky() override { pis("vlozKod"); }
  std::string textPole(NativniPole p) override { return p == NativniPole::Email ? email : heslo; }
  void vyprazdniPole(NativniPole p) override {
    if (p == NativniPole::Heslo) heslo.clear();
    pis("vyprazdni " + std::to_string(static_cast<int>(p)));
  }
  void pripojKodem() override { pis("pripojKodem"); }
  void umistiPilulku() override { pis("pilulka"); }
  bool maVytrzene() override { return vytrzene; }
  void obnovVytrzene() override { pis("obnovVytrzene"); }
  void prekresliVytrzenou() override { pis("prekresliVytrzenou"); }
  void ukazDomov(bool p) override { pis(std::string("domov ") + (p ? "1" : "0")); }
  void ukazInstalaci(bool t) override { pis(std::string("instalace ") + (t ? "1" : "0")); }
  void odpovezNaPozvani(int v) override { pis("pozvani " + std::to_string(v)); }
  void uzavriDotazNahravani(int v) override { pis("nahravani " + std::to_string(v)); }
  void zacniPrejmenovani() override { pis("prejmenovani"); }
  bool bylo(std::string_view krok) const { return std::ranges::find(kroky, krok) != kroky.end(); }
};

// The application's side: every handler the dispatcher reaches writes one line.
class ZaznamAplikace {
 public:
  // Registers the handlers; Vypni unregisters them.
  void zapni();
  static void vypni();
  // The lines written since the last call, sorted (the handlers run on tasks of their own, in any
  // order); waits until `n` arrived and a marker call made after them has come back.
  std::vector<std::string> vezmi(std::size_t n);
  void pridej(std::string r);

 private:
  std::mutex m_;
  std::vector<std::string> radky_;
};

// The console's files tab: pane 0 (x 0..100) lists a.txt and b.txt, pane 1 (x 200..300) the folder
// "cil" and empty space below it; rows of 36 units from `nahore`, drawn at scale 1.
inline void panelySouboru(StavKresleni& s, Zasahy& z, float nahore) {
  s.kresleniNastavObrazovku(obrazovka::Technik);
  const ZalozkaProOkno zalozky[1] = {{.soubory = true}};
  s.kresleniZalozky(zalozky, 0);
  s.kresleniSouboryPanel(0, "/home", VypisPanelu::rozeber("b\ta.txt\t1\t\nb\tb.txt\t2\t\n"), "");
  s.kresleniSouboryPanel(1, "C:/", VypisPanelu::rozeber("a\tcil\t\t\n"), "");
  s.panely[0].seznam = {0, nahore, 100, nahore + 200};
  s.panely[1].seznam = {200, nahore, 300, nahore + 200};
  z.zaregistruj(idy::RadekSouboru(0), {0, nahore, 100, nahore + 36});
  z.zaregistruj(idy::RadekSouboru(1), {0, nahore + 36, 100, nahore + 72});
  z.zaregistruj(idy::RadekSouboru(1000), {200, nahore, 300, nahore + 36});
  z.zaregistruj(idy::PrazdnaPlocha(1), {200, nahore + 36, 300, nahore + 200});
}

struct SDispecerem : SeStavem {
  std::unique_ptr<Zasahy> z = std::make_unique<Zasahy>(*s);
  HodnotySkorapky h;
  ZaznamSkorapky k;
  Dispecer d{*s, *z, h, k};
  ZaznamAplikace aplikace;

  void SetUp() override {
    SeStavem::SetUp();
    s->meritko = 1;
    aplikace.zapni();
  }
  void TearDown() override { ZaznamAplikace::vypni(); }
  // Machine rows with these ids.
  void stroje(std::initializer_list<int> id);
};

}  // namespace okno
