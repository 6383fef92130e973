// Decode + convert + present of a 1920×1080 H.264 stream at 30 frames a second in the remote-screen
// window, side by side with `ffmpeg -benchmark` decoding the same stream (decode only).
// Needs an X server (scripts/prostredi starts one) and ffmpeg.
//
//   bench_zobrazovac [--snimku N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "testy/xvfb.hpp"
#include "zaklad/log.hpp"
#include "zobrazovac/plocha.hpp"
#include "zobrazovac/pomocnik_test.hpp"

namespace {

using zobrazovac::rozdel;
using zobrazovac::Snimky;
using Hodiny = std::chrono::steady_clock;

// Reads the whole stream into memory and lets rozdel cut it into frames, so no file access falls
// inside the measured runs.
Snimky snimky(const std::filesystem::path& soubor) {
  std::ifstream f(soubor, std::ios::binary);
  return rozdel(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), {}), false);
}

// User plus system time of this process, summed over all its threads, so whatever threads the
// decoder starts are counted. RUSAGE_SELF leaves out child processes and the X server.
double cpuSekund() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Vysledek {
  // Averaged over all frames, the first included, unlike the percentiles below.
  double cpuNaSnimek = 0;            // ms
  double prvni = 0;                  // ms, the first frame starts the decoder
  double p50 = 0, p95 = 0, max = 0;  // ms, time inside Ukaz for the frames after it
};

