// The connection flags both console roles take, with the same names, defaults and help.
#pragma once

#include <chrono>
#include <string>

#include "zaklad/cas.hpp"
#include "zaklad/prepinace.hpp"

namespace prikazy {

// Where each flag's value goes.
struct CilePrepinacuSpojeni {
  // Several neighbouring members share a type, so swapping two in a positional initialiser still
  // compiles and sends a flag's value to the wrong place.
  std::string* seznameni;
  std::string* sluzba;
  std::string* relace;
  std::string* klic;
  zaklad::Trvani* cekat;
  bool* jenIPv4;
  bool* jenRelay;
};

// Registers the flags with their destinations, passing the pointers on without checking them for
// null.
inline void pridejPrepinaceSpojeni(zaklad::Prepinace& p, const CilePrepinacuSpojeni& c) {
  p.text("seznameni", c.seznameni, "/tmp/seznameni", "sdílená složka pro seznámení (jen v jednom počítači)");
  p.text("sluzba", c.sluzba, "", "adresa seznamovací služby; s ní jde spojit dva stroje");
  p.text("relace", c.relace, "", "jméno relace, na kterém se obě strany domluví");
  // Only the flag is bound here; this function does not read the environment variable its help
  // mentions.
  p.text("klic", c.klic, "", "token této relace; lépe přes proměnnou SEZNAMENI_KLIC");
  p.doba("cekat", c.cekat, std::chrono::seconds(60), "jak dlouho čekat na druhou stranu");
  p.logicky("jen-ipv4", c.jenIPv4, false, "zakázat IPv6 a vynutit průraz NATem");
  p.logicky("jen-relay", c.jenRelay, false,
            "vynutit přeposílání přes TURN — na ověření, že záchranná cesta funguje dřív, než ji bude "
            "někdo potřebovat");
}

}  // namespace prikazy
