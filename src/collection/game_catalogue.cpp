/*
 * Locates the collection's games on disk and works out the launcher's folders. base_folder
 * supplies the base that derive_folders expects, and scan_games passes the derived folders to
 * find_game for one catalogue row after another. A game without an executable still gets an entry,
 * so the result has as many rows as the catalogue, in the same order.
 */
#include "collection/game_catalogue.h"

#include <SDL3/SDL.h>

#include "collection/options.h"
#include "collection/project_root.h"
#include "platform/paths.h"

namespace kvr {

const CollectionGame* catalogue_game(const std::string& id) {
    for (const auto& g : kGames)
        if (id == g.id) return &g;
    return nullptr;
}

GameEntry find_game(const CollectionGame& g, const std::string& base, const std::string& games_dir,
                    const std::string& games_root, const std::string& project_root) {
    GameEntry e;
    e.game = &g;
    const std::string exe_name = std::string(g.slug) + kExeSuffix;
    std::vector<std::string> candidates;
    // The push order is the priority: --games-dir, the project's play folder, the folder beside
    // the launcher, then the build trees, where a release build hides a dev build. base gets no
    // slash here because it already ends in a separator.
    if (!games_dir.empty()) candidates.push_back(games_dir + "/" + g.id + "/");
    if (!project_root.empty()) candidates.push_back(project_root + "/play/games/" + g.id + "/");
    candidates.push_back(base + "games/" + g.id + "/");
    candidates.push_back(games_root + "/" + g.id + "/build-release/");
    candidates.push_back(games_root + "/" + g.id + "/build-dev/");
    for (const auto& dir : candidates) {
        SDL_PathInfo info;
        const std::string exe = dir + exe_name;
        if (SDL_GetPathInfo(exe.c_str(), &info) && info.type == SDL_PATHTYPE_FILE) {
            e.dir = dir;
            e.exe = exe;
            break;
        }
    }
    return e;
}

std::string base_folder() {
    const char* b = SDL_GetBasePath();
    return b ? std::string(b) : std::string("./");
}

LauncherFolders derive_folders(const std::string& base, const Options& o) {
    LauncherFolders f;
    f.base = base;
    f.games_root = o.games_root.empty() ? base + "../../games" : o.games_root;
    f.project = find_project_root(base, o.headless.project_root);
    // The first source that is set wins. With --games-dir /a/games and no --config-dir the result
    // is /a/games/../config/, even if a project folder was found.
    if (!o.config_dir.empty())
        f.config = o.config_dir;
    else if (!o.games_dir.empty())
        f.config = o.games_dir + "/../config";
    else if (!f.project.empty())
        f.config = f.project + "/play/config";
    else
        f.config = base + "config";
    if (f.config.empty() || f.config.back() != '/') f.config += "/";
    f.fonts = base + "fonts/";
    f.launcher_exe = base + "kvr-collection" + kExeSuffix;
    return f;
}

std::vector<GameEntry> scan_games(const LauncherFolders& f, const Options& o) {
    std::vector<GameEntry> games;
    for (const auto& g : kGames) {
        games.push_back(find_game(g, f.base, o.games_dir, f.games_root, f.project));
        const auto& e = games.back();
        SDL_Log("kvr-collection: %s %s", g.id, e.built() ? e.exe.c_str() : "nicht gebaut");
    }
    return games;
}

}  // namespace kvr
