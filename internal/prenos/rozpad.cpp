/*
 * Turns connection state reports into end callbacks, one at a time. A break arms a timer and a
 * return stops it; an expired timer or an outright failure goes through dokonci to ukonci, which
 * calls the callback with mu_ released and resumes watching only on success. The functions at the
 * end tell by fingerprint whether two session descriptions belong to the same peer.
 */
#include "prenos/rozpad.hpp"

#include <thread>

#include "zaklad/text.hpp"

namespace prenos {

std::shared_ptr<HlidacRozpadu> NovyHlidacRozpadu(zaklad::Trvani po, HlidacRozpadu::Konec konec,
                                                 zaklad::Hodiny& hodiny) {
  return std::shared_ptr<HlidacRozpadu>(new HlidacRozpadu(po, std::move(konec), hodiny));
}

HlidacRozpadu::~HlidacRozpadu() = default;

std::unique_ptr<zaklad::Casovac> HlidacRozpadu::zastavOdpocet() {
  // A timer may already have fired and be waiting for mu_. Spojeno, Vypadlo, Spojeno count 1, 2,
  // 3, so a late timer holding 2 is turned away in dokonci.
  ++odpocet_;
  return std::move(casovac_);
}

void HlidacRozpadu::Spojeno() {
  std::unique_ptr<zaklad::Casovac> stary;
  std::lock_guard l(mu_);
  bylSpojen_ = true;
  stary = zastavOdpocet();
  // `stary` goes after the lock (declared before it).
}

bool HlidacRozpadu::Vypadlo() {
  std::lock_guard l(mu_);
  if (!bylSpojen_ || skoncil_ || casovac_) return false;
  const std::uint64_t tento = ++odpocet_;
  // The watcher owns the timer, so a strong reference in its action would keep both alive.
  std::weak_ptr<HlidacRozpadu> w = weak_from_this();
  const std::string duvod = "nevrátilo se do " + zaklad::trvani(po_);
  casovac_ = std::make_unique<zaklad::Casovac>(
      po_,
      [w, tento, duvod] {
        if (auto h = w.lock()) h->dokonci(duvod, tento);
      },
      *hodiny_);
  return true;
}

void HlidacRozpadu::Selhalo(const std::string& duvod) { dokonci(duvod, std::nullopt); }

void HlidacRozpadu::dokonci(std::string duvod, std::optional<std::uint64_t> odpocet) {
  {
    std::unique_ptr<zaklad::Casovac> stary;
    std::lock_guard l(mu_);
    if (!bylSpojen_ || skoncil_) return;
    if (odpocet && *odpocet != odpocet_) return;  // stopped while it fired
    // Set before mu_ is released, so a timer and a failure arriving together give one end.
    skoncil_ = true;
    stary = zastavOdpocet();
  }
  // Outside the lock: a restore takes minutes and state events keep coming meanwhile.
  if (odpocet) {
    ukonci(duvod);
  } else {
    // The captured pointer keeps the watcher alive until the detached thread is done.
    std::thread([h = shared_from_this(), duvod = std::move(duvod)] { h->ukonci(duvod); }).detach();
  }
}

void HlidacRozpadu::ukonci(const std::string& duvod) {
  if (!konec_(duvod)) return;
  std::unique_ptr<zaklad::Casovac> stary;
  std::lock_guard l(mu_);
  // Zavri during a restore wins: skoncil_ stays set even though the callback succeeded.
  if (zavren_) return;
  skoncil_ = false;
  stary = zastavOdpocet();
}

void HlidacRozpadu::Zavri() {
  std::unique_ptr<zaklad::Casovac> stary;
  std::lock_guard l(mu_);
  skoncil_ = true;
  zavren_ = true;
  stary = zastavOdpocet();
}

std::optional<std::string_view> AtributPopisu(std::string_view popis, std::string_view predpona) {
  while (!popis.empty()) {
    const std::size_t konec = popis.find('\n');
    const std::string_view radek = zaklad::orizniMezery(popis.substr(0, konec));
    // A last line without a newline leaves nothing, which ends the loop.
    popis = konec == std::string_view::npos ? std::string_view() : popis.substr(konec + 1);
    if (!radek.starts_with(predpona)) continue;
    const std::string_view hodnota = zaklad::orizniMezery(radek.substr(predpona.size()));
    if (!hodnota.empty()) return hodnota;
  }
  return std::nullopt;
}

std::optional<std::string> OtiskProtejsku(std::string_view popis) {
  const auto otisk = AtributPopisu(popis, "a=fingerprint:");
  if (!otisk) return std::nullopt;
  return zaklad::mala(*otisk);
}

bool TenSamyProtejsek(std::string_view a, std::string_view b) {
  const auto oa = OtiskProtejsku(a);
  const auto ob = OtiskProtejsku(b);
  return oa && ob && *oa == *ob;
}

}  // namespace prenos
