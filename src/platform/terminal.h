#pragma once
// Whether a person watches an output stream: a terminal (POSIX) or a console
// window (Windows), as opposed to a file or a pipe that a script reads.
#include <cstdio>

namespace kvr {

/// True when `stream` (stdout, for the console setup) writes to a terminal
/// or console. A file, a pipe or a stream without a handle gives false.
bool is_terminal(std::FILE* stream);

}  // namespace kvr
