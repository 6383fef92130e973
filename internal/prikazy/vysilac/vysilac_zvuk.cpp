/*
 * Carries sound batches from a capture callback to a channel through a bounded queue and one
 * sender thread. Vloz stores a batch and posts a wake signal; odesilej wakes, drains the queue and
 * sends each batch with a number. The thread ends when the queue closes or a send reports a closed
 * channel, then logs its counts and closes hotovo_.
 */
#include "prikazy/vysilac/vysilac_zvuk.hpp"

#include <fmt/format.h>

#include "prenos/zpravy.hpp"

namespace prikazy {

void frontaZvuku::Vloz(zaklad::Bajty davka) {
  if (davka.empty()) return;
  {
    std::lock_guard l(zamek_);
    if (zavreno_) return;
    // The check comes before the push, so batches 1 to 7 with no reader leave 3 to 7 and zahozeno_
    // at 2.
    if (static_cast<int>(ceka_.size()) >= hloubka_) {
      ceka_.pop_front();
      ++zahozeno_;
    }
    ceka_.push_back(std::move(davka));
    nejvic_ = std::max(nejvic_, static_cast<std::int64_t>(ceka_.size()));
  }
  probuz_.zkusPoslat(1);  // one pending signal serves several batches
}

std::optional<zaklad::Bajty> frontaZvuku::Vyber() {
  std::lock_guard l(zamek_);
  if (ceka_.empty()) return std::nullopt;
  zaklad::Bajty b = std::move(ceka_.front());
  ceka_.pop_front();
  return b;
}

std::int64_t frontaZvuku::Zahozeno() const {
  std::lock_guard l(zamek_);
  return zahozeno_;
}

std::int64_t frontaZvuku::Nejvic() const {
  std::lock_guard l(zamek_);
  return nejvic_;
}

void frontaZvuku::Zavri() {
  std::lock_guard l(zamek_);
  if (zavreno_) return;
  zavreno_ = true;
  ceka_.clear();
  probuz_.zavri();
}

std::shared_ptr<frontaZvuku> novaFrontaZvuku() { return std::make_shared<frontaZvuku>(); }

// The sender thread works through a raw pointer to this object, so it must be joined before the
// members are destroyed.
odposlech::~odposlech() {
  Zastav();
  if (odesilatel_.joinable()) odesilatel_.join();
}

void odposlech::Zastav() { fronta_->Zavri(); }

std::string odposlech::popis() const {
  return fmt::format(
      "zvuk: odesláno {} dávek, {} zahozeno plnou frontou, {} zahozeno plnou linkou, nejhlubší fronta {}/{}",
      odeslano_.load(), fronta_->Zahozeno(), zahozenoStropem_.load(), fronta_->Nejvic(), HloubkaZvuku);
}

void odposlech::souhrn() const { log_.pis(popis()); }

void odposlech::odesilej(odesilatelZvuku& kanal) {
  std::uint32_t poradi = 0;
  // A closed wake queue still hands out a pending signal first; the emptied queue then ends the loop.
  while (fronta_->Probuzeni().prijmi()) {
    bool zavreny = false;
    while (auto davka = fronta_->Vyber()) {
      if (kanal.BufferedAmount() > StropKanaluZvuku) {
        ++zahozenoStropem_;
        continue;
      }
      // Raised before the send, so a failed send leaves a gap in the numbers, while a batch
      // skipped above leaves none.
      ++poradi;
      auto r = kanal.Send(prenos::ZabalDavkuZvuku(poradi, *davka));
      if (r) {
        if (++odeslano_ % 250 == 0) souhrn();
      } else if (zaklad::je(r.error(), ErrKanalZavreny)) {
        zavreny = true;
        break;
      }
    }
    if (zavreny) break;
  }
  souhrn();
  hotovo_.zavri();
}

zaklad::Vysledek<std::shared_ptr<odposlech>> spustOdposlech(
    std::shared_ptr<odesilatelZvuku> kanal,
    const std::function<zaklad::Vysledek<void>(std::function<void(zaklad::Bajty)>)>& start, zaklad::Log& log) {
  std::shared_ptr<odposlech> o(new odposlech(log));
  o->odesilatel_ = std::jthread([p = o.get(), kanal = std::move(kanal)] { p->odesilej(*kanal); });
  // The handler shares ownership of the queue alone, so a batch arriving after the odposlech is
  // gone meets a closed queue.
  auto fronta = o->fronta_;
  if (auto r = start([fronta](zaklad::Bajty davka) { fronta->Vloz(std::move(davka)); }); !r) {
    fronta->Zavri();
    return zaklad::selhani(r.error());
  }
  return o;
}

}  // namespace prikazy
