/*
 * Collects known folders and drive letters as UTF-8 paths with forward slashes, and finds the
 * profile folder and user name. Known folders go through known_folder and forward into the local
 * add, which drops those that do not exist; drive roots are appended directly.
 */
#include "platform/user_places.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32_text.h"

namespace kvr {
namespace {

// The size limit keeps the separator of a drive root: "C:\" gives "C:/", while "C:\Users\" gives
// "C:/Users".
std::string forward(std::string p) {
    for (auto& c : p)
        if (c == '\\') c = '/';
    while (p.size() > 3 && p.back() == '/') p.pop_back();
    return p;
}

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = forward(win32::narrow(path));
    // Needed after a failed call too; a null pointer is accepted.
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::string home_folder() { return known_folder(FOLDERID_Profile); }

std::string user_name() {
    wchar_t name[256];
    DWORD n = 256;
    if (!GetUserNameW(name, &n) || n == 0) return {};
    // On success n counts the terminating null, which must not reach the result.
    return win32::narrow(std::wstring_view(name, n - 1));
}

std::vector<UserPlace> user_places() {
    std::vector<UserPlace> out;
    const auto add = [&](const std::string& label, const std::string& path) {
        if (path.empty()) return;
        const DWORD a = GetFileAttributesW(win32::widen(path).c_str());
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return;
        out.push_back({label, path});
    };
    add("Persönlicher Ordner", home_folder());
    add("Desktop", known_folder(FOLDERID_Desktop));
    add("Downloads", known_folder(FOLDERID_Downloads));
    add("Dokumente", known_folder(FOLDERID_Documents));
    // Drives are listed whether or not a medium is in them; opening an empty
    // one gives the browser's message instead of a wait here.
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        // Bit 2 gives "C:/", labelled "Laufwerk C:".
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":/";
        out.push_back({"Laufwerk " + root.substr(0, 2), root});
    }
    return out;
}

}  // namespace kvr
