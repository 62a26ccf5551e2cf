// Test helper: exits with the status given as a decimal or 0x number (the
// full 32 bits, e.g. 0xC0000005), after an optional delay in milliseconds.
// With a third argument it first writes its working folder there (UTF-8).
//   kvr_exit_with.exe STATUS [DELAY_MS [CWD_FILE]]
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 125;
    const unsigned long status = std::strtoul(argv[1], nullptr, 0);
    if (argc > 3) {
        wchar_t cwd[MAX_PATH * 4];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
        std::string utf8(static_cast<size_t>(n) * 4, '\0');
        const int len = WideCharToMultiByte(CP_UTF8, 0, cwd, static_cast<int>(n), utf8.data(),
                                            static_cast<int>(utf8.size()), nullptr, nullptr);
        utf8.resize(len > 0 ? static_cast<size_t>(len) : 0);
        // The file name is ASCII in the tests; the ANSI argv is fine for it.
        HANDLE f = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return 124;
        DWORD written = 0;
        WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        CloseHandle(f);
    }
    if (argc > 2) Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    ExitProcess(static_cast<UINT>(status));
}
