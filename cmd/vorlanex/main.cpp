// The one executable: the first argument picks the role.
#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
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
#include "zaklad/cas.hpp"

namespace {

// Words that name a role: only these, exactly, and only as the first argument; with what each does
// and, for a role without flags of its own, what it takes.
struct PopisRole {
  std::string_view slovo, popis, pouziti;
};
constexpr std::array<PopisRole, 12> Role = {{
    {"verze", "vypíše verzi programu", "[-json]"},
    {"vymen", "dokončí aktualizaci výměnou programu (spouští ji aktualizace)", ""},
    {"sluzba", "služba pro přístup bez obsluhy (spouští ji systemd)", ""},
    {"vysilac", "vysílá obrazovku tohoto stroje technikovi", ""},
    {"prijemac", "přijímá obrazovku vzdáleného stroje", ""},
    {"sluzba-zrus", "zastaví a odebere službu (pod správcem)", ""},
    {"pripravenost", "ověří, co tomuto stroji chybí ke vzdálené podpoře", "[-do soubor]"},
    {"-odinstalovat", "odinstaluje program (vyžádá si správce)", ""},
    {"sluzba-nastav", "nastaví službu na tomto stroji", ""},
    {"dotaz-nahravani", "zeptá se zákazníka na souhlas s nahráváním", ""},
    {"sonda-obrazovky", "vyzkouší snímání obrazovky", "[-pockat doba] [-do soubor]"},
    {"instalace-nastav", "instalace pod správcem (spouští ji instalátor)", ""},
}};

bool jeRole(std::string_view slovo) {
  if (slovo.size() < 5 || slovo.size() > 16) return false;
  for (const auto& r : Role) {
    if (r.slovo == slovo) return true;
  }
  return false;
}

bool jeNapoveda(std::string_view a) { return a == "-h" || a == "--h" || a == "-help" || a == "--help"; }

bool zadaNapovedu(const std::vector<std::string>& argumenty) {
  for (const auto& a : argumenty) {
    if (a == "--") return false;
    if (jeNapoveda(a)) return true;
  }
  return false;
}

// The roles that parse no flags of their own: help for -h, a usage error for anything they do not
// take (also a flag without its value, or a wait that is no span of time), and nothing is done in
// either case.
std::optional<int> bezPrepinacu(std::string_view role, const std::vector<std::string>& argumenty,
                                const std::vector<std::string_view>& bere) {
  std::string_view popis, pouziti;
  for (const auto& r : Role) {
    if (r.slovo == role) popis = r.popis, pouziti = r.pouziti;
  }
  if (zadaNapovedu(argumenty)) {
    std::printf("Použití: vorlanex %s%s%s\n  %s\n", std::string(role).c_str(), pouziti.empty() ? "" : " ",
                std::string(pouziti).c_str(), std::string(popis).c_str());
    if (role == "sonda-obrazovky") std::printf("Doba se píše s jednotkou, bez mezery: 500ms, 20s, 5m.\n");
    return 0;
  }
  const auto chyba = [&](const std::string& co) {
    std::fprintf(stderr, "vorlanex %s: %s (nápověda: vorlanex %s -h)\n", std::string(role).c_str(), co.c_str(),
                 std::string(role).c_str());
    return 2;
  };
  for (std::size_t i = 0; i < argumenty.size(); ++i) {
    const std::string_view a = argumenty[i];
    bool znamy = false;
    for (auto b : bere) {
      if (a != b && !(a.starts_with(b) && a.size() > b.size() && a[b.size()] == '=')) continue;
      znamy = true;
      if (b == "-json") {
        if (a != b) return chyba(fmt::format("přepínač {} nebere hodnotu", b));
        continue;
      }
      std::string hodnota = a == b ? "" : std::string(a.substr(b.size() + 1));
      if (a == b) {
        if (i + 1 >= argumenty.size()) return chyba(fmt::format("přepínač {} potřebuje hodnotu", b));
        hodnota = argumenty[++i];
      }
      if (hodnota.empty()) return chyba(fmt::format("přepínač {} potřebuje hodnotu", b));
      if (b == "-pockat") {
        const auto d = zaklad::ctiTrvani(hodnota);
        if (!d || d->count() < 0) return chyba(fmt::format("neplatná doba „{}“ u {} (třeba 5s nebo 1m)", hodnota, b));
      }
    }
    if (!znamy) return chyba(fmt::format("neznámý argument „{}“", a));
  }
  return std::nullopt;
}

void vypisRole() {
  std::printf(
      "Použití: vorlanex [role] [přepínače]\n        vorlanex --version\n\nBez role se spustí aplikace "
      "(technik i zákazník); jejím jediným dalším argumentem smí být odkaz vorlanex://.\n\nRole:\n");
  for (const auto& r : Role) std::printf("  %-17s %s\n", std::string(r.slovo).c_str(), std::string(r.popis).c_str());
  std::printf("\nNápověda k roli: vorlanex <role> -h\n\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  if (role == "--version" || role == "-version") {
    if (argc > 2) {
      std::fprintf(stderr, "vorlanex: %s nebere další argumenty\n", argv[1]);
      return 2;
    }
    std::printf("vorlanex %s\n", verze::Popis().c_str());
    return 0;
  }
  aplikace::zapojInstalaci();
  if (jeRole(role)) {
    const std::vector<std::string> argumenty(argv + 2, argv + argc);
    if (role == "verze" || role == "pripravenost" || role == "sonda-obrazovky" || role == "sluzba-zrus" ||
        role == "-odinstalovat") {
      const auto bere = role == "verze"             ? std::vector<std::string_view>{"-json"}
                        : role == "pripravenost"    ? std::vector<std::string_view>{"-do"}
                        : role == "sonda-obrazovky" ? std::vector<std::string_view>{"-pockat", "-do"}
                                                    : std::vector<std::string_view>{};
      if (auto kod = bezPrepinacu(role, argumenty, bere)) return *kod;
    }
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
      prikazy::NastavOpravyInstalace(
          {.doplnProVsechny = [](const std::string& p) { return instalace::DoplnProVsechny(p); },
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
                                                          if (okno->neotevreno() || !okno->skoncilo()) {
                                                            std::fprintf(stderr,
                                                                         "vorlanex: okno se nepodařilo otevřít "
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
  // Anything else (nothing, flags, a link; a word that is neither a role nor a link is its usage
  // error): the graphical application, its window on the main thread; the installation's hooks were
  // set above. Its help starts with the roles, then its flags follow.
  if (zadaNapovedu(std::vector<std::string>(argv + 1, argv + argc))) vypisRole();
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
