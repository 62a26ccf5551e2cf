#include "platform/start_failure.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32_text.h"

namespace kvr {

// SDL reports CreateProcess's failure as text only, and later calls may have
// replaced GetLastError, so the file is looked at the way CreateProcess would.
int start_failure_errno(const std::string& exe) {
    const std::wstring path = win32::widen(exe);
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return EACCES;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return EACCES;
    char magic[2] = {0, 0};
    DWORD got = 0;
    const bool read = ReadFile(h, magic, sizeof magic, &got, nullptr) != 0;
    CloseHandle(h);
    // Every Windows program starts with "MZ"; anything else is no program.
    if (!read || got != 2 || magic[0] != 'M' || magic[1] != 'Z') return ENOEXEC;
    return 0;
}

int exit_signal(int) { return 0; }

}  // namespace kvr
