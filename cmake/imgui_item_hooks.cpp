// Dear ImGui is compiled with its item hooks switched on (IMGUI_ENABLE_TEST_ENGINE),
// so that a test driver can be told where each visible control sits. The hooks
// live in the library itself, so every program that links it is complete; they
// only forward to the launcher's item log (ui/item_log.cpp) once that is
// switched on. Switched off, ImGui does not even call them.
#include "imgui.h"
#include "imgui_internal.h"

void (*kvr_imgui_item_info)(ImGuiContext*, ImGuiID, const char*, ImGuiItemStatusFlags) = nullptr;

void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, ImGuiID, const ImRect&, const ImGuiLastItemData*) {}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    if (kvr_imgui_item_info) kvr_imgui_item_info(ctx, id, label, flags);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
