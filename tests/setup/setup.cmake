# Tests of the setup engine, the setup logic and the console setup.
kvr_add_test_tool(kvr_fake_script SOURCES "${CMAKE_CURRENT_LIST_DIR}/fake_script.cpp")

kvr_add_test(setup_events_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/setup_events_test.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/phase_label_test.cpp" LABELS setup)

kvr_add_test(setup_process_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/setup_process_test.cpp" LABELS setup tsan)
target_compile_definitions(setup_process_test PRIVATE KVR_FAKE_SCRIPT="$<TARGET_FILE:kvr_fake_script>")
add_dependencies(setup_process_test kvr_fake_script)

kvr_add_test(setup_logic_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/setup_logic_test.cpp" LABELS setup)

# Runs the real launcher with --setup against a copy of examples/demo-project.
kvr_add_test(setup_headless_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/setup_headless_test.cpp" LABELS setup)

kvr_add_test(setup_migration_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/migration_test.cpp" LABELS setup)
if(NOT WIN32)
  kvr_add_test(setup_shortcut_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/shortcut_test.cpp" LABELS setup)
endif()

# The console setup's lines on a terminal and in a pipe.
kvr_add_test(console_output_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/console_terminal_test.cpp" LABELS setup)
