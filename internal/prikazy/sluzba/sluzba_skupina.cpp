/*
 * Keeps the set of running technician sessions under one mutex and the count of handled sessions
 * under another. A session enters through zacni and leaves through skonci; the first one in takes
 * the transmitter lock and the last one out releases it. Members are told of changes through their
 * own callbacks while the first mutex is held, so a callback must not call zacni, skonci,
 * ukonciOstatni or zazvonVsem in turn. The set holds addresses, so a ClenSkupiny has to stay in
 * place until its skonci has returned.
 */
#include "prikazy/sluzba/sluzba_skupina.hpp"

#include <memory>

#include "prikazy/pokyny/pokyny.hpp"
#include "prikazy/sluzba/sluzba_verze.hpp"
#include "relace/relace.hpp"
#include "zaklad/log.hpp"
#include "zaklad/text.hpp"
#include "zvuk/zvuk.hpp"

namespace prikazy {

std::pair<bool, bool> zjistiZtlumeni() {
  // The console user's server, as the transmitters get it; the service's own otherwise, as they do too.
  if (auto z = relace::zvukKonzole()) return zvuk::JeZtlumeno(z->Server, z->Susenka);
  return zvuk::JeZtlumeno();
}

skupinaRelaci::skupinaRelaci(Zamykani zamkni, Ztlumeni ztlumen)
    : zamkni_(std::move(zamkni)), ztlumen_(std::move(ztlumen)) {}

std::function<void()> skupinaRelaci::obsluhuj() {
  {
    std::lock_guard l(cekaniZamek_);
    obsluh_.fetch_add(1);
  }
  // Copies of the returned function share this flag, so together they lower the count once.
  auto hotovo = std::make_shared<std::once_flag>();
  return [this, hotovo] {
    std::call_once(*hotovo, [this] {
      // The count is lowered under the waiter's mutex; otherwise the wake-up could fall between
      // its check and its sleep and be lost.
      std::lock_guard l(cekaniZamek_);
      obsluh_.fetch_sub(1);
      cekani_.notify_all();
    });
  };
}

void skupinaRelaci::pockejNaVsechny() {
  std::unique_lock l(cekaniZamek_);
  cekani_.wait(l, [this] { return obsluh_.load() == 0; });
}

zaklad::Vysledek<std::string> skupinaRelaci::zacni(const ClenSkupiny& clen, bool sledovani) {
  std::lock_guard l(zamek_);
  if (bezi_.empty()) {
    auto pust = zamkni_();
    // Nothing has been registered yet, so the next session to come tries the lock again.
    if (!pust) return zaklad::selhani(pust.error());
    pustZamek_ = std::move(*pust);
    bylaPlna_ = false;
    puvodniTicho_.clear();
    if (ztlumen_) {
      // An unknown state leaves the text empty. Sessions that join later get this stored answer,
      // not a fresh reading.
      if (auto [ticho, znamo] = ztlumen_(); znamo) puvodniTicho_ = ticho ? "ano" : "ne";
    }
  }
  bezi_[&clen] = sledovani;
  relaceBezi().store(true);
  if (!sledovani) bylaPlna_ = true;
  ohlasKolegy();
  return puvodniTicho_;
}

bool skupinaRelaci::skonci(const ClenSkupiny& clen) {
  std::lock_guard l(zamek_);
  bezi_.erase(&clen);
  // Forgotten as well, or a later session at the same address would count as already ended and
  // never be sent its end.
  uzKonci_.erase(&clen);
  if (!bezi_.empty()) {
    ukonciOsireleSledovani();
    ohlasKolegy();
    return false;
  }
  if (auto pust = std::exchange(pustZamek_, {})) pust();
  relaceBezi().store(false);
  return true;
}

void skupinaRelaci::ohlasKolegy() {
  // The session itself is not counted: with three running, each is told 2.
  const std::size_t kolegu = bezi_.empty() ? 0 : bezi_.size() - 1;
  for (const auto& [clen, sledovani] : bezi_) {
    if (clen->posli) clen->posli(PokynKolegove(static_cast<std::int64_t>(kolegu)));
  }
}

void skupinaRelaci::ukonciOsireleSledovani() {
  // A group that has had only watchers since its first session is left alone.
  if (!bylaPlna_) return;
  for (const auto& [clen, sledovani] : bezi_) {
    if (!sledovani) return;
  }
  for (const auto& [clen, sledovani] : bezi_) {
    if (!uzKonci_.insert(clen).second) continue;
    zaklad::loguj("▸ odešel poslední technik, končím i sledování {} — zákazník o něm neví a panel už není",
                  zaklad::uvozovky(clen->relace));
    if (clen->posli) clen->posli(PokynKonce("technik"));
  }
}

void skupinaRelaci::ukonciOstatni(const ClenSkupiny& clen, std::string_view kdo, bool vsem) {
  std::lock_guard l(zamek_);
  // Marks the one that ended as well, so neither another member's end nor the orphan check sends
  // it an end instruction.
  uzKonci_.insert(&clen);
  for (const auto& [jiny, sledovani] : bezi_) {
    if (jiny == &clen || (sledovani && !vsem)) continue;
    if (!uzKonci_.insert(jiny).second) continue;
    zaklad::loguj("▸ {} ukončil podporu, končím i relaci {}", kdo == "technik" ? "technik" : "zákazník",
                  zaklad::uvozovky(jiny->relace));
    if (jiny->posli) jiny->posli(PokynKonce(kdo));
  }
}

void skupinaRelaci::zazvonVsem() {
  std::lock_guard l(zamek_);
  for (const auto& [clen, sledovani] : bezi_) {
    if (clen->zazvon) clen->zazvon();
  }
}

skupinaRelaci& skupina() {
  static skupinaRelaci s;
  return s;
}

void ZmenilaSePrava() { skupina().zazvonVsem(); }

}  // namespace prikazy
