#pragma once
// Copies one file's bytes to a new file with as little work per file as the
// system allows: on Linux the kernel copies (copy_file_range), on Windows
// CopyFileW. The new file gets default permissions, not the source's (a
// read-only source must not make the copy undeletable). The source is opened
// as an InputFile: a FIFO or device in its place fails at once instead of
// blocking.
#include <string>
#include <system_error>

namespace kvr {

enum class FileCopyFailure {
    None,         ///< copied
    Source,       ///< the source cannot be opened or read, or is no regular file
    Destination,  ///< the destination cannot be created or written (e.g. disk full)
};

/// Copies `from` to `to` (UTF-8 paths), replacing a file at `to`. The parent
/// folder of `to` must exist. With `follow_links` false a link at `from` is
/// refused. On failure `ec` holds the system's reason and a partly written
/// `to` may remain.
FileCopyFailure copy_file_data(const std::string& from, const std::string& to, std::error_code& ec,
                               bool follow_links = true);

}  // namespace kvr
