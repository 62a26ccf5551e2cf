# The base every module stands on: command line, catalogue and folders, the
# project-folder search.
kvr_add_test(collection_tests SOURCES
  collection/options_test.cpp
  collection/folders_test.cpp)
