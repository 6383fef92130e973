// The technician's memory while a download goes into a folder that takes data slower than the link:
// the machine's sender (`posliSoubor`, version 2) runs in a child process, the technician's
// reception (`prijemSouboru`: part file, SHA-256 checked before the final name) in this one, each
// with its own peer connection; the descriptions and the transfer id cross a socket pair. The
// reception writes each chunk on the channel's thread, so a slow disk holds that thread, and the
// stack stops taking packets while its receive limit waits for it. This process holds nothing but
// the reception, so its peak resident memory is the technician's cost of the download.
//
//   bench_prijem SOUBOR ADRESA CIL
//
// ADRESA is the only address ICE uses (bench/prijem.sh gives its veth's); CIL is the folder the
// download goes into (bench/prijem.sh: a throttled disk, or a fast one); the copy is deleted after.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "mereni.hpp"
#include "prijem_souboru.hpp"
#include "prenos/zpravy.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"
#include "webrtc/webrtc.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mereni;
namespace fs = std::filesystem;

// One message over the socket pair: its length, then its bytes.
bool posli(int fd, const std::string& s) {
  const auto n = static_cast<std::uint32_t>(s.size());
  return ::write(fd, &n, sizeof n) == sizeof n && ::write(fd, s.data(), n) == static_cast<ssize_t>(n);
}
std::optional<std::string> prijmi(int fd) {
  std::uint32_t n = 0;
  if (::recv(fd, &n, sizeof n, MSG_WAITALL) != sizeof n) return std::nullopt;
  std::string s(n, '\0');
  if (n > 0 && ::recv(fd, s.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) return std::nullopt;
  return s;
}

// The description's SDP after gathering; its type is the side's role.
std::optional<std::string> cely(webrtc::PeerConnection& pc, zaklad::Vysledek<webrtc::SessionDescription> d) {
  if (!d) return std::nullopt;
  auto hotovo = pc.gatheringCompletePromise();
  if (!pc.setLocalDescription(*d)) return std::nullopt;
  if (hotovo.wait_for(20s) != std::future_status::ready) return std::nullopt;
  auto mistni = pc.localDescription();
  if (!mistni) return std::nullopt;
  return mistni->sdp;
}

void nastavStroj(const fs::path& zaznamy) {
  fs::create_directories(zaznamy);
  prikazy::nastavSlozkuPrenosuStroje(zaznamy);
  prikazy::NastavSmiSoubory(true);
  prikazy::NastavFirmuRelace("bench");
  prikazy::NastavStrojRelace(1);
}

// The machine: answers the offer, then sends the file under the id it is given and waits to be
// told to end.
int stroj(int fd, const std::string& adresa, const fs::path& zdroj) {
  nastavStroj(zdroj.parent_path().parent_path() / "prenosy-stroje");
  webrtc::Settings nastaveni;
  nastaveni.localAddresses = {adresa};
  auto pc = webrtc::PeerConnection::create({}, nastaveni);
  if (!pc) return 1;
  std::mutex m;
  std::condition_variable cv;
  std::shared_ptr<webrtc::DataChannel> kanal;
  (*pc)->onDataChannel([&](std::shared_ptr<webrtc::DataChannel> k) {
    std::lock_guard l(m);
    kanal = std::move(k);
    cv.notify_all();
  });
  auto nabidka = prijmi(fd);
  if (!nabidka) return 1;
  if (!(*pc)->setRemoteDescription({webrtc::SdpType::offer, *nabidka})) return 1;
  auto odpoved = cely(**pc, (*pc)->createAnswer());
  if (!odpoved || !posli(fd, *odpoved)) return 1;
  auto id = prijmi(fd);
  if (!id || id->size() != prenos::DelkaIdPrenosu) return 1;
  {
    std::unique_lock l(m);
    if (!cv.wait_for(l, 20s, [&] { return kanal && kanal->readyState() == webrtc::DataChannelState::open; })) return 1;
  }
  prikazy::OdchoziPrenos prenos{.Smer = prenos::SmerKTechnikovi, .NaStroji = true};
  std::ranges::copy(*id, prenos.Id.begin());
  prikazy::RizeniPrenosu rizeni;
  const auto r = prikazy::posliSoubor(kanal, zdroj.parent_path(), zdroj.filename(), rizeni, {}, prenos);
  prijmi(fd);  // the technician has its file (or gave up)
  (*pc)->close();
  return r ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("použití: bench_prijem SOUBOR ADRESA CIL\n", stderr);
    return 2;
  }
  const fs::path zdroj = fs::absolute(argv[1]);
  const std::string adresa = argv[2];
  const fs::path cil = fs::absolute(argv[3]);
  const std::uint64_t velikost = fs::file_size(zdroj);

  // The machine forks before any thread runs.
  std::array<int, 2> par{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par.data()) != 0) return 1;
  const pid_t dite = ::fork();
  if (dite < 0) return 1;
  if (dite == 0) {
    ::close(par[0]);
    ::_exit(stroj(par[1], adresa, zdroj));
  }
  ::close(par[1]);
  const int fd = par[0];
  auto konecStroje = [&](bool ok) {
    posli(fd, "konec");
    ::close(fd);
    int stav = 0;
    rusage r{};
    ::wait4(dite, &stav, 0, &r);
    if (!WIFEXITED(stav) || WEXITSTATUS(stav) != 0) {
      fmt::print("✗ odesílatel skončil se stavem {}\n", stav);
      ok = false;
    }
    fmt::print("odesílatel (stroj, druhý proces): špička paměti {:.1f} MiB\n", static_cast<double>(r.ru_maxrss) / 1024);
    return ok ? 0 : 1;
  };

  webrtc::Settings nastaveni;
  nastaveni.localAddresses = {adresa};
  auto pc = webrtc::PeerConnection::create({}, nastaveni);
  if (!pc) return konecStroje(false);
  auto kanal = *(*pc)->createDataChannel(std::string(prenos::KanalSouboru));
  auto nabidka = cely(**pc, (*pc)->createOffer());
  auto odpoved = nabidka && posli(fd, *nabidka) ? prijmi(fd) : std::nullopt;
  if (!odpoved || !(*pc)->setRemoteDescription({webrtc::SdpType::answer, *odpoved})) {
    std::fputs("✗ vyjednání spojení\n", stderr);
    return konecStroje(false);
  }
  for (int i = 0; i < 4000 && kanal->readyState() != webrtc::DataChannelState::open; ++i)
    std::this_thread::sleep_for(5ms);
  if (kanal->readyState() != webrtc::DataChannelState::open) {
    std::fputs("✗ kanál souborů se neotevřel\n", stderr);
    return konecStroje(false);
  }

  prikazy::prijemSouboru prijem(false, [&](zaklad::Pohled z) { return kanal->send(z); });
  prijem_souboru::Konec konec;
  kanal->onMessage([&](webrtc::Message& msg) {
    if (auto u = prijem_souboru::dej(prijem, msg.data)) konec.zapis(*u);
  });

  // Resident memory sampled every 100 ms through the transfer, for its largest value in each
  // quarter of the time.
  std::mutex mVzorky;
  std::vector<std::pair<Hodiny::time_point, long>> vzorky;
  std::jthread vzorkovac([&](std::stop_token st) {
    while (!st.stop_requested()) {
      const long kb = statusKb("VmRSS");
      {
        std::lock_guard l(mVzorky);
        vzorky.emplace_back(Hodiny::now(), kb);
      }
      std::this_thread::sleep_for(100ms);
    }
  });

  const auto id = *prikazy::NoveIdPrenosu();
  prijem.OcekavejStazeni(zdroj.filename(), cil, id);
  const long pred = statusKb("VmRSS");
  const auto t0 = Hodiny::now();
  if (!posli(fd, std::string(id.begin(), id.end()))) return konecStroje(false);
  const auto u = konec.pockej(3600s);
  const auto t1 = Hodiny::now();
  vzorkovac.request_stop();
  vzorkovac.join();
  // VmHWM is raised only when the kernel looks (on unmapping), so a sample can lie above it.
  long spicka = statusKb("VmHWM");
  for (const auto& v : vzorky) spicka = std::max(spicka, v.second);
  kanal->onMessage({});
  if (!u || u->druh != prikazy::UdalostPrijmu::Hotovo) {
    fmt::print("✗ stažení nedoběhlo{}\n", u ? fmt::format(" ({})", u->text) : std::string(" do hodiny"));
    (*pc)->close();
    return konecStroje(false);
  }
  const double s = ms(t1 - t0) / 1e3, mb = static_cast<double>(velikost) / 1e6;
  std::array<long, 4> ctvrtiny{};
  for (const auto& [kdy, kb] : vzorky) {
    if (kdy < t0 || kdy > t1) continue;
    const auto i = std::min<std::size_t>(3, static_cast<std::size_t>(ms(kdy - t0) / ms(t1 - t0) * 4));
    ctvrtiny[i] = std::max(ctvrtiny[i], kb);
  }
  auto mib = [](long kb) { return static_cast<double>(kb) / 1024; };
  fmt::print(
      "stažení: {:.0f} MB za {:.1f} s = {:.1f} MB/s; technik: špička paměti {:.1f} MiB (před přenosem {:.1f}), "
      "nejvíc v 1.–4. čtvrtině času {:.1f} / {:.1f} / {:.1f} / {:.1f} MiB\n",
      mb, s, mb / s, mib(spicka), mib(pred), mib(ctvrtiny[0]), mib(ctvrtiny[1]), mib(ctvrtiny[2]), mib(ctvrtiny[3]));
  std::error_code e;
  fs::remove(cil / zdroj.filename(), e);
  (*pc)->close();
  return konecStroje(true);
}
