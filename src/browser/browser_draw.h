#pragma once
// Drawing of the built-in file browser (state and update: file_browser.h).
#include <vector>

#include "browser/file_browser.h"

struct ImFont;

namespace kvr {

struct BrowserView {
    ImFont* heading = nullptr;  ///< title font (null: the current font)
    float heading_size = 0.0f;
    float scale = 1.0f;         ///< display scale
};

/// Draws the browser into the rest of the current ImGui window and returns
/// what the user did this frame, in order, for browser_apply. Keyboard and
/// gamepad: arrows / d-pad move, Enter / A opens or picks, Backspace / X goes
/// up, Y picks ("Auswählen"), Escape / B cancels, typing jumps to a name.
/// Clears `follow_selection` once it has brought the selection into view.
std::vector<BrowserEvent> browser_draw(BrowserState& s, const BrowserView& view);

/// The user works with a gamepad right now: the last navigation input came
/// from one and the navigation cursor shows. Then pickers open the built-in
/// browser instead of the system's dialog, which a gamepad cannot operate.
bool browser_gamepad_in_use();

/// Label of the "Auswählen" target line in folder mode.
inline constexpr const char* kBrowserFolderPick = "Gewählt wird der Ordner: ";

}  // namespace kvr
