# Start-up to the first screenshot against an empty SDL3 + OpenGL 3.3 program
# doing the same; bench/startup/run_bench.sh builds both in release mode and
# runs them in turns under Xvfb.
add_executable(startup_empty_gl "${CMAKE_CURRENT_LIST_DIR}/startup/empty_gl.cpp")
target_link_libraries(startup_empty_gl PRIVATE kvr_core)
kvr_warnings(startup_empty_gl)
