/*
 * Wraps a POSIX descriptor to read a regular file in sequence or at an offset. The descriptor and
 * size are stored only after all checks in open have passed, so a failed open leaves the object
 * closed. Sequential reads advance the descriptor's position, while pread leaves it alone, so both
 * kinds can be mixed. An open or read interrupted by a signal (EINTR) is repeated.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"

namespace kvr {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_), size_(other.size_) {
    // Exactly one object may own the descriptor, or both destructors would close the same number.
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
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
    handle_ = kClosed;
    size_ = 0;
}

bool InputFile::open(const std::string& path, std::error_code& ec, bool follow_links) {
    close();
    ec.clear();
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
    int fd;
    do fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // O_NOFOLLOW reports a link as ELOOP: for the caller it is just no file.
        ec = !follow_links && errno == ELOOP ? not_a_regular_file_error() : last_error();
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Taken before ::close, which may overwrite errno.
        ec = last_error();
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ec = not_a_regular_file_error();
        return false;
    }
    // Regular files ignore O_NONBLOCK on local file systems, but not every
    // file system does; reads below expect to block like ordinary reads.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::int64_t InputFile::read(void* out, std::size_t n, std::error_code& ec) {
    for (;;) {
        const ssize_t r = ::read(static_cast<int>(handle_), out, n);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        ec = last_error();
        return -1;
    }
}

bool InputFile::read_at(std::uint64_t offset, void* out, std::size_t n, std::error_code& ec) {
    ec.clear();
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        // off_t is signed, so a larger offset would turn negative in the cast. It counts as past
        // the end: false with ec clear.
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
        const ssize_t r = ::pread(static_cast<int>(handle_), p, n, static_cast<off_t>(offset));
        if (r < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            return false;
        }
        if (r == 0) return false;
        // pread may return less than asked: with n = 10 at offset 100 and 4 bytes read, the next
        // round asks for 6 at 104.
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += static_cast<std::uint64_t>(r);
    }
    return true;
}

}  // namespace kvr
