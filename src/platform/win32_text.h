#pragma once
// Text conversions for the Windows platform files: the system speaks UTF-8,
// the Windows API UTF-16. Only *_win32.cpp files include this header.
#include <string>
#include <string_view>

namespace kvr::win32 {

/// UTF-16 from UTF-8; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
/// UTF-8 from UTF-16; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);
/// The system's text for an error code of GetLastError() (UTF-8, without the
/// trailing line break); "Fehler <code>" when the system has none.
std::string error_text(unsigned long code);

/// Absolute paths from this length on (in UTF-16 units) get the "\\?\"
/// prefix. Windows refuses longer paths without it (folders from 248 on);
/// shorter ones stay as they are, because parts of the C++ library
/// (canonical, space, creating a folder right below a drive) do not
/// understand the prefix.
inline constexpr std::size_t kLongPathFrom = 240;

/// The form of a UTF-16 path for the file API: "/" becomes "\" and, for an
/// absolute path of `from` characters or more, "." and ".." are
/// resolved (the prefix switches Windows' own resolving off) and "\\?\"
/// ("\\?\UNC\" for a share) is put in front. Paths that carry a prefix
/// already are left alone.
std::wstring long_path(std::wstring path, std::size_t from = kLongPathFrom);
/// long_path of a UTF-8 path: for every call of the Windows file API.
std::wstring widen_path(std::string_view utf8);
/// A path without the "\\?\" prefix, as it is shown and composed ("\\?\UNC\"
/// back to "\\").
std::wstring without_long_prefix(std::wstring_view path);

}  // namespace kvr::win32
