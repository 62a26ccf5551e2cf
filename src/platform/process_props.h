#pragma once
// Child-process property names that SDL 3.2 lacks in its headers.

namespace kvr {

// Working folder of a started child. SDL 3.4 names it
// SDL_PROP_PROCESS_CREATE_WORKING_DIRECTORY_STRING; our bootstrap backports it
// into the SDL 3.2 we build, under the same name.
inline constexpr const char* kProcessWorkingDirectoryProperty = "SDL.process.create.working_directory";

}  // namespace kvr
