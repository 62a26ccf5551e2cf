#include "platform/paths.h"

#include "platform/win32_text.h"

namespace kvr {

// Every path of the system reaches the file API through here, so a long
// absolute path gets its "\\?\" prefix here, and with "\" separators only:
// a prefixed path must not contain "/", including the parts appended later
// with operator/ (which are converted here too). The conversion itself is the
// library's, which refuses bytes that are not UTF-8 (with an exception, as on
// every platform) instead of replacing them.
std::filesystem::path fs_path(std::string_view utf8) {
    std::u8string s(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(win32::long_path(std::filesystem::path(s).native()));
}

std::filesystem::path fs_tree_path(std::string_view utf8) {
    std::u8string s(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(win32::long_path(std::filesystem::path(s).native(), 0));
}

std::string path_utf8(const std::filesystem::path& p) {
    std::filesystem::path shown(win32::without_long_prefix(p.native()));
    std::u8string s = shown.generic_u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace kvr
