#include "dostupnost/dostupnost.hpp"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "zaklad/soubor.hpp"

namespace dostupnost {

namespace {

// One lock for holding and releasing: a release that ran between reading the originals and
// writing the record, or during a hold, could lose the user's settings.
std::mutex zamek;
Operace operace;

constexpr const char* NazevZaznamu = "dostupnost.json";

// Adds to `zaznam` what `ted` would change and the record does not cover yet; true when it grew.
bool doplnZaznam(Zmena& zaznam, const Zmena& ted) {
  bool vic = false;
  if (zaznam.PredchoziSpanek.empty() && !ted.PredchoziSpanek.empty()) {
    zaznam.PredchoziSpanek = ted.PredchoziSpanek;
    vic = true;
  }
  if (zaznam.PredchoziDisplej.empty() && !ted.PredchoziDisplej.empty()) {
    zaznam.PredchoziDisplej = ted.PredchoziDisplej;
    vic = true;
  }
  if (!zaznam.MenilSeSporic && ted.MenilSeSporic) {
    zaznam.MenilSeSporic = true;
    zaznam.PredchoziSporic = ted.PredchoziSporic;
    vic = true;
  }
  return vic;
}

zaklad::Vysledek<void> zapisZaznam(const std::string& slozka, const Zmena& z) {
  std::error_code e;
  // The service's folder is root's alone (it holds the machine key); a folder of someone else's
  // choosing keeps its mode.
  if (std::filesystem::create_directories(slozka, e)) ::chmod(slozka.c_str(), 0700);
  if (e) return zaklad::selhani(zaklad::chybaf("složka {} nejde založit: {}", slozka, e.message()));
  return zaklad::zapisAtomicky(CestaKZapisu(slozka), zaklad::jsonText(zaklad::Json(z), 2), 0644);
}

}  // namespace

const zaklad::Chyba chybaNepodporovano = zaklad::Chyba::pevna("držení dostupnosti není na téhle platformě hotové");

void dekoduj(zaklad::JsonCtenar& r, Zmena& z) {
  r.pole("PredchoziSpanek", z.PredchoziSpanek)
      .pole("PredchoziDisplej", z.PredchoziDisplej)
      .pole("MenilSeSporic", z.MenilSeSporic)
      .pole("PredchoziSporic", z.PredchoziSporic);
}

void to_json(zaklad::Json& j, const Zmena& z) {
  j = zaklad::Json{{"PredchoziSpanek", z.PredchoziSpanek},
                   {"PredchoziDisplej", z.PredchoziDisplej},
                   {"MenilSeSporic", z.MenilSeSporic},
                   {"PredchoziSporic", z.PredchoziSporic}};
}

std::string CestaKZapisu(std::string_view slozka) {
  std::string c(slozka);
  if (!c.empty() && c.back() != '/') c.push_back('/');
  return c + NazevZaznamu;
}

void Nastav(Operace o) {
  std::lock_guard l(zamek);
  operace = std::move(o);
}

zaklad::Vysledek<void> Drz(std::string_view slozka) {
  std::lock_guard l(zamek);
  if (!operace.zjistiZmenu || !operace.zapni) return zaklad::ok();
  const std::string s(slozka);
  const std::string cesta = CestaKZapisu(s);
  auto ted = operace.zjistiZmenu();
  if (!ted) return zaklad::selhani(ted.error());

  auto stary = zaklad::prectiSoubor(cesta, 1u << 20);
  if (!stary) {
    // The record goes to disk before anything changes: a crash after this point still leaves
    // what a release needs.
    if (auto r = zapisZaznam(s, *ted); !r) return r;
    if (auto r = operace.zapni(*ted); !r) {
      ::unlink(cesta.c_str());
      return r;
    }
    return zaklad::ok();
  }
  // Held before (by this run or one before a restart): the first values stay; only what they do
  // not cover yet is added, again before it changes.
  Zmena zaznam;
  if (auto r = zaklad::dekodujJson(*stary, zaznam); !r) return operace.zapni(*ted);
  if (doplnZaznam(zaznam, *ted)) {
    if (auto r = zapisZaznam(s, zaznam); !r) return r;
  }
  return operace.zapni(zaznam);
}

zaklad::Vysledek<void> Pust(std::string_view slozka) {
  std::lock_guard l(zamek);
  const std::string cesta = CestaKZapisu(slozka);
  auto data = zaklad::prectiSoubor(cesta, 1u << 20);
  if (!data) return zaklad::ok();
  Zmena z;
  if (auto r = zaklad::dekodujJson(*data, z); !r) return r;
  if (!operace.vrat) return zaklad::selhani(chybaNepodporovano);
  if (auto r = operace.vrat(z); !r) return r;
  if (::unlink(cesta.c_str()) != 0 && errno != ENOENT) {
    return zaklad::selhani(zaklad::chybaSystemu("záznam " + cesta + " nejde smazat", errno));
  }
  return zaklad::ok();
}

Odpovedi Zjisti() {
  std::function<Odpovedi()> zjisti;
  {
    std::lock_guard l(zamek);
    zjisti = operace.zjisti;
  }
  return zjisti ? zjisti() : Odpovedi{};
}

}  // namespace dostupnost
