# Throughput programs for the SHA-256 file digest and the ZIP reader. They are
# plain executables that time one job; bench/sha256/run_bench.sh and
# bench/zip/run_bench.sh build them in release mode and compare them with
# openssl and bsdtar on the same data.
add_executable(sha256_file_bench "${CMAKE_CURRENT_LIST_DIR}/sha256/sha256_file_bench.cpp")
target_link_libraries(sha256_file_bench PRIVATE kvr_core)
kvr_warnings(sha256_file_bench)

add_executable(zip_extract_bench "${CMAKE_CURRENT_LIST_DIR}/zip/zip_extract_bench.cpp")
target_link_libraries(zip_extract_bench PRIVATE kvr_core)
kvr_warnings(zip_extract_bench)
