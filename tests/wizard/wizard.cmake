# The PC setup wizard: its rules, its flow with real child processes, its
# pages drawn headless, and the launcher hosting it. One label per test:
# kvr_add_test hands the labels on inside a property list.
kvr_add_test(wizard_rules_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_rules_test.cpp" LABELS wizard)
kvr_add_test(wizard_flow_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_flow_test.cpp" LABELS wizard)
kvr_add_test(wizard_pages_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_pages_test.cpp" LABELS wizard)
kvr_add_test(wizard_demo_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_demo_test.cpp" LABELS wizard)
if(WIN32)
  # The project's Python under Wine: the host's python3 behind a Windows front.
  kvr_add_test_tool(kvr_wine_python SOURCES "${CMAKE_CURRENT_LIST_DIR}/wine_python.cpp")
  target_link_options(kvr_wine_python PRIVATE -municode)
  target_compile_definitions(wizard_demo_test PRIVATE KVR_WINE_PYTHON="$<TARGET_FILE:kvr_wine_python>")
  add_dependencies(wizard_demo_test kvr_wine_python)
endif()
if(NOT WIN32)
  kvr_add_test(wizard_window_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_window_test.cpp" LABELS gui)
endif()
kvr_add_test(wizard_host_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_host_test.cpp" LABELS wizard)
if(NOT WIN32)
  # Real dialog paths of SDL with stand-ins for zenity and the portal.
  kvr_add_test(wizard_dialog_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_dialog_test.cpp" LABELS gui)
endif()
if(NOT WIN32)
  # The built-in browser in the real window, driven by keys, without any dialog program.
  kvr_add_test(wizard_browser_gui_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_browser_gui_test.cpp" LABELS gui)
endif()
kvr_add_test(wizard_discs_aid_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_discs_aid_test.cpp" LABELS wizard)
kvr_add_test(wizard_gamepad_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_gamepad_test.cpp" LABELS wizard)
