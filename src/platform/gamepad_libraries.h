#pragma once
// The system libraries behind SDL's gamepad support.

namespace kvr {

/// Windows: keeps the XInput library SDL loaded for its gamepad subsystem
/// mapped until the process ends, where SDL_Quit would unload it. Wine's
/// XInput has a device thread that reports itself finished and only then
/// returns through the library's own code; an unload that waits for that
/// report can unmap the code under the thread, which then crashes the
/// process on its way out. Call after SDL_InitSubSystem(SDL_INIT_GAMEPAD).
/// POSIX: nothing to do.
void keep_gamepad_libraries_loaded();

}  // namespace kvr
