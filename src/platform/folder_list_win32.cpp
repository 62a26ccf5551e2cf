/*
 * Lists a folder with the Windows find calls and types each entry by its attributes alone. The
 * first record comes with the handle, so the loop handles a record before it asks for the next;
 * entries read before a failure are kept.
 */
#include "platform/folder_list.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace kvr {

bool list_folder(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& ec) {
    entries.clear();
    ec.clear();
    std::string pattern = folder;
    if (pattern.empty() || (pattern.back() != '/' && pattern.back() != '\\')) pattern += '/';
    pattern += '*';
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileExW(win32::widen_path(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // An empty folder still lists "." on NTFS; a missing one does not.
        if (code == ERROR_FILE_NOT_FOUND) return true;
        ec = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry e;
        e.name = win32::narrow(name);
        const DWORD a = data.dwFileAttributes;
        // The reparse test comes first because a junction also carries the directory attribute;
        // typed as Folder it would be entered by flush_tree.
        e.type = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? FolderEntry::Type::Link
                 : (a & FILE_ATTRIBUTE_DIRECTORY)   ? FolderEntry::Type::Folder
                 : (a & FILE_ATTRIBUTE_DEVICE)      ? FolderEntry::Type::Other
                                                    : FolderEntry::Type::File;
        entries.push_back(std::move(e));
    } while (FindNextFileW(h, &data));
    // Read before FindClose, which could change it; ERROR_NO_MORE_FILES is the normal end of the
    // loop.
    const DWORD code = GetLastError();
    FindClose(h);
    if (code != ERROR_NO_MORE_FILES) {
        ec = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    }
    return true;
}

}  // namespace kvr
