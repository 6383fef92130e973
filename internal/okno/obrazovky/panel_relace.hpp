// The session panel above the remote picture: title and control mark, running time, recording
// indicator, a passing session message, the monitor and keyboard pickers, the view, quality, sound
// and actions chips with their menus, the files button, leave and end; laid out from the free space,
// dropping what does not fit. Below it the picture area, with the spinner while the picture is
// awaited.
#pragma once

#include <optional>

#include "okno/obrazovky/prvky/prvky.hpp"

namespace okno {

inline constexpr float VyskaPaneluRelace = 44;

// The panel and the picture area of a window w × h design units (under the tab bar unless the
// session view is in full screen).
void kresliPanelRelace(Snimek& k, float w, float h);
// Where the picture area starts: the panel's bottom edge.
float spodekPaneluRelace(const StavKresleni& s);

// The timer text's pixel rectangle in the main window, grown by 2 units on each side; none when the
// last paint drew no timer.
std::optional<ObdelnikPixelu> kresleniObdelnikCasu(const StavKresleni& s);

}  // namespace okno
