// A stand-in transmitter for the service's tests: records what the machine plays with the
// transmitter's own capture and ends with 0 once 25 batches (half a second) carried sound, with 1
// when none came within 20 s or the capture did not start.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "zvuk/zvuk.hpp"

int main() {
  using namespace std::chrono_literals;
  std::atomic<int> hlasitych{0};
  auto r = zvuk::Snimej([&](zaklad::Bajty davka) {
    int spicka = 0;
    for (std::size_t i = 0; i + 1 < davka.size(); i += 2) {
      spicka = std::max(spicka, std::abs(static_cast<int>(static_cast<std::int16_t>(davka[i] | (davka[i + 1] << 8)))));
    }
    if (spicka > 1000) ++hlasitych;
  });
  if (!r) {
    std::printf("✗ zvuk nejde snímat: %s\n", r.error().text().c_str());
    return 1;
  }
  const auto konec = std::chrono::steady_clock::now() + 20s;
  while (hlasitych.load() < 25 && std::chrono::steady_clock::now() < konec) std::this_thread::sleep_for(20ms);
  zvuk::Zastav();
  std::printf("dávek se zvukem: %d\n", hlasitych.load());
  return hlasitych.load() >= 25 ? 0 : 1;
}
