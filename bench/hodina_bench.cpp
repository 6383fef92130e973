// A long session between the real roles: `vorlanex vysilac -obrazovka` as a child process sends its
// X display (a strip moving at 30 fps) and the machine's sound (noise played on the default output,
// so capture always has something), and the technician's session runs in this process (PrijmiSVolbami,
// as the console receiver's session, sound asked for and played, frames counted without a window).
// Every few minutes one download and one upload of the same file, each copy checked by SHA-256.
// Each minute a line with both roles' own resident memory (RssAnon: libraries' pages that come in as
// they are first used are not growth) and open descriptors (from /proc), frames and
// sound batches in that minute, and the load; at the end memory and descriptors after the first
// minute, after the tenth (what a user can rely on: the first minutes fill the allocator's pools and
// the first transfers' buffers) and at the last minute, CPU per role, and frames the transmitter sent
// against those received.
// bench/hodina.sh runs it in a network namespace of its own.
//
//   bench_hodina --vorlanex PATH --vysilac :N --seznameni DIR [--minut N] [--kazdych MINUT]
//                [--velikost MiB]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "mereni.hpp"
#include "prikazy/prijemce/prijemac.hpp"
#include "prikazy/soubory/technik_soubory.hpp"
#include "relace_roli.hpp"
#include "role.hpp"
#include "zaklad/log.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The technician's surface without a window that counts the sound batches it plays.
class PocitanaPlocha : public prikazy::plochaBezOkna {
 public:
  void Prehraj(zaklad::Pohled pcm) override {
    ++davek;
    plochaBezOkna::Prehraj(pcm);
  }
  std::atomic<long> davek = 0;
};

struct Stav {
  double rss = 0;  // anonymous resident memory, MB
  int fd = 0;
};

Stav stavProcesu(const std::string& pid) { return {role::anonymniPametProcesu(pid), role::popisovacuProcesu(pid)}; }

std::string zatez() {
  const std::string z = role::precti("/proc/loadavg");
  std::size_t k = 0;
  for (int mezer = 0; k < z.size() && mezer < 3; ++k)
    if (z[k] == ' ') ++mezer;
  return z.substr(0, k > 0 ? k - 1 : 0);
}

std::string sha256(const fs::path& soubor) {
  const std::string prikaz = "sha256sum '" + soubor.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(prikaz.c_str(), "r"), ::pclose);
  if (!p) return {};
  char buf[65] = {};
  return std::fread(buf, 1, 64, p.get()) == 64 ? std::string(buf, 64) : std::string();
}

