// Installation, settings and help from the customer's window: the installer and the operations of
// the installed program are hooks here, the service and the portal are real.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/sluzba.hpp"
#include "aplikace/spolecne/usazeni.hpp"
#include "aplikace/zakaznik/instalace.hpp"
#include "aplikace/zakaznik/obsluhy.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"
#include "aplikace/zakaznik/zakaznik_zkousky_test.hpp"
#include "okno/most/texty.hpp"

namespace aplikace {
namespace {

namespace z = okno::zpravy;

// Fixture that replaces the installer and the installed program's hooks with lambdas over its own
// fields. A test steers them through `selhani`, `spustSelze`, `cestaUsazene` and `priSpusteni`,
// calls the customer's operation on `a`, then reads what was recorded here, in the window's
// messages and in the log.
struct Instalace : zkousky::Zakaznik {
  void SetUp() override {
    Zakaznik::SetUp();
    nastavInstalator([this](const VolbyInstalace& v) -> zaklad::Vysledek<void> {
      volby = v;
      // Progress is reported before the failure check, so a failing installation has also
      // announced its step.
      v.Prubeh("kopíruji program");
      if (selhani) return zaklad::selhani(*selhani);
      // Set only on success: `nainstalovano` below answers from this flag, so a failed
      // installation leaves the program not installed.
      usazeno = true;
      return zaklad::ok();
    });
    nastavUsazeni({
        .nainstalovano = [this] { return usazeno; },
        .cesta = [this] { return cestaUsazene; },
        .spust = [this](const std::string& program, const std::vector<std::string>& arg) -> zaklad::Vysledek<void> {
          // The exchange empties `priSpusteni` before calling it, so a start made from inside the
          // callback cannot run it again. It runs before the start is recorded or answered, which
          // puts its effects in the middle of the hand-over.
          if (auto f = std::exchange(priSpusteni, nullptr)) f();
          // Recorded before the failure check: `spusteno` lists attempts, failed ones included,
          // while `argumenty` keeps just the latest.
          spusteno.push_back(program);
          argumenty = arg;
          if (spustSelze) return zaklad::selhani("exec selhal");
          return zaklad::ok();
        },
        .skonci = [this](int kod) { konec = kod; },
    });
  }
  void TearDown() override {
    // The hooks capture `this` and are set outside the fixture, so they have to be dropped before
    // the fixture is gone.
    nastavInstalator({});
    nastavUsazeni({});
    Zakaznik::TearDown();
  }

  VolbyInstalace volby;
  std::optional<zaklad::Chyba> selhani;
  bool usazeno = false, spustSelze = false;
  std::string cestaUsazene = "/opt/vorlanex/vorlanex";
  std::function<void()> priSpusteni;  // once, as the installed copy is being started
  std::vector<std::string> spusteno, argumenty;
  // -1 means `skonci` was not called; 0 is a real exit code, so it could not serve as the initial
  // value.
  int konec = -1;
};

// Each row installs with one combination of choices and checks both the options handed to the
// installer and the sentence shown. The start after login adds a second sentence instead of
// changing the first.
TEST_F(Instalace, HotovaInstalaceAVetaKdeHoNajdu) {
  struct Pripad {
    bool plocha, nabidka, poPrihlaseni;
    const char* veta;
  };
  const Pripad pripady[] = {
      {false, false, false, "Zástupce jste nechtěli, takže ho najdete jen na téhle cestě."},
      {false, false, true, "Zástupce jste nechtěli, takže ho najdete jen na téhle cestě. Spustí se sám po přihlášení."},
      {true, true, false, "Najdete ho v nabídce aplikací i na ploše."},
      {false, true, false, "Najdete ho v nabídce aplikací."},
      {true, false, false, "Najdete ho na ploše."},
  };
  // The trailing slash has to disappear when the service address is built: the check after the
  // loop expects exactly one slash before `seznameni`.
  a.portalAdresa = portal.adresa() + "/";
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.veta);
    // Without emptying the window, the finished messages of earlier rows would add up and the
    // count of one would fail from the second row on.
    okno.okno->vymaz();
    nainstaluj(a, p.plocha, p.nabidka, p.poPrihlaseni);
    EXPECT_EQ(volby.ZastupceNaPlose, p.plocha);
    EXPECT_EQ(volby.ZastupceVNabidce, p.nabidka);
    EXPECT_EQ(volby.SpustitPoPrihlaseni, p.poPrihlaseni);
    ASSERT_EQ(jen<z::InstalaceHotova>().size(), 1u);
    EXPECT_EQ(jen<z::InstalaceHotova>()[0].slozka, "/opt/vorlanex/vorlanex");
    EXPECT_EQ(jen<z::InstalaceHotova>()[0].veta, p.veta);
  }
  EXPECT_EQ(volby.Seznameni, portal.adresa() + "/seznameni");
  EXPECT_EQ(jen<z::InstalaceKrok>().at(0).text, "kopíruji program");
  EXPECT_TRUE(vLogu("instalace: kopíruji program"));
  EXPECT_EQ(a.zakaznik->nainstalovanoDo, "/opt/vorlanex/vorlanex");
  // A plain installation only reports that it is done; the copy is started by a separate call,
  // `spustNainstalovanou`.
  EXPECT_TRUE(spusteno.empty());
}

