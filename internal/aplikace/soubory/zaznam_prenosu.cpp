#include "aplikace/soubory/zaznam_prenosu.hpp"

#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/technik.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"

namespace aplikace {

namespace {

// How many numbers of sent records are remembered against late reports; numbers only grow, so the
// oldest go first.
constexpr std::size_t PametOdeslanych = 4096;

// The open record of a report: only its own number's (under zamekEvidence).
std::optional<std::uint64_t> klicEvidence(Aplikace& a, std::uint64_t cislo) {
  if (cislo != 0 && a.technik->evidence->otevrene.contains(cislo)) return cislo;
  return std::nullopt;
}

// A late report of a transfer whose record went already (under zamekEvidence).
bool uzOdeslano(Aplikace& a, std::uint64_t cislo) { return a.technik->evidence->odeslane.contains(cislo); }

}  // namespace

std::optional<std::string> vysledekPrenosu(bool hotovo, std::uint8_t druh) {
  if (hotovo) return "hotovo";
  if (druh == prikazy::DruhZruseno) return "zruseno";
  if (druh == prikazy::DruhSelhalo) return "selhalo";
  return std::nullopt;
}

void evidujZacatek(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, bool stahovani) {
  if (cislo == 0) return;
  std::lock_guard z(a.technik->evidence->zamek);
  a.technik->evidence->otevrene[cislo] = EvidencePrenosu::Otevreny{.smer = stahovani ? "dolu" : "nahoru", .jmeno = jmeno, .velikost = 0};
}

void evidujVelikost(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, std::uint64_t celkem) {
  // A report without a number is nobody's transfer (a start the machine pushed unasked).
  if (celkem == 0 || cislo == 0) return;
  std::lock_guard z(a.technik->evidence->zamek);
  if (uzOdeslano(a, cislo)) return;
  if (auto k = klicEvidence(a, cislo)) {
    a.technik->evidence->otevrene[*k].velikost = celkem;
    return;
  }
  a.technik->evidence->otevrene[cislo] = EvidencePrenosu::Otevreny{.smer = "", .jmeno = jmeno, .velikost = celkem};
}

void evidujKonec(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, bool hotovo, std::uint8_t druh,
                 const std::string& text) {
  const auto vysledek = vysledekPrenosu(hotovo, druh);
  if (!vysledek) return;  // a pause: the record stays open for the resumed transfer
  if (cislo == 0 || zaklad::orizniMezery(jmeno).empty()) return;
  portal::PrenosSouboru zaznam{.Smer = "", .Jmeno = jmeno, .Velikost = 0, .Vysledek = *vysledek,
                               .Hlaska = *vysledek == "hotovo" ? std::string() : text};
  {
    std::lock_guard z(a.technik->evidence->zamek);
    if (uzOdeslano(a, cislo)) return;
    if (auto k = klicEvidence(a, cislo)) {
      auto uzel = a.technik->evidence->otevrene.extract(*k);
      zaznam.Smer = std::move(uzel.mapped().smer);
      zaznam.Velikost = uzel.mapped().velikost;
    }
    a.technik->evidence->odeslane.insert(cislo);
    if (a.technik->evidence->odeslane.size() > PametOdeslanych) a.technik->evidence->odeslane.erase(a.technik->evidence->odeslane.begin());
  }
  const std::int64_t relace = a.technik->idRelaceSouboru ? a.technik->idRelaceSouboru() : 0;
  if (!a.technik->zapisPrenosu || relace == 0) return;
  a.technik->ulohyRelaci.spust([&a, relace, zaznam = std::move(zaznam)] {
    if (auto r = a.technik->zapisPrenosu(relace, zaznam); !r) {
      zaklad::loguj("⚠ soubory: záznam přenosu „{}“ se na portál nedostal: {}", zaznam.Jmeno, r.error().text());
    }
  });
}

}  // namespace aplikace
