kvr_add_test(sha1_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/sha1_test.cpp" LABELS download)
