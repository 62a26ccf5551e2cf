# Loopback download throughput of download_file. A plain program that fetches
# one URL once; bench/download/run_bench.sh builds it in release mode, serves
# a file from 127.0.0.1 and compares it with `curl -o` on the same file.
add_executable(download_file_bench "${CMAKE_CURRENT_LIST_DIR}/download/download_file_bench.cpp")
target_link_libraries(download_file_bench PRIVATE kvr_core)
kvr_warnings(download_file_bench)
