/*
 * Writes a file through a POSIX descriptor kept in handle_. open() closes an earlier file, then
 * creates or truncates the target; write() loops until all bytes are accepted, and sync() forces
 * them to the disk. The destructor closes too but drops the error, so a caller who needs it calls
 * close() itself.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kvr {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

OutputFile::~OutputFile() {
    std::error_code ignored;
    close(ignored);
}

bool OutputFile::open(const std::string& path, std::error_code& ec) {
    close(ec);
    ec.clear();
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = last_error();
        return false;
    }
    handle_ = fd;
    return true;
}

bool OutputFile::write(const void* data, std::size_t n, std::error_code& ec) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(static_cast<int>(handle_), p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool OutputFile::sync(std::error_code& ec) {
    if (::fsync(static_cast<int>(handle_)) == 0) return true;
    ec = last_error();
    return false;
}

bool OutputFile::close(std::error_code& ec) {
    if (handle_ == kClosed) return true;
    const int fd = static_cast<int>(handle_);
    // Forgotten before the call, so that a failed close is not repeated on a number that may
    // belong to another file by then.
    handle_ = kClosed;
    // Not retried on EINTR: the descriptor is gone either way on Linux.
    if (::close(fd) != 0) {
        ec = last_error();
        return false;
    }
    return true;
}

}  // namespace kvr
