#include <filesystem>
#include <string>
#include <system_error>

#include "collection/project_layout.h"
#include "platform/paths.h"
#include "setup/setup_files.h"

namespace kvr {

namespace {

namespace fs = std::filesystem;

// What is taken over from each game folder, in this order; files or folders.
constexpr const char* kGameData[] = {
    "mc", layout::kSettingsToml, layout::kInputIni, layout::kDiscCfg,
    layout::kModState, layout::kTexturePacks, layout::kKeybindsIni,
};
constexpr const char* kKeystore = "play/android/kvr.keystore";  // the signing key of the phone build

int copy_missing(const fs::path& source, const fs::path& target, std::error_code& error);

int copy_file_missing(const fs::path& source, const fs::path& target, std::error_code& error) {
    // The target's own status, not its link target's: a dangling link in the
    // new installation is something that exists and must not be written through.
    const fs::file_status st = fs::symlink_status(target, error);
    if (fs::status_known(st) && st.type() != fs::file_type::not_found) {
        error.clear();
        return 0;
    }
    error.clear();
    fs::create_directories(target.parent_path(), error);
    if (error) return 0;
    if (fs::copy_file(source, target, fs::copy_options::none, error)) return 1;
    // A copy that broke off half way (disk full) would otherwise stay as a
    // truncated save or setting, and every later migration would keep it
    // because it exists. A target that appeared meanwhile is not ours.
    if (error != std::errc::file_exists) {
        std::error_code ignored;
        fs::remove(target, ignored);
    }
    return 0;
}

int copy_tree_missing(const fs::path& source, const fs::path& target, std::error_code& error) {
    int copied = 0;
    // A failed copy leaves `error` set until the next step of the walk clears
    // it; only a failing step of the walk itself ends it.
    for (fs::recursive_directory_iterator it(source, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code type_error;
        if (!it->is_regular_file(type_error)) continue;
        copied += copy_missing(it->path(), target / it->path().lexically_relative(source), error);
    }
    return copied;
}

int copy_missing(const fs::path& source, const fs::path& target, std::error_code& error) {
    if (fs::is_regular_file(source, error)) return copy_file_missing(source, target, error);
    if (fs::is_directory(source, error)) return copy_tree_missing(source, target, error);
    return 0;
}

}  // namespace

MigrateResult migrate_install(const std::string& old_root, const std::string& new_root) {
    MigrateResult r;
    // An empty pick would name the current working folder.
    const fs::path old_dir = fs_path(old_root);
    const fs::path new_dir = fs_path(new_root);
    const fs::path old_games = old_dir / fs_path(layout::kPlayGames);
    std::error_code error;
    if (old_root.empty() || !fs::is_directory(old_games, error)) {
        r.message = "Im gewählten Ordner gibt es keine Installation (play/games fehlt).";
        return r;
    }
    // Compared through play/games, which the old folder has: a picked path
    // with a trailing separator cannot be queried on Windows, and a new
    // installation without play/games cannot be the same folder anyway.
    const fs::path new_games = new_dir / fs_path(layout::kPlayGames);
    if (fs::equivalent(old_games, new_games, error) && !error) {
        r.message = "Das ist der Ordner dieser Version. Bitte den Ordner der alten Version wählen.";
        return r;
    }

    std::error_code walk_error;
    for (fs::directory_iterator it(old_games, fs::directory_options::none, walk_error), end;
         !walk_error && it != end; it.increment(walk_error)) {
        std::error_code type_error;
        if (!it->is_directory(type_error)) continue;
        const fs::path game = it->path().filename();
        for (const char* rel : kGameData)
            r.copied += copy_missing(it->path() / fs_path(rel), new_games / game / fs_path(rel), error);
    }
    r.copied += copy_missing(old_dir / fs_path(layout::kPlayConfig), new_dir / fs_path(layout::kPlayConfig), error);
    r.copied += copy_missing(old_dir / fs_path(kKeystore), new_dir / fs_path(kKeystore), error);

    r.ok = true;
    r.message = r.copied > 0
                    ? std::to_string(r.copied) + " Datei(en) übernommen (Spielstände, Einstellungen, Texturpakete)."
                    : "Nichts zu übernehmen: alles ist schon da.";
    return r;
}

}  // namespace kvr
