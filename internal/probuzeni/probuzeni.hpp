// Wake-on-LAN: the magic packet for a sleeping neighbour, sent as one UDP broadcast datagram.
#pragma once

#include <string_view>

#include "zaklad/bajty.hpp"
#include "zaklad/chyba.hpp"

namespace probuzeni {

// Six bytes 0xFF, then the 6-byte hardware address 16 times (102 bytes).
zaklad::Vysledek<zaklad::Bajty> Paket(std::string_view mac);

// Sends the packet for `mac` to UDP port 9 at the broadcast address `cil`.
zaklad::Vysledek<void> Posli(std::string_view mac, std::string_view cil);

// A hardware address in the usual notations ("aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF",
// "aabb.ccdd.eeff"); 6, 8 or 20 bytes.
zaklad::Vysledek<zaklad::Bajty> ctiMac(std::string_view s);

}  // namespace probuzeni
