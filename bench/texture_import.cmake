# Texture pack import: a program that generates a pack and times one import;
# bench/texture/run.sh builds it in Release and compares it with bsdtar and cp.
add_executable(texture_import_bench texture/texture_import_bench.cpp)
target_link_libraries(texture_import_bench PRIVATE kvr_core)
