/*
 * Offers the graphics presets read from one built game's folder and writes the picked one into the
 * shared settings. presets_load fills the list and the folder, and presets_refresh then finds the
 * entry that the settings match. Each frame presets_draw shows the row and passes a pick to
 * presets_pick, which changes the state only after the settings are stored.
 */
#include "launcher/preset_selector.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_log.h>
#include <SDL3/SDL_stdinc.h>
#include <imgui.h>

#include "collection/project_layout.h"
#include "mods/shared_settings.h"
#include "ui/item_log.h"

namespace kvr {

namespace {

constexpr const char* kCustomLabel = "Eigene";

// The index of the preset picked in this frame, or -1. ImGui calls only.
int draw_row(const PresetState& state, float scale) {
    int picked = -1;
    ImGui::Spacing();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Grafik");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(260.0f * scale);
    const std::string preview = presets_preview(state);
    const bool open = ImGui::BeginCombo("##preset", preview.c_str());
    if (!open) item_log_last((preview + "##preset").c_str());
    if (open) {
        for (std::size_t i = 0; i < state.presets.size(); ++i) {
            const int index = static_cast<int>(i);
            // The index as ID keeps entries apart even when two presets carry the same label.
            ImGui::PushID(index);
            if (ImGui::Selectable(state.presets[i].label.c_str(), index == state.current)) picked = index;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%s", "Feineinstellung im Spielmenü");
    return picked;
}

}  // namespace

void presets_load(PresetState& state, const std::vector<GameEntry>& games) {
    const GameEntry* first = nullptr;
    for (const GameEntry& g : games) {
        if (g.built()) {
            first = &g;
            break;
        }
    }
    if (!first) return;
    // presets_refresh and presets_pick load the shared settings with this folder, so presets_load
    // has to run before them.
    state.game_dir = first->dir;

    const std::string path = state.game_dir + layout::kGraphicsPresets;
    std::size_t size = 0;
    void* data = SDL_LoadFile(path.c_str(), &size);
    if (!data) return;
    // Copied with its explicit size, so that SDL's buffer can be freed before parsing.
    const std::string text(static_cast<const char*>(data), size);
    SDL_free(data);

    std::string error;
    // Only the list is replaced here. `current` still holds an index into the earlier list until
    // presets_refresh runs.
    state.presets = graphics_presets_parse(text, &error);
    if (!error.empty()) SDL_Log("kvr-collection: graphics_presets.toml: %s", error.c_str());
}

void presets_refresh(PresetState& state, const std::string& config_dir) {
    state.current = graphics_presets_match(state.presets, shared_settings_load(config_dir, state.game_dir));
}

bool presets_pick(PresetState& state, const std::string& config_dir, int index) {
    if (index < 0 || index >= static_cast<int>(state.presets.size())) return false;
    const LauncherPreset& preset = state.presets[static_cast<std::size_t>(index)];
    // The preset is applied to the settings as they are now, not to a remembered text, so changes
    // made since the last refresh go into the result.
    const std::string text = shared_settings_load(config_dir, state.game_dir);
    if (!shared_settings_store(config_dir, graphics_presets_apply(text, preset))) return false;
    SDL_Log("kvr-collection: Grafik-Preset %s", preset.id.c_str());
    state.current = index;
    return true;
}

std::string presets_preview(const PresetState& state) {
    // The upper bound matters after a reload: with `current` 4 and a new list of three presets,
    // the custom label is shown instead of an access past the end.
    if (state.current >= 0 && state.current < static_cast<int>(state.presets.size()))
        return state.presets[static_cast<std::size_t>(state.current)].label;
    return kCustomLabel;
}

void presets_draw(PresetState& state, const std::string& config_dir, float scale) {
    if (state.presets.empty()) return;
    const int picked = draw_row(state, scale);
    // The row is already drawn, so a new pick shows from the next frame. If storing fails, the
    // preview simply keeps the earlier label.
    if (picked >= 0) presets_pick(state, config_dir, picked);
}

}  // namespace kvr
