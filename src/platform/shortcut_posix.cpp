#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/shortcut.h"

namespace kvr {

namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryName = "KVR Collection.desktop";

// What `xdg-user-dir DESKTOP` prints, without its line end; empty when the
// tool is missing, fails or prints no absolute path. Started directly with
// an argument vector: no shell reads the user's folder names.
std::string xdg_desktop_dir() {
    const char* args[] = {"xdg-user-dir", "DESKTOP", nullptr};
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, args);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_Process* process = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (!process) return {};
    size_t size = 0;
    int code = -1;
    char* out = static_cast<char*>(SDL_ReadProcess(process, &size, &code));
    SDL_DestroyProcess(process);
    std::string dir;
    if (out) dir.assign(out, size);
    SDL_free(out);
    if (code != 0) return {};
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
    if (dir.empty() || dir.front() != '/' || dir.find('\n') != std::string::npos) return {};
    return dir;
}

// The user's desktop folder; empty when there is none to find.
std::string desktop_dir() {
    std::string dir = xdg_desktop_dir();
    if (!dir.empty()) return dir;
    const char* home = SDL_getenv("HOME");
    if (!home || !*home) return {};
    return std::string(home) + "/Desktop";
}

}  // namespace

bool create_shortcut(const std::string& exe) {
    const std::string text = desktop_entry(exe, "");
    if (text.empty()) return false;
    // A folder that is missing is not made here: a desktop that shows
    // launcher files has its folder, and a new one nothing shows would make
    // the wizard report a shortcut that the user never sees.
    const std::string dir = desktop_dir();
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(fs_path(dir), ec)) return false;

    const std::string target = dir + "/" + kEntryName;
    const std::string temp = target + ".tmp";
    {
        std::ofstream out(fs_path(temp), std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            fs::remove(fs_path(temp), ec);
            return false;
        }
    }
    // Desktops start only launcher files that are executable.
    fs::permissions(fs_path(temp),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    std::string system_text;
    if (ec || !replace_file(temp, target, system_text)) {
        fs::remove(fs_path(temp), ec);
        return false;
    }
    return true;
}

}  // namespace kvr
