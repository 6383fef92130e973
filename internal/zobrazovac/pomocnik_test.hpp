// Helpers of the tests and the benchmark: captured diagnostic lines, key events as the wire
// carries them, and Annex-B streams cut into frames.
#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testy/annexb.hpp"
#include "testy/xvfb.hpp"
#include "zobrazovac/plocha.hpp"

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
  [[nodiscard]] bool cekej(std::string_view cast, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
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
inline constexpr std::uint16_t hidA = 0x04, hidW = 0x1A, hidF11 = 0x44, hidF12 = 0x45, hidVlevo = 0x50,
                               hidVpravo = 0x4F, hidCtrl = 0xE0, hidShift = 0xE1, hidPravyCtrl = 0xE4;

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

inline Snimky rozdel(const std::vector<std::uint8_t>& d, bool hevc) { return testy::rozdelNaSnimky(d, hevc); }

// Left half red and right half blue (1920×1080 is coded as 1088), one key frame then P-frames;
// `metadata` adds settings of the stream's metadata filter (cropping).
inline Snimky proud(bool hevc, int pocet, int sirka = 1920, int vyska = 1080, const std::string& metadata = "") {
  static std::map<std::string, Snimky> hotove;
  const std::string klic = fmt::format("{}-{}-{}x{}{}", hevc ? "hevc" : "h264", pocet, sirka, vyska, metadata);
  auto& s = hotove[klic];
  if (!s.empty()) return s;
  const std::filesystem::path soubor =
      std::filesystem::temp_directory_path() / fmt::format("zobrazovac-{}-{}.es", getpid(), klic);
  std::vector<std::string> a{"ffmpeg",
                             "-hide_banner",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             fmt::format("color=c=red:size={}x{}:rate=30", sirka, vyska),
                             "-vf",
                             fmt::format("drawbox=x={}:y=0:w={}:h={}:color=blue:t=fill", sirka / 2, sirka / 2, vyska),
                             "-frames:v",
                             std::to_string(pocet),
                             "-pix_fmt",
                             "yuv420p"};
  const std::string bsf = fmt::format("{}_metadata=aud=insert{}", hevc ? "hevc" : "h264", metadata);
  if (hevc) {
    a.insert(a.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                       "bframes=0:keyint=1000:log-level=error", "-bsf:v", bsf, "-f", "hevc"});
  } else {
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-bf", "0", "-g", "1000",
                       "-bsf:v", bsf, "-f", "h264"});
  }
  a.push_back(soubor.string());
  std::string vystup;
  if (testy::spustNaDispleji("", a, &vystup) != 0) return {};
  std::ifstream f(soubor, std::ios::binary);
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), {});
  std::filesystem::remove(soubor);
  s = rozdel(data, hevc);
  return s;
}

// A view whose window runs on a thread of its own (a child of `rodic` at x, y when given), closed
// and joined when the object goes.
class BeziciOkno {
 public:
  explicit BeziciOkno(int sirka = 1280, int vyska = 800, OknoId rodic = 0, int x = 0, int y = 0) {
    plocha = NovaPlocha();
    if (rodic) plocha->DoOkna(rodic, x, y, sirka, vyska);
    std::promise<void> pripraveno;
    vlakno_ = std::thread([this, sirka, vyska, &pripraveno] {
      plocha->Priprav("zkouška", sirka, vyska);
      pripraveno.set_value();
      plocha->Bez();
      skoncilo_.set_value();
    });
    pripraveno.get_future().wait();
    konec_ = skoncilo_.get_future();
  }
  ~BeziciOkno() {
    plocha->Zavri();
    if (vlakno_.joinable()) vlakno_.join();
  }
  bool skoncilo(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return konec_.wait_for(limit) == std::future_status::ready;
  }

  PlochaPtr plocha;

 private:
  std::thread vlakno_;
  std::promise<void> skoncilo_;
  std::future<void> konec_;
};

}  // namespace zobrazovac
