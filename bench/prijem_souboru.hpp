// The technician's reception in a benchmark: messages handed to it by kind, as the file channel's
// table does, and how one reception ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/prijem.hpp"

namespace prijem_souboru {

inline std::optional<prikazy::UdalostPrijmu> dej(prikazy::prijemSouboru& prijem, const zaklad::Bajty& z) {
  return std::visit(
      [&](const auto& m) -> std::optional<prikazy::UdalostPrijmu> {
        if constexpr (requires { prijem.prijmi(m); }) return prijem.prijmi(m);
        else return std::nullopt;
      },
      prenos::RozbalSoubory(z));
}

struct Konec {
  std::mutex m;
  std::condition_variable cv;
  std::optional<prikazy::UdalostPrijmu> udalost;

  void zapis(const prikazy::UdalostPrijmu& u) {
    if (u.druh != prikazy::UdalostPrijmu::Hotovo && u.druh != prikazy::UdalostPrijmu::Selhalo) return;
    std::lock_guard l(m);
    udalost = u;
    cv.notify_all();
  }
  // The end, once it came (or nothing after `max`); taken, so the next reception waits for its own.
  std::optional<prikazy::UdalostPrijmu> pockej(std::chrono::seconds max) {
    std::unique_lock l(m);
    cv.wait_for(l, max, [&] { return udalost.has_value(); });
    return std::exchange(udalost, std::nullopt);
  }
};

}  // namespace prijem_souboru
