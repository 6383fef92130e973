#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "roura/roura.hpp"
#include "zaklad/log.hpp"
#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"
#include "zaklad/ulohy.hpp"

namespace roura {

namespace {

constexpr std::size_t CteciBuffer = 64u << 10;
constexpr int NejvyseInstanci = 255;

// Who is on the other end of a connection, as the kernel recorded it at connect().
std::optional<Volajici> kdoVola(int fd) {
  ucred c{};
  socklen_t d = sizeof c;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &d) != 0) return std::nullopt;
  Volajici v{c.pid, c.uid, c.gid, {}};
  std::vector<gid_t> sk(64);
  for (int pokus = 0; pokus < 4; ++pokus) {
    socklen_t delka = static_cast<socklen_t>(sk.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, sk.data(), &delka) == 0) {
      sk.resize(delka / sizeof(gid_t));
      v.Skupiny = std::move(sk);
      return v;
    }
    if (errno != ERANGE) return std::nullopt;
    sk.resize(delka / sizeof(gid_t) + 1);
  }
  return std::nullopt;
}

// The socket's folder must be ours and writable by nobody else, or someone could put their own
// socket in our place.
zaklad::Vysledek<void> pripravSlozku(const std::string& slozka) {
  if (::mkdir(slozka.c_str(), 0755) != 0 && errno != EEXIST) {
    return zaklad::selhani(
        zaklad::obalf(zaklad::chybaCisla(errno), "složka {}: {}", slozka, zaklad::chybaCisla(errno).text()));
  }
  struct stat st {};
  if (::lstat(slozka.c_str(), &st) != 0) {
    return zaklad::selhani(
        zaklad::obalf(zaklad::chybaCisla(errno), "složka {}: {}", slozka, zaklad::chybaCisla(errno).text()));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return zaklad::selhani(zaklad::chybaf("složka {} nepatří službě nebo do ní smí zapisovat i jiní", slozka));
  }
  return zaklad::ok();
}

bool naplnAdresu(sockaddr_un& a, const std::string& cesta) {
  a.sun_family = AF_UNIX;
  if (cesta.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, cesta.c_str(), cesta.size() + 1);
  return true;
}

using Hodiny = std::chrono::steady_clock;

