#include "platform/console_attach.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kvr {
namespace {

// The shell's code page before the switch to UTF-8; 0 while nothing is to be
// put back. The console is shared with the shell, which would otherwise be
// left in UTF-8 for every program run after us.
std::atomic<UINT> g_former_cp{0};

void restore_code_page() {
    const UINT cp = g_former_cp.exchange(0);
    if (cp != 0) SetConsoleOutputCP(cp);
}

// Ctrl+C, Ctrl+Break and closing the console end the process without running
// the C runtime's exit handlers; the code page is put back first. FALSE lets
// the default handling go on.
BOOL WINAPI on_console_event(DWORD) {
    restore_code_page();
    return FALSE;
}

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
    const UINT former = GetConsoleOutputCP();
    if (former != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        g_former_cp.store(former);
        std::atexit(restore_code_page);
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
    return true;
}

}  // namespace kvr
