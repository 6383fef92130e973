/*
 * Drops UDP by running nft commands in the current network namespace and finds a process's UDP
 * ports in /proc. The constructor makes one table with one filter chain, and the setters do
 * nothing but return false unless that worked. A setter flushes the chain before adding at most
 * one rule, so the latest call replaces the earlier ones. Ports found by udpPortyProcesu can be
 * given to jenDataDtlsZ to break one direction of a session.
 */
#include "testy/zahazovani.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "testy/prostor.hpp"

namespace testy {

namespace {
constexpr const char* tabulka = "vorlanex_zkouska";
}

ZahazovaniUdp::ZahazovaniUdp(Hak hak) {
  const char* retez =
      hak == Hak::Odchozi ? "{ type filter hook output priority 0; }" : "{ type filter hook input priority 0; }";
  ok_ = spustPrikaz({"nft", "add", "table", "inet", tabulka}) == 0 &&
        spustPrikaz({"nft", "add", "chain", "inet", tabulka, "ven", retez}) == 0;
}

ZahazovaniUdp::~ZahazovaniUdp() {
  if (ok_) spustPrikaz({"nft", "delete", "table", "inet", tabulka});
}

bool ZahazovaniUdp::nastav(int procent) {
  // A rule that fails to be added after this flush leaves nothing dropped.
  if (!ok_ || spustPrikaz({"nft", "flush", "chain", "inet", tabulka, "ven"}) != 0) return false;
  if (procent <= 0) return true;
  if (procent >= 100)
    return spustPrikaz({"nft", "add", "rule", "inet", tabulka, "ven", "meta", "l4proto", "udp", "drop"}) == 0;
  const std::string podil = std::to_string(procent);
  // The generator gives 0 to 99, so with 30 the values 0 to 29 match.
  return spustPrikaz({"nft", "add", "rule", "inet", tabulka, "ven", "meta", "l4proto", "udp", "numgen", "random", "mod",
                      "100", "lt", podil.c_str(), "drop"}) == 0;
}

bool ZahazovaniUdp::jenDataDtls() {
  if (!ok_ || spustPrikaz({"nft", "flush", "chain", "inet", tabulka, "ven"}) != 0) return false;
  // The first byte after the UDP header (8 bytes) is the record's content type.
  return spustPrikaz(
             {"nft", "add", "rule", "inet", tabulka, "ven", "meta", "l4proto", "udp", "@th,64,8", "23", "drop"}) == 0;
}

bool ZahazovaniUdp::jenDataDtlsZ(const std::vector<int>& porty) {
  // An empty list is refused before the flush, so the rule in force stays.
  if (!ok_ || porty.empty() || spustPrikaz({"nft", "flush", "chain", "inet", tabulka, "ven"}) != 0) return false;
  std::string mnozina = "{ ";
  for (int p : porty) mnozina += std::to_string(p) + ", ";
  // Ports 5000 and 5001 give "{ 5000, 5001 }".
  mnozina.replace(mnozina.size() - 2, 2, " }");
  return spustPrikaz({"nft", "add", "rule", "inet", tabulka, "ven", "udp", "sport", mnozina.c_str(), "@th,64,8", "23",
                      "drop"}) == 0;
}

std::vector<int> udpPortyProcesu(pid_t pid) {
  namespace fs = std::filesystem;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  // The inodes of its sockets ("socket:[123]"), then their rows in the UDP tables.
  std::set<std::string> inody;
  std::error_code e;
  // With the error code, a process that is gone gives an empty loop, not an exception.
  for (const auto& d : fs::directory_iterator(proc / "fd", e)) {
    const std::string cil = fs::read_symlink(d.path(), e).string();
    // "socket:[123]" has 12 characters: 3 are taken from position 8.
    if (cil.starts_with("socket:[")) inody.insert(cil.substr(8, cil.size() - 9));
  }
  std::set<int> porty;
  for (const char* tabulkaUdp : {"net/udp", "net/udp6"}) {
    std::ifstream f(proc / tabulkaUdp);
    std::string radek;
    std::getline(f, radek);  // the heading
    while (std::getline(f, radek)) {
      // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
      std::istringstream r(radek);
      std::string sl, mistni, vzdalena, st, fronty, casovac, opakovani, uid, limit, inode;
      if (!(r >> sl >> mistni >> vzdalena >> st >> fronty >> casovac >> opakovani >> uid >> limit >> inode)) continue;
      const auto dvojtecka = mistni.rfind(':');
      if (inody.contains(inode) && dvojtecka != std::string::npos) {
        // The port is hexadecimal: "0100007F:1F90" gives 8080.
        porty.insert(std::stoi(mistni.substr(dvojtecka + 1), nullptr, 16));
      }
    }
  }
  return {porty.begin(), porty.end()};
}

}  // namespace testy
