/*
 * Passes calls to the native module, turning its failure texts into results, and brings captured
 * batches back to the one stored handler. Snimej stores that handler and Zastav clears it;
 * prijmiZvuk reads it on the capture thread, so mObsluhy guards it.
 */
#include "zvuk/zvuk.hpp"

#include <chrono>
#include <ctime>
#include <mutex>

#include "zaklad/log.hpp"

namespace zvuk {

namespace {
std::mutex mObsluhy;
ObsluhaDavky obsluha;
}  // namespace

zaklad::Vysledek<void> Snimej(ObsluhaDavky o) {
  {
    // Stored first, so that the first batch already finds it. The lock ends before the start,
    // which waits on the capture thread.
    std::lock_guard l(mObsluhy);
    obsluha = std::move(o);
  }
  if (std::string text = zvukSnimejZacni(); !text.empty()) return zaklad::selhani(std::move(text));
  return zaklad::ok();
}

void Zastav() {
  // Stopping comes before the lock: it waits for the capture thread, which may itself be waiting
  // for mObsluhy in prijmiZvuk.
  zvukSnimejKonec();
  std::lock_guard l(mObsluhy);
  obsluha = nullptr;
}

bool Snima() { return zvukSnimaBezi(); }

zaklad::Vysledek<void> Ztlum(bool ztlumit) {
  if (std::string text = zvukTicho(ztlumit); !text.empty()) return zaklad::selhani(std::move(text));
  return zaklad::ok();
}

std::pair<bool, bool> JeZtlumeno(const std::string& adresa, const std::string& susenka) {
  switch (zvukJeTicho(adresa, susenka)) {
    case 1: return {true, true};
    case 0: return {false, true};
    default: return {false, false};
  }
}

zaklad::Vysledek<void> Prehravej() {
  if (std::string text = zvukPrehravejZacni(); !text.empty()) return zaklad::selhani(std::move(text));
  return zaklad::ok();
}

void Prehraj(zaklad::Pohled pcm) {
  if (pcm.empty()) return;
  zvukPrehrajDavku(pcm.data(), pcm.size());
}

void PrestanPrehravat() { zvukPrehravejKonec(); }

std::pair<std::int32_t, std::int32_t> StavPrehravani() { return {zvukPrehravaniZahozeno(), zvukPrehravaniDosloData()}; }

void prijmiZvuk(const std::int16_t* vzorky, std::size_t bajtu) {
  ObsluhaDavky o;
  {
    std::lock_guard l(mObsluhy);
    // A copy lets the handler run outside the lock, so a slow one does not block Snimej from
    // storing another.
    o = obsluha;
  }
  if (!o || bajtu == 0) return;
  const auto* b = reinterpret_cast<const std::uint8_t*>(vzorky);
  o(zaklad::Bajty(b, b + bajtu));
}

void zapisZeZvuku(const std::string& text) {
  // The standard logger's stamp: local date and time to the second.
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char znacka[32];
  std::strftime(znacka, sizeof znacka, "%Y/%m/%d %H:%M:%S ", &tm);
  zaklad::chyby().pis(znacka + text);
}

}  // namespace zvuk
