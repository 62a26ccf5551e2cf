/*
 * Asks Windows for the space available to the calling user, quotas included.
 */
#include "platform/disk_space.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace kvr {

bool free_space(const std::string& folder, std::uint64_t& bytes, std::error_code& ec) {
    ec.clear();
    std::wstring wide = win32::widen_path(folder);
    // GetDiskFreeSpaceExW requires the trailing backslash for a UNC name; an empty path stays
    // empty.
    if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) {
        ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    bytes = available.QuadPart;
    return true;
}

}  // namespace kvr
