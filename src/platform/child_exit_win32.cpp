#include "platform/child_exit.h"

#include <windows.h>

namespace kvr {

// SYNCHRONIZE besides the query right: GetExitCodeProcess alone cannot tell a
// running child from one that really ended with STILL_ACTIVE (259).
void* child_exit_open(std::int64_t pid) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return nullptr;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    return h;
}

bool child_exit_read(void* handle, int& code) {
    if (handle == nullptr) return false;
    DWORD status = 0;
    if (!GetExitCodeProcess(static_cast<HANDLE>(handle), &status)) return false;
    if (status == STILL_ACTIVE && WaitForSingleObject(static_cast<HANDLE>(handle), 0) != WAIT_OBJECT_0)
        return false;
    // The full 32-bit status: NTSTATUS crash codes such as 0xC0000005 come out
    // negative, like a signal on POSIX.
    code = static_cast<int>(status);
    return true;
}

void child_exit_close(void* handle) {
    if (handle != nullptr) CloseHandle(static_cast<HANDLE>(handle));
}

}  // namespace kvr
