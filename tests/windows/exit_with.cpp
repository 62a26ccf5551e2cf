// Test helper: exits with the status given as a decimal or 0x number (the
// full 32 bits, e.g. 0xC0000005), after an optional delay in milliseconds.
//   kvr_exit_with.exe STATUS [DELAY_MS]
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) return 125;
    const unsigned long status = std::strtoul(argv[1], nullptr, 0);
    if (argc > 2) Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    ExitProcess(static_cast<UINT>(status));
}
