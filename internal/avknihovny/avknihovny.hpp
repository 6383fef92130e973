// libavcodec, libavutil and libswscale loaded when first needed rather than by the program's start.
// Together with what they need they are some forty of the program's libraries: mapping and
// relocating them made every start (the transmitter's above all) a few hundred milliseconds longer.
// Their functions that the program calls are defined in this package and go to the libraries,
// which the first such call loads; a role that will need them starts the loading on a thread of
// its own at its start (NactiNaPozadi), so that it runs beside the role's own start.
#pragma once

namespace avknihovny {

// Loads the libraries now (once; the later calls return at once). A library that cannot be loaded
// ends the process, as the dynamic loader would have at the start.
void Nacti();

// Starts Nacti on a thread of its own and returns.
void NactiNaPozadi();

// Whether the libraries are loaded (without loading them).
bool Nacteno();

}  // namespace avknihovny
