#pragma once
// Why a game did not start or how it ended, in terms the launcher can put
// into words: the process library reports a failed start only as text and a
// signal only as a negative exit code.
#include <string>

namespace kvr {

/// Asked right after a start of `exe` (UTF-8 path) failed: the reason as an
/// errno value. ENOENT: the file is not there; EACCES: it may not be run (no
/// execute permission, or a folder); ENOEXEC: it is no program this system
/// runs; 0 when none of these explains it.
int start_failure_errno(const std::string& exe);

/// The signal that ended a child whose exit code SDL_WaitProcess reported as
/// `exit_code`, or 0 when it ended by itself. POSIX reports a signal as its
/// negative number; Windows has no signals (a crash there is an exit code).
int exit_signal(int exit_code);

}  // namespace kvr
