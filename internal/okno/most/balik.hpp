// State the bridge keeps for the whole process (private to okno/most).
#pragma once

#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "okno/most/nativni.hpp"
#include "okno/most/obsluha.hpp"
#include "zaklad/ulohy.hpp"

namespace okno::detail {

// The handler table and the handlers registered beside it, under one mutex that is held only while
// a handler is copied, never while one runs.
struct Balik {
  std::mutex m;
  Obsluha obsluha;
  std::function<void(bool, bool)> zobrazeniStroju;
  std::function<void(std::string)> otevreniSouboru;
  std::function<void()> zavreniSouboru;
  std::function<void()> priZastaveni;
};
Balik& balik();

// The tasks of the window's actions: one thread each (some handlers block for minutes, so a bounded
// pool could stall every action behind them), joined by ZastavUlohy.
zaklad::SkupinaUloh& ulohy();

// UTF-16 from the window as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string zUtf16(std::u16string_view s);

// The window installed by the shell, none before.
std::shared_ptr<NativniOkno> okno();
// Hands an update to the window; false when there is none or it dropped the update.
bool posli(Zprava z);

// Copies handler `h` under `m`, then runs it with `argumenty` on a new task when it is set.
template <class F, class... A>
void spustZeZamku(std::mutex& m, const F& h, A&&... argumenty) {
  F f;
  {
    std::lock_guard z(m);
    f = h;
  }
  if (!f) return;
  ulohy().spust([f = std::move(f), ... a = std::forward<A>(argumenty)]() mutable { f(std::move(a)...); });
}

}  // namespace okno::detail
