#include "platform/pipe_wait.h"

#include <SDL3/SDL.h>
#include <poll.h>

namespace kvr {

void wait_readable(SDL_IOStream* io, int timeout_ms) {
    const Sint64 fd = io ? SDL_GetNumberProperty(SDL_GetIOProperties(io), SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, -1)
                         : -1;
    if (fd < 0) {
        SDL_Delay(static_cast<Uint32>(timeout_ms));
        return;
    }
    pollfd p{};
    p.fd = static_cast<int>(fd);
    p.events = POLLIN;
    // Readable, hang-up and error all end the wait; an interrupted poll just
    // returns early and the caller reads again.
    (void)poll(&p, 1, timeout_ms);
}

}  // namespace kvr