// The first group of `vzor` in `text` as a whole number, or −1.
long long cislo(const std::string& text, const std::string& vzor) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(vzor)) ? std::stoll(m[1]) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vorlanex, displej, seznameni;
  const long minut = mereni::argument(argc, argv, "--minut", 60);
  const long kazdych = mereni::argument(argc, argv, "--kazdych", 3);
  const long velikost = mereni::argument(argc, argv, "--velikost", 100);
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view k = argv[i];
    if (k == "--vorlanex") vorlanex = argv[i + 1];
    else if (k == "--vysilac") displej = argv[i + 1];
    else if (k == "--seznameni") seznameni = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines as they come, also into a pipe
  if (vorlanex.empty() || displej.empty() || seznameni.empty() || minut < 2 || kazdych < 1 || velikost < 1) {
    std::fputs(
        "použití: bench_hodina --vorlanex PATH --vysilac :N --seznameni DIR [--minut N (aspoň 2)] "
        "[--kazdych MINUT] [--velikost MiB]\n",
        stderr);
    return 2;
  }
  // The transmitter does file work with the console user's rights ("nobody"): the source readable,
  // the machine's target folder writable by that user.
  const fs::path prac = fs::absolute(fs::path(seznameni).parent_path());
  const fs::path zdroj = prac / "zdroj", cil = prac / "cil", cilStroje = prac / "cil-stroje";
  const std::string jmeno = "soubor.bin";
  ::chmod(prac.c_str(), 0755);
  // The technician's own state (resumable transfers) stays in the run's folder.
  ::setenv("HOME", (prac / "domov").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (prac / "domov" / "data").c_str(), 1);
  fs::create_directories(zdroj);
  fs::create_directories(cil);
  fs::create_directories(cilStroje);
  ::chmod(zdroj.c_str(), 0755);
  if (::chown(cilStroje.c_str(), 65534, 65534) != 0) std::perror("chown");
  if (std::system(
          fmt::format("head -c {} /dev/urandom > '{}'", velikost * 1024 * 1024, (zdroj / jmeno).string()).c_str()) !=
      0) {
    std::fputs("✗ zdrojový soubor nevznikl\n", stderr);
    return 1;
  }
  ::chmod((zdroj / jmeno).c_str(), 0644);
  const std::string otisk = sha256(zdroj / jmeno);

  // The technician's summary of its session (frames received and lost by its own count) comes last
  // on the process's standard output; its tail is kept here as well. Only the tail: the session
  // prints a line each second, and the whole output held here would grow the very memory measured.
  constexpr std::size_t KonecVystupu = 64 * 1024;
  std::mutex zamekVystupu;
  std::string vystup;
  vystup.reserve(2 * KonecVystupu);
  zaklad::vystup().nastavCil([&](std::string_view r) {
    std::lock_guard l(zamekVystupu);
    if (vystup.size() + r.size() > 2 * KonecVystupu)
      vystup.erase(0, vystup.size() - std::min(vystup.size(), KonecVystupu));
    vystup.append(r.substr(r.size() > KonecVystupu ? r.size() - KonecVystupu : 0));
    std::fwrite(r.data(), 1, r.size(), stdout);
  });

  auto plocha = std::make_shared<PocitanaPlocha>();
  role::RelaceRoli roli(plocha, (prac / "vysilac.log").string());
  auto& soubory = plocha->soubory();
  auto& snimku = roli.snimku;
  auto& vysilac = roli.vysilac;
  // Noise on the default output, which the transmitter's capture hears.
  role::Role hluk{"hluk", (prac / "hluk.log").string()};
  hluk.spust({"/usr/bin/pacat", "--format=s16le", "--rate=48000", "--channels=2", "--volume=8000", "/dev/urandom"},
             displej);
  auto konec = [&](int kod) {
    roli.konec(kod);
    hluk.zabij();
    return kod;
  };
  if (!roli.spust(vorlanex, displej, seznameni, zdroj.string(), 1)) return konec(1);

  const std::string vPid = std::to_string(vysilac.pid);
  int prenosu = 0, chyb = 0;
  double prenosS = 0;
  // One transfer, its copy checked and removed.
  auto prenes = [&](const char* co, const std::function<zaklad::Vysledek<void>()>& zacni, const fs::path& vysledek) {
    const auto t0 = role::Hodiny::now();
    if (auto r = zacni(); !r) {
      fmt::print("  {}: ✗ {}\n", co, r.error());
      return ++chyb, void();
    }
    const auto [druh, text] = roli.prubeh.pockej(600s);
    const double s = mereni::ms(role::Hodiny::now() - t0) / 1e3;
    const bool shoda = druh == 5 && sha256(vysledek) == otisk;
    fmt::print("  {}: {} za {:.1f} s{}\n", co, druh == 5 ? "hotovo" : "✗ nedoběhlo (" + text + ")", s,
               druh != 5 ? ""
               : shoda   ? ", SHA-256 souhlasí"
                         : ", ✗ SHA-256 nesouhlasí");
    if (!shoda) ++chyb;
    ++prenosu;
    prenosS += s;
    std::error_code e;
    fs::remove(vysledek, e);
  };

  const auto start = role::Hodiny::now();
  // Memory is held to its figure after the tenth minute (the first in a short run).
  const long odMinuty = minut >= 20 ? 10 : 1;
  Stav vysilacPrvni, technikPrvni, vysilacOd, technikOd;
  double vysilacNejvys = 0, technikNejvys = 0;
  double cpuVOd = 0, cpuTOd = 0;
  long snimkuOd = 0, davekOd = 0, snimkuMinule = 0, davekMinule = 0;
  bool ok = true;
  for (long m = 1; m <= minut; ++m) {
    std::this_thread::sleep_until(start + std::chrono::minutes(m));
    if (!vysilac.bezi()) {
      fmt::print("✗ vysílač skončil v {}. minutě s kódem {}\n", m, vysilac.kod);
      ok = false;
      break;
    }
    const Stav v = stavProcesu(vPid), t = stavProcesu("self");
    const long s = snimku, d = plocha->davek;
    fmt::print(
        "{:3}. min: vysílač {:.1f} MB vlastní paměti, {} fd; technik {:.1f} MB, {} fd; {:.1f} snímků/s, {} dávek zvuku; "
        "zátěž {}\n",
        m, v.rss, v.fd, t.rss, t.fd, static_cast<double>(s - snimkuMinule) / 60, d - davekMinule, zatez());
    snimkuMinule = s, davekMinule = d;
    if (m == 1) {  // the start: after the first minute
      vysilacPrvni = v, technikPrvni = t;
      cpuVOd = vysilac.cpuTed(), cpuTOd = mereni::cpuS();
      snimkuOd = s, davekOd = d;
    }
    if (m == odMinuty) vysilacOd = v, technikOd = t;
    if (m >= odMinuty) vysilacNejvys = std::max(vysilacNejvys, v.rss), technikNejvys = std::max(technikNejvys, t.rss);
    if (m == minut) break;
    // Every few minutes from the first on, a file each way.
    if ((m - 1) % kazdych == 0) {
      prenes(
          "stažení", [&] { return prikazy::StahniSoubor(soubory, zdroj.string(), jmeno, cil.string()); }, cil / jmeno);
      prenes(
          "nahrání", [&] { return prikazy::PosliSouborDo(soubory, zdroj.string(), jmeno, cilStroje.string()); },
          cilStroje / jmeno);
    }
  }
  const double sekund = mereni::ms(role::Hodiny::now() - start) / 1e3 - 60;
  const Stav vysilacDo = stavProcesu(vPid), technikDo = stavProcesu("self");
  vysilacNejvys = std::max(vysilacNejvys, vysilacDo.rss), technikNejvys = std::max(technikNejvys, technikDo.rss);
  const double cpuV = vysilac.cpuTed() - cpuVOd, cpuT = mereni::cpuS() - cpuTOd;
  const long snimkuMereni = snimku - snimkuOd, davekMereni = plocha->davek - davekOd;
  const int kod = konec(ok && chyb == 0 ? 0 : 1);

  auto zmena = [](double od, double do_) { return od > 0 ? 100.0 * (do_ / od - 1) : 0.0; };
  fmt::print("\n== {} min, soubor {} MiB každých {} min: {} přenosů ({:.0f} s), {} chyb\n", minut, velikost, kazdych,
             prenosu, prenosS, chyb);
  bool rovne = true;
  for (const auto& [nazev, prvni, od, nejvys, do_, cpu] :
       {std::tuple{"vysílač", vysilacPrvni, vysilacOd, vysilacNejvys, vysilacDo, cpuV},
        std::tuple{"technik", technikPrvni, technikOd, technikNejvys, technikDo, cpuT}}) {
    const double z = zmena(od.rss, do_.rss), zNejvys = zmena(od.rss, nejvys);
    rovne &= std::abs(z) <= 10 && zNejvys <= 10 && do_.fd <= prvni.fd + prvni.fd / 10;
    fmt::print(
        "{}: vlastní paměť po 1. minutě {:.1f} MB, po {}. {:.1f} MB, na konci {:.1f} MB ({:+.1f} % od {}. minuty, "
        "nejvýš {:.1f} MB = {:+.1f} %); popisovače {} → {}; CPU od 1. minuty {:.1f} s = {:.1f} % jádra\n",
        nazev, prvni.rss, odMinuty, od.rss, do_.rss, z, odMinuty, nejvys, zNejvys, prvni.fd, do_.fd, cpu,
        100 * cpu / sekund);
  }
  const std::string logV = role::precti(vysilac.log), logT = [&] {
    std::lock_guard l(zamekVystupu);
    return vystup;
  }();
  const long long odeslano = cislo(logV, "Odesláno ([0-9]+) snímků"), zahozeno = cislo(logV, "frontu: ([0-9]+) z");
  const long long prijato = cislo(logT, "přijato +([0-9]+) snímků"),
                  ztraceno = cislo(logT, "snímků, ([0-9]+) ztraceno");
  fmt::print(
      "snímky: vysílač odeslal {} (zahodil pro plnou frontu {}), technik přijal {} (počítáno zde {}), "
      "ztraceno {} podle počtu technika\n",
      odeslano, zahozeno, prijato, snimku.load(), ztraceno);
  fmt::print("od 1. minuty: {:.1f} snímků/s, {:.1f} dávek zvuku/s\n", static_cast<double>(snimkuMereni) / sekund,
             static_cast<double>(davekMereni) / sekund);
  // The transmitter's own account of the sound it sent (its last such line).
  const auto zvuk = logV.rfind("zvuk: odesláno");
  fmt::print("{}\n", zvuk == std::string::npos ? "zvuk: vysílač nevypsal, co odeslal"
                                               : logV.substr(zvuk, logV.find('\n', zvuk) - zvuk));
  fmt::print("paměť od {}. minuty a popisovače {} do 10 %; ztracené snímky {}\n", odMinuty,
             rovne ? "v mezích" : "✗ MIMO", ztraceno);
  return kod == 0 && rovne && ztraceno == 0 ? 0 : 1;
}
