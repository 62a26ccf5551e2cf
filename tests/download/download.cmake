# Downloads into part files, the background worker and the Python
# provisioning. The HTTP tests run their own server on 127.0.0.1 with POSIX
# sockets, so they are built where the libcurl client is.
kvr_add_test(download_test
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/download_file_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/download_background_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/python_install_test.cpp"
  LABELS download tsan)

if(NOT WIN32)
  kvr_add_test(download_fifo_posix_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/file_url_fifo_posix_test.cpp"
    LABELS download)
  kvr_add_test(download_http_test
    SOURCES
      "${CMAKE_CURRENT_LIST_DIR}/download_http_test.cpp"
      "${CMAKE_CURRENT_LIST_DIR}/http_test_server.cpp"
    LABELS download tsan)
endif()
