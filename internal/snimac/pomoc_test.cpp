/*
 * Runs external tools and draws on an X display so that capture tests can check real encoded
 * streams. Probing and decoding both go through one process runner that returns the exit code and
 * both output streams; the results are then reduced to stream facts, error text or the pixels of
 * the last frame. The drawing helpers open their own X connections through DISPLAY, so the private
 * server has to be up, with DISPLAY set, before they are used.
 */
#include "snimac/pomoc_test.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

extern char** environ;

namespace snimac::test {

// `kod` stays -1 when the pipes or the program could not be started; for a failed spawn `err`
// holds the system's message.
Vystup spust(const std::vector<std::string>& argv) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 as 1 and
  // 2 do not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_adddup2(&akce, out[1], 1);
  posix_spawn_file_actions_adddup2(&akce, err[1], 2);
  posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int e = posix_spawnp(&pid, args[0], &akce, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&akce);
  // The parent must drop its write ends, or the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  Vystup v;
  if (e != 0) {
    close(out[0]);
    close(err[0]);
    v.err = std::strerror(e);
    return v;
  }
  // Both pipes are drained together, since a child blocked on a full stderr pipe would never
  // finish its stdout.
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int otevrenych = 2;
  char buf[65536];
  while (otevrenych > 0) {
    if (poll(p, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? v.out : v.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(p[i].fd);
        // poll ignores negative descriptors, so the finished pipe drops out while the other is
        // still read.
        p[i].fd = -1;
        --otevrenych;
      }
    }
  }
  int stav = 0;
  waitpid(pid, &stav, 0);
  // Death by a signal is reported as shells do: signal 9 gives 137.
  v.kod = WIFEXITED(stav) ? WEXITSTATUS(stav) : 128 + WTERMSIG(stav);
  return v;
}

