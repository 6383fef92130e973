/*
 * Creates both sides' records and ends work in order: `konec` first, since some tasks in `ulohy`
 * heed only that.
 */
#include "aplikace/aplikace.hpp"

#include "aplikace/spolecne/udalosti.hpp"
#include "aplikace/technik/technik.hpp"
#include "aplikace/zakaznik/zakaznik.hpp"

namespace aplikace {

Aplikace::Aplikace() : technik(std::make_unique<Technik>()), zakaznik(std::make_unique<Zakaznik>()) {}

Aplikace::~Aplikace() {
  konec.request_stop();
  technik->ulohyRelaci.zastav();
  ulohy.zastav();
}

}  // namespace aplikace
