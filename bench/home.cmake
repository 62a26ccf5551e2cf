# CPU cost of building one home-screen frame (headless ImGui, no GPU).
#   cmake --build build/<dir> --target home_draw_bench && build/<dir>/bench/home_draw_bench
if(benchmark_FOUND)
  add_executable(home_draw_bench "${CMAKE_CURRENT_LIST_DIR}/home/home_draw_bench.cpp")
  target_link_libraries(home_draw_bench PRIVATE kvr_core benchmark::benchmark)
  kvr_warnings(home_draw_bench)
endif()
