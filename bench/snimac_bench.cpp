// Capture and encode of a 1920×1080 screen with a moving picture at 30 frames a second,
// side by side with `ffmpeg -f x11grab … -c:v libx264 -preset ultrafast -tune zerolatency`.
// Each run is a child process measured the same way (wait4: CPU seconds, peak memory);
// a third process keeps the picture moving. Needs DISPLAY (bench/snimac.sh starts Xvfb).
//
//   bench_snimac [--sekund N] [--fps N] [--kbitu N]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "snimac/snimac.hpp"

// Runs as parent or as child, depending on the first argument. The parent starts its own binary
// again, first to paint the screen and then once per codec to capture it, and runs ffmpeg as the
// rival on the same screen. The measured runs go one after another through zmer, so they don't
// compete for the processor, while the painter runs beside them until the last one ends. A capture
// child hands its counts back as one line of text on standard output, which the parent parses into
// a table row.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// One table row. zmer fills the cost fields and chyba, and main adds the name and the counts
// afterwards. A non-empty chyba makes the table print that text instead of rates.
struct Beh {
  std::string nazev;
  long snimku = 0;
  double bajtu = 0;
  double cpu = 0;     // s
  double pamet = 0;   // MB, peak resident
  double sekund = 0;  // wall time of the measured run
  std::string chyba;
};

double sekundy(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs argv with standard output into `vystup` (when given) and measures it.
Beh zmer(const std::vector<std::string>& argv, std::string* vystup) {
  Beh b;
  int roura[2] = {-1, -1};
  if (vystup && pipe(roura) != 0) return b;
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  if (vystup) {
    // The child writes to the pipe as its standard output and drops the read end, which only the
    // parent uses.
    posix_spawn_file_actions_adddup2(&akce, roura[1], 1);
    posix_spawn_file_actions_addclose(&akce, roura[0]);
  }
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which outlive the spawn; the list must end with a
  // null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto zacatek = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &akce, nullptr, args.data(), environ) != 0) {
    b.chyba = "nelze spustit " + argv[0];
    return b;
  }
  posix_spawn_file_actions_destroy(&akce);
  if (vystup) {
    // The parent must give up its own write end, or the read loop below would never see end of
    // file after the child exits.
    close(roura[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(roura[0], buf, sizeof buf)) > 0) vystup->append(buf, static_cast<std::size_t>(n));
    close(roura[0]);
  }
  int stav = 0;
  rusage r{};
  // Waiting comes after the pipe is drained: a child blocked on a full pipe would never exit.
  // wait4 reports usage for this child, not for the painter.
  wait4(pid, &stav, 0, &r);
  b.sekund = std::chrono::duration<double>(std::chrono::steady_clock::now() - zacatek).count();
  b.cpu = sekundy(r.ru_utime) + sekundy(r.ru_stime);
  // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB.
  b.pamet = static_cast<double>(r.ru_maxrss) / 1024.0;
  // The message carries the raw wait status, not the exit code: exit code 1 shows as 256, death by
  // signal 9 as 9.
  if (!WIFEXITED(stav) || WEXITSTATUS(stav) != 0) b.chyba = fmt::format("skončil se stavem {}", stav);
  return b;
}

// The moving picture: the whole screen repainted every 16 ms, a square wandering on it.
int pohyb() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window koren = DefaultRootWindow(d);
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  GC gc = XCreateGC(d, koren, 0, nullptr);
  for (int krok = 0;; ++krok) {
    // The background brightens one step every 30 rounds and starts over after 16 steps. Round 95
    // gives step 3, so 0x203050 becomes 0x233353.
    XSetForeground(d, gc, 0x203050 + static_cast<unsigned>((krok / 30) % 16) * 0x010101);
    XFillRectangle(d, koren, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    for (int i = 0; i < 12; ++i) {
      XSetForeground(d, gc, 0x30A0F0 ^ static_cast<unsigned>(i * 0x151515));
      // Each square has its own speed and start, and the remainder keeps it wholly on screen,
      // which must be larger than 200×120. On 1920×1080, round 100 puts square 2 at x = (900 +
      // 300) % 1720 = 1200, y = (500 + 160) % 960 = 660.
      const int x = (krok * (7 + i) + i * 150) % (w - 200), y = (krok * (3 + i) + i * 80) % (h - 120);
      XFillRectangle(d, koren, gc, x, y, 200, 120);
    }
    // Pushes the buffered drawing to the server and waits until it is processed, so rounds can't
    // pile up.
    XSync(d, False);
    std::this_thread::sleep_for(16ms);
  }
}

