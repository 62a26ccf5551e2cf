# The launcher spine: pacing, fonts, and the real window under Xvfb.
kvr_add_test(launcher_spine_tests SOURCES
  launcher/pacing_test.cpp
  launcher/fonts_test.cpp)
kvr_add_test(launcher_window_tests SOURCES launcher/window_test.cpp LABELS gui)
