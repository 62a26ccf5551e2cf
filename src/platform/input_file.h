#pragma once
// Reading files that come from outside (a texture pack, a ZIP archive, a
// file:// download source). The open never waits: a FIFO or a device put
// where a file was expected (picked in a dialog, or swapped in after a folder
// was walked) would otherwise block the open or the first read for good, and
// a worker stuck there can be neither cancelled nor joined. POSIX opens with
// O_NONBLOCK and then requires a regular file by fstat; Windows opens with
// CreateFileW and requires a disk file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace kvr {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens the UTF-8 `path` for reading. False with `ec` when it cannot be
    /// opened or is no regular file (not_a_regular_file_error()). With
    /// `follow_links` false a link in the last component is refused as well.
    bool open(const std::string& path, std::error_code& ec, bool follow_links = true);
    bool is_open() const { return handle_ != kClosed; }
    void close();

    /// Size at the time of the open.
    std::uint64_t size() const { return size_; }

    /// Up to `n` bytes from the current position: the count, 0 at the end, or
    /// -1 with `ec` on a read error.
    std::int64_t read(void* out, std::size_t n, std::error_code& ec);

    /// Exactly `n` bytes at `offset` (the position is not used). False with
    /// `ec` on a read error, false with `ec` clear when fewer bytes exist.
    bool read_at(std::uint64_t offset, void* out, std::size_t n, std::error_code& ec);

    /// The descriptor (POSIX) or HANDLE (Windows), for the platform's own copy calls.
    std::intptr_t native() const { return handle_; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
    std::uint64_t size_ = 0;
};

}  // namespace kvr
