kvr_add_test(sha256_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/sha256_test.cpp" LABELS download)
