// Fixtures of the capture tests: child processes (ffprobe, ffmpeg, xrandr), a
// private Xvfb server and a picture that keeps moving on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testy/prostredi.hpp"
#include "testy/xvfb.hpp"
#include "zaklad/bajty.hpp"

namespace snimac::test {

struct Vystup {
  int kod = -1;
  std::string out;
  std::string err;
};
// Runs a program with an argument vector (no shell) and collects its output.
Vystup spust(const std::vector<std::string>& argv);

using Slozka = testy::DocasnaSlozka;

void zapisSoubor(const std::string& cesta, const zaklad::Bajty& data);

// What ffprobe reads from an elementary stream file.
struct Rozbor {
  std::string kodek;  // "h264", "hevc"
  int sirka = 0;
  int vyska = 0;
  int snimku = 0;
  std::vector<int> klicove;  // indices of key frames
  std::string chyby;         // ffprobe's complaints
};
Rozbor rozeber(const std::string& soubor, const std::string& format);
// ffmpeg decodes the whole file; its error output (empty when clean) or the exit code.
std::string dekodujChyby(const std::string& soubor, const std::string& format);

// The last picture of a stream decoded to RGB (sirka × vyska × 3 bytes; empty on failure).
struct Obraz {
  int sirka = 0;
  int vyska = 0;
  std::vector<std::uint8_t> rgb;
  std::string chyby;
  // Whether the pixel at (x, y) is within `tolerance` of the colour 0xRRGGBB.
  bool jeBarva(int x, int y, std::uint32_t barva, int tolerance = 24) const;
};
Obraz posledniSnimek(const std::string& soubor, const std::string& format);

// A private Xvfb (testy::Xvfb: -noreset, so RandR monitors stay) with DISPLAY pointing at it
// for this process while it lives.
class XServer {
 public:
  XServer(int sirka, int vyska);
  bool bezi() const { return x_.bezi(); }
  const std::string& displej() const { return x_.jmeno(); }
  // Ends the server now (as a logout would).
  void ukonci();
  // xrandr with these arguments against this server.
  Vystup xrandr(const std::vector<std::string>& argumenty) const;

 private:
  testy::Xvfb x_;
  std::optional<testy::Promenna> displej_;
};

// Paints the root window on its own thread: a dark field with a bright square that
// moves a few pixels every `periodaMs`.
class Pohyb {
 public:
  explicit Pohyb(int periodaMs = 15);
  ~Pohyb();
  void zastav();
  // Paints once and waits until the server has done it.
  static void namaluj(std::uint32_t barva, int x, int y, int w, int h);

 private:
  std::atomic<bool> konec_{false};
  std::thread vlakno_;
};

}  // namespace snimac::test