TEST_F(Instalace, NezdarInstalace) {
  // The error carries two texts: its own goes to the log, and the attached `ChybaInstalace`
  // supplies the detail shown in the window.
  selhani =
      zaklad::Chyba::sDetailem("kopie programu: na disku došlo místo", okno::ChybaInstalace{1, false, "došlo místo"});
  nainstaluj(a, true, true, false);
  ASSERT_EQ(jen<z::InstalaceNezdar>().size(), 1u);
  EXPECT_EQ(jen<z::InstalaceNezdar>()[0].nadpis, "Na disku není místo");
  EXPECT_EQ(jen<z::InstalaceNezdar>()[0].detail, "došlo místo");
  EXPECT_TRUE(vLogu("✗ instalace selhala: kopie programu: na disku došlo místo"));
  EXPECT_EQ(a.zakaznik->nainstalovanoDo, "");

  // Any other error is described as an unfinished installation with its own text.
  nastavInstalator({});
  nainstaluj(a, true, true, false);
  EXPECT_EQ(jen<z::InstalaceNezdar>().back().nadpis, "Instalace se nedokončila");
  EXPECT_EQ(jen<z::InstalaceNezdar>().back().detail, "usazení aplikace není na téhle platformě hotové");
}

// Three calls in turn: with no path known, with a start that fails, and with one that succeeds.
// Only the last may end this process.
TEST_F(Instalace, PredaniUsazeneKopii) {
  spustNainstalovanou(a);
  EXPECT_TRUE(vLogu("⚠ spuštění usazené kopie: neznám cestu, nedělám nic"));
  EXPECT_TRUE(spusteno.empty());

  a.zakaznik->nainstalovanoDo = "/opt/vorlanex/vorlanex";
  spustSelze = true;
  spustNainstalovanou(a);
  // The customer must not be left without a running program, so a failed start does not call
  // `skonci`.
  EXPECT_EQ(konec, -1);
  const auto n = jen<z::InstalaceNezdar>().at(0);
  EXPECT_EQ(n.nadpis, "Program je nainstalovaný");
  EXPECT_EQ(n.detail, "spuštění usazené kopie: exec selhal");
  EXPECT_TRUE(n.naMiste);

  spustSelze = false;
  spustNainstalovanou(a);
  // The last entry is checked because the failed attempt above is in the list too.
  EXPECT_EQ(spusteno.back(), "/opt/vorlanex/vorlanex");
  EXPECT_TRUE(argumenty.empty());
  EXPECT_TRUE(vLogu("instalace: usazená kopie běží, končím"));
  EXPECT_EQ(konec, 0);
}

// The finish button starts the copy its installation reported, also when another installation
// (a second click on "Instalovat") finishes while the copy is being started.
TEST_F(Instalace, DokonceniSpustiTuCoOhlasilo) {
  nainstaluj(a, false, false, false);
  // Runs inside the start below: the second installation reports a different path while the first
  // copy is still being handed the run.
  priSpusteni = [this] {
    cestaUsazene = "/usr/local/lib/vorlanex/vorlanex";
    nainstaluj(a, false, false, false);
  };
  spustNainstalovanou(a);
  EXPECT_TRUE(vLogu("instalace: předávám běh usazené kopii /opt/vorlanex/vorlanex"));
  EXPECT_EQ(spusteno, std::vector<std::string>{"/opt/vorlanex/vorlanex"});
  EXPECT_EQ(jen<z::InstalaceHotova>().back().slozka, "/usr/local/lib/vorlanex/vorlanex");
}

