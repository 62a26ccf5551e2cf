#include "platform/pipe_wait.h"

#include <SDL3/SDL.h>
#include <windows.h>

namespace kvr {

// Anonymous pipes cannot be waited on with WaitForSingleObject, so the pipe is
// peeked in short steps: a wake-up within about a millisecond of new data,
// without spinning a core.
void wait_readable(SDL_IOStream* io, int timeout_ms) {
    HANDLE h = io ? static_cast<HANDLE>(SDL_GetPointerProperty(SDL_GetIOProperties(io),
                                                               SDL_PROP_IOSTREAM_WINDOWS_HANDLE_POINTER, nullptr))
                  : nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_PIPE) {
        SDL_Delay(static_cast<Uint32>(timeout_ms < 0 ? 0 : timeout_ms));
        return;
    }
    const Uint64 until = SDL_GetTicks() + static_cast<Uint64>(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        DWORD available = 0;
        // A failed peek is a broken pipe (the child ended): the read sees the end.
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available > 0) return;
        if (SDL_GetTicks() >= until) return;
        Sleep(1);
    }
}

}  // namespace kvr
