/*
 * Copies through two file descriptors and reports which side failed. On Linux the kernel is asked
 * first, with a plain read/write loop as fallback; elsewhere the loop does all the work. Both ways
 * advance the descriptors' own offsets, so each round continues where the last one ended.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kvr {

namespace {

// Plain read/write, where the kernel cannot copy between the two files.
FileCopyFailure copy_by_hand(int in, int out) {
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) return FileCopyFailure::None;
        if (n < 0) {
            if (errno == EINTR) continue;
            return FileCopyFailure::Source;
        }
        // A write may take fewer bytes than asked, so the rest of the buffer is offered again
        // before the next read.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return FileCopyFailure::Destination;
            }
            done += w;
        }
    }
}

FileCopyFailure copy_fds(int in, int out) {
#ifdef __linux__
    for (bool first = true;; first = false) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (n > 0) continue;
        if (n == 0) return FileCopyFailure::None;
        if (errno == EINTR) continue;
        // Not possible between these files (other file system, old kernel): by hand.
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EPERM))
            return copy_by_hand(in, out);
        // EIO is put down to reading; other errors, such as a full disk, to the destination.
        return errno == EIO ? FileCopyFailure::Source : FileCopyFailure::Destination;
    }
#else
    return copy_by_hand(in, out);
#endif
}

}  // namespace

FileCopyFailure copy_file_data(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FileCopyFailure::Source;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return FileCopyFailure::Destination;
    }
    FileCopyFailure result = copy_fds(in, out);
    ::close(in);
    // Closing can still report a delayed write error, which must not pass as success; an earlier
    // failure keeps its own result.
    if (::close(out) != 0 && result == FileCopyFailure::None) result = FileCopyFailure::Destination;
    return result;
}

}  // namespace kvr
