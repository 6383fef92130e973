// Helpers of the tests and the benchmark: captured diagnostic lines, key events as the wire
// carries them, and Annex-B streams cut into frames.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// USB HID usages of the keys the tests press.
inline constexpr std::uint16_t hidA = 0x04, hidW = 0x1A, hidF11 = 0x44, hidF12 = 0x45, hidVlevo = 0x50, hidVpravo = 0x4F,
                                hidCtrl = 0xE0, hidShift = 0xE1, hidPravyCtrl = 0xE4;

inline prenos::Udalost klavesa(std::uint16_t kod, bool stisk, std::uint32_t mody) {
  prenos::Udalost u;
  u.Druh = prenos::UdalostKlavesa;
  u.Kod = kod;
  u.Stisk = stisk;
  u.Modifikatory = mody;
  return u;
}

// An Annex-B stream cut into access units at its access unit delimiters.
using Snimky = std::vector<std::vector<std::uint8_t>>;

inline Snimky rozdel(const std::vector<std::uint8_t>& d, bool hevc) {
  std::vector<std::size_t> zacatky;
  for (std::size_t i = 0; i + 5 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1 &&
        (hevc ? (d[i + 4] == 0x46 && d[i + 5] == 0x01) : d[i + 4] == 0x09)) {
      zacatky.push_back(i);
    }
  }
  zacatky.push_back(d.size());
  Snimky s;
  for (std::size_t k = 0; k + 1 < zacatky.size(); ++k) {
    s.emplace_back(d.begin() + static_cast<long>(zacatky[k]), d.begin() + static_cast<long>(zacatky[k + 1]));
  }
  return s;
}

}  // namespace zobrazovac
