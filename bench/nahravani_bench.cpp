// The recording without a session:
//   bench_nahravani zapis SLOZKA [--mib N] [--opakovani N]
//     the writer's work on N MiB of video frames (64 KiB each, a key frame every 30) with a sound
//     batch each: clusters built and written whole into a file in SLOZKA, then synced;
//     bench/nahravani.sh runs dd with the same block size into the same folder beside it.
//   bench_nahravani zdrzeni SLOZKA [--snimku N]
//     the receiver's callbacks (Snimek, Zvuk) while the disk stalls: the video file is a pipe that
//     nobody reads, so the writer task blocks on its first cluster; each call's time, and what the
//     write queue dropped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "mereni.hpp"
#include "nahravani/nahravka.hpp"
#include "nahravani/zapisovac.hpp"
#include "zaklad/soubor.hpp"

namespace {

using namespace mereni;

// A portal that never takes the recording: the upload waits, the writer works alone.
class ZadnyPortal final : public nahravani::Portal {
 public:
  zaklad::Vysledek<portal::NovyZaznam> ZalozZaznam(std::int64_t, std::string_view, std::string_view, bool,
                                                   std::stop_token) override {
    return zaklad::selhani("bez portálu");
  }
  zaklad::Vysledek<void> PosliKusZaznamu(std::int64_t, std::int64_t, std::string_view, std::stop_token) override {
    return zaklad::selhani("bez portálu");
  }
  zaklad::Vysledek<void> UkonciZaznam(std::int64_t, std::int64_t, zaklad::Trvani, std::stop_token) override {
    return zaklad::selhani("bez portálu");
  }
};

// A frame the codec test takes for H.264 (an IDR slice's header), filled to `bajtu`.
zaklad::Bajty snimek(std::size_t bajtu, bool klicovy) {
  zaklad::Bajty b(bajtu, 0x5A);
  b[0] = 0;
  b[1] = 0;
  b[2] = 1;
  b[3] = klicovy ? 0x65 : 0x41;
  return b;
}

void smazVse(const std::string& slozka) {
  std::error_code e;
  for (const auto& f : std::filesystem::directory_iterator(slozka, e)) std::filesystem::remove(f.path(), e);
}

int zapis(int argc, char** argv) {
  const std::string slozka = argv[2];
  const long mib = argument(argc, argv, "--mib", 1024);
  const int opakovani = static_cast<int>(argument(argc, argv, "--opakovani", 3));
  const long snimku = mib * 16;
  const auto klic = snimek(64u << 10, true), dalsi = snimek(64u << 10, false);
  const zaklad::Bajty zvuk(1920, 0);
  const std::string cesta = slozka + "/zaznam.mkv";
  std::vector<double> casy, cpu;
  double mb = 0;
  for (int o = 0; o < opakovani; ++o) {
    ::unlink(cesta.c_str());
    const double c0 = cpuS() * 1e3;
    const auto t0 = Hodiny::now();
    // The writer task's own work: clusters built in memory, each written whole, then synced.
    const int fd = ::open(cesta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::uint64_t zapsano = 0;
    auto z = nahravani::NovyZapisovac(
        [&](zaklad::Pohled d) -> zaklad::Vysledek<void> {
          for (std::size_t hotovo = 0; hotovo < d.size();) {
            const ssize_t w = ::write(fd, d.data() + hotovo, d.size() - hotovo);
            if (w < 0) return zaklad::selhani(zaklad::chybaCisla(errno));
            hotovo += static_cast<std::size_t>(w);
          }
          zapsano += d.size();
          return zaklad::ok();
        },
        "h264", 1920, 1080);
    if (!z) {
      fmt::print(stderr, "✗ {}\n", z.error().text());
      return 1;
    }
    for (long i = 0; i < snimku; ++i) {
      const std::int64_t cas = i * 33;
      auto r = z->Obraz(cas, i % 30 == 0, i % 30 == 0 ? klic : dalsi);
      if (r) r = z->Zvuk(cas, zvuk);
      if (!r) {
        fmt::print(stderr, "✗ {}\n", r.error().text());
        return 1;
      }
    }
    if (auto r = z->Dopis(); !r) return 1;
    ::fsync(fd);
    ::close(fd);
    casy.push_back(ms(Hodiny::now() - t0));
    cpu.push_back(cpuS() * 1e3 - c0);
    mb = static_cast<double>(zapsano) / 1e6;
  }
  ::unlink(cesta.c_str());
  std::ranges::sort(casy);
  std::ranges::sort(cpu);
  fmt::print(
      "zapisovač: {:.0f} MB, medián {:.0f} ms = {:.0f} MB/s, nejlépe {:.0f} MB/s, CPU {:.0f} ms ({} opakování)\n", mb,
      casy[casy.size() / 2], mb / casy[casy.size() / 2] * 1e3, mb / casy.front() * 1e3, cpu[cpu.size() / 2], opakovani);
  return 0;
}

int zdrzeni(int argc, char** argv) {
  const std::string slozka = argv[2];
  const long pocet = argument(argc, argv, "--snimku", 20000);
  smazVse(slozka);
  zaklad::FalesneHodiny h;
  // The video file the recording will open is a pipe without a reader: its opening blocks.
  const std::string kmen = fmt::format("{}/relace-1-{}", slozka, h.unixNs());
  if (::mkfifo((kmen + ".mkv").c_str(), 0600) != 0) {
    fmt::print(stderr, "✗ roura nevznikla\n");
    return 1;
  }
  auto n = nahravani::Nahravka::Zacni(std::make_shared<ZadnyPortal>(), {slozka, 1, "pravo"}, h);
  if (!n) return 1;
  const auto klic = snimek(50u << 10, true), dalsi = snimek(50u << 10, false);
  const zaklad::Bajty zvuk(1920, 0);
  std::vector<double> obraz, zvuky;
  for (long i = 0; i < pocet; ++i) {
    auto t0 = Hodiny::now();
    (*n)->Snimek(i % 30 == 0 ? klic : dalsi, i % 30 == 0);
    obraz.push_back(ms(Hodiny::now() - t0) * 1e3);
    t0 = Hodiny::now();
    (*n)->Zvuk(static_cast<std::uint32_t>(i), zvuk);
    zvuky.push_back(ms(Hodiny::now() - t0) * 1e3);
    h.posun(std::chrono::milliseconds(20));
  }
  const std::string problem = (*n)->Problem();
  auto vypis = [](const char* co, std::vector<double>& v) {
    std::ranges::sort(v);
    fmt::print("{}: {} volání, medián {:.1f} µs, 99 % {:.1f} µs, 99,9 % {:.1f} µs, nejvýš {:.1f} µs\n", co, v.size(),
               v[v.size() / 2], v[v.size() * 99 / 100], v[v.size() * 999 / 1000], v.back());
  };
  vypis("Snimek", obraz);
  vypis("Zvuk", zvuky);
  fmt::print("záznam hlásí: {}\n", problem.empty() ? "nic" : problem);
  // Let the blocked writer go: a reader that takes everything, then the end.
  std::jthread ctenar([&] {
    const int fd = ::open((kmen + ".mkv").c_str(), O_RDONLY | O_CLOEXEC);
    char buf[1 << 16];
    while (::read(fd, buf, sizeof buf) > 0) {}
    ::close(fd);
  });
  (*n)->Zastav();
  n->reset();
  ctenar.join();
  smazVse(slozka);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view co = argc > 2 ? argv[1] : "";
  if (co == "zapis") return zapis(argc, argv);
  if (co == "zdrzeni") return zdrzeni(argc, argv);
  std::fputs("použití: bench_nahravani zapis|zdrzeni SLOZKA [--mib N] [--opakovani N] [--snimku N]\n", stderr);
  return 2;
}
