#pragma once
// Checks the download tests share: what is left at a destination after a
// download failed or was cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kvr::test {

/// Something (also a dangling link) stands at the path.
inline bool exists(const std::string& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(fs_path(p), ec));
}

/// After a failure the older destination is intact, or, without one, nothing is there.
inline void expect_destination(const std::string& dest, bool older) {
    if (older) {
        EXPECT_EQ(read_file(dest), "older");
    } else {
        EXPECT_FALSE(exists(dest));
    }
}

}  // namespace kvr::test
