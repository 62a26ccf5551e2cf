#pragma once
// The entries of one folder, by the system's own listing call. The C++
// library's directory iterator cannot be used past 260 characters on Windows:
// the C runtime it stands on lists the current folder instead of a longer
// path. POSIX: opendir/readdir; Windows: FindFirstFileExW with the "\\?\"
// form of long paths.
#include <string>
#include <system_error>
#include <vector>

namespace kvr {

struct FolderEntry {
    enum class Type { File, Folder, Link, Other };
    std::string name;  ///< UTF-8, without the folder
    Type type = Type::Other;  ///< links (and Windows junctions) are not followed
};

/// The entries of `folder` (UTF-8) without "." and "..", in the system's
/// order. False with `ec` when the folder cannot be opened or the listing
/// fails halfway (`entries` then holds what was read).
bool list_folder(const std::string& folder, std::vector<FolderEntry>& entries, std::error_code& ec);

}  // namespace kvr
