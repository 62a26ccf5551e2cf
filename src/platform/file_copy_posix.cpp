/*
 * Copies a regular file through two descriptors: copy_file_data opens both sides, and copy_fds has
 * the kernel move the bytes on Linux or turns to copy_by_hand. The helpers tell which side failed
 * and put the reason into `ec`; closing the destination is left to copy_file_data, after success
 * and failure alike.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/input_file.h"

namespace kvr {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Plain read/write, where the kernel cannot copy between the two files.
FileCopyFailure copy_by_hand(int in, int out, std::error_code& ec) {
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) return FileCopyFailure::None;
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            return FileCopyFailure::Source;
        }
        // write may take fewer bytes than offered, so the rest is offered again.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ec = last_error();
                return FileCopyFailure::Destination;
            }
            done += w;
        }
    }
}

FileCopyFailure copy_fds(int in, int out, std::error_code& ec) {
#ifdef __linux__
    for (bool first = true;; first = false) {
        // Null offsets make the call use and advance both file positions, so each round continues
        // where the last one stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (n > 0) continue;
        if (n == 0) return FileCopyFailure::None;
        if (errno == EINTR) continue;
        // Not possible between these files (other file system, old kernel): by hand.
        if (first && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EPERM))
            return copy_by_hand(in, out, ec);
        ec = last_error();
        // One call serves both files, so the error decides the side: EIO counts against the
        // source, others such as ENOSPC against the destination.
        return errno == EIO ? FileCopyFailure::Source : FileCopyFailure::Destination;
    }
#else
    return copy_by_hand(in, out, ec);
#endif
}

}  // namespace

FileCopyFailure copy_file_data(const std::string& from, const std::string& to, std::error_code& ec,
                               bool follow_links) {
    ec.clear();
    InputFile in;
    // Opened first, so that an unusable source leaves an existing `to` untouched.
    if (!in.open(from, ec, follow_links)) return FileCopyFailure::Source;
    int out;
    do out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (out < 0 && errno == EINTR);
    if (out < 0) {
        ec = last_error();
        return FileCopyFailure::Destination;
    }
    FileCopyFailure result = copy_fds(static_cast<int>(in.native()), out, ec);
    // Some file systems report a failed write only on close; an earlier error keeps its place in
    // `ec`.
    if (::close(out) != 0 && result == FileCopyFailure::None) {
        ec = last_error();
        result = FileCopyFailure::Destination;
    }
    return result;
}

}  // namespace kvr
