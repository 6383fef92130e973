#include "testy/zahazovani.hpp"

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
  if (!ok_ || spustPrikaz({"nft", "flush", "chain", "inet", tabulka, "ven"}) != 0) return false;
  if (procent <= 0) return true;
  if (procent >= 100)
    return spustPrikaz({"nft", "add", "rule", "inet", tabulka, "ven", "meta", "l4proto", "udp", "drop"}) == 0;
  const std::string podil = std::to_string(procent);
  return spustPrikaz({"nft", "add", "rule", "inet", tabulka, "ven", "meta", "l4proto", "udp", "numgen", "random", "mod",
                      "100", "lt", podil.c_str(), "drop"}) == 0;
}

bool ZahazovaniUdp::jenDataDtls() {
  if (!ok_ || spustPrikaz({"nft", "flush", "chain", "inet", tabulka, "ven"}) != 0) return false;
  // The first byte after the UDP header (8 bytes) is the record's content type.
  return spustPrikaz(
             {"nft", "add", "rule", "inet", tabulka, "ven", "meta", "l4proto", "udp", "@th,64,8", "23", "drop"}) == 0;
}

}  // namespace testy
