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
#include "ukazatel/nativni.hpp"

namespace {

using namespace std::chrono_literals;

// Waits up to 20 s for a window of the overlay.
template <class F>
bool dockej(F ma) {
  for (int i = 0; i < 400; ++i, std::this_thread::sleep_for(50ms)) {
    if (ma(ukazatel::zkouska::okna())) return true;
  }
  return false;
}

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
    using ukazatel::zkouska::Okna;
    if (povel == "tlacitko") {
      if (!dockej([](const Okna& o) { return o.tlacitko != 0; })) std::fprintf(stderr, "zkouška: tlačítko nikde\n");
      ukazatel::zkouska::klikni(ukazatel::zkouska::Cil::Tlacitko, 40, 16, false);
    } else if (int x = 0, y = 0; povel == "dotaz" && (r >> x >> y)) {
      if (!dockej([](const Okna& o) { return o.dotaz != 0; })) std::fprintf(stderr, "zkouška: dialog nikde\n");
      ukazatel::zkouska::klikni(ukazatel::zkouska::Cil::Dotaz, x, y, false);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::thread(povely).detach();
  return prikazy::Vysilac(std::vector<std::string>(argv + 1, argv + argc));
}
