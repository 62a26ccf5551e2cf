/*
 * Asks statvfs for the space left to unprivileged users.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace kvr {

bool free_space(const std::string& folder, std::uint64_t& bytes, std::error_code& ec) {
    ec.clear();
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    // Both factors are widened first: 2,000,000 blocks of 4096 bytes exceed 32 bits.
    bytes = static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
    return true;
}

}  // namespace kvr
