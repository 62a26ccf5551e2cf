#pragma once
// Free space where the system is about to write (a texture pack's folder).
#include <cstdint>
#include <string>
#include <system_error>

namespace kvr {

/// Bytes this user may still write on the file system that holds the
/// existing folder `folder` (UTF-8). False with `ec` when it cannot be told.
bool free_space(const std::string& folder, std::uint64_t& bytes, std::error_code& ec);

}  // namespace kvr
