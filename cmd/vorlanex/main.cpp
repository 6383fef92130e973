// The one executable: the first argument picks the role.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aktualizace/vymena.hpp"
#include "aplikace/start.hpp"
#include "aplikace/usazeni.hpp"
#include "aplikace/zakaznik/dotaz.hpp"
#include "aplikace/zakaznik/sonda.hpp"
#include "cesty/cesty.hpp"
#include "instalace/instalace.hpp"
#include "okno/most/nativni.hpp"
#include "okno/skorapka/aplikace.hpp"
#include "okno/skorapka/predani.hpp"
#include "okno/skorapka/spust.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/sluzba/sluzba.hpp"
#include "prikazy/vysilac/vysilac.hpp"
#include "sluzba/sluzba.hpp"
#include "verze/verze.hpp"

namespace {

// Words that name a role: only these, exactly, and only as the first argument.
constexpr std::array<std::string_view, 12> Role = {
    "verze",         "vymen",         "sluzba",          "vysilac",         "prijemac",        "sluzba-zrus",
    "pripravenost",  "-odinstalovat", "sluzba-nastav",   "dotaz-nahravani", "sonda-obrazovky", "instalace-nastav"};

bool jeRole(std::string_view slovo) {
  if (slovo.size() < 5 || slovo.size() > 16) return false;
  for (auto r : Role) {
    if (r == slovo) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  aplikace::zapojInstalaci();
  if (jeRole(role)) {
    const std::vector<std::string> argumenty(argv + 2, argv + argc);
    if (role == "verze") {
      // -json: the fields an update compares (the text has the build time in local time).
      const bool json = argumenty == std::vector<std::string>{"-json"};
      std::printf("%s\n", (json ? verze::Strojove(verze::Vestavene()) : verze::Popis()).c_str());
      return 0;
    }
    // The session runs here, on the main thread, so the window's loop does too.
    if (role == "prijemac") return prikazy::Prijemac(argumenty);
    if (role == "vysilac") return prikazy::Vysilac(argumenty);
    if (role == "sluzba") {
      // The installation lies above the service: its repairs come in from here.
      prikazy::NastavOpravyInstalace({.doplnProVsechny = [](const std::string& p) { return instalace::DoplnProVsechny(p); },
                                      .opravCestu = [](std::string_view a) { return sluzba::OpravCestu(a); }});
      return prikazy::Sluzba(argumenty);
    }
    if (role == "dotaz-nahravani") {
      // Only the question: no hand-off socket, no instance lock, no log.
      auto okno = std::make_shared<okno::OknoAplikace>("");
      return aplikace::dotazNaNahravani(argumenty, {.priprav = [okno] { okno::NastavNativniOkno(okno); },
                                                    .spust =
                                                        [okno] {
                                                          okno::VolbySpusteni v;
                                                          v.predani = false;
                                                          okno->spust(std::move(v));
                                                          if (!okno->skoncilo()) {
                                                            std::fprintf(stderr, "vorlanex: okno se nepodařilo otevřít "
                                                                                 "(běží grafické prostředí, je nastavený "
                                                                                 "DISPLAY?)\n");
                                                          }
                                                        },
                                                    .ukonci = {},
                                                    .hodiny = nullptr});
    }
    if (role == "sonda-obrazovky") return aplikace::sonda(argumenty);
    if (role == "pripravenost") return aplikace::hlasPripravenost(argumenty);
    if (role == "sluzba-nastav") return aplikace::nastavSluzbu(argumenty, cesty::DataSluzby());
    if (role == "instalace-nastav") return instalace::NainstalujPodSpravcem(argumenty);
    if (role == "-odinstalovat" || role == "sluzba-zrus") {
      const bool odinstalace = role == "-odinstalovat";
      auto r = odinstalace ? instalace::Odinstaluj() : sluzba::Zrus();
      if (!r) {
        std::fprintf(stderr, odinstalace ? "✗ odinstalace se nedokončila: %s\n" : "✗ %s\n", r.error().text().c_str());
        return 1;
      }
      return 0;
    }
    if (role == "vymen") return aktualizace::Vymen(argumenty);
    std::fprintf(stderr, "vorlanex: role „%s“ tu zatím není\n", std::string(role).c_str());
    return 2;
  }
  // Anything else (nothing, flags, a link, a word that is no role): the graphical application,
  // its window on the main thread; the installation's hooks were set above.
  return aplikace::Spust(
      std::vector<std::string>(argv + 1, argv + argc),
      {.spust = [](const std::vector<std::string>& a, const std::string& jmeno) { return okno::Aplikace(a, jmeno); },
       .predej =
           [](const std::string& jmeno, const std::string& odkaz) {
             const std::string cesta = okno::cestaPredani(jmeno);
             return !cesta.empty() && okno::predejOdkaz(cesta, odkaz);
           },
       .priprav = [](const std::string& jmeno) { okno::PripravAplikaci(jmeno); }});
}
