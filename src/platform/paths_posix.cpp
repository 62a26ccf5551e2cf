/*
 * Converts between UTF-8 strings and native paths by way of char8_t strings, which tell
 * std::filesystem that the bytes are UTF-8.
 */
#include "platform/paths.h"

namespace kvr {

std::filesystem::path fs_path(std::string_view utf8) {
    std::u8string s(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(s);
}

std::filesystem::path fs_tree_path(std::string_view utf8) { return fs_path(utf8); }

std::string path_utf8(const std::filesystem::path& p) {
    std::u8string s = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace kvr
