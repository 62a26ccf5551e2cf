#pragma once
// Settings that both games share (picture, sound, hotkeys, controller
// assignment, key bindings) travel through the launcher's config folder C:
// after a game run its shared part is collected into C, before a game starts
// C is merged into the game's folder G. Shared are: in settings.toml the
// "settings_format" line, the tables video, audio and hotkeys, and the
// controller table without its per-game keys; input.ini and keybinds.ini as
// whole files. Folder arguments are UTF-8 and end in "/".
#include <string>

namespace kvr {

/// The shared part of a settings.toml text, normalised.
std::string shared_settings_extract(const std::string& text);

/// The game's settings text with the shared text merged in: its shared tables
/// become the shared ones, its controller table keeps only its per-game keys
/// and comments besides the shared keys; everything else is kept.
std::string shared_settings_merge(const std::string& game_text, const std::string& shared_text);

/// The shared settings text: C/settings.toml as it is, else the shared part of
/// fallback_game_dir/settings.toml (when that folder is given), else "".
std::string shared_settings_load(const std::string& config_dir, const std::string& fallback_game_dir);

/// Writes C/settings.toml (through a temporary file). False when it failed.
bool shared_settings_store(const std::string& config_dir, const std::string& text);

/// Before a game run: merges C/settings.toml into G/settings.toml and copies
/// C's input.ini and keybinds.ini into G. Without a shared settings file (or
/// with a blank one) nothing is copied. Failures are only logged.
void shared_settings_apply(const std::string& config_dir, const std::string& game_dir);

/// After a game run (also after a failed start): stores the shared part of
/// G/settings.toml in C and copies G's input.ini and keybinds.ini into C. The
/// previous shared copy stays (and the reason is logged) when the game's file
/// looks cut short: its last line has no line end, or it lacks a shared table
/// the shared copy has; it also stays when the shared part is empty.
/// Failures are only logged.
void shared_settings_collect(const std::string& config_dir, const std::string& game_dir);

}  // namespace kvr