void zapisSoubor(const std::string& cesta, const zaklad::Bajty& data) {
  std::ofstream f(cesta, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Rozbor rozeber(const std::string& soubor, const std::string& format) {
  Vystup v = spust({"ffprobe", "-v", "error", "-f", format, "-show_entries",
                    "stream=codec_name,width,height:frame=key_frame", "-of", "json", soubor});
  Rozbor r;
  r.chyby = v.err;
  if (v.kod != 0) {
    r.chyby += "ffprobe skončil s kódem " + std::to_string(v.kod);
    return r;
  }
  // Parsing without exceptions: malformed output yields a discarded value, and the result keeps
  // its zero sizes and counts.
  auto j = nlohmann::json::parse(v.out, nullptr, false);
  if (j.is_discarded()) return r;
  if (j.contains("streams") && !j["streams"].empty()) {
    const auto& s = j["streams"][0];
    r.kodek = s.value("codec_name", "");
    r.sirka = s.value("width", 0);
    r.vyska = s.value("height", 0);
  }
  if (j.contains("frames")) {
    for (const auto& f : j["frames"]) {
      // The index is stored before the count grows, so a key frame at the very start is recorded
      // as 0.
      if (f.value("key_frame", 0) == 1) r.klicove.push_back(r.snimku);
      ++r.snimku;
    }
  }
  return r;
}

std::string dekodujChyby(const std::string& soubor, const std::string& format) {
  Vystup v = spust({"ffmpeg", "-v", "error", "-nostdin", "-f", format, "-i", soubor, "-f", "null", "-"});
  if (v.kod != 0) return v.err + "ffmpeg skončil s kódem " + std::to_string(v.kod);
  return v.err;
}

Obraz posledniSnimek(const std::string& soubor, const std::string& format) {
  Obraz o;
  Rozbor r = rozeber(soubor, format);
  o.sirka = r.sirka;
  o.vyska = r.vyska;
  const std::string cil = soubor + ".rgb";
  Vystup v = spust({"ffmpeg", "-v", "error", "-nostdin", "-f", format, "-i", soubor, "-f", "rawvideo", "-pix_fmt",
                    "rgb24", "-y", cil});
  o.chyby = v.err;
  std::ifstream f(cil, std::ios::binary);
  o.rgb.assign(std::istreambuf_iterator<char>(f), {});
  // Raw video holds the frames one after another: the last one is the end of the file.
  const std::size_t snimek = static_cast<std::size_t>(o.sirka) * o.vyska * 3;
  // At 640 × 480 a frame takes 921600 bytes, so three frames make 2764800 and the first 1843200
  // are erased. A size that is not a whole number of frames leaves the picture empty.
  if (snimek == 0 || o.rgb.empty() || o.rgb.size() % snimek != 0) o.rgb.clear();
  else o.rgb.erase(o.rgb.begin(), o.rgb.end() - static_cast<std::ptrdiff_t>(snimek));
  return o;
}

bool Obraz::jeBarva(int x, int y, std::uint32_t barva, int tolerance) const {
  if (x < 0 || y < 0 || x >= sirka || y >= vyska || rgb.empty()) return false;
  const std::size_t i = (static_cast<std::size_t>(y) * sirka + x) * 3;
  for (int k = 0; k < 3; ++k) {
    // Takes red, green, blue in turn by shifting 16, 8 and 0 bits: 0xF0C030 gives 0xF0, 0xC0,
    // 0x30.
    const int chtena = static_cast<int>((barva >> (16 - 8 * k)) & 0xFF);
    if (std::abs(rgb[i + k] - chtena) > tolerance) return false;
  }
  return true;
}

XServer::XServer(int sirka, int vyska)
    : x_(std::to_string(sirka) + "x" + std::to_string(vyska) + "x24", {"+extension", "RANDR"}) {
  // DISPLAY is redirected only if the server came up. `ukonci` leaves `displej_` in place, so the
  // redirection lasts until this object is destroyed.
  if (x_.bezi()) displej_.emplace("DISPLAY", x_.jmeno());
}

void XServer::ukonci() { x_.zastav(); }

Vystup XServer::xrandr(const std::vector<std::string>& argumenty) const {
  std::vector<std::string> argv = {"xrandr", "-display", displej()};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  return spust(argv);
}

void Pohyb::namaluj(std::uint32_t barva, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  Window koren = DefaultRootWindow(d);
  GC gc = XCreateGC(d, koren, 0, nullptr);
  XSetForeground(d, gc, barva);
  XFillRectangle(d, koren, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  // XSync returns only after the server has processed the drawing, so a capture started afterwards
  // can see it.
  XSync(d, False);
  XFreeGC(d, gc);
  XCloseDisplay(d);
}

Pohyb::Pohyb(int periodaMs) {
  vlakno_ = std::thread([this, periodaMs] {
    // The connection is opened, used and closed on this thread alone, so no Xlib display is shared
    // between threads.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window koren = DefaultRootWindow(d);
    const int w = DisplayWidth(d, DefaultScreen(d));
    const int h = DisplayHeight(d, DefaultScreen(d));
    GC gc = XCreateGC(d, koren, 0, nullptr);
    int krok = 0;
    // A fifth of the shorter side, at least 16 pixels: 96 on a 640 × 480 screen. The max(1, …)
    // below keeps the modulo from dividing by zero when the square fills the screen.
    const int strana = std::max(16, std::min(w, h) / 5);
    while (!konec_.load()) {
      XSetForeground(d, gc, 0x202840);
      XFillRectangle(d, koren, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      const int x = (krok * 7) % std::max(1, w - strana);
      const int y = (krok * 5) % std::max(1, h - strana);
      // Adding 0 to 63 moves only the blue byte, from 0x30 to 0x6F, so the colour also changes
      // from step to step.
      XSetForeground(d, gc, 0xF0C030 + static_cast<unsigned>(krok % 64));
      XFillRectangle(d, koren, gc, x, y, static_cast<unsigned>(strana), static_cast<unsigned>(strana));
      XSync(d, False);
      ++krok;
      std::this_thread::sleep_for(std::chrono::milliseconds(periodaMs));
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
  });
}

Pohyb::~Pohyb() { zastav(); }

void Pohyb::zastav() {
  // The flag is read once per step, so the join can take a full period; a second call finds
  // nothing joinable, which lets the destructor follow an explicit stop.
  konec_.store(true);
  if (vlakno_.joinable()) vlakno_.join();
}

}  // namespace snimac::test
