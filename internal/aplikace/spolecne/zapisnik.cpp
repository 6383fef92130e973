#include "aplikace/spolecne/zapisnik.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <future>
#include <thread>

#include "cesty/cesty.hpp"
#include "portal/stav.hpp"
#include "verze/verze.hpp"
#include "zaklad/json.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"

namespace aplikace {

namespace fs = std::filesystem;

namespace {

// Empty when the folder is there (made with mode 0700 when it was not); else why it is not.
std::string zalozSlozku(const std::string& slozka) {
  std::error_code e;
  if (fs::is_directory(slozka, e)) return {};
  fs::create_directories(slozka, e);
  if (e) return zaklad::chybaCisla(e.value()).text();
  ::chmod(slozka.c_str(), 0700);
  return {};
}

// The log's descriptor for the fatal-signal report; -1 without one.
std::atomic<int> souborPadu{-1};

void priPadu(int signal) {
  const int fd = souborPadu.load();
  if (fd >= 0) {
    char zprava[64];
    std::size_t n = 0;
    for (const char* c = "vorlanex: pád, signál "; *c; ++c) zprava[n++] = *c;
    char cislo[8];
    int k = 0;
    for (int s = signal; s > 0 && k < 8; s /= 10) cislo[k++] = static_cast<char>('0' + s % 10);
    while (k > 0) zprava[n++] = cislo[--k];
    zprava[n++] = '\n';
    [[maybe_unused]] auto w = ::write(fd, zprava, n);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A fatal signal leaves one unstamped line in the log itself: the stamping task dies with the
// process, so nothing sent through the pipe at that moment would arrive.
void nastavHlaseniPadu(int soubor) {
  souborPadu.store(soubor);
  struct sigaction sa {};
  sa.sa_handler = priPadu;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    if (::sigaction(s, &sa, nullptr) != 0) {
      zaklad::loguj("⚠ hlášení pádů se nepodařilo zapnout: {}", std::strerror(errno));
      return;
    }
  }
}

// Opens the log for appending: its descriptor, -1 when it cannot be opened (errno says why; a
// refused access among them, which no moving aside mends), -2 when something other than a regular
// file stands there (opened without blocking: a pipe must not hold the start).
int otevriLog(const std::string& cesta) {
  const int fd = ::open(cesta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return errno == ELOOP || errno == EISDIR || errno == ENXIO ? -2 : -1;
  struct stat s {};
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    ::close(fd);
    return -2;
  }
  return fd;
}

}  // namespace

std::string slozkaZapisniku(std::string_view profil) {
  if (!profil.empty()) return std::string(profil);
  auto s = cesty::StavUzivatele();
  return s ? *s : std::string();
}

void oreZapisnik(const std::string& cesta, std::uintmax_t limit) {
  if (cesta.empty()) return;
  const int fd = ::open(cesta.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  zaklad::oreProtokol(fd, limit);
  ::close(fd);
}

std::function<void()> zapisnik(const std::string& slozka, std::string* proc) {
  const auto nic = [] {};
  const auto bez = [&](std::string p) {
    if (proc) *proc = std::move(p);
    return nic;
  };
  if (slozka.empty()) return bez("složka pro log není známá (není nastavená HOME ani XDG_STATE_HOME)");
  if (auto chyba = zalozSlozku(slozka); !chyba.empty()) return bez(fmt::format("složka {}: {}", slozka, chyba));
  const std::string cesta = (fs::path(slozka) / "aplikace.log").string();
  std::string odlozeno;
  int soubor = otevriLog(cesta);
  int chyba = errno;
  if (soubor == -2) {
    // A pipe, a folder or a link in the log's place: kept aside, and a new log takes the name.
    if (auto kam = zaklad::odlozStranou(cesta)) {
      odlozeno = *kam;
      soubor = otevriLog(cesta);
      chyba = errno;
    }
  }
  if (soubor < 0) {
    return bez(fmt::format(
        "{}: {}", cesta,
        soubor == -2 ? std::string("na jeho místě je něco jiného než soubor") : zaklad::chybaCisla(chyba).text()));
  }
  nastavHlaseniPadu(soubor);
  // What the user must see when the start fails still reaches the terminal it was started from.
  zaklad::zachovejTerminal();
  const auto prvni = [odlozeno] {
    zaklad::loguj("── spuštění, verze {} ──", verze::Popis());
    if (!odlozeno.empty()) zaklad::loguj("⚠ na místě logu nebyl obyčejný soubor; je odložen jako {}", odlozeno);
  };
  int roura[2];
  if (::pipe2(roura, O_CLOEXEC) != 0) {
    ::dup2(soubor, 2);
    ::dup2(soubor, 1);
    prvni();
    return [soubor] {
      souborPadu.store(-1);
      ::close(soubor);
    };
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(roura[1], 2);
  ::dup2(roura[1], 1);
  ::close(roura[1]);
  auto hotovo = std::make_shared<std::promise<void>>();
  auto dobehlo = hotovo->get_future().share();
  std::thread([cteni = roura[0], soubor, hotovo] {
    zaklad::razitkuj(cteni, soubor, zaklad::znackaDataACasu);
    ::close(cteni);
    hotovo->set_value();
  }).detach();
  prvni();
  return [dobehlo, soubor] {
    std::fflush(stdout);
    std::fflush(stderr);
    // The pipe's last write ends are 1 and 2: point them at the file itself, so the stamping task
    // reads to the end and later output (static destructors) still lands in the log.
    ::dup2(soubor, 2);
    ::dup2(soubor, 1);
    // A child that outlives us may still hold the pipe: wait a while, not for ever.
    dobehlo.wait_for(std::chrono::seconds(2));
    souborPadu.store(-1);
  };
}

ZnamkaBehu znamkaBehu(const std::string& slozka, zaklad::Hodiny& hodiny) {
  ZnamkaBehu z{[] {}, false};
  if (slozka.empty()) return z;
  const std::string cesta = (fs::path(slozka) / "bezi.znamka").string();
  std::error_code e;
  z.byla = fs::exists(fs::symlink_status(cesta, e));
  if (!zalozSlozku(slozka).empty()) return z;
  if (!zaklad::zapisAtomicky(cesta, zaklad::rfc3339(zaklad::tedCas(hodiny), true), 0600)) return z;
  z.odstran = [cesta] {
    std::error_code e;
    fs::remove(cesta, e);
  };
  return z;
}

std::string cestaProfilu(std::string_view profil) {
  if (profil.empty()) return {};
  std::error_code e;
  // The same folder written relatively or absolutely, or through a link, is one text.
  auto cesta = fs::weakly_canonical(fs::absolute(fs::path(profil), e), e);
  return e ? std::string(profil) : cesta.string();
}

std::string jmenoProfilu(std::string_view profil) {
  const std::string text = cestaProfilu(profil);
  if (text.empty()) return {};
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return fmt::format("profil-{:08x}", h);
}

std::string jmenoInstance(std::string_view profil) {
  std::string jmeno(ZacatekJmenaInstance);
  if (profil.empty()) return jmeno;
  return jmeno + "." + jmenoProfilu(profil);
}

Instance jedinaInstance(std::string_view jmeno, std::string slozka) {
  auto bez = [](const std::string& proc) {
    zaklad::loguj("⚠ zámek jediné instance nevznikl: {}", proc);
    return Instance{[] {}, true};
  };
  if (slozka.empty()) {
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    if (!r || *r != '/') return bez("XDG_RUNTIME_DIR není nastavená");
    slozka = r;
  }
  const std::string cesta = fmt::format("{}/{}.zamek", slozka, jmeno);
  const int fd = ::open(cesta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return bez(fmt::format("{}: {}", cesta, std::strerror(errno)));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int chyba = errno;
    ::close(fd);
    if (chyba == EWOULDBLOCK) return Instance{[] {}, false};
    return bez(fmt::format("{}: {}", cesta, std::strerror(chyba)));
  }
  return Instance{[fd] { ::close(fd); }, true};
}

void presunData(const std::string& stara, const std::string& nova) {
  std::error_code e;
  if (!fs::is_directory(fs::symlink_status(stara, e))) return;
  const auto stav = fs::symlink_status(nova, e);
  // Only a folder reported missing: any other trouble looking at it leaves both alone.
  if (stav.type() != fs::file_type::not_found) return;
  fs::rename(stara, nova, e);
  if (e) zaklad::loguj("⚠ složku {} nešlo přejmenovat na {}: {}", stara, nova, e.message());
}

void presunAplikace(std::string_view profil) {
  if (!profil.empty()) return;
  auto stara = cesty::StaraDataUzivatele();
  auto nova = cesty::DataUzivatele();
  if (stara && nova) presunData(*stara, *nova);
}

std::vector<std::string> presunZapisnik(const std::string& stara, const std::string& nova) {
  std::vector<std::string> chyby;
  std::error_code e;
  if (stara.empty() || nova.empty() || !fs::is_directory(fs::symlink_status(stara, e))) return chyby;
  if (fs::equivalent(stara, nova, e)) return chyby;  // the state folder is the settings folder
  const auto presun = [&](const std::string& cesta) {
    if (auto r = zaklad::presunDoSlozky(cesta, nova); !r) {
      chyby.push_back(fmt::format("⚠ {} se nepodařilo přesunout do {}: {}", cesta, nova, r.error().text()));
    }
  };
  for (fs::directory_iterator it(stara, e), konec; !e && it != konec; it.increment(e)) {
    const std::string jmeno = it->path().filename().string();
    if (jmeno == "aplikace.log" || jmeno.starts_with("aplikace.log.")) presun(it->path().string());
  }
  const std::string znamka = (fs::path(stara) / "bezi.znamka").string();
  if (fs::exists(fs::symlink_status(znamka, e))) {
    // Either marker says the same: a run that did not end normally.
    if (fs::exists(fs::symlink_status(fs::path(nova) / "bezi.znamka", e))) {
      fs::remove(znamka, e);
    } else {
      presun(znamka);
    }
  }
  return chyby;
}

std::string hodnotaPrepinace(const std::vector<std::string>& argumenty, std::string_view jmeno) {
  for (std::size_t i = 0; i < argumenty.size(); ++i) {
    const std::string& a = argumenty[i];
    if (a == jmeno) {
      if (i + 1 < argumenty.size()) return argumenty[i + 1];
      continue;
    }
    if (a.size() > jmeno.size() && a.starts_with(jmeno) && a[jmeno.size()] == '=') return a.substr(jmeno.size() + 1);
  }
  return {};
}

}  // namespace aplikace
