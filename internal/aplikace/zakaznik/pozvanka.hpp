// Invitations on the customer's side: finding one, asking who invites, asking the customer and
// pairing by an accepted one. Every code is checked ([a-z0-9]{8,64}) before it goes anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "portal/zaznamy.hpp"

namespace aplikace {

struct Aplikace;

// The invitation that came with the program: its code (empty when none), and the portal's description
// when finding it asked the portal already. A code in the program's name or folders counts only once
// the portal knows it: a folder's name may merely end like one, and must not hide the remembered code.
struct PozvankaSProgramem {
  std::string kod;
  std::optional<portal::Pozvani> popis;
};
PozvankaSProgramem pozvankaSProgramem(const Aplikace& a);

// The common path of a typed and a linked code; `hlas` shows short texts to the customer.
void prijmiPozvanku(Aplikace& a, const std::string& kod, const std::function<void(const std::string&)>& hlas);

// Pairs this computer by an accepted invitation (installing first when the program is not installed).
// The code is a copy: callers hand in a field this clears.
void zapniTrvalyPozvankou(Aplikace& a, std::string kod);

// The customer wants to adjust the rights before switching on: the rights screen, pre-filled.
void upravZadostPredZapnutim(Aplikace& a, const std::string& kod, bool vyplnena, const portal::Prava& prava);

}  // namespace aplikace
