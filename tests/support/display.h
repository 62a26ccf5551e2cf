#pragma once
// GUI tests need an X display; the project's test command starts Xvfb and
// sets DISPLAY. Without one they skip with that reason.
#include <cstdlib>

namespace kvr::test {

inline bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

}  // namespace kvr::test

#define REQUIRE_DISPLAY() \
    if (!::kvr::test::have_display()) GTEST_SKIP() << "no X display (the test command starts Xvfb)"
