/*
 * Wakes a sleeping machine through the portal and watches it until it answers, the wake-up is
 * cancelled or the time runs out. A wake-up lives in two maps of the record, its start moment and
 * its round number, which change together under `zamekStroju`. The polling loop in probud only
 * asks the window to reload the list; probouzimOd, called as the rows are built, notices a machine
 * that answered and removes both entries. The loop then misses its round number at the next check
 * and ends quietly. Cancelling relies on the same removal, so it needs no signal to the loop.
 */
#include "aplikace/technik/probuzeni_stroje.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/spolecne/vnitrni.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/technik/ucet.hpp"

namespace aplikace {

std::shared_ptr<const portal::Klient> klientTechnika(const Aplikace& a) {
  return a.technik->prihlaseni ? a.technik->prihlaseni->klient() : nullptr;
}

std::vector<portal::Stroj> strojeKonzole(const Aplikace& a) {
  return a.technik->konzole ? a.technik->konzole->stroje() : std::vector<portal::Stroj>{};
}

Probouzeni::Probouzeni(Aplikace& a, OknoProbouzeni okno, zaklad::Hodiny& hodiny)
    : a_(a), okno_(std::move(okno)), hodiny_(hodiny) {}

void Probouzeni::uloha(std::function<void()> f) {
  if (okno_.uloha) okno_.uloha(std::move(f));
  else f();
}

bool Probouzeni::maSeProbudit(std::int64_t stroj) {
  for (const auto& s : strojeKonzole(a_)) {
    if (s.Id == stroj) return !s.Dostupny && s.Probudim && !s.Relace;
  }
  // A machine missing from the loaded list is not to be woken, and without a console the list is
  // empty.
  return false;
}

bool Probouzeni::zrusProbouzeni(std::int64_t stroj) {
  bool bylo = false;
  {
    std::lock_guard z(a_.technik->zamekStroju);
    bylo = a_.technik->probouzim.erase(static_cast<int>(stroj)) > 0;
    a_.technik->koloProbouzeni.erase(static_cast<int>(stroj));
  }
  if (!bylo) return false;
  zavolej(okno_.stav, std::string("Probouzení zrušeno."));
  uloha([this] { zavolej(okno_.nactiStroje, true); });
  return true;
}

zaklad::Okamzik Probouzeni::probouzimOd(std::int64_t stroj, const std::string& nazev, bool dostupny) {
  {
    std::lock_guard z(a_.technik->zamekStroju);
    const auto it = a_.technik->probouzim.find(static_cast<int>(stroj));
    if (it == a_.technik->probouzim.end()) return {};
    if (!dostupny) return it->second;
    // Dropping both entries ends the loop in probud at its next check and keeps the message below
    // to one per wake-up, however often the rows are rebuilt.
    a_.technik->probouzim.erase(it);
    a_.technik->koloProbouzeni.erase(static_cast<int>(stroj));
  }
  zavolej(okno_.stav, fmt::format("{} se probudil a je k zastižení.", nazev));
  return {};
}

bool Probouzeni::odeberKolo(std::int64_t stroj, std::uint64_t kolo) {
  std::lock_guard z(a_.technik->zamekStroju);
  const auto it = a_.technik->koloProbouzeni.find(static_cast<int>(stroj));
  // If round 1 was cancelled and round 2 opened, round 1 finds 2 stored here and leaves both
  // entries alone.
  if (it == a_.technik->koloProbouzeni.end() || it->second != kolo) return false;
  a_.technik->koloProbouzeni.erase(it);
  a_.technik->probouzim.erase(static_cast<int>(stroj));
  return true;
}

void Probouzeni::spustProbuzeni(std::int64_t stroj) {
  ulohy_.spust([this, stroj](std::stop_token stop) { probud(stroj, stop); });
}

void Probouzeni::zastav() { ulohy_.zastav(); }

void Probouzeni::probud(std::int64_t stroj, std::stop_token stop) {
  const auto k = klientTechnika(a_);
  if (!k) return;
  auto budic = k->Probud(stroj);
  if (!budic) {
    zavolej(okno_.stav, "Probudit se nepodařilo: " + budic.error().text());
    return;
  }
  const zaklad::Okamzik od = hodiny_.ted();
  std::uint64_t kolo = 0;
  {
    std::lock_guard z(a_.technik->zamekStroju);
    // The counter is shared by all machines, so a repeated wake-up gets a new number and the older
    // loop stops.
    kolo = ++a_.technik->posledniKoloProbouzeni;
    a_.technik->probouzim[static_cast<int>(stroj)] = od;
    a_.technik->koloProbouzeni[static_cast<int>(stroj)] = kolo;
  }
  zavolej(okno_.stav, fmt::format("Probouzím — paket posílá {}. Stroj se ozve do minuty, pokud má probouzení po "
                                  "síti zapnuté.",
                                  *budic));
  zavolej(okno_.nactiStroje, true);
  const auto mojeKolo = [&] {
    std::lock_guard z(a_.technik->zamekStroju);
    const auto it = a_.technik->koloProbouzeni.find(static_cast<int>(stroj));
    return it != a_.technik->koloProbouzeni.end() && it->second == kolo;
  };
  // With steps of 5 s and a limit of 180 s the loop sleeps 36 times, the last quiet reload falling
  // at 180 s.
  while (hodiny_.ted() < od + LhutaProbouzeni) {
    if (!hodiny_.spi(KrokProbouzeni, stop)) return;
    // Woken, cancelled, or cancelled and opened again (then the new round watches it).
    if (!mojeKolo()) return;
    zavolej(okno_.nactiStroje, false);
  }
  // That last reload may have found the machine awake, so the give-up message needs the round to
  // be still ours.
  if (!odeberKolo(stroj, kolo)) return;
  zavolej(okno_.stav, std::string("Stroj se do tří minut neozval — nejspíš nemá probouzení po síti zapnuté (BIOS, "
                                  "síťová karta, wake-on-lan v nastavení síťového rozhraní)."));
  zavolej(okno_.nactiStroje, true);
}

}  // namespace aplikace
