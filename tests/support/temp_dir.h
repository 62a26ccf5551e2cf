#pragma once
// A fresh temporary folder for one test, removed with everything in it when
// the object goes away.
#include <string>

namespace kvr::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// UTF-8 path with "/" separators and no trailing "/".
    const std::string& path() const { return path_; }
    /// path() + "/" + rel
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

/// Writes bytes to a file (parent folders are created); fails the test on error.
void write_file(const std::string& path, const std::string& bytes);
/// Whole file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
/// Makes a file executable (no-op on Windows).
void make_executable(const std::string& path);

}  // namespace kvr::test
