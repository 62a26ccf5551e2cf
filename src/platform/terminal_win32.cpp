#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace kvr {

// The C runtime's stream, not GetStdHandle: the console setup may have
// reopened stdout on the parent's console after the process started.
bool stdout_is_terminal() {
    const intptr_t raw = _get_osfhandle(_fileno(stdout));
    if (raw == -1 || raw == -2) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(raw), &mode) != 0;
}

}  // namespace kvr
