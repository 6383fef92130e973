// Fixtures of the capture tests: child processes (ffprobe, ffmpeg, xrandr), a
// private Xvfb server and a picture that keeps moving on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "zaklad/bajty.hpp"

namespace snimac::test {

struct Vystup {
  int kod = -1;
  std::string out;
  std::string err;
};
// Runs a program with an argument vector (no shell) and collects its output.
Vystup spust(const std::vector<std::string>& argv);

// A folder under /tmp removed at the end of the scope.
class Slozka {
 public:
  Slozka();
  ~Slozka();
  Slozka(const Slozka&) = delete;
  Slozka& operator=(const Slozka&) = delete;
  std::string operator/(const std::string& nazev) const { return cesta_ + "/" + nazev; }

 private:
  std::string cesta_;
};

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

// A private Xvfb (with -noreset, so RandR monitors stay) with DISPLAY pointing at it
// for this process. The display numbers tried come from VORLANEX_TEST_DISPLEJE
// ("221-229"), else 300 to 399.
class XServer {
 public:
  XServer(int sirka, int vyska);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool bezi() const { return pid_ > 0; }
  const std::string& displej() const { return displej_; }
  // Ends the server now (as a logout would).
  void ukonci();
  // xrandr with these arguments against this server.
  Vystup xrandr(const std::vector<std::string>& argumenty) const;

 private:
  int pid_ = -1;
  int zamek_ = -1;
  std::string displej_;
  std::string puvodni_;
  bool meloPuvodni_ = false;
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
