// A file transfer between the real roles: `vorlanex vysilac -obrazovka` as a child process sends its
// X display, and the technician's session runs in this process (PrijmiSVolbami, as the console
// receiver's session) without a window. A strip of the transmitter's screen moves at 30 fps the whole
// time. First the frames the technician gets in a quiet stretch, then one download (StahniSoubor)
// and one upload (PosliSouborDo) of the same file with the frames counted while each runs. CPU is
// the transmitter's from /proc and this process's from getrusage over each transfer; peak memory the
// transmitter's from wait4 and this process's VmHWM. The session's round trip is sampled from the
// technician's status line, once a second. bench/prenosy.sh runs it.
//
//   bench_prenos_relace --vorlanex PATH --displej :N --seznameni DIR --soubor PATH --cil DIR
//                       --cil-stroje DIR [--klid SEKUND]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "mereni.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "relace_roli.hpp"
#include "role.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The session's round trip as the technician's status line shows it once a second (the median of
// that second's "puls" echoes, whole ms): the same connection and the same kind of small message as
// the input events. The session runs on a surface without a window (frames are only counted), so
// it lasts until the bench ends it: a session without a surface ends by itself after 90 s, which
// cut a 2 GiB upload short.
class MericiPlocha : public prikazy::plochaBezOkna {
 public:
  void Ukazatel(std::string_view text) override {
    std::size_t k = 0;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
    if (k > 0 && text.substr(k).starts_with(" ms")) {
      std::lock_guard l(m_);
      vzorky_.emplace_back(role::Hodiny::now(), std::atoi(std::string(text.substr(0, k)).c_str()));
    }
    plochaBezOkna::Ukazatel(text);
  }
  // The 95th percentile of the samples since `od` (−1 with none) and their count.
  std::pair<int, std::size_t> p95(role::Hodiny::time_point od) {
    std::vector<int> v;
    {
      std::lock_guard l(m_);
      for (const auto& [kdy, ms] : vzorky_)
        if (kdy >= od) v.push_back(ms);
    }
    if (v.empty()) return {-1, 0};
    std::ranges::sort(v);
    return {v[std::min(v.size() - 1, v.size() * 95 / 100)], v.size()};
  }

 private:
  std::mutex m_;
  std::vector<std::pair<role::Hodiny::time_point, int>> vzorky_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string vorlanex, displej, seznameni, soubor, cil, cilStroje;
  int klid = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view k = argv[i];
    const std::string v = argv[i + 1];
    if (k == "--vorlanex") vorlanex = v;
    else if (k == "--displej") displej = v;
    else if (k == "--seznameni") seznameni = v;
    else if (k == "--soubor") soubor = v;
    else if (k == "--cil") cil = v;
    else if (k == "--cil-stroje") cilStroje = v;
    else if (k == "--klid") klid = std::atoi(v.c_str());
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines as they come, also into a pipe
  if (vorlanex.empty() || displej.empty() || seznameni.empty() || soubor.empty() || cil.empty() || cilStroje.empty()) {
    std::fputs(
        "použití: bench_prenos_relace --vorlanex PATH --displej :N --seznameni DIR --soubor PATH --cil DIR "
        "--cil-stroje DIR [--klid SEKUND]\n",
        stderr);
    return 2;
  }
  const fs::path zdroj = fs::absolute(soubor);
  const std::string slozka = zdroj.parent_path(), jmeno = zdroj.filename();
  const double mb = static_cast<double>(fs::file_size(zdroj)) / 1e6;

  auto plocha = std::make_shared<MericiPlocha>();
  role::RelaceRoli roli(plocha, fs::path(seznameni).parent_path() / "vysilac.log");
  auto& soubory = plocha->soubory();
  auto& snimku = roli.snimku;
  auto& vysilac = roli.vysilac;
  auto konec = [&](int kod) { return roli.konec(kod); };
  if (!roli.spust(vorlanex, displej, seznameni, slozka)) return konec(1);
  std::this_thread::sleep_for(3s);  // the stream settles

  long s0 = snimku;
  auto t0 = role::Hodiny::now();
  std::this_thread::sleep_for(std::chrono::seconds(klid));
  const double fpsKlid = static_cast<double>(snimku - s0) / mereni::ms(role::Hodiny::now() - t0) * 1e3;
  const auto [odezvaKlid, vzorkuKlid] = plocha->p95(t0);
  fmt::print("bez přenosu: {:.1f} snímků/s za {} s; odezva relace 95. percentil {} ms ({} vteřin)\n", fpsKlid, klid,
             odezvaKlid, vzorkuKlid);

  auto zmer = [&](const char* co, const std::function<zaklad::Vysledek<void>()>& zacni, const fs::path& vysledek) {
    const double cpuV0 = vysilac.cpuTed(), cpuT0 = mereni::cpuS();
    s0 = snimku;
    t0 = role::Hodiny::now();
    if (auto r = zacni(); !r) {
      fmt::print("{}: ✗ {}\n", co, r.error());
      return false;
    }
    const auto [druh, text] = roli.prubeh.pockej(900s);
    const double s = mereni::ms(role::Hodiny::now() - t0) / 1e3;
    const double fps = static_cast<double>(snimku - s0) / s;
    if (druh != 5) {
      fmt::print("{}: ✗ nedoběhlo po {:.1f} s ({} {}){}\n", co, s, druh, text,
                 vysilac.bezi() ? "" : fmt::format("; vysílač skončil s kódem {}", vysilac.kod));
      return false;
    }
    const double cpuV = vysilac.cpuTed() - cpuV0, cpuT = mereni::cpuS() - cpuT0;
    const auto [odezva, vzorku] = plocha->p95(t0);
    fmt::print(
        "{}: {:.0f} MB za {:.2f} s = {:.0f} Mbit/s; během něj {:.1f} snímků/s ({:+.0f} % proti klidu), odezva "
        "relace 95. percentil {} ms ({} vteřin); CPU vysílače {:.1f} s ({:.0f} % jádra), technika {:.1f} s "
        "({:.0f} % jádra)\n",
        co, mb, s, mb * 8 / s, fps, (fps / fpsKlid - 1) * 100, odezva, vzorku, cpuV, cpuV / s * 100, cpuT,
        cpuT / s * 100);
    std::error_code e;
    fs::remove(vysledek, e);
    return true;
  };
  bool ok = zmer(
      "stažení", [&] { return prikazy::StahniSoubor(soubory, slozka, jmeno, cil); }, fs::path(cil) / jmeno);
  ok &= zmer(
      "nahrání", [&] { return prikazy::PosliSouborDo(soubory, slozka, jmeno, cilStroje); },
      fs::path(cilStroje) / jmeno);
  const long technikKb = mereni::statusKb("VmHWM");
  const int kod = konec(ok ? 0 : 1);
  fmt::print("špička paměti: vysílač {:.1f} MB, technik (tento proces) {:.1f} MB\n", vysilac.pamet,
             static_cast<double>(technikKb) / 1024);
  return kod;
}
