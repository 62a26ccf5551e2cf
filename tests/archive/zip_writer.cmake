kvr_add_test(zip_writer_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/zip_writer_test.cpp" LABELS archive)
