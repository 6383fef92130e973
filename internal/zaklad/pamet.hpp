// Free memory handed back to the system during a long session.
#pragma once

#include <stop_token>

#include "zaklad/cas.hpp"

namespace zaklad {

// glibc keeps what a burst of work freed (a file transfer's chunks, the buffers of a quality change)
// in the arena of the thread that allocated it, resident, for that thread's next burst; with a
// few dozen threads a session's resident size steps up with each burst and never comes down. This
// gives every free page of every arena back.
void vratVolnouPamet();

// `vratVolnouPamet` every `perioda` until `stop`.
void vracejVolnouPamet(Hodiny& hodiny, Trvani perioda, std::stop_token stop);

}  // namespace zaklad
