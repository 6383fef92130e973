// A private X server (Xvfb) for tests that must not share a display with others running at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testy {

// Starts Xvfb on a free display number from 100 up and stops it at the end of the scope.
class Xvfb {
 public:
  // `rozmer` as Xvfb's -screen takes it ("1280x800x24"); `navic` are further arguments.
  explicit Xvfb(std::string rozmer = "1280x800x24", std::vector<std::string> navic = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& jmeno() const { return jmeno_; }
  bool bezi() const { return pid_ > 0 && !jmeno_.empty(); }
  // Ends the server now (as a logout would).
  void zastav();

 private:
  pid_t pid_ = -1;
  std::string jmeno_;
};

// One Xvfb (1280 × 800) for the whole test program, started on first use; from then on DISPLAY
// points at it, so the modules' own connections go there too. Empty when it did not start.
const std::string& displejProgramu();

// Runs a program (looked up on PATH) with DISPLAY set to `displej` and waits for it; its exit code,
// or -1 when it could not run. Standard output is returned through `vystup` when given.
int spustNaDispleji(const std::string& displej, const std::vector<std::string>& argv, std::string* vystup = nullptr,
                    const std::string* vstup = nullptr);

// What xprop prints of one property of a window on the program's display.
std::string vlastnostOkna(unsigned long okno, const char* vlastnost);

struct Barva {
  int r, g, b;
};
struct Obdelnik {
  int x, y, sirka, vyska;
};

// Whether every pixel of each rectangle of `okno` (0: the root window) on `displej` shows `barva`,
// give or take `odchylka` per channel (coding shifts colours a little), at some moment within `max`.
bool ukazujeBarvu(const std::string& displej, unsigned long okno, const std::vector<Obdelnik>& kde, Barva barva,
                  std::chrono::milliseconds max, int odchylka = 24);

// The id of the receiver's window on `displej` as xdotool writes it, once the window has its name
// (a moment after its first picture; live figures follow the name); empty after 20 s without it.
std::string oknoPrijemce(const std::string& displej);

// Sends the window manager's close request to `okno` on `displej`, as a user closing the window
// does; false when the display cannot be opened.
bool zavriOkno(const std::string& displej, unsigned long okno);

}  // namespace testy
