# The built-in file browser: its update step on real folders, platform cases
# (names that are not UTF-8, unreadable folders, link loops, the desktop's
# folders) and its ImGui wiring in a headless context.
set(kvr_browser_tests browser/file_browser_test.cpp browser/browser_draw_test.cpp)
if(NOT WIN32)
  list(APPEND kvr_browser_tests browser/file_browser_posix_test.cpp)
endif()
kvr_add_test(browser_test SOURCES ${kvr_browser_tests} LABELS browser)
