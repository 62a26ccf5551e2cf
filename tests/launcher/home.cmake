# Home screen and game launch: the rules without a window, the screen's ImGui
# wiring with a headless context, and the real launcher with the demo game.
kvr_add_test(home_logic_test SOURCES launcher/home_logic_test.cpp launcher/launch_logic_test.cpp
  LABELS launcher)
