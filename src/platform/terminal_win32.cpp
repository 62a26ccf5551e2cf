#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

namespace kvr {

// The C runtime's stream, not GetStdHandle: the console setup may have
// reopened stdout on the parent's console after the process started.
bool is_terminal(std::FILE* stream) {
    const int fd = stream ? _fileno(stream) : -1;
    if (fd < 0) return false;
    const intptr_t raw = _get_osfhandle(fd);
    if (raw == -1 || raw == -2) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(raw), &mode) != 0;
}

}  // namespace kvr
