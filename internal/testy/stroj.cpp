/*
 * Drives a peer that runs as a separate Python process. Commands go to its standard input as JSON,
 * one object per line, and its reports come back the same way on its standard output. The thread
 * `ctenar_` turns each report into a `Zaznam` appended to `zaznamy_` under `m_`, and the waiting
 * methods test conditions over that whole list. Commands that give an id take it from `dalsiId_`,
 * and the matching report is found by that id.
 */
#include "testy/stroj.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "testy/https.hpp"

extern char** environ;

namespace testy {

namespace {

std::string hex(zaklad::Pohled data) {
  static constexpr char cifry[] = "0123456789abcdef";
  std::string s;
  s.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    s += cifry[b >> 4];
    s += cifry[b & 15];
  }
  return s;
}

zaklad::Bajty zHex(const std::string& s) {
  zaklad::Bajty b;
  // Takes two digits at a time, so "0aff" gives 10 and 255, and an odd last digit is dropped. The
  // digits must be hex, since `std::stoi` throws when it finds none.
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Runs a program with an argument vector and waits for it; its exit code, or -1.
int spust(std::vector<std::string> argv) {
  std::vector<char*> p;
  // The pointers lead into the strings of `argv`, which must not change until the program has been
  // spawned.
  for (auto& a : argv) p.push_back(a.data());
  p.push_back(nullptr);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_addopen(&akce, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&akce, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, p[0], &akce, nullptr, p.data(), environ);
  posix_spawn_file_actions_destroy(&akce);
  // posix_spawnp returns the error number itself instead of setting errno. A program ended by a
  // signal has no exit code and also gives -1 below.
  if (r != 0) return -1;
  int stav = 0;
  if (waitpid(pid, &stav, 0) != pid || !WIFEXITED(stav)) return -1;
  return WEXITSTATUS(stav);
}

}  // namespace

const std::string& proudH264() {
  // The folder goes with the program.
  struct Slozka {
    std::string cesta;
    ~Slozka() {
      std::error_code e;
      if (!cesta.empty()) std::filesystem::remove_all(cesta, e);
    }
  };
  // Both statics are set up once per process, and later calls return the same path. A failure is
  // kept as well: ffmpeg is not tried again.
  static Slozka slozka;
  static const std::string cesta = [] {
    char sablona[] = "/tmp/vorlanex-h264-XXXXXX";
    if (!mkdtemp(sablona)) return std::string();
    // Noted before ffmpeg runs, so the folder is removed at exit even when ffmpeg fails. mkdtemp
    // has by now replaced the X's in `sablona` in place.
    slozka.cesta = sablona;
    std::string soubor = slozka.cesta + "/proud.h264";
    const int r = spust({"ffmpeg",    "-hide_banner", "-loglevel",    "error",
                         "-f",        "lavfi",        "-i",           "testsrc=size=320x240:rate=30",
                         "-frames:v", "60",           "-c:v",         "libx264",
                         "-preset",   "ultrafast",    "-tune",        "zerolatency",
                         "-g",        "30",           "-bf",          "0",
                         "-pix_fmt",  "yuv420p",      "-x264-params", "aud=1",
                         "-f",        "h264",         soubor});
    return r == 0 ? soubor : std::string();
  }();
  return cesta;
}

SkriptovanyStroj::SkriptovanyStroj(const std::string& sluzba, const std::string& relace, const std::string& klic,
                                   const std::vector<std::string>& adresy) {
  // A peer that died must not take the test down with it on the next command.
  signal(SIGPIPE, SIG_IGN);
  int dovnitr[2], ven[2];
  // Close-on-exec keeps the pipe ends out of other child processes; a stray copy of the write end
  // would hide the end of input from the peer. The copies made below as descriptors 0 and 1 lose
  // the flag. When a pipe fails, the descriptors and `pid_` stay -1, which `prikaz` and the
  // destructor allow for.
  if (pipe2(dovnitr, O_CLOEXEC) != 0) return;
  if (pipe2(ven, O_CLOEXEC) != 0) {
    close(dovnitr[0]);
    close(dovnitr[1]);
    return;
  }
  std::vector<std::string> argv = {"/usr/bin/python3", TESTY_STROJ_PY, "--sluzba", sluzba,     "--relace", relace,
                                   "--klic",           klic,           "--ca",     souborCA(), "--h264",   proudH264()};
  for (const auto& a : adresy) argv.insert(argv.end(), {"--adresa", a});
  std::vector<char*> p;
  for (auto& a : argv) p.push_back(a.data());
  p.push_back(nullptr);
  posix_spawn_file_actions_t akce;
  posix_spawn_file_actions_init(&akce);
  posix_spawn_file_actions_adddup2(&akce, dovnitr[0], 0);
  posix_spawn_file_actions_adddup2(&akce, ven[1], 1);
  if (posix_spawn(&pid_, p[0], &akce, nullptr, p.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&akce);
  // The peer has its own copies. If this process kept `ven[1]` open, the reader would not see the
  // end of output when the peer exits. After a failed spawn it sees that end at once.
  close(dovnitr[0]);
  close(ven[1]);
  vstup_ = dovnitr[1];
  vystup_ = ven[0];
  // Started last, because the thread reads `vystup_` without a lock.
  ctenar_ = std::thread([this] { ctiVystup(); });
}

SkriptovanyStroj::~SkriptovanyStroj() {
  // Closing its input is how the peer is told to end; it then has 100 rounds of 50 ms, about 5
  // seconds, before it is killed.
  if (vstup_ >= 0) close(vstup_);
  if (pid_ > 0) {
    // Give it time to close its connection, then make sure it is gone.
    for (int i = 0; i < 100; ++i) {
      int stav;
      if (waitpid(pid_, &stav, WNOHANG) == pid_) {
        // Once waited for, the id may go to another process, so it must not be signalled again.
        pid_ = -1;
        break;
      }
      usleep(50'000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The peer must be gone first, as its exit is what ends the blocking read. `vystup_` is closed
  // only after the join, so the thread can't read from a closed or reused descriptor.
  if (ctenar_.joinable()) ctenar_.join();
  if (vystup_ >= 0) close(vystup_);
}

void SkriptovanyStroj::ctiVystup() {
  // Holds the start of a line whose end hasn't come yet, as one read may bring several lines or
  // part of one.
  std::string zbytek;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(vystup_, buf, sizeof buf);
    if (n <= 0) return;
    zbytek.append(buf, static_cast<std::size_t>(n));
    std::size_t konec;
    while ((konec = zbytek.find('\n')) != std::string::npos) {
      const std::string radek = zbytek.substr(0, konec);
      zbytek.erase(0, konec + 1);
      // Parses without exceptions; a line that is not a JSON object is skipped.
      const auto j = nlohmann::json::parse(radek, nullptr, false);
      if (j.is_discarded() || !j.is_object()) continue;
      Zaznam z;
      z.u = j.value("u", "");
      z.kanal = j.value("kanal", "");
      z.stav = j.value("stav", "");
      z.data = zHex(j.value("hex", ""));
      z.t = j.value("t", 0.0);
      z.poradi = j.value("poradi", std::int64_t{-1});
      z.klic = j.value("klic", false);
      z.delka = j.value("delka", std::int64_t{0});
      // `value` would throw on an id of null, so the type is checked first and anything but an
      // integer leaves -1.
      if (j.contains("id") && j["id"].is_number_integer()) z.id = j["id"].get<std::int64_t>();
      z.pocet = j.value("pocet", std::int64_t{-1});
      z.text = j.value("text", "");
      std::lock_guard l(m_);
      zaznamy_.push_back(std::move(z));
      cv_.notify_all();
    }
  }
}

// A pipe may take only part of a long line, hence the loop. With SIGPIPE ignored, a dead peer
// makes the write fail and the command is dropped silently; the caller notices when its wait runs
// out. Neither this nor `dalsiId_` is locked, so commands must come from one thread at a time.
void SkriptovanyStroj::prikaz(const std::string& json) {
  const std::string radek = json + "\n";
  std::size_t hotovo = 0;
  while (vstup_ >= 0 && hotovo < radek.size()) {
    const ssize_t n = write(vstup_, radek.data() + hotovo, radek.size() - hotovo);
    if (n <= 0) return;
    hotovo += static_cast<std::size_t>(n);
  }
}

void SkriptovanyStroj::naOhlaseni(const std::vector<zaklad::Bajty>& zpravy) {
  nlohmann::json j = {{"c", "odpovedi"}, {"hex", nlohmann::json::array()}};
  for (const auto& z : zpravy) j["hex"].push_back(hex(z));
  prikaz(j.dump());
}

void SkriptovanyStroj::klicNaZadost(bool ano) { prikaz(nlohmann::json{{"c", "klic_na_zadost"}, {"ano", ano}}.dump()); }

std::int64_t SkriptovanyStroj::snimky(int pocet, int fps, const std::vector<std::uint32_t>& vynechat) {
  // Ids start at 1, so they can't match records without an id, which carry -1.
  const std::int64_t id = dalsiId_++;
  prikaz(nlohmann::json{{"c", "snimky"}, {"pocet", pocet}, {"fps", fps}, {"vynechat", vynechat}, {"id", id}}.dump());
  return id;
}

std::int64_t SkriptovanyStroj::posli(const std::string& kanal, zaklad::Pohled data) {
  const std::int64_t id = dalsiId_++;
  prikaz(nlohmann::json{{"c", "posli"}, {"kanal", kanal}, {"hex", hex(data)}, {"id", id}}.dump());
  return id;
}

std::int64_t SkriptovanyStroj::opakuj(const std::string& kanal, zaklad::Pohled data, int pocet,
                                      std::optional<int> cislovat) {
  const std::int64_t id = dalsiId_++;
  nlohmann::json j{{"c", "opakuj"}, {"kanal", kanal}, {"hex", hex(data)}, {"pocet", pocet}, {"id", id}};
  // Byte 0 is a valid place for the number, so the key is left out, not sent as 0, when no
  // numbering is wanted.
  if (cislovat) j["cislovat"] = *cislovat;
  prikaz(j.dump());
  return id;
}

std::int64_t SkriptovanyStroj::zavri(const std::string& kanal) {
  const std::int64_t id = dalsiId_++;
  prikaz(nlohmann::json{{"c", "zavri"}, {"kanal", kanal}, {"id", id}}.dump());
  return id;
}

std::int64_t SkriptovanyStroj::kanaly(const std::string& nazev, int pocet, bool zavrit) {
  const std::int64_t id = dalsiId_++;
  prikaz(nlohmann::json{{"c", "kanaly"}, {"label", nazev}, {"pocet", pocet}, {"zavrit", zavrit}, {"id", id}}.dump());
  return id;
}

std::int64_t SkriptovanyStroj::kanalyBezResetu(const std::string& nazev, int pocet) {
  const std::int64_t id = dalsiId_++;
  prikaz(nlohmann::json{{"c", "kanaly"}, {"label", nazev}, {"pocet", pocet}, {"bez_resetu", true}, {"id", id}}.dump());
  return id;
}

std::int64_t SkriptovanyStroj::znovuNaProudu(const std::string& nazev) {
  const std::int64_t id = dalsiId_++;
  prikaz(nlohmann::json{{"c", "znovu"}, {"label", nazev}, {"id", id}}.dump());
  return id;
}

std::int64_t SkriptovanyStroj::pockejNaKanaly(std::int64_t id, zaklad::Trvani max) {
  // Zero is a real result, meaning that none ended closed, so -1 marks "not yet" and any count
  // from 0 up ends the wait.
  std::int64_t pocet = -1;
  // The count tells the caller whether it came.
  static_cast<void>(pockej(
      [&](const std::vector<Zaznam>& zz) {
        for (const Zaznam& z : zz) {
          if (z.u == "kanaly" && z.id == id) pocet = z.pocet;
        }
        return pocet >= 0;
      },
      max));
  return pocet;
}

void SkriptovanyStroj::konec() { prikaz(R"({"c":"konec"})"); }

// `podminka` is tested at once and again after new records, so what came before the call counts
// too. It runs with `m_` held and must not call `zaznamy`, `zpravy` or another wait, which would
// lock `m_` again. On timeout the result is that of a last test.
bool SkriptovanyStroj::pockej(const std::function<bool(const std::vector<Zaznam>&)>& podminka, zaklad::Trvani max) {
  std::unique_lock l(m_);
  return cv_.wait_for(l, max, [&] { return podminka(zaznamy_); });
}

bool SkriptovanyStroj::pockejNaHotovo(std::int64_t id, zaklad::Trvani max) {
  return pockej(
      [id](const std::vector<Zaznam>& zz) {
        for (const Zaznam& z : zz) {
          if (z.u == "hotovo" && z.id == id) return true;
        }
        return false;
      },
      max);
}

bool SkriptovanyStroj::pockejNaZpravy(const std::string& kanal, std::size_t n, zaklad::Trvani max) {
  return pockej(
      [&](const std::vector<Zaznam>& zz) {
        // Counts from the start of the session, not from this call: to wait for 2 more after 3
        // have come, pass 5.
        std::size_t k = 0;
        for (const Zaznam& z : zz) k += z.u == "zprava" && z.kanal == kanal;
        return k >= n;
      },
      max);
}

std::vector<SkriptovanyStroj::Zaznam> SkriptovanyStroj::zaznamy() const {
  std::lock_guard l(m_);
  return zaznamy_;
}

std::vector<SkriptovanyStroj::Zaznam> SkriptovanyStroj::zpravy(const std::string& kanal) const {
  std::vector<Zaznam> v;
  std::lock_guard l(m_);
  for (const Zaznam& z : zaznamy_) {
    if (z.u == "zprava" && z.kanal == kanal) v.push_back(z);
  }
  return v;
}

}  // namespace testy
