# Windows-only tests of the platform layer (UTF-16 paths, process groups and exit codes,
# the console of --setup, WinHTTP, replacing a file, the gamepad libraries at SDL_Quit).
# They run under Wine in scripts/test-windows.sh.
if(WIN32)
  kvr_add_test_tool(kvr_exit_with SOURCES "${CMAKE_CURRENT_LIST_DIR}/exit_with.cpp")
  kvr_add_test_tool(kvr_group_owner SOURCES "${CMAKE_CURRENT_LIST_DIR}/group_owner.cpp" LIBS kvr_core)

  kvr_add_test(windows_platform_test
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/process_group_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/console_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/http_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/file_replace_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/shortcut_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/gamepad_libraries_test.cpp"
    LIBS ws2_32
    LABELS windows)
  target_compile_definitions(windows_platform_test PRIVATE KVR_EXIT_WITH="$<TARGET_FILE:kvr_exit_with>"
    KVR_FAKE_SCRIPT="$<TARGET_FILE:kvr_fake_script>" KVR_GROUP_OWNER="$<TARGET_FILE:kvr_group_owner>")
  add_dependencies(windows_platform_test kvr_exit_with kvr_fake_script kvr_group_owner)

  if(TARGET kvr-demo-game)
    kvr_add_test(windows_game_start_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/game_start_test.cpp" LABELS windows gui)
    target_compile_definitions(windows_game_start_test PRIVATE KVR_DEMO_GAME="$<TARGET_FILE:kvr-demo-game>")
    add_dependencies(windows_game_start_test kvr-demo-game)
  endif()
endif()
