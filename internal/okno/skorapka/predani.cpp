/*
 * Carries a link, or a bare request to come up, from a later start of the program to the running
 * one, and holds both ends of that exchange. On the receiving side the loop calls prijmi for new
 * connections and cti for readable ones, cti gathers bytes until a block is whole, and zavri is
 * where a registered connection gets its one-byte answer and leaves the map. The map is shared
 * without a lock, so these calls belong on one thread. The sending side, predejOdkaz, blocks its
 * caller under a single deadline for sending and for the answer.
 */
#include "okno/skorapka/predani.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zaklad/utf8.hpp"

namespace okno {

namespace {

constexpr std::size_t Hlavicka = 8;  // kind and length, both u32 little-endian

// Bytes are read as unsigned, since a plain char may be negative and would smear its sign over the
// higher bits. The top byte is widened before its shift so it cannot run into an int's sign bit.
// Bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t ctiU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void pisU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::optional<sockaddr_un> adresa(const std::string& cesta) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The test is >= so that one byte remains for the terminating zero, which the zeroed structure
  // already provides. A longer path is refused, as a cut one would name a different socket.
  if (cesta.empty() || cesta.size() >= sizeof a.sun_path) return std::nullopt;
  std::memcpy(a.sun_path, cesta.data(), cesta.size());
  return a;
}

// Whether a live process listens at the address.
bool nekdoPosloucha(const sockaddr_un& a) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool ano = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ano;
}

}  // namespace

std::string cestaPredani(std::string_view jmeno) {
  const char* beh = std::getenv("XDG_RUNTIME_DIR");
  // The empty path is turned down by adresa, so without a runtime folder both opening and handing
  // over fail cleanly before any socket is made.
  if (!beh || !*beh) return {};
  return fmt::format("{}/{}.okno", beh, jmeno);
}

std::optional<std::string> naUtf16(std::string_view utf8) {
  if (!zaklad::platneUtf8(utf8)) return std::nullopt;
  std::string v;
  // The low byte is written first whatever the machine's own byte order: "a" becomes 61 00.
  for (const char16_t u : zaklad::naUtf16(utf8)) {
    v.push_back(static_cast<char>(u & 0xFF));
    v.push_back(static_cast<char>(u >> 8));
  }
  return v;
}

std::optional<std::string> zUtf16(std::string_view b) {
  std::string v;
  const std::size_t n = b.size() / 2;
  auto jednotka = [&b](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[2 * i])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[2 * i + 1])) << 8);
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = jednotka(i);
    // A low surrogate met here has no high one before it, because a proper pair is consumed whole
    // further down.
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= n) return std::nullopt;
      const std::uint32_t d = jednotka(i + 1);
      if (d < 0xDC00 || d > 0xDFFF) return std::nullopt;
      // Each half gives ten bits. For D83D DE00 the high half gives 0x3D << 10 = 0xF400 and the
      // low one 0x200; with 0x10000 added that is 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (d - 0xDC00);
      ++i;
    }
    zaklad::pridejZnak(v, static_cast<char32_t>(u));
  }
  return v;
}

zaklad::Vysledek<std::unique_ptr<PrijemPredani>> PrijemPredani::otevri(const std::string& cesta) {
  const auto a = adresa(cesta);
  if (!a) return std::unexpected(zaklad::Chyba("předání: cesta k soketu chybí nebo je dlouhá"));
  // The probe must come before the unlink: removing a live instance's path would leave it
  // listening under a name nobody can reach.
  if (nekdoPosloucha(*a))
    return std::unexpected(zaklad::Chyba::sDetailem("předání: jiná instance už běží", JinaInstance{}));
  ::unlink(cesta.c_str());  // left behind by an instance that died
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return std::unexpected(zaklad::Chyba(fmt::format("předání: socket: {}", std::strerror(errno))));
  // The rights are narrowed between bind and listen. Until listen is called connections are
  // refused, so nobody gets in while the file still has its default mode.
  if (::bind(s, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) != 0 || ::chmod(cesta.c_str(), 0600) != 0 ||
      ::listen(s, 8) != 0) {
    // Kept at once, because close may overwrite errno before the message is built.
    const int e = errno;
    ::close(s);
    return std::unexpected(zaklad::Chyba(fmt::format("předání: {}: {}", cesta, std::strerror(e))));
  }
  return std::unique_ptr<PrijemPredani>(new PrijemPredani(s, cesta));
}

// Closes the descriptors without telling the loop, so zavriSpojeni has to run first if any
// connection is still being watched.
PrijemPredani::~PrijemPredani() {
  for (auto& [fd, s] : spojeni_) ::close(fd);
  ::close(fd_);
  ::unlink(cesta_.c_str());
}

void PrijemPredani::prijmi(const std::function<void(int, bool)>& spojeni) {
  // One readable signal can stand for several waiting connections. The listener does not block, so
  // accepting goes on until it fails.
  for (;;) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return;
    ucred kdo{};
    socklen_t delka = sizeof kdo;
    // Only our own user may hand us links.
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &kdo, &delka) != 0 || kdo.uid != ::getuid()) {
      ::close(c);
      continue;
    }
    if (spojeni_.size() >= 8) {  // a flood of stalled senders: the oldest go first
      zavri(spojeni_.begin()->first, false, spojeni);
    }
    // The time is that of acceptance and later data does not renew it, so a sender that trickles
    // bytes still runs out of time.
    spojeni_[c] = Spojeni{{}, zaklad::skutecneHodiny().ted()};
    spojeni(c, true);
  }
}

