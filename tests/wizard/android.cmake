# The Android wizard: its flow driven by a scripted stand-in script, its page
# rules and headless draws, the reference project end to end (in the process
# and from the console), and the real window under Xvfb.
kvr_add_test(android_flow_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/android_flow_test.cpp" LABELS wizard)
kvr_add_test(android_pages_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/android_pages_test.cpp" LABELS wizard)
target_compile_definitions(android_pages_test PRIVATE KVR_FAKE_SCRIPT="$<TARGET_FILE:kvr_fake_script>")
add_dependencies(android_pages_test kvr_fake_script)
kvr_add_test(android_e2e_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/android_e2e_test.cpp" LABELS wizard)
kvr_add_test(android_console_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/android_console_test.cpp" LABELS wizard)
kvr_add_test(android_gui_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/android_gui_test.cpp" LABELS gui)
