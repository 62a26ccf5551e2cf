#include "platform/console_attach.h"

#include <windows.h>

#include <cstdio>

namespace kvr {
namespace {

// A handle the parent gave us on purpose (a file or pipe of "> log.txt" or of
// a test harness) must keep its output; only a missing one is replaced.
bool usable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool attach_parent_console() {
    const bool had_out = usable(STD_OUTPUT_HANDLE);
    const bool had_err = usable(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    if (!had_out && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!had_err && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
    SetConsoleOutputCP(CP_UTF8);
    return true;
}

}  // namespace kvr
