#include "ui/nav_restart.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace kvr {

void nav_restart(int screen) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Kept in the window's own storage: it lives as long as the ImGui context.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##nav-screen");
    const bool changed = storage->GetInt(key, -1) != screen;
    storage->SetInt(key, screen);
    // A popup keeps its own cursor. One that is being moved (a key, or a page
    // that puts it on a control of its choice with FocusItem) is not lost.
    if (g.NavMoveSubmitted || g.NavMoveScoringItems || g.NavInitRequest) return;
    const bool ours = g.NavWindow && g.NavWindow->RootWindow == window;
    const bool lost = ours && g.NavId != 0 && !g.NavIdIsAlive;
    if (!(changed && g.OpenPopupStack.Size == 0) && !lost) return;
    // The cursor may be in one of the window's flattened boxes: the window
    // itself takes it, to start at its first control.
    if (g.NavWindow != window) ImGui::FocusWindow(window);
    ImGui::NavInitWindow(window, true);
}

}  // namespace kvr