// An answer that needs no request: sent without waiting (a fresh socket has room for it).
void odmitni(int fd, std::string_view text) {
  const std::string odpoved = zakodujOdpoved(Odpoved{false, std::string(text), std::nullopt}) + "\n";
  [[maybe_unused]] auto n = ::send(fd, odpoved.data(), odpoved.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

}  // namespace

struct Server::Stav {
  std::string jmeno;
  ObsluhaVolajiciho obsluha;
  MezeServeru meze;
  std::mutex zamekPoctu;
  std::size_t otevreno = 0;                // connections being served
  std::map<uid_t, std::size_t> uzivatelu;  // of them per user

  // A caller the kernel could not name counts as one user of its own, never as root.
  static uid_t uzivatel(const std::optional<Volajici>& v) { return v ? v->Uid : static_cast<uid_t>(-1); }
  // Takes a place for a connection of `v`, or says there is none.
  bool zaberMisto(const std::optional<Volajici>& v) {
    std::lock_guard l(zamekPoctu);
    const uid_t kdo = uzivatel(v);
    const bool root = kdo == 0;
    const std::size_t strop =
        root ? meze.nejvyseSpojeni : meze.nejvyseSpojeni - std::min(meze.rezervaRoota, meze.nejvyseSpojeni);
    if (otevreno >= strop) return false;
    const auto it = uzivatelu.find(kdo);
    if (!root && (it == uzivatelu.end() ? 0 : it->second) >= meze.naUzivatele) return false;
    ++otevreno;
    ++uzivatelu[kdo];
    return true;
  }
  void uvolniMisto(const std::optional<Volajici>& v) {
    std::lock_guard l(zamekPoctu);
    --otevreno;
    const uid_t kdo = uzivatel(v);
    if (--uzivatelu[kdo] == 0) uzivatelu.erase(kdo);
  }
  std::mutex zamek;  // one request at a time through the handler
  int naslouchani = -1;
  int konec = -1;  // eventfd: readable once the server stops
  std::atomic<bool> zastaveno{false};
  std::jthread prijimani;

  zaklad::SkupinaUloh spojeni;  // one task per connection

  ~Stav() {
    if (naslouchani >= 0) ::close(naslouchani);
    if (konec >= 0) ::close(konec);
  }

  bool konci() const { return zastaveno.load(); }

  enum class Cekani { pripraveno, konec, pozde };
  // Waits until `fd` is ready for `udalost`, the server stops (when `iKonec`) or `doKdy` passes.
  Cekani pockej(int fd, short udalost, Hodiny::time_point doKdy, bool iKonec = true) const {
    pollfd p[2] = {{fd, udalost, 0}, {konec, POLLIN, 0}};
    for (;;) {
      const auto zbyva = std::chrono::ceil<std::chrono::milliseconds>(doKdy - Hodiny::now());
      if (zbyva.count() <= 0) return Cekani::pozde;
      const int n = ::poll(p, iKonec ? 2 : 1, static_cast<int>(std::min<std::int64_t>(zbyva.count(), 60'000)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Cekani::konec;
      if (p[0].revents != 0) return Cekani::pripraveno;
      if (iKonec && p[1].revents != 0) return Cekani::konec;
    }
  }

  void prijimej(std::stop_token) {
    int chybZaSebou = 0;
    for (;;) {
      // A client that connected together with the stop is still served.
      pollfd p[2] = {{naslouchani, POLLIN, 0}, {konec, POLLIN, 0}};
      const int n = ::poll(p, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0 && (p[0].revents & POLLIN)) {
        const int fd = ::accept4(naslouchani, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          chybZaSebou = 0;
          // Every connection holds a task until it is served: beyond the caps, callers are turned
          // away at once instead of piling up.
          auto kdo = kdoVola(fd);
          if (!zaberMisto(kdo)) {
            odmitni(fd, ChybaPlno);
            continue;
          }
          spust(fd, std::move(kdo));
          continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      }
      if (konci()) return;
      // The next connection cannot be taken: try once more after a second, then give up.
      if (++chybZaSebou >= 2) {
        zaklad::loguj("⚠ roura {}: další spojení nejde přijmout, roura končí", jmeno);
        return;
      }
      pollfd s{konec, POLLIN, 0};
      if (::poll(&s, 1, 1000) > 0) return;
    }
  }

  void spust(int fd, std::optional<Volajici> kdo) {
    spojeni.spust([this, fd, kdo = std::move(kdo)] { obsluz(fd, kdo); });
  }

  // `v`: who connected, as the kernel recorded it at connect().
  void obsluz(int fd, const std::optional<Volajici>& v) {
    struct Odchod {
      Stav& s;
      const std::optional<Volajici>& v;
      ~Odchod() { s.uvolniMisto(v); }
    } odchod{*this, v};
    // The whole request line must come within the time limit, however it trickles in.
    const auto doKdy = Hodiny::now() + meze.lhuta;
    if (!v || !smiVolat(*v)) {
      if (v) zaklad::loguj("⚠ roura: proces {} (uid {}) službu ovládat nesmí", v->Pid, v->Uid);
      ::close(fd);
      return;
    }
    // One line: up to and including the first line feed, from at most 1 MiB.
    std::string radek;
    std::vector<char> buf(CteciBuffer);
    bool celyRadek = false;
    while (!celyRadek && radek.size() < NejvyseRadek) {
      const Cekani c = pockej(fd, POLLIN, doKdy);
      if (c == Cekani::pozde) {
        zaklad::loguj("⚠ roura: proces {} neposlal požadavek včas, spojení končí", v->Pid);
        odmitni(fd, ChybaPozde);
        return;
      }
      if (c == Cekani::konec) {
        ::close(fd);
        return;
      }
      const ssize_t n = ::read(fd, buf.data(), std::min(buf.size(), NejvyseRadek - radek.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const std::string_view kus(buf.data(), static_cast<std::size_t>(n));
      if (const auto lf = kus.find('\n'); lf != std::string_view::npos) {
        radek.append(kus.substr(0, lf + 1));
        celyRadek = true;
      } else {
        radek.append(kus);
      }
    }
    if (radek.empty()) {
      ::close(fd);
      return;
    }
    Odpoved o;
    if (auto p = ctiPozadavek(radek); !p) {
      o = Odpoved{false, "nesrozumitelný požadavek", std::nullopt};
    } else {
      std::lock_guard l(zamek);
      const Volajici& kdo = *v;
      o = vyrid([&](const std::string& druh, const std::string& data) { return obsluha(kdo, druh, data); }, p->Verze,
                p->Druh, p->Data);
    }
    const std::string text = zakodujOdpoved(o) + "\n";
    std::size_t hotovo = 0;
    // A caller that does not read its answer is let go after the time limit, or a second after a stop.
    const auto doOdpovedi = Hodiny::now() + meze.lhuta;
    while (hotovo < text.size()) {
      if (konci()) {
        if (pockej(fd, POLLOUT, std::min(doOdpovedi, Hodiny::now() + std::chrono::seconds(1)), false) !=
            Cekani::pripraveno) {
          break;
        }
      } else if (const Cekani c = pockej(fd, POLLOUT, doOdpovedi); c == Cekani::pozde) {
        break;
      } else if (c == Cekani::konec) {
        continue;
      }
      const ssize_t n = ::send(fd, text.data() + hotovo, text.size() - hotovo, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      hotovo += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
};

Server::Server(std::string jmeno, Obsluha obsluha, MezeServeru meze)
    : Server(std::move(jmeno),
             ObsluhaVolajiciho([o = std::move(obsluha)](const Volajici&, const std::string& druh,
                                                        const std::string& data) { return o(druh, data); }),
             meze) {}

Server::Server(std::string jmeno, ObsluhaVolajiciho obsluha, MezeServeru meze) : stav_(std::make_shared<Stav>()) {
  stav_->jmeno = std::move(jmeno);
  stav_->obsluha = std::move(obsluha);
  stav_->meze = meze;
}

Server::~Server() { Zastav(); }

zaklad::Vysledek<void> Server::Spust() {
  auto& s = *stav_;
  auto selhalo = [&](const zaklad::Chyba& c) {
    return zaklad::selhani(zaklad::obalf(c, "rouru {} nejde vystavit: {}", s.jmeno, c.text()));
  };
  if (s.naslouchani >= 0) return selhalo(zaklad::Chyba("už je vystavená"));
  sockaddr_un adresa{};
  if (!naplnAdresu(adresa, s.jmeno)) return selhalo(zaklad::Chyba("cesta je příliš dlouhá"));
  const auto lomitko = s.jmeno.rfind('/');
  if (lomitko != std::string::npos && lomitko > 0) {
    if (auto r = pripravSlozku(s.jmeno.substr(0, lomitko)); !r) return selhalo(r.error());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return selhalo(zaklad::chybaCisla(errno));
  auto konec = [&](const zaklad::Chyba& c) {
    ::close(fd);
    return selhalo(c);
  };
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresa), sizeof adresa) != 0) {
    if (errno != EADDRINUSE) return konec(zaklad::chybaCisla(errno));
    // A socket file is there: served by a live process, or left behind by one that died.
    struct stat st {};
    if (::lstat(s.jmeno.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return konec(zaklad::chybaCisla(EADDRINUSE));
    const int zkouska = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool zije = zkouska >= 0 && ::connect(zkouska, reinterpret_cast<sockaddr*>(&adresa), sizeof adresa) == 0;
    if (zkouska >= 0) ::close(zkouska);
    if (zije) return konec(zaklad::Chyba("rouru už drží jiný proces"));
    ::unlink(s.jmeno.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&adresa), sizeof adresa) != 0) return konec(zaklad::chybaCisla(errno));
  }
  // Anyone may connect; who may be served is decided per connection.
  if (::chmod(s.jmeno.c_str(), 0666) != 0 || ::listen(fd, NejvyseInstanci) != 0) {
    const int e = errno;
    ::unlink(s.jmeno.c_str());
    return konec(zaklad::chybaCisla(e));
  }
  s.konec = ::eventfd(0, EFD_CLOEXEC);
  if (s.konec < 0) {
    const int e = errno;
    ::unlink(s.jmeno.c_str());
    return konec(zaklad::chybaCisla(e));
  }
  s.naslouchani = fd;
  s.prijimani = std::jthread([&s](std::stop_token t) { s.prijimej(std::move(t)); });
  return zaklad::ok();
}

void Server::Zastav() {
  auto& s = *stav_;
  if (s.naslouchani < 0 || s.zastaveno.exchange(true)) return;
  const std::uint64_t jedna = 1;
  [[maybe_unused]] auto n = ::write(s.konec, &jedna, sizeof jedna);
  if (s.prijimani.joinable()) s.prijimani.join();
  s.spojeni.zastav();
  ::unlink(s.jmeno.c_str());
}

}  // namespace roura