// The answer is sent without waiting, so a full buffer cannot stall the window thread, and without
// a signal if the peer has gone. The loop is told before the close, because the next accepted
// connection may get the same descriptor number.
void PrijemPredani::zavri(int fd, bool odpoved, const std::function<void(int, bool)>& spojeni) {
  const char b = odpoved ? 1 : 0;
  [[maybe_unused]] auto n = ::send(fd, &b, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  spojeni(fd, false);
  ::close(fd);
  spojeni_.erase(fd);
}

void PrijemPredani::cti(int fd, const Prislo_& prislo, const std::function<void(int, bool)>& spojeni) {
  auto it = spojeni_.find(fd);
  if (it == spojeni_.end()) return;
  // This refers into the map entry that zavri erases, so nothing may touch it after that call.
  std::string& d = it->second.data;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      d.append(buf, static_cast<std::size_t>(n));
      // Reading stops once more than 8 + 4097 = 4105 bytes are held; the length check or the
      // leftover rule below then settles the block.
      if (d.size() > Hlavicka + NejvicBajtuOdkazu) break;
      continue;
    }
    // A sender has to keep its end open until the answer comes. An end of stream met in this loop
    // drops the connection even when the bytes already form a whole block.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      zavri(fd, false, spojeni);  // gone before the block was whole
      return;
    }
    if (errno != EINTR) break;
  }
  if (d.size() < Hlavicka) return;
  // The header is judged before the body is complete, so a wrong kind or length is refused without
  // waiting for the rest.
  const std::uint32_t druh = ctiU32(d.data()), delka = ctiU32(d.data() + 4);
  // The window takes only kind 1 with no link or 2 … 4097 bytes of one.
  if (druh != 1 || delka == 1 || delka > NejvicBajtuOdkazu) {
    zavri(fd, false, spojeni);
    return;
  }
  // The connection stays open and the next readable signal continues with the bytes kept so far.
  // Bytes beyond the stated length are ignored.
  if (d.size() < Hlavicka + delka) return;
  Prislo p;
  if (delka > 0) {
    p.sOdkazem = true;
    p.odkaz = zUtf16(std::string_view(d).substr(Hlavicka, delka));
  }
  // The callback runs before the answer is sent, so a sender that reads 1 knows its request was
  // already delivered. A link that was not valid UTF-16 is answered with 1 too.
  prislo(p);
  zavri(fd, true, spojeni);
}

void PrijemPredani::zahodStare(zaklad::Okamzik ted, const std::function<void(int, bool)>& spojeni) {
  for (auto it = spojeni_.begin(); it != spojeni_.end();) {
    const int fd = it->first;
    const bool stare = ted - it->second.od > LimitPredani;
    // The iterator moves on before zavri erases the entry it stood on. An age of exactly 5000 ms
    // is still kept.
    ++it;
    if (stare) zavri(fd, false, spojeni);
  }
}

void PrijemPredani::zavriSpojeni(const std::function<void(int, bool)>& spojeni) {
  while (!spojeni_.empty()) zavri(spojeni_.begin()->first, false, spojeni);
}

bool predejOdkaz(const std::string& cesta, std::string_view odkaz, zaklad::Trvani limit) {
  const auto a = adresa(cesta);
  if (!a) return false;
  std::string blok;
  pisU32(blok, 1);
  if (!odkaz.empty()) {
    const auto u = naUtf16(odkaz);
    if (!u) return false;
    pisU32(blok, static_cast<std::uint32_t>(u->size()));
    blok += *u;
  } else {
    pisU32(blok, 0);
  }
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  // One deadline covers all the waiting below; each poll gets only what is left of it.
  const auto konec = std::chrono::steady_clock::now() + limit;
  auto zbyva = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(konec - std::chrono::steady_clock::now());
    // Clamped at zero because a negative timeout would make poll wait without end.
    return static_cast<int>(std::max<std::int64_t>(0, ms.count()));
  };
  bool hotovo = false;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) == 0 || errno == EAGAIN || errno == EINPROGRESS) {
    std::size_t poslano = 0;
    bool chyba = false;
    while (poslano < blok.size() && !chyba) {
      const ssize_t n = ::send(s, blok.data() + poslano, blok.size() - poslano, MSG_NOSIGNAL);
      if (n > 0) {
        poslano += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{s, POLLOUT, 0};
        if (::poll(&p, 1, zbyva()) <= 0) chyba = true;
        continue;
      }
      chyba = true;
    }
    while (!chyba) {
      char b = 0;
      const ssize_t n = ::recv(s, &b, 1, 0);
      if (n == 1) {
        // Only the byte 1 counts as taken. A 0, a closed connection and a timeout all return false
        // to the caller.
        hotovo = b == 1;
        break;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, zbyva()) <= 0) break;  // the running instance hangs: give up
    }
  }
  ::close(s);
  return hotovo;
}

}  // namespace okno
