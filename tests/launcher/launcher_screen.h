#pragma once
// The home screen as the launcher composes it, without a window: an ImGui
// context with the launcher's fonts (from the build tree's fonts/ folder) and
// style at a given display scale, "##main" as the frame loop begins it, and
// the texture panel, the preset row and the wizard's button hooked in where
// the launcher puts them. Both games are built in a temporary folder.
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "launcher/home_screen.h"
#include "launcher/launcher_app.h"
#include "launcher/main_window.h"
#include "launcher/preset_selector.h"
#include "launcher/texture_panel.h"
#include "launcher/wizard_host.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kvr::test {

class LauncherScreen {
public:
    explicit LauncherScreen(float scale, ImVec2 size = ImVec2(960, 600)) : scale_(scale) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = size;
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_HasGamepad;
        const std::string fonts =
            path_utf8(fs_path(KVR_LAUNCHER_EXE).parent_path()) + "/fonts/";
        fonts_ = load_fonts(fonts, scale);
        apply_style(scale);

        games.resize(kGames.size());
        for (std::size_t i = 0; i < kGames.size(); ++i) {
            games[i].game = &kGames[i];
            games[i].dir = tmp / (std::string("games/") + kGames[i].id + "/");
            games[i].exe = games[i].dir + kGames[i].slug;
            // An own pack: the row's longer text, and "Entfernen" enabled.
            write_file(games[i].dir + "mods/texture-packs/" + kGames[i].serial + "/replacements/a.png", "A");
        }
        home.selected = 0;
        texture_refresh(tex, games);
        presets.presets = {{"fast", "Schnell", {}}, {"pretty", "Schön", {}}};
        presets.game_dir = games[0].dir;
    }
    ~LauncherScreen() {
        texture_shutdown(tex);
        ImGui::DestroyContext();
    }
    LauncherScreen(const LauncherScreen&) = delete;
    LauncherScreen& operator=(const LauncherScreen&) = delete;

    /// One frame of the whole screen; the home screen's events are applied.
    std::vector<HomeEvent> frame() {
        std::vector<HomeEvent> events;
        ImGui::NewFrame();
        main_window_begin(scale_);
        const bool busy = texture_frame(tex, games);
        HomeView view{fonts_.heading, fonts_.heading_size, scale_, busy};
        HomeHooks hooks;
        hooks.card_row = [&](int i) { texture_draw_row(tex, i, busy); };
        hooks.after_cards = [&] {
            if (after_status) after_status();
            texture_draw_popups(tex, games, nullptr);
            texture_draw_status(tex);
            presets_draw(presets, tmp / "config/", scale_);
            preset_hint = ImGui::GetCurrentContext()->LastItemData.Rect;
        };
        hooks.action_row_end = [&] {
            if (after_beenden) after_beenden();
            wizard_home_button(true, busy);
        };
        if (before_cards) before_cards();
        events = home_draw(home, games, view, hooks);
        for (const auto& e : events) home_apply(home, e, games, busy);
        main_window_end();
        ImGui::Render();
        return events;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    void resize(ImVec2 size) { ImGui::GetIO().DisplaySize = size; }

    void key(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        frame();
        ImGui::GetIO().AddKeyEvent(k, false);
        frame();
    }
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame();
    }

    static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
    static ImGuiWindow* main() { return window("##main"); }
    /// The child window of card i (the order in which they were created).
    static ImGuiWindow* card(int i) {
        int n = 0;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if ((w->Flags & ImGuiWindowFlags_ChildWindow) && std::string(w->Name).find("/card_") != std::string::npos &&
                n++ == i)
                return w;
        return nullptr;
    }

    /// The ID of card i's title (its selectable), for comparing with the navigation's.
    static ImGuiID card_title(int i) {
        ImGuiWindow* c = card(i);
        return c ? c->GetID((std::string(kGames[static_cast<std::size_t>(i)].title) + "##sel").c_str()) : 0;
    }
    /// Presses `k` until the navigation cursor is on `id` (at most `presses` times).
    bool navigate_to(ImGuiID id, ImGuiKey k, int presses = 12) {
        for (int n = 0; ImGui::GetCurrentContext()->NavId != id && n < presses; ++n) key(k);
        return ImGui::GetCurrentContext()->NavId == id;
    }

    /// A point inside the preset combo (left of its hint text).
    ImVec2 preset_combo() const {
        return ImVec2(preset_hint.Min.x - ImGui::GetStyle().ItemSpacing.x - 20, preset_hint.GetCenter().y);
    }

    /// Everything of the screen is in view: neither "##main" nor a card has
    /// anything beyond its edges.
    static bool fits() {
        ImGuiWindow* m = main();
        if (!m || m->ScrollMax.x > 0.0f || m->ScrollMax.y > 0.0f) return false;
        for (int i = 0; i < static_cast<int>(kGames.size()); ++i) {
            ImGuiWindow* c = card(i);
            if (!c || c->ScrollMax.x > 0.0f || c->ScrollMax.y > 0.0f) return false;
        }
        return true;
    }

    TempDir tmp;
    std::vector<GameEntry> games;
    HomeState home;
    TextureImport tex;
    PresetState presets;
    std::function<void()> before_cards;      // runs inside "##main" before the screen
    std::function<void()> after_status;      // runs right after the home screen's status line
    ImRect preset_hint;                      // "Feineinstellung im Spielmenü", right of the preset combo
    std::function<void()> after_beenden;     // runs right after "Beenden", before the wizard's button

private:
    float scale_;
    LauncherFonts fonts_;
};

}  // namespace kvr::test
