// The file layer's local work without a session:
//   bench_soubory otisk SOUBOR [--predpona BAJTU] [--opakovani N]
//     SHA-256 of the whole file and of its first BAJTU bytes (the kept prefix a resume hashes),
//     through the same calls the transfer uses; bench/soubory.sh runs sha256sum on the same file
//     beside it.
//   bench_soubory vypis SLOZKA [--opakovani N]
//     the listing of a folder (`soubory::Vypis`), the "FT" parts the machine makes of it and the
//     technician's reading of those parts; bench/soubory.sh runs `ls -f | wc -l` beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "mereni.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "soubory/soubory.hpp"

namespace {

using namespace mereni;

std::string hex(const soubory::Sha256& h) {
  std::string s;
  for (auto b : h) s += fmt::format("{:02x}", b);
  return s;
}

// The best and the median of the runs of one hash, printed as MB/s (10^6 bytes, as sha256sum's peer
// line in bench/soubory.sh).
void otiskni(const char* co, const std::string& cesta, std::uint64_t n, int opakovani) {
  std::vector<double> casy, cpu;
  std::string vysledek;
  for (int i = 0; i < opakovani; ++i) {
    const double c0 = cpuS() * 1e3;
    const auto t0 = Hodiny::now();
    auto h = soubory::OtiskPredpony(cesta, n);
    casy.push_back(ms(Hodiny::now() - t0));
    cpu.push_back(cpuS() * 1e3 - c0);
    if (!h) {
      fmt::print(stderr, "✗ {}: {}\n", co, h.error());
      std::exit(1);
    }
    vysledek = hex(*h);
  }
  std::ranges::sort(casy);
  std::ranges::sort(cpu);
  const double mb = static_cast<double>(n) / 1e6;
  fmt::print("{}: {:.0f} MB, medián {:.0f} ms = {:.0f} MB/s, nejlépe {:.0f} MB/s, CPU {:.0f} ms ({} opakování) {}\n",
             co, mb, casy[casy.size() / 2], mb / casy[casy.size() / 2] * 1e3, mb / casy.front() * 1e3,
             cpu[cpu.size() / 2], opakovani, vysledek);
}

int otisk(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("použití: bench_soubory otisk SOUBOR [--predpona BAJTU] [--opakovani N]\n", stderr);
    return 2;
  }
  const std::string cesta = argv[2];
  const int opakovani = static_cast<int>(std::max(1L, argument(argc, argv, "--opakovani", 3L)));
  std::error_code e;
  const auto velikost = std::filesystem::file_size(cesta, e);
  if (e) {
    fmt::print(stderr, "✗ {}: {}\n", cesta, e.message());
    return 1;
  }
  const auto predpona = static_cast<std::uint64_t>(std::clamp<long long>(
      argument(argc, argv, "--predpona", static_cast<long>(velikost / 2)), 0, static_cast<long long>(velikost)));
  otiskni("celý soubor", cesta, velikost, opakovani);
  otiskni("předpona", cesta, predpona, opakovani);
  return 0;
}

int vypis(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("použití: bench_soubory vypis SLOZKA [--opakovani N]\n", stderr);
    return 2;
  }
  const std::string cesta = argv[2];
  const int opakovani = static_cast<int>(std::max(1L, argument(argc, argv, "--opakovani", 5)));
  std::vector<double> tCteni, tCasti, tRozbor;
  long spickaCteni = 0, spickaCasti = 0;
  std::size_t polozek = 0, casti = 0, bajtu = 0, slozeno = 0;
  for (int i = 0; i < opakovani; ++i) {
    // The machine: the folder read, turned into wire entries and cut into "FT" parts (as
    // `odpovezVypisem` does).
    long pred = statusKb("VmRSS");
    vynulujSpicku();
    auto t0 = Hodiny::now();
    auto obsah = soubory::Vypis(cesta, true, prenos::NejvicePolozekVypisu);
    tCteni.push_back(ms(Hodiny::now() - t0));
    spickaCteni = std::max(spickaCteni, statusKb("VmHWM") - pred);
    if (!obsah) {
      fmt::print(stderr, "✗ {}: {}\n", cesta, obsah.error());
      return 1;
    }
    polozek = obsah->polozky.size();
    pred = statusKb("VmRSS");
    vynulujSpicku();
    t0 = Hodiny::now();
    std::vector<prenos::Polozka> polozky;
    polozky.reserve(obsah->polozky.size());
    for (auto& p : obsah->polozky) polozky.push_back({std::move(p.Jmeno), p.Adresar, p.Velikost, p.Zmeneno});
    obsah->polozky = {};
    const auto zpravy = prenos::ZabalVypisPoCastech(cesta, polozky, obsah->useknuto);
    tCasti.push_back(ms(Hodiny::now() - t0));
    spickaCasti = std::max(spickaCasti, statusKb("VmHWM") - pred);
    casti = zpravy.size();
    bajtu = 0;
    for (const auto& z : zpravy) bajtu += z.size();
    // The technician: every part read and the entries gathered into one listing.
    t0 = Hodiny::now();
    std::vector<prenos::Polozka> skladane;
    for (const auto& z : zpravy) {
      auto c = prenos::RozbalVypisCast(z);
      if (!c) {
        std::fputs("✗ část výpisu se nedala přečíst\n", stderr);
        return 1;
      }
      for (auto& p : c->Polozky) skladane.push_back(std::move(p));
    }
    tRozbor.push_back(ms(Hodiny::now() - t0));
    slozeno = skladane.size();
  }
  for (auto* v : {&tCteni, &tCasti, &tRozbor}) std::ranges::sort(*v);
  auto med = [](const std::vector<double>& v) { return v[v.size() / 2]; };
  fmt::print(
      "soubory::Vypis: {} položek, medián {:.0f} ms, nejlépe {:.0f} ms, špička navíc {:.1f} MiB ({} opakování)\n",
      polozek, med(tCteni), tCteni.front(), static_cast<double>(spickaCteni) / 1024, opakovani);
  fmt::print("části \"FT\": {} zpráv, {:.1f} MiB, medián {:.0f} ms, nejlépe {:.0f} ms, špička navíc {:.1f} MiB\n",
             casti, static_cast<double>(bajtu) / (1 << 20), med(tCasti), tCasti.front(),
             static_cast<double>(spickaCasti) / 1024);
  fmt::print("rozbor částí u technika: {} položek, medián {:.0f} ms, nejlépe {:.0f} ms\n", slozeno, med(tRozbor),
             tRozbor.front());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view co = argc > 1 ? argv[1] : "";
  if (co == "otisk") return otisk(argc, argv);
  if (co == "vypis") return vypis(argc, argv);
  std::fputs("použití: bench_soubory otisk SOUBOR [--predpona BAJTU] | vypis SLOZKA [--opakovani N]\n", stderr);
  return 2;
}
