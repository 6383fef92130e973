/*
 * Turns wake-ups into portal checks and check results into lines for a running transmitter. Two
 * loops share one object: hlidej sleeps on the wake-up queue and runs overPrava, while zapisuj
 * sleeps on the line queue and writes to the pipe. Between them sit posli and ukonciKvuliPristupu,
 * which mark each line urgent or ordinary. The rights in force, the end reason and the line queue
 * each have their own mutex, and none is held while logging, writing or calling back.
 */
#include "prikazy/sluzba/hlidka_prav.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "portal/klient.hpp"
#include "portal/volani.hpp"
#include "prikazy/pokyny/pokyny.hpp"
#include "zaklad/text.hpp"

namespace prikazy {

hlidkaPrav::hlidkaPrav(std::string adresa, std::string stroj, std::string klic, std::string relace,
                       std::map<std::string, bool> plati, zaklad::Log& log)
    : adresa_(std::move(adresa)),
      stroj_(std::move(stroj)),
      klic_(std::move(klic)),
      relace_(std::move(relace)),
      log_(log),
      plati_(std::move(plati)) {}

// Starts from the rights known here, not from the answer: a reply with smi_soubory and smi_restart
// both true gives smi_soubory true, the other two known rights false, and no smi_restart.
zaklad::Vysledek<pravaVRelaci> hlidkaPrav::zeptejSePortalu() {
  auto odpoved = portal::NactiPravaRelace(adresa_, stroj_, klic_, relace_);
  if (!odpoved) return zaklad::selhani(odpoved.error());
  pravaVRelaci p{odpoved->Povoleno, odpoved->Duvod, {}};
  for (std::string_view pravo : {PravoSoubory, PravoNahravat, PravoUkoncit}) {
    const auto it = odpoved->Prava.find(std::string(pravo));
    p.prava[std::string(pravo)] = p.povoleno && it != odpoved->Prava.end() && it->second;
  }
  return p;
}

void hlidkaPrav::overPrava() {
  auto odpoved = zjisti ? zjisti() : zeptejSePortalu();
  if (!odpoved) {
    // A certificate that fails is not an outage: whoever answered instead of the portal could hide a
    // revocation that way, so the session does not outlive rights no one can prove.
    if (portal::JeChybaCertifikatu(odpoved.error())) {
      ukonciKvuliPristupu(odpoved.error().text());
      return;
    }
    log_("⚠ práva v relaci se nepodařilo ověřit, platí dosavadní: {}", odpoved.error());
    return;
  }
  if (!odpoved->povoleno) {
    ukonciKvuliPristupu(odpoved->duvod);
    return;
  }
  // Changes are gathered under the lock and sent after it, so logging and queueing never run with
  // zamek_ held.
  std::vector<std::pair<std::string, bool>> zmeny;
  {
    std::lock_guard l(zamek_);
    for (const auto& [pravo, hodnota] : odpoved->prava) {
      auto [it, nove] = plati_.try_emplace(pravo, hodnota);
      // A right missing from the starting map counts as changed even when its value is false,
      // because try_emplace has just inserted it.
      if (!nove && it->second == hodnota) continue;
      it->second = hodnota;
      zmeny.emplace_back(pravo, hodnota);
    }
  }
  for (const auto& [pravo, hodnota] : zmeny) {
    log_("práva: zákazník {} právo {}, doručuji do běžící relace", hodnota ? "vrátil" : "odebral",
         zaklad::uvozovky(pravo));
    posli(PokynPrava(pravo, hodnota));
  }
}

void hlidkaPrav::hlidej(const zaklad::Signal& stop) {
  while (probuz_.prijmi(stop.token())) overPrava();
}

// One pending wake-up is enough, since the check it starts asks for the rights as they are then; a
// refused send therefore loses nothing.
void hlidkaPrav::zazvon() { (void)probuz_.zkusPoslat(true); }

void hlidkaPrav::posli(std::string radek) {
  const auto pravo = RozeberPokynPrava(radek);
  const bool nalehavy = RozeberPokynKonce(radek).has_value() || (pravo && !pravo->Hodnota);
  zarad(std::move(radek), nalehavy);
}

void hlidkaPrav::zarad(std::string radek, bool nalehavy) {
  std::uint64_t n = 0;
  {
    std::lock_guard l(zamekPokynu_);
    if (nalehavy) {
      // Nobody reads any more once the writer gave up; the child was ended then.
      if (zapisovacSkoncil_) return;
    } else if (bezne_ >= KapacitaPokynu) {
      // A non-zero n marks a dropped line and carries the count out of the lock for the log: with
      // 8 ordinary lines waiting, the first drop gives 1.
      n = ++zahozeno_;
    } else {
      ++bezne_;
    }
    if (n == 0) {
      pokyny_.push_back({std::move(radek), nalehavy});
      pribyl_.notify_one();
    }
  }
  if (n != 0) log_("⚠ práva: vysílač nečte pokyny, zahozeno {} (právo se projeví až příští relací)", n);
}

void hlidkaPrav::zapisuj(int fd, const zaklad::Signal& stop, UkonceniDitete ukonciDite) {
  // Non-blocking, so a child that stopped reading cannot hold the writer past the stop.
  if (fd >= 0) {
    if (const int f = ::fcntl(fd, F_GETFL); f >= 0) (void)::fcntl(fd, F_SETFL, f | O_NONBLOCK);
  }
  const auto token = stop.token();
  auto skonci = [&] {
    {
      std::lock_guard l(zamekPokynu_);
      zapisovacSkoncil_ = true;
    }
    if (fd >= 0) ::close(fd);
  };
  for (;;) {
    cekajici dalsi;
    {
      std::unique_lock l(zamekPokynu_);
      // After a stop this still returns true while lines remain, so the loop is left here only
      // once the queue is empty.
      if (!pribyl_.wait(l, token, [&] { return !pokyny_.empty(); })) break;
      dalsi = std::move(pokyny_.front());
      pokyny_.pop_front();
      // Only ordinary lines were counted on entry, so only they free a place; lowering the count
      // for an urgent one could wrap it below zero.
      if (!dalsi.nalehavy) --bezne_;
    }
    if (fd < 0) {
      if (!dalsi.nalehavy) continue;
      {
        // An end queued with it says why the child ends.
        std::lock_guard l(zamekPokynu_);
        const auto konec =
            std::ranges::find_if(pokyny_, [](const cekajici& c) { return RozeberPokynKonce(c.radek).has_value(); });
        // Copied under the lock, as the iterator is valid only while nobody else changes the
        // queue. After an access loss the first line taken is the files one, and the callback gets
        // the end line instead.
        if (konec != pokyny_.end()) dalsi = *konec;
      }
      log_("⚠ práva: vysílač nemá vstup, pokyn {} nejde doručit, ukončuji ho",
           zaklad::uvozovky(zaklad::orizniMezery(dalsi.radek)));
    } else {
      auto w = pisVse(fd, dalsi.radek, token);
      if (w) {
        if (ukonciDite && RozeberPokynKonce(dalsi.radek)) ukonciDite(dalsi.radek, true);
        continue;
      }
      // Interrupted by the stop, which is no delivery failure, so ukonciDite is not called.
      if (zaklad::je(w.error(), ErrPreruseno)) break;
      log_("⚠ práva: pokyn vysílači neodešel: {}", w.error());
    }
    skonci();
    if (ukonciDite) ukonciDite(dalsi.radek, false);
    return;
  }
  skonci();
}

void hlidkaPrav::ukonciKvuliPristupu(std::string_view duvod) {
  bool nebyla = false;
  // Only the first caller passes; a later reason neither replaces the first nor queues the lines
  // again.
  if (!ukoncena_.compare_exchange_strong(nebyla, true)) return;
  {
    std::lock_guard l(zamekProc_);
    proc_ = duvod;
  }
  log_("✗ technik přišel o přístup ke stroji ({}), ukončuji relaci {}",
       duvod.empty() ? "bez upřesnění" : zaklad::bezRidicich(duvod), zaklad::uvozovky(relace_));
  // All three at once: a writer that cannot deliver the first sees the end behind it.
  std::lock_guard l(zamekPokynu_);
  if (zapisovacSkoncil_) return;
  for (std::string radek : {PokynPrava(PravoSoubory, false), PokynPrava(PravoNahravat, false), PokynKonecPristup()}) {
    // Pushed directly as urgent, so bezne_ stays untouched and the limit of 8 does not apply.
    pokyny_.push_back({std::move(radek), true});
  }
  pribyl_.notify_one();
}

std::string hlidkaPrav::duvodKonce() const {
  std::lock_guard l(zamekProc_);
  return proc_;
}

}  // namespace prikazy
