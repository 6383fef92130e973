// The first DTLS packets of a session as they cross the network namespace, for a
// benchmark's timeline: a packet socket sees every UDP datagram of the namespace (on loopback once,
// as it arrives) and keeps the time of the first one of each kind since the last reset.
#pragma once

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace odposlech {

using Hodiny = std::chrono::steady_clock;

enum Druh : int {
  DtlsHello,  // ClientHello (ICE found its pair)
  DtlsData,   // the first application data record (the DTLS handshake is over, SCTP starts)
  PocetDruhu
};

class Odposlech {
 public:
  Odposlech() {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd_ >= 0) vlakno_ = std::jthread([this](std::stop_token st) { poslouchej(st); });
  }
  ~Odposlech() {
    vlakno_ = {};
    if (fd_ >= 0) ::close(fd_);
  }
  bool bezi() const { return fd_ >= 0; }
  void vynuluj() {
    for (auto& c : casy_) c = 0;
  }
  // When the first packet of that kind came since the reset; none yet: the epoch.
  Hodiny::time_point kdy(Druh d) const { return Hodiny::time_point(Hodiny::duration(casy_[d].load())); }

 private:
  void zapis(Druh d, std::int64_t ted) {
    std::int64_t nic = 0;
    casy_[d].compare_exchange_strong(nic, ted);
  }

  void datagram(const unsigned char* b, std::size_t n, std::int64_t ted) {
    // DTLS 1.x record: content type, version 0xFEFF or 0xFEFD.
    if (n >= 14 && b[1] == 0xFE && (b[2] == 0xFF || b[2] == 0xFD)) {
      if (b[0] == 22 && b[13] == 1) zapis(DtlsHello, ted);
      if (b[0] == 23) zapis(DtlsData, ted);
    }
  }

  void poslouchej(std::stop_token st) {
    std::array<unsigned char, 65536> buf{};
    while (!st.stop_requested()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      sockaddr_ll od{};
      socklen_t delka = sizeof od;
      const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&od), &delka);
      if (n <= 0 || od.sll_pkttype == PACKET_OUTGOING) continue;
      const std::int64_t ted = Hodiny::now().time_since_epoch().count();
      const unsigned char* b = buf.data();
      std::size_t zbyva = static_cast<std::size_t>(n), hlavicka = 0;
      if ((b[0] >> 4) == 4 && zbyva >= 20 && b[9] == 17) hlavicka = static_cast<std::size_t>(b[0] & 0x0F) * 4;
      else if ((b[0] >> 4) == 6 && zbyva >= 40 && b[6] == 17) hlavicka = 40;
      else continue;
      if (zbyva < hlavicka + 8) continue;
      datagram(b + hlavicka + 8, zbyva - hlavicka - 8, ted);
    }
  }

  int fd_ = -1;
  std::array<std::atomic<std::int64_t>, PocetDruhu> casy_{};
  std::jthread vlakno_;
};

}  // namespace odposlech
