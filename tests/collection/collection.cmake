# The base every module stands on: command line, catalogue and folders, the
# project-folder search.
kvr_add_test(collection_tests SOURCES
  collection/options_test.cpp
  collection/folders_test.cpp)
kvr_add_test(utf8_text_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/utf8_text_test.cpp" LABELS collection)
