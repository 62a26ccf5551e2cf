// Whether the console setup's standard output is a console window (a person
// reads it) or a file or pipe (a script does): ctest's pipe is no console,
// the console this test runs in is.
#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>

#include "platform/terminal.h"

TEST(WindowsTerminal, APipeIsNoTerminalTheConsoleIs) {
    EXPECT_FALSE(kvr::stdout_is_terminal()) << "standard output is ctest's pipe here";
    std::fflush(stdout);
    const int saved = _dup(_fileno(stdout));
    ASSERT_GE(saved, 0);
    // As the console setup does when it attaches to its parent's console.
    ASSERT_NE(std::freopen("CONOUT$", "w", stdout), nullptr);
    const bool console = kvr::stdout_is_terminal();
    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    EXPECT_TRUE(console);
}
