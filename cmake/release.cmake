# The release archives (cpack, or the "package" target):
#   kvr-collection-<version>-linux-x86_64.tar.gz    from a Linux build
#   kvr-collection-<version>-windows-x64.zip        from the mingw-w64 build
# Both hold, at their top level, the launcher, fonts/, LIESMICH.txt and
# licenses/ with the copyright file of everything the executable carries.
# They are unpacked into the project folder itself: the launcher looks for
# tools/build_all.py beside it, and for its fonts in fonts/ beside it.
#
# The licence texts are Debian's copyright files, read when the archive is
# made: the Debian packages on the build machine for zlib, nlohmann-json, stb,
# Lato and the compiler runtime, and the unpacked Debian source packages of
# SDL3 and Dear ImGui in the bootstrap's cache.

# SDL3's source package lies beside the SDL3 build it was made into.
get_filename_component(kvr_sdl_build "${KVR_SDL3_PREFIX}" NAME)
string(REGEX REPLACE "^sdl3-([^-]+)-.*$" "\\1" kvr_sdl_version "${kvr_sdl_build}")
file(GLOB kvr_sdl_sources "${KVR_DEPS_CACHE}/libsdl3_${kvr_sdl_version}+*/debian/copyright")
list(SORT kvr_sdl_sources)
set(kvr_sdl_copyright "")
if(kvr_sdl_sources)
  list(POP_BACK kvr_sdl_sources kvr_sdl_copyright)
endif()

set(kvr_licenses
  "SDL3.txt|${kvr_sdl_copyright}"
  "Dear-ImGui.txt|${KVR_IMGUI_DIR}/debian/copyright"
  "nlohmann-json.txt|/usr/share/doc/nlohmann-json3-dev/copyright"
  "stb.txt|/usr/share/doc/libstb-dev/copyright"
  "Lato-OFL.txt|/usr/share/doc/fonts-lato/copyright")
if(WIN32)
  # Everything is linked statically: zlib, and mingw's C++ runtime (libstdc++,
  # libgcc) and its C runtime with winpthreads.
  list(APPEND kvr_licenses
    "zlib.txt|/usr/share/doc/libz-mingw-w64-dev/copyright"
    "gcc-runtime.txt|/usr/share/doc/gcc-mingw-w64-base/copyright"
    "mingw-w64-runtime.txt|/usr/share/doc/mingw-w64-x86-64-dev/copyright")
else()
  # zlib and libcurl are the system's shared libraries; they are named here
  # because the launcher calls them.
  list(APPEND kvr_licenses
    "zlib.txt|/usr/share/doc/zlib1g/copyright"
    "curl.txt|/usr/share/doc/libcurl4/copyright")
endif()

foreach(entry IN LISTS kvr_licenses)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 kvr_license_name)
  list(GET entry 1 kvr_license_file)
  if(EXISTS "${kvr_license_file}")
    install(FILES "${kvr_license_file}" DESTINATION licenses RENAME "${kvr_license_name}")
  else()
    message(WARNING "licence file ${kvr_license_file} not found: ${kvr_license_name} is missing from the release archive")
  endif()
endforeach()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/release/LIESMICH.txt" DESTINATION .)

set(CPACK_PACKAGE_NAME "kvr-collection")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kvr-collection-${PROJECT_VERSION}-windows-x64")
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "kvr-collection-${PROJECT_VERSION}-linux-x86_64")
endif()
# A Debug build would otherwise ship its debug information (CMAKE_STRIP is
# mingw's strip in the cross build).
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
