// The machine's network report (for waking machines of the same network).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace portal {

struct SitStroje {
  std::string Mac;     // "5a:00:11:22:33:44"
  std::string Podsit;  // "192.168.1.0/24"
  bool NahodnaMac = false;
  // Filled by the caller from the availability probe.
  bool Uspava = false, Zhasina = false, Sifrovany = false;
};

// The outgoing interface's hardware address and subnet (the last three facts are left false).
zaklad::Vysledek<SitStroje> ZjistiSit();
// The same for the route towards another IPv4 address (nothing is sent).
zaklad::Vysledek<SitStroje> zjistiSitK(std::string_view cil);
zaklad::Vysledek<void> OhlasSit(std::string_view adresa, std::string_view uid, std::string_view klic,
                                const SitStroje& sit);
// "/24" for 255.255.255.0; "/0" for a mask that is not contiguous.
std::string maskaJakoDelka(std::span<const unsigned char> maska);

}  // namespace portal
