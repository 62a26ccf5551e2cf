#pragma once
// Paths are UTF-8 strings inside the system, with "/" where it composes them;
// these two functions are the only bridge to std::filesystem's native form
// (UTF-16 on Windows). Use them at every file-system call.
#include <filesystem>
#include <string>
#include <string_view>

namespace kvr {

/// Native path from a UTF-8 string.
std::filesystem::path fs_path(std::string_view utf8);
/// UTF-8 string of a path, in generic form ("/" separators).
std::string path_utf8(const std::filesystem::path& p);

/// Native path of a folder to walk or to work deep below (a texture pack):
/// what a walk finds is composed from it, so on Windows an absolute one gets
/// the "\\?\" prefix whatever its own length, and names deep below it
/// work past 260 characters. Elsewhere the same as fs_path.
std::filesystem::path fs_tree_path(std::string_view utf8);

/// Suffix of executables on this platform: ".exe" on Windows, "" elsewhere.
#ifdef _WIN32
inline constexpr const char* kExeSuffix = ".exe";
#else
inline constexpr const char* kExeSuffix = "";
#endif

}  // namespace kvr
