/*
 * Feeds made-up desktop readings through NastavCteniPlochy and checks the codes and the sentence
 * that Zkontroluj leads to, then checks the formatting helpers on a hand-built list. The reader is
 * process-wide, so a test that replaces it has to put the default back.
 */
#include <gtest/gtest.h>

#include "pripravenost/pripravenost.hpp"

using namespace pripravenost;

TEST(Pripravenost, PodlePlochy) {
  struct {
    const char* plocha;
    bool precteno;
    std::vector<std::string> kody;
    const char* popis;
  } pripady[] = {
      {"Default", true, {}, "vše v pořádku"},
      {"Winlogon", true, {"zamcena_obrazovka"}, "chybí: Odemčená obrazovka"},
      {"", true, {"zamcena_obrazovka"}, "chybí: Odemčená obrazovka"},
      {"Default", false, {"bez_graficke_relace"}, "chybí: Grafická relace"},
  };
  for (const auto& p : pripady) {
    NastavCteniPlochy([&] { return std::pair<std::string, bool>{p.plocha, p.precteno}; });
    const auto seznam = Zkontroluj();
    EXPECT_EQ(Kody(seznam), p.kody) << p.plocha;
    EXPECT_EQ(Popis(seznam), p.popis);
    for (const auto& c : seznam) EXPECT_EQ(c.Panel, 0);
  }
  // The last lambda refers to a loop variable that is gone by now; the empty function drops it and
  // restores the default reader.
  NastavCteniPlochy({});
}

TEST(Pripravenost, PopisAKodyVeSpojenemSeznamu) {
  // The middle entry has no code: Popis must keep its name while Kody leaves it out.
  const std::vector<Chybejici> seznam = {{"a", "Jedna", "", 0}, {"", "Dva", "", 0}, {"c", "Tři", "", 0}};
  EXPECT_EQ(Popis(seznam), "chybí: Jedna, Dva, Tři");
  EXPECT_EQ(Kody(seznam), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(zkontrolujPlochu("Winlogon", true)[0].Proc, "na zamčené ploše technik neuvidí nic a nic neproklikne");
  EXPECT_EQ(zkontrolujPlochu("", false)[0].Proc, "program běží mimo plochu uživatele a nemá co snímat");
}
