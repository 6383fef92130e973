#include "snimac/pomoc_test.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

extern char** environ;

namespace snimac::test {

Vystup spust(const std::vector<std::string>& argv) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_adddup2(&akce, out[1], 1);
  posix_spawn_file_actions_adddup2(&akce, err[1], 2);
  posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int e = posix_spawnp(&pid, args[0], &akce, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&akce);
  close(out[1]);
  close(err[1]);
  Vystup v;
  if (e != 0) {
    close(out[0]);
    close(err[0]);
    v.err = std::strerror(e);
    return v;
  }
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int otevrenych = 2;
  char buf[65536];
  while (otevrenych > 0) {
    if (poll(p, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? v.out : v.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(p[i].fd);
        p[i].fd = -1;
        --otevrenych;
      }
    }
  }
  int stav = 0;
  waitpid(pid, &stav, 0);
  v.kod = WIFEXITED(stav) ? WEXITSTATUS(stav) : 128 + WTERMSIG(stav);
  return v;
}

Slozka::Slozka() {
  std::string vzor = (std::filesystem::temp_directory_path() / "snimac-XXXXXX").string();
  if (!mkdtemp(vzor.data())) throw std::runtime_error("mkdtemp");
  cesta_ = vzor;
}
Slozka::~Slozka() {
  std::error_code ec;
  std::filesystem::remove_all(cesta_, ec);
}

