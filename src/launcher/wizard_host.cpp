/*
 * Connects the setup wizard to the launcher's home screen: opening it, drawing it each frame and,
 * once wizard_screen returns true, rebuilding through wizard_close what the home screen shows.
 */
#include "launcher/wizard_host.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include "launcher/home_screen.h"
#include "launcher/preset_selector.h"
#include "launcher/texture_panel.h"
#include "wizard/wizard.h"

namespace kvr {

bool wizard_first_screen(int built_games, int setup_page) { return built_games == 0 || setup_page >= 0; }

void wizard_open_at_start(Wizard& w, const WizardContext& context, int setup_page) {
    wizard_open(w, context, setup_page >= 0);
    // The range check keeps an invalid value out of the enum cast: a page past Done still opens
    // the wizard, but without a jump.
    if (setup_page >= 0 && setup_page <= static_cast<int>(WizardStep::Done))
        wizard_goto(w, static_cast<WizardStep>(setup_page));
    SDL_Log("kvr-collection: Startseite: Assistent");
}

bool wizard_screen(Wizard& w, ImFont* heading, bool any_built) {
    bool closed = wizard_draw(w, heading);
    // Tested after wizard_draw, so work begun by a click in this frame already hides the button.
    if (any_built && !wizard_busy(w) && w.step != WizardStep::Done && !w.browser.open) {
        ImGui::Spacing();
        ImGui::Separator();
        if (ImGui::Button("Zur Startseite")) closed = true;
    }
    return closed;
}

bool wizard_home_button(bool project_known, bool busy) {
    if (!project_known) return false;
    ImGui::SameLine();
    // A disabled ImGui button never reports a press, so the result stays false while busy.
    ImGui::BeginDisabled(busy);
    const bool pressed = ImGui::Button("Spiel hinzufügen / neu bauen...");
    ImGui::EndDisabled();
    return pressed;
}

void wizard_close(Wizard& w, std::vector<GameEntry>& games, const LauncherFolders& folders, const Options& options,
                  HomeState& home, TextureImport& tex, PresetState& presets) {
    wizard_shutdown(w);
    w.active = false;
    games.clear();
    games = scan_games(folders, options);
    // Needs the new list, because has_pack is kept per game index; it may also start the texture
    // worker.
    texture_refresh(tex, games);
    presets_load(presets, games);
    presets_refresh(presets, folders.config);
    home.selected = first_built_game(games);
}

}  // namespace kvr
