#pragma once
// A file written piece by piece (an entry streamed out of an archive): the
// data never has to sit in memory whole. POSIX: open(2)/write(2); Windows:
// CreateFileW/WriteFile. Folders in the way are reported as such.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace kvr {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the UTF-8 `path`, or truncates the file there; the folder must
    /// exist. False with `ec` otherwise.
    bool open(const std::string& path, std::error_code& ec);
    bool is_open() const { return handle_ != kClosed; }

    /// All `n` bytes, or false with `ec` (disk full, I/O error).
    bool write(const void* data, std::size_t n, std::error_code& ec);

    /// Flushes what was written to the disk; false with `ec` otherwise.
    bool sync(std::error_code& ec);
    /// Closes the file; false with `ec` when the system reports a late write
    /// error (network file systems do so here). Nothing is flushed to the disk.
    bool close(std::error_code& ec);

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

}  // namespace kvr
