/*
 * Writes a file through a Win32 handle kept in handle_. open() closes an earlier file first, then
 * creates or replaces the target; write() sends the data in pieces, sync() flushes the system's
 * buffers to the disk, and close() gives the handle up. write() and sync() need a successful
 * open() before them.
 */
#include "platform/output_file.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace kvr {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

OutputFile::~OutputFile() {
    std::error_code ignored;
    close(ignored);
}

bool OutputFile::open(const std::string& path, std::error_code& ec) {
    close(ec);
    ec.clear();
    const std::wstring wide = win32::widen_path(path);
    // Others may read, rename or delete the file meanwhile, but a second open for writing fails.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = last_error();
        // Windows calls a folder in the way "access denied"; say what it is.
        const DWORD attrs = GetFileAttributesW(wide.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
            ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool OutputFile::write(const void* data, std::size_t n, std::error_code& ec) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // WriteFile counts in 32 bits, so 2.5 GiB is requested as 1, 1 and 0.5 GiB.
        const DWORD piece = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), p, piece, &written, nullptr)) {
            ec = last_error();
            return false;
        }
        p += written;
        n -= written;
    }
    return true;
}

bool OutputFile::sync(std::error_code& ec) {
    if (FlushFileBuffers(as_handle(handle_))) return true;
    ec = last_error();
    return false;
}

bool OutputFile::close(std::error_code& ec) {
    if (handle_ == kClosed) return true;
    HANDLE h = as_handle(handle_);
    // Reset first, so the destructor does not close the same handle again after a failure.
    handle_ = kClosed;
    if (!CloseHandle(h)) {
        ec = last_error();
        return false;
    }
    return true;
}

}  // namespace kvr
