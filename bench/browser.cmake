# The built-in file browser with a folder of 10,000 entries: reading and
# sorting the folder (one step of the browser) and one frame of its list.
# Both must fit into one frame (16.7 ms at 60 Hz):
#   cmake --build build/<dir> --target browser_bench && build/<dir>/bench/browser_bench
if(benchmark_FOUND)
  add_executable(browser_bench "${CMAKE_CURRENT_LIST_DIR}/browser/browser_bench.cpp")
  target_link_libraries(browser_bench PRIVATE kvr_core benchmark::benchmark)
  kvr_warnings(browser_bench)
endif()
