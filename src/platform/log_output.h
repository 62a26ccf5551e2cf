#pragma once
// Where the launcher's log lines (SDL_Log) go. On Windows SDL writes them to
// standard error only through a console it can attach to: a launcher whose
// standard error is a file or a pipe, started by a program without a console
// (a test harness, a shortcut with "> log.txt"), would otherwise log nothing.

namespace kvr {

/// Windows: while standard error is a file or a pipe, every log line is
/// written straight to it with one write of its own (SDL's form: its priority
/// prefix, "\r\n" at the end), so that a reader sees each line as soon as it
/// is logged and a process that dies keeps what it logged before; a console
/// or a missing handle is left to SDL's own output. POSIX: nothing changes
/// (SDL writes to the unbuffered standard error already). Call before
/// anything else hooks the log output.
void log_output_install();

}  // namespace kvr
