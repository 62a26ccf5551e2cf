#pragma once
// Moves a finished sibling file over its target in one step, so that the
// target is at every moment either the old file or the new one. POSIX:
// rename(2); Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING.
#include <string>

namespace kvr {

/// Renames `from` to `to` (UTF-8 paths), replacing an existing file at `to`.
/// On failure returns false with the operating system's text for the error
/// in `system_text`; both files are then as they were.
bool replace_file(const std::string& from, const std::string& to, std::string& system_text);

}  // namespace kvr
