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
    // A popup keeps its own cursor; one that is being moved to a control
    // (a focus request, a move under way) is not lost.
    const bool ours = g.NavWindow && g.NavWindow->RootWindow == window;
    const bool lost = ours && g.NavId != 0 && !g.NavIdIsAlive && !g.NavMoveScoringItems && !g.NavInitRequest;
    if (!(changed && g.OpenPopupStack.Size == 0) && !lost) return;
    // The cursor may be in one of the window's flattened boxes: the window
    // itself takes it, to start at its first control.
    if (g.NavWindow != window) ImGui::FocusWindow(window);
    ImGui::NavInitWindow(window, true);
}

}  // namespace kvr
