#pragma once
// Committing files and folders so that a crash or a power cut finds either
// the old content or the whole new one, never a renamed but empty file: the
// new data reaches the disk before it is renamed into place, and the folder
// that holds the new name reaches it after the rename. POSIX: fsync (syncfs
// for a whole staged folder), rename(2), fsync of the folder; Windows:
// FlushFileBuffers, MoveFileExW with MOVEFILE_WRITE_THROUGH. Every path of
// the system that replaces a file or swaps a folder in goes through here.
#include <cstddef>
#include <string>
#include <system_error>

namespace kvr {

/// Moves the finished file `from` over `to` (UTF-8 paths) in one step,
/// replacing an existing file: flushes `from` to the disk, renames, flushes
/// the folder. On failure false with the operating system's text for the
/// error; both files are then as they were.
bool replace_file(const std::string& from, const std::string& to, std::string& system_text);
/// The same with the error code.
bool replace_file(const std::string& from, const std::string& to, std::error_code& ec);

/// Renames a file or folder (an existing file at `to` is replaced, a folder
/// is not) and flushes the folders of both names. The content is not
/// flushed: write it with `sync`, or flush_tree it, first.
bool rename_durably(const std::string& from, const std::string& to, std::error_code& ec);

/// Writes `size` bytes to `path`, creating or truncating the file; the folder
/// must exist. With `sync` the data is on the disk when this returns.
bool write_file_data(const std::string& path, const void* data, std::size_t size, bool sync, std::error_code& ec);

/// Flushes everything written below `folder` (a staged pack or installation
/// about to be renamed into place) to the disk.
bool flush_tree(const std::string& folder, std::error_code& ec);

/// Flushes the names in `folder` (after entries were created, renamed or
/// removed there). A file system that cannot do so counts as done.
bool flush_folder(const std::string& folder, std::error_code& ec);

}  // namespace kvr
