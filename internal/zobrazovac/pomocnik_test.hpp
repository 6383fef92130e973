// Test helpers: captured diagnostic lines, a small scan code → HID table standing in for the
// input module's, and key events as the wire carries them.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "prenos/zpravy.hpp"
#include "zaklad/log.hpp"

namespace zobrazovac {

// The lines of the process's diagnostics while the object lives (still shown on standard error,
// for failed runs).
class ZachytLogu {
 public:
  ZachytLogu() {
    zaklad::chyby().nastavCil([this](std::string_view r) {
      [[maybe_unused]] const ssize_t n = ::write(2, r.data(), r.size());
      if (!r.empty() && r.back() == '\n') r.remove_suffix(1);
      std::lock_guard l(m_);
      radky_.emplace_back(r);
      zmena_.notify_all();
    });
  }
  ~ZachytLogu() { zaklad::chyby().nastavCil(nullptr); }
  ZachytLogu(const ZachytLogu&) = delete;
  ZachytLogu& operator=(const ZachytLogu&) = delete;

  std::vector<std::string> radky() {
    std::lock_guard l(m_);
    return radky_;
  }
  void smaz() {
    std::lock_guard l(m_);
    radky_.clear();
  }
  // Waits until a line contains `cast`; false after the time-out.
  bool cekej(std::string_view cast, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock l(m_);
    return zmena_.wait_for(l, limit, [&] {
      for (const auto& r : radky_) {
        if (r.find(cast) != std::string::npos) return true;
      }
      return false;
    });
  }
  bool obsahuje(std::string_view cast) { return cekej(cast, std::chrono::milliseconds(0)); }

 private:
  std::mutex m_;
  std::condition_variable zmena_;
  std::vector<std::string> radky_;
};

inline constexpr std::uint16_t hidA = 0x04, hidW = 0x1A, hidF11 = 0x44, hidF12 = 0x45, hidVlevo = 0x50, hidVpravo = 0x4F,
                                hidCtrl = 0xE0, hidShift = 0xE1, hidPravyCtrl = 0xE4;

inline std::uint16_t hidProTest(std::uint32_t scan) {
  static const std::map<std::uint32_t, std::uint16_t> tabulka{
      {0x11, hidW},      {0x1E, hidA},      {0x1D, hidCtrl},      {0xE01D, hidPravyCtrl},
      {0x2A, hidShift},  {0x57, hidF11},    {0x58, hidF12},    {0xE04B, hidVlevo},   {0xE04D, hidVpravo},
  };
  const auto it = tabulka.find(scan);
  return it == tabulka.end() ? 0 : it->second;
}

inline prenos::Udalost klavesa(std::uint16_t kod, bool stisk, std::uint32_t mody) {
  prenos::Udalost u;
  u.Druh = prenos::UdalostKlavesa;
  u.Kod = kod;
  u.Stisk = stisk;
  u.Modifikatory = mody;
  return u;
}

}  // namespace zobrazovac
