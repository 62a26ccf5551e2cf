#include <algorithm>
#include <filesystem>
#include <system_error>

#include "collection/project_layout.h"
#include "collection/project_root.h"
#include "platform/paths.h"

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
    fs::path p = fs::weakly_canonical(fs_path(path), ec);
    if (ec) p = fs_path(path).lexically_normal();
    // The generic form turns Windows backslashes into "/" as well.
    std::string s = path_utf8(p);
    // Trailing slashes go, but never the one of a root: "/" stays "/", and on
    // Windows "D:/" stays "D:/" ("D:" alone would mean the current folder of D:).
    const std::size_t keep = std::max<std::size_t>(2, path_utf8(p.root_path()).size() + 1);
    while (s.size() >= keep && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace detail

std::string find_project_root(const std::string& base, const std::string& explicit_root) {
    if (!explicit_root.empty())
        return detail::has_build_script(explicit_root) ? detail::clean(explicit_root) : std::string();
    const std::string candidates[] = {base, path_utf8(fs_path(base) / ".." / "..")};
    for (const auto& c : candidates)
        if (detail::has_build_script(c)) return detail::clean(c);
    return {};
}

}  // namespace kvr
