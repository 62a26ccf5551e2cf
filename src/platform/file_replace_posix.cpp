#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace kvr {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::string parent_of(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(p.substr(0, slash));
}

int open_retry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Some file systems cannot flush a folder (EINVAL) or are read-only for
// flushing purposes; their names are as safe as they get.
bool sync_fd(int fd, bool folder, std::error_code& ec) {
    if (::fsync(fd) == 0) return true;
    if (folder && (errno == EINVAL || errno == EROFS || errno == ENOTSUP)) return true;
    ec = last_error();
    return false;
}

bool sync_path(const std::string& path, bool folder, std::error_code& ec) {
    const int fd = open_retry(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        ec = last_error();
        return false;
    }
    const bool ok = sync_fd(fd, folder, ec);
    ::close(fd);
    return ok;
}

bool rename_and_flush(const std::string& from, const std::string& to, std::error_code& ec) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        ec = last_error();
        return false;
    }
    // The rename happened; a folder that cannot be flushed after it is
    // reported, but the new name stays.
    const std::string to_dir = parent_of(to);
    const std::string from_dir = parent_of(from);
    if (!flush_folder(to_dir, ec)) return false;
    if (from_dir != to_dir && !flush_folder(from_dir, ec)) return false;
    return true;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    if (!sync_path(from, false, ec)) return false;
    return rename_and_flush(from, to, ec);
}

bool replace_file(const std::string& from, const std::string& to, std::string& system_text) {
    std::error_code ec;
    if (replace_file(from, to, ec)) return true;
    system_text = ec.message();
    return false;
}

bool rename_durably(const std::string& from, const std::string& to, std::error_code& ec) {
    ec.clear();
    return rename_and_flush(from, to, ec);
}

bool flush_tree(const std::string& folder, std::error_code& ec) {
    ec.clear();
    const int fd = open_retry(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) {
        ec = last_error();
        return false;
    }
    // One call for the whole file system instead of one flush per file: a
    // pack of 100,000 images would otherwise wait for 100,000 journal commits.
    bool ok = true;
#ifdef __linux__
    if (::syncfs(fd) != 0) {
        ec = last_error();
        ok = false;
    }
#else
    ::sync();
#endif
    ::close(fd);
    return ok;
}

bool flush_folder(const std::string& folder, std::error_code& ec) {
    ec.clear();
    return sync_path(folder, true, ec);
}

}  // namespace kvr
