// The firewall rules against the real nft, each test in a network namespace of its own: rules made
// there touch only that namespace.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "instalace/brana.hpp"
#include "testy/log.hpp"
#include "testy/prostor.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/proces.hpp"

namespace instalace {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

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

void cizi(const std::string& komentar) {
  nft({"add", "rule", "inet", "vorlanex", "prichozi", "meta", "l4proto", "tcp", "accept", "comment",
       fmt::format("\"{}\"", komentar)});
}

TEST(Brana, ZapisJednoPravidloNaProtokolAMazaniJenTohotoProgramu) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Zkouska z;
  ZapisPravidlaBrany(z.brana, Program);
  EXPECT_FALSE(z.poslanoSmazani()) << "an empty firewall is sent no delete";
  const auto radky = z.log.radky();
  ASSERT_EQ(radky.size(), 1u) << testing::PrintToString(radky);
  EXPECT_THAT(radky[0], AllOf(StartsWith(fmt::format("ZapisPravidlaBrany: PID {}, volání č. ", getpid())),
                              HasSubstr(" v tomhle procesu, volal instalace::{anonymous}::Brana_"),
                              HasSubstr(", program /opt/vorlanex/vorlanex")));
  const auto s = sada();
  EXPECT_THAT(s, HasSubstr("hook input priority filter; policy accept;"));
  EXPECT_THAT(s, HasSubstr("meta l4proto tcp accept comment \"Vorlanex | /opt/vorlanex/vorlanex\""));
  EXPECT_THAT(s, HasSubstr("meta l4proto udp accept comment \"Vorlanex (UDP) | /opt/vorlanex/vorlanex\""));

  // Two rules of a name left by an earlier race: both go before the new one, and a second write
  // leaves one rule per name again.
  cizi("Vorlanex | /opt/vorlanex/vorlanex");
  ASSERT_EQ(pocetExistujicich(z.brana, PravidloTcp), 2);
  ZapisPravidlaBrany(z.brana, Program);
  EXPECT_EQ(pocetExistujicich(z.brana, PravidloTcp), 1);
  EXPECT_EQ(pocetExistujicich(z.brana, PravidloUdp), 1);

  // Uninstallation deletes only what names this program; a rule of another program and one of
  // someone else's keep the table.
  cizi("Vorlanex | /jinde/vorlanex");
  cizi("pravidlo správce");
  SmazPravidlaBrany(z.brana, Program);
  EXPECT_THAT(z.log.radky(), Not(Contains(HasSubstr("nepodařilo"))));
  EXPECT_THAT(sada(), AllOf(Not(HasSubstr("/opt/vorlanex/vorlanex")), HasSubstr("Vorlanex | /jinde/vorlanex"),
                            HasSubstr("pravidlo správce")));
  SmazPravidlaBrany(z.brana, "/jinde/vorlanex");
  EXPECT_THAT(sada(), AllOf(Not(HasSubstr("/jinde/vorlanex")), HasSubstr("pravidlo správce")));
  nft({"flush", "chain", "inet", "vorlanex", "prichozi"});
  ZapisPravidlaBrany(z.brana, Program);
  SmazPravidlaBrany(z.brana, Program);
  EXPECT_THAT(sada(), Not(HasSubstr("vorlanex"))) << "the last of our rules takes the table with it";
  SmazPravidlaBrany(z.brana, Program);  // nothing there: nothing logged
  EXPECT_THAT(z.log.radky(), Not(Contains(HasSubstr("nepodařilo"))));
}

TEST(Brana, SoubezniZapisovateleAObsazenyZamek) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  Zkouska z;
  {
    std::vector<std::jthread> vlakna;
    for (int i = 0; i < 4; ++i) vlakna.emplace_back([&] { ZapisPravidlaBrany(z.brana, Program); });
  }
  EXPECT_EQ(pocetExistujicich(z.brana, PravidloTcp), 1);
  EXPECT_EQ(pocetExistujicich(z.brana, PravidloUdp), 1);
  EXPECT_THAT(z.log.radky(), Not(Contains(HasSubstr("vícekrát"))));

  // Another process holds the lock beyond the wait: the edit goes on without it.
  const int fd = ::open(z.brana.zamek.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  z.brana.cekaniNaZamek = std::chrono::milliseconds(200);
  nft({"flush", "chain", "inet", "vorlanex", "prichozi"});
  ZapisPravidlaBrany(z.brana, Program);
  ::close(fd);
  EXPECT_EQ(pocetExistujicich(z.brana, PravidloTcp), 1);
  EXPECT_EQ(pocetExistujicich(z.brana, PravidloUdp), 1);
}

TEST(Brana, NeplatnaCestaProgramuSeDoNftNedostane) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  nft({"add", "table", "inet", "spravce"});
  const std::vector<std::string> zle{"/opt/x\" ; flush ruleset ; \"", "/opt/x\nflush ruleset", "relativni/cesta",
                                     fmt::format("/{}", std::string(200, 'a'))};
  for (const auto& zla : zle) {
    SCOPED_TRACE(zla);
    Zkouska z;
    ZapisPravidlaBrany(z.brana, zla);
    const auto radky = z.log.radky();
    EXPECT_THAT(radky, Contains(StartsWith("pravidlo brány \"Vorlanex\" (protokol TCP) se nepodařilo založit: ")));
    EXPECT_THAT(radky,
                Contains(StartsWith("pravidlo brány \"Vorlanex (UDP)\" (protokol UDP) se nepodařilo založit: ")));
    EXPECT_EQ(pocetExistujicich(z.brana, PravidloTcp), 0);
    EXPECT_THAT(sada(), HasSubstr("table inet spravce"));
  }
}

TEST(Brana, BezNft) {
  testy::DocasnaSlozka prazdna;
  testy::Promenna cesta("PATH", prazdna.cesta());
  Zkouska z;
  ZapisPravidlaBrany(z.brana, Program);
  SmazPravidlaBrany(z.brana, Program);
  const auto radky = z.log.radky();
  ASSERT_EQ(radky.size(), 3u) << testing::PrintToString(radky);
  EXPECT_THAT(radky[1], StartsWith("pravidlo brány \"Vorlanex\" (protokol TCP) se nepodařilo založit: "));
  EXPECT_THAT(radky[2], StartsWith("pravidlo brány \"Vorlanex (UDP)\" (protokol UDP) se nepodařilo založit: "));
}

}  // namespace
}  // namespace instalace
