/*
 * Creates and destroys the technician's record and stops its background work, the session tasks
 * before the wake-ups.
 */
#include "aplikace/technik/technik.hpp"

#include "aplikace/aplikace.hpp"
#include "aplikace/technik/konec_podpory.hpp"
#include "aplikace/technik/konzole.hpp"
#include "aplikace/technik/obsluhy.hpp"
#include "aplikace/technik/ovladani_relace.hpp"
#include "aplikace/technik/pripojeni.hpp"
#include "aplikace/technik/probuzeni_stroje.hpp"
#include "aplikace/technik/ucet.hpp"

namespace aplikace {

Technik::Technik() = default;

Technik::~Technik() = default;

void zastavUlohyTechnika(Aplikace& a) {
  a.technik->ulohyRelaci.zastav();
  // Null until the start makes the wake-ups; the copy keeps them alive during the call.
  if (const auto p = a.technik->probouzeni) p->zastav();
}

}  // namespace aplikace
