#pragma once
// Graphics presets: named sets of video settings that a game's build ships in
// graphics_presets.toml, and the two text operations the preset selector needs
// on a settings text (which preset does it satisfy, write a preset into it).
// The file is read with our own line rules (a strict subset of TOML); no TOML
// library is involved. Pure functions: nothing here touches a file.
#include <string>
#include <utility>
#include <vector>

namespace kvr {

struct LauncherPreset {
    std::string id;     // table name as written between the brackets (trimmed, case kept)
    std::string label;  // text shown in the selector, without its quotes
    // Settings in file order, duplicates kept: key trimmed, value as written
    // (a string keeps its double quotes, a boolean is the bare word).
    std::vector<std::pair<std::string, std::string>> values;
};

/// Parses the whole content of graphics_presets.toml into the presets named by
/// its "order" line, in that order. When `error` is given it is cleared first
/// and, on failure, set to a German message; the result is then empty. An
/// empty order list is a valid file without presets.
std::vector<LauncherPreset> graphics_presets_parse(const std::string& text, std::string* error);

/// Index of the first preset whose every setting holds in the "video" tables of
/// `text` (the last occurrence of a key decides; quotes do not matter), or -1.
/// A preset without settings matches any text.
int graphics_presets_match(const std::vector<LauncherPreset>& presets, const std::string& text);

/// `text` with the preset's settings written into its first "video" table:
/// existing lines of those keys are replaced, missing keys are added after the
/// table's last non-blank line, a missing table is appended. Everything else
/// stays; every line of the result ends in "\n".
std::string graphics_presets_apply(const std::string& text, const LauncherPreset& preset);

}  // namespace kvr