// Accepting an invitation before installing: the installation, then the installed copy continues
// with the permanent access, or when it does not start, this process pairs with the same code.
TEST_F(Instalace, PozvankaPresInstalaci) {
  portal.json("GET /api/stroj/pozvanka/k3m9x2p7q4", R"({"kdo":"Jana","zadost":{"vyplnena":true,"prava":{}}})");
  portal.json("POST /api/stroj/pozvanka", R"({"uid":"u7","nazev":"Kancelář","klic":"tajny"})");
  a.profil = "/home/zakaznik/profil";
  for (bool selze : {false, true}) {
    SCOPED_TRACE(selze);
    okno.okno->vymaz();
    // The first pass left this true; the second must begin with the program not installed again.
    usazeno = false;
    spustSelze = selze;
    // Accepting runs on its own task so that this thread can give the customer's answer; the join
    // then lets the checks see the finished result.
    naPozadi([this] { prijmiOpsanouPozvanku(a, "k3m9x2p7q4"); });
    odpovezNaPozvani(1);
    for (auto& u : ulohy) u.join();
    ulohy.clear();
    ASSERT_EQ(jen<z::OtevriInstalaci>().size(), 1u);
    EXPECT_TRUE(jen<z::OtevriInstalaci>()[0].kTrvalemu);
    // Pairing is put off until after the installation: there is no complete identity yet, only the
    // remembered code.
    EXPECT_FALSE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
    EXPECT_EQ(zapamatovana(), "k3m9x2p7q4");

    nainstaluj(a, false, true, false);
    // The invitation code is not among the arguments. With permanent access pending, `nainstaluj`
    // starts the copy itself, so no finished message appears.
    EXPECT_EQ(argumenty, (std::vector<std::string>{"-pokracuj", "trvaly", "-portal", portal.adresa(), "-profil",
                                                   "/home/zakaznik/profil"}));
    EXPECT_TRUE(jen<z::InstalaceHotova>().empty());
    EXPECT_FALSE(a.zakaznik->instalujeProTrvaly);
    if (!selze) {
      EXPECT_EQ(konec, 0);
      // After a successful hand-over this process has not paired; that is left to the copy.
      EXPECT_FALSE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
      // Back to the initial value, so that the second pass can tell that `skonci` was not called.
      konec = -1;
      continue;
    }
    EXPECT_EQ(konec, -1);
    EXPECT_TRUE(vLogu("⚠ usazená kopie nešla spustit, pokračuji v běžící: exec selhal"));
    EXPECT_TRUE(portal::NactiTotoznost(obsluha.Slozka).Uplna());
    // Once this process has paired, the code and both marks of the pending installation are
    // cleared.
    EXPECT_EQ(zapamatovana(), "");
    EXPECT_EQ(a.zakaznik->pozvankaPoInstalaci, "");
    EXPECT_FALSE(a.zakaznik->trvalyPoInstalaci);
    EXPECT_EQ(stavy().back(), "Hotovo. Technik se teď může připojit i bez vás.");
  }
}

TEST_F(Instalace, NastaveniSpousteniAOdinstalace) {
  nastavUsazeni({});
  prepniSpousteni(a);
  EXPECT_EQ(stavy().back(), "Spouštění po přihlášení se nepodařilo změnit.");
  ASSERT_EQ(jen<z::UkazNastaveni>().size(), 1u);
  EXPECT_FALSE(jen<z::UkazNastaveni>()[0].poPrihlaseni);
  EXPECT_EQ(jen<z::UkazNastaveni>()[0].pristup, "");  // not paired

  odinstalujSe(a);
  EXPECT_EQ(stavy().back(), "Odebrat program se nepodařilo: usazení aplikace není na téhle platformě hotové");
  // One settings message came from the toggle and one from the failed removal, so the window is
  // refreshed after a failure too.
  EXPECT_EQ(jen<z::UkazNastaveni>().size(), 2u);

  // Plays the system's setting: the toggle reads false, writes true, and the settings message then
  // reads true back.
  bool spoustet = false;
  nastavUsazeni({
      .nainstalovano = [] { return true; },
      .spoustetPoPrihlaseni = [&] { return spoustet; },
      .nastavSpousteniPoPrihlaseni = [&](bool z) -> zaklad::Vysledek<void> {
        spoustet = z;
        return zaklad::ok();
      },
      .odinstaluj = [](std::stop_token) -> zaklad::Vysledek<void> { return zaklad::ok(); },
  });
  sparovano();
  // The access sentence is put together from this reply, which needs the pairing made just above.
  portal.json("POST /api/stroj/nastaveni", zkousky::KatalogPrav);
  prepniSpousteni(a);
  EXPECT_TRUE(spoustet);
  EXPECT_TRUE(vLogu("nastavení: spouštění po přihlášení true"));
  const auto n = jen<z::UkazNastaveni>().back();
  EXPECT_TRUE(n.poPrihlaseni);
  EXPECT_TRUE(n.nainstalovano);
  EXPECT_EQ(n.pristup, "Technik smí přenos souborů");

  odinstalujSe(a);
  EXPECT_EQ(stavy().back(), "Program se odebere, jakmile tohle okno zavřete.");

  // With the portal answering 500 the settings still open, and the access sentence admits that the
  // current state is unknown.
  portal.json("POST /api/stroj/nastaveni", "{}", 500);
  otevriNastaveni(a);
  EXPECT_EQ(jen<z::UkazNastaveni>().back().pristup, "Nedovoláme se serveru, takže nevím, co teď platí.");
}

}  // namespace
}  // namespace aplikace
