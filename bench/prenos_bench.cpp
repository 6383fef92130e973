// The file layer's transfer over a real peer connection, without the roles' processes: the machine's
// sender (`posliSoubor`, version 2, paced by the send window) and the technician's reception
// (`prijemSouboru`, part file, SHA-256 checked before the final name) on the "soubory" channel of
// two peer connections of this process, one download and one upload of the same file. The control
// channel stays open beside it, as in every session. Both ends live here, so CPU time and peak
// memory are those of both sides together.
//
//   bench_prenos SOUBOR ADRESA PRACOVNI [--smer stazeni|ukladani|oba]
//
// ADRESA is the only address ICE uses (bench/prenosy.sh gives its veth's); PRACOVNI takes the
// received copies (deleted after each run) and the transfer records.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "dvojice.hpp"
#include "mereni.hpp"
#include "prijem_souboru.hpp"
#include "prenos/zpravy.hpp"
#include "prenos/zpravy_soubory.hpp"
#include "prikazy/soubory/odesilani.hpp"
#include "prikazy/soubory/prijem.hpp"
#include "prikazy/soubory/sluzba_souboru.hpp"
#include "prikazy/soubory/zapisy_prenosu.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mereni;
namespace fs = std::filesystem;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("použití: bench_prenos SOUBOR ADRESA PRACOVNI [--smer stazeni|ukladani|oba]\n", stderr);
    return 2;
  }
  const fs::path zdroj = fs::absolute(argv[1]);
  const std::string adresa = argv[2];
  const fs::path prac = fs::absolute(argv[3]);
  std::string_view smer = "oba";
  for (int i = 4; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--smer") smer = argv[i + 1];
  const std::string slozka = zdroj.parent_path(), jmeno = zdroj.filename();
  const std::uint64_t velikost = fs::file_size(zdroj);
  const std::string cilTechnika = prac / "technik", cilStroje = prac / "stroj";
  for (const auto& s : {cilTechnika, cilStroje, std::string(prac / "prenosy-stroje")}) fs::create_directories(s);

  prikazy::nastavSlozkuPrenosuStroje(prac / "prenosy-stroje");
  prikazy::NastavSmiSoubory(true);
  prikazy::NastavFirmuRelace("bench");
  prikazy::NastavStrojRelace(1);

  webrtc::Settings nastaveni;
  nastaveni.localAddresses = {adresa};
  auto technik = webrtc::PeerConnection::create({}, nastaveni);
  auto stroj = webrtc::PeerConnection::create({}, nastaveni);
  if (!technik || !stroj) return 1;
  std::mutex m;
  std::shared_ptr<webrtc::DataChannel> uStroje, ovladaniStroje;
  (*stroj)->onDataChannel([&](std::shared_ptr<webrtc::DataChannel> k) {
    std::lock_guard l(m);
    (k->label() == prenos::KanalSouboru ? uStroje : ovladaniStroje) = std::move(k);
  });
  auto unTechnika = *(*technik)->createDataChannel(std::string(prenos::KanalSouboru));
  // A session never carries files alone: with the control channel open beside "soubory" the
  // association's window is capped as in a session (and as in bench_webrtc, which keeps its
  // round-trip channel open), so the three figures compare one stack in one state.
  auto ovladani = *(*technik)->createDataChannel(std::string(prenos::KanalOvladani));
  if (!dvojice::negotiate(**technik, **stroj)) return 1;
  for (int i = 0; i < 4000; ++i) {
    std::lock_guard l(m);
    if (uStroje && uStroje->readyState() == webrtc::DataChannelState::open &&
        unTechnika->readyState() == webrtc::DataChannelState::open &&
        ovladani->readyState() == webrtc::DataChannelState::open)
      break;
    std::this_thread::sleep_for(5ms);
  }
  if (!uStroje) {
    std::fputs("✗ kanál souborů se neotevřel\n", stderr);
    return 1;
  }

  prikazy::relaceSouboru relace;
  relace.nastavSchopnosti(2, 3);
  prikazy::prijemSouboru prijemStroje(
      true, [&](zaklad::Pohled z) { return uStroje->send(z); }, &relace);
  prikazy::prijemSouboru prijemTechnika(false, [&](zaklad::Pohled z) { return unTechnika->send(z); });
  prijem_souboru::Konec konecStroje, konecTechnika;
  using prijem_souboru::dej;
  uStroje->onMessage([&](webrtc::Message& msg) {
    if (auto u = dej(prijemStroje, msg.data)) konecStroje.zapis(*u);
  });
  // The machine's echo of "FI" after an upload belongs to the technician's progress, not to its
  // reception: the reception hears the channel only while a download runs.
  std::atomic<bool> stahuje = false;
  unTechnika->onMessage([&](webrtc::Message& msg) {
    if (!stahuje) return;
    if (auto u = dej(prijemTechnika, msg.data)) konecTechnika.zapis(*u);
  });
  prikazy::RizeniPrenosu rizeniStroje, rizeniTechnika;

  // One transfer: the sender runs on its own thread as a channel's task would; the time ends with
  // the receiver's final name (hash checked).
  auto zmer = [&](const char* co, const std::shared_ptr<webrtc::DataChannel>& kanal, prikazy::RizeniPrenosu& rizeni,
                  prikazy::OdchoziPrenos popis, prijem_souboru::Konec& konec, const std::string& cil) {
    const double cpu0 = mereni::cpuS();
    const long pred = statusKb("VmRSS");
    vynulujSpicku();
    const auto t0 = Hodiny::now();
    std::jthread odesilatel([&] { prikazy::posliSoubor(kanal, slozka, jmeno, rizeni, {}, popis); });
    const auto u = konec.pockej(600s);
    const double s = ms(Hodiny::now() - t0) / 1e3;
    odesilatel.join();
    const double cpu = mereni::cpuS() - cpu0;
    const double spicka = static_cast<double>(std::max(0L, statusKb("VmHWM") - pred)) / 1024;
    if (!u || u->druh != prikazy::UdalostPrijmu::Hotovo) {
      fmt::print("{}: ✗ nedoběhlo{}\n", co, u ? fmt::format(" ({})", u->text) : std::string(" do 600 s"));
      return false;
    }
    const double mb = static_cast<double>(velikost) / 1e6;
    fmt::print(
        "{}: {:.0f} MB za {:.2f} s = {:.0f} Mbit/s ({:.0f} MB/s), CPU obou stran {:.2f} s ({:.0f} % jádra), "
        "špička paměti navíc {:.1f} MiB\n",
        co, mb, s, mb * 8 / s, mb / s, cpu, cpu / s * 100, spicka);
    std::error_code e;
    fs::remove(fs::path(cil) / jmeno, e);
    return true;
  };

  bool ok = true;
  if (smer == "stazeni" || smer == "oba") {
    const auto id = *prikazy::NoveIdPrenosu();
    prijemTechnika.OcekavejStazeni(jmeno, cilTechnika, id);
    stahuje = true;
    ok &= zmer("stažení", uStroje, rizeniStroje, {.Id = id, .Smer = prenos::SmerKTechnikovi, .NaStroji = true},
               konecTechnika, cilTechnika);
    stahuje = false;
  }
  if (smer == "ukladani" || smer == "oba") {
    const auto id = *prikazy::NoveIdPrenosu();
    if (auto r = prijemStroje.pripravPrijem(cilStroje, jmeno, velikost); !r) {
      fmt::print("nahrání: ✗ {}\n", r.error());
      ok = false;
    } else {
      ok &=
          zmer("nahrání", unTechnika, rizeniTechnika, {.Id = id, .Smer = prenos::SmerKeStroji}, konecStroje, cilStroje);
    }
  }
  uStroje->onMessage({});
  unTechnika->onMessage({});
  (*technik)->close();
  (*stroj)->close();
  return ok ? 0 : 1;
}
