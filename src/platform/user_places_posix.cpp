/*
 * Builds a file browser's list of places from folders that exist, and finds the user's home folder
 * and login name. user_places starts with home_folder, asks xdg_user_dir for the configured
 * folders, then tries fixed mount points and the root. Its local add filters each candidate, so
 * the list keeps the order of the calls. Nothing is cached: a new call runs the external program
 * again.
 */
#include "platform/user_places.h"

#include <SDL3/SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kvr {
namespace {

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// A lone "/" survives as the root: "/home/a//" becomes "/home/a", "//" becomes "/".
std::string without_trailing_slash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string last_element(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder xdg-user-dir names for `which`; "" when the program cannot run.
// The arguments go to the program directly: no shell sees them.
std::string xdg_user_dir(const char* which, bool& started) {
    const char* args[] = {"xdg-user-dir", which, nullptr};
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, args);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_Process* p = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    // Tells a program that could not be started from one that ran and gave nothing: the caller
    // falls back to SDL only for the first.
    started = p != nullptr;
    if (!p) return {};
    size_t size = 0;
    int code = -1;
    // Blocks until the child has ended; code holds its exit status only after that.
    char* out = static_cast<char*>(SDL_ReadProcess(p, &size, &code));
    SDL_DestroyProcess(p);
    std::string path = out && code == 0 ? std::string(out, size) : std::string();
    SDL_free(out);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return without_trailing_slash(path);
}

}  // namespace

std::string home_folder() {
    const char* h = std::getenv("HOME");
    if (h && *h) return without_trailing_slash(h);
    // The entry lives in static storage that a later getpwuid may overwrite, so its text is copied
    // out at once.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return without_trailing_slash(pw->pw_dir);
    return {};
}

std::string user_name() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
    const char* u = std::getenv("USER");
    return u ? u : "";
}

std::vector<UserPlace> user_places() {
    std::vector<UserPlace> out;
    // Drops an empty path, one that is no folder and one already listed, so the first label wins.
    // Paths are compared as text only.
    const auto add = [&](const std::string& label, const std::string& path) {
        if (!is_folder(path)) return;
        for (const auto& p : out)
            if (p.path == path) return;
        out.push_back({label, path});
    };
    const std::string home = home_folder();
    add("Persönlicher Ordner", home);

    struct Xdg {
        const char* name;
        SDL_Folder sdl;
    };
    const Xdg kinds[] = {{"DESKTOP", SDL_FOLDER_DESKTOP},
                         {"DOWNLOAD", SDL_FOLDER_DOWNLOADS},
                         {"DOCUMENTS", SDL_FOLDER_DOCUMENTS}};
    for (const Xdg& k : kinds) {
        bool started = false;
        std::string path = xdg_user_dir(k.name, started);
        if (!started) {
            const char* s = SDL_GetUserFolder(k.sdl);
            path = s ? without_trailing_slash(s) : std::string();
        }
        // xdg-user-dir answers the home folder for a folder not configured.
        if (path != home) add(last_element(path), path);
    }
    add("/media", "/media");
    const std::string user = user_name();
    if (!user.empty()) add("/run/media/" + user, "/run/media/" + user);
    add("/mnt", "/mnt");
    add("Dateisystem", "/");
    return out;
}

}  // namespace kvr
