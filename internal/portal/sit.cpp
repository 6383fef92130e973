/*
 * Finds the interface that traffic towards an IPv4 address would leave through, and reports its
 * hardware address and subnet to the portal. The system first picks the local address for the
 * target, then the interface list is searched for the owner of that address, whose netmask yields
 * the subnet. OhlasSit sends the result together with facts that the caller adds to the structure
 * in between.
 */
#include "portal/sit.hpp"

#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "portal/klient.hpp"
#include "zaklad/soubor.hpp"

namespace portal {

std::string maskaJakoDelka(std::span<const unsigned char> maska) {
  int delka = 0;
  std::size_t i = 0;
  for (; i < maska.size() && maska[i] == 0xFF; ++i) delka += 8;
  if (i < maska.size()) {
    const unsigned char b = maska[i];
    // The shift works on an int, so the cast back to one byte matters: 0xF0 has 4 leading ones and
    // 0xF00 becomes 0, while 0xA0 has 1 and 0x140 becomes 0x40, which is refused.
    const int jednicky = std::countl_one(b);
    // Ones after the first zero, or anything set in a later byte: not contiguous.
    if (static_cast<unsigned char>(b << jednicky) != 0) return "/0";
    for (std::size_t j = i + 1; j < maska.size(); ++j) {
      if (maska[j] != 0) return "/0";
    }
    delka += jednicky;
  }
  return fmt::format("/{}", delka);
}

zaklad::Vysledek<SitStroje> ZjistiSit() { return zjistiSitK("1.1.1.1"); }

zaklad::Vysledek<SitStroje> zjistiSitK(std::string_view cil) {
  // A connected UDP socket sends nothing; it only lets the system choose the route and local address.
  sockaddr_in kam{};
  kam.sin_family = AF_INET;
  kam.sin_port = htons(80);
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string c(cil);
  if (::inet_pton(AF_INET, c.c_str(), &kam.sin_addr) != 1) return zaklad::selhani("odchozí adresa má nečekaný tvar");
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) { return zaklad::selhani(zaklad::chybaSystemu("nepodařilo se zjistit odchozí adresu", errno)); }
  sockaddr_storage mistni{};
  socklen_t delka = sizeof mistni;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&kam), sizeof kam) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&mistni), &delka) == 0;
  // Saved before close, which may overwrite errno.
  const int chyba = errno;
  ::close(fd);
  if (!ok) return zaklad::selhani(zaklad::chybaSystemu("nepodařilo se zjistit odchozí adresu", chyba));
  if (mistni.ss_family != AF_INET) return zaklad::selhani("odchozí adresa má nečekaný tvar");
  const in_addr ip = reinterpret_cast<sockaddr_in*>(&mistni)->sin_addr;

  ifaddrs* seznam = nullptr;
  if (::getifaddrs(&seznam) != 0) return zaklad::selhani(zaklad::chybaSystemu("seznam síťových rozhraní", errno));
  struct Rozhrani {
    std::vector<unsigned char> mac;
    std::optional<in_addr> maska;
  };
  // The map sorts by name, so this list is what lets the first match follow the system's order.
  std::vector<std::string> poradi;  // the system's order of interfaces
  std::map<std::string, Rozhrani> rozhrani;
  for (ifaddrs* a = seznam; a; a = a->ifa_next) {
    // An interface without any address may be listed with a null pointer here.
    if (!a->ifa_addr) continue;
    const std::string jmeno = a->ifa_name;
    if (!rozhrani.contains(jmeno)) poradi.push_back(jmeno);
    Rozhrani& r = rozhrani[jmeno];
    // The list has a separate entry per address, so the hardware address and the IPv4 mask of one
    // interface arrive apart and are joined under its name.
    if (a->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      r.mac.assign(ll->sll_addr, ll->sll_addr + ll->sll_halen);
      // Loopback reports six zero bytes; clearing them makes it count as having no hardware
      // address.
      if (std::all_of(r.mac.begin(), r.mac.end(), [](unsigned char b) { return b == 0; })) r.mac.clear();
    } else if (a->ifa_addr->sa_family == AF_INET && a->ifa_netmask &&
               reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == ip.s_addr) {
      r.maska = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr;
    }
  }
  ::freeifaddrs(seznam);

  for (const auto& jmeno : poradi) {
    const Rozhrani& r = rozhrani[jmeno];
    if (!r.maska) continue;
    // The first owner of the local address decides. Without a hardware address the search ends in
    // an error instead of moving on to another interface.
    if (r.mac.empty()) return zaklad::selhani(zaklad::chybaf("odchozí rozhraní {} nemá fyzickou adresu", jmeno));
    SitStroje s;
    for (std::size_t i = 0; i < r.mac.size(); ++i) s.Mac += fmt::format("{}{:02x}", i ? ":" : "", r.mac[i]);
    // The 0x02 bit of the first byte marks a locally administered address, as randomised ones are.
    // Index 0 exists because an empty address was refused above.
    s.NahodnaMac = (r.mac[0] & 0x02) != 0;
    in_addr sit{};
    sit.s_addr = ip.s_addr & r.maska->s_addr;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sit, text, sizeof text);
    // Network order puts the most significant byte first in memory, which is the order
    // maskaJakoDelka counts in.
    const auto* bajty = reinterpret_cast<const unsigned char*>(&r.maska->s_addr);
    s.Podsit = std::string(text) + maskaJakoDelka({bajty, 4});
    return s;
  }
  return zaklad::selhani("odchozí rozhraní se nepodařilo najít");
}

zaklad::Vysledek<void> OhlasSit(std::string_view adresa, std::string_view uid, std::string_view klic,
                                const SitStroje& sit) {
  // The flags travel as the strings "true" and "false", not as JSON booleans.
  auto text = [](bool b) { return b ? "true" : "false"; };
  const zaklad::Json telo{{"stroj", uid},
                          {"klic", klic},
                          {"mac", sit.Mac},
                          {"podsit", sit.Podsit},
                          {"nahodna", text(sit.NahodnaMac)},
                          {"uspava", text(sit.Uspava)},
                          {"zhasina", text(sit.Zhasina)},
                          {"sifrovany", text(sit.Sifrovany)}};
  return jednorazovy(adresa).zeptejSe("POST", "/api/stroj/sit", telo);
}

}  // namespace portal
