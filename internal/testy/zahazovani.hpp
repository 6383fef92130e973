// Breaks made with nftables inside the test's own network namespace (see prostor.hpp): UDP that
// any socket of the namespace sends is dropped, all of it or a share at random. With both peers
// on the namespace's loopback, one rule covers both directions.
#pragma once

#include <sys/types.h>

#include <vector>

namespace testy {

class ZahazovaniUdp {
 public:
  // Where datagrams are dropped: on the way out, where the sending socket gets an error (EPERM),
  // or on arrival, where they vanish unseen as on a broken network (a peer that takes a send
  // error for the end, as aiortc does, survives only this one).
  enum class Hak { Odchozi, Prichozi };

  // Adds the table and its chain; ok() tells whether that worked.
  explicit ZahazovaniUdp(Hak hak = Hak::Odchozi);
  ~ZahazovaniUdp();
  ZahazovaniUdp(const ZahazovaniUdp&) = delete;
  ZahazovaniUdp& operator=(const ZahazovaniUdp&) = delete;

  bool ok() const { return ok_; }
  // 0: nothing dropped, 100: everything; in between at random. False when nft failed.
  bool nastav(int procent);
  // Drops only DTLS records of application data (content type 23, RFC 6347) with nothing else
  // dropped: what rides on DTLS is lost, while ICE, the handshake and alerts (close_notify) pass.
  bool jenDataDtls();
  // The same, only for datagrams sent from these UDP ports (one direction of a session).
  bool jenDataDtlsZ(const std::vector<int>& porty);

 private:
  bool ok_ = false;
};

// The local ports of the UDP sockets process `pid` has open (its namespace's view).
std::vector<int> udpPortyProcesu(pid_t pid);

}  // namespace testy
