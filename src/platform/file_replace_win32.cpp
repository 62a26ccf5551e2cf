/*
 * Flushes files to the disk and renames them with write-through moves, using widened paths.
 * Failures are passed on as GetLastError values in the system category, which file_error_condition
 * can map. A staged folder goes through flush_tree before rename_durably, because the rename
 * itself flushes no file content.
 */
#include "platform/file_replace.h"

#include <windows.h>

#include <vector>

#include "platform/folder_list.h"
#include "platform/win32_text.h"

namespace kvr {
namespace {

// Call it straight after the failed call, before another Windows call can replace the thread's
// error value.
std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// FlushFileBuffers needs a handle with write access.
bool flush_file(const std::wstring& path, std::error_code& ec) {
    // OPEN_EXISTING makes a missing file an error instead of creating an empty one.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return false;
    }
    const bool ok = FlushFileBuffers(h) != 0;
    if (!ok) ec = last_error();
    CloseHandle(h);
    return ok;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    const std::wstring src = win32::widen_path(from);
    const std::wstring dst = win32::widen_path(to);
    if (!flush_file(src, ec)) return false;
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a
    // copy, which would not be one step.
    if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ec = last_error();
        return false;
    }
    return true;
}

bool replace_file(const std::string& from, const std::string& to, std::string& system_text) {
    std::error_code ec;
    if (replace_file(from, to, ec)) return true;
    system_text = win32::error_text(static_cast<unsigned long>(ec.value()));
    return false;
}

bool rename_durably(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    const std::wstring src = win32::widen_path(from);
    const std::wstring dst = win32::widen_path(to);
    // A file is replaced (as rename(2) does); MoveFileExW refuses that for a
    // folder anyway.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    // If the attributes cannot be read, the replace flag stays off and MoveFileExW is left to
    // report the error.
    const DWORD attrs = GetFileAttributesW(src.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) flags |= MOVEFILE_REPLACE_EXISTING;
    if (MoveFileExW(src.c_str(), dst.c_str(), flags) == 0) {
        ec = last_error();
        return false;
    }
    return true;
}

bool flush_tree(const std::string& folder, std::error_code& ec) {
    ec.clear();
    // Windows has no flush of a whole volume without administrator rights:
    // each file on its own.
    std::vector<std::string> folders{folder};
    std::vector<FolderEntry> listed;
    while (!folders.empty()) {
        // Moved out into its own string: push_back below may reallocate the vector, and a
        // reference into it would dangle.
        const std::string dir = std::move(folders.back());
        folders.pop_back();
        if (!list_folder(dir, listed, ec)) return false;
        for (const FolderEntry& e : listed) {
            const std::string path = dir + "/" + e.name;
            // Links and other entries are passed over, so the walk neither leaves the tree nor
            // runs in a circle through a junction.
            if (e.type == FolderEntry::Type::Folder) folders.push_back(path);
            else if (e.type == FolderEntry::Type::File && !flush_file(win32::widen_path(path), ec)) return false;
        }
    }
    return true;
}

bool flush_folder(const std::string&, std::error_code& ec) {
    // NTFS journals its names; the renames were written through.
    ec.clear();
    return true;
}

}  // namespace kvr
