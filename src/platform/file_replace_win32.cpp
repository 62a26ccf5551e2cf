/*
 * Moves a file over its target with MoveFileExW and, on failure, turns the system's error code
 * into UTF-8 text.
 */
#include "platform/file_replace.h"

#include <windows.h>

#include "platform/paths.h"

namespace kvr {
namespace {

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer, hence the LocalFree below once the text is copied. Ignoring
    // inserts matters because no arguments are passed for placeholders like %1.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w;
    if (n != 0 && text != nullptr) w.assign(text, n);
    if (text != nullptr) LocalFree(text);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
    if (w.empty()) return "Fehler " + std::to_string(code);
    // The first call only measures; with an explicit length no terminator is counted.
    int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), len, nullptr, nullptr);
    return out;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to, std::string& system_text) {
    const std::filesystem::path src = fs_path(from);
    const std::filesystem::path dst = fs_path(to);
    if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    // Read at once, before another call can overwrite the code.
    system_text = system_message(GetLastError());
    return false;
}

}  // namespace kvr
