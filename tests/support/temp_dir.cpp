/*
 * Gives tests a folder of their own and helpers to fill and read it. Paths are held as UTF-8
 * strings and pass through fs_path before they reach the filesystem library.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kvr::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = ".";
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / ("kvr-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // False for a folder that already exists, so a name is used only if this call created it;
        // a clash moves on to the next counter value.
        if (fs::create_directory(p, ec)) {
            path_ = path_utf8(p);
            return;
        }
    }
    ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
    // Empty when the constructor found no usable name, so there is nothing to remove.
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(fs_path(path_), ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    fs::path p = fs_path(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a late write error also shows in the check below.
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void make_executable(const std::string& path) {
    std::error_code ec;
    // Replaces the mode with 0755.
    fs::permissions(fs_path(path),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
}

}  // namespace kvr::test
