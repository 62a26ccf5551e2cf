# Home screen and game launch: the rules without a window, the screen's ImGui
# wiring with a headless context, and the real launcher with the demo game.
kvr_add_test(home_logic_test SOURCES launcher/home_logic_test.cpp launcher/launch_logic_test.cpp
  LABELS launcher)
kvr_add_test(home_launch_gui_test SOURCES launcher/launch_gui_test.cpp LABELS gui)
target_compile_definitions(home_launch_gui_test PRIVATE KVR_DEMO_GAME_EXE="$<TARGET_FILE:kvr-demo-game>")
add_dependencies(home_launch_gui_test kvr-demo-game)
kvr_add_test(home_draw_test SOURCES launcher/home_draw_test.cpp LABELS launcher)
# The window fits its content, and every action gets visible feedback: with
# the launcher's own fonts in a headless context, and the real window under Xvfb.
kvr_add_test(window_fit_test SOURCES launcher/window_fit_test.cpp LABELS launcher)
kvr_add_test(home_feedback_test SOURCES launcher/feedback_test.cpp LABELS launcher)
kvr_add_test(home_popup_test SOURCES launcher/popup_test.cpp LABELS launcher)
kvr_add_test(home_feedback_gui_test SOURCES launcher/feedback_gui_test.cpp LABELS gui)
kvr_add_test(command_line_test SOURCES launcher/command_line_test.cpp LABELS launcher)
