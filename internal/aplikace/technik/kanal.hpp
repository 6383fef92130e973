// The technician's event channel: its store, the long-poll listener and the slow polling net beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "portal/zaznamy.hpp"
#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"

namespace aplikace {

// The stored channel and the sequence number to continue from, under one lock.
class UlozisteKanalu {
 public:
  // Stores the channel (or none) and, when there is one, continues from its sequence number.
  void uloz(std::optional<portal::Kanal> k);
  std::pair<std::optional<portal::Kanal>, std::uint64_t> vezmi();
  void zapisPoradi(std::uint64_t poradi);
  // Clears the channel and keeps the sequence number.
  void zapomen();
  bool ma();

 private:
  std::mutex zamek_;
  std::optional<portal::Kanal> kanal_;
  std::uint64_t poradi_ = 0;
};

// What the listener reaches outside the channel store.
struct ZdrojeKanalu {
  std::function<bool()> prihlasen;
  // One long poll for events after the sequence number (portal::CekejNaUdalost).
  std::function<zaklad::Vysledek<std::optional<portal::Udalost>>(const std::optional<portal::Kanal>&, std::uint64_t)>
      cekej;
  // The channel of the account answer (GET "/api/aplikace/ja"), none when it carries none.
  std::function<zaklad::Vysledek<std::optional<portal::Kanal>>()> kanalUctu;
  // One event kind to its debouncer.
  std::function<void(const std::string&)> udalost;
};

// The listener: returns when no technician is signed in or `stop` is requested.
void poslouchejKanal(UlozisteKanalu& ulozeny, const ZdrojeKanalu& z, zaklad::Hodiny& hodiny, std::stop_token stop);

// What the polling net reaches.
struct ZdrojeDorovnani {
  std::function<bool()> prihlasen;
  std::function<bool()> beziNejakaRelace;
  // Reloads the machine list (quietly) and the overview; true when either changed.
  std::function<bool()> dotahni;
  std::function<bool()> maKanal;
  std::function<void()> kontrolaVerze;
};

// The polling net: returns when no technician is signed in or `stop` is requested.
void dorovnavej(const ZdrojeDorovnani& z, zaklad::Hodiny& hodiny, std::stop_token stop);

}  // namespace aplikace
