/*
 * Looks up RtlGetVersion in ntdll.dll at run time and formats its answer, with a fixed text when
 * the lookup or the call fails.
 */
#include "platform/os_version.h"

#include <windows.h>

namespace kvr {

std::string os_version() {
    // RtlGetVersion is not subject to the compatibility shims of GetVersionEx.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
    OSVERSIONINFOW v{};
    // Must be set before the call, which uses it to recognise the structure.
    v.dwOSVersionInfoSize = sizeof v;
    if (!fn || fn(&v) != 0) return "Windows (Version unbekannt)";
    return "Windows " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + " Build " +
           std::to_string(v.dwBuildNumber);
}

}  // namespace kvr
