/*
 * Collects rectangle, state and label of the controls ImGui reports during a frame and logs the
 * list when it or the pointer has changed. ImGui calls on_item through a hook pointer that
 * item_log_init sets on request; while it is null, the other two entry points do nothing. on_item
 * fills g_frame, which item_log_frame compares with g_logged and then empties, so it has to run
 * once per drawn frame.
 */
#include "ui/item_log.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

// Set here, defined beside ImGui (cmake/imgui_item_hooks.cpp).
extern void (*kvr_imgui_item_info)(ImGuiContext*, ImGuiID, const char*, ImGuiItemStatusFlags);

namespace kvr {

namespace {

struct Item {
    int x = 0, y = 0, w = 0, h = 0;
    const char* state = "an";
    bool window = false;
    std::string label;

    bool operator==(const Item& o) const {
        // state is compared by address, not by content. That works because callers pass string
        // literals; a text built at run time could look changed in every frame.
        return x == o.x && y == o.y && w == o.w && h == o.h && state == o.state && window == o.window &&
               label == o.label;
    }
};

std::vector<Item> g_frame;   // controls of the frame being drawn
std::vector<Item> g_logged;  // those of the last logged frame
int g_mouse_x = -1, g_mouse_y = -1;  // the pointer as ImGui saw it in the last logged frame
int g_count = 0;

void add(const ImRect& r, const char* state, bool window, const char* label) {
    if (r.GetWidth() <= 0.0f || r.GetHeight() <= 0.0f) return;
    Item it;
    it.x = static_cast<int>(std::floor(r.Min.x));
    it.y = static_cast<int>(std::floor(r.Min.y));
    // Both edges are floored before subtracting: 10.6 to 20.4 gives x 10 and w 10, and neighbours
    // sharing an edge neither overlap nor leave a gap.
    it.w = static_cast<int>(std::floor(r.Max.x)) - it.x;
    it.h = static_cast<int>(std::floor(r.Max.y)) - it.y;
    it.state = state;
    it.window = window;
    for (const char* c = label ? label : ""; *c; ++c) it.label += (*c == '\n' || *c == '\r') ? ' ' : *c;
    g_frame.push_back(std::move(it));
}

void on_item(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
    ImGuiContext& g = *ctx;
    if (ImGuiWindow* win = ImGui::FindWindowByID(id)) {
        // Windows are told as well; of them only popups matter to a driver.
        if (win->Flags & ImGuiWindowFlags_Popup) add(win->Rect(), "an", true, label);
        return;
    }
    ImRect r = g.LastItemData.Rect;
    // ClipWithFull clamps both corners, so a control scrolled out of view collapses to an empty
    // rectangle, which add() drops.
    if (g.CurrentWindow) r.ClipWithFull(g.CurrentWindow->ClipRect);
    const bool disabled = (g.LastItemData.ItemFlags & ImGuiItemFlags_Disabled) != 0;
    const bool focus = g.NavCursorVisible && g.NavId == id;
    add(r, disabled ? "aus" : focus ? "fokus" : "an", false, label);
}

}  // namespace

void item_log_last(const char* label) {
    if (kvr_imgui_item_info) on_item(GImGui, GImGui->LastItemData.ID, label, 0);
}

void item_log_init() {
    const char* v = SDL_getenv("KVR_LOG_ITEMS");
    if (!v || std::string(v) != "1") return;
    kvr_imgui_item_info = on_item;
    GImGui->TestEngineHookItems = true;
}

void item_log_frame() {
    if (!kvr_imgui_item_info) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool valid = ImGui::IsMousePosValid(&mouse);
    const int mx = valid ? static_cast<int>(mouse.x) : -1;
    const int my = valid ? static_cast<int>(mouse.y) : -1;
    if (g_frame != g_logged || mx != g_mouse_x || my != g_mouse_y) {
        ++g_count;
        g_mouse_x = mx;
        g_mouse_y = my;
        SDL_Log("kvr-collection: Elemente %d Maus %d %d", g_count, mx, my);
        for (const Item& it : g_frame)
            SDL_Log("kvr-collection: Element %d %d %d %d %d %s %s %s", g_count, it.x, it.y, it.w, it.h, it.state,
                    it.window ? "Fenster" : "Element", it.label.c_str());
        SDL_Log("kvr-collection: Elemente %d Ende", g_count);
        g_logged.swap(g_frame);
    }
    // Needed on unchanged frames too, or the next frame's controls would be appended to these.
    g_frame.clear();
}

}  // namespace kvr
