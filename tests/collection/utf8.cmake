kvr_add_test(utf8_text_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/utf8_text_test.cpp" LABELS collection)
