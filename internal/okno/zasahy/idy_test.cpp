/*
 * Checks the id table `Idy`, on which the click dispatcher relies. A pairwise scan of the entries
 * finds shared or out-of-range ids, and one test runs it on the real table while another runs it
 * on a copy with wider ranges, to show that it does catch collisions. The other tests pin which
 * ids are free and where the group and monitor ids end.
 */
#include "okno/zasahy/idy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace okno::idy {
namespace {

// Pairs of entries (indexes into `tabulka`) that share an id, or an entry outside 1..Nejvyssi
// (paired with itself).
std::vector<std::pair<std::size_t, std::size_t>> prekryvy(std::span<const Polozka> tabulka) {
  std::vector<std::pair<std::size_t, std::size_t>> vysledek;
  for (std::size_t i = 0; i < tabulka.size(); ++i) {
    const Rozsah& a = tabulka[i].r;
    if (a.pocet < 1 || a.od < 1 || a.posledni() > Nejvyssi) vysledek.emplace_back(i, i);
    for (std::size_t j = i + 1; j < tabulka.size(); ++j) {
      const Rozsah& b = tabulka[j].r;
      // Both ends are inclusive: 5..8 and 8..9 give 8 <= 8 and collide, 5..7 and 8..9 give 8 <= 7
      // and do not.
      if (std::max(a.od, b.od) <= std::min(a.posledni(), b.posledni())) vysledek.emplace_back(i, j);
    }
  }
  return vysledek;
}

std::string popis(std::span<const Polozka> t, const std::vector<std::pair<std::size_t, std::size_t>>& p) {
  std::string s;
  for (auto [a, b] : p) s += std::string(t[a].jmeno) + "×" + std::string(t[b].jmeno) + " ";
  return s;
}

TEST(Idy, ZadneDveNesdilejiId) {
  const auto p = prekryvy(Idy);
  EXPECT_TRUE(p.empty()) << popis(Idy, p);
}

TEST(Idy, PuvodniMezeSkupinAMonitoruSeSrazi) {
  // 24 groups took 2983 ("← Skupiny"); eight monitor buttons put "Vše" on 153, the first tab.
  auto stare = Idy;
  for (auto& p : stare) {
    if (p.jmeno == "ZalozkySkupin") p.r.pocet = 24 + 1;
    if (p.jmeno == "Monitory") p.r.pocet = 8 + 1;
  }
  std::vector<std::string> srazky;
  for (auto [a, b] : prekryvy(stare)) srazky.push_back(std::string(stare[a].jmeno) + "×" + std::string(stare[b].jmeno));
  // Sorting frees the expectation from the order in which pairs are found. Within a name the entry
  // earlier in the table still comes first.
  std::ranges::sort(srazky);
  EXPECT_EQ(srazky, (std::vector<std::string>{"Monitory×Zalozky", "ZalozkySkupin×VsechnySkupiny"}));
}

TEST(Idy, PokryvajiCelouTabulkuAzNaDveVolna) {
  // One counter per id. The bound on `PocetSlotu` keeps an entry that runs too far from writing
  // past the vector.
  std::vector<int> kolikrat(PocetSlotu, 0);
  for (const auto& p : Idy)
    for (int id = p.r.od; id <= p.r.posledni() && id < PocetSlotu; ++id) ++kolikrat[id];
  std::vector<int> volna;
  for (int id = 1; id <= Nejvyssi; ++id)
    if (kolikrat[id] == 0) volna.push_back(id);
  // A new entry that takes 16 or 27 has to change this list too.
  EXPECT_EQ(volna, (std::vector<int>{16, 27}));
}

TEST(Idy, SkupinyAMonitoryZustavajiVeSvychMezich) {
  EXPECT_EQ(idSkupiny(0), 2960);
  EXPECT_EQ(idSkupiny(22), 2982);
  EXPECT_EQ(idSkupiny(23), 0);
  EXPECT_EQ(idSkupiny(-1), 0);
  for (int pocet = 0; pocet <= 12; ++pocet) {
    // The id right after the monitor buttons is the one for "Vše", so it has to stay below the
    // first tab for 0 to 12 monitors.
    const int vse = Monitory(tlacitekMonitoru(pocet));
    EXPECT_TRUE(Monitory.obsahuje(vse)) << pocet;
    EXPECT_LT(vse, Zalozky(0)) << pocet;
  }
}

}  // namespace
}  // namespace okno::idy
