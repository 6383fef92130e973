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

// For a session that runs for hours, from its start: blocks of 128 KiB and more (pictures and their
// conversions, at each change of quality) come straight from the system and go back to it when
// freed, and an arena hands back a free top above the same size. glibc raises both limits on its
// own once such a block is freed (to its size, the top's to twice that, so to some 10 and 20 MB in
// a transmitter): pictures then come from an arena, and what the changes of quality leave there,
// its top too, stays resident — the top even through `vratVolnouPamet`. Fixed, the limits stay.
// And a few arenas for all threads instead of one per thread: what a thread of one transfer left
// in its own arena (a page held by a single live block) is reused by the next one.
void nastavPametDlouheRelace();

// `vratVolnouPamet` every `perioda` until `stop`.
void vracejVolnouPamet(Hodiny& hodiny, Trvani perioda, std::stop_token stop);

}  // namespace zaklad
