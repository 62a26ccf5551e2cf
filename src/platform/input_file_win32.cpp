/*
 * Opens a disk file for reading and keeps its Win32 handle together with the size it had at
 * opening. open() refuses whatever is not a regular file, so the reading methods work on disk
 * files only. read() continues from the handle's file position, while read_at() gives an explicit
 * offset with each request. The handle has one owner: a move empties the source, and close() runs
 * before a new handle replaces an old one.
 */
#include "platform/input_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/file_error.h"
#include "platform/win32_text.h"

namespace kvr {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// ReadFile takes a 32-bit count, so larger requests are cut to 1 GiB; a plain cast would turn 4
// GiB into 0.
constexpr DWORD kPiece = 1u << 30;

}  // namespace

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_), size_(other.size_) {
    other.handle_ = kClosed;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        size_ = other.size_;
        other.handle_ = kClosed;
    }
    return *this;
}

void InputFile::close() {
    if (handle_ != kClosed) CloseHandle(as_handle(handle_));
    handle_ = kClosed;
    size_ = 0;
}

bool InputFile::open(const std::string& path, std::error_code& ec, bool follow_links) {
    close();
    ec.clear();
    const std::wstring wide = win32::widen_path(path);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Sharing everything: the user may have the pack open elsewhere, and
    // reading must not lock anyone out. A pipe name connects or fails at
    // once; it never waits for a server.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken first, because GetFileAttributesW can overwrite the thread's last error.
        ec = last_error();
        // A folder cannot be opened without backup semantics; say what it is.
        const DWORD attrs = GetFileAttributesW(wide.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) ec = not_a_regular_file_error();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (!follow_links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        ec = not_a_regular_file_error();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    // Widened before the shift, since the high half is only 32 bits: high 1 and low 5 give
    // 4294967301.
    size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// A single ReadFile call, so the count can be smaller than n; ec is set only on failure.
std::int64_t InputFile::read(void* out, std::size_t n, std::error_code& ec) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, kPiece));
    if (!ReadFile(as_handle(handle_), out, want, &got, nullptr)) {
        ec = last_error();
        return -1;
    }
    return got;
}

bool InputFile::read_at(std::uint64_t offset, void* out, std::size_t n, std::error_code& ec) {
    ec.clear();
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, kPiece));
        if (!ReadFile(as_handle(handle_), p, want, &got, &at)) {
            // Reading at or past the end with an OVERLAPPED fails with this code; false with ec
            // still clear tells a file that is too short from an I/O error.
            if (GetLastError() == ERROR_HANDLE_EOF) return false;
            ec = last_error();
            return false;
        }
        if (got == 0) return false;
        p += got;
        n -= got;
        offset += got;
    }
    return true;
}

}  // namespace kvr
