# Texture packs: the rules, the import on disk, and the launcher panel.
kvr_add_test(texture_rules_test SOURCES mods/texture_rules_test.cpp LABELS mods)
kvr_add_test(texture_import_test SOURCES mods/texture_import_test.cpp LABELS mods)
kvr_add_test(texture_parallel_test SOURCES mods/texture_parallel_test.cpp LABELS mods tsan)
kvr_add_test(long_paths_test SOURCES mods/long_paths_test.cpp LABELS mods)
if(NOT WIN32)
  kvr_add_test(texture_faults_posix_test SOURCES mods/texture_faults_posix_test.cpp LABELS mods)
  kvr_add_test(texture_sources_posix_test SOURCES mods/texture_sources_posix_test.cpp LABELS mods)
endif()
if(NOT WIN32)
  kvr_add_test_tool(texture_import_child SOURCES mods/texture_import_child.cpp LIBS kvr_core)
  kvr_add_test(texture_interrupt_posix_test SOURCES mods/texture_interrupt_posix_test.cpp LABELS mods)
  target_compile_definitions(texture_interrupt_posix_test PRIVATE
    TEXTURE_IMPORT_CHILD="$<TARGET_FILE:texture_import_child>")
  add_dependencies(texture_interrupt_posix_test texture_import_child)
endif()
# The launcher's texture panel. It blocks imports on a FIFO and stands in a
# zenity script for the dialog, so it runs on POSIX only.
if(NOT WIN32)
  kvr_add_test(texture_panel_test SOURCES launcher/texture_panel_test.cpp LABELS launcher tsan)
endif()
kvr_add_test(texture_panel_gui_test SOURCES launcher/texture_panel_gui_test.cpp LABELS gui)
