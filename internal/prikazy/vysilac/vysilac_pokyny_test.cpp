/*
 * Calls the transmitter's instruction handlers directly and checks what they leave behind: the
 * exit code, the session state, the log lines and the messages to the technician. Both tests build
 * the handlers with obsluhyPokynuVysilace over a recording channel and log. The session state is
 * shared by the whole process, so each test resets it before use.
 */
#include "prikazy/vysilac/vysilac_pokyny.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "prenos/zpravy.hpp"
#include "prikazy/vysilac/nahravani.hpp"
#include "prikazy/vysilac/vysilac_pomoc_test.hpp"
#include "prikazy/vysilac/vysilac_relace.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"

using namespace std::chrono_literals;

namespace prikazy {
namespace {

using zkousky::Zapisy;

// The control channel's stand-in: keeps the messages the transmitter shows.
struct ZachytHlasek {
  std::vector<std::string> hlasky;
  // The lambda keeps this object's address: a copy's posli would still fill the original's hlasky.
  PosliOvladani posli = [this](zaklad::Pohled z) -> zaklad::Vysledek<void> {
    if (auto h = prenos::RozbalHlasku(z)) hlasky.push_back(*h);
    return {};
  };
};

TEST(PokynyVysilace, KonecPokynemUlozKodAUkonci) {
  struct Pripad {
    const char* duvod;
    int kod;
    const char* radek;
  };
  const Pripad pripady[] = {
      {"pristup", KodPristupOdebran, "✗ přišel jsi o přístup k tomuto počítači, relace končí"},
      {"technik", KodTechnikUkoncilPodporu, "✗ technik ukončil vzdálenou podporu, končí i tahle relace"},
      {"zakaznik", KodZakaznikUkoncil, "✗ zákazník ukončil vzdálenou podporu, končí i tahle relace"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.duvod);
    vynuluj(relaceVysilace());
    int krokuKonce = 0;
    // The step refers to this iteration's krokuKonce, so it must not run once the iteration is
    // over.
    relaceVysilace().NastavKrokKonce([&] { ++krokuKonce; }, {});
    Zapisy z;
    ZachytHlasek o;
    // An end instruction needs neither the colleague callback nor the recording handler, so both
    // stay empty.
    auto obsluhy = obsluhyPokynuVysilace(o.posli, {}, nullptr, z.log);
    obsluhy.naKonec(p.duvod);
    EXPECT_EQ(relaceVysilace().Kod(), p.kod);
    EXPECT_TRUE(relaceVysilace().Konec().zavreny());
    EXPECT_EQ(krokuKonce, 1);
    EXPECT_EQ(z.radky(), std::vector<std::string>{p.radek});
    // Whatever ended it, the technician reads the same line.
    EXPECT_EQ(o.hlasky, std::vector<std::string>{p.radek});
  }
  vynuluj(relaceVysilace());
}

TEST(PokynyVysilace, PravaAKolegoveZaBehu) {
  vynuluj(relaceVysilace());
  Zapisy z;
  ZachytHlasek o;
  zaklad::Signal zavreno;
  obsluhaNahravani::Zavislosti zn;
  // The recording handler writes to the same log, which is how its line is found in z below.
  zn.log = &z.log;
  auto nahravani = std::make_shared<obsluhaNahravani>(false, false, zavreno, zn);
  std::vector<int> kolegove;
  auto obsluhy = obsluhyPokynuVysilace(
      o.posli, [&](int n) { kolegove.push_back(n); }, nahravani, z.log);

  obsluhy.naPravo("smi_ukoncit", true);
  EXPECT_TRUE(relaceVysilace().SmiUkoncit.load());
  obsluhy.naPravo("smi_ukoncit", false);
  EXPECT_FALSE(relaceVysilace().SmiUkoncit.load());

  // Granted first, so that the false read below can only come from the withdrawal.
  NastavSmiSoubory(true);
  obsluhy.naPravo("smi_soubory", false);
  EXPECT_FALSE(SmiSoubory());
  EXPECT_EQ(o.hlasky, std::vector<std::string>{"zákazník odebral právo na soubory"});
  obsluhy.naPravo("smi_soubory", true);
  EXPECT_TRUE(SmiSoubory());
  EXPECT_TRUE(z.obsahuje("soubory: zákazník přenos souborů zase povolil"));

  obsluhy.naPravo("smi_nahravat", true);
  EXPECT_TRUE(z.obsahuje("nahrávání: zákazník právo nahrávat vrátil"));
  // A right with no branch of its own falls through without effect; the message count at the end
  // would show one sent for it.
  obsluhy.naPravo("jine_pravo", false);

  // A count beyond an int is stored as the largest one.
  obsluhy.naKolegy(3);
  obsluhy.naKolegy(std::int64_t{1} << 40);
  EXPECT_EQ(kolegove, (std::vector<int>{3, INT_MAX}));
  // Still only the withdrawal of the files right: its return, the other rights and the counts sent
  // the technician nothing.
  EXPECT_EQ(o.hlasky.size(), 1u);
}

}  // namespace
}  // namespace prikazy
