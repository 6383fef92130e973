#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "probuzeni/probuzeni.hpp"
#include "testy/prostor.hpp"

namespace {

struct Ramec {
  std::uint8_t cilMac[6];
  std::uint32_t cilIp;  // network order
  std::uint16_t cilPort;
  std::vector<std::uint8_t> data;
};

// The next UDP frame seen on the interface (what a neighbour on the segment receives), or nothing.
std::optional<Ramec> dalsiUdp(int fd) {
  for (int pokus = 0; pokus < 50; ++pokus) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return std::nullopt;
    alignas(8) std::uint8_t buf[2048];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < static_cast<ssize_t>(sizeof(ethhdr) + sizeof(iphdr) + sizeof(udphdr))) continue;
    // Headers are copied out: after the 14-byte Ethernet header they are not aligned.
    ethhdr eth;
    std::memcpy(&eth, buf, sizeof eth);
    if (ntohs(eth.h_proto) != ETH_P_IP) continue;
    iphdr ip;
    std::memcpy(&ip, buf + sizeof(ethhdr), sizeof ip);
    if (ip.protocol != IPPROTO_UDP) continue;
    const std::size_t hlava = sizeof(ethhdr) + ip.ihl * 4u;
    udphdr udp;
    std::memcpy(&udp, buf + hlava, sizeof udp);
    Ramec r{};
    std::memcpy(r.cilMac, eth.h_dest, 6);
    r.cilIp = ip.daddr;
    r.cilPort = ntohs(udp.dest);
    r.data.assign(buf + hlava + sizeof(udphdr), buf + n);
    return r;
  }
  return std::nullopt;
}

}  // namespace

// The packet leaves as an Ethernet broadcast to the subnet's broadcast address, port 9, and is
// seen by the other end of a veth pair in the test's own namespace.
TEST(OddelenaSit, MagickyPaketNaVsesmerovouAdresuPodsite) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  ASSERT_TRUE(testy::vethPar("v", "192.0.2.5/24"));

  const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  ASSERT_GE(fd, 0);
  sockaddr_ll kde{};
  kde.sll_family = AF_PACKET;
  kde.sll_protocol = htons(ETH_P_ALL);
  kde.sll_ifindex = static_cast<int>(::if_nametoindex("v1"));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&kde), sizeof kde), 0);

  const auto ocekavany = probuzeni::Paket("aa:bb:cc:dd:ee:ff");
  ASSERT_TRUE(ocekavany);
  for (const char* cil : {"192.0.2.255", "::ffff:192.0.2.255"}) {
    auto r = probuzeni::Posli("AA-BB-CC-DD-EE-FF", cil);
    ASSERT_TRUE(r) << cil << ": " << r.error().text();
    auto ramec = dalsiUdp(fd);
    ASSERT_TRUE(ramec) << cil << ": na druhém konci nic nepřišlo";
    const std::uint8_t vsem[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(ramec->cilMac, vsem, 6), 0);
    char ip[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &ramec->cilIp, ip, sizeof ip);
    EXPECT_STREQ(ip, "192.0.2.255");
    EXPECT_EQ(ramec->cilPort, 9);
    EXPECT_EQ(ramec->data.size(), 102u);
    EXPECT_EQ(ramec->data, *ocekavany);
  }
  ::close(fd);
}

TEST(OddelenaSit, BezCestyPaketNeodejde) {
  if (!testy::vOddelenemProstoru()) return testy::spustVOddelenemProstoru();
  // Only loopback exists: there is no route to the address.
  auto r = probuzeni::Posli("aa:bb:cc:dd:ee:ff", "198.51.100.255");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("nepodařilo se otevřít spojení na 198.51.100.255:9: ")) << r.error().text();
}
