/*
 * Parses a hardware address, builds the wake-up packet from it and sends that as a single UDP
 * datagram. Posli calls Paket, which trims the text and calls ctiMac; each stage returns its
 * failure wrapped in Czech text for the caller. The packet is built before the target is parsed,
 * and the socket is opened only when both are good. Nothing is kept between calls.
 */
#include "probuzeni/probuzeni.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "zaklad/soubor.hpp"
#include "zaklad/text.hpp"

namespace probuzeni {

namespace {

constexpr std::uint16_t port = 9;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hexadecimal digits at s[i].
bool bajt(std::string_view s, std::size_t i, std::uint8_t& b) {
  // Reads s[i + 1] unchecked: the callers' length tests guarantee that both digits exist. "a5"
  // gives 10 << 4 | 5 = 165.
  const int h = hex(s[i]), l = hex(s[i + 1]);
  if (h < 0 || l < 0) return false;
  b = static_cast<std::uint8_t>(h << 4 | l);
  return true;
}

bool platnaDelka(std::size_t n) { return n == 6 || n == 8 || n == 20; }

}  // namespace

zaklad::Vysledek<zaklad::Bajty> ctiMac(std::string_view s) {
  static const zaklad::Chyba spatne = zaklad::Chyba::pevna("neplatný zápis fyzické adresy");
  zaklad::Bajty b;
  // The shortest accepted text is "aabb.ccdd.eeff" with 14 characters; this also makes the looks
  // at s[2] and s[4] below valid.
  if (s.size() < 14) return zaklad::selhani(spatne);
  if (s[2] == ':' || s[2] == '-') {
    // xx:xx:xx:xx:xx:xx, one separator kind throughout
    if ((s.size() + 1) % 3 != 0 || !platnaDelka((s.size() + 1) / 3)) return zaklad::selhani(spatne);
    for (std::size_t i = 0; i < s.size(); i += 3) {
      std::uint8_t x;
      // Each separator is compared with the first one, so "aa:bb-cc:dd:ee:ff" fails at its second
      // pair. The last pair has none after it, hence the bounds test.
      if (!bajt(s, i, x) || (i + 2 < s.size() && s[i + 2] != s[2])) return zaklad::selhani(spatne);
      b.push_back(x);
    }
  } else if (s[4] == '.') {
    // xxxx.xxxx.xxxx
    if ((s.size() + 1) % 5 != 0 || !platnaDelka(2 * (s.size() + 1) / 5)) return zaklad::selhani(spatne);
    // A step covers four digits and a dot, giving two bytes: 14 characters pass as (14 + 1) / 5 =
    // 3 groups, 6 bytes.
    for (std::size_t i = 0; i < s.size(); i += 5) {
      std::uint8_t x, y;
      if (!bajt(s, i, x) || !bajt(s, i + 2, y) || (i + 4 < s.size() && s[i + 4] != '.')) {
        return zaklad::selhani(spatne);
      }
      b.push_back(x);
      b.push_back(y);
    }
  } else {
    return zaklad::selhani(spatne);
  }
  return b;
}

zaklad::Vysledek<zaklad::Bajty> Paket(std::string_view mac) {
  const std::string_view t = zaklad::orizniMezery(mac);
  auto adresa = ctiMac(t);
  if (!adresa) {
    return zaklad::selhani(zaklad::obalf(adresa.error(), "fyzická adresa {} se nedá přečíst: {}", zaklad::uvozovky(t),
                                         adresa.error().text()));
  }
  // ctiMac also accepts 8 and 20 bytes, so that such an address is refused here for its size and
  // not as unreadable.
  if (adresa->size() != 6) {
    return zaklad::selhani(
        zaklad::chybaf("fyzická adresa má {} bajtů, magický paket umí jen šestibajtové", adresa->size()));
  }
  zaklad::Bajty p(6, 0xFF);
  p.reserve(102);
  // 6 + 16 * 6 = 102 bytes, the capacity reserved above.
  for (int i = 0; i < 16; ++i) p.insert(p.end(), adresa->begin(), adresa->end());
  return p;
}

zaklad::Vysledek<void> Posli(std::string_view mac, std::string_view cil) {
  auto p = Paket(mac);
  if (!p) return zaklad::selhani(p.error());

  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(cil);
  sockaddr_storage kam{};
  socklen_t delka = 0;
  std::string popis;
  in6_addr v6{};
  if (auto* a = reinterpret_cast<sockaddr_in*>(&kam); ::inet_pton(AF_INET, text.c_str(), &a->sin_addr) == 1) {
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    delka = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      // An IPv4 address in IPv6 dress goes out as IPv4.
      auto* a4 = reinterpret_cast<sockaddr_in*>(&kam);
      a4->sin_family = AF_INET;
      a4->sin_port = htons(port);
      // The IPv4 part is the last four of the 16 bytes, already in network order.
      std::memcpy(&a4->sin_addr, &v6.s6_addr[12], 4);
      delka = sizeof(sockaddr_in);
    } else {
      auto* a6 = reinterpret_cast<sockaddr_in6*>(&kam);
      a6->sin6_family = AF_INET6;
      a6->sin6_port = htons(port);
      a6->sin6_addr = v6;
      delka = sizeof(sockaddr_in6);
    }
  } else {
    return zaklad::selhani(zaklad::chybaf("všesměrová adresa {} není adresa", zaklad::uvozovky(cil)));
  }
  char buf[INET6_ADDRSTRLEN] = {};
  if (kam.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&kam)->sin_addr, buf, sizeof buf);
    popis = fmt::format("{}:{}", buf, port);
  } else {
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&kam)->sin6_addr, buf, sizeof buf);
    // The brackets keep the port apart from the colons of the address.
    popis = fmt::format("[{}]:{}", buf, port);
  }

  const int fd = ::socket(kam.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const auto c = zaklad::chybaCisla(errno);
    return zaklad::selhani(zaklad::obalf(c, "nepodařilo se otevřít spojení na {}: {}", popis, c.text()));
  }
  const int ano = 1;
  // SO_BROADCAST has to come before connect: Linux refuses to connect a UDP socket to a broadcast
  // address without it.
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &ano, sizeof ano) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&kam), delka) != 0) {
    // Saved before close, which may overwrite errno.
    const auto c = zaklad::chybaCisla(errno);
    ::close(fd);
    return zaklad::selhani(zaklad::obalf(c, "nepodařilo se otevřít spojení na {}: {}", popis, c.text()));
  }
  // The connected socket supplies the destination. Success means that the kernel took the
  // datagram, not that anyone received it.
  const ssize_t n = ::send(fd, p->data(), p->size(), 0);
  const int e = errno;
  ::close(fd);
  if (n < 0) {
    const auto c = zaklad::chybaCisla(e);
    return zaklad::selhani(zaklad::obalf(c, "paket se nepodařilo odeslat: {}", c.text()));
  }
  if (static_cast<std::size_t>(n) != p->size()) return zaklad::selhani("paket se nepodařilo odeslat: odešla jen část");
  return zaklad::ok();
}

}  // namespace probuzeni
