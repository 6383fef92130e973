// The customer's side for the controller's tests: the real service command handler behind a socket
// of the test's own, the loopback test portal it and the application talk to, a recording window,
// the log and a profile folder for the remembered invitation.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/zkousky_test.hpp"
#include "okno/most/okno_test.hpp"
#include "portal/stav.hpp"
#include "portal/zkousky_test.hpp"
#include "roura/roura.hpp"
#include "sprava/sprava.hpp"
#include "testy/log.hpp"
#include "testy/prostredi.hpp"

namespace aplikace::zkousky {

// The rights catalogue the test portal publishes (one right not applicable on this computer).
inline const char* KatalogPrav = R"({"prava":[
  {"klic":"smi_soubory","nazev":"Přenos souborů","popis":"Posílat soubory","zapnuto":true,"uplatnuje_se":true},
  {"klic":"smi_restart","nazev":"Restart","popis":"Restartovat počítač","zapnuto":false,"uplatnuje_se":true},
  {"klic":"smi_instalovat","nazev":"Instalace programů","popis":"Instalovat","zapnuto":false,"uplatnuje_se":false},
  {"klic":"smi_nahravat","nazev":"Nahrávání","popis":"Nahrávat sezení","zapnuto":false,"uplatnuje_se":true}]})";

class Zakaznik : public ::testing::Test {
 protected:
  void SetUp() override {
    portal::NastavSlozkuTokenu(koren / "profil");
    obsluha.Slozka = koren / "data";
    obsluha.Portal = portal.adresa();
    server = std::make_unique<roura::Server>(
        koren / "roura",
        roura::ObsluhaVolajiciho([this](const roura::Volajici& kdo, const std::string& druh,
                                        const std::string& d) -> zaklad::Vysledek<std::optional<zaklad::Json>> {
          if (druh == odmitnout) return zaklad::selhani("služba to teď neumí");
          return obsluha.Vyrid(kdo, druh, d);
        }));
    ASSERT_TRUE(server->Spust());
    sprava::NastavRouru(koren / "roura");
    const pid_t ja = ::getpid();
    roura::nastavPopisSluzby([ja]() -> zaklad::Vysledek<roura::PopisSluzby> {
      return roura::PopisSluzby{true, ja, "", "/opt/vorlanex/vorlanex"};
    });
    portal.json("GET /api/pristup/katalog", KatalogPrav);
    a.portalAdresa = portal.adresa();
    a.ja = koren / "vorlanex";  // a name without a code
  }
  void TearDown() override {
    for (auto& u : ulohy) u.join();
    if (server) server->Zastav();
    roura::nastavPopisSluzby({});
    sprava::NastavRouru(std::string(roura::JmenoRoury));
    portal::NastavSlozkuTokenu({});
  }

  // The machine as paired by an earlier invitation.
  void sparovano() { ASSERT_TRUE(portal::UlozTotoznost(obsluha.Slozka, "u1", "Kancelář", "k1")); }
  // Runs a handler that waits for the customer on a task of its own (joined at the end).
  template <class F>
  void naPozadi(F f) {
    ulohy.emplace_back(std::move(f));
  }
  // Answers the n-th (1-based) invitation question once it is shown.
  void odpovezNaPozvani(int volba, std::size_t n = 1) {
    ASSERT_TRUE(okno.okno->pockejNa<okno::zpravy::Pozvani>(n));
    okno.okno->jen<okno::zpravy::Pozvani>().at(n - 1).odpoved->odpovez(volba);
  }
  void odpovezAnoNe(bool ano) {
    ASSERT_TRUE(okno.okno->pockejNa<okno::zpravy::AnoNe>());
    okno.okno->jen<okno::zpravy::AnoNe>().back().odpoved->odpovez(ano);
  }
  template <class T>
  std::vector<T> jen() {
    return okno.okno->jen<T>();
  }
  std::vector<std::string> stavy() {
    std::vector<std::string> v;
    for (auto& s : jen<okno::zpravy::Stav>()) v.push_back(s.text);
    return v;
  }
  bool vLogu(const std::string& radek) {
    const auto r = log.radky();
    return std::find(r.begin(), r.end(), radek + "\n") != r.end();
  }
  std::size_t naPortalu(const std::string& metoda, const std::string& cesta) {
    std::size_t n = 0;
    for (const auto& p : portal.server().pozadavky()) n += p.metoda == metoda && p.cesta == cesta;
    return n;
  }
  // The remembered invitation code, empty when there is none.
  std::string zapamatovana() {
    auto c = portal::CestaKPozvance();
    if (!c) return "";
    return precti(*c);
  }
  // The customer's saved choice as the service keeps it.
  portal::Volba ulozenaVolba() { return portal::NactiVolbu(obsluha.Slozka); }

  testy::DocasnaSlozka koren;
  testy::ZachytLogu log;
  ::zkousky::Portal portal;
  sprava::Obsluha obsluha;
  std::string odmitnout;  // a command the service refuses before its handler sees it
  std::unique_ptr<roura::Server> server;
  okno::zkouska::SOknem okno;
  Aplikace a;
  std::vector<std::jthread> ulohy;
};

}  // namespace aplikace::zkousky
