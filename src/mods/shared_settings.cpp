#include "mods/shared_settings.h"

#include <SDL3/SDL_log.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "mods/settings_text.h"
#include "setup/project_layout.h"

namespace kvr {

namespace {

using settings_text::Section;
using settings_text::key_of;

constexpr std::array<const char*, 3> kSharedTables{"video", "audio", "hotkeys"};
constexpr std::array<const char*, 2> kWholeFiles{layout::kInputIni, layout::kKeybindsIni};
// Controller keys that describe one game's own setup and never travel.
constexpr std::array<std::string_view, 8> kPerGameControllerKeys{
    "multitap", "multitap_port", "multitap_analog", "p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode"};
constexpr const char* kController = "controller";
constexpr const char* kSettingsFormat = "settings_format";

bool is_shared_table(const std::string& name) {
    return std::find(kSharedTables.begin(), kSharedTables.end(), name) != kSharedTables.end();
}

bool is_per_game_key(const std::string& key) {
    return std::find(kPerGameControllerKeys.begin(), kPerGameControllerKeys.end(), key) !=
           kPerGameControllerKeys.end();
}

bool is_shared_controller_line(const std::string& line) {
    const std::string key = key_of(line);
    return !key.empty() && !is_per_game_key(key);
}

const Section* find_section(const std::vector<Section>& sections, const std::string& name) {
    for (const Section& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

// Folders come with a trailing "/", but a missing one must not glue the file
// name onto the folder's name.
std::string in_folder(const std::string& dir, const char* name) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string shared_settings_extract(const std::string& text) {
    const std::vector<Section> in = settings_text::parse(text);
    std::vector<Section> out(1);
    for (const std::string& line : in.front().lines)
        if (key_of(line) == kSettingsFormat) out.front().lines.push_back(line);

    for (std::size_t i = 1; i < in.size(); ++i) {
        const Section& s = in[i];
        if (is_shared_table(s.name)) {
            out.push_back(s);
        } else if (s.name == kController) {
            Section c{kController, {}};
            for (const std::string& line : s.lines)
                if (is_shared_controller_line(line)) c.lines.push_back(line);
            if (!c.lines.empty()) out.push_back(std::move(c));
        }
    }
    return settings_text::join(out);
}

std::string shared_settings_merge(const std::string& game_text, const std::string& shared_text) {
    std::vector<Section> game = settings_text::parse(game_text);
    const std::vector<Section> shared = settings_text::parse(shared_text);

    // A game without settings yet takes the shared "settings_format" line too.
    if (settings_text::trim(game_text).empty()) game.front() = shared.front();

    std::vector<Section> out;
    out.reserve(game.size() + kSharedTables.size() + 1);
    for (Section& x : game) {
        if (is_shared_table(x.name)) {
            if (const Section* y = find_section(shared, x.name)) out.push_back(*y);
        } else {
            out.push_back(std::move(x));
        }
    }
    for (const Section& y : shared)
        if (is_shared_table(y.name) && !find_section(out, y.name)) out.push_back(y);

    std::vector<std::string> shared_controller;
    if (const Section* c = find_section(shared, kController))
        for (const std::string& line : c->lines)
            if (is_shared_controller_line(line)) shared_controller.push_back(line);

    bool has_controller = false;
    for (Section& s : out) {
        if (s.name != kController) continue;
        has_controller = true;
        std::vector<std::string> lines = shared_controller;
        for (std::string& line : s.lines) {
            const std::string key = key_of(line);
            if (key.empty() ? !settings_text::trim(line).empty() : is_per_game_key(key))
                lines.push_back(std::move(line));
        }
        s.lines = std::move(lines);
    }
    if (!has_controller && !shared_controller.empty()) out.push_back(Section{kController, shared_controller});

    return settings_text::join(out);
}

std::string shared_settings_load(const std::string& config_dir, const std::string& fallback_game_dir) {
    std::string text;
    if (settings_text::read_file(in_folder(config_dir, layout::kSettingsToml), text)) return text;
    if (!fallback_game_dir.empty() &&
        settings_text::read_file(in_folder(fallback_game_dir, layout::kSettingsToml), text))
        return shared_settings_extract(text);
    return {};
}

bool shared_settings_store(const std::string& config_dir, const std::string& text) {
    return settings_text::write_file(in_folder(config_dir, layout::kSettingsToml), text);
}

void shared_settings_apply(const std::string& config_dir, const std::string& game_dir) {
    std::string shared;
    if (!settings_text::read_file(in_folder(config_dir, layout::kSettingsToml), shared)) {
        SDL_Log("kvr-collection: noch keine gemeinsamen Einstellungen in %s", config_dir.c_str());
        return;
    }
    const std::string game_path = in_folder(game_dir, layout::kSettingsToml);
    std::string game;
    settings_text::read_file(game_path, game);  // unreadable counts as empty
    const std::string merged = shared_settings_merge(game, shared);
    if (merged != game) settings_text::write_file(game_path, merged);

    for (const char* name : kWholeFiles) {
        std::string content;
        if (settings_text::read_file(in_folder(config_dir, name), content))
            settings_text::write_file(in_folder(game_dir, name), content);
    }
    SDL_Log("kvr-collection: gemeinsame Einstellungen übernommen");
}

void shared_settings_collect(const std::string& config_dir, const std::string& game_dir) {
    std::string game;
    if (settings_text::read_file(in_folder(game_dir, layout::kSettingsToml), game))
        settings_text::write_file(in_folder(config_dir, layout::kSettingsToml), shared_settings_extract(game));

    for (const char* name : kWholeFiles) {
        std::string content;
        if (settings_text::read_file(in_folder(game_dir, name), content))
            settings_text::write_file(in_folder(config_dir, name), content);
    }
}

}  // namespace kvr
