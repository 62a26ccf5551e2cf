#include "ui/popup_keys.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace kvr {

bool popup_cancel_pressed() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Only the popup on top: a popup opened from this one takes the key itself.
    if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return false;
    const bool keyboard = (g.IO.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0;
    const bool gamepad = (g.IO.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0 &&
                         (g.IO.BackendFlags & ImGuiBackendFlags_HasGamepad) != 0;
    return (keyboard && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ||
           (gamepad && ImGui::IsKeyPressed(ImGuiKey_NavGamepadCancel, false));
}

}  // namespace kvr
