/*
 * Gathers the reports of a transfer's start, size and end into an open record, and turns the end
 * into a record posted to the portal. A record is first keyed by number, moves under the
 * transfer's id with a later report that knows it, and is closed by an end or a discard. Closing
 * it puts its numbers among the sent ones, which is what silences late size and end reports. The
 * evidence is changed under `zamek`; posting starts after the lock is released.
 */
#include "aplikace/soubory/zaznam_prenosu.hpp"

#include <string>
#include <utility>

#include "aplikace/aplikace.hpp"
#include "aplikace/soubory/soubory_technika.hpp"
#include "portal/zaznamy.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/prubeh_souboru.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"
#include "zaklad/ulohy.hpp"

namespace aplikace {

namespace {

// How many numbers of sent records are remembered against late reports; numbers only grow, so the
// oldest go first.
constexpr std::size_t PametOdeslanych = 4096;

using Otevrene = std::map<std::string, EvidencePrenosu::Otevreny>;

std::string podleCisla(std::uint64_t cislo) { return "#" + std::to_string(cislo); }

std::string smerZ(const std::optional<prikazy::PrenosCisla>& p) {
  if (!p) return "";
  return p->smer == prenos::SmerKeStroji ? "nahoru" : "dolu";
}

// The open record of a report (under the lock): the transfer's, by its id once the file layer knows
// it; a record opened under the number moves under the id then.
Otevrene::iterator najdi(Otevrene& o, std::uint64_t cislo, const std::optional<prikazy::PrenosCisla>& p) {
  auto i = o.find(podleCisla(cislo));
  if (!p) return i;
  auto j = o.find(p->id);
  if (i != o.end()) {
    if (j == o.end()) {
      // A map key is const, so the node is taken out, renamed and put back, without copying the
      // record.
      auto uzel = o.extract(i);
      uzel.key() = p->id;
      j = o.insert(std::move(uzel)).position;
    } else {
      // Say transfer X paused as 7 and resumes as 9: the start opened "#9", and the first report
      // that knows X folds it into X, whose numbers become 7 and 9. The direction and size already
      // held under X stay.
      j->second.cisla.merge(i->second.cisla);
      o.erase(i);
    }
  }
  if (j != o.end()) j->second.cisla.insert(cislo);
  return j;
}

// The caller holds `zamek`.
void odeslano(EvidencePrenosu& e, const std::set<std::uint64_t>& cisla) {
  e.odeslane.insert(cisla.begin(), cisla.end());
  while (e.odeslane.size() > PametOdeslanych) e.odeslane.erase(e.odeslane.begin());
}

// The record goes to the open session's log on a task of its own.
void posliZaznam(Aplikace& a, portal::PrenosSouboru zaznam) {
  const auto& n = a.soubory->napojeni;
  // Read here and not in the task, so the record goes to the session that owned the panel when the
  // transfer ended.
  const std::int64_t relace = n.idRelace ? n.idRelace() : 0;
  if (!n.zapisPrenosu || !n.ulohy || relace == 0) return;
  // The task keeps a reference to the hooks, so they must outlive it. A failed post is logged and
  // not repeated.
  n.ulohy->spust([&n, relace, zaznam = std::move(zaznam)] {
    if (auto r = n.zapisPrenosu(relace, zaznam); !r) {
      zaklad::loguj("⚠ soubory: záznam přenosu „{}“ se na portál nedostal: {}", zaklad::bezRidicich(zaznam.Jmeno),
                    r.error().text());
    }
  });
}

}  // namespace

std::optional<std::string> vysledekPrenosu(bool hotovo, std::uint8_t druh) {
  if (hotovo) return "hotovo";
  if (druh == prikazy::DruhZruseno) return "zruseno";
  if (druh == prikazy::DruhSelhalo) return "selhalo";
  return std::nullopt;
}

void evidujZacatek(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, bool stahovani) {
  if (cislo == 0) return;
  auto& e = a.soubory->evidence;
  std::lock_guard z(e.zamek);
  e.otevrene[podleCisla(cislo)] = {
      .smer = stahovani ? "dolu" : "nahoru", .jmeno = jmeno, .velikost = 0, .cisla = {cislo}};
}

void evidujVelikost(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, std::uint64_t celkem) {
  // A report without a number is nobody's transfer (a start the machine pushed unasked).
  if (cislo == 0) return;
  // Asked before `zamek` is taken, so the file layer's own lock is never waited for under it.
  const auto prenos = prikazy::PrenosCislem(*a.soubory->stav, cislo);
  auto& e = a.soubory->evidence;
  std::lock_guard z(e.zamek);
  if (e.odeslane.contains(cislo)) return;
  // Looked up before the zero check, so a report without a size still moves the record under the
  // id.
  auto i = najdi(e.otevrene, cislo, prenos);
  if (celkem == 0) return;
  if (i != e.otevrene.end()) {
    i->second.velikost = celkem;
    return;
  }
  e.otevrene[prenos ? prenos->id : podleCisla(cislo)] = {
      .smer = smerZ(prenos), .jmeno = jmeno, .velikost = celkem, .cisla = {cislo}};
}

void evidujKonec(Aplikace& a, std::uint64_t cislo, const std::string& jmeno, bool hotovo, std::uint8_t druh,
                 const std::string& text) {
  if (cislo == 0) return;
  const auto vysledek = vysledekPrenosu(hotovo, druh);
  const auto prenos = prikazy::PrenosCislem(*a.soubory->stav, cislo);
  auto& e = a.soubory->evidence;
  portal::PrenosSouboru zaznam;
  {
    std::lock_guard z(e.zamek);
    if (e.odeslane.contains(cislo)) return;
    // Runs for a pause too: it ties the number to the id, where the resumed run will find the
    // record.
    auto i = najdi(e.otevrene, cislo, prenos);
    if (!vysledek) return;  // a pause: the record stays open for the resumed transfer
    if (zaklad::orizniMezery(jmeno).empty()) return;
    zaznam = {.Smer = smerZ(prenos),
              .Jmeno = jmeno,
              .Velikost = 0,
              .Vysledek = *vysledek,
              .Hlaska = *vysledek == "hotovo" ? std::string() : text};
    // Starts with the reported number, so an end with no open record is remembered as well.
    std::set<std::uint64_t> cisla{cislo};
    if (i != e.otevrene.end()) {
      auto uzel = e.otevrene.extract(i);
      zaznam.Smer = std::move(uzel.mapped().smer);
      zaznam.Velikost = uzel.mapped().velikost;
      cisla.merge(uzel.mapped().cisla);
    }
    // Marked in the same locked section as the check above, so of two ends reported at once one is
    // sent.
    odeslano(e, cisla);
  }
  posliZaznam(a, std::move(zaznam));
}

void evidujZahozeni(Aplikace& a, const std::string& id, const std::string& jmeno, bool nahoru, std::uint64_t velikost,
                    const std::string& text) {
  if (zaklad::orizniMezery(jmeno).empty()) return;
  portal::PrenosSouboru zaznam{
      .Smer = nahoru ? "nahoru" : "dolu", .Jmeno = jmeno, .Velikost = velikost, .Vysledek = "zruseno", .Hlaska = text};
  auto& e = a.soubory->evidence;
  {
    std::lock_guard z(e.zamek);
    if (auto i = e.otevrene.find(id); i != e.otevrene.end()) {
      // The size seen in this run wins; with 0 in the open record the caller's size stays.
      if (i->second.velikost != 0) zaznam.Velikost = i->second.velikost;
      odeslano(e, i->second.cisla);
      e.otevrene.erase(i);
    }
  }
  posliZaznam(a, std::move(zaznam));
}

}  // namespace aplikace
