// The transmitter role for tests that need the customer's own click on the overlay: X input
// injection gives only clicks the overlay refuses (they come from the technician's side), so
// lines on descriptor 3 press its buttons through the overlay's test hooks instead, as a click
// whose source is not injected input.
//   "tlacitko"  the end button, once the overlay shows it
//   "dotaz X Y" the point (X, Y) of the end dialog, once it is open
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "prikazy/vysilac/vysilac.hpp"
#include "testy/cekani.hpp"
#include "ukazatel/nativni.hpp"
#include "ukazatel/nativni_zkousky_test.hpp"

namespace {

using namespace std::chrono_literals;

// Plain reads: a stream blocked in a read would hold its lock against the process's end.
void povely() {
  std::string buf;
  char kus[256];
  for (;;) {
    const std::size_t konecRadku = buf.find('\n');
    if (konecRadku == std::string::npos) {
      const ssize_t n = read(3, kus, sizeof kus);
      if (n <= 0) return;
      buf.append(kus, static_cast<std::size_t>(n));
      continue;
    }
    std::istringstream r(buf.substr(0, konecRadku));
    buf.erase(0, konecRadku + 1);
    std::string povel;
    r >> povel;
    // The overlay's window comes within 20 s; each look is a call on the overlay's thread.
    using ukazatel::zkouska::okna;
    if (povel == "tlacitko") {
      if (!testy::pockej([] { return okna().tlacitko != 0; }, 20s, 50ms)) {
        std::fprintf(stderr, "zkouška: tlačítko nikde\n");
      }
      ukazatel::zkouska::klikni(ukazatel::zkouska::Cil::Tlacitko, 40, 16, false);
    } else if (int x = 0, y = 0; povel == "dotaz" && (r >> x >> y)) {
      if (!testy::pockej([] { return okna().dotaz != 0; }, 20s, 50ms)) std::fprintf(stderr, "zkouška: dialog nikde\n");
      ukazatel::zkouska::klikni(ukazatel::zkouska::Cil::Dotaz, x, y, false);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::thread(povely).detach();
  return prikazy::Vysilac(std::vector<std::string>(argv + 1, argv + argc));
}
