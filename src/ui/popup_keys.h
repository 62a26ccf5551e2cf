#pragma once
// Keys that every popup of the launcher and of the setup wizards honours.
//
// Inside BeginPopup / BeginPopupModal ... EndPopup, next to the popup's
// "Abbrechen" button:
//     if (ImGui::Button("Abbrechen") || popup_cancel_pressed()) ImGui::CloseCurrentPopup();
// ImGui closes plain popups and combo lists on Escape by itself, modal ones not.

namespace kvr {

/// True in the frame in which the user asks to cancel the current popup: the
/// Escape key (keyboard navigation on) or the gamepad's cancel button (B on
/// an Xbox layout; gamepad navigation on and a pad connected). Call it only
/// inside the popup, and only for popups whose cancel changes nothing.
bool popup_cancel_pressed();

}  // namespace kvr
