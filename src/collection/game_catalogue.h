#pragma once
// The two games of the collection, how the launcher finds a built game on
// disk, and the folders it derives at start-up. No UI code here: the setup
// modules use the catalogue too.
#include <array>
#include <string>
#include <vector>

struct SDL_Window;

namespace kvr {

struct Options;

struct CollectionGame {
    const char* id;      // stable identifier: folder names, options, script arguments
    const char* title;   // display title
    const char* serial;  // disc serial; key of the game's texture packs
    const char* year;    // release year, as text
    const char* slug;    // file-system name: the executable is slug + kExeSuffix
};

/// The catalogue. Row order is the order of cards, log lines and every per-game loop.
inline constexpr std::array<CollectionGame, 2> kGames{{
    {"kvr1996", "Kalvaro", "SLES-04417", "1996", "Kalvaro"},
    {"kvr2000", "Kalvaro 2", "SLES-05826", "2000", "Kalvaro_2"},
}};

/// The catalogue row with this id, or nullptr.
const CollectionGame* catalogue_game(const std::string& id);

/// One catalogue game as found on disk. Built exactly when exe is not empty;
/// then exe == dir + slug + kExeSuffix and dir ends in "/".
struct GameEntry {
    const CollectionGame* game = nullptr;
    std::string exe;
    std::string dir;
    bool built() const { return !exe.empty(); }
};

/// Locates the built executable of `g`; the first candidate folder holding a
/// regular file named slug + kExeSuffix wins. Never fails.
GameEntry find_game(const CollectionGame& g, const std::string& base, const std::string& games_dir,
                    const std::string& games_root, const std::string& project_root);

/// The folders the launcher derives once at start-up.
struct LauncherFolders {
    std::string base;        // folder of the executable, ending in a separator ("./" when unknown)
    std::string games_root;  // --games-root, or base + "../../games"
    std::string project;     // find_project_root(base, --project-root); may be empty
    std::string config;      // shared-settings folder, always ending in "/"
    std::string fonts;       // base + "fonts/"
    std::string launcher_exe;  // base + "kvr-collection" + kExeSuffix
};

/// Derives every folder from the base folder and the options (no file access
/// except the project-folder search).
LauncherFolders derive_folders(const std::string& base, const Options& o);

/// The base folder: SDL_GetBasePath(), or "./" when SDL knows none.
std::string base_folder();

/// Scans both games in catalogue order and logs "kvr-collection: <id> <exe|nicht gebaut>".
std::vector<GameEntry> scan_games(const LauncherFolders& f, const Options& o);

/// What the launcher hands to both setup wizards.
struct WizardContext {
    std::string root;            // project folder (may be empty)
    std::string exe;             // the launcher executable path
    SDL_Window* window = nullptr;  // parent of file dialogs, not owned
    float scale = 1.0f;          // display scale of the window
};

}  // namespace kvr
