/*
 * Lists a folder for display from the find records alone, so kind, flags and size need no further
 * query per entry. When the search cannot start, the folder's own attributes settle the unclear
 * codes: an empty drive root counts as success, a path to a file as NotFolder. A failure halfway
 * discards the entries already read.
 */
#include "platform/folder_read.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace kvr {
namespace {

// Codes for a malformed name or an unreachable network path count as Missing too.
FolderError from_code(DWORD e) {
    switch (e) {
    case ERROR_ACCESS_DENIED: return FolderError::Denied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return FolderError::Missing;
    case ERROR_CANT_RESOLVE_FILENAME: return FolderError::Loop;
    case ERROR_DIRECTORY: return FolderError::NotFolder;
    default: return FolderError::Other;
    }
}

}  // namespace

FolderError read_folder(const std::string& folder, std::vector<FolderItem>& items, std::string& system_text) {
    items.clear();
    std::string pattern_utf8 = folder.empty() ? std::string(".") : folder;
    if (pattern_utf8.back() != '/' && pattern_utf8.back() != '\\') pattern_utf8 += '/';
    const std::wstring pattern = win32::widen_path(pattern_utf8 + "*");
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // An empty drive root has not even "." and answers "not found".
        if (e == ERROR_FILE_NOT_FOUND) {
            const DWORD attrs = GetFileAttributesW(win32::widen_path(folder).c_str());
            if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return FolderError::None;
        }
        // Searching below a file can fail with the same code as a missing path. Only an existing
        // entry without the directory attribute is reported as NotFolder, and the text is set to
        // match.
        if (e == ERROR_PATH_NOT_FOUND || e == ERROR_DIRECTORY) {
            const DWORD attrs = GetFileAttributesW(win32::widen_path(folder).c_str());
            if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
                system_text = win32::error_text(ERROR_DIRECTORY);
                return FolderError::NotFolder;
            }
        }
        system_text = win32::error_text(e);
        return from_code(e);
    }
    do {
        const wchar_t* n = data.cFileName;
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
        FolderItem item;
        item.name = win32::narrow(n);
        const DWORD a = data.dwFileAttributes;
        item.hidden = (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        item.link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // The record describes the entry itself: a folder junction carries the directory attribute
        // and becomes a Folder with link set.
        item.kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? FolderItemKind::Folder : FolderItemKind::File;
        if (item.kind == FolderItemKind::File) {
            // The cast must come before the shift, as a DWORD has only 32 bits. High 1 and low 5
            // give 4294967296 + 5 = 4294967301 bytes.
            item.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            item.size_known = true;
        }
        items.push_back(std::move(item));
    } while (FindNextFileW(h, &data));
    // Taken before FindClose can change it.
    const DWORD e = GetLastError();
    FindClose(h);
    if (e != ERROR_NO_MORE_FILES) {
        items.clear();
        system_text = win32::error_text(e);
        return from_code(e);
    }
    return FolderError::None;
}

bool file_size_of(const std::string& folder, const std::string& name, std::uint64_t& size) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    WIN32_FILE_ATTRIBUTE_DATA data;
    // For a folder or a failed query, size is left as it was.
    if (!GetFileAttributesExW(win32::widen_path(path + name).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace kvr
