#include "platform/log_output.h"

#include <SDL3/SDL_log.h>
#include <windows.h>

#include <string>

namespace kvr {
namespace {

// SDL's default prefixes, so that a line reads the same on either path.
const char* priority_prefix(SDL_LogPriority priority) {
    switch (priority) {
    case SDL_LOG_PRIORITY_WARN: return "WARNING: ";
    case SDL_LOG_PRIORITY_ERROR:
    case SDL_LOG_PRIORITY_CRITICAL: return "ERROR: ";
    default: return "";
    }
}

// SDL holds its log lock around this call, so lines never interleave.
void SDLCALL write_line(void*, int category, SDL_LogPriority priority, const char* message) {
    // Asked per line: the handle can be replaced at run time (the console setup reopens it).
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const DWORD type = err != nullptr && err != INVALID_HANDLE_VALUE ? GetFileType(err) : FILE_TYPE_UNKNOWN;
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        SDL_GetDefaultLogOutputFunction()(nullptr, category, priority, message);
        return;
    }
    const std::string line = std::string(priority_prefix(priority)) + (message ? message : "") + "\r\n";
    // A reader that went away (a closed pipe) costs the line, not the run.
    DWORD written = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

void log_output_install() { SDL_SetLogOutputFunction(write_line, nullptr); }

}  // namespace kvr
