/*
 * Looks for the folder that holds the build script and returns it in one normal form; an empty
 * string means that no tried folder has it.
 */
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "setup/project_layout.h"
#include "setup/setup_logic.h"

namespace fs = std::filesystem;

namespace kvr {

namespace detail {

bool has_build_script(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs_path(dir) / fs_path(layout::kBuildAllScript), ec);
}

std::string clean(const std::string& path) {
    std::error_code ec;
    // A path that cannot be resolved on disk is still tidied as text; the loop below leaves a lone
    // "/" standing.
    fs::path p = fs::weakly_canonical(fs_path(path), ec);
    if (ec) p = fs_path(path).lexically_normal();
    std::string s = path_utf8(p);
#ifdef _WIN32
    // generic form already uses "/"; make sure backslashes typed by the user go too
    for (auto& c : s)
        if (c == '\\') c = '/';
#endif
    while (s.size() >= 2 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace detail

std::string find_project_root(const std::string& base, const std::string& explicit_root) {
    // A given root without the script yields "", with no fallback to base.
    if (!explicit_root.empty())
        return detail::has_build_script(explicit_root) ? detail::clean(explicit_root) : std::string();
    // Covers a program two folders down: base "/p/build/bin" also tries "/p".
    const std::string candidates[] = {base, path_utf8(fs_path(base) / ".." / "..")};
    for (const auto& c : candidates)
        if (detail::has_build_script(c)) return detail::clean(c);
    return {};
}

}  // namespace kvr
