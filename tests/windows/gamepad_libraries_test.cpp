// SDL unloads its XInput library when the gamepad subsystem quits; once
// pinned, it must stay mapped until the process ends (see the header for the
// crash that an unload causes under Wine). Real SDL, real library.
#include <gtest/gtest.h>
#include <windows.h>

#include <SDL3/SDL.h>

#include <cstdlib>

#include "platform/gamepad_libraries.h"

namespace {

// The XInput library SDL loaded, or null.
const wchar_t* loaded_xinput() {
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"})
        if (GetModuleHandleW(name) != nullptr) return name;
    return nullptr;
}

}  // namespace

TEST(WindowsGamepadLibraries, XInputStaysLoadedAfterSdlQuits) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display for Wine (test-windows.sh starts Xvfb)";
    ASSERT_EQ(loaded_xinput(), nullptr) << "loaded before SDL asked for it";
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
    const wchar_t* name = loaded_xinput();
    if (name == nullptr) {
        SDL_Quit();
        GTEST_SKIP() << "SDL found no XInput library on this system";
    }
    kvr::keep_gamepad_libraries_loaded();
    SDL_Quit();
    EXPECT_NE(GetModuleHandleW(name), nullptr) << "SDL_Quit unloaded the pinned library";
}