// Shows the frames in a new window of the given size and measures them. The window's loop holds
// its own thread in Bez until Zavri, while the calling thread feeds Ukaz at the stream's pace.
Vysledek zobraz(const Snimky& s, int sirka, int vyska) {
  const zobrazovac::PlochaPtr p = zobrazovac::NovaPlocha();
  std::promise<void> pripraveno;
  std::thread okno([&] {
    p->Priprav("měření", sirka, vyska);
    pripraveno.set_value();
    p->Bez();
  });
  // Okno may be read only after Priprav has returned on the other thread.
  pripraveno.get_future().wait();
  // std::exit does not unwind this function, so the still joinable thread is not destroyed, which
  // would call std::terminate.
  if (p->Okno() == 0) {
    std::fprintf(stderr, "okno %dx%d nevzniklo\n", sirka, vyska);
    std::exit(1);
  }

  std::vector<double> zpozdeni;
  const auto perioda = std::chrono::microseconds(33333);
  // Taken once the window stands, so creating it is not charged to the frames.
  const double cpu0 = cpuSekund();
  const auto zacatek = Hodiny::now();
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Each deadline counts from the start, not from the previous frame: frame 30 is due at 999.99
    // ms. A slow frame therefore does not shift the later ones, and when a deadline has passed the
    // call returns at once.
    std::this_thread::sleep_until(zacatek + perioda * static_cast<long>(i));
    const auto t0 = Hodiny::now();
    p->Ukaz(s[i], i == 0);
    zpozdeni.push_back(std::chrono::duration<double, std::milli>(Hodiny::now() - t0).count());
  }
  // Read before Zavri, so closing the window stays out of the result.
  const double cpu = cpuSekund() - cpu0;
  // Must come before the join, because the thread sits in Bez until the window is closed.
  p->Zavri();
  okno.join();

  Vysledek v;
  v.prvni = zpozdeni.front();
  // The first frame goes out before sorting. At least one other must remain for the indexes below.
  zpozdeni.erase(zpozdeni.begin());
  std::sort(zpozdeni.begin(), zpozdeni.end());
  v.cpuNaSnimek = cpu * 1000 / static_cast<double>(s.size());
  // With 300 frames 299 values remain: the median is index 149 and p95 is index 284 (299 * 95 /
  // 100, rounded down).
  v.p50 = zpozdeni[zpozdeni.size() / 2];
  v.p95 = zpozdeni[zpozdeni.size() * 95 / 100];
  v.max = zpozdeni.back();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  int pocet = 300;
  // Stops one short of argc so that argv[i + 1] exists; a trailing --snimku without a value is
  // ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    // Text that is not a number gives 0 from atoi and is raised to 10, the smallest run.
    if (std::string(argv[i]) == "--snimku") pocet = std::max(10, std::atoi(argv[i + 1]));
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "měření potřebuje X server (DISPLAY), spusťte je přes scripts/prostredi\n");
    return 2;
  }
  // The window's own diagnostics would only get in the way of the table.
  zaklad::chyby().nastavCil([](std::string_view) {});

  // The process id keeps runs going on at the same time out of each other's folder.
  const auto slozka = std::filesystem::temp_directory_path() / fmt::format("bench-zobrazovac-{}", getpid());
  std::filesystem::create_directories(slozka);
  const auto proud = slozka / "proud.h264";
  const auto hlaseni = slozka / "ffmpeg.txt";
  // Moving content at the top rung's rate, coded as the transmitter codes: no B-frames, zero latency.
  std::string vystup;
  // The -g of 600 exceeds the default 300 frames, so no periodic keyframe falls inside such a run.
  // The bitstream filter puts an access unit delimiter ahead of each frame.
  if (testy::spustNaDispleji("",
                             {"ffmpeg",
                              "-hide_banner",
                              "-loglevel",
                              "error",
                              "-y",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc2=size=1920x1080:rate=30",
                              "-frames:v",
                              std::to_string(pocet),
                              "-c:v",
                              "libx264",
                              "-preset",
                              "veryfast",
                              "-tune",
                              "zerolatency",
                              "-bf",
                              "0",
                              "-g",
                              "600",
                              "-b:v",
                              "12M",
                              "-pix_fmt",
                              "yuv420p",
                              "-bsf:v",
                              "h264_metadata=aud=insert",
                              "-f",
                              "h264",
                              proud.string()},
                             &vystup) != 0) {
    std::fprintf(stderr, "ffmpeg nevyrobil proud\n");
    return 1;
  }
  const auto s = snimky(proud);

  // A server whose last client leaves resets itself: a 1×1 window holds it between the runs.
  const zobrazovac::PlochaPtr drzak = zobrazovac::NovaPlocha();
  std::promise<void> drzakStoji;
  std::thread drzakOkno([&] {
    drzak->Priprav("držák", 1, 1);
    drzakStoji.set_value();
    drzak->Bez();
  });
  // The holder must stand before the first measured window opens and closes.
  drzakStoji.get_future().wait();

  // ffmpeg reports its times in its log, which FFREPORT copies into a file.
  setenv("FFREPORT", fmt::format("file={}:level=32", hlaseni.string()).c_str(), 1);
  const int r = testy::spustNaDispleji(
      "", {"ffmpeg", "-hide_banner", "-loglevel", "error", "-benchmark", "-i", proud.string(), "-f", "null", "-"},
      &vystup);
  // Dropped at once so that no process started later writes a report over this one.
  unsetenv("FFREPORT");
  if (r != 0) {
    std::fprintf(stderr, "ffmpeg -benchmark selhal\n");
    return 1;
  }
  std::ifstream h(hlaseni);
  const std::string text((std::istreambuf_iterator<char>(h)), {});
  std::smatch m;
  double ffmpegCpu = 0;
  // User and system time are added and spread over the frames: utime=3.0s and stime=0.3s over 300
  // frames give 11 ms. Without a match the time stays 0.
  if (std::regex_search(text, m, std::regex(R"(bench: utime=([0-9.]+)s stime=([0-9.]+)s)"))) {
    ffmpegCpu = (std::stod(m[1]) + std::stod(m[2])) * 1000 / static_cast<double>(s.size());
  }
  // The frames and the report text are already in memory, so the folder can go before the windows
  // are measured.
  std::filesystem::remove_all(slozka);

  fmt::print(
      "1920×1080 H.264, {} snímků po 30 za sekundu; CPU tohoto procesu (bez X serveru) na snímek,\n"
      "zpoždění = doba volání Ukaz (dekódování, převod, vykreslení), první snímek zvlášť\n\n",
      s.size());
  fmt::print("{:<36} {:>12} {:>8} {:>10} {:>9} {:>9} {:>9}\n", "", "CPU/snímek", "× ffmpeg", "první", "p50", "p95",
             "max");
  fmt::print("{:<36} {:>9.2f} ms {:>8}\n", "ffmpeg -benchmark (jen dekódování)", ffmpegCpu, "1.00");
  for (const auto& [w, hgt] : {std::pair{1920, 1080}, std::pair{1280, 800}}) {
    const Vysledek v = zobraz(s, w, hgt);
    // When ffmpeg's time was not found the ratio prints as 0.00 instead of dividing by zero.
    fmt::print("{:<36} {:>9.2f} ms {:>8.2f} {:>7.1f} ms {:>6.2f} ms {:>6.2f} ms {:>6.2f} ms\n",
               fmt::format("zobrazovač, okno {}×{}", w, hgt), v.cpuNaSnimek,
               ffmpegCpu > 0 ? v.cpuNaSnimek / ffmpegCpu : 0.0, v.prvni, v.p50, v.p95, v.max);
  }
  // Closed only after both runs, so the server keeps a client between them.
  drzak->Zavri();
  drzakOkno.join();
  return 0;
}
