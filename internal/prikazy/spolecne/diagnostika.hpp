// Diagnostic reports the roles write to their logs: the candidates of a session description
// (a one-line summary, a list, and the transmitter's table by network interface), and the
// transmitter's report of a picture that stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/log.hpp"

namespace prikazy {

// "host×2, relay×1" (each distinct candidate once), or "žádné adresy".
std::string shrniKandidaty(std::string_view sdp);
// One line per candidate line: type, address:port and protocol; or the single line "žádné adresy".
std::vector<std::string> vypisKandidaty(std::string_view sdp);

// One ICE candidate as the table uses it.
struct kandidat {
  std::string Druh;  // host, srflx, prflx, relay
  std::string Adresa;
  std::string Zaklad;  // the related address (raddr), empty without one

  bool operator==(const kandidat&) const = default;
};
std::vector<kandidat> rozeberKandidaty(std::string_view sdp);

// Address text → name of the network interface that has it (as far as the interfaces could be listed).
std::map<std::string, std::string> jmenaRozhrani();
// Which interface produced which candidates and which public addresses the servers saw.
std::vector<std::string> rozborKandidatu(std::string_view sdp, const std::map<std::string, std::string>& rozhrani);
std::vector<std::string> rozborKandidatu(std::string_view sdp);

// Tells when the picture has stood long enough to report it, once per stall.
struct hlidacZaseknuti {
  zaklad::Trvani prah = std::chrono::seconds(3);
  zaklad::Okamzik posledni{};  // the latest encoded frame (zero until known)
  bool nahlaseno = false;

  // An encoded frame came at `kdy`.
  void Snimek(zaklad::Okamzik kdy);
  // Whether to report now; the stall clock starts at the first call when no frame is known.
  bool Vypsat(zaklad::Okamzik ted);
};

// The stall report: where the capture loop stands (`krok` empty when the platform reports no
// step), what waits to be sent, and the stacks of all threads (cut at 1 MiB).
void vypisZaseknuti(zaklad::Log& log, zaklad::Trvani stoji, std::string_view krok, zaklad::Trvani vKroku,
                    bool cekaSnimek, std::uint64_t zahozeno, std::uint64_t bajtuVKanalu);

// The stacks of all threads of this process, as text of at most `strop` bytes.
std::string zasobnikyVlaken(std::size_t strop);

}  // namespace prikazy
