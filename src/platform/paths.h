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

/// Suffix of executables on this platform: ".exe" on Windows, "" elsewhere.
#ifdef _WIN32
inline constexpr const char* kExeSuffix = ".exe";
#else
inline constexpr const char* kExeSuffix = "";
#endif

}  // namespace kvr
