# Graphics presets, the settings text model, the shared settings, and the
# launcher's preset selector (its logic on real folders, its drawing headless).
kvr_add_test(mods_presets_settings_tests SOURCES
  mods/graphics_presets_test.cpp
  mods/settings_text_test.cpp
  mods/shared_settings_test.cpp)
kvr_add_test(launcher_preset_selector_tests SOURCES launcher/preset_selector_test.cpp)
