// Injected input told apart from real hands.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// Whether an X input event came from injected input: `zdroj` is the XInput2 source device of the
// event (XIDeviceEvent::sourceid). Injection goes through the XTEST devices, real hands do not. A
// source the server no longer lists counts as injected: only a device known to be real is a hand.
bool JeVstrknuta(Display* displej, int zdroj);

}  // namespace x11
