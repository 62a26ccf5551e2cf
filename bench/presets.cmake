# Time and peak memory of the shared settings and graphics preset operations
# on 50 MB inputs. A plain program, one case per run; bench/presets/run_bench.sh
# builds it in release mode and runs every case.
add_executable(settings_bench "${CMAKE_CURRENT_LIST_DIR}/presets/settings_bench.cpp")
target_link_libraries(settings_bench PRIVATE kvr_core)
kvr_warnings(settings_bench)
