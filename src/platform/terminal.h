#pragma once
// Whether a person watches standard output: a terminal (POSIX) or a console
// window (Windows), as opposed to a file or a pipe that a script reads.

namespace kvr {

/// True when standard output is a terminal or console. A file, a pipe or a
/// missing handle gives false.
bool stdout_is_terminal();

}  // namespace kvr
