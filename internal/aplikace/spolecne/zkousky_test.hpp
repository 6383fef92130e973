// What the controller's tests share: reading a file, a loopback test portal and a token folder, a
// service socket that records what came.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "portal/stav.hpp"
#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "testy/https.hpp"
#include "testy/prostredi.hpp"
#include "zaklad/json.hpp"
#include "zaklad/cas.hpp"

namespace aplikace {

class PortalZkouska : public ::testing::Test {
 protected:
  void SetUp() override {
    testy::duverujTestoveCA();
    slozka_ =
        std::filesystem::temp_directory_path() / ("aplikace_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(slozka_);
    std::filesystem::create_directories(slozka_);
    portal::NastavSlozkuTokenu(slozka_.string());
  }
  void TearDown() override {
    portal::NastavSlozkuTokenu({});
    std::filesystem::remove_all(slozka_);
  }
  bool existuje(const char* soubor) const { return std::filesystem::exists(slozka_ / soubor); }
  std::size_t pocetNa(const std::string& metoda, const std::string& cesta) const {
    std::size_t n = 0;
    for (const auto& p : server.pozadavky()) n += p.metoda == metoda && p.cesta == cesta;
    return n;
  }

  testy::HttpsServer server;
  zaklad::FalesneHodiny hodiny;
  std::filesystem::path slozka_;
};

// The test portal answering by "METHOD path" (404 for anything else).
class SmerovanyPortal : public PortalZkouska {
 protected:
  // The server's connection threads read the routes below: they end before the routes go, not
  // with the base class after them.
  ~SmerovanyPortal() override { server.zastav(); }
  void SetUp() override {
    PortalZkouska::SetUp();
    server.nastavObsluhu([this](const testy::Pozadavek& r) {
      std::lock_guard g(m);
      if (auto it = odpovedi.find(r.metoda + " " + r.cesta); it != odpovedi.end()) return it->second;
      return testy::Odpoved::json(R"({"error":"nenalezeno"})", 404);
    });
  }
  void odpovez(const std::string& co, testy::Odpoved o) {
    std::lock_guard g(m);
    odpovedi[co] = std::move(o);
  }

  std::mutex m;
  std::map<std::string, testy::Odpoved> odpovedi;
};

namespace zkousky {

// A whole file; empty when missing.
inline std::string precti(const std::string& cesta) {
  std::ifstream in(cesta, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A service that answers each command from `odpovedi` (or refuses with `odmitni`, or only the
// command `odmitnutyDruh` with "odmítnuto") and keeps the requests; this process passes for the
// installed service unless `cizi`.
struct Sluzba {
  testy::DocasnaSlozka koren;
  std::string jmeno = koren / "roura/sluzba";
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> prislo;
  std::map<std::string, zaklad::Json> odpovedi;
  std::string odmitni;
  std::string odmitnutyDruh;
  roura::Server server{jmeno,
                       roura::Obsluha([this](const std::string& druh,
                                             const std::string& data) -> zaklad::Vysledek<std::optional<zaklad::Json>> {
                         std::lock_guard l(m);
                         prislo.emplace_back(druh, data);
                         if (!odmitni.empty()) return zaklad::selhani(odmitni);
                         if (druh == odmitnutyDruh) return zaklad::selhani("odmítnuto");
                         auto i = odpovedi.find(druh);
                         if (i == odpovedi.end()) return std::nullopt;
                         return i->second;
                       })};

  explicit Sluzba(bool cizi = false) {
    const pid_t pid = cizi ? ::getpid() + 1 : ::getpid();
    roura::nastavPopisSluzby([pid]() -> zaklad::Vysledek<roura::PopisSluzby> {
      return roura::PopisSluzby{true, pid, "", "/opt/vorlanex/vorlanex"};
    });
    EXPECT_TRUE(server.Spust());
    sprava::NastavRouru(jmeno);
  }
  ~Sluzba() {
    server.Zastav();
    roura::nastavPopisSluzby({});
    sprava::NastavRouru(std::string(roura::JmenoRoury));
  }
  std::vector<std::string> druhy() {
    std::lock_guard l(m);
    std::vector<std::string> d;
    for (const auto& p : prislo) d.push_back(p.first);
    return d;
  }
  zaklad::Json data(std::size_t i) {
    std::lock_guard l(m);
    return prislo.at(i).second.empty() ? zaklad::Json() : zaklad::Json::parse(prislo.at(i).second);
  }
};

}  // namespace zkousky

}  // namespace aplikace