void zapisSoubor(const std::string& cesta, const zaklad::Bajty& data) {
  std::ofstream f(cesta, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Rozbor rozeber(const std::string& soubor, const std::string& format) {
  Vystup v = spust({"ffprobe", "-v", "error", "-f", format, "-show_entries",
                    "stream=codec_name,width,height:frame=key_frame", "-of", "json", soubor});
  Rozbor r;
  r.chyby = v.err;
  if (v.kod != 0) {
    r.chyby += "ffprobe skončil s kódem " + std::to_string(v.kod);
    return r;
  }
  auto j = nlohmann::json::parse(v.out, nullptr, false);
  if (j.is_discarded()) return r;
  if (j.contains("streams") && !j["streams"].empty()) {
    const auto& s = j["streams"][0];
    r.kodek = s.value("codec_name", "");
    r.sirka = s.value("width", 0);
    r.vyska = s.value("height", 0);
  }
  if (j.contains("frames")) {
    for (const auto& f : j["frames"]) {
      if (f.value("key_frame", 0) == 1) r.klicove.push_back(r.snimku);
      ++r.snimku;
    }
  }
  return r;
}

std::string dekodujChyby(const std::string& soubor, const std::string& format) {
  Vystup v = spust({"ffmpeg", "-v", "error", "-nostdin", "-f", format, "-i", soubor, "-f", "null", "-"});
  if (v.kod != 0) return v.err + "ffmpeg skončil s kódem " + std::to_string(v.kod);
  return v.err;
}

Obraz posledniSnimek(const std::string& soubor, const std::string& format) {
  Obraz o;
  Rozbor r = rozeber(soubor, format);
  o.sirka = r.sirka;
  o.vyska = r.vyska;
  const std::string cil = soubor + ".rgb";
  Vystup v = spust({"ffmpeg", "-v", "error", "-nostdin", "-f", format, "-i", soubor, "-f", "rawvideo", "-pix_fmt",
                    "rgb24", "-update", "1", "-y", cil});
  o.chyby = v.err;
  std::ifstream f(cil, std::ios::binary);
  o.rgb.assign(std::istreambuf_iterator<char>(f), {});
  if (o.rgb.size() != static_cast<std::size_t>(o.sirka) * o.vyska * 3) o.rgb.clear();
  return o;
}

bool Obraz::jeBarva(int x, int y, std::uint32_t barva, int tolerance) const {
  if (x < 0 || y < 0 || x >= sirka || y >= vyska || rgb.empty()) return false;
  const std::size_t i = (static_cast<std::size_t>(y) * sirka + x) * 3;
  for (int k = 0; k < 3; ++k) {
    const int chtena = static_cast<int>((barva >> (16 - 8 * k)) & 0xFF);
    if (std::abs(rgb[i + k] - chtena) > tolerance) return false;
  }
  return true;
}

namespace {

std::pair<int, int> rozsahDispleju() {
  int od = 300, po = 399;
  if (const char* r = std::getenv("VORLANEX_TEST_DISPLEJE")) {
    int a = 0, b = 0;
    if (std::sscanf(r, "%d-%d", &a, &b) == 2 && a > 0 && b >= a) {
      od = a;
      po = b;
    }
  }
  return {od, po};
}

}  // namespace

XServer::XServer(int sirka, int vyska) {
  auto [od, po] = rozsahDispleju();
  // Found before fork: the child only execs.
  std::string program;
  if (const char* cesta = std::getenv("PATH")) {
    std::string_view zbyva = cesta;
    while (program.empty() && !zbyva.empty()) {
      const auto konec = zbyva.find(':');
      const std::string kandidat = std::string(zbyva.substr(0, konec)) + "/Xvfb";
      if (access(kandidat.c_str(), X_OK) == 0) program = kandidat;
      zbyva = konec == std::string_view::npos ? std::string_view{} : zbyva.substr(konec + 1);
    }
  }
  if (program.empty()) return;
  std::string rozmer = std::to_string(sirka) + "x" + std::to_string(vyska) + "x24";
  for (int n = od; n <= po && pid_ < 0; ++n) {
    if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
        std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
      continue;
    }
    // Tests running side by side take a number each under a lock of their own.
    const std::string zamek = "/tmp/.vorlanex-test-X" + std::to_string(n) + ".lock";
    int fd = open(zamek.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    std::string jmeno = ":" + std::to_string(n);
    std::vector<std::string> argv = {"Xvfb", jmeno, "-screen", "0", rozmer, "-nolisten", "tcp",
                                     "-noreset", "+extension", "RANDR"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // The server ends with the test process, even one that crashed.
    const pid_t rodic = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != rodic) _exit(127);
      int nic = open("/dev/null", O_RDWR);
      dup2(nic, 1);
      dup2(nic, 2);
      execv(program.c_str(), args.data());
      _exit(127);
    }
    if (pid < 0) {
      close(fd);
      return;
    }
    // Ready when its socket answers and the server's lock names our process; a
    // server that ended lost the number to someone else.
    bool pripraven = false;
    for (int i = 0; i < 100 && !pripraven; ++i) {
      int stav = 0;
      if (waitpid(pid, &stav, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
      long vlastnik = 0;
      lock >> vlastnik;
      if (vlastnik == pid) {
        if (Display* d = XOpenDisplay(jmeno.c_str())) {
          XCloseDisplay(d);
          pripraven = true;
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!pripraven) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
      close(fd);
      continue;
    }
    pid_ = pid;
    zamek_ = fd;
    displej_ = jmeno;
  }
  if (pid_ < 0) return;
  if (const char* d = std::getenv("DISPLAY")) {
    puvodni_ = d;
    meloPuvodni_ = true;
  }
  setenv("DISPLAY", displej_.c_str(), 1);
}

void XServer::ukonci() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

XServer::~XServer() {
  if (pid_ < 0) return;
  ukonci();
  close(zamek_);
  if (meloPuvodni_) {
    setenv("DISPLAY", puvodni_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

Vystup XServer::xrandr(const std::vector<std::string>& argumenty) const {
  std::vector<std::string> argv = {"xrandr", "-display", displej_};
  argv.insert(argv.end(), argumenty.begin(), argumenty.end());
  return spust(argv);
}

void Pohyb::namaluj(std::uint32_t barva, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  Window koren = DefaultRootWindow(d);
  GC gc = XCreateGC(d, koren, 0, nullptr);
  XSetForeground(d, gc, barva);
  XFillRectangle(d, koren, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSync(d, False);
  XFreeGC(d, gc);
  XCloseDisplay(d);
}

Pohyb::Pohyb(int periodaMs) {
  vlakno_ = std::thread([this, periodaMs] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window koren = DefaultRootWindow(d);
    const int w = DisplayWidth(d, DefaultScreen(d));
    const int h = DisplayHeight(d, DefaultScreen(d));
    GC gc = XCreateGC(d, koren, 0, nullptr);
    int krok = 0;
    const int strana = std::max(16, std::min(w, h) / 5);
    while (!konec_.load()) {
      XSetForeground(d, gc, 0x202840);
      XFillRectangle(d, koren, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      const int x = (krok * 7) % std::max(1, w - strana);
      const int y = (krok * 5) % std::max(1, h - strana);
      XSetForeground(d, gc, 0xF0C030 + static_cast<unsigned>(krok % 64));
      XFillRectangle(d, koren, gc, x, y, static_cast<unsigned>(strana), static_cast<unsigned>(strana));
      XSync(d, False);
      ++krok;
      std::this_thread::sleep_for(std::chrono::milliseconds(periodaMs));
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
  });
}

Pohyb::~Pohyb() { zastav(); }

void Pohyb::zastav() {
  konec_.store(true);
  if (vlakno_.joinable()) vlakno_.join();
}

}  // namespace snimac::test
