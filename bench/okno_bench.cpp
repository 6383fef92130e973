// The window layer's two hot spots without a display:
//   bench_okno vypis SLOZKA [--opakovani N]
//     parse time and peak memory of a files-tab listing built from the entries of SLOZKA (both
//     panes get one, as when both sides list a large folder); bench/okno.sh runs `ls -f | wc -l`
//     on the same folder beside it.
//   bench_okno najeti [--pohybu N]
//     one motion event = hit test + hover update over a full hit table (every slot drawn).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "mereni.hpp"
#include "okno/stav/stav.hpp"
#include "okno/zasahy/zasahy.hpp"
#include "zaklad/cas.hpp"

namespace {

using namespace mereni;

// The listing text the application would send for `slozka`: kind, name, size, date per line.
std::string vypisSlozky(const std::filesystem::path& slozka, std::size_t& polozek) {
  std::string text;
  polozek = 0;
  for (const auto& e : std::filesystem::directory_iterator(slozka)) {
    const bool adresar = e.is_directory();
    text += adresar ? "a\t" : "b\t";
    text += e.path().filename().native();
    text += adresar ? "\t\t" : fmt::format("\t{} B\t", e.file_size());
    text += "14.12.2026 14:08\n";
    ++polozek;
  }
  return text;
}

int vypis(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("použití: bench_okno vypis SLOZKA [--opakovani N]\n", stderr);
    return 2;
  }
  const int opakovani = static_cast<int>(std::max(1L, argument(argc, argv, "--opakovani", 5)));
  std::size_t polozek = 0;
  const std::string text = vypisSlozky(argv[2], polozek);
  std::vector<double> casy;
  long spicka = 0;
  std::size_t radku = 0, pamet = 0;
  for (int i = 0; i < opakovani; ++i) {
    const long pred = statusKb("VmRSS");
    vynulujSpicku();
    const auto t0 = Hodiny::now();
    auto levy = okno::VypisPanelu::rozeber(text);
    auto pravy = okno::VypisPanelu::rozeber(text);
    casy.push_back(ms(Hodiny::now() - t0));
    spicka = std::max(spicka, statusKb("VmHWM") - pred);
    radku = levy.pocet() + pravy.pocet();
    pamet = levy.pamet() + pravy.pamet();
  }
  std::ranges::sort(casy);
  fmt::print("výpis: {} položek, text {:.1f} MiB; oba panely: {} řádků\n", polozek,
             static_cast<double>(text.size()) / (1 << 20), radku);
  fmt::print("rozbor obou panelů: medián {:.1f} ms, nejlépe {:.1f} ms ({} opakování)\n", casy[casy.size() / 2],
             casy.front(), opakovani);
  fmt::print("paměť řádků a textů obou panelů {:.1f} MiB, špička navíc při rozboru {:.1f} MiB\n",
             static_cast<double>(pamet) / (1 << 20), static_cast<double>(spicka) / 1024);
  return 0;
}

int najeti(int argc, char** argv) {
  const long pohybu = std::max(1L, argument(argc, argv, "--pohybu", 200'000));
  zaklad::FalesneHodiny hodiny;
  auto stav = std::make_unique<okno::StavKresleni>(hodiny);
  auto z = std::make_unique<okno::Zasahy>(*stav);
  stav->meritko = 1.25f, stav->obrazovka = okno::obrazovka::Technik;
  // Every slot drawn: a grid of 10 × 10 cells, 76 to a row (a 1900 × 760 design canvas).
  z->zacniKresleni();
  for (int id = 1; id <= okno::idy::Nejvyssi; ++id) {
    const float x = static_cast<float>((id - 1) % 76) * 25, y = static_cast<float>((id - 1) / 76) * 10;
    z->zaregistruj(id, {x, y, x + 20, y + 8});
  }
  // Sweeps back and forth across the canvas in pixels; a third of the points fall between cells.
  std::vector<std::pair<int, int>> body;
  for (int i = 0; i < 4096; ++i) body.emplace_back((i * 37) % 2375, (i * 11) % 950);
  long zmen = 0;
  std::vector<double> davky;
  const long davka = 1000;
  for (long hotovo = 0; hotovo < pohybu; hotovo += davka) {
    const auto t0 = Hodiny::now();
    for (long i = 0; i < davka; ++i) {
      const auto [x, y] = body[static_cast<std::size_t>(hotovo + i) % body.size()];
      zmen += z->kresleniNastavNad(x, y, false, false);
    }
    davky.push_back(ms(Hodiny::now() - t0) * 1000 / davka);  // µs per event
  }
  std::ranges::sort(davky);
  // The worst single event: a point over nothing scans every slot.
  const auto t0 = Hodiny::now();
  const long mimo = 20'000;
  int soucet = 0;
  for (long i = 0; i < mimo; ++i) soucet += z->kresleniCoJePod(3000, 3000);
  const double mimoUs = ms(Hodiny::now() - t0) * 1000 / mimo;
  fmt::print("tabulka: {} obsazených slotů; {} pohybů, {} změn najetí\n", okno::idy::Nejvyssi, pohybu, zmen);
  fmt::print("jeden pohyb (zásah + najetí): medián {:.2f} µs, 99. percentil dávek {:.2f} µs\n", davky[davky.size() / 2],
             davky[davky.size() * 99 / 100]);
  fmt::print("bod mimo vše (projde všech {} slotů): {:.2f} µs{}\n", okno::idy::Nejvyssi, mimoUs,
             soucet != 0 ? " (chyba: něco zasaženo)" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view co = argc > 1 ? argv[1] : "";
  if (co == "vypis") return vypis(argc, argv);
  if (co == "najeti") return najeti(argc, argv);
  std::fputs("použití: bench_okno vypis SLOZKA | najeti [--pohybu N]\n", stderr);
  return 2;
}
