#pragma once
// The "Grafik" selector of the home screen: one graphics preset for all games.
//
// Where the launcher calls what (C = LauncherFolders::config, G = GameEntry::dir):
//   - start-up, after the game scan:   presets_load(state, games); presets_refresh(state, C);
//   - PC wizard closed (after rescan): presets_load(state, games); presets_refresh(state, C);
//   - home screen, between the texture status line and the "Spielen" row:
//                                       presets_draw(state, C, scale);  (scale = display scale;
//                                       never inside a disabled block: the row stays usable
//                                       while a texture import runs)
//   - a game run (shared_settings.h):   shared_settings_apply(C, G) just before the process is
//                                       created; after it ended or failed to start:
//                                       shared_settings_collect(C, G); then presets_refresh(state, C).
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "mods/graphics_presets.h"

namespace kvr {

struct PresetState {
    std::vector<LauncherPreset> presets;  // offered presets in file order; empty: no selector
    std::string game_dir;                 // folder whose graphics_presets.toml was read (ends in "/")
    int current = -1;                     // preset the shared settings satisfy; -1: "Eigene"
};

/// Reads graphics_presets.toml of the first built game. Without a built game,
/// or when the file cannot be read, the state stays as it was; a file that
/// does not parse empties the list and logs the parser's message.
void presets_load(PresetState& state, const std::vector<GameEntry>& games);

/// Recomputes `current` from the shared settings in `config_dir`.
void presets_refresh(PresetState& state, const std::string& config_dir);

/// Writes preset `index` into the shared settings of `config_dir`. On success
/// logs the pick, sets `current` and returns true; on failure (also for an
/// index out of range) nothing changes and the result is false.
bool presets_pick(PresetState& state, const std::string& config_dir, int index);

/// The combo's preview text: the label of the current preset, or "Eigene"
/// when the shared settings match none.
std::string presets_preview(const PresetState& state);

/// Draws the preset row (nothing when there are no presets) and carries out a
/// pick. Must be called inside an ImGui window.
void presets_draw(PresetState& state, const std::string& config_dir, float scale);

}  // namespace kvr
