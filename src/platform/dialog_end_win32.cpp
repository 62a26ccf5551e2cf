#include "platform/dialog_end.h"

#include <windows.h>

namespace kvr {

namespace {

// SDL shows the open-file and the folder dialog with the common dialog
// functions, whose windows have the dialog class "#32770".
BOOL CALLBACK close_dialog(HWND hwnd, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[16] = {};
    if (GetClassNameW(hwnd, cls, 16) == 0 || lstrcmpW(cls, L"#32770") != 0) return TRUE;
    // Closing the window cancels the dialog; its thread then calls back.
    if (PostMessageW(hwnd, WM_CLOSE, 0, 0)) ++*reinterpret_cast<int*>(param);
    return TRUE;
}

}  // namespace

int end_dialog_processes() {
    int ended = 0;
    EnumWindows(close_dialog, reinterpret_cast<LPARAM>(&ended));
    return ended;
}

}  // namespace kvr
