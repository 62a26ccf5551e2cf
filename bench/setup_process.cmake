# Throughput of the setup script runner (see bench/setup/setup_process_bench.cpp).
# Run from a release build: build/bench-setup/bench/kvr_bench_setup_process
add_executable(kvr_bench_setup_process "${CMAKE_CURRENT_LIST_DIR}/setup/setup_process_bench.cpp")
target_link_libraries(kvr_bench_setup_process PRIVATE kvr_core)
target_compile_definitions(kvr_bench_setup_process PRIVATE
  KVR_BENCH_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/setup/print_events.py")
kvr_warnings(kvr_bench_setup_process)
