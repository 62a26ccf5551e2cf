// Whether the console setup's standard output is a console window (a person
// reads it) or a file, a pipe or the NUL device (a script's redirection).
// Wine gives the test no console it can open, so the console case itself is
// left to a real Windows.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/terminal.h"

TEST(WindowsTerminal, PipesFilesAndTheNulDeviceAreNoTerminal) {
    EXPECT_FALSE(kvr::is_terminal(stdout)) << "standard output is ctest's pipe here";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(kvr::is_terminal(file));
    std::fclose(file);
    // "> NUL" is a character device, which the C runtime's _isatty takes for a console.
    std::FILE* nul = std::fopen("NUL", "w");
    ASSERT_NE(nul, nullptr);
    EXPECT_FALSE(kvr::is_terminal(nul));
    std::fclose(nul);
    EXPECT_FALSE(kvr::is_terminal(nullptr));
}