// One capture run inside this (child) process; prints "frames bytes".
int nase(const std::string& kodek, int sekund, int fps, int kbitu) {
  snimac::OmezKodek(kodek == "h264");
  // Atomic because this thread sleeps while the callback counts. The callback holds references to
  // both counters, so the broadcast is stopped before they are read and go out of scope.
  std::atomic<long> snimku{0};
  std::atomic<long> bajtu{0};
  auto r = snimac::SpustVysilani(fps, kbitu, 0, 0, [&](zaklad::Bajty b, bool) {
    ++snimku;
    bajtu += static_cast<long>(b.size());
  });
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().text().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(sekund));
  snimac::ZastavVysilani();
  // The field order must match the sscanf in main. The codec name goes last because it is read to
  // the end of the line and may contain spaces.
  std::printf("%ld %ld %s\n", snimku.load(), bajtu.load(), snimac::ZjistenyStroj().Kodek.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int sekund = 10, fps = 30, kbitu = 8000;
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 5 && a[0] == "--nase")
    return nase(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()), std::atoi(a[4].c_str()));
  if (!a.empty() && a[0] == "--pohyb") return pohyb();
  // Options are read in pairs; unknown names are skipped and a last option without a value is
  // ignored.
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    if (a[i] == "--sekund") sekund = std::atoi(a[i + 1].c_str());
    if (a[i] == "--fps") fps = std::atoi(a[i + 1].c_str());
    if (a[i] == "--kbitu") kbitu = std::atoi(a[i + 1].c_str());
  }
  const char* displej = std::getenv("DISPLAY");
  Display* d = displej ? XOpenDisplay(nullptr) : nullptr;
  if (!d) {
    std::fprintf(stderr, "bench_snimac: chybí X server (DISPLAY)\n");
    return 1;
  }
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  XCloseDisplay(d);

  const std::string ja = std::filesystem::canonical("/proc/self/exe").string();
  pid_t malir = -1;
  {
    char* args[] = {const_cast<char*>(ja.c_str()), const_cast<char*>("--pohyb"), nullptr};
    if (posix_spawn(&malir, ja.c_str(), nullptr, nullptr, args, environ) != 0) return 1;
  }
  // Gives the painter time to connect and start drawing before the first measurement.
  std::this_thread::sleep_for(500ms);

  std::vector<Beh> behy;
  for (const std::string kodek : {"h264", "hevc"}) {
    std::string out;
    Beh b = zmer({ja, "--nase", kodek, std::to_string(sekund), std::to_string(fps), std::to_string(kbitu)}, &out);
    char nazev[64] = {};
    // If the child printed nothing, the counts stay zero and the name empty. The limit of 63
    // leaves room for the terminator.
    std::sscanf(out.c_str(), "%ld %lf %63[^\n]", &b.snimku, &b.bajtu, nazev);
    b.nazev = fmt::format("vorlanex {} ({} kbit/s)", nazev, kbitu);
    behy.push_back(b);
  }
  {
    const std::string soubor = fmt::format("/tmp/bench_snimac_{}.h264", getpid());
    Beh b = zmer({"ffmpeg",       "-nostdin",
                  "-hide_banner", "-loglevel",
                  "error",        "-y",
                  "-f",           "x11grab",
                  "-framerate",   std::to_string(fps),
                  "-video_size",  fmt::format("{}x{}", w, h),
                  "-i",           displej,
                  "-t",           std::to_string(sekund),
                  "-c:v",         "libx264",
                  "-preset",      "ultrafast",
                  "-tune",        "zerolatency",
                  "-f",           "h264",
                  soubor},
                 nullptr);
    std::string pocet;
    // Packets are counted after the measured run, and this call's own measurement is dropped, so
    // ffprobe adds nothing to ffmpeg's cost.
    zmer({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
          soubor},
         &pocet);
    b.snimku = std::atol(pocet.c_str());
    std::error_code ec;
    b.bajtu = static_cast<double>(std::filesystem::file_size(soubor, ec));
    std::filesystem::remove(soubor, ec);
    b.nazev = "ffmpeg x11grab + libx264 ultrafast";
    behy.push_back(b);
  }
  // The painter loops forever, so it has to be ended by a signal and then reaped.
  kill(malir, SIGTERM);
  waitpid(malir, nullptr, 0);

  std::printf("Snímání a kódování %d×%d, %d sn/s, %d s, pohyblivý obraz\n\n", w, h, fps, sekund);
  // Rates over the whole wall time of each run (start-up included): ffmpeg that falls
  // behind takes longer than the nominal time for its frames.
  std::printf("%-42s %7s %6s %7s %8s %7s %9s %9s\n", "", "snímků", "s", "sn/s", "CPU s", "jader", "paměť MB", "Mbit/s");
  for (const Beh& b : behy) {
    if (!b.chyba.empty()) {
      std::printf("%-42s %s\n", b.nazev.c_str(), b.chyba.c_str());
      continue;
    }
    // With 300 frames, 10.5 s, 5.25 CPU seconds and 10,500,000 bytes, the row shows 28.6 frames a
    // second, 0.50 cores and 8.00 Mbit/s.
    std::printf("%-42s %7ld %6.1f %7.1f %8.2f %7.2f %9.0f %9.2f\n", b.nazev.c_str(), b.snimku, b.sekund,
                static_cast<double>(b.snimku) / b.sekund, b.cpu, b.cpu / b.sekund, b.pamet,
                b.bajtu * 8 / 1e6 / b.sekund);
  }
  return 0;
}
