#include "aplikace/technik/probuzeni_stroje.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "aplikace/spolecne/vnitrni.hpp"

namespace aplikace {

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
  return false;
}

bool Probouzeni::zrusProbouzeni(std::int64_t stroj) {
  bool bylo = false;
  {
    std::lock_guard z(a_.zamekStroju);
    bylo = a_.probouzim.erase(static_cast<int>(stroj)) > 0;
    a_.koloProbouzeni.erase(static_cast<int>(stroj));
  }
  if (!bylo) return false;
  zavolej(okno_.stav, std::string("Probouzení zrušeno."));
  uloha([this] { zavolej(okno_.nactiStroje, true); });
  return true;
}

bool Probouzeni::probouziSe(std::int64_t stroj) {
  std::lock_guard z(a_.zamekStroju);
  return a_.probouzim.contains(static_cast<int>(stroj));
}

zaklad::Okamzik Probouzeni::probouzimOd(std::int64_t stroj, const std::string& nazev, bool dostupny) {
  {
    std::lock_guard z(a_.zamekStroju);
    const auto it = a_.probouzim.find(static_cast<int>(stroj));
    if (it == a_.probouzim.end()) return {};
    if (!dostupny) return it->second;
    a_.probouzim.erase(it);
    a_.koloProbouzeni.erase(static_cast<int>(stroj));
  }
  zavolej(okno_.stav, fmt::format("{} se probudil a je k zastižení.", nazev));
  return {};
}

bool Probouzeni::odeberKolo(std::int64_t stroj, std::uint64_t kolo) {
  std::lock_guard z(a_.zamekStroju);
  const auto it = a_.koloProbouzeni.find(static_cast<int>(stroj));
  if (it == a_.koloProbouzeni.end() || it->second != kolo) return false;
  a_.koloProbouzeni.erase(it);
  a_.probouzim.erase(static_cast<int>(stroj));
  return true;
}

void Probouzeni::spustProbuzeni(std::int64_t stroj) {
  ulohy_.spust([this, stroj](std::stop_token stop) { probud(stroj, stop); });
}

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
    std::lock_guard z(a_.zamekStroju);
    kolo = ++a_.posledniKoloProbouzeni;
    a_.probouzim[static_cast<int>(stroj)] = od;
    a_.koloProbouzeni[static_cast<int>(stroj)] = kolo;
  }
  zavolej(okno_.stav, fmt::format("Probouzím — paket posílá {}. Stroj se ozve do minuty, pokud má probouzení po "
                                  "síti zapnuté.",
                                  *budic));
  zavolej(okno_.nactiStroje, true);
  const auto mojeKolo = [&] {
    std::lock_guard z(a_.zamekStroju);
    const auto it = a_.koloProbouzeni.find(static_cast<int>(stroj));
    return it != a_.koloProbouzeni.end() && it->second == kolo;
  };
  while (hodiny_.ted() < od + LhutaProbouzeni) {
    if (!hodiny_.spi(KrokProbouzeni, stop)) return;
    // Woken, cancelled, or cancelled and opened again (then the new round watches it).
    if (!mojeKolo()) return;
    zavolej(okno_.nactiStroje, false);
  }
  if (!odeberKolo(stroj, kolo)) return;
  zavolej(okno_.stav, std::string("Stroj se do tří minut neozval — nejspíš nemá probouzení po síti zapnuté (BIOS, "
                                  "síťová karta, wake-on-lan v nastavení síťového rozhraní)."));
  zavolej(okno_.nactiStroje, true);
}

}  // namespace aplikace
