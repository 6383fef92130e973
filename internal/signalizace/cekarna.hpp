// The machine's long polls on the signalling service: the waiting room hands out one
// instruction at a time, the machine-event feed lists of event kinds.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zaklad/cas.hpp"
#include "zaklad/chyba.hpp"
#include "zaklad/json.hpp"

namespace signalizace {

// One instruction of the waiting room.
struct Pokyn {
  std::string Relace;      // session name on the signalling service (a technician session)
  std::string Token;       // the session key for its exchange
  std::string Druh;        // "probud", "verze", otherwise a technician session
  bool Sledovani = false;  // the technician only watches
  std::string Mac;         // the neighbour to wake
  std::string Cil;         // broadcast target of the wake-up packet

  bool JeProbuzeni() const { return Druh == "probud"; }
  bool JePobidka() const { return Druh == "verze"; }
  bool operator==(const Pokyn&) const = default;
};
void dekoduj(zaklad::JsonCtenar& r, Pokyn& p);

struct Cekarna {
  std::string Adresa;            // the signalling service
  std::string Stroj;             // the machine's identifier at the portal
  std::string Klic;              // the machine's key
  std::function<int()> VRelaci;  // technician sessions running now; optional

  // POST /cekam/{Stroj}: an instruction, or an empty one when the service had none within `cekat`.
  zaklad::Vysledek<Pokyn> Cekej(zaklad::Trvani cekat) const;
  // GET /udalosti-stroje/{Stroj}: the event kinds, or none within `cekat`.
  zaklad::Vysledek<std::vector<std::string>> CekejNaUdalosti(zaklad::Trvani cekat) const;
};

// Name of the input desktop ("Default" for the user's own): (name, whether it could be read).
// Installed at start from the input layer; until then the name counts as unreadable.
using CteniPlochy = std::function<std::pair<std::string, bool>()>;
void NastavVstupniPlochu(CteniPlochy cteni);

}  // namespace signalizace
