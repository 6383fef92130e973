// How a transmitter child tells its parent why it ended (its exit code), and what the parent makes
// of that code: the end reason of the session and how the portal is told.
#pragma once

#include <optional>
#include <string_view>

#include "zaklad/chyba.hpp"

namespace prikazy {

// How a transmitter tells its parent why it ended.
inline constexpr int KodZakaznikUkoncil = 3;
inline constexpr int KodZakaznikOdebral = 4;
inline constexpr int KodTechnikUkoncilPodporu = 5;
inline constexpr int KodZtrataSpojeni = 6;
inline constexpr int KodPristupOdebran = 7;
// A right was taken and the transmitter could not be told (it has no input): this session ends.
inline constexpr int KodPravaZmenena = 8;

// The error a finished child gives when it ended with a code other than 0.
struct KodProcesu {
  int Kod = 0;
};
zaklad::Chyba chybaKonceProcesu(int kod);

// The fixed end reasons (compared by identity).
extern const zaklad::Chyba KonecZakaznik;         // 3
extern const zaklad::Chyba KonecZakaznikOdebral;  // 4
extern const zaklad::Chyba KonecTechnik;          // 5
extern const zaklad::Chyba KonecZtrataSpojeni;    // 6
extern const zaklad::Chyba KonecPristupOdebran;   // 7
extern const zaklad::Chyba KonecPravaZmenena;     // 8

// A parent that cannot write the end line, or ends its transmitter for a reason of its own, asks with
// SIGTERM instead; the signal's value (sigqueue) is the exit code it asks for (3, 5, 7 or 8), or
// KonecBezDuvodu when the parent itself stops. A plain SIGTERM (kill, systemd) counts as the latter.
// The transmitter then ends as after an end line: the technician is told why, the end step runs.
inline constexpr int KonecBezDuvodu = 0;

// The exit code a transmitter ends with for the reason of an end line ("pristup", "technik", any
// other: the customer).
int kodKonce(std::string_view duvod);

// The end reason for a child's exit error; none for any other code or error.
std::optional<zaklad::Chyba> konecZKodu(const zaklad::Chyba& chyba);

}  // namespace prikazy
