// Runs a test program inside a console of its own, as a test started from a
// Windows command prompt or by ctest on Windows is. Wine gives a console
// program none when its standard streams are not a terminal, and then
// nothing the test starts can attach to its parent's console (the launcher's
// log lines and the console setup rely on that). The standard handles of this
// process (ctest's pipes) are passed on unchanged, so the output still goes
// to ctest.
//
//   kvr_console_host.exe PROGRAM [ARGS...]   exit code = the program's (never
//                                            one that reads as 0 in 8 bits)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line after our own program name, exactly as it was written.
std::wstring rest_of_command_line() {
    const wchar_t* p = GetCommandLineW();
    bool quoted = false;
    for (; *p != L'\0'; ++p) {
        if (*p == L'"') quoted = !quoted;
        else if (!quoted && (*p == L' ' || *p == L'\t')) break;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

HANDLE inheritable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

}  // namespace

int main() {
    std::wstring command = rest_of_command_line();
    if (command.empty()) return 125;
    HANDLE in = inheritable(STD_INPUT_HANDLE);
    HANDLE out = inheritable(STD_OUTPUT_HANDLE);
    HANDLE err = inheritable(STD_ERROR_HANDLE);
    if (GetConsoleWindow() == nullptr && AllocConsole()) {
        HWND w = GetConsoleWindow();
        if (w != nullptr) ShowWindow(w, SW_HIDE);
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // One retry: under load Wine now and then refuses a start it accepts a moment later.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 2 && !started; ++attempt) {
        if (attempt > 0) Sleep(250);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != 0;
        if (!started) error = GetLastError();
    }
    if (!started) {
        std::fprintf(stderr, "kvr_console_host: cannot start %ls (error %lu)\n", command.c_str(), error);
        return 126;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    // Wine hands only the low 8 bits on to Linux: a status such as 0x100
    // would read as success there.
    if (code != 0 && (code & 0xFF) == 0) code = 1;
    return static_cast<int>(code);
}
