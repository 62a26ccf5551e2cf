/*
 * Asks isatty about the stream's descriptor; a null stream gives false.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace kvr {

bool is_terminal(std::FILE* stream) {
    const int fd = stream ? ::fileno(stream) : -1;
    return fd >= 0 && ::isatty(fd) == 1;
}

}  // namespace kvr
