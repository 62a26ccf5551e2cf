#include "mods/shared_settings.h"

#include <SDL3/SDL_log.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "collection/project_layout.h"
#include "mods/settings_text.h"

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

// Index into kSharedTables, or -1 for a table that stays per game.
int shared_table_index(const std::string& name) {
    for (std::size_t i = 0; i < kSharedTables.size(); ++i)
        if (name == kSharedTables[i]) return static_cast<int>(i);
    return -1;
}

bool is_shared_table(const std::string& name) { return shared_table_index(name) >= 0; }

bool is_per_game_key(const std::string& key) {
    return std::find(kPerGameControllerKeys.begin(), kPerGameControllerKeys.end(), key) !=
           kPerGameControllerKeys.end();
}

bool is_shared_controller_line(std::string_view line) {
    const std::string key = key_of(line);
    return !key.empty() && !is_per_game_key(key);
}

// Removes the last entry of a section (with its lines).
void drop_last_entry(Section& s) {
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < s.body.size();) {
        start = pos;
        pos = settings_text::entry_end(s.body, pos) + 1;
    }
    s.body.erase(start);
}

// Folders come with a trailing "/", but a missing one must not glue the file
// name onto the folder's name.
std::string in_folder(const std::string& dir, const char* name) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string shared_settings_extract(const std::string& text) {
    std::vector<Section> in = settings_text::parse(text);
    // A value left open at the end (the file was cut short) would swallow
    // whatever follows it wherever it is merged in: it is not shared.
    if (settings_text::ends_in_open_value(in)) drop_last_entry(in.back());
    std::vector<Section> out(1);
    settings_text::for_each_entry(in.front().body, [&](std::string_view entry) {
        if (key_of(entry) == kSettingsFormat) settings_text::add_entry(out.front(), entry);
    });

    for (std::size_t i = 1; i < in.size(); ++i) {
        Section& s = in[i];
        if (is_shared_table(s.name)) {
            out.push_back(std::move(s));
        } else if (s.name == kController) {
            Section c{kController, {}};
            settings_text::for_each_entry(s.body, [&](std::string_view entry) {
                if (is_shared_controller_line(entry)) settings_text::add_entry(c, entry);
            });
            if (!c.body.empty()) out.push_back(std::move(c));
        }
    }
    return settings_text::join(out);
}

std::string shared_settings_merge(const std::string& game_text, const std::string& shared_text) {
    std::vector<Section> game = settings_text::parse(game_text);
    std::vector<Section> shared = settings_text::parse(shared_text);
    if (settings_text::ends_in_open_value(shared)) drop_last_entry(shared.back());

    // A game without settings yet takes the shared "settings_format" line too.
    if (settings_text::trim(game_text).empty()) game.front() = shared.front();

    // The first shared section of each shared name, and of "controller",
    // found in one pass: texts with many tables must stay linear.
    std::array<const Section*, kSharedTables.size()> first_shared{};
    const Section* shared_controller_section = nullptr;
    for (const Section& y : shared) {
        const int t = shared_table_index(y.name);
        if (t >= 0 && !first_shared[static_cast<std::size_t>(t)]) first_shared[static_cast<std::size_t>(t)] = &y;
        if (y.name == kController && !shared_controller_section) shared_controller_section = &y;
    }

    std::vector<Section> out;
    out.reserve(game.size() + kSharedTables.size() + 1);
    std::array<bool, kSharedTables.size()> in_out{};
    for (Section& x : game) {
        const int t = shared_table_index(x.name);
        if (t < 0) {
            out.push_back(std::move(x));
        } else if (const Section* y = first_shared[static_cast<std::size_t>(t)]) {
            out.push_back(*y);
            in_out[static_cast<std::size_t>(t)] = true;
        }
    }
    // Shared tables the game lacks follow at the end, in the shared text's order.
    for (const Section& y : shared) {
        const int t = shared_table_index(y.name);
        if (t >= 0 && !in_out[static_cast<std::size_t>(t)]) {
            out.push_back(y);
            in_out[static_cast<std::size_t>(t)] = true;
        }
    }

    Section shared_controller{kController, {}};
    if (shared_controller_section)
        settings_text::for_each_entry(shared_controller_section->body, [&](std::string_view entry) {
            if (is_shared_controller_line(entry)) settings_text::add_entry(shared_controller, entry);
        });

    bool has_controller = false;
    for (Section& s : out) {
        if (s.name != kController) continue;
        has_controller = true;
        Section merged = shared_controller;
        settings_text::for_each_entry(s.body, [&](std::string_view entry) {
            const std::string key = key_of(entry);
            if (key.empty() ? !settings_text::trim_view(entry).empty() : is_per_game_key(key))
                settings_text::add_entry(merged, entry);
        });
        s.body = std::move(merged.body);
    }
    if (!has_controller && !shared_controller.body.empty()) out.push_back(std::move(shared_controller));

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
    // A blank shared file carries no settings; merging it would strip the
    // game's picture, sound, hotkey and controller settings.
    std::string shared;
    if (!settings_text::read_file(in_folder(config_dir, layout::kSettingsToml), shared) ||
        settings_text::trim(shared).empty()) {
        SDL_Log("kvr-collection: noch keine gemeinsamen Einstellungen in %s", config_dir.c_str());
        return;
    }
    const std::string game_path = in_folder(game_dir, layout::kSettingsToml);
    std::string game;
    settings_text::read_file(game_path, game);  // unreadable counts as empty
    // A value the game left open would take in every table merged in after
    // it: such a file is left as the game wrote it.
    if (settings_text::ends_in_open_value(settings_text::parse(game))) {
        SDL_Log("kvr-collection: %s nicht angepasst: ein Wert über mehrere Zeilen ist nicht abgeschlossen",
                game_path.c_str());
    } else {
        const std::string merged = shared_settings_merge(game, shared);
        if (merged != game) settings_text::write_file(game_path, merged);
    }

    for (const char* name : kWholeFiles) {
        std::string content;
        if (settings_text::read_file(in_folder(config_dir, name), content))
            settings_text::write_file(in_folder(game_dir, name), content);
    }
    SDL_Log("kvr-collection: gemeinsame Einstellungen übernommen");
}

