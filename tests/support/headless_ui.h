#pragma once
// An ImGui context without a window or renderer, so tests can run a screen's
// draw code frame by frame and feed it input. It acts as a renderer that
// takes texture updates, which lets the font atlas build itself.
#include <imgui.h>

namespace kvr::test {

struct HeadlessImGuiOptions {
    bool keyboard_nav = false;      // ImGuiConfigFlags_NavEnableKeyboard
    bool nav_cursor_always = false; // keys act without a prior arrow press
    bool default_font = true;       // add ImGui's built-in font
};

class HeadlessImGui {
public:
    explicit HeadlessImGui(const HeadlessImGuiOptions& o = {}) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(960, 600);
        io.DeltaTime = 1.0f / 60.0f;
        if (o.keyboard_nav) io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        io.ConfigNavCursorVisibleAlways = o.nav_cursor_always;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        if (o.default_font) io.Fonts->AddFontDefault();
    }
    ~HeadlessImGui() { ImGui::DestroyContext(); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    /// One frame with `body` drawn inside a full-window "##main", as the launcher does.
    template <typename Body>
    void frame(Body body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        ImGui::Render();
    }
};

}  // namespace kvr::test
