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

}  // namespace kvr::win32
