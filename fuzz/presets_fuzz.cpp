// graphics_presets.toml ships with a game's build but can be edited by
// anyone, and the settings text it is applied to comes from the games. The
// input is split at its first NUL byte into a preset file and a settings
// text: the parse must never crash, a failed parse yields no presets and a
// message, and applying a parsed preset gives a text that it then matches
// (or an earlier preset does) whenever that must hold: its keys are all
// different, and the text has no video table of its own (a second one
// would decide the match).
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "mods/graphics_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string file = input.substr(0, cut);
    const std::string settings = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    std::string error;
    const std::vector<kvr::LauncherPreset> presets = kvr::graphics_presets_parse(file, &error);
    if (!error.empty() && !presets.empty()) std::abort();
    (void)kvr::graphics_presets_match(presets, settings);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const std::string applied = kvr::graphics_presets_apply(settings, presets[i]);
        if (applied.empty() || applied.back() != '\n') std::abort();
        std::set<std::string> keys;
        for (const auto& [key, value] : presets[i].values) keys.insert(key);
        if (keys.size() != presets[i].values.size() || settings.find("video") != std::string::npos) continue;
        const int found = kvr::graphics_presets_match(presets, applied);
        if (found < 0 || static_cast<std::size_t>(found) > i) std::abort();
    }
    return 0;
}
