#pragma once
// The search for the project folder: the unpacked source package that holds
// the build scripts and is at the same time the install folder.
#include <string>

namespace kvr {

/// The project folder: `explicit_root` when it holds tools/build_all.py (no
/// fallback), else the first of `base` and `base`/../.. that does. Returned in
/// clean form; empty when none qualifies.
std::string find_project_root(const std::string& base, const std::string& explicit_root);

namespace detail {
/// tools/build_all.py inside `dir` is a regular file (errors count as false).
bool has_build_script(const std::string& dir);
/// Weakly canonical, "/" separators, trailing "/" removed (a lone "/" stays).
std::string clean(const std::string& path);
}  // namespace detail

}  // namespace kvr
