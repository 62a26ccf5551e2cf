/*
 * Converts text between UTF-8 and UTF-16, words system errors, and brings paths into the form the
 * Windows file API takes at any length. widen_path chains widen and long_path; without_long_prefix
 * takes the prefix off again for display. The functions share no state and report failure through
 * their result, an empty string or a fallback text.
 */
#include "platform/win32_text.h"

#include <windows.h>

#include <vector>

namespace kvr::win32 {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures, the second fills. The length is passed explicitly, so n counts
    // no terminating null and out has exactly the converted size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string error_text(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // and the LocalFree below. Inserts stay unexpanded because no arguments are passed.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w;
    if (n != 0 && text != nullptr) w.assign(text, n);
    if (text != nullptr) LocalFree(text);
    // A final full stop goes too, and a message with nothing else in it ends up as the "Fehler"
    // text.
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    if (w.empty()) return "Fehler " + std::to_string(code);
    return narrow(w);
}

}  // namespace kvr::win32

namespace kvr::win32 {

namespace {

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::wstring long_path(std::wstring path, std::size_t from) {
    // Already a device or prefixed path ("\\?\", "\\.\", "\??\"): as it is.
    if (path.size() >= 4 && is_sep(path[0]) && is_sep(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
        is_sep(path[3]))
        return path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';

    std::wstring root;  // "C:\" or "\\server\share\"
    std::size_t rest = 0;
    if (path.size() >= 3 && is_letter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        root = path.substr(0, 3);
        rest = 3;
    } else if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\') {
        const std::size_t server_end = path.find(L'\\', 2);
        if (server_end == std::wstring::npos) return path;
        const std::size_t share_end = path.find(L'\\', server_end + 1);
        // The root always ends in a separator, even for a bare "\\server\share", so parts can be
        // appended directly.
        root = path.substr(0, share_end == std::wstring::npos ? path.size() : share_end) + L'\\';
        rest = share_end == std::wstring::npos ? path.size() : share_end + 1;
    } else {
        return path;  // relative, or rooted on the current drive: Windows resolves it
    }
    // Measured before "." and ".." are resolved; a shorter path keeps them and has only its
    // slashes changed.
    if (path.size() < from) return path;

    std::vector<std::wstring> parts;
    std::size_t pos = rest;
    // With from at 0, "C:\a\.\b\..\c" leaves the parts a and c, giving "\\?\C:\a\c".
    while (pos <= path.size()) {
        std::size_t end = path.find(L'\\', pos);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring part = path.substr(pos, end - pos);
        if (part == L"..") {
            // A ".." with nothing left to remove is dropped, so the path cannot climb above its
            // root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::wstring out = root[0] == L'\\' ? L"\\\\?\\UNC\\" + root.substr(2) : L"\\\\?\\" + root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += L'\\';
        out += parts[i];
    }
    // A trailing separator yields only an empty part above, so it is put back here.
    if (!parts.empty() && is_sep(path.back())) out += L'\\';
    return out;
}

std::wstring widen_path(std::string_view utf8) { return long_path(widen(utf8)); }

std::wstring without_long_prefix(std::wstring_view path) {
    // Tested before the shorter prefix, which matches these paths too and would leave "UNC\server"
    // behind.
    if (path.size() >= 8 && path.substr(0, 8) == L"\\\\?\\UNC\\") return L"\\\\" + std::wstring(path.substr(8));
    if (path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\") return std::wstring(path.substr(4));
    return std::wstring(path);
}

}  // namespace kvr::win32
