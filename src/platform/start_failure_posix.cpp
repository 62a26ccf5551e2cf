#include "platform/start_failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kvr {

// The process library's own message carries no usable errno (posix_spawn
// returns its error instead of setting errno), so the file is looked at the
// way exec would.
int start_failure_errno(const std::string& exe) {
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0) return errno == ENOTDIR ? ENOENT : errno;
    if (S_ISDIR(st.st_mode) || ::access(exe.c_str(), X_OK) != 0) return EACCES;
    // There and executable, yet exec refused it: an empty file, a foreign
    // format, or a script whose interpreter is missing.
    return ENOEXEC;
}

int exit_signal(int exit_code) { return exit_code < 0 && exit_code > -128 ? -exit_code : 0; }

}  // namespace kvr
