#pragma once
// Reads one folder's entries with what a file browser shows (kind, size,
// hidden) in one pass: POSIX readdir (fstatat only where the entry's type
// needs it), Windows FindFirstFileExW, whose records carry attributes and
// sizes already. Names are the system's:
// raw bytes on POSIX (not always UTF-8), UTF-8 from UTF-16 on Windows.
#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

enum class FolderItemKind {
    File,
    Folder,
    DeadLink,  ///< a link whose target does not exist
    LoopLink,  ///< a link that leads back to itself (too many levels of links)
    Other,     ///< a device, socket, pipe, or an entry that cannot be examined
};

struct FolderItem {
    std::string name;           ///< without the folder; "." and ".." are never listed
    FolderItemKind kind = FolderItemKind::File;
    bool hidden = false;        ///< POSIX: the name starts with "."; Windows: hidden or system attribute
    bool link = false;          ///< a symbolic link (or a Windows reparse point)
    std::uint64_t size = 0;     ///< bytes of a file (of its target, for a link), when size_known
    bool size_known = false;    ///< POSIX leaves plain files unexamined: see file_size_of
};

enum class FolderError {
    None,
    Denied,     ///< no right to read the folder
    Missing,    ///< the folder does not exist
    Loop,       ///< the path goes through a link loop
    NotFolder,  ///< the path names something that is not a folder
    Other,      ///< any other failure; the system's text says which
};

/// Reads the folder at `folder` (a path as the system names it, see above)
/// into `items` (replaced, in the system's order). On failure `items` is
/// empty, the error says why and `system_text` holds the system's message.
FolderError read_folder(const std::string& folder, std::vector<FolderItem>& items, std::string& system_text);

/// Size of the file `name` in `folder` (following links); false when it
/// cannot be examined. For the sizes read_folder leaves unknown: a folder of
/// ten thousand files is listed without examining each one, and only the
/// files on screen are asked.
bool file_size_of(const std::string& folder, const std::string& name, std::uint64_t& size);

}  // namespace kvr
