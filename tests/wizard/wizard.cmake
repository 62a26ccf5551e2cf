# The PC setup wizard: its rules, its flow with real child processes, its
# pages drawn headless, and the launcher hosting it.
kvr_add_test(wizard_rules_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_rules_test.cpp" LABELS wizard)
kvr_add_test(wizard_flow_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_flow_test.cpp" LABELS wizard)
kvr_add_test(wizard_pages_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_pages_test.cpp" LABELS wizard)
kvr_add_test(wizard_demo_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_demo_test.cpp" LABELS wizard)
if(NOT WIN32)
  kvr_add_test(wizard_window_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_window_test.cpp" LABELS gui wizard)
endif()
kvr_add_test(wizard_host_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_host_test.cpp" LABELS wizard launcher)
if(NOT WIN32)
  # Real dialog paths of SDL with stand-ins for zenity and the portal.
  kvr_add_test(wizard_dialog_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/wizard_dialog_test.cpp" LABELS gui wizard)
endif()