namespace {

// Why a game's settings text must not replace the shared copy, or "" when it
// may: a game that died while writing its file leaves it cut short, and the
// next start of the other game would lose everything after the cut (and get
// the half line). A complete file ends with a line end and has every shared
// table the shared copy has.
std::string why_not_collected(const std::string& game, const std::string& config_dir) {
    if (!game.empty() && game.back() != '\n') return "die letzte Zeile hat kein Zeilenende (Datei unvollständig)";
    const std::vector<Section> sections = settings_text::parse(game);
    if (settings_text::ends_in_open_value(sections))
        return "ein Wert über mehrere Zeilen ist nicht abgeschlossen (Datei unvollständig)";
    std::string current;
    if (!settings_text::read_file(in_folder(config_dir, layout::kSettingsToml), current)) return {};
    std::vector<std::string> game_tables;
    for (const Section& s : sections) game_tables.push_back(s.name);
    for (const Section& s : settings_text::parse(current)) {
        if (!is_shared_table(s.name) && s.name != kController) continue;
        if (std::find(game_tables.begin(), game_tables.end(), s.name) == game_tables.end())
            return "die Tabelle [" + s.name + "] fehlt (Datei unvollständig)";
    }
    return {};
}

}  // namespace

void shared_settings_collect(const std::string& config_dir, const std::string& game_dir) {
    // A game file with nothing to share (empty, or cut short when the game
    // died while writing it) must not replace what the shared copy holds:
    // the next start of the other game would lose its settings to it.
    std::string game;
    const std::string game_path = in_folder(game_dir, layout::kSettingsToml);
    if (settings_text::read_file(game_path, game)) {
        const std::string why = why_not_collected(game, config_dir);
        const std::string shared = why.empty() ? shared_settings_extract(game) : std::string();
        if (!why.empty())
            SDL_Log("kvr-collection: %s nicht übernommen: %s; die gemeinsamen Einstellungen bleiben, wie sie waren",
                    game_path.c_str(), why.c_str());
        else if (!settings_text::trim(shared).empty())
            settings_text::write_file(in_folder(config_dir, layout::kSettingsToml), shared);
    }

    for (const char* name : kWholeFiles) {
        std::string content;
        if (settings_text::read_file(in_folder(game_dir, name), content))
            settings_text::write_file(in_folder(config_dir, name), content);
    }
}

}  // namespace kvr
