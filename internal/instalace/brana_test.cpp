// Deleting the firewall rules older versions wrote, against the real nft, each test in a network namespace of its own:
// rules made there touch only that namespace.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include <fmt/format.h>

#include "instalace/brana.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/proces.hpp"

namespace instalace {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string Program = "/opt/vorlanex/vorlanex";

// The machine's firewall through nft, with the commands it was sent and a log of its own.
struct Zkouska {
  testy::DocasnaSlozka slozka;
  testy::Zapisy log;
  std::mutex m;
  std::vector<std::vector<std::string>> prikazy;
  Brana brana = [this] {
    Brana b = vychoziBrana();
    b.zamek = slozka / "brana.zamek";
    b.log = &log.log;
    b.spust = [this, puvodni = b.spust](const std::vector<std::string>& a) {
      {
        std::lock_guard l(m);
        prikazy.push_back(a);
      }
      return puvodni(a);
    };
    return b;
  }();

  bool poslanoSmazani() {
    std::lock_guard l(m);
    for (const auto& a : prikazy) {
      for (const auto& s : a) {
        if (s == "delete") return true;
      }
    }
    return false;
  }
};

// The text listing of the whole rule set.
std::string sada() {
  auto b = zaklad::spustSLimitem({"nft", "list", "ruleset"}, std::chrono::seconds(30));
  return b ? b->vystup : "";
}

void nft(const std::vector<std::string>& a) {
  std::vector<std::string> v{"nft"};
  v.insert(v.end(), a.begin(), a.end());
  auto b = zaklad::spustSLimitem(v, std::chrono::seconds(30));
  ASSERT_TRUE(b && b->kod == 0) << (b ? b->vystup : b.error().text());
}

// A rule in our chain, the table and chain made first as an older version's installation made them.
void cizi(const std::string& komentar) {
  nft({"add",  "table",  "inet", "vorlanex", ";",        "add", "chain", "inet",   "vorlanex", "prichozi", "{",
       "type", "filter", "hook", "input",    "priority", "0",   ";",     "policy", "accept",   ";",        "}"});
  nft({"add", "rule", "inet", "vorlanex", "prichozi", "meta", "l4proto", "tcp", "accept", "comment",
       fmt::format("\"{}\"", komentar)});
}

// Both rules an older version's installation wrote for the program.
void stara(const std::string& program) {
  cizi(fmt::format("Vorlanex | {}", program));
  cizi(fmt::format("Vorlanex (UDP) | {}", program));
}

TEST(Brana, MazaniJenPravidelTohotoProgramuAPoslednimITabulky) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Zkouska z;
  SmazPravidlaBrany(z.brana, Program);
  EXPECT_FALSE(z.poslanoSmazani()) << "an empty firewall is sent no delete";

  // Uninstallation deletes only what names this program, duplicates a race left included; a rule
  // of another program and one of someone else's keep the table.
  stara(Program);
  cizi("Vorlanex | /opt/vorlanex/vorlanex");
  stara("/jinde/vorlanex");
  cizi("pravidlo správce");
  SmazPravidlaBrany(z.brana, Program);
  EXPECT_THAT(z.log.radky(), IsEmpty());
  EXPECT_THAT(sada(), AllOf(Not(HasSubstr("/opt/vorlanex/vorlanex")), HasSubstr("Vorlanex | /jinde/vorlanex"),
                            HasSubstr("Vorlanex (UDP) | /jinde/vorlanex"), HasSubstr("pravidlo správce")));
  SmazPravidlaBrany(z.brana, "/jinde/vorlanex");
  EXPECT_THAT(sada(), AllOf(Not(HasSubstr("/jinde/vorlanex")), HasSubstr("pravidlo správce")));
  nft({"flush", "chain", "inet", "vorlanex", "prichozi"});
  stara(Program);
  SmazPravidlaBrany(z.brana, Program);
  EXPECT_THAT(sada(), Not(HasSubstr("vorlanex"))) << "the last of our rules takes the table with it";
  SmazPravidlaBrany(z.brana, Program);  // nothing there: nothing logged
  EXPECT_THAT(z.log.radky(), IsEmpty());
}

TEST(Brana, ObsazenyZamekMazaniNezastavi) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Zkouska z;
  // Another process holds the lock beyond the wait: the edit goes on without it.
  const int fd = ::open(z.brana.zamek.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  z.brana.cekaniNaZamek = std::chrono::milliseconds(200);
  stara(Program);
  SmazPravidlaBrany(z.brana, Program);
  ::close(fd);
  EXPECT_THAT(sada(), Not(HasSubstr("vorlanex")));
}

TEST(Brana, BezNftOdinstalaceNicNehlasi) {
  testy::DocasnaSlozka prazdna;
  testy::Promenna cesta("PATH", prazdna.cesta());
  Zkouska z;
  SmazPravidlaBrany(z.brana, Program);
  EXPECT_THAT(z.log.radky(), IsEmpty());
}

}  // namespace
}  // namespace instalace
