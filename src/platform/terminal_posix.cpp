#include "platform/terminal.h"

#include <unistd.h>

#include <cstdio>

namespace kvr {

bool stdout_is_terminal() { return ::isatty(::fileno(stdout)) == 1; }

}  // namespace kvr
