#include "platform/gamepad_libraries.h"

#include <windows.h>

#include <initializer_list>

namespace kvr {

void keep_gamepad_libraries_loaded() {
    // The names SDL tries, in its order; it keeps the first that loads.
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
        HMODULE module = nullptr;
        // For a library that is not loaded this fails and changes nothing.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);
    }
}

}  // namespace kvr
