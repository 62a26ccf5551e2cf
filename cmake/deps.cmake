# Third-party libraries. SDL3 and Dear ImGui come from the bootstrap's cache
# (scripts/bootstrap.sh writes deps.cmake or deps-windows.cmake there); the
# rest are Debian packages (or the mingw sysroot for the Windows build).
if(NOT KVR_DEPS_CACHE)
  if(DEFINED ENV{KVR_DEPS_CACHE})
    set(KVR_DEPS_CACHE "$ENV{KVR_DEPS_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(KVR_DEPS_CACHE "$ENV{XDG_CACHE_HOME}/kvr-collection/deps")
  else()
    set(KVR_DEPS_CACHE "$ENV{HOME}/.cache/kvr-collection/deps")
  endif()
endif()
if(WIN32)
  set(_kvr_deps_file "${KVR_DEPS_CACHE}/deps-windows.cmake")
  set(_kvr_boot "scripts/bootstrap.sh --windows")
else()
  set(_kvr_deps_file "${KVR_DEPS_CACHE}/deps.cmake")
  set(_kvr_boot "scripts/bootstrap.sh")
endif()
if(NOT EXISTS "${_kvr_deps_file}")
  message(FATAL_ERROR "${_kvr_deps_file} not found: run ${_kvr_boot} first")
endif()
include("${_kvr_deps_file}")

list(PREPEND CMAKE_PREFIX_PATH "${KVR_SDL3_PREFIX}")
if(WIN32)
  # The cross-built SDL3 and GoogleTest live outside the mingw sysroot; make
  # them searchable although the toolchain confines packages to the sysroot.
  list(APPEND CMAKE_FIND_ROOT_PATH "${KVR_SDL3_PREFIX}" "${KVR_GTEST_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${KVR_GTEST_PREFIX}")
  # libz.a, not the import library of a zlib1.dll that is not shipped.
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(SDL3 REQUIRED CONFIG COMPONENTS SDL3-static)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenGL REQUIRED)
if(NOT WIN32)
  find_package(CURL REQUIRED)
endif()
find_package(nlohmann_json 3 QUIET CONFIG)
if(NOT nlohmann_json_FOUND)
  # The mingw sysroot has no package config for the header-only library.
  # Debian's copy is used through a folder that holds nothing but it, so
  # that /usr/include (Linux's C headers) never lands on the include path.
  set(_kvr_json_inc "${CMAKE_BINARY_DIR}/kvr-json-include")
  find_path(KVR_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  if(NOT EXISTS "${_kvr_json_inc}/nlohmann/json.hpp")
    file(MAKE_DIRECTORY "${_kvr_json_inc}")
    file(CREATE_LINK "${KVR_NLOHMANN_DIR}/nlohmann" "${_kvr_json_inc}/nlohmann" SYMBOLIC)
  endif()
  add_library(nlohmann_json INTERFACE)
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
  target_include_directories(nlohmann_json SYSTEM INTERFACE "${_kvr_json_inc}")
endif()

# stb_image_write: header only (libstb-dev); the implementation is compiled in
# exactly one of our files.
find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(kvr_stb INTERFACE)
target_include_directories(kvr_stb SYSTEM INTERFACE "${STB_INCLUDE_DIR}")

# Dear ImGui with the SDL3 and OpenGL 3 back ends, compiled into our build.
add_library(imgui STATIC
  "${KVR_IMGUI_DIR}/imgui.cpp"
  "${KVR_IMGUI_DIR}/imgui_draw.cpp"
  "${KVR_IMGUI_DIR}/imgui_tables.cpp"
  "${KVR_IMGUI_DIR}/imgui_widgets.cpp"
  "${KVR_IMGUI_DIR}/imgui_demo.cpp"
  "${KVR_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp"
  "${KVR_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/imgui_item_hooks.cpp")
target_include_directories(imgui SYSTEM PUBLIC "${KVR_IMGUI_DIR}" "${KVR_IMGUI_DIR}/backends")
# The item hooks tell test drivers where the controls are (ui/item_log.h).
target_compile_definitions(imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_ENABLE_TEST_ENGINE)
target_link_libraries(imgui PUBLIC SDL3::SDL3-static OpenGL::GL ${CMAKE_DL_LIBS})

# Fonts beside the executable.
set(KVR_FONT_DIR "/usr/share/fonts/truetype/lato" CACHE PATH "folder of Debian's Lato-Regular.ttf and Lato-Bold.ttf")
