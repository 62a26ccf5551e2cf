#pragma once
// The keyboard and gamepad cursor when the screen changes under it.
//
// ImGui keeps the cursor on the ID of the control it was on, also when that
// control is gone. On a new page the cursor then sits on a control of the same
// name elsewhere (a disabled "Weiter" of the tools page, which the arrow keys
// cannot leave), or on nothing at all when a box goes away (the tool fetched),
// from where the arrows find nothing in their direction. So the cursor starts
// again at the first control of a new screen, and of the same screen once its
// control vanished, as it does when a window first appears. Mouse users see
// no change: the cursor stays hidden until a key moves it.

namespace kvr {

/// Call inside the main window, after drawing it, with a number for the
/// screen drawn in this frame (the same number for the same screen).
void nav_restart(int screen);

}  // namespace kvr
