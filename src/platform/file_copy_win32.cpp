#include "platform/file_copy.h"

#include <windows.h>

#include "platform/input_file.h"
#include "platform/win32_text.h"

namespace kvr {

FileCopyFailure copy_file_data(const std::string& from, const std::string& to, std::error_code& ec,
                               bool follow_links) {
    ec.clear();
    // Only a disk file is copied, and CopyFileW would follow a link itself.
    {
        InputFile probe;
        if (!probe.open(from, ec, follow_links)) return FileCopyFailure::Source;
    }
    const std::wstring src = win32::widen_path(from);
    const std::wstring dst = win32::widen_path(to);
    if (!CopyFileW(src.c_str(), dst.c_str(), FALSE)) {
        const DWORD code = GetLastError();
        ec = std::error_code(static_cast<int>(code), std::system_category());
        return GetFileAttributesW(src.c_str()) == INVALID_FILE_ATTRIBUTES ? FileCopyFailure::Source
                                                                           : FileCopyFailure::Destination;
    }
    // CopyFileW takes the source's attributes along; a read-only copy could
    // not be replaced or removed later.
    const DWORD attrs = GetFileAttributesW(dst.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(dst.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return FileCopyFailure::None;
}

}  // namespace kvr
