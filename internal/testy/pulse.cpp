/*
 * Runs a private sound daemon, plays and records through it, and measures what came out. The
 * server object spawns pulseaudio with one null sink and learns its state by running pactl and
 * searching the text. The client wraps one blocking mono stream, and the tone player feeds such a
 * client from a thread until it is destroyed. The remaining functions are plain arithmetic on
 * 16-bit samples at 48 kHz: making a sine, finding frequency and amplitude, and cutting out
 * silence or a steady stretch.
 */
#include "testy/pulse.hpp"

#include <fcntl.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>
#include <vector>

#include "testy/cekani.hpp"
#include "testy/program.hpp"

namespace testy {

namespace {

using namespace std::chrono_literals;

// Standard output of a command (pactl).
std::string vystupPrikazu(const std::vector<std::string>& argv) {
  int r[2];
  if (pipe(r) != 0) return "";
  const pid_t pid = spustNaPozadi(argv, r[1]);
  // While this process holds a write end, the read loop below would not see the end of the pipe
  // and would hang.
  close(r[1]);
  std::string s;
  char buf[512];
  for (ssize_t n; (n = read(r[0], buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  close(r[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return s;
}

}  // namespace

// Members are built in the order the class declares them: the folder first, then the socket path
// inside it, then PULSE_SERVER from that path.
PulseServer::PulseServer(const std::string& vystup, const std::string& socket, std::optional<UzivatelZvuku> uzivatel)
    : socket_(socket.empty() ? slozka_ / "socket" : socket),
      server_("PULSE_SERVER", "unix:" + socket_),
      uzivatel_(std::move(uzivatel)) {
  std::string beh = slozka_ / "run";
  std::string domov = slozka_.cesta();
  if (uzivatel_) {
    beh = uzivatel_->beh;
    domov = uzivatel_->domov;
  } else {
    mkdir(beh.c_str(), 0700);
  }
  std::vector<std::string> env = {"HOME=" + domov, "XDG_RUNTIME_DIR=" + beh, "PULSE_RUNTIME_PATH=" + beh + "/pulse",
                                  "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Another user's daemon asks every client of another user for its cookie, as a signed-in user's does.
  pid_ = spustNaPozadi(
      jakoUzivatel(
          {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
           "--log-level=error", "-L", "module-null-sink sink_name=vystup " + vystup, "-L",
           "module-native-protocol-unix auth-anonymous=" + std::string(uzivatel_ ? "0" : "1") + " socket=" + socket_}),
      -1, envp.data());
  vyckej([&] { return pripraven(); }, 5s, 50ms);
}

std::vector<std::string> PulseServer::jakoUzivatel(std::vector<std::string> argv) const {
  if (!uzivatel_) return argv;
  // setpriv and env each replace themselves with the next program, so the pid of the spawn stays
  // the daemon's own and a kill reaches it.
  std::vector<std::string> a = {"/usr/bin/setpriv",
                                "--reuid=" + std::to_string(uzivatel_->uid),
                                "--regid=" + std::to_string(uzivatel_->gid),
                                "--clear-groups",
                                "/usr/bin/env",
                                "HOME=" + uzivatel_->domov,
                                "XDG_RUNTIME_DIR=" + uzivatel_->beh};
  a.insert(a.end(), argv.begin(), argv.end());
  return a;
}

PulseServer::~PulseServer() { zastav(); }

void PulseServer::zastav() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Cleared so that the destructor, which calls this again, does not signal a pid that may be
    // reused.
    pid_ = -1;
  }
}

bool PulseServer::pripraven() const {
  return vystupPrikazu(jakoUzivatel({"pactl", "-s", adresa(), "info"})).find("Default Sink: vystup") !=
         std::string::npos;
}

bool PulseServer::pockejNaNizkouLatenci() const {
  return pockej(
      [&] {
        const std::string s = vystupPrikazu(jakoUzivatel({"pactl", "-s", adresa(), "list", "sinks"}));
        const auto k = s.find("\tLatency: ");
        // The searched text is 10 characters long, so the number starts at k + 10, and stol stops
        // at the first character after its digits. The unit is microseconds: 25000 passes, 100000
        // (0.1 s) does not.
        return k != std::string::npos && std::stol(s.substr(k + 10)) < 100'000;
      },
      6s, 100ms);
}

bool PulseServer::ztlumeny() const {
  return vystupPrikazu(jakoUzivatel({"pactl", "-s", adresa(), "get-sink-mute", "vystup"})).find("yes") !=
         std::string::npos;
}

KlientZvuku::KlientZvuku(bool nahravat, const char* zarizeni, const char* server) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, 48'000, 1};
  // A short fragment: recordings start at once, not after the server's default two seconds.
  const auto vychozi = static_cast<std::uint32_t>(-1);
  // The last field is the record fragment in bytes: 1920 / 2 bytes per sample / 48000 = 20 ms. The
  // others leave the choice to the server.
  pa_buffer_attr a{vychozi, vychozi, vychozi, vychozi, 1'920};
  int chyba = 0;
  s_ = pa_simple_new(server, "test", nahravat ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK, zarizeni, "test", &format,
                     nullptr, &a, &chyba);
}

KlientZvuku::~KlientZvuku() {
  if (s_) pa_simple_free(s_);
}

void KlientZvuku::pis(const std::vector<std::int16_t>& v) { pa_simple_write(s_, v.data(), v.size() * 2, nullptr); }

std::vector<std::int16_t> KlientZvuku::cti(std::size_t vzorku) {
  std::vector<std::int16_t> v(vzorku);
  pa_simple_read(s_, v.data(), vzorku * 2, nullptr);
  return v;
}

// The server name is copied into the thread's own string because the caller's pointer need not
// outlive the constructor. hraje_ is declared before vlakno_, so it exists until the thread has
// been joined.
HrajeTon::HrajeTon(double hz, double amplituda, const char* server)
    : vlakno_([this, hz, amplituda, adresa = std::string(server ? server : "")](std::stop_token stop) {
        KlientZvuku k(false, nullptr, adresa.empty() ? nullptr : adresa.c_str());
        hraje_ = k.ok();
        // The offset i * 960 continues the phase, so the blocks join without a jump: the one with
        // i = 2 starts at sample 1920. The blocking write sets the pace.
        for (std::size_t i = 0; k.ok() && !stop.stop_requested(); ++i) k.pis(ton(hz, amplituda, 960, i * 960));
      }) {}

std::vector<std::int16_t> ton(double hz, double amplituda, std::size_t vzorku, std::size_t od) {
  std::vector<std::int16_t> v(vzorku);
  for (std::size_t i = 0; i < vzorku; ++i) {
    v[i] = static_cast<std::int16_t>(amplituda * 32767 * std::sin(2 * std::numbers::pi * hz * double(i + od) / 48'000));
  }
  return v;
}

std::pair<double, int> rozborZvuku(const std::vector<std::int16_t>& v) {
  int pruchodu = 0, spicka = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if ((v[i - 1] < 0) != (v[i] < 0)) ++pruchodu;
    spicka = std::max(spicka, std::abs(int(v[i])));
  }
  // A period crosses zero twice: 200 crossings in 4800 samples (0.1 s) give 100 / 0.1 = 1000 Hz.
  return {pruchodu / 2.0 / (double(v.size()) / 48'000), spicka};
}

double amplitudaNa(const std::vector<std::int16_t>& v, double hz) {
  if (v.empty()) return 0;
  const double w = 2 * std::numbers::pi * hz / 48'000, k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::int16_t x : v) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  // A sine of amplitude A sums to about A * n / 2 at its own frequency; the factor 2 / n brings
  // that back to A.
  return 2 * std::sqrt(re * re + im * im) / double(v.size());
}

std::vector<std::int16_t> bezTicha(const std::vector<std::int16_t>& v) {
  std::vector<std::int16_t> vysledek;
  std::size_t i = 0;
  while (i < v.size()) {
    std::size_t j = i;
    while (j < v.size() && std::abs(int(v[j])) < 50) ++j;
    // Up to 48 quiet samples (1 ms) are kept, as a wave passing through zero has them too; 480 in
    // a row are dropped.
    if (j - i <= 48) vysledek.insert(vysledek.end(), v.begin() + std::ptrdiff_t(i), v.begin() + std::ptrdiff_t(j));
    if (j < v.size()) vysledek.push_back(v[j]);
    i = j + 1;
  }
  return vysledek;
}

std::vector<std::int16_t> zvukovyUsek(const std::vector<std::int16_t>& v, std::size_t delka) {
  auto i = std::find_if(v.begin(), v.end(), [](std::int16_t s) { return std::abs(int(s)) > 3000; });
  // Skips 2400 samples, 50 ms. With the first loud one at 1000 and `delka` 4800, `v` must hold at
  // least 8200.
  const std::size_t od = static_cast<std::size_t>(i - v.begin()) + 2'400;
  if (i == v.end() || od + delka > v.size()) return {};
  return {v.begin() + static_cast<std::ptrdiff_t>(od), v.begin() + static_cast<std::ptrdiff_t>(od + delka)};
}

}  // namespace testy
